// Recording a take of a 1280 x 800 window whose picture changes all the time, for 20 s: frames
// delivered per second (goal: 30 sustained), the CPU time the whole process used per second of
// recording, in cores (goal: at most one), and frames dropped because the queue was full. The
// window's own painting is measured alone first and reported beside it, as is the share of the
// recording beyond that painting.
//
// Anchor, in the same run: the ffmpeg program encoding 600 frames of a 1280 x 800 test pattern
// with the take's H.264 settings (veryfast, zerolatency, 6 Mb/s, key frame every 60 frames, no
// B-frames), as fast as it can: its frames per second and the CPU cores it used.

#include <av/ffmpeg_log.h>
#include <engine/engine_messenger.h>
#include <engine/method_channel.h>
#include <host/film_take_recorder.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>

#include <sys/resource.h>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecordSeconds = 20;
constexpr int kPaintOnlySeconds = 5;

// CPU time of all threads of this process together, so a difference divided by wall time gives
// cores: 30 CPU seconds over 20 s are 1.5. Child processes are not in it.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User plus system time of child processes that have ended and been waited for; a child still
// running adds nothing yet.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a nested event loop, which sleeps between events, so the waiting itself adds next to no CPU
// time to the figures while timers and repaints go on.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A coach's screen in motion: a gradient, forty moving markers and a line of text, repainted at
// 60 Hz.
class BusyWindow : public QWidget {
public:
    BusyWindow()
    {
        resize(1280, 800);
        m_timer.setInterval(16);
        // update() only schedules a paint, so ticks that come before the window gets to repaint
        // merge into one paint showing the latest m_tick.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_tick;
            update();
        });
    }
    void animate() { m_timer.start(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient background(0, 0, width(), height());
        background.setColorAt(0, QColor(20, 90, 40));
        background.setColorAt(1, QColor(40, 140, 60));
        painter.fillRect(rect(), background);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 40; ++i) {
            // Each marker runs one radian ahead of the one before it. The widest orbit, at i = 39,
            // is 590 by 345 around the centre, so with its radius of 18 the marker stays inside
            // 1280 x 800.
            const double t = m_tick * 0.02 + i;
            const QPointF at(width() / 2 + std::cos(t * 0.7) * (200 + i * 10), height() / 2 + std::sin(t) * (150 + i * 5));
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 220, 240));
            painter.drawEllipse(at, 18, 18);
        }
        painter.setPen(Qt::white);
        painter.drawText(QPoint(40, 60), u"Play %1 — trips right, 22 zone"_s.arg(m_tick));
    }

private:
    QTimer m_timer;
    int m_tick = 0;
};

// Turns the asynchronous channel call into a blocking one: events are handled here until the reply
// callback fills `outcome`. The result is empty when no reply came within 30 s.
std::optional<engine::MethodOutcome> call(engine::MethodChannel& channel, const QString& method,
                                          const QVariant& arguments = {})
{
    std::optional<engine::MethodOutcome> outcome;
    channel.invokeMethod(method, arguments, [&](const engine::MethodOutcome& o) { outcome = o; });
    QElapsedTimer waited;
    waited.start();
    while (!outcome && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return outcome;
}

// Measures the painting first, before a recorder exists, and then the recording with the same
// window still animating, so that the two CPU figures can be subtracted.
void BM_RecordBusyWindow20s(benchmark::State& state)
{
    av::FfmpegLog::install();
    QTemporaryDir takes;
    BusyWindow window;
    window.show();
    window.animate();

    // The window's painting alone.
    runEventLoopFor(500);
    const double paintCpuStart = processCpuSeconds();
    QElapsedTimer paintWall;
    paintWall.start();
    runEventLoopFor(kPaintOnlySeconds * 1000);
    const double paintCores = (processCpuSeconds() - paintCpuStart) / (static_cast<double>(paintWall.nsecsElapsed()) / 1e9);

    host::FilmTakeRecorder::Dependencies dependencies;
    dependencies.takesFolder = takes.filePath(u"film_takes"_s);
    dependencies.monotonicNs = &steadyNanoseconds;
    // Declared before the messenger and the channels, so it is destroyed after them: the handler
    // below holds it by reference.
    host::FilmTakeRecorder recorder(&window, std::move(dependencies));
    engine::EngineMessenger messenger;
    engine::MethodChannel hostChannel(messenger.hostSide(), u"gridwright/film_record"_s);
    // Both channels carry the same name, which is how calls made on the app side reach the handler
    // on the host side.
    engine::MethodChannel appChannel(messenger.appSide(), u"gridwright/film_record"_s);
    hostChannel.setMethodCallHandler([&](const engine::MethodCall& c, std::unique_ptr<engine::MethodResult> r) {
        recorder.handle(c, std::move(r));
    });

    for (auto _ : state) {
        if (!call(appChannel, u"startSession"_s)->isSuccess()) {
            state.SkipWithError("startSession failed");
            return;
        }
        const QString take = takes.filePath(u"film_takes/bench_take.mp4"_s);
        if (!call(appChannel, u"startTake"_s, QVariantMap{{u"path"_s, take}})->isSuccess()) {
            state.SkipWithError("startTake failed");
            return;
        }
        // Read once the take has started and again before it is stopped; the differences leave out
        // the work of starting the take and of finishing its file.
        const host::FilmTakeRecorder::Statistics before = recorder.statistics();
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoopFor(kRecordSeconds * 1000);
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = processCpuSeconds() - cpuStart;
        const host::FilmTakeRecorder::Statistics after = recorder.statistics();
        const auto stopped = call(appChannel, u"stopTake"_s);
        // Ends the session before the result of stopTake is looked at, so it is closed on the
        // failure path too.
        call(appChannel, u"stopSession"_s);
        if (!stopped || !stopped->isSuccess()) {
            state.SkipWithError("stopTake failed");
            return;
        }
        // Only the recorded stretch counts as the iteration's time, not the channel calls around
        // it.
        state.SetIterationTime(seconds);
        state.counters["fps"] = static_cast<double>(after.framesEncoded - before.framesEncoded) / seconds;
        state.counters["cpu_cores"] = cpu / seconds;
        state.counters["cpu_cores_painting_alone"] = paintCores;
        // Takes the painting to cost the same during the recording as alone: 1.1 cores in all less
        // 0.3 for painting leaves 0.8.
        state.counters["cpu_cores_recording"] = cpu / seconds - paintCores;
        state.counters["dropped"] = static_cast<double>(after.framesDropped - before.framesDropped);
        state.counters["take_MB"] = stopped->value.toMap().value(u"sizeBytes"_s).toDouble() / 1e6;
    }
}
BENCHMARK(BM_RecordBusyWindow20s)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_AnchorFfmpegEncode600Frames(benchmark::State& state)
{
    for (auto _ : state) {
        const double cpuStart = childrenCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QProcess ffmpeg;
        // 30 frames a second for 20 s make the 600 frames that the fps figure below divides by.
        // Writing to /dev/null keeps the disk out of the timing.
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"testsrc2=s=1280x800:r=30:d=20"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s,
                      u"-tune"_s, u"zerolatency"_s, u"-b:v"_s, u"6M"_s, u"-g"_s, u"60"_s, u"-bf"_s, u"0"_s,
                      u"-pix_fmt"_s, u"yuv420p"_s, u"-f"_s, u"mp4"_s, u"-y"_s, u"/dev/null"_s});
        // Waits without a time limit; false also when the program could not be started. The
        // child's CPU time shows up in childrenCpuSeconds() only after this wait.
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed (is the ffmpeg program installed?)");
            return;
        }
        // Includes starting the ffmpeg process as well as the encoding.
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["fps"] = 600 / seconds;
        // Encoding runs faster than real time when it can, so this may be well above one: 12 CPU
        // seconds in 4 s are 3 cores. The counter after it gives the CPU seconds undivided, to set
        // against a 20 s recording.
        state.counters["cpu_cores"] = (childrenCpuSeconds() - cpuStart) / seconds;
        state.counters["cpu_seconds_per_20s_of_video"] = childrenCpuSeconds() - cpuStart;
    }
}
BENCHMARK(BM_AnchorFfmpegEncode600Frames)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
