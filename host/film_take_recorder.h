#pragma once

#include <host/audio_input.h>
#include <host/frame_pacer.h>
#include <host/idle_inhibitor.h>
#include <host/take_queue.h>
#include <host/worker_thread.h>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace engine {
struct MethodCall;
class MethodChannel;
class MethodResult;
} // namespace engine

namespace host {

class WindowCapture;

// Records narrated takes of the host's window for the application, over the channel
// "gridwright/film_record": a session captures the window (WindowCapture, on the main thread) and
// the microphone; takes inside it are MP4 files at paths the application chooses, inside its
// film_takes folder.
//
// Calls arrive and are answered on the main thread. Session and take state belong to TakeQueue on
// the queue thread "com.gridwright.film.record", where frames and samples are encoded; a finished
// take is completed on "gridwright.film.take-finish", so the window never waits for a file to be
// written. Each session start gets a generation number: a second start while one is starting joins
// it, and a stop report of an earlier session's capture changes nothing. While a session runs the
// window is frameless (its immersive look) and the display is kept awake.
//
// "startSession" may name, under "stage", the object name of a widget inside the window: the
// session then records that widget alone (WindowCapture::recordOnly), at its size, so that a take
// shows what the application stages in it and none of the controls around or over it. Without the
// key the whole window is recorded; a stage that is not there fails the start.
class FilmTakeRecorder : public QObject {
    Q_OBJECT
public:
    // Frames waiting for the queue beyond this are dropped and counted.
    static constexpr int kMaxQueuedFrames = 5;

    struct Dependencies {
        QString takesFolder;
        std::function<std::unique_ptr<AudioInput>()> makeAudioInput; // called on the queue thread
        std::unique_ptr<IdleInhibitor> idleInhibitor;
        std::function<int64_t()> monotonicNs;
        FramePacer::Timing pacing;
    };

    struct Statistics {
        int64_t framesCaptured = 0;
        int64_t framesDropped = 0;
        int64_t framesEncoded = 0;
    };

    // The running host's: the data folder's film_takes, the default microphone, the desktop's
    // idle-inhibit service and the steady clock.
    static Dependencies defaultDependencies();

    FilmTakeRecorder(QWidget* window, Dependencies dependencies, QObject* parent = nullptr);
    ~FilmTakeRecorder() override;

    // The channel on which "recordEvent" is sent.
    void setChannel(engine::MethodChannel* channel) { m_channel = channel; }

    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    // The capture of session generation stopped by itself (error empty when it gave none).
    void captureEnded(int generation, const QString& error);
    // The generation of the current (or last) session.
    int sessionGeneration() const { return m_sessionGeneration; }

    Statistics statistics() const;

private:
    using SharedResult = std::shared_ptr<engine::MethodResult>;

    struct Start {
        int token = 0;
        bool micEnabled = true;
        // The object name of the part of the window the session records; empty: the whole window.
        QString stage;
        std::vector<SharedResult> results;
    };

    void startSession(bool micEnabled, const QString& stage, SharedResult result);
    void continueStart(int token, bool alreadyActive);
    void completeStart(int token);
    void failStart(const QString& message);
    // The calls waiting for the start in progress, which ends here.
    std::vector<SharedResult> takeStartResults();
    void stopSession(SharedResult result);
    void startTake(const QString& path, SharedResult result);
    void stopTake(SharedResult result);
    void discard(const QString& path, SharedResult result);
    void setIdleTimerDisabled(bool disabled);
    void askQueue(SharedResult result, std::function<bool(const TakeQueue&)> question);

    void endCapture();
    void beginKeepAwake();
    void endKeepAwake();
    void enterImmersive(QWidget* window);
    void exitImmersive();
    QWidget* hostWindow() const;
    void emitEvent(const QString& kind, const QString& message);
    // Runs work on the queue thread; its answer, if any, is delivered on the main thread.
    void onQueue(std::function<void()> work);
    void onMain(std::function<void()> work);

    QPointer<QWidget> m_window;
    Dependencies m_dependencies;
    engine::MethodChannel* m_channel = nullptr;

    std::optional<Start> m_start;
    int m_startCounter = 0;
    int m_sessionGeneration = 0;
    bool m_micEnabled = true;
    WindowCapture* m_capture = nullptr;
    bool m_sleepActivity = false;

    QPointer<QWidget> m_immersiveWindow;
    Qt::WindowFlags m_savedFlags;
    QRect m_savedGeometry;

    TakeQueue::Counters m_counters;
    std::unique_ptr<TakeQueue> m_state;
    // The queue hands takes to the finisher, so the finisher outlives it; both are joined before
    // the state they work on goes away.
    WorkerThread m_finisher{QStringLiteral("gridwright.film.take-finish")};
    WorkerThread m_queue{QStringLiteral("com.gridwright.film.record")};
};

} // namespace host
