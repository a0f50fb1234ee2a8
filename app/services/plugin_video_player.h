#pragma once

#include <platform/video/video_player.h>

#include <memory>

namespace platform {
class VideoPlayback;
}

// The application's VideoPlayer over a player of the video player plug-in (a plain
// VideoPlayback): its ticks become tick(). Made without a player (the plug-in could not be
// loaded), it stays closed until open(), which fails with the reason it was given.
class PluginVideoPlayer final : public platform::VideoPlayer {
    Q_OBJECT

public:
    explicit PluginVideoPlayer(std::unique_ptr<platform::VideoPlayback> playback, QObject* parent = nullptr);
    // A player that cannot play: open() answers false with `loadError` as its error text.
    explicit PluginVideoPlayer(QString loadError, QObject* parent = nullptr);
    ~PluginVideoPlayer() override;

    QCoro::Task<bool> open(QUrl address) override;
    void play() override;
    void pause() override;
    QCoro::Task<bool> seek(double seconds) override;
    void setRate(double rate) override;
    void setLooping(bool looping) override;
    Status status() const override;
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
    std::unique_ptr<platform::VideoPlayback> m_playback;
    QString m_loadError;
    // Without a player: Closed until open() is asked, Failed after.
    Status m_stubStatus = Status::Closed;
};
