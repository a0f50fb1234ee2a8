/*
 * Drives the Film Room screen: it finds the active team, follows that team's games, videos and
 * tapes, and turns user commands into navigation requests, prompts and service calls. resolve() is
 * the single way in and back in: it wipes what belongs to the last team, raises the generation and
 * starts a lookup whose success leads to the subscriptions. The games are followed first, and
 * their first answer or failure opens the video and tape streams, which feed the upload rows, the
 * covers and the new-tape banner. Coroutines here check after a wait that the controller still
 * exists before touching it, and the team and cover loads also compare counters so that a late
 * answer can't overwrite a newer one.
 */
#include "film_room_controller.h"

#include <app/controllers/command.h>
#include <app/controllers/film/film_add_flows.h>
#include <app/controllers/film/film_games_model.h>
#include <app/models/film/film_room_texts.h>
#include <app/models/film/tape_watching.h>
#include <app/providers/cached_image_loader.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QAction>
#include <QUrl>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

FilmRoomController::FilmRoomController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_gamesModel(new FilmGamesModel(this))
{
    using Destination = FilmRoomRoute::Destination;
    // These commands go through navigate(), which decides at the moment of the click whether a
    // team goes along with the route.
    addCommand(u"openTeam"_s, u"Team"_s, u"people"_s, [this] { navigate(Destination::team); });
    addCommand(u"openTapes"_s, u"Teach tapes"_s, u"theaters"_s, [this] { navigate(Destination::tapes); });
    addCommand(u"openReels"_s, u"Reels"_s, u"playlist_play"_s, [this] { navigate(Destination::reels); });
    addCommand(u"openPlaybook"_s, u"Playbook"_s, u"menu_book"_s, [this] { navigate(Destination::playbook); });
    addCommand(u"add"_s, u"Add"_s, u"add"_s, [this] {
        if (canEdit()) {
            detach(m_addFlows->addMenu(m_team->teamId), u"Couldn't add: "_s);
        }
    });
    addCommand(u"retry"_s, u"Try again"_s, u"refresh"_s, [this] { resolve(); });
    // Opens the first tape of the banner's list. resolve() clears m_newTapes together with m_team,
    // so once a new lookup has begun the command does nothing until the banner has tapes again.
    addCommand(u"watchTape"_s, u"Watch"_s, u"play_arrow"_s, [this] {
        if (!m_newTapes.isEmpty()) {
            FilmRoomRoute route;
            route.destination = Destination::tapePlayer;
            route.team = m_team;
            route.tape = m_newTapes.first();
            emit navigationRequested(route);
        }
    });
    addCommand(u"dismissBanner"_s, u"Dismiss"_s, u"close"_s, [this] {
        if (m_dependencies.tapes != nullptr) {
            detach(dismissBanner(), u"Couldn't dismiss: "_s);
        }
    });
    // The fields are copied rather than moved, because this controller goes on using the same
    // services itself.
    FilmAddFlows::Dependencies flows;
    flows.mode = m_dependencies.mode;
    flows.games = m_dependencies.games;
    flows.cuts = m_dependencies.cuts;
    flows.tapes = m_dependencies.tapes;
    flows.teams = m_dependencies.teams;
    flows.clock = m_dependencies.clock;
    flows.isShown = m_dependencies.isShown;
    m_addFlows = new FilmAddFlows(std::move(flows), this);
    // Passes the add flows' messages on as this controller's own, so the screen has to listen to
    // one object only.
    connect(m_addFlows, &ScreenController::messageRequested, this, &ScreenController::messageRequested);
    // Comes after the commands are added, since it looks them up by name to set their first
    // enabled and visible state.
    updateCommands();
}

FilmRoomController::~FilmRoomController() = default;

void FilmRoomController::setAddPrompts(FilmAddPrompts* prompts)
{
    m_addFlows->setPrompts(prompts);
}

void FilmRoomController::start()
{
    // A second call does nothing, so a repeated start neither loads the uploads twice nor throws
    // away a team already resolved. Looking the team up again goes through resolve().
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_dependencies.uploads) {
        detach(loadUploads(), u"Couldn't load the uploads: "_s);
    }
    resolve();
}

// Waits for the saved uploads and speaks up only when some couldn't be read. The manager is held
// by a QPointer because it, like the controller, may be destroyed during the wait.
QCoro::Task<void> FilmRoomController::loadUploads()
{
    QPointer<FilmRoomController> self(this);
    QPointer<FilmUploadManager> uploads = m_dependencies.uploads;
    co_await uploads->ensureLoaded();
    if (!self || !uploads || !isShown()) {
        co_return;
    }
    if (const std::optional<QString> problem = uploads->loadProblem()) {
        showMessage(u"Some saved uploads couldn't be read and were kept aside: "_s + *problem,
                    ScreenMessage::kLongDurationMs);
    }
}

// Holds its own reference to the service, so the service outlives the wait even if the controller
// doesn't. Nothing of the controller is used after the wait, so no check follows it.
QCoro::Task<void> FilmRoomController::dismissBanner()
{
    const std::shared_ptr<FilmTapesService> tapes = m_dependencies.tapes;
    co_await tapes->dismissTapesBanner();
}

// ---- The team ----

void FilmRoomController::resolve()
{
    // Raised before anything else, so that team and cover loads still waiting carry an older
    // number and drop their results.
    const int generation = ++m_generation;
    m_teamState = TeamState::resolving;
    m_team.reset();
    // The subscriptions are cancelled before the data they fill is emptied, and the flag is
    // lowered so that followTeamBeyondGames() can subscribe again for the next team.
    m_gamesSubscription.cancel();
    m_followsBeyondGames = false;
    m_seenSubscription.cancel();
    m_publishedSubscription.cancel();
    m_gamesState = GamesState::loading;
    m_gamesModel->setItems({});
    m_seen.reset();
    m_published.clear();
    m_newTapes.clear();
    m_covers.clear();
    m_videosSubscription.cancel();
    // Empty here means "no videos heard yet", which is different from an empty list:
    // videosChanged() compares covers in another way on the first value.
    m_readyFilms.reset();
    if (!m_videoStatuses.isEmpty()) {
        m_videoStatuses.clear();
        emit videoStatusesChanged();
    }
    updateCommands();
    emit stateChanged();
    detach(resolveTeam(generation), u"Couldn't open the Film Room: "_s);
}

// Looks up the active team for one generation. A missing service is thrown as an error so that it
// ends like a failed lookup: logged, with `resolved` left empty.
QCoro::Task<void> FilmRoomController::resolveTeam(int generation)
{
    QPointer<FilmRoomController> self(this);
    const std::shared_ptr<TeamService> teams = m_dependencies.teams;
    std::optional<ResolvedTeam> resolved;
    try {
        if (teams == nullptr) {
            throw std::runtime_error("no team service");
        }
        resolved = co_await teams->resolveActiveTeam();
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoom] team resolution failed: "_s + cloud_error_text::loggable(error));
    }
    // If a retry starts while lookup 1 is waiting, m_generation becomes 2 and the answer to lookup
    // 1 is dropped here, leaving the state to lookup 2.
    if (!self || generation != m_generation || !isShown()) {
        co_return;
    }
    if (!resolved) {
        m_teamState = TeamState::failed;
        updateCommands();
        emit stateChanged();
        co_return;
    }
    m_team = resolved;
    m_teamState = TeamState::resolved;
    followTeam();
    updateCommands();
    emit stateChanged();
    if (canEdit()) {
        m_addFlows->migrateTagsOnce(m_team->teamId);
    }
}

// Resolves again only when the page returned a real boolean true. The type is checked first
// because QVariant would also convert values such as the number 1 to true.
void FilmRoomController::teamPageClosed(const QVariant& result)
{
    if (result.typeId() == QMetaType::Bool && result.toBool() && isShown()) {
        resolve();
    }
}

// Subscribes to the games of the resolved team; m_team must be set. Both handlers go on to
// followTeamBeyondGames(), so a failed games stream doesn't keep the videos and the banner from
// being followed.
void FilmRoomController::followTeam()
{
    const QString teamId = m_team->teamId;
    if (m_dependencies.games == nullptr) {
        followTeamBeyondGames();
        return;
    }
    m_gamesSubscription = m_dependencies.games->gamesStream(
        teamId, m_dependencies.mode, this,
        [this](const QList<Game>& games) {
            m_gamesModel->setItems(games);
            m_gamesState = GamesState::loaded;
            emit stateChanged();
            followTeamBeyondGames();
        },
        [this](const FilmServiceException& error) {
            platform::logLine(u"[FilmRoom] games stream failed: "_s + error.text());
            m_gamesState = GamesState::failed;
            emit stateChanged();
            followTeamBeyondGames();
        });
}

void FilmRoomController::followTeamBeyondGames()
{
    // The games come first: the team's videos (upload rows, covers made stale) and tapes (the
    // banner) are read once the games have answered, so that their reads neither wait before
    // the games' read nor hold up the grid's first frame.
    if (m_followsBeyondGames || !m_team) {
        // The games handler runs for each new list, but only the first call per resolve() may
        // subscribe; later ones stop here.
        return;
    }
    m_followsBeyondGames = true;
    const QString teamId = m_team->teamId;
    if (m_dependencies.games != nullptr) {
        m_videosSubscription = m_dependencies.games->videosStream(
            teamId, this, [this](const QList<FilmVideo>& videos) { videosChanged(videos); },
            [](const FilmServiceException& error) {
                // Covers and rows keep what they show; they no longer follow the videos.
                platform::logLine(u"[FilmRoom] videos stream failed: "_s + error.text());
            });
    }
    if (m_dependencies.tapes != nullptr) {
        m_seenSubscription = m_dependencies.tapes->tapesSeenStream(this, [this](const TapesSeen& seen) {
            m_seen = seen;
            // The published tapes are first asked for once the seen state is known, as the banner
            // can't be worked out without it. Later seen updates find the subscription active and
            // just refresh the banner.
            if (!m_publishedSubscription.isActive()) {
                followPublishedTapes();
            }
            updateBanner();
        });
    }
}

void FilmRoomController::followPublishedTapes()
{
    if (!m_team) {
        return;
    }
    m_publishedSubscription =
        m_dependencies.tapes->publishedTapesStream(m_team->teamId, this, [this](const QList<FilmTape>& tapes) {
            m_published = tapes;
            updateBanner();
        });
}

// Works out the banner's tapes again from the two streams. Until the seen state has arrived the
// list is empty, so no tape is shown as new too early.
void FilmRoomController::updateBanner()
{
    QList<FilmTape> next;
    if (m_seen) {
        next = newTapesForBanner(m_published, m_seen->bannerSeenAt, m_seen->seen);
    }
    const auto ids = [](const QList<FilmTape>& tapes) {
        QStringList list;
        for (const FilmTape& tape : tapes) {
            // Id and title are compared together, so a renamed tape refreshes the banner while an
            // update that changes neither ids, titles nor order emits nothing.
            list.append(tape.id + u'\n' + tape.displayTitle());
        }
        return list;
    };
    if (ids(next) == ids(m_newTapes)) {
        return;
    }
    m_newTapes = next;
    emit stateChanged();
}

QString FilmRoomController::bannerText() const
{
    return film_room_texts::newTapeBannerText(m_newTapes);
}

QString FilmRoomController::teamNameLine() const
{
    return m_team && m_teamState == TeamState::resolved ? m_team->teamName : QString();
}

// Empty until a team is resolved; then two tabs, or three for someone who may edit.
QStringList FilmRoomController::tabTitles() const
{
    if (m_teamState != TeamState::resolved) {
        return {};
    }
    QStringList titles{u"Games"_s, u"Plays"_s};
    if (canEdit()) {
        titles.append(u"Cloud storage"_s);
    }
    return titles;
}

std::optional<Game> FilmRoomController::gameWithId(const QString& gameId) const
{
    const int row = m_gamesModel->rowOf(gameId);
    // rowOf() gives a negative row for an unknown id, which becomes an empty optional for the
    // callers to test.
    return row >= 0 ? std::optional(m_gamesModel->at(row)) : std::nullopt;
}

// ---- Games ----

void FilmRoomController::openGame(const QString& gameId)
{
    const std::optional<Game> game = gameWithId(gameId);
    if (!game) {
        return;
    }
    FilmRoomRoute route;
    route.destination = FilmRoomRoute::Destination::game;
    route.team = m_team;
    route.game = game;
    emit navigationRequested(route);
}

void FilmRoomController::deleteGame(const QString& gameId)
{
    const std::optional<Game> game = gameWithId(gameId);
    if (!game || !canEdit()) {
        return;
    }
    detach(confirmDeleteGame(*game, m_team->teamId), u"Couldn't delete the game: "_s);
}

// The game and team id are taken by value, so they stay the same through both waits even if the
// team is resolved again meanwhile. Without prompts nothing is deleted, because nobody could
// confirm.
QCoro::Task<void> FilmRoomController::confirmDeleteGame(Game game, QString teamId)
{
    QPointer<FilmRoomController> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    if (m_prompts == nullptr || games == nullptr) {
        co_return;
    }
    ConfirmPrompt prompt;
    prompt.title = u"Delete game?"_s;
    prompt.message = film_room_texts::deleteGameMessage(game);
    prompt.actionText = u"Delete"_s;
    prompt.destructive = true;
    const bool confirmed = co_await m_prompts->confirm(prompt);
    if (!self || !confirmed || !isShown()) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        co_await games->deleteGame(teamId, game.id);
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // The deletion has already ended here, well or badly; leaving the screen during it only drops
    // the message.
    if (!self || !isShown()) {
        co_return;
    }
    showMessage(failure ? u"Couldn't delete the game: "_s + *failure : u"Game deleted"_s);
}

// ---- Covers ----

const FilmRoomController::Cover& FilmRoomController::cover(const QString& gameId)
{
    // The first request for a game makes an entry and starts its load; later requests return that
    // entry, so repainting doesn't fetch again. The reference points into m_covers, which
    // resolve() empties, so callers shouldn't keep it.
    auto it = m_covers.find(gameId);
    if (it == m_covers.end()) {
        it = m_covers.insert(gameId, Cover());
        if (m_team && m_dependencies.games != nullptr && m_dependencies.playback != nullptr) {
            startCover(gameId);
        } else {
            it->state = Cover::State::none;
        }
    }
    return *it;
}

// Numbers the loads of each game, so that of two overlapping ones only the later may store its
// result. The entry isn't reset, so a cover being fetched again stays on show until the new result
// replaces it.
void FilmRoomController::startCover(const QString& gameId)
{
    ++m_coverRequests;
    const int coverLoad = ++m_coverLoads[gameId];
    detach(loadCover(gameId, m_team->teamId, m_generation, coverLoad), u"Couldn't load a cover: "_s);
}

// Takes in a new list of the team's videos: it updates the statuses for the upload rows, groups
// the ready videos by game and fetches again the covers this affects.
void FilmRoomController::videosChanged(const QList<FilmVideo>& videos)
{
    QHash<QString, FilmVideoStatus> statuses;
    QHash<QString, QStringList> ready;
    for (const FilmVideo& video : videos) {
        statuses.insert(video.id, video.status);
        if (video.status != FilmVideoStatus::ready) {
            continue;
        }
        // A video may name its games in a list, in a single field or in both. With gameIds [g1,
        // g2], a gameId of g1 adds nothing, while g3 is appended.
        QStringList games = video.gameIds;
        if (video.gameId && !games.contains(*video.gameId)) {
            games.append(*video.gameId);
        }
        for (const QString& gameId : std::as_const(games)) {
            ready[gameId].append(video.id);
        }
    }
    // Sorted so that the same films arriving in another order don't count as a change.
    for (QStringList& ids : ready) {
        ids.sort();
    }
    if (statuses != m_videoStatuses) {
        m_videoStatuses = std::move(statuses);
        emit videoStatusesChanged();
    }
    // Stored before the check below, so the next value has something to be compared with even when
    // no cover can be fetched now. `ready` is copied, as the loop still reads it.
    const std::optional<QHash<QString, QStringList>> before = std::exchange(m_readyFilms, ready);
    if (!m_team || m_dependencies.games == nullptr || m_dependencies.playback == nullptr) {
        return;
    }
    // The covers asked for whose ready films changed are fetched again. Against the first value,
    // a cover already made is compared with the film it shows (one still being fetched reads the
    // videos as they are now).
    QStringList stale;
    for (auto it = m_covers.cbegin(); it != m_covers.cend(); ++it) {
        const QStringList now = ready.value(it.key());
        // On a first value of [v1, v2], a cover made from v1 is kept, and one made from v3 is
        // stale. On later values the lists themselves are compared, so going from [v1] to [v1, v2]
        // makes the cover stale although v1 is still there.
        const bool changed = before ? now != before->value(it.key())
                                    : it->state != Cover::State::loading
                                          && (it->videoId.isEmpty() ? !now.isEmpty() : !now.contains(it->videoId));
        if (changed) {
            stale.append(it.key());
        }
    }
    // Started after the loop over m_covers has ended, because a load writes into m_covers and
    // could disturb the iteration.
    for (const QString& gameId : std::as_const(stale)) {
        startCover(gameId);
    }
}

// Goes from the game to its first ready video, then to a thumbnail address, then to the image. The
// cover starts as `none` and turns to `image` only when all three are had, so a missing step or an
// error ends as `none`, also in place of an earlier image.
QCoro::Task<void> FilmRoomController::loadCover(QString gameId, QString teamId, int generation, int coverLoad)
{
    QPointer<FilmRoomController> self(this);
    const std::shared_ptr<FilmGamesService> games = m_dependencies.games;
    const std::shared_ptr<FilmPlaybackService> playback = m_dependencies.playback;
    QPointer<CachedImageLoader> images = m_dependencies.images;
    Cover cover;
    cover.state = Cover::State::none;
    try {
        const std::optional<FilmVideo> video = co_await games->firstReadyVideoForGame(teamId, gameId);
        if (self && video) {
            const std::optional<QString> address = co_await playback->thumbnailUrl(teamId, *video);
            if (self && address && images) {
                const std::optional<QImage> image = co_await images->load(QUrl(*address));
                if (image) {
                    cover.state = Cover::State::image;
                    cover.image = *image;
                    cover.videoId = video->id;
                }
            }
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoom] cover of "_s + gameId + u" failed: "_s + cloud_error_text::loggable(error));
    }
    // With loads 1 and 2 running for one game, load 1 ending last finds the counter at 2 and is
    // dropped. The generation check does the same for loads begun before a resolve().
    if (!self || generation != m_generation || !m_covers.contains(gameId) || coverLoad != m_coverLoads.value(gameId)) {
        co_return;
    }
    m_covers.insert(gameId, cover);
    emit coverChanged(gameId);
}

// ---- Commands and navigation ----

void FilmRoomController::updateCommands()
{
    const bool resolved = m_teamState == TeamState::resolved;
    command(u"openTapes"_s)->setEnabled(resolved);
    command(u"add"_s)->setVisible(canEdit());
    command(u"retry"_s)->setVisible(m_teamState == TeamState::failed);
}

void FilmRoomController::navigate(FilmRoomRoute::Destination destination)
{
    FilmRoomRoute route;
    route.destination = destination;
    // While resolving or after a failure the route carries no team, so the destination has to cope
    // with an empty one.
    route.team = m_teamState == TeamState::resolved ? m_team : std::nullopt;
    emit navigationRequested(route);
}

bool FilmRoomController::isShown() const
{
    // Without a callback the screen counts as shown, so waits then go on as long as the controller
    // exists.
    return !m_dependencies.isShown || m_dependencies.isShown();
}
