#pragma once

#include <platform/video/pending_answer.h>
#include <platform/video/video_player.h>

#include <QImage>
#include <QList>

#include <memory>

namespace platform {

// A video player that tests script: opening succeeds at once (or fails, or waits for the test),
// seeks land at once (or wait for the test, coalesced like the real player's), and the test says
// which frame is on screen. Every change emits tick(), as the real player does.
class FakeVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    explicit FakeVideoPlayer(QObject* parent = nullptr);
    ~FakeVideoPlayer() override;

    // --- Script (set before the calls it affects) ---
    void setDuration(double seconds) { m_duration = seconds; }
    void setVideoSize(QSize size) { m_size = size; }
    // open() fails with this text (empty: succeeds).
    void setOpenFailure(const QString& text) { m_openFailure = text; }
    // open() waits until completeOpen().
    void setOpenHeld(bool held) { m_openHeld = held; }
    void completeOpen();
    // Seeks stay in flight until landSeek().
    void setSeeksHeld(bool held) { m_seeksHeld = held; }
    // Lands the seek in flight: the next waiting target goes out, or, with none, every seek
    // request is answered (the latest true).
    void landSeek();
    // Seeks land this many seconds off their target (an inexact stream seek; negative: early).
    void setSeekLandingOffset(double seconds) { m_seekLandingOffset = seconds; }
    // As if the frame at `seconds` were shown (ignored while a seek is in flight). Reaching the
    // duration pauses at the end, or goes on from 0 when looping.
    void showFrameAt(double seconds);
    // play() is taken but reported only at startHeldPlay(), as from a backend slow to start
    // (isPlaying() stays false meanwhile; a pause cancels it).
    void setPlayStartHeld(bool held) { m_playStartHeld = held; }
    void startHeldPlay();
    // Playing fails with this text.
    void failPlayback(const QString& text);
    // The picture of currentFrame() (a grey frame of the video size by default).
    void setFrameImage(const QImage& image);

    // --- What the code under test did ---
    QUrl openedAddress() const { return m_address; }
    int openCount() const { return m_openCount; }
    int playCount() const { return m_playCount; }
    int pauseCount() const { return m_pauseCount; }
    // Every seek request, in order, and the targets that went out (one in flight at a time).
    QList<double> seekRequests() const { return m_seekRequests; }
    QList<double> seeksIssued() const { return m_seeksIssued; }
    QList<double> rates() const { return m_rates; }

    // --- platform::VideoPlayer ---
    QCoro::Task<bool> open(QUrl address) override;
    void play() override;
    void pause() override;
    QCoro::Task<bool> seek(double seconds) override;
    void seekWaitingNow() override;
    void setRate(double rate) override;
    void setLooping(bool looping) override;
    Status status() const override { return m_status; }
    bool isPlaying() const override { return m_playing; }
    bool isAtEnd() const override { return m_atEnd; }
    bool isSeeking() const override { return m_inFlight.has_value(); }
    double rate() const override { return m_rate; }
    bool isLooping() const override { return m_looping; }
    double position() const override { return m_position; }
    double duration() const override { return m_status == Status::Ready ? m_duration : 0.0; }
    QSize videoSize() const override { return m_status == Status::Ready ? m_size : QSize(); }
    QString errorText() const override { return m_error; }
    QImage currentFrame() const override;

private:
    void finishOpen();
    void issueSeek(double target);
    void settleSeeks(bool landed);

    double m_duration = 10.0;
    QSize m_size{640, 360};
    QString m_openFailure;
    bool m_openHeld = false;
    bool m_seeksHeld = false;
    bool m_playStartHeld = false;
    bool m_playStarting = false;
    double m_seekLandingOffset = 0.0;
    QImage m_image;
    // The default picture, made on the first request for the video size.
    mutable QImage m_greyImage;

    QUrl m_address;
    Status m_status = Status::Closed;
    QString m_error;
    bool m_playing = false;
    bool m_atEnd = false;
    bool m_looping = false;
    double m_rate = 1.0;
    double m_position = 0.0;
    std::optional<double> m_inFlight;
    std::optional<double> m_waitingTarget;
    std::shared_ptr<PendingAnswer> m_openAnswer;
    QList<std::shared_ptr<PendingAnswer>> m_seekAnswers;

    int m_openCount = 0;
    int m_playCount = 0;
    int m_pauseCount = 0;
    QList<double> m_seekRequests;
    QList<double> m_seeksIssued;
    QList<double> m_rates;
};

} // namespace platform
