// Start-up: from starting the built program to its first painted sign-in screen, for a new user
// (an empty data folder each time), beside the anchor measured in the same run: a bare Qt Widgets
// program (bench/support/bare_qt_window.cpp) to its first painted window. Goal: at most 1.5 times
// the anchor.
//
// Both programs are real processes on a real X display; the benchmark watches the screen (one
// column of pixels through its middle) until the sign-in button's blue (0x2196F3) shows, which the
// sign-in screen paints with its button and the anchor with its whole window. Each iteration
// starts the anchor and then Gridwright, one after the other; the figure is Gridwright's time
// (wall time, measured here and handed over as manual time), the counters give both means and
// their ratio, and both medians and theirs. Run it on an X server of its own, for example:
//
//   QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x800x24" build/bin/startup_bench

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSignInBlue = 0xFF2196F3;
constexpr int kFirstPaintTimeoutMs = 30000;

// Whether the blue shows anywhere in the screen's middle column.
bool blueOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen->geometry();
    const QImage column = screen->grabWindow(0, bounds.center().x(), 0, 1, bounds.height()).toImage();
    for (int y = 0; y < column.height(); ++y) {
        if (column.pixel(0, y) == kSignInBlue) {
            return true;
        }
    }
    return false;
}

// Starts the program and answers the milliseconds until the blue showed; nothing on a time-out.
// The program is ended afterwards and the screen is clear again when this returns.
std::optional<double> msToFirstPaint(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    QElapsedTimer clock;
    clock.start();
    process.start();
    std::optional<double> shownMs;
    while (clock.elapsed() < kFirstPaintTimeoutMs && process.state() != QProcess::NotRunning) {
        if (blueOnScreen()) {
            shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    process.kill();
    process.waitForFinished(10000);
    QElapsedTimer clearing;
    clearing.start();
    while (blueOnScreen() && clearing.elapsed() < 5000) {
        QThread::msleep(5);
    }
    return shownMs;
}

void BM_StartupToSignInScreen(benchmark::State& state)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        state.SkipWithError("needs an X display: run with QT_QPA_PLATFORM=xcb under xvfb-run");
        return;
    }
    const QString gridwright = QCoreApplication::applicationDirPath() + u"/Gridwright"_s;
    const QString bare = QCoreApplication::applicationDirPath() + u"/bare_qt_window"_s;
    const auto newUserEnvironment = [](const QTemporaryDir& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        return environment;
    };
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    {
        // Warm the file cache for both, untimed.
        QTemporaryDir warmHome;
        (void)msToFirstPaint(bare, plain);
        (void)msToFirstPaint(gridwright, newUserEnvironment(warmHome));
    }
    double bareTotalMs = 0;
    double gridwrightTotalMs = 0;
    int runs = 0;
    std::vector<double> bareMs;
    std::vector<double> gridwrightMs;
    for (auto _ : state) {
        QTemporaryDir home;
        const std::optional<double> anchorMs = msToFirstPaint(bare, plain);
        const std::optional<double> signInMs = msToFirstPaint(gridwright, newUserEnvironment(home));
        if (!anchorMs || !signInMs) {
            state.SkipWithError("a program did not paint within 30 s");
            return;
        }
        state.SetIterationTime(*signInMs / 1000.0);
        bareTotalMs += *anchorMs;
        gridwrightTotalMs += *signInMs;
        bareMs.push_back(*anchorMs);
        gridwrightMs.push_back(*signInMs);
        ++runs;
    }
    if (runs > 0) {
        state.counters["gridwright_ms"] = gridwrightTotalMs / runs;
        state.counters["bare_qt_window_ms"] = bareTotalMs / runs;
        state.counters["ratio"] = gridwrightTotalMs / bareTotalMs;
        // The same from the medians: one start held up by the machine (a disk sync that takes
        // tens of milliseconds) moves a mean of a few starts more than the program does.
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            const size_t middle = values.size() / 2;
            return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
        };
        state.counters["gridwright_median_ms"] = median(gridwrightMs);
        state.counters["bare_qt_window_median_ms"] = median(bareMs);
        state.counters["median_ratio"] = median(gridwrightMs) / median(bareMs);
    }
}
BENCHMARK(BM_StartupToSignInScreen)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

} // namespace
