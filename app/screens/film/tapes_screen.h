#pragma once

#include <app/models/film/film_tape.h>

#include <platform/documents/timestamp.h>

#include <QHash>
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
struct TapeListRow;
class TeamService;

// The team's teaching tapes ("Teach tapes"): a coach's drafts and the published tapes with their
// NEW marks, live; a tap plays a tape, a coach opens its editor or sees who watched it.
class TapesScreen : public QWidget {
    Q_OBJECT
public:
    // The screen takes the film and team services of the window's FilmScope when it is first
    // shown; standing alone (tests) it has none and its controller is fed directly.
    TapesScreen(QString teamId, bool isCoach, QWidget* parent = nullptr);
    ~TapesScreen() override;

    TapesController* controller() const { return m_controller; }
    // "message", "loading" or "list".
    QString bodyPage() const;
    QList<TapeTile*> tiles() const;

protected:
    void showEvent(QShowEvent* event) override;

private:

    void attach();
    void refresh();
    // The row's widget: the one shown for the same row when it still shows it, else a new one.
    QWidget* rowWidget(const TapeListRow& row, QHash<QString, QWidget*>& previous, platform::Timestamp now);
    void openTape(const FilmTape& tape);
    void editTape(const FilmTape& tape);
    void showViewers(const FilmTape& tape);

    QString m_teamId;
    bool m_isCoach = false;
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    TapesController* m_controller = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_loading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    // The rows' widgets by row ("header:", "note:" or "tape:" and the words or the tape id), in
    // the order shown, so that a change rebuilds only the rows it touched.
    QHash<QString, QWidget*> m_rowWidgets;
    QList<QWidget*> m_shownRows;
};
