#include <platform/video/media_video_player.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// How far after an exact seek target a presented frame may start while playing: the sink may
// drop the first frames after a flush when they come late.
constexpr qint64 kPlayingSeekSlackUs = 250'000;
// Frame rate assumed when the stream does not say.
constexpr double kDefaultFrameRate = 30.0;
// A measured start-time shift larger than this is not a reordering delay; it is ignored.
constexpr qint64 kMaxStartShiftUs = 500'000;
// A stream that ends more than this before the duration its playlist gives is cut short.
constexpr qint64 kShortStreamUs = 1'000'000;

QString secondsText(qint64 us)
{
    return QString::number(static_cast<double>(us) / 1e6, 'f', 3);
}

} // namespace

MediaVideoPlayer::MediaVideoPlayer(QObject* parent)
    // Sound plays when the machine has an output; without one the pipeline leaves it out (an
    // audio sink without a device fails to start).
    : VideoPlayer(parent), m_pipeline(new GstPlaybackPipeline(!QMediaDevices::defaultAudioOutput().isNull(), this))
{
    connect(m_pipeline, &GstPlaybackPipeline::frameReady, this, &MediaVideoPlayer::onFrame);
    connect(m_pipeline, &GstPlaybackPipeline::endOfStream, this, &MediaVideoPlayer::onEndOfStream);
    connect(m_pipeline, &GstPlaybackPipeline::failed, this, &MediaVideoPlayer::onPipelineError);
    connect(m_pipeline, &GstPlaybackPipeline::prerolled, this, &MediaVideoPlayer::onPrerolled);
    connect(m_pipeline, &GstPlaybackPipeline::seekRefused, this, [this](quint64 generation) {
        if (generation != m_generation) {
            return;
        }
        std::fprintf(stderr, "video player: the pipeline refused the seek to %lld us\n",
                     static_cast<long long>(m_inFlightUs.value_or(m_frameUs)));
        if (m_openStep != OpenStep::None) {
            fail(u"The video cannot be played: it cannot seek."_s);
        } else if (m_inFlightUs && m_durationUs > 0 && m_baseUs + *m_inFlightUs >= m_durationUs - kMaxStartShiftUs
                   && *m_inFlightUs >= frameIntervalUs()) {
            // A stream cut into segments ends at its playlist's length on its own clock, which its
            // reordering delay puts a few frames past the last one a seek can reach: a target
            // there goes one frame back until the demuxer takes it.
            issueSeek(*m_inFlightUs - frameIntervalUs());
        } else if (m_inFlightUs) {
            m_seekGiveUpTimer.stop();
            m_inFlightUs.reset();
            m_waitingUs.reset();
            m_pipeline->setMuted(false);
            settleSeeks(false);
            emitTick();
        }
    });
    connect(m_pipeline, &GstPlaybackPipeline::durationChanged, this, [this] {
        if (const qint64 durationUs = m_pipeline->durationUs(); durationUs > m_durationUs) {
            m_durationUs = durationUs;
            if (m_status == Status::Ready) {
                emitTick();
            }
        }
    });

    m_tickTimer.setInterval(kTickIntervalMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &MediaVideoPlayer::emitTick);
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] { fail(u"The video did not start in time."_s); });
    m_seekSpacingTimer.setSingleShot(true);
    connect(&m_seekSpacingTimer, &QTimer::timeout, this, &MediaVideoPlayer::issueWaitingIfDue);
    m_seekGiveUpTimer.setSingleShot(true);
    m_seekGiveUpTimer.setInterval(kSeekGiveUpMs);
    connect(&m_seekGiveUpTimer, &QTimer::timeout, this, [this] {
        fail(u"The video did not show the frame at "_s + secondsText(m_inFlightUs.value_or(0)) + u" s in time."_s);
    });
}

// Whoever still waits hears "no". The pipeline goes down on a thread of its own (see
// GstPlaybackPipeline), so deleting a player never waits for its streaming threads.
MediaVideoPlayer::~MediaVideoPlayer()
{
    disconnect(m_pipeline, nullptr, this, nullptr);
    if (m_openAnswer) {
        m_openAnswer->give(false);
    }
    settleSeeks(false);
}

QCoro::Task<bool> MediaVideoPlayer::open(QUrl address)
{
    if (m_status != Status::Closed) {
        co_return false;
    }
    auto answer = PendingAnswer::make();
    m_openAnswer = answer;
    m_status = Status::Opening;
    m_openStep = OpenStep::FirstFrame;
    m_openTimer.start(kOpenTimeoutMs);
    m_pipeline->open(address, m_trust);
    emitTick();
    co_return co_await PendingAnswer::wait(answer);
}

void MediaVideoPlayer::play()
{
    if (m_status != Status::Ready || m_playing) {
        return;
    }
    m_playing = true;
    if (m_atEnd) {
        m_atEnd = false;
        issueSeek(0);
    } else if ((m_pipelineRate != m_rate || m_pipelinePlayedOn) && !m_inFlightUs) {
        // Playing goes on from the frame on screen, also when the pipeline went on past it.
        sendPipelineSeek(m_frameUs);
    }
    m_pipeline->play();
    m_tickTimer.start();
    emitTick();
}

void MediaVideoPlayer::pause()
{
    if (m_status != Status::Ready || !m_playing) {
        return;
    }
    m_playing = false;
    m_tickTimer.stop();
    m_pipeline->pause();
    m_pipeline->setMuted(false);
    emitTick();
}

QCoro::Task<bool> MediaVideoPlayer::seek(double seconds)
{
    if (m_status != Status::Ready || !std::isfinite(seconds)) {
        co_return false;
    }
    auto answer = PendingAnswer::make();
    m_seekAnswers.append(answer);
    const qint64 targetUs = clampTargetUs(std::llround(seconds * 1e6));
    if (!m_inFlightUs) {
        issueSeek(targetUs);
    } else if (targetUs == *m_inFlightUs) {
        // The seek in flight is the latest request again: its landing answers this one, instead of
        // a second seek to the same frame that, while playing, would jump back to it.
        m_waitingUs.reset();
    } else {
        // Requests come faster than seeks land: this one cuts the seek in flight short, at once or
        // when that seek showed its picture (see issueWaitingIfDue).
        m_waitingUs = targetUs;
        issueWaitingIfDue();
    }
    emitTick();
    co_return co_await PendingAnswer::wait(answer);
}

void MediaVideoPlayer::seekWaitingNow()
{
    if (!m_waitingUs || !m_inFlightUs) {
        return;
    }
    m_seekSpacingTimer.stop();
    issueSeek(*std::exchange(m_waitingUs, std::nullopt));
    emitTick();
}

void MediaVideoPlayer::setRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return;
    }
    m_rate = rate;
    if (m_status == Status::Ready && m_pipelineRate != m_rate) {
        // GStreamer changes the rate with a seek: the seek in flight goes out again at the new
        // rate; while playing, the frame on screen is sought again. A paused player takes the
        // rate when it plays.
        if (m_inFlightUs) {
            issueSeek(*m_inFlightUs);
        } else if (m_playing) {
            sendPipelineSeek(m_frameUs);
        }
    }
    emitTick();
}

void MediaVideoPlayer::setLooping(bool looping)
{
    m_looping = looping;
    emitTick();
}

double MediaVideoPlayer::position() const
{
    if (m_inFlightUs) {
        return static_cast<double>(m_waitingUs.value_or(*m_inFlightUs)) / 1e6;
    }
    return static_cast<double>(m_frameUs) / 1e6;
}

void MediaVideoPlayer::onFrame(const Frame& frame)
{
    if (frame.image.isNull() || frame.generation < m_generation) {
        return;
    }
    if (frame.preview) {
        // Only the seeks asked of the player show their way there.
        if (m_status == Status::Ready && m_openStep == OpenStep::None && m_inFlightUs && frame.generation == m_generation) {
            showPreview(frame);
        }
        return;
    }
    const bool firstOfGeneration = std::exchange(m_frameGeneration, frame.generation) != frame.generation;
    if (frame.frameRate > 0.0) {
        m_streamFrameRate = frame.frameRate;
    }
    switch (m_openStep) {
    case OpenStep::FirstFrame:
        // Measure the shift between frame times and the seek clock: an exact seek to the first
        // frame's own time shows that frame when there is none.
        m_firstFrameUs = std::max<qint64>(0, frame.startUs);
        m_firstFrameSpanUs = frame.endUs > frame.startUs ? frame.endUs - frame.startUs : 0;
        show(frame);
        if (m_firstFrameUs == 0) {
            // Nothing can come before 0 on the seek clock: there is no shift to measure.
            finishOpen();
            return;
        }
        m_openStep = OpenStep::Calibrating;
        sendPipelineSeek(m_firstFrameUs);
        return;
    case OpenStep::Calibrating: {
        const qint64 shiftUs = frameTimeUs(frame) - m_firstFrameUs;
        // A frame cut by the seek starts at the seek position, a fraction of a frame later.
        m_offsetUs = shiftUs >= frameIntervalUs() / 2 && shiftUs <= kMaxStartShiftUs ? shiftUs : 0;
        if (m_offsetUs == 0) {
            show(frame);
            finishOpen();
        } else {
            m_openStep = OpenStep::Rewinding;
            sendPipelineSeek(0);
        }
        return;
    }
    case OpenStep::Rewinding:
        show(frame);
        finishOpen();
        return;
    case OpenStep::None:
        break;
    }
    if (m_status != Status::Ready) {
        return;
    }
    const qint64 timeUs = frameTimeUs(frame);
    if (m_inFlightUs) {
        // The frame whose span holds the target starts up to one frame before it.
        const qint64 targetUs = *m_inFlightUs;
        const qint64 earliestUs = targetUs - frameIntervalUs() - 2000;
        const qint64 latestUs = targetUs + (m_playing ? kPlayingSeekSlackUs : 2000);
        if (timeUs >= earliestUs && timeUs <= latestUs) {
            landSeek(&frame);
            return;
        }
        std::fprintf(stderr, "video player: the seek to %lld us brought the frame at %lld us; not taken for it\n",
                     static_cast<long long>(targetUs), static_cast<long long>(timeUs));
        if (firstOfGeneration && timeUs > latestUs && m_reachBackUs < kMaxReachBackUs) {
            // The demuxer started past the target (a segment its playlist places after the
            // target's frame): a paused sink shows nothing after this frame, and playing would
            // not come back. The seek goes out again reaching back further, past the start of
            // the segment that came.
            const qint64 pastUs = timeUs - targetUs + frameIntervalUs();
            issueSeek(targetUs, std::min(kMaxReachBackUs, std::max(2 * m_reachBackUs, pastUs)));
            emitTick();
        }
        return;
    }
    if (m_atEnd && timeUs <= m_frameUs) {
        return;
    }
    if (!m_playing && (frame.pastPause || m_pipelinePlayedOn)) {
        // Paused with no seek in flight, the pipeline played on after the pause took effect (this
        // frame, or one before it: what it shows when paused again is past the pause as well):
        // the picture stays where the pause left it, and the pipeline is told again to pause.
        holdPause();
        return;
    }
    if (m_durationUs > 0 && m_baseUs + timeUs > m_durationUs - frameIntervalUs() / 2) {
        // The frames a stream's reordering delay puts past its playlist's length: no seek reaches
        // them, so playing does not show them either, and the film ends on the frame that a seek
        // to its end shows.
        return;
    }
    show(frame);
    emitTick();
}

void MediaVideoPlayer::onEndOfStream(quint64 generation, bool pastPause)
{
    // The end of the stream before the latest flush (a film played again from its end says its
    // old end once more as it starts playing): the seek that flushed it plays on, so the film
    // has not ended, and the seek in flight did not meet the end.
    if (generation < m_generation) {
        return;
    }
    if (m_status == Status::Ready && m_openStep == OpenStep::None && !m_playing && !m_inFlightUs && pastPause) {
        // Paused, and no seek in flight: the pipeline played on past the pause to the end. The
        // film stays paused on the frame on screen.
        holdPause();
    } else if (m_status == Status::Ready && m_openStep == OpenStep::None) {
        reachEnd();
    } else if (m_status == Status::Opening) {
        fail(u"The video has no picture."_s);
    }
}

// A paused sink that meets the end of the stream prerolls on it without a frame and without an
// end-of-stream message (that comes only while playing): the seek in flight reached the end.
void MediaVideoPlayer::onPrerolled(quint64 generation)
{
    if (m_status == Status::Ready && m_openStep == OpenStep::None && m_inFlightUs && generation == m_generation
        && m_frameGeneration != generation) {
        reachEnd();
    }
}

void MediaVideoPlayer::onPipelineError(const QString& text)
{
    if (m_status == Status::Opening || m_status == Status::Ready) {
        fail(text.isEmpty() ? u"The video cannot be played."_s : u"The video cannot be played: "_s + text);
    }
}

void MediaVideoPlayer::fail(const QString& text)
{
    if (m_status == Status::Failed) {
        return;
    }
    m_status = Status::Failed;
    m_error = text;
    m_playing = false;
    m_openStep = OpenStep::None;
    m_tickTimer.stop();
    m_openTimer.stop();
    m_seekGiveUpTimer.stop();
    m_inFlightUs.reset();
    m_waitingUs.reset();
    m_pipeline->pause();
    settleSeeks(false);
    if (m_openAnswer) {
        std::exchange(m_openAnswer, {})->give(false);
    }
    emitTick();
}

void MediaVideoPlayer::finishOpen()
{
    m_openTimer.stop();
    m_openStep = OpenStep::None;
    m_status = Status::Ready;
    if (const qint64 durationUs = m_pipeline->durationUs(); durationUs > 0) {
        m_durationUs = durationUs;
    }
    m_baseUs = std::clamp<qint64>(m_firstFrameUs - m_offsetUs, 0, kMaxStartShiftUs);
    m_frameUs = std::max<qint64>(0, m_frameUs - m_baseUs);
    emitTick();
    std::exchange(m_openAnswer, {})->give(true);
}

void MediaVideoPlayer::issueSeek(qint64 targetUs, qint64 extraReachBackUs)
{
    m_seekSpacingTimer.stop();
    m_reachBackUs = extraReachBackUs;
    m_seekIssued.start();
    m_inFlightUs = targetUs;
    m_inFlightPreviewed = false;
    m_atEnd = false;
    // Paused on the target's frame already: the pipeline would show nothing new, so the seek
    // lands on the frame on screen.
    const bool targetOnScreen = !m_playing && !m_frame.isNull() && targetUs >= m_frameUs
                                && targetUs < m_frameUs + frameIntervalUs();
    if (targetOnScreen) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, targetUs, generation] {
                if (m_inFlightUs == targetUs && m_generation == generation) {
                    landSeek(nullptr);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_playing) {
        m_pipeline->setMuted(true);
    }
    // Playing, a seek to one of a segment's last frames lands on the next segment's first one,
    // within the slack: only a paused seek reaches back, which starts the sound that much early.
    const qint64 reachBackUs = (m_playing ? 0 : m_baseUs) + m_reachBackUs;
    const quint64 generation = m_pipeline->seek(targetUs + m_baseUs, m_rate, reachBackUs);
    if (generation == 0) {
        m_inFlightUs.reset();
        m_waitingUs.reset();
        settleSeeks(false);
        return;
    }
    m_generation = generation;
    m_pipelineRate = m_rate;
    m_pipelinePlayedOn = false;
    ++m_pipelineSeekCount;
    m_seekGiveUpTimer.start();
}

void MediaVideoPlayer::sendPipelineSeek(qint64 positionUs)
{
    if (const quint64 generation = m_pipeline->seek(positionUs + m_baseUs, m_rate); generation != 0) {
        m_generation = generation;
        m_pipelineRate = m_rate;
        m_pipelinePlayedOn = false;
    }
}

void MediaVideoPlayer::holdPause()
{
    if (!std::exchange(m_pipelinePlayedOn, true)) {
        std::fprintf(stderr, "video player: the pipeline played on past a pause; paused again at %lld us\n",
                     static_cast<long long>(m_frameUs));
    }
    m_pipeline->pause();
}

void MediaVideoPlayer::showPreview(const Frame& frame)
{
    show(frame);
    const bool firstPicture = !std::exchange(m_inFlightPreviewed, true);
    if (firstPicture) {
        // A moving average: one late key frame on a busy machine does not stop the cutting short.
        m_keyFrameWaitMs = (3 * m_keyFrameWaitMs + m_seekIssued.elapsed()) / 4;
    }
    if (firstPicture && m_waitingUs) {
        // The target that waited for this picture goes out now that it is on screen.
        m_seekSpacingTimer.stop();
        issueSeek(*std::exchange(m_waitingUs, std::nullopt));
    }
    emitTick();
}

void MediaVideoPlayer::issueWaitingIfDue()
{
    if (!m_waitingUs || !m_inFlightUs) {
        return;
    }
    qint64 dueInMs = 0;
    if (m_inFlightPreviewed) {
        dueInMs = kMinSeekSpacingMs - m_seekIssued.elapsed();
    } else if (m_frame.isNull() || !m_pictureShown.isValid()
               || m_pictureShown.elapsed() + m_keyFrameWaitMs >= kPictureDueMs) {
        // The key frame of a seek sent now would come after the screen is due a new picture: the
        // seek in flight, sent earlier, shows its key frame first.
        return;
    }
    if (dueInMs <= 0) {
        m_seekSpacingTimer.stop();
        issueSeek(*std::exchange(m_waitingUs, std::nullopt));
        emitTick();
    } else if (!m_seekSpacingTimer.isActive()) {
        m_seekSpacingTimer.start(static_cast<int>(dueInMs));
    }
}

void MediaVideoPlayer::landSeek(const Frame* frame)
{
    m_seekGiveUpTimer.stop();
    m_inFlightUs.reset();
    if (frame) {
        show(*frame);
    }
    if (m_waitingUs) {
        issueSeek(*std::exchange(m_waitingUs, std::nullopt));
    } else {
        m_pipeline->setMuted(false);
        settleSeeks(true);
    }
    emitTick();
}

void MediaVideoPlayer::settleSeeks(bool landed)
{
    const auto answers = std::exchange(m_seekAnswers, {});
    for (qsizetype i = 0; i < answers.size(); ++i) {
        answers[i]->give(landed && i + 1 == answers.size());
    }
}

void MediaVideoPlayer::show(const Frame& frame)
{
    m_frame = frame.image;
    m_pictureShown.start();
    m_frameUs = std::max<qint64>(0, frameTimeUs(frame));
    if (!frame.preview) {
        m_shownPlaybackRate = frame.playbackRate;
    }
    // A stream's claimed length may end inside its last frame (a playlist's segment lengths are
    // rounded): the length is at least the end of every frame shown.
    if (m_durationUs > 0) {
        m_durationUs = std::max(m_durationUs, m_baseUs + m_frameUs + frameIntervalUs());
    }
    if (m_size.isEmpty()) {
        m_size = frame.image.size();
    }
}

QImage MediaVideoPlayer::currentFrame() const
{
    return m_frame;
}

QImage MediaVideoPlayer::imageOf(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        return {};
    }
    QImage image = frame.toImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    return image;
}

void MediaVideoPlayer::reachEnd()
{
    if (m_inFlightUs) {
        // The stream ended before any frame of the seek in flight came: the frame on screen is
        // another time's, so the requests hear "no". A stream that ends well before the duration
        // it claims is cut short.
        const qint64 targetUs = *m_inFlightUs;
        m_seekGiveUpTimer.stop();
        m_inFlightUs.reset();
        m_waitingUs.reset();
        settleSeeks(false);
        if (m_durationUs > 0 && m_baseUs + targetUs < m_durationUs - kShortStreamUs) {
            fail(u"The video ends before "_s + secondsText(targetUs) + u" s, short of its length of "_s
                 + secondsText(m_durationUs) + u" s."_s);
            return;
        }
    }
    m_pipeline->setMuted(false);
    if (m_looping && m_playing) {
        issueSeek(0);
        emitTick();
        return;
    }
    m_playing = false;
    m_atEnd = true;
    m_tickTimer.stop();
    m_pipeline->pause();
    emitTick();
}

void MediaVideoPlayer::emitTick()
{
    if (m_playing) {
        m_tickTimer.start();
    }
    emit tick();
}

qint64 MediaVideoPlayer::frameTimeUs(const Frame& frame) const
{
    qint64 startUs = frame.startUs;
    if (startUs < 0) {
        return m_frameUs;
    }
    // A frame cut at a seek position starts there, not at its own time. Its end is not cut; cut
    // right before its end, it ends in the microsecond it starts in.
    const qint64 intervalUs = knownFrameIntervalUs();
    const qint64 endUs = frame.endUs;
    if (intervalUs > 0 && endUs >= startUs && endUs - startUs < intervalUs - 100) {
        startUs = endUs - intervalUs;
    }
    return startUs - m_offsetUs - m_baseUs;
}

qint64 MediaVideoPlayer::clampTargetUs(qint64 targetUs) const
{
    // The last frame's span ends at the duration; a target there asks for the last frame.
    // Nothing comes before the first frame.
    // The stream ends at its duration on the seek clock, where the first frame lies m_baseUs in.
    const qint64 firstUs = std::max<qint64>(0, m_firstFrameUs - m_offsetUs - m_baseUs);
    // A target in the last frame's span goes to that frame's start.
    const qint64 lastUs = m_durationUs > 0 ? std::max<qint64>(firstUs, m_durationUs - m_baseUs - frameIntervalUs())
                                           : std::max(firstUs, targetUs);
    return std::clamp<qint64>(targetUs, firstUs, lastUs);
}

qint64 MediaVideoPlayer::knownFrameIntervalUs() const
{
    return m_streamFrameRate > 1.0 ? std::llround(1e6 / m_streamFrameRate) : m_firstFrameSpanUs;
}

qint64 MediaVideoPlayer::frameIntervalUs() const
{
    const qint64 knownUs = knownFrameIntervalUs();
    return knownUs > 0 ? knownUs : std::llround(1e6 / kDefaultFrameRate);
}

} // namespace platform
