#pragma once

#include <functional>

#include <platform/video/pending_answer.h>
#include <platform/video/video_player.h>

#include <QList>
#include <QTimer>
#include <QVideoFrame>

#include <memory>
#include <optional>

class QMediaPlayer;
class QVideoSink;

namespace platform {

// The video player on Qt Multimedia (QMediaPlayer with its GStreamer back end) and a QVideoSink.
//
// Positions come from the frames the sink presents, never from the pipeline, whose position runs
// ahead of or behind the picture. A frame's start time is on the stream's presentation clock,
// which for some containers is the seek clock shifted by the decoder's reordering delay; open()
// measures that shift with one exact seek to the first frame's time and takes it off every frame
// time after that.
//
// A seek asks the pipeline for the exact frame (Qt's GStreamer back end seeks accurately) and is
// in flight until a frame at its target arrives; frames presented meanwhile are left over from
// before the seek and are not shown. Targets requested while one is in flight wait, the latest
// replacing any other. A seek whose frame never comes (a stalled stream) lands after
// kSeekGiveUpMs on whatever the pipeline shows then.
//
// The seek in flight is never cut short by a newer one: QMediaPlayer::setPosition first waits for
// the pipeline to finish the state change the seek in flight started, and that change finishes
// only once its frame has been handed to the sink on this thread, which is the one waiting; the
// call returns after the back end gives up, about a second later, with the event loop stalled
// all that time. So a newer target goes out as soon as the frame in flight has landed.
class MediaVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    // How long open() waits for the first frame before it fails.
    static constexpr int kOpenTimeoutMs = 30000;
    static constexpr int kSeekGiveUpMs = 5000;
    // While playing, tick() comes at least this often even when no frame does.
    static constexpr int kTickIntervalMs = 40;
    // How long a released pipeline stays paused before it is taken down.
    static constexpr int kTeardownDelayMs = 1000;

    explicit MediaVideoPlayer(QObject* parent = nullptr);
    ~MediaVideoPlayer() override;

    QCoro::Task<bool> open(QUrl address) override;
    void play() override;
    void pause() override;
    QCoro::Task<bool> seek(double seconds) override;
    void setRate(double rate) override;
    void setLooping(bool looping) override;
    Status status() const override { return m_status; }
    bool isPlaying() const override { return m_playing; }
    bool isAtEnd() const override { return m_atEnd; }
    bool isSeeking() const override { return m_inFlightUs.has_value(); }
    double rate() const override { return m_rate; }
    bool isLooping() const override { return m_looping; }
    double position() const override;
    double duration() const override { return m_status == Status::Ready ? m_durationUs / 1e6 : 0.0; }
    QSize videoSize() const override { return m_status == Status::Ready ? m_size : QSize(); }
    QString errorText() const override { return m_error; }
    QImage currentFrame() const override;

    // A decoder's frame as an image a painter draws quickly (premultiplied 32-bit RGB); null for
    // an invalid frame.
    static QImage imageOf(const QVideoFrame& frame);

    // How many seeks went to the pipeline (coalescing sends fewer than were requested).
    int pipelineSeekCount() const { return m_pipelineSeekCount; }

private:
    // What a frame that arrives means while opening.
    enum class OpenStep { None, FirstFrame, Calibrating, Rewinding };

    void onFrame(const QVideoFrame& frame);
    void onMediaStatus(int status);
    void onPlayerError(const QString& text);
    void fail(const QString& text);
    void finishOpen(bool opened);

    // Sends `targetUs` (on the seek clock) to the pipeline as the seek in flight.
    void issueSeek(qint64 targetUs);
    void sendSeek(qint64 positionMs);
    void toPipeline(std::function<void(QMediaPlayer&)> command);
    // The seek in flight landed on `frame` (invalid: gave up or ended): the waiting target goes
    // out next, or, with none, the requests are answered.
    void landSeek(const QVideoFrame& frame);
    void settleSeeks(bool landed);
    void show(const QVideoFrame& frame);
    void reachEnd();
    void emitTick();
    qint64 frameTimeUs(const QVideoFrame& frame) const;
    qint64 clampTargetUs(qint64 targetUs) const;
    // The stream's frame interval (from its frame rate or else its first frame); 0 when unknown.
    qint64 knownFrameIntervalUs() const;
    // The same, with a default when it does not say.
    qint64 frameIntervalUs() const;

    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    QTimer m_tickTimer;
    QTimer m_openTimer;
    QTimer m_seekGiveUpTimer;

    Status m_status = Status::Closed;
    QString m_error;
    OpenStep m_openStep = OpenStep::None;
    std::shared_ptr<PendingAnswer> m_openAnswer;
    qint64 m_firstFrameUs = 0;
    // How long the first frame lasts: the frame interval when the stream does not give its rate.
    qint64 m_firstFrameSpanUs = 0;
    // Frame start times minus this are on the seek clock.
    qint64 m_offsetUs = 0;
    // Where the first frame lies on the seek clock: a stream cut into segments keeps its
    // reordering delay there. Positions and seek targets count from it, so that the first frame
    // is at 0 on every source, as a still or a clip of the same moment cut from the file is.
    qint64 m_baseUs = 0;

    bool m_playing = false;
    bool m_atEnd = false;
    bool m_looping = false;
    double m_rate = 1.0;
    qint64 m_durationUs = 0;
    QSize m_size;
    QVideoFrame m_frame;
    // m_frame converted, on the first request after it was shown.
    mutable QImage m_frameImage;
    mutable bool m_frameConverted = false;
    qint64 m_frameUs = 0;

    std::optional<qint64> m_inFlightUs;
    std::optional<qint64> m_waitingUs;
    QList<std::shared_ptr<PendingAnswer>> m_seekAnswers;
    int m_pipelineSeekCount = 0;
};

} // namespace platform
