#include <platform/video/media_video_player.h>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Qt takes positions in whole milliseconds. Rounding a frame's exact time up keeps the seek on
// that frame (GStreamer shows the frame whose span holds the position); rounding down would
// land on the frame before.
qint64 seekMsFor(qint64 targetUs)
{
    return (targetUs + 999) / 1000;
}

// How far after an exact seek target a presented frame may start while playing: the sink may
// drop the first frames after a flush when they come late.
constexpr qint64 kPlayingSeekSlackUs = 250'000;
// Frame rate assumed when the stream does not say.
constexpr double kDefaultFrameRate = 30.0;
// A measured start-time shift larger than this is not a reordering delay; it is ignored.
constexpr qint64 kMaxStartShiftUs = 500'000;

} // namespace

MediaVideoPlayer::MediaVideoPlayer(QObject* parent)
    : VideoPlayer(parent), m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this))
{
    m_player->setVideoOutput(m_sink);
    // Sound plays when the machine has an output; without one the player stays silent (a
    // player with an audio output but no device fails to start).
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        m_player->setAudioOutput(new QAudioOutput(this));
    }
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaVideoPlayer::onFrame);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { onMediaStatus(static_cast<int>(status)); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { onPlayerError(text); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 durationMs) {
        m_durationUs = durationMs * 1000;
        if (m_status == Status::Ready) {
            emitTick();
        }
    });

    m_tickTimer.setInterval(kTickIntervalMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &MediaVideoPlayer::emitTick);
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] { fail(u"The video did not start in time."_s); });
    m_seekGiveUpTimer.setSingleShot(true);
    m_seekGiveUpTimer.setInterval(kSeekGiveUpMs);
    connect(&m_seekGiveUpTimer, &QTimer::timeout, this, [this] {
        std::fprintf(stderr, "video player: no frame came for the seek to %lld us; taking the last one\n",
                     static_cast<long long>(m_inFlightUs.value_or(0)));
        landSeek(m_sink->videoFrame());
    });
}

// Whoever still waits hears "no". The pipeline's signals are cut first so that nothing reaches
// this half-destroyed object.
//
// Taking down a playing network pipeline waits for its streaming threads (about a second on the
// event loop); a paused one goes in milliseconds. So the pipeline is paused here and deleted a
// moment later, with its sink and audio output, which it outlives no longer.
MediaVideoPlayer::~MediaVideoPlayer()
{
    disconnect(m_sink, nullptr, this, nullptr);
    disconnect(m_player, nullptr, this, nullptr);
    if (m_openAnswer) {
        m_openAnswer->give(false);
    }
    settleSeeks(false);
    m_sink->setParent(m_player);
    if (QAudioOutput* audio = m_player->audioOutput()) {
        audio->setParent(m_player);
    }
    m_player->setParent(nullptr);
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    }
    QTimer::singleShot(kTeardownDelayMs, m_player, &QObject::deleteLater);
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
    m_player->setSource(address);
    emitTick();
    co_return co_await PendingAnswer::wait(answer);
}

void MediaVideoPlayer::play()
{
    if (m_status != Status::Ready || m_playing) {
        return;
    }
    if (m_atEnd) {
        m_atEnd = false;
        issueSeek(0);
    }
    m_playing = true;
    toPipeline([](QMediaPlayer& player) { player.play(); });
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
    toPipeline([](QMediaPlayer& player) { player.pause(); });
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
        m_waitingUs = targetUs;
    }
    emitTick();
    co_return co_await PendingAnswer::wait(answer);
}

void MediaVideoPlayer::setRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return;
    }
    m_rate = rate;
    toPipeline([rate](QMediaPlayer& player) { player.setPlaybackRate(rate); });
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

void MediaVideoPlayer::onFrame(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        return;
    }
    switch (m_openStep) {
    case OpenStep::FirstFrame:
        // Measure the shift between frame times and the seek clock: an exact seek to the first
        // frame's own time shows that frame when there is none.
        m_firstFrameUs = std::max<qint64>(0, frame.startTime());
        m_firstFrameSpanUs = frame.endTime() > frame.startTime() ? frame.endTime() - frame.startTime() : 0;
        show(frame);
        if (m_firstFrameUs == 0) {
            // Nothing can come before 0 on the seek clock: there is no shift to measure.
            finishOpen(true);
            return;
        }
        m_openStep = OpenStep::Calibrating;
        sendSeek(seekMsFor(m_firstFrameUs));
        return;
    case OpenStep::Calibrating: {
        const qint64 shiftUs = frameTimeUs(frame) - m_firstFrameUs;
        // A frame cut by the seek starts at the seek position, a fraction of a frame later.
        m_offsetUs = shiftUs >= frameIntervalUs() / 2 && shiftUs <= kMaxStartShiftUs ? shiftUs : 0;
        if (m_offsetUs == 0) {
            show(frame);
            finishOpen(true);
        } else {
            m_openStep = OpenStep::Rewinding;
            sendSeek(0);
        }
        return;
    }
    case OpenStep::Rewinding:
        show(frame);
        finishOpen(true);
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
            landSeek(frame);
        }
        return;
    }
    if (m_atEnd && timeUs <= m_frameUs) {
        return;
    }
    show(frame);
    emitTick();
}

void MediaVideoPlayer::onMediaStatus(int status)
{
    switch (static_cast<QMediaPlayer::MediaStatus>(status)) {
    case QMediaPlayer::LoadedMedia:
        if (m_openStep == OpenStep::FirstFrame && m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_durationUs = m_player->duration() * 1000;
            m_player->pause();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        fail(m_player->errorString().isEmpty() ? u"The video cannot be played."_s : m_player->errorString());
        break;
    case QMediaPlayer::EndOfMedia:
        if (m_status == Status::Ready) {
            reachEnd();
        }
        break;
    default:
        break;
    }
}

void MediaVideoPlayer::onPlayerError(const QString& text)
{
    if (m_status == Status::Opening || m_status == Status::Ready) {
        fail(text.isEmpty() ? u"The video cannot be played."_s : text);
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
    m_player->stop();
    settleSeeks(false);
    if (m_openAnswer) {
        std::exchange(m_openAnswer, {})->give(false);
    }
    emitTick();
}

void MediaVideoPlayer::finishOpen(bool opened)
{
    m_openTimer.stop();
    m_openStep = OpenStep::None;
    if (!opened) {
        fail(u"The video cannot be played."_s);
        return;
    }
    m_status = Status::Ready;
    if (m_durationUs <= 0) {
        m_durationUs = m_player->duration() * 1000;
    }
    m_baseUs = std::clamp<qint64>(m_firstFrameUs - m_offsetUs, 0, kMaxStartShiftUs);
    m_frameUs = std::max<qint64>(0, frameTimeUs(m_frame));
    emitTick();
    std::exchange(m_openAnswer, {})->give(true);
}

void MediaVideoPlayer::issueSeek(qint64 targetUs)
{
    m_inFlightUs = targetUs;
    m_atEnd = false;
    // After the end the pipeline is stopped and must be paused again to take a seek.
    if (m_player->playbackState() == QMediaPlayer::StoppedState) {
        toPipeline([](QMediaPlayer& player) { player.pause(); });
    }
    const qint64 positionMs = seekMsFor(targetUs + m_baseUs);
    // Paused on the target's frame already, or on the pipeline's position: the pipeline would
    // show nothing new, so the seek lands on the frame on screen.
    const bool targetOnScreen = !m_playing && m_frame.isValid() && targetUs >= m_frameUs
                                && targetUs < m_frameUs + frameIntervalUs();
    if (targetOnScreen || (!m_playing && m_player->position() == positionMs)) {
        QMetaObject::invokeMethod(
            this,
            [this, targetUs] {
                if (m_inFlightUs == targetUs) {
                    landSeek(m_frame);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    sendSeek(positionMs);
    ++m_pipelineSeekCount;
    m_seekGiveUpTimer.start();
}

void MediaVideoPlayer::sendSeek(qint64 positionMs)
{
    toPipeline([positionMs](QMediaPlayer& player) { player.setPosition(positionMs); });
}

// Qt's GStreamer back end fails the stream ("Internal data stream error") when the pipeline is
// sought, paused, played or given a rate while a frame is being handed out, which is when a
// notice's listener runs (a drawing reached pauses the film). So every command goes on the next
// turn, in the order given; one still waiting when the player goes is dropped with it.
void MediaVideoPlayer::toPipeline(std::function<void(QMediaPlayer&)> command)
{
    QMetaObject::invokeMethod(this, [this, command = std::move(command)] { command(*m_player); }, Qt::QueuedConnection);
}

void MediaVideoPlayer::landSeek(const QVideoFrame& frame)
{
    m_seekGiveUpTimer.stop();
    m_inFlightUs.reset();
    if (frame.isValid()) {
        show(frame);
    }
    if (m_waitingUs) {
        issueSeek(*std::exchange(m_waitingUs, std::nullopt));
    } else {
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

void MediaVideoPlayer::show(const QVideoFrame& frame)
{
    m_frame = frame;
    m_frameImage = {};
    m_frameConverted = false;
    m_frameUs = std::max<qint64>(0, frameTimeUs(frame));
    if (m_size.isEmpty()) {
        m_size = frame.size();
    }
}

QImage MediaVideoPlayer::currentFrame() const
{
    if (!m_frameConverted) {
        m_frameImage = imageOf(m_frame);
        m_frameConverted = true;
    }
    return m_frameImage;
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
        // The target lay past the last frame: the seek lands on the frame shown.
        m_seekGiveUpTimer.stop();
        m_inFlightUs.reset();
        m_waitingUs.reset();
        settleSeeks(true);
    }
    if (m_looping && m_playing) {
        issueSeek(0);
        toPipeline([](QMediaPlayer& player) { player.play(); });
        emitTick();
        return;
    }
    m_playing = false;
    m_atEnd = true;
    m_tickTimer.stop();
    emitTick();
}

void MediaVideoPlayer::emitTick()
{
    if (m_playing) {
        m_tickTimer.start();
    }
    emit tick();
}

qint64 MediaVideoPlayer::frameTimeUs(const QVideoFrame& frame) const
{
    qint64 startUs = frame.startTime();
    if (startUs < 0) {
        return m_player->position() * 1000 - m_baseUs;
    }
    // The first frame after a seek is cut at the seek position: its start is then the seek
    // position, not the frame's own time. Its end is not cut.
    const qint64 intervalUs = knownFrameIntervalUs();
    const qint64 endUs = frame.endTime();
    if (intervalUs > 0 && endUs > startUs && endUs - startUs < intervalUs - 100) {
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
    const qint64 lastUs =
        m_durationUs > 0 ? std::max<qint64>(firstUs, m_durationUs - m_baseUs - 1000) : std::max(firstUs, targetUs);
    return std::clamp<qint64>(targetUs, firstUs, lastUs);
}

qint64 MediaVideoPlayer::knownFrameIntervalUs() const
{
    const double rate = m_player->metaData().value(QMediaMetaData::VideoFrameRate).toDouble();
    return rate > 1.0 ? std::llround(1e6 / rate) : m_firstFrameSpanUs;
}

qint64 MediaVideoPlayer::frameIntervalUs() const
{
    const qint64 knownUs = knownFrameIntervalUs();
    return knownUs > 0 ? knownUs : std::llround(1e6 / kDefaultFrameRate);
}

} // namespace platform
