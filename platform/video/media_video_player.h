#pragma once

#include <platform/video/gst_playback_pipeline.h>
#include <platform/video/pending_answer.h>
#include <platform/video/video_player.h>

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QVideoFrame>

#include <memory>
#include <optional>

namespace platform {

// The video player on a GStreamer playbin of its own (GstPlaybackPipeline), whose frames arrive as
// images; Qt Multimedia only tells whether the machine has an audio output.
//
// Positions come from the frames shown, never from the pipeline, whose position runs ahead of or
// behind the picture. A frame's start time is on the stream's presentation clock, which for some
// containers is the seek clock shifted by the decoder's reordering delay; open() measures that
// shift with one exact seek to the first frame's time and takes it off every frame time after
// that.
//
// Seeking keeps up with a hand dragging the playhead, the way video editors scrub. A seek asks
// for the exact frame and is in flight until the first frame after its flush arrives (frames
// from before the flush are told apart by their generation and never shown). On its way the seek
// hands out the key frame it decodes from, shown as it comes (the player still seeking, its
// position the target). Every seek flushes the pipeline, so a newer target does not wait behind
// the seek in flight: it cuts that seek short at once while the picture on screen is recent
// (see kPictureDueMs), so that the hand resting finds its exact frame one seek away. When the
// screen is due a picture, the newer target waits for the key frame of the seek in flight (the
// latest replacing any other) and goes out as soon as that shows; a seek that showed its key
// frame before a newer target came is cut short kMinSeekSpacingMs after it went out. A drag thus
// shows a picture about every kPictureDueMs, and its last target's frame mostly comes one seek
// after it (after the key frame of the seek in flight, when a picture was due); on the way to
// a target far from its key frame, frames the decoder passes show every
// GstSeekPreview::kPictureIntervalMs. Sound is muted while a seek is in flight during play.
//
// Paused, seeks ask the demuxer for a point the first frame's shift (m_baseUs) before their
// target: a stream cut into segments keeps that shift, so the last frames of each segment lie
// past the point where its playlist begins the next, and a demuxer asked for one of them would
// start past it, where a paused sink holds a frame that is not the target's. A seek whose first
// frame still comes past its target goes out again reaching back further.
//
// A pause holds however the pipeline takes it: paused with no seek in flight, a frame the pipeline
// played after the pause took effect (or its end of the stream; see GstPlaybackPipeline::play) is
// not shown, the pipeline is paused again, and playing goes on from the frame on screen.
//
// A seek whose frame never comes fails the player after kSeekGiveUpMs; one that meets the end of
// the stream without a frame is answered "no" rather than with the frame of another time.
class MediaVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    // How long open() waits for the first frame before it fails.
    static constexpr int kOpenTimeoutMs = 30000;
    static constexpr int kSeekGiveUpMs = 15000;
    // A seek whose first frame came past its target goes out again, the demuxer asked for up to
    // this much before the target (a few of a stream's segments).
    static constexpr qint64 kMaxReachBackUs = 8'000'000;
    // A newer target cuts the seek in flight short no sooner than this after it went out: a
    // drag's requests come every display frame, and a seek that shows its key frame at once
    // would otherwise be cut by every one of them, each flushing the pipeline for a picture that
    // is seldom new.
    static constexpr qint64 kMinSeekSpacingMs = 40;
    // A drag shows a new picture at least this often while key frames decode in time: a newer
    // target cuts short a seek in flight that showed nothing yet only while the key frame of its
    // own seek (as late as recent seeks' key frames came) would come before the picture on screen
    // is this old. Cutting every seek, a drag whose requests come faster than key frames decode
    // would show nothing; on a machine too busy to decode a key frame in this time, no seek is
    // cut before it showed one.
    static constexpr qint64 kPictureDueMs = 50;
    // While playing, tick() comes at least this often even when no frame does.
    static constexpr int kTickIntervalMs = 40;

    explicit MediaVideoPlayer(QObject* parent = nullptr);
    ~MediaVideoPlayer() override;

    // Whom the player's https reads trust (see GstHttpSource): the system's authorities unless
    // set, plus the certificate of the server `trust` names for that server's addresses. Takes
    // effect at open().
    void setServerTrust(ServerTrust trust) { m_trust = std::move(trust); }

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

    // The pipeline the player plays on, for tests that drive its faults.
    GstPlaybackPipeline* pipeline() const { return m_pipeline; }
    // How many seeks went to the pipeline.
    int pipelineSeekCount() const { return m_pipelineSeekCount; }
    // The rate the pipeline played the frame on screen at (1 before the first played frame).
    double shownPlaybackRate() const { return m_shownPlaybackRate; }

private:
    using Frame = GstPlaybackPipeline::Frame;
    // What a frame that arrives means while opening.
    enum class OpenStep { None, FirstFrame, Calibrating, Rewinding };

    void onFrame(const Frame& frame);
    void onEndOfStream(quint64 generation, bool pastPause);
    void onPrerolled(quint64 generation);
    void onPipelineError(const QString& text);
    void fail(const QString& text);
    void finishOpen();

    // Sends `targetUs` (on the seek clock) to the pipeline as the seek in flight, cutting short
    // any other; the demuxer is asked for `extraReachBackUs` before it, and paused the stream's
    // reordering delay as well (see GstPlaybackPipeline::seek).
    void issueSeek(qint64 targetUs, qint64 extraReachBackUs = 0);
    // Flushes to `positionUs` (on the player's clock) at rate() outside of any seek request (opening, rate changes); the
    // frames from before are dropped.
    void sendPipelineSeek(qint64 positionUs);
    // A picture of the seek in flight on its way (its key frame first) arrived: shown, and a
    // target waiting goes out.
    void showPreview(const Frame& frame);
    // Sends the waiting target, cutting the seek in flight short: at once while the picture on
    // screen is recent; when that seek showed its key frame, kMinSeekSpacingMs after it went out
    // (or arranges to, when the time comes); otherwise it waits for that key frame.
    void issueWaitingIfDue();
    // The exact seek in flight landed on `frame` (none: it landed on the frame on screen).
    void landSeek(const Frame* frame);
    void settleSeeks(bool landed);
    // The pipeline played past a pause: it is paused again, and playing starts from the frame on
    // screen.
    void holdPause();
    void show(const Frame& frame);
    void reachEnd();
    void emitTick();
    qint64 frameTimeUs(const Frame& frame) const;
    qint64 clampTargetUs(qint64 targetUs) const;
    // The stream's frame interval (from its frame rate or else its first frame); 0 when unknown.
    qint64 knownFrameIntervalUs() const;
    // The same, with a default when it does not say.
    qint64 frameIntervalUs() const;

    GstPlaybackPipeline* m_pipeline = nullptr;
    ServerTrust m_trust;
    QTimer m_tickTimer;
    QTimer m_openTimer;
    QTimer m_seekGiveUpTimer;
    QTimer m_seekSpacingTimer;
    // Since the seek in flight went out.
    QElapsedTimer m_seekIssued;
    // Since the picture on screen was shown.
    QElapsedTimer m_pictureShown;
    // How long recent seeks took to show their key frame (a moving average).
    qint64 m_keyFrameWaitMs = 0;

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
    double m_streamFrameRate = 0.0;

    bool m_playing = false;
    bool m_atEnd = false;
    bool m_looping = false;
    double m_rate = 1.0;
    // The rate the pipeline plays at (set with its last seek).
    double m_pipelineRate = 1.0;
    // The pipeline played past the frame on screen while paused (see holdPause).
    bool m_pipelinePlayedOn = false;
    qint64 m_durationUs = 0;
    QSize m_size;
    QImage m_frame;
    qint64 m_frameUs = 0;

    std::optional<qint64> m_inFlightUs;
    // How much further back than the reordering delay the seek in flight asked the demuxer for.
    qint64 m_reachBackUs = 0;
    // The seek in flight showed its key frame.
    bool m_inFlightPreviewed = false;
    std::optional<qint64> m_waitingUs;
    // Frames of an older generation were decoded before the latest flush: they are not shown.
    quint64 m_generation = 0;
    // The generation of the last frame that came.
    quint64 m_frameGeneration = 0;
    QList<std::shared_ptr<PendingAnswer>> m_seekAnswers;
    int m_pipelineSeekCount = 0;
    double m_shownPlaybackRate = 1.0;
};

} // namespace platform
