#pragma once

#include <platform/tls/server_trust.h>
#include <platform/video/video_player.h>

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace platform {

// What the video player plug-in hands out: one player with the contract of VideoPlayer, as a plain
// interface without Qt's object model, so that the application's VideoPlayer wrapping it is the one
// meta-object a screen connects to. The tick handler runs wherever VideoPlayer::tick() would be
// emitted. Everything is called on the thread that made the player; deleting it never blocks.
class VideoPlayback {
public:
    virtual ~VideoPlayback() = default;

    // Replaces the handler; an empty one stops the calls.
    virtual void setTickHandler(std::function<void()> handler) = 0;

    // Whom https reads trust besides the system's authorities; takes effect at open().
    virtual void setServerTrust(ServerTrust trust) = 0;
    virtual QCoro::Task<bool> open(QUrl address) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual QCoro::Task<bool> seek(double seconds) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setLooping(bool looping) = 0;

    virtual VideoPlayer::Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isAtEnd() const = 0;
    virtual bool isSeeking() const = 0;
    virtual double rate() const = 0;
    virtual bool isLooping() const = 0;
    virtual double position() const = 0;
    virtual double duration() const = 0;
    virtual QSize videoSize() const = 0;
    virtual QString errorText() const = 0;
    virtual QImage currentFrame() const = 0;
};

// The plug-in's exported C function: `platform::VideoPlayback* gridwright_video_playback()`, a new
// player on each call, owned by the caller.
inline constexpr char kVideoPlaybackEntryPoint[] = "gridwright_video_playback";
using VideoPlaybackEntry = VideoPlayback* (*)();

// The plug-in's exported C function `int gridwright_has_audio_input()`: 1 when the system offers at
// least one audio input (a microphone the host can record takes with), else 0.
inline constexpr char kAudioInputEntryPoint[] = "gridwright_has_audio_input";
using AudioInputEntry = int (*)();

} // namespace platform
