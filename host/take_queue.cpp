/*
 * Keeps a recording session and its current take in step with the frames and sound that arrive.
 * startTake() arms a writer; the first frame through consumeVideo() adds the video track and
 * starts the timeline, and sound counts from then on. stopTake() hands a take with frames to the
 * caller for completion, while closing the session or destroying the queue discards it. The
 * methods share m_writer without a lock, so they must run one at a time.
 */
#include "take_queue.h"

#include <host/media/take_writer.h>
#include <host/take_file_location.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace host {

TakeQueue::TakeQueue(std::function<std::unique_ptr<AudioInput>()> makeAudioInput, Counters& counters)
    : m_makeAudioInput(std::move(makeAudioInput)), m_counters(counters)
{
}

TakeQueue::~TakeQueue()
{
    // The microphone's callback holds this, so it has to be stopped before the members go.
    abandonTake();
    stopMicrophone();
}

void TakeQueue::openSession(int generation, bool micEnabled)
{
    m_sessionActive = true;
    m_generation = generation;
    if (micEnabled && m_makeAudioInput) {
        m_microphone = m_makeAudioInput();
        // Without a device the session records a silent sound track and reports nothing.
        if (m_microphone
            && !m_microphone->start([this](const float* samples, int count, int64_t firstSampleNs) {
                   consumeAudio(samples, count, firstSampleNs);
               })) {
            m_microphone.reset();
        }
    }
}

bool TakeQueue::closeSession()
{
    // The take goes first, so samples delivered while the microphone stops find no writer.
    abandonTake();
    const bool wasActive = m_sessionActive;
    m_sessionActive = false;
    stopMicrophone();
    return wasActive;
}

std::optional<bool> TakeQueue::captureEnded(int generation)
{
    if (!m_sessionActive || generation != m_generation) {
        return std::nullopt;
    }
    // Read before closeSession(), which resets m_writer.
    const bool takeWasOpen = m_writer != nullptr;
    closeSession();
    return takeWasOpen;
}

engine::MethodOutcome TakeQueue::startTake(const QString& finalPath, const QString& answeredPath)
{
    if (!m_sessionActive) {
        return engine::MethodOutcome::error(u"no_session"_s, u"Start the recording session first"_s);
    }
    if (m_writer) {
        return engine::MethodOutcome::error(u"busy"_s, u"A take is already recording"_s);
    }
    // An earlier take of this name goes now, and so does a leftover partial file, because
    // TakeWriter::open() fails when its file exists.
    QFile::remove(finalPath);
    const QString partial = TakeFileLocation::partialPath(finalPath);
    QFile::remove(partial);
    auto opened = TakeWriter::open(partial);
    if (!opened) {
        return engine::MethodOutcome::error(u"writer_failed"_s, opened.error());
    }
    m_writer = std::move(opened).value();
    m_takePath = finalPath;
    m_answeredPath = answeredPath;
    return engine::MethodOutcome::success(QVariant());
}

TakeQueue::Stop TakeQueue::stopTake()
{
    Stop stop;
    if (!m_writer) {
        stop.answer = engine::MethodOutcome::error(u"no_take"_s, u"Nothing is being recorded"_s);
        return stop;
    }
    // Moving the writer out lets the next startTake() succeed while the caller still completes
    // this take.
    std::unique_ptr<TakeWriter> writer = std::move(m_writer);
    const QString finalPath = std::exchange(m_takePath, QString());
    const QString answeredPath = std::exchange(m_answeredPath, QString());
    // An armed take that got no frame has nothing to finish, so it is removed and answered here,
    // and stop.writer stays null.
    if (!writer->isStarted() || writer->framesWritten() == 0) {
        writer->cancel();
        QFile::remove(finalPath);
        stop.answer = engine::MethodOutcome::error(u"empty"_s, u"No frames were captured — try again"_s);
        return stop;
    }
    stop.writer = std::move(writer);
    stop.finalPath = finalPath;
    stop.answeredPath = answeredPath;
    return stop;
}

void TakeQueue::abandonTake()
{
    if (!m_writer) {
        return;
    }
    m_writer->cancel();
    m_writer.reset();
    QFile::remove(m_takePath);
    m_takePath.clear();
    m_answeredPath.clear();
}

void TakeQueue::stopMicrophone()
{
    if (m_microphone) {
        m_microphone->stop();
        m_microphone.reset();
    }
}

void TakeQueue::consumeVideo(const QImage& frame, int64_t takenNs)
{
    if (!m_writer || !m_writer->failure().isEmpty()) {
        return;
    }
    // The first frame fixes the video's size, and its time becomes the start of the timeline. The
    // track has to be added before start().
    if (!m_writer->hasVideo() && !m_writer->addVideo(frame.size())) {
        return; // the take stays armed; stopping it answers "empty"
    }
    if (!m_writer->isStarted() && !m_writer->start(takenNs)) {
        return;
    }
    m_writer->appendVideo(frame, takenNs);
    // Without a microphone nothing else feeds the sound track, so silence is added up to each
    // frame's time.
    if (!m_microphone) {
        m_writer->padAudioTo(takenNs);
    }
    // Relaxed order is enough for a counter that publishes no other data.
    m_counters.framesEncoded.fetch_add(1, std::memory_order_relaxed);
}

void TakeQueue::consumeClosingFrame(const QImage& frame, int64_t takenNs)
{
    // A picture no later than the last frame is skipped, so time never runs backwards. It can't
    // begin a take either, so stopTake() still answers "empty" for one without frames.
    if (m_writer && m_writer->isStarted() && takenNs > m_writer->lastFrameNs()) {
        consumeVideo(frame, takenNs);
    }
}

void TakeQueue::consumeAudio(const float* samples, int count, int64_t firstSampleNs)
{
    // Sound from before the first frame has no place on the timeline and is dropped.
    if (m_writer && m_writer->isStarted()) {
        m_writer->appendAudio(samples, count, firstSampleNs);
    }
}

} // namespace host
