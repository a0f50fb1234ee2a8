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
// their ratio, and both medians and theirs.
//
// BM_ReturningUserStart: a returning user (a guest signed in on an earlier run) from starting the
// program to the first painted mode picker (its flag card's green, 0x34A853), with a flag book of
// 20,000 plays beside the same user with an empty book, started one after the other in each
// iteration; the figure is the big book's time, the counters give both medians and their ratio.
// Goal: at most 1.2 times the empty book.
//
// Run it on an X server of its own, for example:
//
//   QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x800x24" build/bin/startup_bench

#include <bench/support/bench_book.h>
#include <bench/support/bench_backend.h>

#include <platform/auth/auth_service.h>
#include <platform/preferences/sqlite_preferences_store.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSignInBlue = 0xFF2196F3;
constexpr QRgb kFlagGreen = 0xFF34A853;
constexpr int kFirstPaintTimeoutMs = 30000;

// Where the colour shows in the screen's middle column (the sign-in blue), or in every eighth row
// of the screen (any other colour, such as the mode picker's green, which only its cards' icons
// paint); nothing when it does not show.
std::optional<QPoint> findOnScreen(QRgb color)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen->geometry();
    if (color == kSignInBlue) {
        const QImage column = screen->grabWindow(0, bounds.center().x(), 0, 1, bounds.height()).toImage();
        for (int y = 0; y < column.height(); ++y) {
            if (column.pixel(0, y) == color) {
                return QPoint(bounds.center().x(), y);
            }
        }
        return std::nullopt;
    }
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); y += 8) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == color) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

bool colorOnScreen(QRgb color)
{
    return findOnScreen(color).has_value();
}

// Starts the program and answers the milliseconds until the colour showed; nothing on a time-out.
// The program is ended afterwards and the screen is clear again when this returns.
// With `then`, what it answers once the colour showed (given where) is the answer instead.
using AfterShown = std::function<std::optional<double>(QPoint)>;
std::optional<double> msToFirstPaint(const QString& program, const QProcessEnvironment& environment,
                                     QRgb color = kSignInBlue, const AfterShown& then = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    QElapsedTimer clock;
    clock.start();
    process.start();
    std::optional<double> shownMs;
    while (clock.elapsed() < kFirstPaintTimeoutMs && process.state() != QProcess::NotRunning) {
        if (const std::optional<QPoint> where = findOnScreen(color)) {
            shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (then) {
                shownMs = then(*where);
            }
            break;
        }
        QThread::usleep(500);
    }
    process.kill();
    process.waitForFinished(10000);
    QElapsedTimer clearing;
    clearing.start();
    while (colorOnScreen(color) && clearing.elapsed() < 5000) {
        QThread::msleep(5);
    }
    return shownMs;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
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
        state.counters["gridwright_median_ms"] = medianOf(gridwrightMs);
        state.counters["bare_qt_window_median_ms"] = medianOf(bareMs);
        state.counters["median_ratio"] = medianOf(gridwrightMs) / medianOf(bareMs);
    }
}
BENCHMARK(BM_StartupToSignInScreen)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

// A home folder (data and config) of a guest who went through the sign-in on an earlier run, with
// a flag book of `plays` plays stored as the application stores it. Empty text on failure.
QString returningGuestHome(const QTemporaryDir& home, int plays)
{
    const QString data = home.filePath(u"data/Gridwright"_s);
    QString uid;
    {
        QString error;
        std::unique_ptr<platform::CloudApp> cloud = platform::CloudApp::create(bench_backend::options(data), &error);
        if (!cloud) {
            return {};
        }
        uid = QCoro::waitFor(cloud->auth().signInAnonymously()).user.uid;
    }
    platform::SqlitePreferencesStore store(data + u"/preferences.sqlite"_s);
    QList<platform::PreferenceChange> changes;
    changes.append(platform::PreferenceChange::ofList(u"plays_"_s + uid, bench_book::bookElementsOf(plays)));
    changes.append({.key = u"tutorial_completed"_s, .value = platform::PreferenceValue(true)});
    QCoro::waitFor(store.writeBatch(std::move(changes)));
    return uid;
}

// A fresh copy of a prepared home, so that no run finds what an earlier run left.
bool copyHome(const QString& from, const QString& to)
{
    return QProcess::execute(u"cp"_s, {u"-a"_s, from + u"/."_s, to}) == 0;
}

void BM_ReturningUserStart(benchmark::State& state)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        state.SkipWithError("needs an X display: run with QT_QPA_PLATFORM=xcb under xvfb-run");
        return;
    }
    constexpr int kBigBook = 20000;
    const QString gridwright = QCoreApplication::applicationDirPath() + u"/Gridwright"_s;
    QTemporaryDir emptyHome;
    QTemporaryDir bigHome;
    if (returningGuestHome(emptyHome, 0).isEmpty() || returningGuestHome(bigHome, kBigBook).isEmpty()) {
        state.SkipWithError("could not prepare the returning user's data folder");
        return;
    }
    const auto environmentOf = [](const QTemporaryDir& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        return environment;
    };
    const auto startOf = [&](const QTemporaryDir& prepared) -> std::optional<double> {
        QTemporaryDir run;
        if (!copyHome(prepared.path(), run.path())) {
            return std::nullopt;
        }
        return msToFirstPaint(gridwright, environmentOf(run), kFlagGreen);
    };
    // Warm the file cache, untimed.
    (void)startOf(emptyHome);
    (void)startOf(bigHome);
    std::vector<double> emptyMs;
    std::vector<double> bigMs;
    for (auto _ : state) {
        const std::optional<double> empty = startOf(emptyHome);
        const std::optional<double> big = startOf(bigHome);
        if (!empty || !big) {
            state.SkipWithError("the mode picker did not paint within 30 s");
            return;
        }
        state.SetIterationTime(*big / 1000.0);
        emptyMs.push_back(*empty);
        bigMs.push_back(*big);
    }
    if (!bigMs.empty()) {
        state.counters["book_median_ms"] = medianOf(bigMs);
        state.counters["empty_median_ms"] = medianOf(emptyMs);
        state.counters["median_ratio"] = medianOf(bigMs) / medianOf(emptyMs);
    }
}
BENCHMARK(BM_ReturningUserStart)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// Where the screen shows a play thumbnail: a player's disc (the benchmark's plays give every player
// the blue 0x1078D2) lying on the thumbnail's field (its grey 0xE0E0E0 above and below the disc,
// within a few pixels; beside it the plays' other players may stand), which is how the grid's cards
// paint plays. The app's own blue elsewhere (the mode picker's shield, the empty playbook's "+"
// button, the header's icons) lies on the dark page or its tiles, never on the field's grey, so it
// is not taken for a thumbnail. Nothing when none shows.
std::optional<QPoint> findThumbnail(const QImage& screen)
{
    constexpr QRgb kPlayerBlue = 0xFF1078D2;
    constexpr QRgb kFieldGrey = 0xFFE0E0E0;
    // A thumbnail's disc is at least 4 pixels across; the field shows within 12 pixels of it.
    constexpr int kMinDisc = 4;
    constexpr int kReach = 12;
    const auto isFieldAlong = [&](int x, int from, int step) {
        for (int k = 1, y = from; k <= kReach && y >= 0 && y < screen.height(); ++k, y += step) {
            if (screen.pixel(x, y) == kFieldGrey) {
                return true;
            }
        }
        return false;
    };
    for (int y = 0; y < screen.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        int run = 0;
        for (int x = 0; x < screen.width(); ++x) {
            if (line[x] == kPlayerBlue) {
                ++run;
                continue;
            }
            if (run >= kMinDisc) {
                const int middle = x - run / 2 - 1;
                if (isFieldAlong(middle, y - 1, -1) && isFieldAlong(middle, y + 1, 1)) {
                    return QPoint(middle, y);
                }
            }
            run = 0;
        }
    }
    return std::nullopt;
}

// Where the pictures of the moments the benchmarks stop their clocks are kept, to be looked at.
QString picturesFolder()
{
    QString folder = qEnvironmentVariable("GRIDWRIGHT_BENCH_PICTURES");
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(u"gridwright-bench-pictures"_s);
    }
    QDir().mkpath(folder);
    return folder;
}

// Resident memory of a process, in megabytes; nothing when it cannot be read.
std::optional<double> residentMb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            const double kb = line.mid(6).trimmed().split(' ').value(0).toDouble(&ok);
            return ok ? std::optional<double>(kb / 1024.0) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The returning guest's click on the mode picker's flag card, pressed where the card's icon showed:
// the button goes down, then, with the clock started right before it, up. Answers the clock.
QElapsedTimer clickFlagCard(QPoint where)
{
    const QString x = QString::number(where.x());
    const QString y = QString::number(where.y());
    QProcess::execute(u"xdotool"_s, {u"mousemove"_s, x, y, u"sleep"_s, u"0.05"_s, u"mousedown"_s, u"1"_s});
    QThread::msleep(50);
    QElapsedTimer clock;
    // Started before the tool that sends the release: the tool's own start is counted against the
    // program, never in its favour.
    clock.start();
    QProcess::execute(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
    return clock;
}

// The same returning guest with a book of `plays` plays: once the mode picker shows, a click on its
// flag card (at once, while the book may still be loading), from the release of the button to the
// first play thumbnail painted in the playbook's grid (findThumbnail(): a player's disc on a
// thumbnail's field, not the app's blue anywhere on screen). Each iteration keeps the screen it
// stopped at, with the thumbnail found marked, in picturesFolder(), to be looked at. The three
// sizes show whether the wait grows with the book. Goal: within 150 ms at every size.
void BM_FlagClickToFirstThumbnail(benchmark::State& state)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        state.SkipWithError("needs an X display: run with QT_QPA_PLATFORM=xcb under xvfb-run");
        return;
    }
    const int plays = static_cast<int>(state.range(0));
    const QString gridwright = QCoreApplication::applicationDirPath() + u"/Gridwright"_s;
    QTemporaryDir prepared;
    if (returningGuestHome(prepared, plays).isEmpty()) {
        state.SkipWithError("could not prepare the returning user's data folder");
        return;
    }
    const QString pictures = picturesFolder();
    int iteration = 0;
    std::vector<double> grabMs;
    const AfterShown clickFlag = [&](QPoint where) -> std::optional<double> {
        // At once: the book may still be loading, which is the case to measure.
        const QElapsedTimer clock = clickFlagCard(where);
        while (clock.elapsed() < kFirstPaintTimeoutMs) {
            QElapsedTimer grabbing;
            grabbing.start();
            QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
            // The grab's end: the pixels were on screen by then.
            const double atMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            grabMs.push_back(static_cast<double>(grabbing.nsecsElapsed()) / 1e6);
            if (const std::optional<QPoint> thumbnail = findThumbnail(screen)) {
                QPainter marks(&screen);
                marks.setPen(QPen(Qt::red, 2));
                marks.drawEllipse(*thumbnail, 20, 20);
                marks.end();
                screen.save(QDir(pictures).filePath(u"flag_click_%1_plays_%2.png"_s.arg(plays).arg(iteration)));
                return atMs;
            }
            QThread::usleep(500);
        }
        return std::nullopt;
    };
    std::vector<double> clickMs;
    for (auto _ : state) {
        ++iteration;
        QTemporaryDir run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, run.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, run.filePath(u"config"_s));
        const std::optional<double> ms = copyHome(prepared.path(), run.path())
                                             ? msToFirstPaint(gridwright, environment, kFlagGreen, clickFlag)
                                             : std::nullopt;
        if (!ms) {
            state.SkipWithError("no thumbnail painted within 30 s of the click");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
        clickMs.push_back(*ms);
    }
    if (!clickMs.empty()) {
        state.counters["click_median_ms"] = medianOf(clickMs);
        // How finely the clock can stop: one screen grab.
        state.counters["grab_median_ms"] = medianOf(grabMs);
    }
    std::fprintf(stderr, "BM_FlagClickToFirstThumbnail/%d: pictures in %s\n", plays, qPrintable(pictures));
}
BENCHMARK(BM_FlagClickToFirstThumbnail)
    ->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Resident memory of the program idle on the flag playbook screen: the returning guest clicks the
// flag card, then the program is left alone until its resident memory has held still (within
// 1 MB) for 3 s, or 60 s have passed; the figure is that resident size. Each iteration measures an
// empty book and a book of `plays` plays one after the other. Goals: at most 200 MB at 20,000
// plays of 20 players and 10 routes; at most 1.2 times the empty book at 200 plays.
void BM_PlaybookIdleMemory(benchmark::State& state)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        state.SkipWithError("needs an X display: run with QT_QPA_PLATFORM=xcb under xvfb-run");
        return;
    }
    const int plays = static_cast<int>(state.range(0));
    const QString gridwright = QCoreApplication::applicationDirPath() + u"/Gridwright"_s;
    QTemporaryDir emptyHome;
    QTemporaryDir bookHome;
    if (returningGuestHome(emptyHome, 0).isEmpty() || returningGuestHome(bookHome, plays).isEmpty()) {
        state.SkipWithError("could not prepare the returning user's data folder");
        return;
    }
    const auto idleMb = [&](const QTemporaryDir& prepared) -> std::optional<double> {
        QTemporaryDir run;
        if (!copyHome(prepared.path(), run.path())) {
            return std::nullopt;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, run.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, run.filePath(u"config"_s));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProgram(gridwright);
        process.start();
        std::optional<double> settled;
        QElapsedTimer waited;
        waited.start();
        std::optional<QPoint> card;
        while (!card && waited.elapsed() < kFirstPaintTimeoutMs && process.state() != QProcess::NotRunning) {
            card = findOnScreen(kFlagGreen);
            QThread::msleep(5);
        }
        if (card) {
            (void)clickFlagCard(*card);
            double last = -1;
            QElapsedTimer still;
            still.start();
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
                QThread::msleep(200);
                const std::optional<double> now = residentMb(process.processId());
                if (!now) {
                    break;
                }
                if (std::abs(*now - last) > 1.0) {
                    last = *now;
                    still.restart();
                } else if (still.elapsed() >= 3000) {
                    settled = *now;
                    break;
                }
            }
        }
        process.kill();
        process.waitForFinished(10000);
        QElapsedTimer clearing;
        clearing.start();
        while (colorOnScreen(kFlagGreen) && clearing.elapsed() < 5000) {
            QThread::msleep(5);
        }
        return settled;
    };
    std::vector<double> emptyMb;
    std::vector<double> bookMb;
    for (auto _ : state) {
        const std::optional<double> empty = idleMb(emptyHome);
        const std::optional<double> book = plays > 0 ? idleMb(bookHome) : empty;
        if (!empty || !book) {
            state.SkipWithError("the program did not settle on the playbook screen");
            return;
        }
        emptyMb.push_back(*empty);
        bookMb.push_back(*book);
    }
    if (!bookMb.empty()) {
        state.counters["resident_median_mb"] = medianOf(bookMb);
        state.counters["empty_median_mb"] = medianOf(emptyMb);
        state.counters["median_ratio"] = medianOf(bookMb) / medianOf(emptyMb);
    }
}
BENCHMARK(BM_PlaybookIdleMemory)
    ->ArgName("plays")->Arg(0)->Arg(200)->Arg(2000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
