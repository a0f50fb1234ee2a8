/*
 * Declares the adapter that owns one player and passes calls on to it, with a single replaceable
 * handler for its ticks.
 */
#pragma once

#include <platform/video/video_playback.h>

#include <memory>

namespace platform {

// A forward declaration is enough for the pointer member and spares includers the player's own
// headers.
class MediaVideoPlayer;

// The plug-in's player: a MediaVideoPlayer behind the plain VideoPlayback interface.
class MediaVideoPlayback final : public VideoPlayback {
public:
    MediaVideoPlayback();
    // Defined in the .cpp file, where MediaVideoPlayer is complete, as unique_ptr needs to delete
    // it.
    ~MediaVideoPlayback() override;

    void setTickHandler(std::function<void()> handler) override;
    void setServerTrust(ServerTrust trust) override;
    QCoro::Task<bool> open(QUrl address) override;
    void play() override;
    void pause() override;
    QCoro::Task<bool> seek(double seconds) override;
    void setRate(double rate) override;
    void setLooping(bool looping) override;
    VideoPlayer::Status status() const override;
    bool isPlaying() const override;
    bool isAtEnd() const override;
    bool isSeeking() const override;
    double rate() const override;
    bool isLooping() const override;
    double position() const override;
    double duration() const override;
    QSize videoSize() const override;
    QString errorText() const override;
    QImage currentFrame() const override;

private:
    // Set in the constructor and never reset, so the methods use it without a null check.
    std::unique_ptr<MediaVideoPlayer> m_player;
    std::function<void()> m_onTick;
};

} // namespace platform
