// From stopping a take to its preview playing, and the anchor: a cold open of the same local file.
//
// The take is a 60 s MP4 (1280 x 800 at 30 fps, H.264 and AAC, as the host writes takes). The
// recorder figure runs the take recorder's controller over the real record channel, whose host end
// answers "stopTake" with a fresh copy of that file, and measures the wall time from the stop key
// to the preview player showing its second frame (aim: at most 1.5 x the anchor and under 1 s). The anchor makes a
// player of the same plug-in, opens the same file and plays it to its second frame. Both report the median of their
// iterations (wall time, in milliseconds) and the load average of the run.

#include <app/controllers/film/take_recorder_controller.h>
#include <app/services/video_player_library.h>

#include <bench/support/bench_media.h>

#include <engine/engine_messenger.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIterations = 7;

const QString& take60s()
{
    static const QString path = [] {
        const QString folder = QDir::temp().filePath(u"gridwright_bench"_s);
        QDir().mkpath(folder);
        const QString file = folder + u"/take_60s_1280x800.mp4"_s;
        if (!QFileInfo::exists(file)
            && !bench_media::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=1280x800:rate=30:duration=60"_s,
                                        u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=60"_s,
                                        u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-pix_fmt"_s,
                                        u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-movflags"_s, u"+faststart"_s, file})) {
            return QString();
        }
        return file;
    }();
    return path;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Playing, with a frame after the first on screen.
bool isMoving(const platform::VideoPlayer& player)
{
    return player.isPlaying() && player.position() > 0.03;
}

double loadAverage()
{
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(file);
    }
    return load;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The host's end of the record channel: takes are copies of the 60 s file in the takes folder.
class BenchRecordHost {
public:
    explicit BenchRecordHost(QString takesFolder)
        : m_channel(m_messenger.hostSide(), QString::fromUtf16(FilmTakeRecorder::kChannel)),
          m_takesFolder(std::move(takesFolder))
    {
        m_channel.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == u"startTake"_s) {
                m_open = call.argumentMap().value(u"path"_s).toString();
            } else if (call.method == u"stopTake"_s) {
                QFile::copy(take60s(), m_open);
                result->success(QVariantMap{{u"path"_s, m_open},
                                            {u"durationSec"_s, 60.0},
                                            {u"sizeBytes"_s, QFileInfo(m_open).size()}});
                return;
            } else if (call.method == u"discard"_s) {
                QFile::remove(call.argumentMap().value(u"path"_s).toString());
            }
            result->success();
        });
    }
    engine::BinaryMessenger& appSide() { return m_messenger.appSide(); }

private:
    engine::EngineMessenger m_messenger;
    engine::MethodChannel m_channel;
    QString m_takesFolder;
    QString m_open;
};

void BM_TakeStopToPreviewPlaying(benchmark::State& state)
{
    if (take60s().isEmpty()) {
        state.SkipWithError("the take could not be made");
        return;
    }
    bench_media::warmCache(take60s());
    QTemporaryDir documents;
    BenchRecordHost host(documents.filePath(u"film_takes"_s));
    FilmTakeRecorder::installHostCallHandler(host.appSide());
    std::vector<double> times;
    for (auto _ : state) {
        TapeSection section{u"s1"_s, u"Install"_s, {}};
        FilmTape tape;
        tape.id = u"tape1"_s;
        tape.sections = {section};
        TakeRecorderController::Dependencies d;
        d.teamId = u"team1"_s;
        d.tape = tape;
        d.items = recorderItems(tape, {}, u"s1"_s);
        FilmTakeRecorder::Dependencies r;
        r.messenger = &host.appSide();
        r.makePlayer = VideoPlayerLibrary::factory();
        const QString folder = documents.path();
        r.documentsDirectory = [folder]() -> QCoro::Task<QString> { co_return folder; };
        d.recorder = std::make_shared<FilmTakeRecorder>(std::move(r));
        TakeRecorderController controller(std::move(d));
        controller.start();
        if (!waitFor([&] { return controller.phase() == TakeRecorderController::Phase::recording; }, 10000)) {
            state.SkipWithError("the take did not start");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        controller.recordKey();
        const bool playing = waitFor(
            [&] { return controller.previewPlayer() != nullptr && isMoving(*controller.previewPlayer()); }, 20000);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!playing) {
            state.SkipWithError("the preview did not play");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        controller.retake();
        waitFor([&] { return controller.phase() == TakeRecorderController::Phase::idle; }, 10000);
        controller.dispose();
    }
    FilmTakeRecorder::captureEndedListener() = nullptr;
    state.counters["median_ms"] = median(times);
    state.counters["aim_ms"] = 1000.0;
    state.counters["load_avg"] = loadAverage();
}
BENCHMARK(BM_TakeStopToPreviewPlaying)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

void BM_TakeColdOpenLocalFileAnchor(benchmark::State& state)
{
    if (take60s().isEmpty()) {
        state.SkipWithError("the take could not be made");
        return;
    }
    bench_media::warmCache(take60s());
    const platform::VideoPlayerFactory makePlayer = VideoPlayerLibrary::factory();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<platform::VideoPlayer> player = makePlayer();
        platform::VideoPlayer* opening = player.get();
        bool opened = false;
        bool answered = false;
        auto open = [](platform::VideoPlayer* p, bool* ok, bool* done) -> QCoro::Task<void> {
            *ok = co_await p->open(QUrl::fromLocalFile(take60s()));
            *done = true;
        };
        open(opening, &opened, &answered);
        waitFor([&] { return answered; }, 20000);
        if (!opened) {
            state.SkipWithError("the file did not open");
            return;
        }
        player->play();
        waitFor([&] { return isMoving(*player); }, 20000);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    state.counters["median_ms"] = median(times);
    state.counters["load_avg"] = loadAverage();
}
BENCHMARK(BM_TakeColdOpenLocalFileAnchor)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

} // namespace
