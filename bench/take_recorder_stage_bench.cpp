// A 20 s take while the recorder's stage plays a 1080p30 cut and strokes are drawn over it, beside
// the same playback without a session, in the same run.
//
// The take recorder screen stands in a 1280 x 800 window with a play of the run's published film
// (1080p at 30 fps, streamed over HLS from the embedded backend's video service) as its only item.
// In the take, the host's real capture records that window (and the default microphone: PulseAudio's
// sine source where one is set up, PULSE_SERVER naming it) over the record channel into an MP4; in
// the anchor the host end of the channel answers every call and records nothing. Either way the take
// starts by itself, the film is started with it, and once the film runs a pen draws over it at 60
// moves a second (a new stroke every 2 s) for 20 s, the event loop sleeping between events.
//
// Figures (counters), each iteration being one anchor and one take:
// - take fps: frames of the MP4 in each second of those 20 s (ffprobe's packet timestamps); aim at
//   least 25 in every second (take_fps_min), the median second beside it;
// - stage painted fps: paints of the stage's video surface into the window (while it handles an
//   update request; paints into the capture's image are not counted) that showed a new film frame,
//   per second; aim at least 0.9 x the anchor's (painted_x_anchor); the longest gap between two such
//   paints (painted_gap_ms), aim at most 50 ms; the anchor's beside them;
// - how long after the film was started the first new frame was painted (first_frame_ms, before
//   the measured 20 s, the worst of the iterations), the anchor's beside it;
// - host drops (frames the capture dropped because its queue was full) and frames captured;
// - CPU from /proc: the process's and its main thread's, in cores, with the anchor's;
// - the load average at the end of the run.
// Over several iterations (GRIDWRIGHT_BENCH_ITERATIONS, 3 when unset) the figures are medians, the
// worst second and the longest gap the worst of all. Each run also prints, per iteration, the
// per-second counts, the main thread's time on a processor and waiting for one (schedstat), how
// often its event loop came more than a frame late, the surface's paint times and the busiest
// threads: what to look at when a second falls short.

#include <app/controllers/film/take_recorder_controller.h>
#include <app/screens/film/take_recorder_screen.h>
#include <app/services/film_playback_service.h>
#include <app/services/video_player_library.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/video_surface.h>

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_film_playback.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_window.h>

#include <engine/engine_messenger.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>
#include <host/film_take_recorder.h>

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <optional>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTakeMs = 20'000;
constexpr int kMoveIntervalMs = 16;
constexpr int kMovesPerStroke = 125;
constexpr double kCutStartSec = 60.0;
constexpr double kCutEndSec = 100.0;

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User and system time in seconds from a /proc stat file (fields 14 and 15); -1 when unreadable.
double procCpuSeconds(const QString& statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    const QByteArray line = file.readAll();
    // The command name (field 2) may hold blanks; the fields after it follow its closing bracket.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1.0;
    }
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU seconds of each thread of the process, by thread id, with its name.
QMap<QString, std::pair<QString, double>> threadCpu()
{
    QMap<QString, std::pair<QString, double>> threads;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + u"/comm"_s));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : id;
        threads.insert(id, {name, procCpuSeconds(tasks.filePath(id + u"/stat"_s))});
    }
    return threads;
}

// The busiest threads between two readings, in cores, as "name 0.42, …".
QString busiestThreads(const QMap<QString, std::pair<QString, double>>& before,
                       const QMap<QString, std::pair<QString, double>>& after, double seconds)
{
    QList<std::pair<double, QString>> used;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const double start = before.contains(it.key()) ? before.value(it.key()).second : 0.0;
        used.append({(it->second - start) / seconds, it->first});
    }
    std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, used.size()); ++i) {
        parts.append(used.at(i).second + u" "_s + QString::number(used.at(i).first, 'f', 2));
    }
    return parts.join(u", "_s);
}

// Nanoseconds a thread spent on a processor and waiting for one (/proc/.../schedstat).
std::pair<double, double> schedStat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {0, 0};
    }
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.size() >= 2 ? std::pair<double, double>{fields.at(0).toDouble(), fields.at(1).toDouble()}
                              : std::pair<double, double>{0, 0};
}

// Stalls of the main thread's event loop: a precise 5 ms timer, and how often it came more than
// a frame (33 ms) late.
class LoopStallProbe {
public:
    LoopStallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            const double late = now - m_last - 5;
            if (late > 33) {
                ++m_stalls;
            }
            m_worst = std::max(m_worst, late);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    int stalls() const { return m_stalls; }
    double worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
    int m_stalls = 0;
};

// The host's end of the record channel in the anchor: every call succeeds, nothing is recorded.
class SilentRecordHost {
public:
    explicit SilentRecordHost(engine::BinaryMessenger& hostSide)
        : m_channel(hostSide, QString::fromUtf16(FilmTakeRecorder::kChannel))
    {
        m_channel.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->success();
        });
    }

private:
    engine::MethodChannel m_channel;
};

// Paints of the stage's video surface into the window that put a new film frame on screen. The
// window paints into its backing store while it handles an update request; a paint outside one
// is a render into another image (the capture's).
class StagePaintWatch : public QObject {
public:
    StagePaintWatch(QWidget* window, VideoSurface* surface, const TakeRecorderStage& stage)
        : m_window(window), m_surface(surface), m_stage(stage)
    {
        if (const platform::VideoPlayer* player = stage.player()) {
            m_keyAtStart = player->currentFrame().cacheKey();
        }
        m_clock.start();
        surface->installEventFilter(this);
        window->installEventFilter(this);
    }

    void restart()
    {
        m_newFrameMs.clear();
        m_screenPaintMs.clear();
        m_capturePaintMs.clear();
        m_capturePaints = 0;
        m_clock.restart();
    }
    const QList<double>& newFrameMs() const { return m_newFrameMs; }
    // When the first frame other than the one on screen when the watch began was painted, from
    // then; none before.
    std::optional<double> firstOtherFrameMs() const { return m_firstOtherFrameMs; }
    // How long the surface's paints took, into the window and into the capture's image.
    const QList<double>& screenPaintMs() const { return m_screenPaintMs; }
    const QList<double>& capturePaintMs() const { return m_capturePaintMs; }
    int capturePaints() const { return m_capturePaints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_updating) {
            m_updating = true;
            static_cast<QObject*>(m_window)->event(event);
            m_updating = false;
            return true;
        }
        if (watched == m_surface && event->type() == QEvent::Paint && !m_painting) {
            if (!m_updating) {
                ++m_capturePaints;
            } else if (const platform::VideoPlayer* player = m_stage.player()) {
                const qint64 key = player->currentFrame().cacheKey();
                if (key != m_shownKey) {
                    m_shownKey = key;
                    m_newFrameMs.append(static_cast<double>(m_clock.nsecsElapsed()) / 1e6);
                }
                if (key != m_keyAtStart && !m_firstOtherFrameMs) {
                    m_firstOtherFrameMs = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
                }
            }
            QElapsedTimer paint;
            paint.start();
            m_painting = true;
            static_cast<QObject*>(m_surface)->event(event);
            m_painting = false;
            (m_updating ? m_screenPaintMs : m_capturePaintMs).append(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    VideoSurface* m_surface;
    const TakeRecorderStage& m_stage;
    QElapsedTimer m_clock;
    QList<double> m_newFrameMs;
    qint64 m_shownKey = 0;
    qint64 m_keyAtStart = 0;
    std::optional<double> m_firstOtherFrameMs;
    int m_capturePaints = 0;
    bool m_updating = false;
    bool m_painting = false;
    QList<double> m_screenPaintMs;
    QList<double> m_capturePaintMs;
};

// A pen moving over the canvas at 60 Hz, lifted and put down again every 2 s.
class StrokeDrawer {
public:
    explicit StrokeDrawer(TelestratorCanvas* canvas) : m_canvas(canvas)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kMoveIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, canvas, [this] { move(); });
    }
    void start()
    {
        send(QEvent::MouseButtonPress, at(), Qt::LeftButton, Qt::LeftButton);
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        send(QEvent::MouseButtonRelease, at(), Qt::LeftButton, Qt::NoButton);
    }

private:
    QPointF at() const
    {
        const double t = m_moves * 0.03;
        const QSizeF size = m_canvas->size();
        return {size.width() * (0.5 + 0.35 * std::sin(t * 0.7)), size.height() * (0.5 + 0.3 * std::sin(t * 1.3))};
    }
    void move()
    {
        ++m_moves;
        if (m_moves % kMovesPerStroke == 0) {
            send(QEvent::MouseButtonRelease, at(), Qt::LeftButton, Qt::NoButton);
            send(QEvent::MouseButtonPress, at(), Qt::LeftButton, Qt::LeftButton);
        } else {
            send(QEvent::MouseMove, at(), Qt::NoButton, Qt::LeftButton);
        }
    }
    void send(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, point, m_canvas->mapToGlobal(point), button, held, {});
        QApplication::sendEvent(m_canvas, &event);
    }

    TelestratorCanvas* m_canvas;
    QTimer m_timer;
    int m_moves = 0;
};

struct RunFigures {
    double paintedFps = 0;      // median second
    double paintedFpsMin = 0;   // worst second
    double longestGapMs = 0;
    double processCores = 0;
    double mainThreadCores = 0;
    int capturePaints = 0;
    // Where the measured 20 s began, counted from the start of the take.
    double intoTakeSec = 0;
    // From starting the film to painting its next frame.
    double firstFrameMs = 0;
};

struct TakeFigures {
    double fpsMedian = 0;
    double fpsMin = 0;
    double seconds = 0;
    bool hasAudio = false;
};

// Frames per second of the take's video over the measured 20 s (from `fromSec` into the take, when
// the film was running), from ffprobe's packet timestamps.
std::optional<TakeFigures> takeFigures(const QString& path, double fromSec)
{
    QProcess probe;
    probe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"packet=pts_time,codec_type"_s, u"-of"_s,
                               u"csv=p=0"_s, path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return std::nullopt;
    }
    QList<double> video;
    TakeFigures figures;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2) {
            continue;
        }
        if (fields.at(0) == "audio") {
            figures.hasAudio = true;
        } else if (fields.at(0) == "video") {
            bool ok = false;
            const double t = fields.at(1).toDouble(&ok);
            if (ok) {
                video.append(t);
            }
        }
    }
    if (video.size() < 2) {
        return std::nullopt;
    }
    std::sort(video.begin(), video.end());
    figures.seconds = video.last() - video.first();
    QList<double> perSecond(kTakeMs / 1000, 0.0);
    for (double t : video) {
        const double at = t - video.first() - fromSec;
        if (at >= 0 && at < perSecond.size()) {
            perSecond[static_cast<int>(at)] += 1;
        }
    }
    QStringList counts;
    for (double count : perSecond) {
        counts.append(QString::number(count));
    }
    std::fprintf(stderr, "take file frames per second: %s\n", qPrintable(counts.join(u' ')));
    figures.fpsMedian = bench_window::median(perSecond);
    figures.fpsMin = *std::min_element(perSecond.begin(), perSecond.end());
    return figures;
}

// The recorder screen over one play of the published film, recording through whatever answers the
// record channel on `appSide`.
class RecorderStand {
public:
    RecorderStand(engine::BinaryMessenger& appSide, const QString& documents)
    {
        bench_published_film::PublishedFilm& film = bench_published_film::film1080p();
        FilmTape tape;
        tape.id = u"tape1"_s;
        tape.title = u"Install"_s;
        tape.mode = u"recorded"_s;
        tape.sections = {TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s}}};
        FilmCut cut;
        cut.id = u"c1"_s;
        cut.videoId = film.videoId();
        cut.startSec = kCutStartSec;
        cut.endSec = kCutEndSec;
        const auto videos = bench_event_loop::runTask(bench_film_playback::readyFilmVideos({film.videoId()}));

        TakeRecorderController::Dependencies d;
        d.teamId = u"team1"_s;
        d.tape = tape;
        d.items = recorderItems(tape, {{cut.id, cut}}, std::nullopt);
        d.videos = videos.value_or(QMap<QString, FilmVideo>());
        FilmTakeRecorder::Dependencies r;
        r.messenger = &appSide;
        r.makePlayer = VideoPlayerLibrary::factory();
        r.documentsDirectory = [documents]() -> QCoro::Task<QString> { co_return documents; };
        d.recorder = std::make_shared<FilmTakeRecorder>(std::move(r));
        d.makePlayer = VideoPlayerLibrary::factory();
        std::shared_ptr<FilmPlaybackService> tokens = bench_film_playback::playbackService();
        d.backend.playbackToken = [tokens](QString teamId, QString videoId) -> QCoro::Task<QString> {
            return tokens->getPlaybackToken(std::move(teamId), std::move(videoId));
        };
        d.backend.playbackUrl = [tokens](QString playbackId, QString token) {
            return tokens->playbackUrl(playbackId, token);
        };
        d.hasMicrophone = [] { return true; };

        m_window = bench_window::showNavigatorWindow({1280, 800}, Brightness::dark, m_navigator);
        m_screen = new TakeRecorderScreen(std::move(d));
        m_pushed.emplace(m_navigator->push(m_screen));
        bench_window::drainEvents();
    }
    ~RecorderStand()
    {
        if (m_screen) {
            m_screen->controller()->dispose();
        }
        m_window.reset();
        bench_window::drainEvents();
    }

    QWidget* window() const { return m_window.get(); }
    TakeRecorderController& controller() const { return *m_screen->controller(); }
    VideoSurface* surface() const { return m_screen->findChild<VideoSurface*>(u"rec-surface"_s); }
    TelestratorCanvas* canvas() const { return m_screen->findChild<TelestratorCanvas*>(u"rec-canvas"_s); }

private:
    Navigator* m_navigator = nullptr;
    std::unique_ptr<QWidget> m_window;
    QPointer<TakeRecorderScreen> m_screen;
    std::optional<QCoro::Task<QVariant>> m_pushed;
};

// Opens the stand, waits for the take to start by itself, starts the film with it and draws for
// 20 s; answers the figures of the stage and leaves the stand recording. `atStart` and `atEnd` run
// just before and just after the 20 s (the host's counters are read there).
std::optional<RunFigures> playAndDraw(RecorderStand& stand, const QString& label, QString* failure,
                                      const std::function<void()>& atStart = {},
                                      const std::function<void()>& atEnd = {})
{
    TakeRecorderController& controller = stand.controller();
    if (!bench_window::spinUntil([&] { return controller.phase() == TakeRecorderController::Phase::recording; }, 60000,
                                 1)) {
        *failure = u"the take did not start by itself"_s;
        return std::nullopt;
    }
    QElapsedTimer sinceTakeStart;
    sinceTakeStart.start();
    VideoSurface* surface = stand.surface();
    TelestratorCanvas* canvas = stand.canvas();
    if (surface == nullptr || canvas == nullptr || controller.stage().player() == nullptr) {
        *failure = u"the stage has no film"_s;
        return std::nullopt;
    }
    StagePaintWatch watch(stand.window(), surface, controller.stage());
    StrokeDrawer pen(canvas);
    controller.togglePlay();
    // Measured once the film runs: half a second past the play's start and painting frames.
    const auto running = [&] {
        return controller.stage().positionSec() > kCutStartSec + 0.5 && watch.newFrameMs().size() > 10;
    };
    if (!bench_window::spinUntil(running, 30000)) {
        *failure = u"the film did not start"_s;
        return std::nullopt;
    }
    if (atStart) {
        atStart();
    }
    const double firstFrameMs = watch.firstOtherFrameMs().value_or(0);
    const QString mainThreadStat = u"/proc/self/task/%1/stat"_s.arg(static_cast<long>(syscall(SYS_gettid)));
    const double processStart = procCpuSeconds(u"/proc/self/stat"_s);
    const double mainStart = procCpuSeconds(mainThreadStat);
    const auto threadsStart = threadCpu();
    const QString mainSched = u"/proc/self/task/%1/schedstat"_s.arg(static_cast<long>(syscall(SYS_gettid)));
    const auto schedStart = schedStat(mainSched);
    LoopStallProbe probe;
    QElapsedTimer wall;
    wall.start();
    watch.restart();
    const double intoTakeSec = static_cast<double>(sinceTakeStart.nsecsElapsed()) / 1e9;
    pen.start();
    // The event loop sleeps between events, as the application's does.
    QEventLoop loop;
    QTimer::singleShot(kTakeMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    pen.stop();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double processEnd = procCpuSeconds(u"/proc/self/stat"_s);
    const double mainEnd = procCpuSeconds(mainThreadStat);
    const auto schedEnd = schedStat(mainSched);
    std::fprintf(stderr,
                 "%s main thread: on a processor %.0f ms/s, waiting for one %.0f ms/s; event loop late by more than a "
                 "frame %d times, at worst %.0f ms\n",
                 qPrintable(label), (schedEnd.first - schedStart.first) / 1e6 / seconds,
                 (schedEnd.second - schedStart.second) / 1e6 / seconds, probe.stalls(), probe.worstMs());
    std::fprintf(stderr, "%s surface paint ms median: on screen %.2f, into the capture %.2f\n", qPrintable(label),
                 bench_window::median(watch.screenPaintMs()), bench_window::median(watch.capturePaintMs()));
    std::fprintf(stderr, "%s busiest threads (cores): %s\n", qPrintable(label),
                 qPrintable(busiestThreads(threadsStart, threadCpu(), seconds)));
    if (atEnd) {
        atEnd();
    }

    RunFigures figures;
    const QList<double> frames = watch.newFrameMs();
    QList<double> perSecond(kTakeMs / 1000, 0.0);
    double previous = 0;
    for (double at : frames) {
        const int second = static_cast<int>(at / 1000);
        if (second < perSecond.size()) {
            perSecond[second] += 1;
        }
        figures.longestGapMs = std::max(figures.longestGapMs, at - previous);
        previous = at;
    }
    figures.longestGapMs = std::max(figures.longestGapMs, seconds * 1000 - previous);
    QStringList counts;
    for (double count : perSecond) {
        counts.append(QString::number(count));
    }
    std::fprintf(stderr, "%s painted frames per second: %s; longest gap %.0f ms; first new frame %.0f ms after play\n",
                 qPrintable(label), qPrintable(counts.join(u' ')), figures.longestGapMs, firstFrameMs);
    figures.paintedFps = bench_window::median(perSecond);
    figures.paintedFpsMin = *std::min_element(perSecond.begin(), perSecond.end());
    figures.processCores = (processEnd - processStart) / seconds;
    figures.mainThreadCores = (mainEnd - mainStart) / seconds;
    figures.capturePaints = watch.capturePaints();
    figures.intoTakeSec = intoTakeSec;
    figures.firstFrameMs = firstFrameMs;
    return figures;
}

QList<double> column(const QList<RunFigures>& runs, double RunFigures::*field)
{
    QList<double> values;
    for (const RunFigures& run : runs) {
        values.append(run.*field);
    }
    return values;
}

void BM_TakeOverPlayingCutBesidePlaybackAlone(benchmark::State& state)
{
    if (!bench_published_film::film1080p().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    QList<RunFigures> anchors;
    QList<RunFigures> takes;
    QList<double> takeFpsMedians;
    QList<double> drops;
    QList<double> captured;
    double takeFpsWorst = 1e9;
    double takeSeconds = 0;
    bool takeAudio = true;
    for (auto _ : state) {
        // The anchor: the same screen and film, nobody recording.
        {
            QTemporaryDir documents;
            engine::EngineMessenger messenger;
            SilentRecordHost silent(messenger.hostSide());
            RecorderStand stand(messenger.appSide(), documents.path());
            QString failure;
            const std::optional<RunFigures> anchor = playAndDraw(stand, u"anchor"_s, &failure);
            if (!anchor) {
                state.SkipWithError(qPrintable(u"anchor: "_s + failure));
                return;
            }
            anchors.append(*anchor);
        }

        // The take: the host's capture of the window and the microphone.
        QTemporaryDir documents;
        engine::EngineMessenger messenger;
        engine::MethodChannel hostChannel(messenger.hostSide(), QString::fromUtf16(FilmTakeRecorder::kChannel));
        RecorderStand stand(messenger.appSide(), documents.path());
        host::FilmTakeRecorder::Dependencies hostDependencies;
        hostDependencies.takesFolder = documents.filePath(QString::fromUtf16(FilmTakeRecorder::kTakesFolder));
        hostDependencies.makeAudioInput = host::FilmTakeRecorder::defaultDependencies().makeAudioInput;
        hostDependencies.monotonicNs = &steadyNanoseconds;
        host::FilmTakeRecorder recorder(stand.window(), std::move(hostDependencies));
        recorder.setChannel(&hostChannel);
        hostChannel.setMethodCallHandler([&recorder](const engine::MethodCall& c, std::unique_ptr<engine::MethodResult> r) {
            recorder.handle(c, std::move(r));
        });
        host::FilmTakeRecorder::Statistics before;
        host::FilmTakeRecorder::Statistics after;
        QString failure;
        const std::optional<RunFigures> take = playAndDraw(
            stand, u"take"_s, &failure, [&] { before = recorder.statistics(); }, [&] { after = recorder.statistics(); });
        if (!take) {
            state.SkipWithError(qPrintable(u"take: "_s + failure));
            return;
        }
        TakeRecorderController& controller = stand.controller();
        controller.recordKey();
        if (!bench_window::spinUntil([&] { return controller.phase() == TakeRecorderController::Phase::preview; }, 60000)
            || !controller.pendingTake()) {
            state.SkipWithError("the take did not stop into its preview");
            return;
        }
        const std::optional<TakeFigures> file = takeFigures(controller.pendingTake()->path, take->intoTakeSec);
        if (!file) {
            state.SkipWithError("ffprobe could not read the take");
            return;
        }
        takes.append(*take);
        takeFpsMedians.append(file->fpsMedian);
        takeFpsWorst = std::min(takeFpsWorst, file->fpsMin);
        takeSeconds = file->seconds;
        takeAudio = takeAudio && file->hasAudio;
        drops.append(static_cast<double>(after.framesDropped - before.framesDropped));
        captured.append(static_cast<double>(after.framesCaptured - before.framesCaptured));
        controller.retake();
        bench_window::spinUntil([&] { return controller.phase() == TakeRecorderController::Phase::idle; }, 10000);
    }

    using bench_window::median;
    const double anchorFps = median(column(anchors, &RunFigures::paintedFps));
    const double takePaintedFps = median(column(takes, &RunFigures::paintedFps));
    const auto worst = [](const QList<double>& values, bool highest) {
        return values.isEmpty() ? 0.0
                                : highest ? *std::max_element(values.begin(), values.end())
                                          : *std::min_element(values.begin(), values.end());
    };
    state.counters["take_fps_median"] = median(takeFpsMedians);
    state.counters["take_fps_min"] = takeFpsWorst;
    state.counters["take_s"] = takeSeconds;
    state.counters["take_audio"] = takeAudio ? 1 : 0;
    state.counters["painted_fps"] = takePaintedFps;
    state.counters["painted_fps_min"] = worst(column(takes, &RunFigures::paintedFpsMin), false);
    state.counters["painted_gap_ms"] = worst(column(takes, &RunFigures::longestGapMs), true);
    state.counters["anchor_painted_fps"] = anchorFps;
    state.counters["anchor_painted_fps_min"] = worst(column(anchors, &RunFigures::paintedFpsMin), false);
    state.counters["anchor_gap_ms"] = worst(column(anchors, &RunFigures::longestGapMs), true);
    state.counters["first_frame_ms"] = worst(column(takes, &RunFigures::firstFrameMs), true);
    state.counters["anchor_first_frame_ms"] = worst(column(anchors, &RunFigures::firstFrameMs), true);
    state.counters["painted_x_anchor"] = anchorFps > 0 ? takePaintedFps / anchorFps : 0;
    state.counters["host_drops"] = median(drops);
    state.counters["host_captured"] = median(captured);
    QList<double> capturePaints;
    for (const RunFigures& run : takes) {
        capturePaints.append(run.capturePaints);
    }
    state.counters["capture_paints"] = median(capturePaints);
    state.counters["cpu_cores"] = median(column(takes, &RunFigures::processCores));
    state.counters["cpu_main_thread"] = median(column(takes, &RunFigures::mainThreadCores));
    state.counters["anchor_cpu_cores"] = median(column(anchors, &RunFigures::processCores));
    state.counters["anchor_cpu_main_thread"] = median(column(anchors, &RunFigures::mainThreadCores));
    state.counters["load_avg"] = bench_window::loadAverage();
}
// GRIDWRIGHT_BENCH_ITERATIONS sets another number of iterations (3 when unset).
int iterations()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("GRIDWRIGHT_BENCH_ITERATIONS", &ok);
    return ok && wanted > 0 ? wanted : 3;
}

BENCHMARK(BM_TakeOverPlayingCutBesidePlaybackAlone)->Iterations(iterations())->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
