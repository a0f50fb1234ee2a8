#include <app/controllers/film/cloud_clip_player_controller.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/open_video_player.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>

#include <platform/log.h>

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString clipTime(double seconds)
{
    return filmFmtDuration(
        std::chrono::microseconds(static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000.0)) * 1000));
}

} // namespace

CloudClipPlayerController::Backend CloudClipPlayerController::Backend::from(FilmService& films)
{
    Backend backend;
    FilmPlaybackService* playback = &films.playback();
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
    m_watch = new PlayerWatchTime(std::move(m_dependencies.recorder), m_dependencies.keepWrite, this);
    m_index = m_dependencies.index;
}

CloudClipPlayerController::~CloudClipPlayerController()
{
    dispose();
}

bool CloudClipPlayerController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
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
    if (m_index < 0 || m_index >= m_dependencies.clips.size()) {
        return nullptr;
    }
    return &m_dependencies.clips.at(m_index);
}

// ---- Loading ----

void CloudClipPlayerController::release()
{
    disconnect(m_tickConnection);
    m_player.reset();
}

void CloudClipPlayerController::load()
{
    const int generation = ++m_generation;
    m_ended = false;
    m_error.clear();
    release();
    const CloudClip* clip = currentClip();
    if (clip == nullptr) {
        // An opening index outside the list: nothing to play, the moves still work.
        m_error = QString::fromUtf16(kNotReady);
        emit stateChanged();
        return;
    }
    if (!clip->muxPlaybackId || clip->muxPlaybackId->isEmpty()) {
        m_error = QString::fromUtf16(kNotReady);
        emit stateChanged();
        return;
    }
    emit stateChanged();
    detach(loadTask(generation, *clip, m_dependencies.servicesOwner), QString::fromUtf16(kLoadFailed) + u" "_s);
}

QCoro::Task<void> CloudClipPlayerController::loadTask(int generation, CloudClip clip, std::shared_ptr<void> /*services*/)
{
    QPointer<CloudClipPlayerController> self(this);
    const Backend backend = m_dependencies.backend;
    const platform::VideoPlayerFactory makePlayer = m_dependencies.makePlayer;
    std::unique_ptr<platform::VideoPlayer> opened;
    QString failure;
    try {
        if (!backend.playbackToken || !backend.playbackUrl) {
            throw std::runtime_error("no playback service");
        }
        const QString token = co_await backend.playbackToken(clip.teamId, clip.gameId, clip.id);
        if (!self || !isShown() || generation != m_generation) {
            co_return;
        }
        const QUrl address(backend.playbackUrl(*clip.muxPlaybackId, token));
        opened = co_await openVideoPlayer(makePlayer, address, u"CloudClipPlayer"_s);
        if (!opened) {
            failure = u"the clip could not be opened"_s;
        }
    } catch (const std::exception& error) {
        failure = cloud_error_text::loggable(error);
    }
    if (!self || !isShown() || generation != m_generation) {
        // Overtaken by a later move or closed: the player goes with this frame.
        co_return;
    }
    if (!opened) {
        platform::logLine(u"[CloudClipPlayer] loading a clip failed: "_s + failure);
        m_error = QString::fromUtf16(kLoadFailed);
        emit stateChanged();
        co_return;
    }
    m_player = std::move(opened);
    m_tickConnection = connect(m_player.get(), &platform::VideoPlayer::tick, this, &CloudClipPlayerController::onTick);
    m_watch->setTarget(WatchTargetKey(clip.teamId, clip.gameId, clip.id, u"clip"_s, std::nullopt));
    m_player->play();
    emit stateChanged();
}

void CloudClipPlayerController::onTick()
{
    if (!m_player) {
        return;
    }
    if (m_player->hasError()) {
        platform::logLine(u"[CloudClipPlayer] playing a clip failed: "_s + m_player->errorText());
        release();
        m_error = QString::fromUtf16(kLoadFailed);
        emit stateChanged();
        return;
    }
    if (m_player->status() != platform::VideoPlayer::Status::Ready) {
        return;
    }
    const double position = m_player->position();
    const double duration = m_player->duration();
    const bool playing = m_player->isPlaying();
    m_watch->tick(playing, position);
    if (!m_ended && !playing && (m_player->isAtEnd() || (duration > 0.0 && position >= duration))) {
        m_ended = true;
        if (canGoNext()) {
            // Not within the tick: the move releases the player that is ticking.
            const int generation = m_generation;
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_generation && !m_disposed) {
                    move(1);
                }
            });
        }
    }
    emit positionChanged();
}

// ---- Controls ----

void CloudClipPlayerController::move(int delta)
{
    const int target = m_index + delta;
    if (m_disposed || target < 0 || target >= m_dependencies.clips.size()) {
        return;
    }
    m_index = target;
    load();
}

void CloudClipPlayerController::frameStep(int frames)
{
    if (!m_player) {
        return;
    }
    m_player->pause();
    // A whole frame (not 33 ms: from a frame's own time that stays inside the same frame), and a
    // millisecond into the frame reached, so that the seek lands on it and not on its border.
    const double targetMs = std::round(m_player->position() * 1000.0 + frames * kFrameMs + kFrameInsetMs);
    const double target = std::clamp(targetMs / 1000.0, 0.0, std::max(0.0, m_player->duration()));
    m_watch->breakStreak();
    detachTask(m_player->seek(target), this, u"Couldn't seek: "_s);
    emit stateChanged();
}

void CloudClipPlayerController::togglePlay()
{
    if (!m_player) {
        return;
    }
    if (m_player->isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
    }
    emit stateChanged();
}

void CloudClipPlayerController::seekToMs(double ms)
{
    if (!m_player) {
        return;
    }
    m_watch->breakStreak();
    detachTask(m_player->seek(std::round(ms) / 1000.0), this, u"Couldn't seek: "_s);
}

void CloudClipPlayerController::swipe(double velocityX)
{
    if (velocityX > kSwipeVelocity) {
        move(-1);
    } else if (velocityX < -kSwipeVelocity) {
        move(1);
    }
}

FilmShortcutActions CloudClipPlayerController::shortcuts()
{
    FilmShortcutActions actions;
    actions.previous = [this] { move(-1); };
    actions.next = [this] { move(1); };
    return actions;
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
    const double duration = m_player ? m_player->duration() : 0.0;
    return duration > 0.0 ? static_cast<int>(std::llround(duration * 1000.0)) : 1;
}

int CloudClipPlayerController::sliderValue() const
{
    if (!m_player || m_player->duration() <= 0.0) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::llround(m_player->position() * 1000.0)), 0, sliderMaximum());
}

QString CloudClipPlayerController::positionText() const
{
    return m_player ? clipTime(m_player->position()) : QString();
}

QString CloudClipPlayerController::durationText() const
{
    return m_player ? clipTime(m_player->duration()) : QString();
}

// ---- Closing ----

void CloudClipPlayerController::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    ++m_generation;
    m_watch->dispose();
    release();
}
