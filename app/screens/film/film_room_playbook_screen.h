#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/play.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class FilmService;
class TeamService;
class AppTextField;
class FilmRoomPlaybookController;
class LinearProgressIndicator;
class PlaybookGrid;
class PlaybookPlayCard;
class QLabel;
class QStackedWidget;

// The coach's playbook of one mode inside the film room: "Playbook", a search field ("Search
// plays"), a thin progress line while the clip counts are being found ("Couldn't load film
// clips." in its place when that fails), then "No plays." or the grid of play cards (names in
// white), each with the number of its clips in its bottom-right corner. A card opens the play's
// clips. Shown under the film dark theme; the controller does the deciding.
class FilmRoomPlaybookScreen : public QWidget {
    Q_OBJECT
public:
    // Between the grid's rows; its columns keep the playbook grid's spacing.
    static constexpr int kRowSpacing = 24;

    explicit FilmRoomPlaybookScreen(QString mode, QWidget* parent = nullptr);
    ~FilmRoomPlaybookScreen() override;

    FilmRoomPlaybookController* controller() const { return m_controller; }
    // ---- What the user sees and presses (tests drive the screen through these) ----
    AppTextField* searchField() const { return m_search; }
    LinearProgressIndicator* progressLine() const { return m_progress; }
    QLabel* setupMessage() const { return m_setupMessage; }
    QLabel* noPlaysLabel() const { return m_noPlays; }
    PlaybookGrid* grid() const { return m_grid; }
    // The badge text shown on a card now; empty when it shows none.
    static QString badgeOn(const PlaybookPlayCard* card);

private:
    void start();
    void refresh();
    void dressCards();
    void openPlayClips(const Play& play, const std::optional<QList<CloudClip>>& clips, const QString& mode);

    QString m_mode;
    // The window's FilmScope's services, held while the screen lives.
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    FilmRoomPlaybookController* m_controller = nullptr;
    AppTextField* m_search = nullptr;
    LinearProgressIndicator* m_progress = nullptr;
    QLabel* m_setupMessage = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_noPlays = nullptr;
    PlaybookGrid* m_grid = nullptr;
};
