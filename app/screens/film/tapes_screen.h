#pragma once

#include <app/models/film/film_tape.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class FilmService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TapeTile;
class TapesController;
class TeamService;

// The team's teaching tapes ("Teach tapes"): a coach's drafts and the published tapes with their
// NEW marks, live; a tap plays a tape, a coach opens its editor or sees who watched it.
class TapesScreen : public QWidget {
    Q_OBJECT
public:
    // The screen makes one FilmService and one TeamService on the signed-in cloud app when it is
    // first shown; standing alone (tests) it has none and its controller is fed directly.
    TapesScreen(QString teamId, bool isCoach, QWidget* parent = nullptr);
    ~TapesScreen() override;

    TapesController* controller() const { return m_controller; }
    // "message", "loading" or "list".
    QString bodyPage() const;
    QList<TapeTile*> tiles() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Services;

    void attach();
    void refresh();
    void openTape(const FilmTape& tape);
    void editTape(const FilmTape& tape);
    void showViewers(const FilmTape& tape);

    QString m_teamId;
    bool m_isCoach = false;
    std::unique_ptr<Services> m_services;
    TapesController* m_controller = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_loading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
};
