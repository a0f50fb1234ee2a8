#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_video.h>
#include <app/models/film/game.h>

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmAddPrompts;
class FilmCutsService;
class FilmGamesService;
class FilmTapesService;
class TeamService;

namespace platform {
class Clock;
} // namespace platform

// The film room's creation and upkeep flows for one playbook mode: the Add menu of editors (a
// game, a teach tape, a playlist), the new game with or without film already in the cloud, the
// teach tape made from a game's plays, the owner's recovery of film that has no record, and the
// one-time clean-up of a team's legacy tags.
//
// Each flow asks through FilmAddPrompts, checks after every wait that the screen is still shown,
// and reports through messageRequested (4 s unless said otherwise). A new tape opens the tape
// editor (tapeEditorRequested).
class FilmAddFlows : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        // "flag" or "tackle".
        QString mode;
        // Each held together with what keeps it alive; every flow holds the services it calls
        // until it ends, so that closing the screen never frees a service under a waiting call.
        std::shared_ptr<FilmGamesService> games;
        std::shared_ptr<FilmCutsService> cuts;
        std::shared_ptr<FilmTapesService> tapes;
        std::shared_ptr<TeamService> teams;
        // The season of a new game is this clock's local year; none: the system clock.
        const platform::Clock* clock = nullptr;
        // Whether the screen is still shown; none: always.
        std::function<bool()> isShown;
    };

    static constexpr char16_t kGamesReadFailed[] = u"Couldn't load your games.";

    explicit FilmAddFlows(Dependencies dependencies, QObject* parent = nullptr);
    ~FilmAddFlows() override;

    void setPrompts(FilmAddPrompts* prompts) { m_prompts = prompts; }

    // The Add menu: "Game", "Teach tape", "Playlist (no recording)".
    QCoro::Task<void> addMenu(QString teamId);
    // "New game" or "From cloud", then the form.
    QCoro::Task<void> addGame(QString teamId);
    // The cloud film picker; the film chosen, none when dismissed.
    QCoro::Task<std::optional<FilmVideo>> pickCloudAsset(QString teamId);
    // The new-game form, then the film linked to the new game when one is given.
    QCoro::Task<void> createGame(QString teamId, std::optional<FilmVideo> film);
    // A game's live plays in one new teach tape ("recorded"), opened in the tape editor.
    QCoro::Task<void> newTeachTape(QString teamId);
    // A new empty playlist tape ("cuts"), opened in the tape editor.
    QCoro::Task<void> newPlaylist(QString teamId);
    // The owner's check for film with no record here, then, when confirmed, its recovery.
    QCoro::Task<void> recoverMissingFilm(QString teamId);
    // Starts the team's tag clean-up once for the life of these flows; returns at once.
    void migrateTagsOnce(const QString& teamId);

    // The current local year as digits.
    QString currentSeason() const;

signals:
    void tapeEditorRequested(const QString& teamId, const QString& tapeId);

private:
    QCoro::Task<void> migrateTags(QString teamId);
    bool isShown() const;

    Dependencies m_dependencies;
    FilmAddPrompts* m_prompts = nullptr;
    QSet<QString> m_migratedTeams;
};
