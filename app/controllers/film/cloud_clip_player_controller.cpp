/*
 * Steps through a list of clips by index and leaves the playing to one session object. start(),
 * the move commands, a swipe and the end of a clip lead to load(), which hands the session a
 * function that finds the address and a watch target for the current clip. The session's signals
 * come back as m_error, m_ended and the forwarded stateChanged() and positionChanged(). The load
 * generation and m_disposed keep a delayed move from acting on a clip or screen that is no longer
 * current.
 */
#include <app/controllers/film/cloud_clip_player_controller.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The clip's stream address with a new playback token.
QCoro::Task<FilmPlaybackSession::Address> cloudClipAddress(CloudClipPlayerController::Backend backend, CloudClip clip)
{
    // Either function may be unset; the exception ends the lookup with a plain reason. The clip's
    // playback id is dereferenced below without a check, because load() turns away clips that have
    // none.
    if (!backend.playbackToken || !backend.playbackUrl) {
        throw std::runtime_error("no playback service");
    }
    const QString token = co_await backend.playbackToken(clip.teamId, clip.gameId, clip.id);
    co_return FilmPlaybackSession::Address{QUrl(backend.playbackUrl(*clip.muxPlaybackId, token)), token};
}

} // namespace

CloudClipPlayerController::Backend CloudClipPlayerController::Backend::from(const std::shared_ptr<FilmService>& films)
{
    Backend backend;
    // Points at the playback service but shares ownership of `films`, so each function that
    // captures it keeps the whole film service alive.
    const std::shared_ptr<FilmPlaybackService> playback(films, &films->playback());
    backend.playbackToken = [playback](QString teamId, QString gameId, QString clipId) {
        return playback->getPlaybackToken(std::move(teamId), std::nullopt, std::optional<QString>(std::move(gameId)),
                                          std::optional<QString>(std::move(clipId)));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    return backend;
}

CloudClipPlayerController::CloudClipPlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    // This player does not follow the application's life cycle: it writes when 30 s are pending
    // and when it closes.
    FilmPlaybackSession::Options options;
    options.makePlayer = m_dependencies.makePlayer;
    options.logTag = u"CloudClipPlayer"_s;
    // Moved, not copied: m_dependencies holds no recorder after this, and recorder() asks the
    // session.
    options.recorder = std::move(m_dependencies.recorder);
    options.keepWrite = m_dependencies.keepWrite;
    options.commandOwner = this;
    options.onFailure = failureHandler();
    options.isShown = m_dependencies.isShown;
    m_session = new FilmPlaybackSession(std::move(options), this);
    connect(m_session, &FilmPlaybackSession::failed, this, [this] { m_error = QString::fromUtf16(kLoadFailed); });
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &CloudClipPlayerController::stateChanged);
    connect(m_session, &FilmPlaybackSession::positionChanged, this, &CloudClipPlayerController::positionChanged);
    connect(m_session, &FilmPlaybackSession::ended, this, &CloudClipPlayerController::onEnded);
    m_index = m_dependencies.index;
    setFilmKey(addCommand(u"previousClip"_s, u"Previous clip"_s, u"skip_previous"_s, [this] { move(-1); }), FilmKey::previous);
    setFilmKey(addCommand(u"nextClip"_s, u"Next clip"_s, u"skip_next"_s, [this] { move(1); }), FilmKey::next);
    // Needs both commands and m_index in place, so it comes last.
    updateCommands();
}

void CloudClipPlayerController::updateCommands()
{
    command(u"previousClip"_s)->setEnabled(canGoPrevious());
    command(u"nextClip"_s)->setEnabled(canGoNext());
}

QList<QAction*> CloudClipPlayerController::keyCommands() const
{
    return {command(u"previousClip"_s), command(u"nextClip"_s)};
}

CloudClipPlayerController::~CloudClipPlayerController()
{
    // The session is a child object, deleted only after this body, so it can still be used here.
    dispose();
}

void CloudClipPlayerController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    load();
}

const CloudClip* CloudClipPlayerController::currentClip() const
{
    // An empty list or an index outside it gives no clip; callers have to test for null.
    if (m_index < 0 || m_index >= m_dependencies.clips.size()) {
        return nullptr;
    }
    return &m_dependencies.clips.at(m_index);
}

platform::VideoPlayer* CloudClipPlayerController::player() const
{
    return m_session->player();
}

bool CloudClipPlayerController::isPlaying() const
{
    return m_session->isPlaying();
}

int CloudClipPlayerController::loadGeneration() const
{
    return m_session->loadGeneration();
}

WatchSessionRecorder* CloudClipPlayerController::recorder() const
{
    return m_session->recorder();
}

// ---- Loading ----

void CloudClipPlayerController::load()
{
    m_ended = false;
    m_error.clear();
    const CloudClip* clip = currentClip();
    if (clip == nullptr || !clip->muxPlaybackId || clip->muxPlaybackId->isEmpty()) {
        // An opening index outside the list, or a clip not ready: nothing to play, the moves
        // still work.
        m_error = QString::fromUtf16(kNotReady);
        m_session->release();
        return;
    }
    FilmPlaybackSession::Source source;
    // Holds copies, so the address can be resolved after a move or after this controller is gone;
    // each call asks for a new token.
    source.resolve = [backend = m_dependencies.backend, clip = *clip] { return cloudClipAddress(backend, clip); };
    source.watchTarget = WatchTargetKey(clip->teamId, clip->gameId, clip->id, u"clip"_s, std::nullopt);
    m_session->load(std::move(source));
}

void CloudClipPlayerController::onEnded()
{
    // load() clears the flag, so a second end signal for the same clip does nothing.
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (canGoNext()) {
        // Not within the tick: the move releases the player that is ticking.
        const int generation = loadGeneration();
        QTimer::singleShot(0, this, [this, generation] {
            // A move made before this runs raises the generation. If clip 2 of 5 ends and the
            // coach presses next at once, clip 3 is already loading, and moving again here would
            // skip to clip 4.
            if (generation == loadGeneration() && !m_disposed) {
                move(1);
            }
        });
    }
}

// ---- Controls ----

void CloudClipPlayerController::move(int delta)
{
    // With 5 clips and m_index 4, move(1) gives target 5 and nothing changes: the list does not
    // wrap round.
    const int target = m_index + delta;
    if (m_disposed || target < 0 || target >= m_dependencies.clips.size()) {
        return;
    }
    m_index = target;
    // Comes after m_index is set, which decides what is enabled.
    updateCommands();
    load();
}

void CloudClipPlayerController::frameStep(int frames)
{
    m_session->stepFrames(frames);
}

void CloudClipPlayerController::togglePlay()
{
    m_session->togglePlay();
}

void CloudClipPlayerController::seekToMs(double ms)
{
    m_session->seekToMs(ms);
}

void CloudClipPlayerController::swipe(double velocityX)
{
    // A swipe to the right goes back: 250 gives move(-1), -250 gives move(1), and exactly 200 does
    // nothing.
    if (velocityX > kSwipeVelocity) {
        move(-1);
    } else if (velocityX < -kSwipeVelocity) {
        move(1);
    }
}

// ---- What the view shows ----

QString CloudClipPlayerController::title() const
{
    const CloudClip* clip = currentClip();
    if (clip == nullptr) {
        return {};
    }
    const QString play = u"Play "_s + QString::number(clip->playNumber);
    return clip->opponent.isEmpty() ? play : u"vs "_s + clip->opponent + u" · "_s + play;
}

QString CloudClipPlayerController::counterText() const
{
    if (m_dependencies.clips.size() <= 1) {
        return {};
    }
    return u"%1 / %2"_s.arg(m_index + 1).arg(m_dependencies.clips.size());
}

int CloudClipPlayerController::sliderMaximum() const
{
    return m_session->sliderMaximum();
}

int CloudClipPlayerController::sliderValue() const
{
    return m_session->sliderValue();
}

QString CloudClipPlayerController::positionText() const
{
    return m_session->positionText();
}

QString CloudClipPlayerController::durationText() const
{
    return m_session->durationText();
}

// ---- Closing ----

void CloudClipPlayerController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so that a move() triggered while the session closes, or queued before, loads
    // nothing.
    m_disposed = true;
    m_session->dispose();
}
