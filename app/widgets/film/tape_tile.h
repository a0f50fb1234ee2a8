#pragma once

#include <app/models/film/film_tape.h>

#include <platform/documents/timestamp.h>

#include <QWidget>

#include <functional>

class AppIconButton;
class QLabel;

// One tape of the tapes list: its icon (a film for a published tape, a dimmer note for a draft,
// with a dot when NEW), its title (bold when NEW) and subtitle, and for a coach "Who watched" (a
// published tape) and "Edit". A tap opens the tape. Its object name is the tape's id.
class TapeTile : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTap;
        std::function<void()> onEdit;
        std::function<void()> onViewers;
    };

    TapeTile(const FilmTape& tape, bool isCoach, bool isNew, platform::Timestamp now, Callbacks callbacks,
             QWidget* parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    // Whether the tile shows this tape as it stands, with this NEW mark (what it draws is the same).
    bool shows(const FilmTape& tape, bool isNew) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FilmTape m_tape;
    bool m_isNew = false;
    Callbacks m_callbacks;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};
