/*
 * Carries out the recording calls by moving work between threads: handle takes a call on the main
 * thread, work on m_state goes to m_queue through onQueue, and the answer comes back through
 * onMain. A start makes this trip twice, from startSession to continueStart to completeStart, and
 * the token shows at each return whether it is still wanted. m_start, m_capture and the window's
 * state are touched on the main thread, m_state's session and takes on the queue thread;
 * m_counters is shared by both and atomic.
 */
#include "film_take_recorder.h"

#include <host/channel_arguments.h>
#include <host/dbus_idle_inhibitor.h>
#include <host/microphone_input.h>
#include <host/take_file_location.h>
#include <host/take_finisher.h>
#include <host/window_capture.h>

#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#include <chrono>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace host {
namespace {

const QString kKeepAwakeReason = u"Recording a teach tape"_s;

void answer(const std::shared_ptr<engine::MethodResult>& result, const engine::MethodOutcome& outcome)
{
    if (outcome.isSuccess()) {
        result->success(outcome.value);
    } else {
        result->error(outcome.code, outcome.message);
    }
}

// Only differences between these values mean something. The default microphone and the capture
// read this same clock, so sound and frames share one time line.
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FilmTakeRecorder::Dependencies FilmTakeRecorder::defaultDependencies()
{
    Dependencies dependencies;
    dependencies.takesFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/film_takes"_s;
    dependencies.makeAudioInput = [] { return std::make_unique<MicrophoneInput>(&steadyNanoseconds); };
    dependencies.idleInhibitor = std::make_unique<DBusIdleInhibitor>();
    dependencies.monotonicNs = &steadyNanoseconds;
    return dependencies;
}

// m_state is built from m_dependencies and m_counters, which works because the class declares both
// before it.
FilmTakeRecorder::FilmTakeRecorder(QWidget* window, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_dependencies(std::move(dependencies)),
      m_state(std::make_unique<TakeQueue>(m_dependencies.makeAudioInput, m_counters))
{
    if (!m_dependencies.monotonicNs) {
        m_dependencies.monotonicNs = &steadyNanoseconds;
    }
}

FilmTakeRecorder::~FilmTakeRecorder()
{
    // Deleted at once, not by deleteLater, because its frame callback uses this object. With it
    // gone no new frame is queued behind the closing of the session.
    delete m_capture;
    m_capture = nullptr;
    // The queue abandons an open take and stops the microphone on its own thread, where the
    // microphone lives.
    TakeQueue* state = m_state.get();
    m_queue.runAndWait([state] { state->closeSession(); });
    // Called directly, since work queued with onMain would no longer run.
    endKeepAwake();
    exitImmersive();
}

FilmTakeRecorder::Statistics FilmTakeRecorder::statistics() const
{
    return {m_counters.framesCaptured.load(), m_counters.framesDropped.load(), m_counters.framesEncoded.load()};
}

void FilmTakeRecorder::onQueue(std::function<void()> work)
{
    m_queue.post(std::move(work));
}

void FilmTakeRecorder::onMain(std::function<void()> work)
{
    // Queued even when called on the main thread, so the work runs in a later turn of the event
    // loop, and is dropped if the recorder is destroyed first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void FilmTakeRecorder::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const QVariantMap arguments = call.argumentMap();
    // Shared, because the answer is captured in std::function objects, which have to be copyable.
    SharedResult shared(std::move(result));
    const QString& method = call.method;
    if (method == u"isAvailable"_s) {
        shared->success(true);
    } else if (method == u"isSessionActive"_s) {
        askQueue(shared, [](const TakeQueue& state) { return state.isSessionActive(); });
    } else if (method == u"isRecording"_s) {
        askQueue(shared, [](const TakeQueue& state) { return state.isRecording(); });
    } else if (method == u"startSession"_s) {
        startSession(ChannelArguments::boolean(arguments, u"micEnabled"_s).value_or(true),
                     ChannelArguments::text(arguments, u"stage"_s).value_or(QString()), shared);
    } else if (method == u"stopSession"_s) {
        stopSession(shared);
    } else if (method == u"startTake"_s) {
        const std::optional<QString> path = ChannelArguments::text(arguments, u"path"_s);
        if (!path) {
            shared->error(u"bad_args"_s, u"startTake needs path"_s);
            return;
        }
        startTake(*path, shared);
    } else if (method == u"stopTake"_s) {
        stopTake(shared);
    } else if (method == u"discard"_s) {
        discard(ChannelArguments::text(arguments, u"path"_s).value_or(QString()), shared);
    } else if (method == u"setIdleTimerDisabled"_s) {
        setIdleTimerDisabled(ChannelArguments::boolean(arguments, u"disabled"_s).value_or(false));
        shared->success(QVariant());
    } else {
        shared->notImplemented();
    }
}

void FilmTakeRecorder::askQueue(SharedResult result, std::function<bool(const TakeQueue&)> question)
{
    // The bare pointer holds because m_state is declared before m_queue and so destroyed after it.
    TakeQueue* state = m_state.get();
    onQueue([this, state, result = std::move(result), question = std::move(question)]() mutable {
        const bool value = question(*state);
        onMain([result = std::move(result), value] { result->success(value); });
    });
}

// ---- Session -------------------------------------------------------------------------------

void FilmTakeRecorder::startSession(bool micEnabled, const QString& stage, SharedResult result)
{
    // The joining call's own micEnabled and stage are not used; it gets the first call's outcome.
    if (m_start) {
        m_start->results.push_back(std::move(result)); // answered with the start in progress
        return;
    }
    // The token tells starts apart: if start 1 is stopped and start 2 begins before the queue
    // answers, the answer for 1 finds token 2 and is ignored.
    m_start = Start{++m_startCounter, micEnabled, stage, {std::move(result)}};
    TakeQueue* state = m_state.get();
    onQueue([this, state, token = m_start->token] {
        const bool active = state->isSessionActive();
        onMain([this, token, active] { continueStart(token, active); });
    });
}

void FilmTakeRecorder::continueStart(int token, bool alreadyActive)
{
    if (!m_start || m_start->token != token) {
        return; // stopped while it was starting
    }
    if (alreadyActive) {
        for (const SharedResult& result : takeStartResults()) {
            result->success(QVariant()); // the running session stays as it is
        }
        return;
    }
    QWidget* window = hostWindow();
    if (window == nullptr) {
        failStart(u"Couldn't find the Gridwright window"_s);
        return;
    }
    m_micEnabled = m_start->micEnabled;
    // Goes frameless before anything is measured, so the size below is that of the window as
    // recorded.
    enterImmersive(window);
    if (!window->isVisible()) {
        exitImmersive();
        failStart(u"Couldn't find the Gridwright window to record"_s);
        return;
    }
    QWidget* stage = nullptr;
    if (!m_start->stage.isEmpty()) {
        stage = WindowCapture::findPart(window, m_start->stage);
        if (stage == nullptr) {
            exitImmersive();
            failStart(u"Couldn't find the stage to record in the Gridwright window"_s);
            return;
        }
    }
    // The size of what is recorded when the session starts: the stage's, or the window's.
    const QWidget* recorded = stage != nullptr ? stage : window;
    const QSize size = WindowCapture::captureSize(recorded->size(), recorded->devicePixelRatioF());
    // The number goes to both the queue's session and the ended handler, so that captureEnded can
    // tell whether the two belong together.
    const int generation = ++m_sessionGeneration;
    delete m_capture;
    m_capture = new WindowCapture(
        window, size, m_dependencies.pacing, m_dependencies.monotonicNs,
        [this](const QImage& frame, int64_t takenNs) {
            // A frame stays in flight until consumeVideo has returned, so the one being encoded
            // counts too: with five in flight the sixth is dropped. Otherwise a slow encoder would
            // pile up images in memory.
            if (m_counters.framesInFlight.load() >= kMaxQueuedFrames) {
                m_counters.framesDropped.fetch_add(1);
                return false;
            }
            m_counters.framesInFlight.fetch_add(1);
            m_counters.framesCaptured.fetch_add(1);
            TakeQueue* queued = m_state.get();
            onQueue([this, queued, frame, takenNs] {
                queued->consumeVideo(frame, takenNs);
                m_counters.framesInFlight.fetch_sub(1);
            });
            return true;
        },
        this);
    m_capture->recordOnly(stage);
    connect(m_capture, &WindowCapture::ended, this, [this, generation] { captureEnded(generation, QString()); });
    TakeQueue* state = m_state.get();
    // The session is opened before completeStart starts the capture, so the first frame finds it
    // open.
    onQueue([this, state, token, generation, micEnabled = m_micEnabled] {
        state->openSession(generation, micEnabled);
        onMain([this, token] { completeStart(token); });
    });
}

std::vector<FilmTakeRecorder::SharedResult> FilmTakeRecorder::takeStartResults()
{
    // m_start is cleared before the calls are answered, so a start made from within an answer
    // begins anew instead of joining a finished one.
    std::vector<SharedResult> results = m_start ? std::move(m_start->results) : std::vector<SharedResult>();
    m_start.reset();
    return results;
}

void FilmTakeRecorder::completeStart(int token)
{
    // A stop that came while the session was opening has cleared m_start, ended the capture and
    // queued the closing, so nothing is left to do.
    if (!m_start || m_start->token != token) {
        return;
    }
    if (m_capture != nullptr) {
        m_capture->start();
    }
    beginKeepAwake();
    for (const SharedResult& result : takeStartResults()) {
        result->success(QVariant());
    }
}

// Leaves the window as it is: a caller that has made it frameless restores it first.
void FilmTakeRecorder::failStart(const QString& message)
{
    for (const SharedResult& result : takeStartResults()) {
        result->error(u"start_failed"_s, message);
    }
}

void FilmTakeRecorder::stopSession(SharedResult result)
{
    if (m_start) {
        failStart(u"The recording session was stopped before it started"_s);
    }
    // Ended first, so that no new frame is queued after closeSession.
    endCapture();
    TakeQueue* state = m_state.get();
    onQueue([this, state, result = std::move(result)]() mutable {
        state->closeSession();
        onMain([this, result = std::move(result)] {
            endKeepAwake();
            exitImmersive();
            result->success(QVariant());
        });
    });
}

void FilmTakeRecorder::captureEnded(int generation, const QString& error)
{
    TakeQueue* state = m_state.get();
    onQueue([this, state, generation, error] {
        // Empty for another generation's report, otherwise whether a take was open. That picks the
        // message: "Recording stopped: the screen capture ended", or just "the screen capture
        // ended".
        const std::optional<bool> takeWasOpen = state->captureEnded(generation);
        if (!takeWasOpen) {
            return; // a late report of an earlier session
        }
        onMain([this, generation, error, takeWasOpen] {
            // A new start may have replaced m_capture while the queue was asked; the later capture
            // must keep running.
            if (generation == m_sessionGeneration) {
                endCapture();
            }
            endKeepAwake();
            exitImmersive();
            const QString message = error.isEmpty() ? u"the screen capture ended"_s : error;
            emitEvent(u"captureEnded"_s, *takeWasOpen ? u"Recording stopped: "_s + message : message);
        });
    });
}

void FilmTakeRecorder::endCapture()
{
    if (m_capture != nullptr) {
        m_capture->stop();
        // Deletion waits for the event loop, but the pointer is cleared now, so startTake,
        // stopTake and completeStart see at once that there is no capture.
        m_capture->deleteLater();
        m_capture = nullptr;
    }
}

// ---- Takes ---------------------------------------------------------------------------------

void FilmTakeRecorder::startTake(const QString& path, SharedResult result)
{
    const MediaResult<QString> location = TakeFileLocation::check(path, m_dependencies.takesFolder);
    if (!location) {
        result->error(u"bad_args"_s, location.error());
        return;
    }
    TakeQueue* state = m_state.get();
    onQueue([this, state, finalPath = location.value(), path, result = std::move(result)]() mutable {
        const engine::MethodOutcome outcome = state->startTake(finalPath, path);
        onMain([this, result = std::move(result), outcome] {
            // The take begins with the window as it is now, not at its next change.
            if (outcome.isSuccess() && m_capture != nullptr) {
                m_capture->requestFrame();
            }
            answer(result, outcome);
        });
    });
}

void FilmTakeRecorder::stopTake(SharedResult result)
{
    TakeQueue* state = m_state.get();
    // A take that has begun ends with the window as it is now, so that a still picture at its end
    // lasts until the stop instead of ending the video at the last change.
    if (m_capture != nullptr && m_capture->isRunning()) {
        const int64_t now = m_dependencies.monotonicNs();
        // Rendered here because widgets may be painted only on the main thread. This frame skips
        // the in-flight limit, so it isn't dropped, and is posted ahead of stopTake, so it still
        // reaches the open take.
        onQueue([state, frame = m_capture->renderFrame(), now] { state->consumeClosingFrame(frame, now); });
    }
    onQueue([this, state, result = std::move(result)]() mutable {
        TakeQueue::Stop stop = state->stopTake();
        // An answer means there is no file left to finish; otherwise the writer leaves the queue
        // with the take's paths.
        if (stop.answer) {
            onMain([result = std::move(result), outcome = *stop.answer] { answer(result, outcome); });
            return;
        }
        // std::function needs a copyable callable: the writer travels in a shared holder.
        auto writer = std::make_shared<std::unique_ptr<TakeWriter>>(std::move(stop.writer));
        // The queue thread is free for the next take while the finisher completes this file.
        m_finisher.post([this, writer, finalPath = stop.finalPath, answeredPath = stop.answeredPath,
                         result = std::move(result)]() mutable {
            const engine::MethodOutcome outcome = TakeFinisher::finish(std::move(*writer), finalPath, answeredPath);
            onMain([result = std::move(result), outcome] { answer(result, outcome); });
        });
    });
}

void FilmTakeRecorder::discard(const QString& path, SharedResult result)
{
    if (path.isEmpty()) {
        result->success(QVariant());
        return;
    }
    const MediaResult<QString> location = TakeFileLocation::check(path, m_dependencies.takesFolder);
    if (!location) {
        result->error(u"bad_args"_s, location.error());
        return;
    }
    // The outcome isn't looked at: a file that is already gone counts as discarded.
    QFile::remove(location.value());
    result->success(QVariant());
}

// ---- Keep-awake and the window's look ------------------------------------------------------

void FilmTakeRecorder::setIdleTimerDisabled(bool disabled)
{
    if (disabled) {
        beginKeepAwake();
    } else {
        endKeepAwake();
    }
}

void FilmTakeRecorder::beginKeepAwake()
{
    // Sessions and setIdleTimerDisabled share this one flag, which is no counter: two begins reach
    // the inhibitor once, and the first end releases it for both.
    if (m_sleepActivity) {
        return;
    }
    m_sleepActivity = true;
    if (m_dependencies.idleInhibitor) {
        m_dependencies.idleInhibitor->begin(kKeepAwakeReason);
    }
}

void FilmTakeRecorder::endKeepAwake()
{
    if (!m_sleepActivity) {
        return;
    }
    m_sleepActivity = false;
    if (m_dependencies.idleInhibitor) {
        m_dependencies.idleInhibitor->end();
    }
}

void FilmTakeRecorder::enterImmersive(QWidget* window)
{
    // A second call would save the frameless flags as the ones to restore.
    if (m_immersiveWindow || window == nullptr) {
        return;
    }
    m_immersiveWindow = window;
    m_savedFlags = window->windowFlags();
    m_savedGeometry = window->geometry();
    // Changing window flags hides a visible window, so its visibility is read first and it is
    // placed and shown again afterwards.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (visible) {
        window->setGeometry(m_savedGeometry);
        window->show();
    }
}

void FilmTakeRecorder::exitImmersive()
{
    if (!m_immersiveWindow) {
        return;
    }
    // Cleared before the window is touched, so a repeated call does nothing. A window destroyed
    // meanwhile has already emptied the QPointer, and the return above is taken.
    QWidget* window = std::exchange(m_immersiveWindow, nullptr);
    const bool visible = window->isVisible();
    window->setWindowFlags(m_savedFlags);
    if (visible) {
        window->setGeometry(m_savedGeometry);
        window->show();
    }
}

QWidget* FilmTakeRecorder::hostWindow() const
{
    if (m_window) {
        return m_window;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->inherits("host::MainHostWindow")) {
            return window;
        }
    }
    // The last resort may be a hidden window, which continueStart refuses.
    return windows.isEmpty() ? nullptr : windows.first();
}

void FilmTakeRecorder::emitEvent(const QString& kind, const QString& message)
{
    if (m_channel == nullptr) {
        return;
    }
    onMain([this, kind, message] {
        // Asked again, because setChannel may have cleared the channel before this runs.
        if (m_channel != nullptr) {
            m_channel->invokeMethod(u"recordEvent"_s, QVariantMap{{u"kind"_s, kind}, {u"message"_s, message}});
        }
    });
}

} // namespace host
