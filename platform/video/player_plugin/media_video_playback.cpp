/*
 * Puts a MediaVideoPlayer behind the VideoPlayback interface and exports two C functions, one that
 * creates such an object and one that looks for an audio input. Calls and state go straight to the
 * player; the only thing kept here besides it is the tick handler, which the player's tick signal
 * runs.
 */
#include <platform/video/player_plugin/media_video_playback.h>

#include <platform/video/media_video_player.h>

#include <QAudioDevice>
#include <QMediaDevices>

namespace platform {

MediaVideoPlayback::MediaVideoPlayback() : m_player(std::make_unique<MediaVideoPlayer>())
{
    // The player is its own context object, so the connection ends with it. The handler is looked
    // up at each tick, so it can be set, replaced or emptied at any time after this.
    QObject::connect(m_player.get(), &VideoPlayer::tick, m_player.get(), [this] {
        if (m_onTick) {
            m_onTick();
        }
    });
}

MediaVideoPlayback::~MediaVideoPlayback()
{
    // m_onTick is destroyed before m_player, so a tick emitted while the player goes down would
    // otherwise call a handler that no longer exists.
    QObject::disconnect(m_player.get(), &VideoPlayer::tick, nullptr, nullptr);
}

void MediaVideoPlayback::setTickHandler(std::function<void()> handler)
{
    m_onTick = std::move(handler);
}

void MediaVideoPlayback::setServerTrust(ServerTrust trust)
{
    m_player->setServerTrust(std::move(trust));
}

QCoro::Task<bool> MediaVideoPlayback::open(QUrl address)
{
    return m_player->open(std::move(address));
}

void MediaVideoPlayback::play()
{
    m_player->play();
}

void MediaVideoPlayback::pause()
{
    m_player->pause();
}

QCoro::Task<bool> MediaVideoPlayback::seek(double seconds)
{
    return m_player->seek(seconds);
}

void MediaVideoPlayback::setRate(double rate)
{
    m_player->setRate(rate);
}

void MediaVideoPlayback::setLooping(bool looping)
{
    m_player->setLooping(looping);
}

VideoPlayer::Status MediaVideoPlayback::status() const
{
    return m_player->status();
}

bool MediaVideoPlayback::isPlaying() const
{
    return m_player->isPlaying();
}

bool MediaVideoPlayback::isAtEnd() const
{
    return m_player->isAtEnd();
}

bool MediaVideoPlayback::isSeeking() const
{
    return m_player->isSeeking();
}

double MediaVideoPlayback::rate() const
{
    return m_player->rate();
}

bool MediaVideoPlayback::isLooping() const
{
    return m_player->isLooping();
}

double MediaVideoPlayback::position() const
{
    return m_player->position();
}

double MediaVideoPlayback::duration() const
{
    return m_player->duration();
}

QSize MediaVideoPlayback::videoSize() const
{
    return m_player->videoSize();
}

QString MediaVideoPlayback::errorText() const
{
    return m_player->errorText();
}

QImage MediaVideoPlayback::currentFrame() const
{
    return m_player->currentFrame();
}

} // namespace platform

// C linkage keeps the symbol name unmangled and default visibility keeps it exported under
// hidden-visibility builds. Each call makes a new object, which the caller owns.
extern "C" __attribute__((visibility("default"))) platform::VideoPlayback* gridwright_video_playback()
{
    return new platform::MediaVideoPlayback();
}

extern "C" __attribute__((visibility("default"))) int gridwright_has_audio_input()
{
    return QMediaDevices::audioInputs().isEmpty() ? 0 : 1;
}
