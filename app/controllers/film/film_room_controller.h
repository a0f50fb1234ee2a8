#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_video.h>
#include <app/models/film/game.h>
#include <app/models/film/resolved_team.h>
#include <app/models/film/tapes_seen.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CachedImageLoader;
class FilmAddFlows;
class FilmAddPrompts;
class FilmCutsService;
class FilmGamesModel;
class FilmGamesService;
class FilmPlaybackService;
class FilmTapesService;
class FilmUploadManager;
class TeamService;

namespace platform {
class Clock;
} // namespace platform

// Where the film room sends the user (FilmRoomController::navigationRequested).
struct FilmRoomRoute {
    enum class Destination {
        team,       // the team page, with the resolved team (none while resolving); its result is
                    // handed back to teamPageClosed
        tapes,      // the tapes list of the team
        reels,      // the playlists of the mode
        playbook,   // the film-room playbook of the mode
        game,       // the game film screen of `game`
        tapePlayer, // the tape player on `tape`, from its start
    };
    Destination destination = Destination::team;
    std::optional<ResolvedTeam> team;
    std::optional<Game> game;
    std::optional<FilmTape> tape;
};
Q_DECLARE_METATYPE(FilmRoomRoute)

// The film room of one playbook mode without its widgets: which team the user works in, that
// team's games of the mode with their covers, the new-tape banner and the app bar's commands.
//
// Opening (start): the shared upload queue loads its saved jobs (not awaited; saved jobs that
// could not be read are reported once), and the team is resolved. Once resolved the games of the
// mode and, after the user's tape marks, the team's published tapes are followed live. A failed
// resolution shows "Couldn't open the Film Room." with the command "retry" ("Try again"), which
// resolves again; the team page's true result also resolves again, any other keeps the team.
//
// Commands: "openTeam" (always enabled), "openTapes" (enabled once resolved), "openReels",
// "openPlaybook", "add" (visible for editors once resolved), "retry" (visible after a failed
// resolution), "watchTape" and "dismissBanner" (the banner's).
//
// Covers: cover() starts a game's cover the first time it is asked for (the grid asks only for the
// cards it paints) and keeps it per game id while the team stays: the first ready film's still,
// fetched through the shared image loader; no ready film or any failure leaves the placeholder.
// The team's videos are followed live: when the ready films of a game whose cover was asked for
// change (its film finished processing, or was removed), its cover is fetched again, the old one
// shown until the new one is there; and videoStatuses() gives the upload rows each video's status,
// so that a finished upload says when its film is ready.
//
// Every step after a wait goes on only while the screen is shown (Dependencies::isShown).
class FilmRoomController : public ScreenController {
    Q_OBJECT
public:
    enum class TeamState { resolving, failed, resolved };
    enum class GamesState { loading, failed, loaded };

    struct Cover {
        enum class State { loading, none, image };
        State state = State::loading;
        QImage image;
        // The ready film whose still it shows; empty for the placeholder.
        QString videoId;
    };

    struct Dependencies {
        // "flag" or "tackle".
        QString mode;
        // The screen's services, each held together with what keeps it alive (a service of a
        // set the screen owns shares the set's ownership through std::shared_ptr's aliasing
        // constructor). Every flow holds the services it calls until it ends, so that a flow
        // still waiting when the screen closes never resumes into services that are gone.
        std::shared_ptr<FilmGamesService> games;
        std::shared_ptr<FilmTapesService> tapes;
        std::shared_ptr<FilmPlaybackService> playback;
        std::shared_ptr<TeamService> teams;
        // The add flows' cuts (teach tapes, the tag clean-up) and their clock (none: the system's).
        std::shared_ptr<FilmCutsService> cuts;
        const platform::Clock* clock = nullptr;
        // The shared upload queue and image loader (none: no uploads, no covers).
        QPointer<FilmUploadManager> uploads;
        QPointer<CachedImageLoader> images;
        // Whether the screen is still shown; none: always.
        std::function<bool()> isShown;
    };

    static constexpr char16_t kOpenFailed[] = u"Couldn't open the Film Room.";
    static constexpr char16_t kGamesFailed[] = u"Couldn't load your games.";

    explicit FilmRoomController(Dependencies dependencies, QObject* parent = nullptr);
    ~FilmRoomController() override;

    void setPrompts(ScreenPrompts* prompts) { m_prompts = prompts; }
    // The questions of the add and recovery flows.
    void setAddPrompts(FilmAddPrompts* prompts);
    // The Add menu's flows, the recovery and the tag clean-up; their messages are this
    // controller's.
    FilmAddFlows* addFlows() const { return m_addFlows; }

    // Loads the upload queue and resolves the team; once.
    void start();

    // ---- State ----

    const QString& mode() const { return m_dependencies.mode; }
    TeamState teamState() const { return m_teamState; }
    const std::optional<ResolvedTeam>& team() const { return m_team; }
    bool canEdit() const { return m_team && m_teamState == TeamState::resolved && m_team->canEdit(); }
    // Whether the cloud storage tab offers "Recover missing film": editors of their own team only.
    bool offersRecovery() const { return canEdit() && m_team->isOwn; }
    // The app bar's second line: the resolved team's name (empty otherwise).
    QString teamNameLine() const;
    // "Games", "Plays" and, for editors, "Cloud storage"; none until resolved.
    QStringList tabTitles() const;

    GamesState gamesState() const { return m_gamesState; }
    FilmGamesModel* gamesModel() const { return m_gamesModel; }
    std::optional<Game> gameWithId(const QString& gameId) const;

    // The banner's line; empty when nothing is to be announced.
    QString bannerText() const;
    const QList<FilmTape>& newTapes() const { return m_newTapes; }

    // The game's cover; the first ask starts fetching it.
    const Cover& cover(const QString& gameId);
    // How many covers were started (fetches again included).
    int coverRequestCount() const { return m_coverRequests; }
    // The status of every video of the team, by video id, as the live videos stream last gave it.
    const QHash<QString, FilmVideoStatus>& videoStatuses() const { return m_videoStatuses; }

    // ---- What the user does ----

    // Everyone: opens the game film screen.
    void openGame(const QString& gameId);
    // Editors only (nothing otherwise): asks, then deletes the game.
    void deleteGame(const QString& gameId);
    // The team page was left with `result`; true resolves the team again.
    void teamPageClosed(const QVariant& result);

signals:
    // What the screen shows changed (team state, tabs, games state, banner).
    void stateChanged();
    void coverChanged(const QString& gameId);
    void videoStatusesChanged();
    void navigationRequested(const FilmRoomRoute& route);

private:
    void resolve();
    QCoro::Task<void> resolveTeam(int generation);
    QCoro::Task<void> loadUploads();
    QCoro::Task<void> dismissBanner();
    QCoro::Task<void> confirmDeleteGame(Game game, QString teamId);
    QCoro::Task<void> loadCover(QString gameId, QString teamId, int generation, int coverLoad);
    void startCover(const QString& gameId);
    void videosChanged(const QList<FilmVideo>& videos);
    void followTeam();
    void followTeamBeyondGames();
    void followPublishedTapes();
    void updateBanner();
    void updateCommands();
    bool isShown() const;
    void navigate(FilmRoomRoute::Destination destination);

    Dependencies m_dependencies;
    ScreenPrompts* m_prompts = nullptr;
    bool m_started = false;
    int m_generation = 0;
    TeamState m_teamState = TeamState::resolving;
    std::optional<ResolvedTeam> m_team;
    GamesState m_gamesState = GamesState::loading;
    FilmGamesModel* m_gamesModel = nullptr;
    FilmSubscription m_gamesSubscription;
    // Whether the team's videos and tapes are followed (from the games' first answer on).
    bool m_followsBeyondGames = false;
    FilmSubscription m_seenSubscription;
    FilmSubscription m_publishedSubscription;
    std::optional<TapesSeen> m_seen;
    QList<FilmTape> m_published;
    QList<FilmTape> m_newTapes;
    QHash<QString, Cover> m_covers;
    // Per game, the newest cover fetch; an older one that ends later changes nothing.
    QHash<QString, int> m_coverLoads;
    int m_coverRequests = 0;
    FilmSubscription m_videosSubscription;
    // Per game, the ids of its ready films (sorted), from the videos stream; none before its first value.
    std::optional<QHash<QString, QStringList>> m_readyFilms;
    QHash<QString, FilmVideoStatus> m_videoStatuses;
    FilmAddFlows* m_addFlows = nullptr;
};
