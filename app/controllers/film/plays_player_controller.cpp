/*
 * Plays a list of cuts one after another, taking players from a pool and handing the current one
 * to a playback session. start() reads the video records once; after that playRow() is the way to
 * each play, whether it follows the end of the one before or a skipped row. The row asked for and
 * the row on screen are tracked apart, because the old play may run on while the next film loads.
 * Each request gets a generation number, so a late player cannot replace a newer choice. Closing
 * disposes the session before the pool lets go of its players.
 */
#include <app/controllers/film/plays_player_controller.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/open_video_player.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/models/film/plays_tab_texts.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>

#include <platform/log.h>

#include <QAction>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

PlaysPlayerController::Backend PlaysPlayerController::Backend::from(const std::shared_ptr<FilmService>& films)
{
    Backend backend;
    // Both pointers share ownership of the whole FilmService while pointing at one part of it. Any
    // copy of the Backend, such as the one a waiting load holds, therefore keeps the service
    // alive.
    const std::shared_ptr<FilmGamesService> games(films, &films->games());
    const std::shared_ptr<FilmPlaybackService> playback(films, &films->playback());
    backend.videosByIds = [games](QString teamId, QStringList ids) {
        return games->videosByIds(std::move(teamId), std::move(ids));
    };
    backend.playbackToken = [playback](QString teamId, QString videoId) {
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(std::move(videoId)));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    return backend;
}

PlaysPlayerController::PlaysPlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    FilmPlaybackSession::Options options;
    options.logTag = u"PlaysPlayer"_s;
    // Moved into the session, so the recorder has to be asked for through recorder() from here on,
    // not through m_dependencies.
    options.recorder = std::move(m_dependencies.recorder);
    options.keepWrite = m_dependencies.keepWrite;
    options.lifecycle = m_dependencies.lifecycle;
    options.flushOnPause = true;
    options.commandOwner = this;
    options.onFailure = failureHandler();
    options.isShown = m_dependencies.isShown;
    m_session = new FilmPlaybackSession(std::move(options), this);
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &PlaysPlayerController::stateChanged);
    connect(m_session, &FilmPlaybackSession::positionChanged, this, &PlaysPlayerController::positionChanged);
    connect(m_session, &FilmPlaybackSession::ended, this, &PlaysPlayerController::onEnd);
    m_pool = new VideoPlayerPool([this](QString videoId) { return loadPlayer(std::move(videoId)); },
                                 m_dependencies.playerCap, this);
    connect(m_pool, &VideoPlayerPool::released, this, [this](const QString& videoId) {
        // The video on screen is pinned; should it ever go, nothing may point at it any more.
        if (videoId == m_currentVideo) {
            m_session->attach(nullptr);
            m_currentVideo.clear();
        }
    });
    m_rowsModel = new PlaysPlayerRowsModel(m_dependencies.rows, this);
    // The start is clamped into the list: with five rows, 9 becomes 4 and -2 becomes 0. An empty
    // list is handled apart, since std::clamp needs a lower bound no greater than the upper one.
    m_index = m_dependencies.rows.isEmpty()
                  ? 0
                  : std::clamp(m_dependencies.from, 0, static_cast<int>(m_dependencies.rows.size()) - 1);
    m_rowsModel->setCurrent(m_dependencies.rows.isEmpty() ? -1 : m_index);
    QAction* previousPlay = addCommand(u"previousPlay"_s, u"Previous"_s, u"skip_previous"_s, [this] { previous(); });
    QAction* nextPlay = addCommand(u"nextPlay"_s, u"Next"_s, u"skip_next"_s, [this] { next(); });
    setFilmKey(previousPlay, FilmKey::previous);
    setFilmKey(nextPlay, FilmKey::next);
    updateCommands();
}

void PlaysPlayerController::updateCommands()
{
    command(u"previousPlay"_s)->setEnabled(canGoPrevious());
    command(u"nextPlay"_s)->setEnabled(canGoNext());
}

QList<QAction*> PlaysPlayerController::keyCommands() const
{
    return m_session->keyCommands() + QList<QAction*>{command(u"previousPlay"_s), command(u"nextPlay"_s)};
}

PlaysPlayerController::~PlaysPlayerController()
{
    dispose();
}

bool PlaysPlayerController::isShown() const
{
    // Without an isShown callback the screen counts as shown until dispose().
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void PlaysPlayerController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    detach(load(), QString::fromUtf16(kLoadFailed) + u" "_s);
}

// ---- Loading ----

QCoro::Task<void> PlaysPlayerController::load()
{
    QPointer<PlaysPlayerController> self(this);
    // Held in the coroutine frame, so the service survives the wait even if the screen closes.
    const Backend backend = m_dependencies.backend;
    const QString teamId = m_dependencies.teamId;
    QStringList videoIds;
    for (const PlayRow& row : std::as_const(m_dependencies.rows)) {
        // Several plays often come from one video, so each id is asked for once, in the order of
        // the rows.
        if (!row.cut.videoId.isEmpty() && !videoIds.contains(row.cut.videoId)) {
            videoIds.append(row.cut.videoId);
        }
    }
    QMap<QString, FilmVideo> videos;
    QString failure;
    try {
        if (!backend.videosByIds) {
            throw std::runtime_error("no film service");
        }
        videos = co_await backend.videosByIds(teamId, videoIds);
    } catch (const std::exception& error) {
        // Only the text is kept here. Members are touched after the check below, because the
        // controller may be gone by now.
        failure = cloud_error_text::loggable(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (!failure.isEmpty()) {
        platform::logLine(u"[PlaysPlayer] reading the videos failed: "_s + failure);
        m_error = QString::fromUtf16(kLoadFailed);
        emit stateChanged();
        co_return;
    }
    m_videos = videos;
    // Must be set before playRow(), which returns at once while the videos are not loaded.
    m_loaded = true;
    emit stateChanged();
    playRow(m_index);
}

QCoro::Task<std::unique_ptr<platform::VideoPlayer>> PlaysPlayerController::loadPlayer(QString videoId)
{
    QPointer<PlaysPlayerController> self(this);
    const auto found = m_videos.constFind(videoId);
    // A video that is unknown, not ready or without a playback id yields a null player, and
    // playRowTask() then moves on to the next row.
    if (found == m_videos.constEnd() || found->status != FilmVideoStatus::ready || !found->muxPlaybackId ||
        found->muxPlaybackId->isEmpty() || !m_dependencies.backend.playbackToken ||
        !m_dependencies.backend.playbackUrl) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    const QString playbackId = *found->muxPlaybackId;
    const QString teamId = m_dependencies.teamId;
    const Backend backend = m_dependencies.backend;
    // Copied before the first wait, since the members may not exist afterwards.
    const platform::VideoPlayerFactory makePlayer = m_dependencies.makePlayer;
    const QString token = co_await backend.playbackToken(teamId, videoId);
    if (!self || !isShown()) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    const QUrl address(backend.playbackUrl(playbackId, token));
    co_return co_await openVideoPlayer(makePlayer, address, u"PlaysPlayer"_s);
}

// ---- Playing ----

const PlayRow* PlaysPlayerController::currentRow() const
{
    // The play the player shows, which is the current row once its player is in.
    const int row = m_shownRow >= 0 ? m_shownRow : m_index;
    // Also covers an empty list, where m_index is 0 but there is no row 0.
    if (row < 0 || row >= m_dependencies.rows.size()) {
        return nullptr;
    }
    return &m_dependencies.rows.at(row);
}

void PlaysPlayerController::setIndex(int i)
{
    m_index = i;
    m_rowsModel->setCurrent(i);
    updateCommands();
}

void PlaysPlayerController::pinPlayers()
{
    // The video on screen stays pinned next to the wanted row and the one after it, so loading a
    // new play cannot take the player away from under the session.
    QStringList pinned{m_currentVideo};
    for (const int i : {m_index, m_index + 1}) {
        if (i >= 0 && i < m_dependencies.rows.size()) {
            pinned.append(m_dependencies.rows.at(i).cut.videoId);
        }
    }
    m_pool->setPinned(pinned);
}

void PlaysPlayerController::showRow(platform::VideoPlayer* player, int row)
{
    const PlayRow& shown = m_dependencies.rows.at(row);
    m_currentVideo = player != nullptr ? shown.cut.videoId : QString();
    m_session->attach(player, WatchTargetKey(m_dependencies.teamId, shown.cut.gameId, shown.cut.id, u"cut"_s,
                                             std::nullopt, shown.cut.videoId));
    // The range belongs to the cut, not the video: two plays of the same film share a player and
    // differ only here and in the watch key.
    m_session->setRange(shown.cut.startSec, shown.cut.endSec);
}

void PlaysPlayerController::playRow(int i)
{
    // Callers may pass any index; one out of range is ignored and leaves the current play alone.
    if (!m_loaded || m_disposed || i < 0 || i >= m_dependencies.rows.size()) {
        return;
    }
    setIndex(i);
    // The play on screen may run on while the new row's film loads; its end is no longer ours.
    m_session->standBy();
    // Makes every playRowTask() still waiting out of date. If row 3 is requested while row 2
    // loads, the task for row 2 wakes with an older number and stops.
    ++m_playGeneration;
    pinPlayers();
    emit stateChanged();
    detach(playRowTask(i, m_playGeneration), u"Couldn't play the play: "_s);
}

QCoro::Task<void> PlaysPlayerController::playRowTask(int i, int generation)
{
    QPointer<PlaysPlayerController> self(this);
    // A copy in the coroutine frame, still valid after the wait for the player.
    const PlayRow row = m_dependencies.rows.at(i);
    const QString videoId = row.cut.videoId;
    QPointer<VideoPlayerPool> pool(m_pool);
    platform::VideoPlayer* player = co_await pool->player(videoId);
    if (!self || !isShown() || generation != m_playGeneration) {
        co_return;
    }
    if (player == nullptr) {
        // Skips forward over plays without film. playRow() raises the generation, so this task
        // must not do anything after it.
        if (i + 1 < m_dependencies.rows.size()) {
            playRow(i + 1);
        } else {
            showNoFilmAfter(i);
        }
        co_return;
    }
    // From here currentRow() and timeText() follow the new play. Until now they described the old
    // one, while the counter and name had already moved on to m_index.
    m_shownRow = i;
    m_shownPlayer = true;
    m_error.clear();
    showRow(player, i);
    // The seek first: until it the player reports the old place, which may lie past this end.
    m_session->seekTo(row.cut.startSec);
    m_session->holdRelease();
    m_session->play();
    if (i + 1 < m_dependencies.rows.size()) {
        m_pool->preload(m_dependencies.rows.at(i + 1).cut.videoId);
    }
    // Pinned a second time because showRow() changed m_currentVideo: the film that was on screen
    // before loses its pin unless one of these rows needs it.
    pinPlayers();
    emit stateChanged();
}

// Reached when the last row in the list has no player, often after several skips. With row 2 of
// five on screen and rows 3 and 4 without film, lastTried is 4 and the index returns to 2.
void PlaysPlayerController::showNoFilmAfter(int lastTried)
{
    platform::VideoPlayer* player = m_session->player();
    if (player == nullptr || m_shownRow < 0) {
        // Nothing was ever shown: the text takes the player's place.
        setIndex(lastTried);
        m_error = QString::fromUtf16(kFilmNotReady);
        emit stateChanged();
        return;
    }
    // Back to the play on screen, which ends where it would have handed over.
    setIndex(m_shownRow);
    // Remembered so that onEnd() stops at this row instead of trying the same rows without film
    // again.
    m_lastPlayable = m_shownRow;
    const double end = m_dependencies.rows.at(m_shownRow).cut.endSec;
    // Read before showRow() attaches the player again, so the choice below rests on how playback
    // stood when the search failed.
    const bool playing = m_session->isPlaying();
    showRow(player, m_shownRow);
    // A play already past its end is paused at once and a paused one stays paused. Only one still
    // running inside its range gets a stop at the end.
    if (!playing || player->position() >= end) {
        if (playing) {
            m_session->pause();
        }
    } else {
        m_session->setStop(end);
    }
    pinPlayers();
    showMessage(QString::fromUtf16(kFilmNotReady), ScreenMessage::kDefaultDurationMs);
    emit stateChanged();
}

void PlaysPlayerController::onEnd()
{
    // Compared with the current index, so the mark matters only while that same row plays.
    // Elsewhere the end of a play still leads to the next.
    const bool lastPlayable = m_lastPlayable && *m_lastPlayable == m_index;
    if (canGoNext() && !lastPlayable) {
        playRow(m_index + 1);
        return;
    }
    m_session->pause();
    emit stateChanged();
}

// ---- Controls ----

void PlaysPlayerController::togglePlay()
{
    m_session->togglePlay();
}

void PlaysPlayerController::pause()
{
    m_session->pause();
}

void PlaysPlayerController::jumpBack(double seconds)
{
    if (currentRow() != nullptr) {
        m_session->jumpBack(seconds);
    }
}

void PlaysPlayerController::holdSpeed(double speed)
{
    m_session->holdSpeed(speed);
}

void PlaysPlayerController::holdRelease()
{
    m_session->holdRelease();
}

void PlaysPlayerController::shuttle()
{
    m_session->shuttle();
}

void PlaysPlayerController::swipe(double velocityX)
{
    // A fast swipe to the right goes back and one to the left goes forward. Speeds up to and
    // including the threshold do nothing.
    if (velocityX > kSwipeVelocity) {
        previous();
    } else if (velocityX < -kSwipeVelocity) {
        next();
    }
}

// ---- What the view shows ----

QString PlaysPlayerController::counterText() const
{
    // The index counts from 0 and the text from 1: index 2 of seven rows reads "3 / 7".
    return u"%1 / %2"_s.arg(m_index + 1).arg(m_dependencies.rows.size());
}

QString PlaysPlayerController::playName() const
{
    // Uses m_index rather than currentRow(), so the name changes as soon as a play is chosen,
    // before its film is in.
    if (m_index < 0 || m_index >= m_dependencies.rows.size()) {
        return {};
    }
    return m_dependencies.rows.at(m_index).name();
}

QString PlaysPlayerController::gameLine() const
{
    if (m_index < 0 || m_index >= m_dependencies.rows.size()) {
        return {};
    }
    const PlayRow& row = m_dependencies.rows.at(m_index);
    QString line = row.game.title();
    if (row.cut.side) {
        line += u" · "_s + plays_tab_texts::sideChip(row.cut);
    }
    return line;
}

platform::VideoPlayer* PlaysPlayerController::currentPlayer() const
{
    return m_session->player();
}

std::optional<double> PlaysPlayerController::stopPoint() const
{
    return m_session->stopPoint();
}

bool PlaysPlayerController::isPlaying() const
{
    return m_session->isPlaying();
}

WatchSessionRecorder* PlaysPlayerController::recorder() const
{
    return m_session->recorder();
}

QString PlaysPlayerController::timeText() const
{
    const PlayRow* row = currentRow();
    platform::VideoPlayer* player = m_session->player();
    if (player == nullptr || row == nullptr) {
        return {};
    }
    // Kept at zero or above, because std::clamp on the next line needs an upper bound that is not
    // below 0.
    const double length = std::max(0.0, row->cut.endSec - row->cut.startSec);
    // Time is counted from the start of the cut. For a cut from 10 to 18 seconds, position 12.5
    // gives 2.5, position 9.9 gives 0 and position 20 gives 8.
    const double into = std::clamp(player->position() - row->cut.startSec, 0.0, length);
    // Rounded to whole milliseconds, then given as microseconds: 2.5 seconds become 2500 ms and so
    // 2,500,000 µs.
    return filmFmtDuration(std::chrono::microseconds(static_cast<qint64>(std::llround(into * 1000.0)) * 1000));
}

// ---- Closing ----

void PlaysPlayerController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so that isShown() is false for every load that wakes up later and playRow()
    // starts nothing new.
    m_disposed = true;
    // The last write finishes on its own; the recorder may go with the screen.
    m_session->dispose();
    // Cleared before the pool lets go of its players, so that the released handler finds no match
    // and does not call attach() on the disposed session.
    m_currentVideo.clear();
    m_pool->releaseAll();
}
