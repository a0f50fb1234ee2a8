/*
 * Plays a teaching tape as one programme: it reads the cuts, takes and videos, reduces them to the
 * items that can play, then walks that list by index. Control runs from start() through load() to
 * playItem(), which times a title card itself and hands a film item to playItemTask(), where the
 * pool supplies a player and the session runs it. The session's ended signal comes back to
 * advance(), which moves to the next index. The coroutines share m_items, m_index and
 * m_playGeneration with the controls, so after a wait they check that the controller is alive and
 * shown before they touch its members.
 */
#include <app/controllers/film/tape_player_controller.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/open_video_player.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/models/film/tape_sections.h>
#include <app/models/film/tape_timeline.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>
#include <app/services/film_tapes_service.h>
#include <app/utils/qt_timer_source.h>

#include <platform/log.h>

#include <QAction>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// An absent id, an id the service returned no video for and a video that is not ready all give the
// same answer, false, so callers need no separate checks.
bool hasPlayableVideo(const QMap<QString, FilmVideo>& videos, const std::optional<QString>& videoId)
{
    if (!videoId) {
        return false;
    }
    const auto found = videos.constFind(*videoId);
    return found != videos.constEnd() && found->status == FilmVideoStatus::ready;
}

// Marking a tape seen is a courtesy: its failure changes nothing on the screen.
QCoro::Task<void> markSeenQuietly(std::function<QCoro::Task<void>(QString)> mark, QString tapeId)
{
    try {
        co_await mark(tapeId);
    } catch (const std::exception& error) {
        platform::logLine(u"[TapePlayer] marking the tape seen failed: "_s + cloud_error_text::loggable(error));
    }
}

} // namespace

TapePlayerController::Backend TapePlayerController::Backend::from(const std::shared_ptr<FilmService>& films)
{
    Backend backend;
    // These pointers use shared_ptr's aliasing constructor: each points at one service but shares
    // ownership of the whole FilmService. A lambda that captures one therefore keeps all of them
    // alive, even after the caller drops its own pointer.
    const std::shared_ptr<FilmCutsService> cuts(films, &films->cuts());
    const std::shared_ptr<FilmTapesService> tapes(films, &films->tapes());
    const std::shared_ptr<FilmGamesService> games(films, &films->games());
    const std::shared_ptr<FilmDrawingsService> drawings(films, &films->drawings());
    const std::shared_ptr<FilmPlaybackService> playback(films, &films->playback());
    backend.cutsByIds = [cuts](QStringList ids) { return cuts->cutsByIds(std::move(ids)); };
    backend.takesForTape = [tapes](QString tapeId) { return tapes->takesForTape(std::move(tapeId)); };
    backend.videosByIds = [games](QString teamId, QStringList ids) {
        return games->videosByIds(std::move(teamId), std::move(ids));
    };
    backend.annotationsForGame = [drawings](QString teamId, QString gameId) {
        return drawings->annotationsForGame(std::move(teamId), std::move(gameId));
    };
    backend.markTapeSeen = [tapes](QString tapeId) { return tapes->markTapeSeen(std::move(tapeId)); };
    backend.playbackToken = [playback](QString teamId, QString videoId) {
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(std::move(videoId)));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    return backend;
}

TapePlayerController::TapePlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    // Filled in before anything else, because playItem(), togglePlay() and dispose() use the title
    // timer without a null check.
    if (!m_dependencies.titleTimer) {
        m_dependencies.titleTimer = std::make_unique<QtTimerSource>();
    }
    FilmPlaybackSession::Options options;
    options.logTag = u"TapePlayer"_s;
    // The recorder and the annotation timer are moved into the session, so their fields in
    // m_dependencies are null from here on; recorder() asks the session for that reason. The title
    // timer stays with the controller.
    options.recorder = std::move(m_dependencies.recorder);
    options.keepWrite = m_dependencies.keepWrite;
    options.lifecycle = m_dependencies.lifecycle;
    options.flushOnPause = true;
    options.annotationTimer = std::move(m_dependencies.annotationTimer);
    options.commandOwner = this;
    options.onFailure = failureHandler();
    options.isShown = m_dependencies.isShown;
    m_session = new FilmPlaybackSession(std::move(options), this);
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &TapePlayerController::emitState);
    connect(m_session, &FilmPlaybackSession::playingChanged, this, &TapePlayerController::emitState);
    connect(m_session, &FilmPlaybackSession::positionChanged, this, &TapePlayerController::positionChanged);
    // This connection is what carries the tape from one film item to the next without input from
    // the user; title cards move on by their timer instead.
    connect(m_session, &FilmPlaybackSession::ended, this, &TapePlayerController::advance);
    m_pool = new VideoPlayerPool([this](QString videoId) { return loadPlayer(std::move(videoId)); },
                                 m_dependencies.playerCap, this);
    connect(m_pool, &VideoPlayerPool::released, this, [this](const QString& videoId) {
        // The one on screen is pinned; should it ever go, the session lets go of it first.
        if (videoId == m_currentVideo && m_pool->livePlayer(videoId) == m_session->player()) {
            // Reached only when the released video is the current one and the pool's live player
            // is the very one the session holds, so releasing another video never blanks the
            // stage.
            m_session->attach(nullptr);
            m_currentVideo.clear();
        }
        emitState();
    });
    setFilmKey(addCommand(u"tapePlayPause"_s, u"Play / pause"_s, u"play_arrow"_s, [this] { togglePlay(); }),
               FilmKey::playPause);
}

TapePlayerController::~TapePlayerController()
{
    // Covers a controller destroyed without an earlier dispose(). It runs while the members still
    // exist, and a second call returns at once.
    dispose();
}

// False for good once disposed, whatever the callback says; a missing callback counts as shown.
// The coroutines test it together with a QPointer to this, and the pointer must come first because
// this call needs a living object.
bool TapePlayerController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void TapePlayerController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_dependencies.backend.markTapeSeen) {
        // The function and the id are passed by value, so they live in the coroutine's own frame
        // and the task reads no member of the controller while it waits.
        detachTask(markSeenQuietly(m_dependencies.backend.markTapeSeen, m_dependencies.tape.id), nullptr,
                   u"Couldn't mark the tape seen: "_s);
    }
    detach(load(), QString::fromUtf16(kLoadFailed) + u" "_s);
}

// ---- Loading ----

QList<TapeTimelineItem> TapePlayerController::playableItems(const QList<TapeTimelineItem>& timeline,
                                                            const QMap<QString, FilmVideo>& videos)
{
    // Works in two passes, because whether a title card has anything to introduce is known only
    // after the unplayable items are gone. Take title 0, a take of section 0 with no ready film,
    // title 1 and a raw play of section 1: the first pass leaves title 0, title 1, raw; the second
    // drops title 0, since another title follows it, and keeps the other two.
    QList<TapeTimelineItem> kept;
    for (const TapeTimelineItem& item : timeline) {
        switch (item.kind) {
        case TapeItemKind::title:
            kept.append(item);
            break;
        case TapeItemKind::take:
        case TapeItemKind::intro:
            if (hasPlayableVideo(videos, item.take ? std::optional<QString>(item.take->videoId) : std::nullopt)) {
                kept.append(item);
            } else if (item.cut && hasPlayableVideo(videos, item.cut->videoId)) {
                // The take has to be cleared as well as the kind changed: itemStart() and
                // naturalStop() look at the take before the cut, so a leftover take would start
                // the game film at 0 and stop it at the take's length.
                TapeTimelineItem raw = item;
                raw.kind = TapeItemKind::raw;
                raw.take.reset();
                kept.append(raw);
            }
            break;
        case TapeItemKind::raw:
            if (item.cut && hasPlayableVideo(videos, item.cut->videoId)) {
                kept.append(item);
            }
            break;
        }
    }
    // A title card introduces its own section: it stays only when an item of that section follows.
    QList<TapeTimelineItem> items;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const TapeTimelineItem& item = kept.at(i);
        if (item.kind == TapeItemKind::title) {
            const bool introduces = i + 1 < kept.size() && kept.at(i + 1).kind != TapeItemKind::title &&
                                    kept.at(i + 1).sectionIndex == item.sectionIndex;
            if (!introduces) {
                continue;
            }
        }
        items.append(item);
    }
    return items;
}

// Sections that lost all their items are passed over: with items of sections 0, 0, 2, 2 a start
// section of 1 gives index 2. A start section of 5 matches nothing and gives 0, the beginning of
// the tape. An empty list also gives 0, which playItem() ignores.
qsizetype TapePlayerController::startIndex(const QList<TapeTimelineItem>& items, int startSection)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).sectionIndex >= startSection) {
            return i;
        }
    }
    return 0;
}

QCoro::Task<void> TapePlayerController::load()
{
    QPointer<TapePlayerController> self(this);
    // The tape, team and backend are copied before the first wait, so the reads below can go on
    // without touching the controller, which may be destroyed meanwhile.
    const FilmTape tape = m_dependencies.tape;
    const QString teamId = m_dependencies.teamId;
    const Backend backend = m_dependencies.backend;
    QList<TapeTimelineItem> items;
    QMap<QString, FilmVideo> videos;
    QString failure;
    try {
        if (!backend.cutsByIds || !backend.videosByIds) {
            // Thrown into the catch below, so a missing backend ends in the same error text as a
            // failed read.
            throw std::runtime_error("no film service");
        }
        const QStringList cutIds = tape.cutIds;
        const QList<FilmCut> cuts = co_await backend.cutsByIds(cutIds);
        QList<FilmTapeTake> takes;
        if (tape.isRecorded() && backend.takesForTape) {
            bool takesFailed = false;
            try {
                takes = co_await backend.takesForTape(tape.id);
            } catch (const std::exception& error) {
                // The tape plays as if it had no takes.
                platform::logLine(u"[TapePlayer] reading the takes failed: "_s + cloud_error_text::loggable(error));
                takesFailed = true;
            }
            if (takesFailed) {
                takes.clear();
            }
        }
        const QList<TapeTimelineItem> timeline = tapeTimeline(tape, cuts, takes);
        // A take's play may fall back to the game film, so the cuts' videos are read too.
        QStringList videoIds;
        // Cuts of one game can share a film, so each video id is asked for once.
        for (const TapeTimelineItem& item : timeline) {
            const std::optional<QString> own = item.videoId();
            if (own && !videoIds.contains(*own)) {
                videoIds.append(*own);
            }
            if (item.cut && !item.cut->videoId.isEmpty() && !videoIds.contains(item.cut->videoId)) {
                videoIds.append(item.cut->videoId);
            }
        }
        videos = co_await backend.videosByIds(teamId, videoIds);
        if (!self || !isShown()) {
            co_return;
        }
        items = playableItems(timeline, videos);
    } catch (const std::exception& error) {
        failure = cloud_error_text::loggable(error);
    }
    // Checked again outside the try block because a failed read also arrives here after a wait,
    // and the lines below write members.
    if (!self || !isShown()) {
        co_return;
    }
    if (!failure.isEmpty()) {
        platform::logLine(u"[TapePlayer] loading the tape failed: "_s + failure);
        m_error = QString::fromUtf16(kLoadFailed);
        emitState();
        co_return;
    }
    m_items = items;
    m_videos = videos;
    // Set even when nothing can play. The index is still -1 then, so currentItem() stays null and
    // the controls find no item to act on.
    m_loaded = true;
    if (m_items.isEmpty()) {
        m_error = QString::fromUtf16(kNothingReady);
        emitState();
        co_return;
    }
    emitState();
    // Comes after m_loaded is set, since playItem() refuses to run before that.
    playItem(startIndex(m_items, m_dependencies.startSection));
}

// The pool's loader. It yields a null player when the video is unknown, not ready or has no
// playback id, when a needed function is missing, or when the screen has gone during the wait for
// the token.
QCoro::Task<std::unique_ptr<platform::VideoPlayer>> TapePlayerController::loadPlayer(QString videoId)
{
    QPointer<TapePlayerController> self(this);
    const auto found = m_videos.constFind(videoId);
    if (found == m_videos.constEnd() || found->status != FilmVideoStatus::ready || !found->muxPlaybackId ||
        !m_dependencies.makePlayer || !m_dependencies.backend.playbackToken || !m_dependencies.backend.playbackUrl) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    // All that is needed after the wait is copied here, and the token is requested at each load
    // rather than kept.
    const QString playbackId = *found->muxPlaybackId;
    const QString teamId = m_dependencies.teamId;
    const Backend backend = m_dependencies.backend;
    const platform::VideoPlayerFactory makePlayer = m_dependencies.makePlayer;
    const QString token = co_await backend.playbackToken(teamId, videoId);
    if (!self || !isShown()) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    const QUrl address(backend.playbackUrl(playbackId, token));
    co_return co_await openVideoPlayer(makePlayer, address, u"TapePlayer"_s);
}

void TapePlayerController::loadAnnotations(const QString& gameId)
{
    if (gameId.isEmpty() || m_annotations.contains(gameId)) {
        return;
    }
    // The empty entry goes in before the request and marks the game as asked for, so several plays
    // of one game cause one read. If the read fails, the entry stays empty and the game is not
    // asked for again.
    m_annotations.insert(gameId, {});
    if (m_dependencies.backend.annotationsForGame) {
        detach(loadAnnotationsTask(gameId), u"Couldn't load the drawings: "_s);
    }
}

QCoro::Task<void> TapePlayerController::loadAnnotationsTask(QString gameId)
{
    QPointer<TapePlayerController> self(this);
    const Backend backend = m_dependencies.backend;
    const QString teamId = m_dependencies.teamId;
    QList<FilmAnnotation> loaded;
    bool failed = false;
    try {
        loaded = co_await backend.annotationsForGame(teamId, gameId);
    } catch (const std::exception& error) {
        // That game's drawings are not shown; the tape plays on.
        platform::logLine(u"[TapePlayer] reading the drawings failed: "_s + cloud_error_text::loggable(error));
        failed = true;
    }
    if (failed || !self || !isShown()) {
        co_return;
    }
    m_annotations.insert(gameId, loaded);
    // The drawings may arrive after their play has begun, when playItemTask() has already set an
    // empty cue list; this hands the session the real one. If another game or a take is on by now,
    // the stored list simply waits for a later raw play.
    const TapeTimelineItem* item = currentItem();
    if (item != nullptr && item->kind == TapeItemKind::raw && item->cut && item->cut->gameId == gameId &&
        m_session->player() != nullptr) {
        showCues();
    }
}

// ---- Playing ----

const TapeTimelineItem* TapePlayerController::currentItem() const
{
    // The index is -1 until the first playItem(). The returned pointer goes into m_items, so it
    // holds only as long as that list is not replaced.
    if (!m_loaded || m_index < 0 || m_index >= m_items.size()) {
        return nullptr;
    }
    return &m_items.at(m_index);
}

bool TapePlayerController::isTitleCard() const
{
    const TapeTimelineItem* item = currentItem();
    return item != nullptr && item->kind == TapeItemKind::title;
}

void TapePlayerController::preload(qsizetype i)
{
    // Out-of-range indexes are accepted, so callers can pass i + 1 on the last item.
    if (i < 0 || i >= m_items.size()) {
        return;
    }
    if (const std::optional<QString> videoId = m_items.at(i).videoId()) {
        m_pool->preload(*videoId);
    }
}

void TapePlayerController::pinPlayers()
{
    QStringList pinned;
    // On the last item the second index is out of range and one entry remains. An item without a
    // video id adds an empty string.
    for (const qsizetype i : {m_index, m_index + 1}) {
        if (i >= 0 && i < m_items.size()) {
            pinned.append(m_items.at(i).videoId().value_or(QString()));
        }
    }
    m_pool->setPinned(pinned);
}

void TapePlayerController::showCues()
{
    const TapeTimelineItem* item = currentItem();
    QList<FilmAnnotation> cues;
    if (item != nullptr && item->kind == TapeItemKind::raw && item->cut) {
        for (const FilmAnnotation& annotation : m_annotations.value(item->cut->gameId)) {
            // Both ends count: for a play from 12.0 to 20.0, drawings at 12.0 and 20.0 are cues
            // and one at 20.1 is not. Takes, intros and title cards never get here and hand the
            // session an empty list, because drawing times belong to the game film.
            if (annotation.timeSec >= item->cut->startSec && annotation.timeSec <= item->cut->endSec) {
                cues.append(annotation);
            }
        }
    }
    m_session->setCues(std::move(cues));
}

void TapePlayerController::playItem(qsizetype i)
{
    if (!m_loaded || i < 0 || i >= m_items.size() || m_disposed) {
        return;
    }
    // Stopped before the index changes, so the count-down of a title card being left cannot fire
    // into the new item.
    m_dependencies.titleTimer->stop();
    m_index = i;
    m_held = false;
    m_stageText.clear();
    // Makes any player load still waiting for an earlier item out of date. If item 3 began waiting
    // at generation 7 and the user moves to item 4, the count is 8 when item 3's player arrives,
    // and its task stops there.
    ++m_playGeneration;
    pinPlayers();
    const TapeTimelineItem& item = m_items.at(i);
    if (item.kind == TapeItemKind::title) {
        m_session->attach(nullptr);
        m_currentVideo.clear();
        // The card's hold time is used to get the next item's film loading.
        preload(i + 1);
        m_dependencies.titleTimer->start(kTitleHoldMs, [this, i] {
            // The callback acts only for the card that started it and only while that card is not
            // held. On a last index, i + 1 is out of range and playItem() does nothing.
            if (m_index == i && !m_held) {
                playItem(i + 1);
            }
        });
        emitState();
        return;
    }
    // The film of the item left reports nothing more for this item until its own film is placed.
    m_session->standBy();
    emitState();
    detach(playItemTask(i), u"Couldn't play the tape: "_s);
}

QCoro::Task<void> TapePlayerController::playItemTask(qsizetype i)
{
    QPointer<TapePlayerController> self(this);
    // Read before the first wait; a QCoro task runs at once up to its first suspension, so this is
    // the number playItem() has just raised.
    const int generation = m_playGeneration;
    const TapeTimelineItem item = m_items.at(i);
    const QString videoId = item.videoId().value_or(QString());
    QPointer<VideoPlayerPool> pool(m_pool);
    platform::VideoPlayer* player = co_await pool->player(videoId);
    if (!self || !isShown() || generation != m_playGeneration) {
        co_return;
    }
    if (player == nullptr) {
        // An item whose player can't be had is skipped, and the skipping repeats until one plays.
        // If items 3 and 4 of five both fail, 3 hands over to 4, and 4, being the last, shows the
        // message.
        if (i + 1 < m_items.size()) {
            playItem(i + 1);
            co_return;
        }
        // Nothing follows: the last film stops rather than run on past its play.
        m_session->attach(nullptr);
        m_currentVideo.clear();
        m_stageText = QString::fromUtf16(kFilmNotReady);
        emitState();
        co_return;
    }
    // An intro credits no play: the recorder keeps the last play's target.
    std::optional<WatchTargetKey> target;
    if (item.cut) {
        // Called before the cues are set below; drawings already read for this game are used
        // straight away, others come in through loadAnnotationsTask().
        loadAnnotations(item.cut->gameId);
        if (item.kind != TapeItemKind::intro) {
            target = WatchTargetKey(m_dependencies.teamId, item.cut->gameId, item.cut->id, u"cut"_s,
                                    m_dependencies.tape.id, videoId);
        }
    }
    m_currentVideo = videoId;
    m_session->attach(player, std::move(target));
    // The unchanged generation means m_index is still i, so the helpers describe this item. A raw
    // play from 12.0 to 20.0 gets that range, a stop at 20.0 and a seek to 12.0; a take 9.5 s long
    // gets 0 to 9.5. Range, stop and cues are set before play(), so the film never runs without
    // its limits.
    m_session->setRange(itemStart(), naturalStop());
    m_session->setStop(naturalStop());
    showCues();
    m_session->seekTo(itemStart());
    m_session->holdRelease();
    m_session->play();
    preload(i + 1);
    emitState();
}

std::optional<double> TapePlayerController::naturalStop() const
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    // The take is tested first because an item can carry both. A take is a film of its own, timed
    // from 0, while the cut's times are positions in the game film.
    if (item->take) {
        return item->take->durationSec;
    }
    if (item->cut) {
        return item->cut->endSec;
    }
    return std::nullopt;
}

double TapePlayerController::itemStart() const
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr || item->take || !item->cut) {
        return 0.0;
    }
    return item->cut->startSec;
}

std::optional<double> TapePlayerController::itemEnd() const
{
    std::optional<double> end = naturalStop();
    platform::VideoPlayer* player = m_session->player();
    // For an item with no stop of its own the film's length serves as the end; a duration of 0 is
    // treated as not known.
    if (!end && player != nullptr && player->duration() > 0.0) {
        end = player->duration();
    }
    return end;
}

void TapePlayerController::advance()
{
    if (m_index + 1 < m_items.size()) {
        playItem(m_index + 1);
        return;
    }
    // At the end of the tape the player stays attached, so the last item can still be scrubbed.
    m_session->pause();
    emitState();
}

// ---- Controls ----

void TapePlayerController::togglePlay()
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr) {
        return;
    }
    if (item->kind == TapeItemKind::title) {
        m_held = !m_held;
        // Holding cancels the count-down, and releasing starts a new, shorter one rather than the
        // remainder: a card held after 500 ms of its 2000 moves on 800 ms after release.
        m_dependencies.titleTimer->stop();
        if (!m_held) {
            const qsizetype i = m_index;
            m_dependencies.titleTimer->start(kTitleReleaseMs, [this, i] {
                if (m_index == i && !m_held) {
                    playItem(i + 1);
                }
            });
        }
        emitState();
        return;
    }
    m_session->togglePlay();
}

void TapePlayerController::pause()
{
    m_session->pause();
}

void TapePlayerController::jumpBack(double seconds)
{
    if (currentItem() != nullptr) {
        m_session->jumpBack(seconds);
    }
}

void TapePlayerController::holdSpeed(double speed)
{
    if (currentItem() != nullptr) {
        m_session->holdSpeed(speed);
    }
}

void TapePlayerController::holdRelease()
{
    m_session->holdRelease();
}

void TapePlayerController::shuttle()
{
    m_session->shuttle();
}

void TapePlayerController::scrub(double value)
{
    if (!canScrub()) {
        return;
    }
    // The value is a fraction of the item: from 12 to 20, 0.25 seeks to 14, and 1.5 gives 24,
    // which is cut to 20. With no known end the target is the start. The std::max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    const double start = itemStart();
    const double end = itemEnd().value_or(start);
    m_session->seekTo(std::clamp(start + value * (end - start), start, std::max(start, end)));
}

QList<QAction*> TapePlayerController::keyCommands() const
{
    return {command(u"tapePlayPause"_s), m_session->jumpBackCommand(), m_session->pauseCommand(),
            m_session->shuttleCommand()};
}

// ---- What the view shows ----

QString TapePlayerController::counterText() const
{
    if (m_items.isEmpty()) {
        return {};
    }
    int all = 0;
    int upTo = 0;
    // For title, play, play, title, play, index 2 gives "2 / 3"; the second title at index 3 still
    // gives "2 / 3", and the opening title gives "0 / 3".
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).kind != TapeItemKind::title) {
            ++all;
            if (i <= m_index) {
                ++upTo;
            }
        }
    }
    return u"%1 / %2"_s.arg(upTo).arg(all);
}

QString TapePlayerController::sectionLabel() const
{
    const TapeTimelineItem* item = currentItem();
    return item != nullptr ? item->sectionLabelText() : QString();
}

QString TapePlayerController::titleCardHeading() const
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr) {
        return {};
    }
    // The section index counts from 0, so index 1 of 3 sections reads "Section 2 of 3".
    return u"Section %1 of %2"_s.arg(item->sectionIndex + 1).arg(item->sectionCount);
}

QString TapePlayerController::titleCardTitle() const
{
    const TapeTimelineItem* item = currentItem();
    return item != nullptr ? item->title.trimmed() : QString();
}

QString TapePlayerController::playName() const
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr || !item->cut) {
        return {};
    }
    int number = 0;
    // Counts the same way as counterText(), so the number given to the name agrees with the
    // counter. The index is in range because currentItem() was not null.
    for (qsizetype i = 0; i <= m_index; ++i) {
        if (m_items.at(i).kind != TapeItemKind::title) {
            ++number;
        }
    }
    QString name = item->cut->displayName(number);
    if (item->kind == TapeItemKind::raw && m_dependencies.tape.isRecorded()) {
        name += u" · raw"_s;
    }
    return name;
}

platform::VideoPlayer* TapePlayerController::currentPlayer() const
{
    return m_session->player();
}

std::optional<double> TapePlayerController::stopPoint() const
{
    return m_session->stopPoint();
}

const std::optional<FilmAnnotation>& TapePlayerController::shownAnnotation() const
{
    return m_session->shownAnnotation();
}

WatchSessionRecorder* TapePlayerController::recorder() const
{
    return m_session->recorder();
}

bool TapePlayerController::isPlaying() const
{
    const TapeTimelineItem* item = currentItem();
    if (item == nullptr) {
        return false;
    }
    // No film is attached during a title card, so the answer comes from m_held and not from the
    // session.
    if (item->kind == TapeItemKind::title) {
        return !m_held;
    }
    return m_session->isPlaying();
}

bool TapePlayerController::canScrub() const
{
    // Also guards progress() and timeText(), which use the session's player without a null check
    // once this has returned true.
    const TapeTimelineItem* item = currentItem();
    platform::VideoPlayer* player = m_session->player();
    return item != nullptr && item->kind != TapeItemKind::title && player != nullptr &&
           player->status() == platform::VideoPlayer::Status::Ready;
}

double TapePlayerController::progress() const
{
    if (!canScrub()) {
        return 0.0;
    }
    const double start = itemStart();
    const std::optional<double> end = itemEnd();
    // An unknown or zero-length span gives 0 and avoids dividing by zero.
    if (!end || *end - start <= 0.0) {
        return 0.0;
    }
    // The reverse of scrub(): position 14 in a play from 12 to 20 gives 0.25. The clamp covers a
    // playhead briefly outside the item.
    return std::clamp((m_session->player()->position() - start) / (*end - start), 0.0, 1.0);
}

QString TapePlayerController::timeText() const
{
    if (!canScrub()) {
        return {};
    }
    const double into = std::max(0.0, m_session->player()->position() - itemStart());
    // The seconds are rounded to whole milliseconds, then scaled to microseconds: 3.2504 s becomes
    // 3250 ms and then 3250000 µs.
    return filmFmtDuration(std::chrono::microseconds(static_cast<qint64>(std::llround(into * 1000.0)) * 1000));
}

// ---- Watch time and closing ----

void TapePlayerController::emitState()
{
    // The playing callback hears only changes, while stateChanged goes out on each call until
    // disposal. Once disposed, playing counts as false, so a tape closed in mid-play still reports
    // its stop.
    const bool playing = !m_disposed && isPlaying();
    if (playing != m_reportedPlaying) {
        m_reportedPlaying = playing;
        if (m_dependencies.onPlayingChanged) {
            m_dependencies.onPlayingChanged(playing);
        }
    }
    if (!m_disposed) {
        emit stateChanged();
    }
}

void TapePlayerController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so that waiting tasks stop at their isShown() check and the calls below send no
    // stateChanged to a closing view.
    m_disposed = true;
    // The last write finishes on its own; the recorder may go with the screen.
    m_session->dispose();
    m_dependencies.titleTimer->stop();
    // Cleared before the pool lets its players go, so the released handler does not match the
    // current video and call attach() on a session already disposed.
    m_currentVideo.clear();
    m_pool->releaseAll();
    // Reports the stop to onPlayingChanged if nothing above has done so yet.
    emitState();
}
