/*
 * Runs one film for a view: it loads a player of its own or borrows one, turns commands and seeks
 * into player calls, and derives the rest from the player's ticks. A tick handles failure, watch
 * time, skipped spans, cues and the end of the range, in that order, and then refreshes the
 * commands. A generation number, raised whenever the film changes, lets a suspended load notice
 * that it was overtaken. What was asked of the player is kept apart from what it reports, since
 * the two can differ while it starts.
 */
#include <app/controllers/film/film_playback_session.h>

#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/player_watch_time.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/models/film/game_film_rules.h>
#include <app/models/film/shuttle_speed.h>
#include <app/services/cloud_error_text.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/qt_timer_source.h>

#include <platform/log.h>

#include <QAction>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Rounds seconds to the nearest millisecond, so 1.23456 becomes 1.235.
double sessionWholeMs(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

// Negative times count as zero. The value is rounded to whole milliseconds before it becomes
// microseconds: 1.2346 s gives 1235 ms, then 1235000 µs.
QString sessionFilmTime(double seconds)
{
    return filmFmtDuration(
        std::chrono::microseconds(static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000.0)) * 1000));
}

} // namespace

FilmPlaybackSession::FilmPlaybackSession(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    if (!m_options.annotationTimer) {
        m_options.annotationTimer = std::make_unique<QtTimerSource>();
    }
    m_watch = new PlayerWatchTime(std::move(m_options.recorder), m_options.keepWrite, this);
    m_watch->observe(m_options.lifecycle);
    QObject* owner = m_options.commandOwner != nullptr ? m_options.commandOwner : this;
    m_playPause = makeCommand(owner, u"playPause"_s, u"Play"_s, u"play_arrow"_s);
    connect(m_playPause, &QAction::triggered, this, [this] { togglePlay(); });
    m_previousFrame = makeCommand(owner, u"previousFrame"_s, u"Previous frame"_s, u"chevron_left"_s);
    connect(m_previousFrame, &QAction::triggered, this, [this] { stepFrames(-1); });
    m_nextFrame = makeCommand(owner, u"nextFrame"_s, u"Next frame"_s, u"chevron_right"_s);
    connect(m_nextFrame, &QAction::triggered, this, [this] { stepFrames(1); });
    m_jumpBack = makeCommand(owner, u"jumpBack"_s, u"Back 5 seconds"_s, u"replay_5"_s);
    connect(m_jumpBack, &QAction::triggered, this, [this] { jumpBack(kJumpBackSec); });
    m_shuttle = makeCommand(owner, u"shuttle"_s, u"Faster"_s, u"fast_forward"_s);
    connect(m_shuttle, &QAction::triggered, this, [this] { shuttle(); });
    m_pause = makeCommand(owner, u"pause"_s, u"Pause"_s, u"pause"_s);
    // Signals the toggle even when the film was paused already, unlike togglePlay, which signals
    // what it changed.
    connect(m_pause, &QAction::triggered, this, [this] {
        if (m_player != nullptr) {
            pause();
            emit playToggled(false);
        }
    });
    for (QAction* repeating : {m_previousFrame, m_nextFrame}) {
        setCommandRepeats(repeating, true);
    }
    setFilmKey(m_playPause, FilmKey::playPause);
    setFilmKey(m_jumpBack, FilmKey::jumpBack);
    setFilmKey(m_pause, FilmKey::pause);
    setFilmKey(m_shuttle, FilmKey::shuttle);
    // Without a player yet, this leaves the transport commands disabled from the start.
    refreshCommands();
}

FilmPlaybackSession::~FilmPlaybackSession()
{
    dispose();
}

WatchSessionRecorder* FilmPlaybackSession::recorder() const
{
    return m_watch->recorder();
}

bool FilmPlaybackSession::isShown() const
{
    return !m_disposed && (!m_options.isShown || m_options.isShown());
}

// Asked after every suspension of a load: a raised generation or a closed view means the result
// must be dropped.
bool FilmPlaybackSession::isCurrent(int generation) const
{
    return generation == m_generation && isShown();
}

// ---- Loading ----

QCoro::Task<FilmPlaybackSession::Address> FilmPlaybackSession::addressOf(Address address)
{
    co_return address;
}

void FilmPlaybackSession::load(Source source)
{
    if (m_disposed) {
        return;
    }
    // The old player goes before the generation is raised and the state reset, so none of its
    // ticks reach the new source's state.
    dropPlayer();
    const int generation = ++m_generation;
    m_source = std::move(source);
    m_state = State::loading;
    m_failure.clear();
    m_token.clear();
    m_reloaded = false;
    m_ended = false;
    m_stop.reset();
    m_lastFired.reset();
    m_reloadedFrom.reset();
    changed();
    detachTask(loadTask(generation, m_source, m_source.startAt, m_source.autoplay), this,
               u"Couldn't load the video: "_s, m_options.onFailure);
}

QCoro::Task<void> FilmPlaybackSession::loadTask(int generation, Source source, double resumeAt, bool play)
{
    // The session may be destroyed while the coroutine is suspended, so after each co_await this
    // pointer is tested before any member is touched. The source comes by value for the same
    // reason: the frame keeps its own callables when m_source is replaced.
    QPointer<FilmPlaybackSession> self(this);
    const platform::VideoPlayerFactory makePlayer = m_options.makePlayer;
    const QString logTag = m_options.logTag;
    std::unique_ptr<platform::VideoPlayer> player;
    Address address;
    QString why;
    try {
        if (!makePlayer || !source.resolve) {
            throw std::runtime_error("no video player");
        }
        address = co_await source.resolve();
        if (!self || !isCurrent(generation)) {
            co_return;
        }
        player = makePlayer();
        if (!player) {
            throw std::runtime_error("no video player");
        }
        ++m_made;
        platform::VideoPlayer* opening = player.get();
        const bool opened = co_await opening->open(address.url);
        if (!opened) {
            why = opening->errorText().isEmpty() ? u"the video could not be opened"_s : opening->errorText();
        }
    } catch (const std::exception& error) {
        why = cloud_error_text::loggable(error);
    }
    // Overtaken by a later load, or closed: a player made here goes with this frame.
    if (!self || !isCurrent(generation)) {
        co_return;
    }
    if (!why.isEmpty()) {
        platform::logLine(u"["_s + logTag + u"] loading a video failed: "_s + why);
        // The token is empty when resolving itself failed, and then there is nothing to forget.
        // The player made here is still owned by the frame and goes with it.
        if (!address.token.isEmpty() && source.forgetToken) {
            source.forgetToken(address.token);
        }
        fail(why);
        co_return;
    }
    // Only now does the session take the player over. This has to come before the seek and the
    // play request below, since both go through m_player.
    m_token = address.token;
    m_owned = std::move(player);
    setPlayer(m_owned.get());
    m_state = State::ready;
    if (source.watchTarget) {
        m_watch->setTarget(*source.watchTarget);
    }
    m_owned->setLooping(false);
    if (resumeAt > 0.0) {
        seekPlayer(resumeAt);
    }
    if (play) {
        ask(true);
    }
    changed();
}

// Plays a film whose player belongs to the caller: m_owned is not set for it, so dropPlayer pauses
// it but does not delete it. Raising the generation discards a load still under way.
void FilmPlaybackSession::attach(platform::VideoPlayer* player, std::optional<WatchTargetKey> watchTarget)
{
    if (m_disposed) {
        return;
    }
    if (player != m_player) {
        dropPlayer();
        if (player != nullptr) {
            setPlayer(player);
        }
    } else {
        // The same film goes on for what comes next, unpaused, from its next tick.
        endHold();
        // Dropping the old connection first keeps onTick from being connected twice; after standBy
        // there is none and this only reconnects. Qt does not call a connection made during an
        // emission in that same emission.
        disconnect(m_tickConnection);
        if (m_player != nullptr) {
            m_tickConnection = connect(m_player, &platform::VideoPlayer::tick, this, &FilmPlaybackSession::onTick);
        }
    }
    ++m_generation;
    m_source = Source{};
    m_source.watchTarget = std::move(watchTarget);
    m_failure.clear();
    m_ended = false;
    m_stop.reset();
    m_lastFired.reset();
    m_state = player != nullptr ? State::ready : State::idle;
    if (player != nullptr && m_source.watchTarget) {
        m_watch->setTarget(*m_source.watchTarget);
    }
    changed();
}

// Stops listening without pausing or letting go of the player, so the film runs on and a later
// attach of the same player picks it up.
void FilmPlaybackSession::standBy()
{
    if (m_disposed) {
        return;
    }
    disconnect(m_tickConnection);
    endHold();
    m_stop.reset();
    m_lastFired.reset();
    ++m_generation;
    changed();
}

// Needs a non-null player, and the previous one must have been dropped, or its tick connection
// would be overwritten and stay live.
void FilmPlaybackSession::setPlayer(platform::VideoPlayer* player)
{
    m_player = player;
    m_tickConnection = connect(m_player, &platform::VideoPlayer::tick, this, &FilmPlaybackSession::onTick);
}

void FilmPlaybackSession::dropPlayer()
{
    disconnect(m_tickConnection);
    endHold();
    if (m_player != nullptr) {
        // A borrowed player lives on after this, so it has to be silenced here.
        m_player->pause();
    }
    m_player = nullptr;
    m_asked.reset();
    m_trail.reset();
    if (m_owned) {
        // Often inside the player's own tick: it goes once that notice has returned.
        m_owned.release()->deleteLater();
    }
}

void FilmPlaybackSession::release()
{
    ++m_generation;
    dropPlayer();
    m_state = State::idle;
    changed();
}

void FilmPlaybackSession::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so that everything below, and any load that resumes later, sees the session as
    // closed and stateChanged is no longer sent.
    m_disposed = true;
    ++m_generation;
    m_watch->dispose();
    dropPlayer();
    m_state = State::idle;
    refreshCommands();
    // refreshCommands keeps quiet once disposed, so the last change to not playing is sent from
    // here.
    if (m_reportedPlaying) {
        m_reportedPlaying = false;
        emit playingChanged(false);
    }
}

void FilmPlaybackSession::fail(const QString& why)
{
    m_failure = why;
    m_state = State::failed;
    emit failed(why);
    changed();
}

// ---- Ticks ----

void FilmPlaybackSession::onTick()
{
    // Remembered for the whole tick: a slot called below may load or attach another film, and each
    // step that can lead there is followed by a comparison with m_player. On a mismatch the rest
    // of the tick belongs to a film that is gone.
    platform::VideoPlayer* player = m_player;
    if (player == nullptr) {
        return;
    }
    if (player->hasError() && m_owned && m_source.failWhilePlaying) {
        // Position and error text are read before dropPlayer, which clears m_player.
        const double at = player->position();
        const QString why = player->errorText();
        platform::logLine(u"["_s + m_options.logTag + u"] a video stopped playing: "_s + why);
        dropPlayer();
        if (!m_token.isEmpty() && m_source.forgetToken) {
            m_source.forgetToken(m_token);
        }
        m_token.clear();
        if (m_source.reloadOnce && !m_reloaded) {
            // An expired token: once more with a new one, at the same place, playing if it played.
            m_reloaded = true;
            m_reloadedFrom = at;
            // Calls loadTask directly instead of load(), which would clear m_reloaded and
            // m_reloadedFrom and so allow endless reloads. The stop survives as well. The last
            // tick's playing state is used because a failed player may no longer report it.
            const int generation = ++m_generation;
            m_state = State::loading;
            changed();
            detachTask(loadTask(generation, m_source, at, m_source.autoplay || m_playingAtLastTick), this,
                       u"Couldn't load the video: "_s, m_options.onFailure);
        } else {
            fail(why);
        }
        return;
    }
    // What was asked is reported, or can no longer come (a failed player, one at its end).
    if (m_asked && (*m_asked == player->isPlaying() || player->hasError() || player->isAtEnd())) {
        m_asked.reset();
        refreshCommands();
    }
    if (player->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    const double position = player->position();
    const bool playing = player->isPlaying();
    m_playingAtLastTick = playing;
    // With a failure at 40 s and reloadAgainAfterSec of 10, the film must be playing at 50 s or
    // later before another reload is allowed.
    if (m_reloadedFrom && m_source.reloadAgainAfterSec && playing && !player->isSeeking()
        && position >= *m_reloadedFrom + *m_source.reloadAgainAfterSec) {
        // Recovered: a later failure may load it again.
        m_reloadedFrom.reset();
        m_reloaded = false;
    }
    if (m_credit && m_source.watchTarget) {
        m_watch->tick(playing, position);
    }
    if (!m_skipped.isEmpty()) {
        skipFilm(player, position);
        if (m_player != player) {
            return;
        }
    }
    if (!m_cues.isEmpty() && m_cuesEnabled) {
        checkAnnotation(player, position);
        if (m_player != player) {
            return;
        }
    }
    // Written after the cue check, which needs the previous tick's position to find cues passed in
    // between. A pause ends the trail, so no crossing is measured over it.
    if (player->isPlaying() && !player->isSeeking()) {
        m_trail = position;
    } else if (!player->isPlaying()) {
        m_trail.reset();
    }
    const double duration = player->duration();
    // Three ways to end: playing past the stop, the player at its end, or, without a stop, resting
    // paused within the slack before the duration. "playing" was read before the skip and cue
    // steps, so a pause they have just asked for does not count as resting.
    const bool ends = (m_stop && playing && position >= *m_stop) || player->isAtEnd() ||
                      (!m_stop && duration > 0.0 && !playing && position >= duration - m_options.endSlackSec);
    if (ends && !m_ended) {
        // Ending is signalled once until a play or a seek clears the flag. The stop is cleared
        // before the signal, so a slot can set the next one. The film is not paused here; that is
        // left to the receiver.
        m_ended = true;
        m_stop.reset();
        emit ended();
        if (m_player != player) {
            return;
        }
    }
    refreshCommands();
    emit positionChanged();
}

void FilmPlaybackSession::skipFilm(platform::VideoPlayer* player, double position)
{
    // A seek in flight tells where the player is going rather than where it is.
    if (player->isSeeking()) {
        return;
    }
    // The playhead reached the target, so the attempts for that span are over.
    if (m_skipSeeksTo && position >= *m_skipSeeksTo) {
        m_skipSeeksTo.reset();
        m_skipSeekCount = 0;
    }
    const double duration = player->duration();
    // The timeline depends on the duration, so it is rebuilt when the player reports a different
    // one.
    if (!m_skips || m_skips->durationSec() != duration) {
        m_skips = CollapsedTimeline(m_skipped, duration);
    }
    const std::optional<double> skip = m_skips->skipTarget(position);
    if (!skip) {
        m_lastSkipEnd.reset();
        return;
    }
    // One request per entry into a span. Without this each tick inside it would seek again, and a
    // film paused at a skipped ending could not be played on by the user.
    if (skip == m_lastSkipEnd) {
        return;
    }
    m_lastSkipEnd = skip;
    if (*skip >= duration - kSkipEndSlackSec) {
        ask(false);
        return;
    }
    if (m_skipSeeksTo != skip) {
        m_skipSeeksTo = skip;
        m_skipSeekCount = 0;
    }
    // Take a skipped span from 10 to 20 s: a seek to 20 that lands at 9.8 leaves the span, and
    // playing on enters it again. After kMaxSkipSeeks such tries the span is simply played instead
    // of looping for good.
    if (m_skipSeekCount >= kMaxSkipSeeks) {
        return;
    }
    ++m_skipSeekCount;
    seekPast(*skip);
}

void FilmPlaybackSession::checkAnnotation(platform::VideoPlayer* player, double position)
{
    const bool whileNear = m_options.cueRule == CueRule::whileNear;
    std::optional<FilmAnnotation> near = annotationAt(m_cues, position);
    // A cue can fall between two ticks: with the trail at 9.9 and the position at 10.3, one at
    // 10.1 is found as crossed even if it is near neither.
    if (!near && whileNear && m_trail && player->isPlaying() && !player->isSeeking()) {
        near = annotationCrossed(m_cues, *m_trail, position);
    }
    if (!near && whileNear) {
        // Kept while it holds the film: the pause on a drawing passed between ticks, and the seek
        // back to it, are still that pass (forgotten there, it would fire again paused and the
        // film would never play on).
        const bool holding = m_resume && m_shown && m_lastFired && m_shown->id == m_lastFired->id;
        if (!holding) {
            m_lastFired.reset();
        }
        return;
    }
    if (!near) {
        // Forgotten only once the film has gone past it; a pause-seek that landed short keeps it.
        if (m_lastFired && position > m_lastFired->timeSec + kAnnotationTolerance) {
            m_lastFired.reset();
        }
        return;
    }
    if (m_lastFired && m_lastFired->id == near->id) {
        return;
    }
    m_lastFired = near;
    m_options.annotationTimer->stop();
    // Read before the pause below. A cue met while paused is shown for the same time, but the film
    // neither seeks nor plays on afterwards.
    m_resume = isPlaying();
    m_shown = near;
    if (m_resume) {
        ask(false);
        // seekPlayer and not seekTo, which clears m_lastFired and would let this cue fire again
        // where the seek lands.
        seekPlayer(near->timeSec);
    }
    const QString id = near->id;
    m_options.annotationTimer->start(kAnnotationHoldMs, [this, id] {
        // The id is compared because another cue may have taken the place of this one since the
        // timer started.
        if (!isShown() || !m_shown || m_shown->id != id) {
            return;
        }
        m_shown.reset();
        if (m_resume) {
            m_resume = false;
            if (m_player != nullptr) {
                ask(true);
            }
        }
        changed();
    });
    emit annotationFired(*near);
    changed();
}

// Ends a cue's hold without playing on. m_lastFired is kept, so a play from the same place does
// not set the cue off again.
void FilmPlaybackSession::endHold()
{
    m_options.annotationTimer->stop();
    m_resume = false;
    m_shown.reset();
}

// ---- The play range ----

void FilmPlaybackSession::setRange(std::optional<double> startSec, std::optional<double> endSec)
{
    m_rangeStart = startSec;
    m_rangeEnd = endSec;
}

void FilmPlaybackSession::setStop(std::optional<double> endSec)
{
    m_stop = endSec;
}

// An explicit stop wins over the range end. The end of a pass clears it, so the next play or
// seekTo arms the range end again.
void FilmPlaybackSession::armStop()
{
    if (!m_stop) {
        m_stop = m_rangeEnd;
    }
}

void FilmPlaybackSession::setCues(QList<FilmAnnotation> cues)
{
    m_cues = std::move(cues);
    // Under oncePerPass a new list may fire at the same place at once. Under whileNear the last
    // cue stays remembered by id, so replacing the list does not fire it again under the playhead.
    if (m_options.cueRule == CueRule::oncePerPass) {
        m_lastFired.reset();
    }
}

void FilmPlaybackSession::setCuesEnabled(bool enabled)
{
    m_cuesEnabled = enabled;
}

// Starts no timer: the cue stays until something ends the hold. Recording it as fired keeps the
// next tick from firing it too.
void FilmPlaybackSession::showCue(const FilmAnnotation& annotation)
{
    endHold();
    m_lastFired = annotation;
    m_shown = annotation;
    changed();
}

void FilmPlaybackSession::hideCue()
{
    const bool shown = m_shown.has_value();
    endHold();
    if (shown) {
        changed();
    }
}

void FilmPlaybackSession::setSkippedFilm(QList<TimeSpan> spans)
{
    m_skipped = std::move(spans);
    // Dropped rather than rebuilt, since the duration is needed; the next tick makes a new
    // timeline.
    m_skips.reset();
}

// ---- Transport ----

void FilmPlaybackSession::togglePlay()
{
    if (m_player == nullptr) {
        return;
    }
    // The state asked for, not the one reported: a player still starting reports paused, and a
    // pause then must not turn into a second play.
    if (isPlaying()) {
        ask(false);
        if (m_options.flushOnPause) {
            m_watch->flush();
        }
        changed();
        emit playToggled(false);
        return;
    }
    // Drops an explicit stop and any shuttle speed; play() then still arms the range end if there
    // is one.
    if (m_options.plainPlay) {
        m_stop.reset();
        m_player->setRate(1.0);
    }
    play();
    emit playToggled(true);
}

void FilmPlaybackSession::play()
{
    if (m_player == nullptr) {
        return;
    }
    // Stops the hold's timer first, so it cannot ask for play later, after the user has paused
    // again.
    endHold();
    armStop();
    m_ended = false;
    ask(true);
    changed();
}

// Needs a player. If the player does not report the wanted state at once, the request is kept in
// m_asked until a tick shows it fulfilled or impossible.
void FilmPlaybackSession::ask(bool playing)
{
    if (playing) {
        m_player->play();
    } else {
        m_player->pause();
    }
    if (m_player->isPlaying() != playing) {
        m_asked = playing;
    } else {
        m_asked.reset();
    }
}

void FilmPlaybackSession::pause()
{
    if (m_player == nullptr) {
        return;
    }
    m_player->setRate(1.0);
    const bool wasPlaying = isPlaying();
    // Asked even when paused already: a play asked for and not reported yet is called off.
    ask(false);
    if (wasPlaying && m_options.flushOnPause) {
        m_watch->flush();
    }
    changed();
}

// The seek used for skipping: unlike seekPlayer it leaves the skip bookkeeping alone, since
// clearing it would defeat the limit on tries, and it does not break the watch streak.
void FilmPlaybackSession::seekPast(double seconds)
{
    m_trail.reset();
    report(m_player->seek(sessionWholeMs(std::max(0.0, seconds))), u"Couldn't seek: "_s);
}

// Common ground of the other seeks. It leaves the stop, a cue's hold and m_lastFired as they are,
// so callers clear those themselves where needed.
void FilmPlaybackSession::seekPlayer(double seconds)
{
    if (m_player == nullptr) {
        return;
    }
    // The playhead enters whatever span it lands in afresh.
    m_lastSkipEnd.reset();
    m_skipSeeksTo.reset();
    m_skipSeekCount = 0;
    m_trail.reset();
    m_watch->breakStreak();
    m_ended = false;
    report(m_player->seek(sessionWholeMs(std::max(0.0, seconds))), u"Couldn't seek: "_s);
}

void FilmPlaybackSession::seekTo(double seconds)
{
    if (m_player == nullptr) {
        return;
    }
    armStop();
    // Forgotten so that a cue at the target can fire even if it was the last one shown.
    m_lastFired.reset();
    seekPlayer(seconds);
    changed();
}

void FilmPlaybackSession::seekToMs(double milliseconds)
{
    seekTo(std::round(milliseconds) / 1000.0);
}

void FilmPlaybackSession::stepFrames(int frames)
{
    if (m_player == nullptr) {
        return;
    }
    // Pauses without resetting the speed, unlike pause().
    ask(false);
    // A whole frame (not 33 ms: from a frame's own time that stays inside the same frame), and a
    // millisecond into the frame reached, so that the seek lands on it and not on its border.
    const double targetMs = std::round(m_player->position() * 1000.0 + frames * kFrameMs + kFrameInsetMs);
    // The inner max keeps the upper bound from falling below zero, which std::clamp does not
    // allow. A step back from the very start ends at 0.
    seekPlayer(std::clamp(targetMs / 1000.0, 0.0, std::max(0.0, m_player->duration())));
    changed();
}

void FilmPlaybackSession::jumpBack(double seconds)
{
    if (m_player == nullptr || m_player->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    const double start = m_rangeStart.value_or(0.0);
    const double position = m_player->position();
    // Before the range there is nothing to go back to, and the clamp below would get a lower bound
    // above its upper one.
    if (position < start) {
        return;
    }
    endHold();
    m_lastFired.reset();
    // With a range from 10 s, a jump of 5 s from 12 s aims at 7 and ends at 10.
    const double target = std::clamp(position - seconds, start, position);
    seekPlayer(target);
    changed();
    emit jumpedBack(target);
}

void FilmPlaybackSession::holdSpeed(double speed)
{
    if (m_player == nullptr) {
        return;
    }
    // The hold goes first, or its timer could still act on a film that is now running at the held
    // speed.
    endHold();
    m_player->setRate(speed);
    if (!isPlaying()) {
        armStop();
        m_ended = false;
        ask(true);
    }
    changed();
}

// Pauses like pause(), but keeps the speed and does not flush the watch time.
void FilmPlaybackSession::halt()
{
    if (m_player != nullptr) {
        ask(false);
        changed();
    }
}

void FilmPlaybackSession::holdRelease()
{
    if (m_player != nullptr) {
        m_player->setRate(1.0);
        changed();
    }
}

void FilmPlaybackSession::shuttle()
{
    if (m_player == nullptr) {
        return;
    }
    holdSpeed(nextShuttleSpeed(m_player->rate() > 0.0 ? m_player->rate() : 1.0));
}

void FilmPlaybackSession::report(QCoro::Task<bool> task, const QString& failureText)
{
    detachTask(std::move(task), this, failureText, m_options.onFailure);
}

// ---- What the view shows ----

double FilmPlaybackSession::aspect(double fallback) const
{
    const QSize size = m_player != nullptr ? m_player->videoSize() : QSize();
    // A size not known yet gives the fallback, which also avoids a division by zero.
    return size.width() > 0 && size.height() > 0 ? static_cast<double>(size.width()) / size.height() : fallback;
}

int FilmPlaybackSession::sliderMaximum() const
{
    const double duration = m_player != nullptr ? m_player->duration() : 0.0;
    // Counts in milliseconds, so 90.5 s gives 90500. The result is at least 1, which keeps the
    // slider's range from being empty while the duration is unknown.
    return duration > 0.0 ? std::max(1, static_cast<int>(std::llround(duration * 1000.0))) : 1;
}

int FilmPlaybackSession::sliderValue() const
{
    if (m_player == nullptr || m_player->duration() <= 0.0) {
        return 0;
    }
    // A position reported slightly past the duration is held at the maximum.
    return std::clamp(static_cast<int>(std::llround(m_player->position() * 1000.0)), 0, sliderMaximum());
}

QString FilmPlaybackSession::positionText() const
{
    return m_player != nullptr ? sessionFilmTime(m_player->position()) : QString();
}

QString FilmPlaybackSession::durationText() const
{
    return m_player != nullptr ? sessionFilmTime(m_player->duration()) : QString();
}

// Disables the commands and with them their keys; direct calls to the methods still work.
void FilmPlaybackSession::setTransportHeld(bool held)
{
    if (m_transportHeld != held) {
        m_transportHeld = held;
        refreshCommands();
    }
}

void FilmPlaybackSession::refreshCommands()
{
    const bool available = m_player != nullptr && !m_transportHeld;
    const bool playing = isPlaying();
    m_playPause->setEnabled(available);
    m_playPause->setText(playing ? u"Pause"_s : u"Play"_s);
    setCommandIconName(m_playPause, playing ? u"pause"_s : u"play_arrow"_s);
    for (QAction* transport : {m_previousFrame, m_nextFrame, m_jumpBack, m_shuttle, m_pause}) {
        transport->setEnabled(available);
    }
    if (playing != m_reportedPlaying && !m_disposed) {
        // Stored before the signal, so a slot that leads back here does not send the same change
        // twice.
        m_reportedPlaying = playing;
        emit playingChanged(playing);
    }
}

void FilmPlaybackSession::changed()
{
    // Commands are brought up to date first, so slots of stateChanged read their new texts and
    // enabling.
    refreshCommands();
    if (!m_disposed) {
        emit stateChanged();
    }
}
