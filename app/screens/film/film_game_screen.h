#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/game.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class FilmService;
class TeamService;
class AppButton;
class AppChip;
class AppIconButton;
class AppTopBar;
class FilmClipList;
class FilmClipRow;
class FilmGameController;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// A game's clips, live: the game's title with "Game film (whole game + team cuts)", the unit
// filter chips ("clip-unit-O|D|ST"), then the clip rows, or the spinner, "Couldn't load this
// game's clips." or the empty text; "Play all" ("clips-play-all") while a listed clip is ready.
// Shown under the film dark theme; the controller does the deciding.
class FilmGameScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the game film screen (the film room's way of making it); none hides the button.
    using OpenGameFilm = std::function<void(QWidget* from)>;

    FilmGameScreen(Game game, QString teamId, OpenGameFilm openGameFilm = {}, QWidget* parent = nullptr);
    ~FilmGameScreen() override;

    FilmGameController* controller() const { return m_controller; }
    // ---- What the user sees and presses (tests drive the screen through these) ----
    // "loading", "failed", "empty" or "list".
    QString page() const;
    QLabel* messageLabel() const { return m_message; }
    AppChip* unitChip(const QString& code) const { return m_chips.value(code); }
    AppButton* playAllButton() const { return m_playAll; }
    AppIconButton* gameFilmButton() const { return m_gameFilm; }
    QList<FilmClipRow*> rows() const;

private:
    void start();
    void refresh();
    void rebuildRows();
    void openPlayer(const QList<CloudClip>& clips, int index);

    Game m_game;
    QString m_teamId;
    OpenGameFilm m_openGameFilm;
    // The window's FilmScope's services, held while the screen lives.
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    FilmGameController* m_controller = nullptr;
    AppTopBar* m_topBar = nullptr;
    AppIconButton* m_gameFilm = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_empty = nullptr;
    FilmClipList* m_clipList = nullptr;
    QHash<QString, AppChip*> m_chips;
    AppButton* m_playAll = nullptr;
};
