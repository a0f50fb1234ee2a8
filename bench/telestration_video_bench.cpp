// Drawing over playing film. A 20-second 1080p film (H.264) is uploaded to the embedded backend,
// packaged for HLS and played from its playback address by MediaVideoPlayer (Qt Multimedia on
// GStreamer) into a 1280 x 720 video surface, with the telestration canvas over it holding 20
// finished strokes, in a window on the offscreen platform.
//
// One iteration plays for 1,000 / 120 s twice: once without drawing, counting the frames the
// player presents (its ticks), and once while a pen stroke receives 1,000 moves at 120 Hz,
// counting the frames again and timing, after each move, the repaint it caused (the window's
// pending update flushed at once). The anchor, in the same run, is a full repaint of the surface
// with the same 20 strokes painted afresh. Aims: each move's repaint (median) at most 0.3 x the
// full repaint; frames presented while drawing at least 0.95 x those without.

#include <bench/support/bench_backend.h>
#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>

#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/video_surface.h>
#include <platform/caller.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/media_video_player.h>
#include <platform/video/video_service.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kDrawSurface(1280, 720);
constexpr int kDrawMoves = 1000;
constexpr int kDrawMoveIntervalMs = 8; // 120 Hz, as Qt timers count

using bench_event_loop::runTask;
using bench_event_loop::spinUntil;

// A 20 s 1080p film with a key frame every second, kept in the temporary folder between runs.
QString film1080p20s()
{
    const QString path = QDir::temp().filePath(u"gridwright_bench/film_1080p_20s.mp4"_s);
    if (QFile::exists(path)) {
        return path;
    }
    QDir().mkpath(QFileInfo(path).path());
    const bool made = bench_media::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=1920x1080:rate=30:duration=20"_s,
                                              u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-g"_s, u"30"_s,
                                              u"-pix_fmt"_s, u"yuv420p"_s, path});
    return made ? path : QString();
}

// The embedded backend with the film published; answers a playback address.
class DrawingFilm {
public:
    DrawingFilm()
    {
        QString error;
        m_app = platform::CloudApp::create(bench_backend::options(m_dir.path()), &error);
        const QString file = film1080p20s();
        if (!m_app || file.isEmpty()) {
            std::fprintf(stderr, "backend or film: %s\n", qPrintable(error));
            return;
        }
        runTask([](platform::DocumentStore store) -> QCoro::Task<bool> {
            const QVariantMap member{{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}};
            co_await store.doc(u"teams/t1/members/coach"_s).set(member);
            co_return true;
        }(m_app->privilegedFirestore()));
        QFile source(file);
        source.open(QIODevice::ReadOnly);
        const QByteArray bytes = source.readAll();
        const auto made = call(u"createFilmUploadUrl"_s,
                               {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"film.mp4"_s}, {u"sizeBytes"_s, bytes.size()},
                                {u"teamId"_s, u"t1"_s}, {u"title"_s, u"bench"_s}});
        if (!made) {
            return;
        }
        QString status;
        QObject::connect(&m_app->video(), &platform::VideoService::videoPublished, &m_app->video(),
                         [&status](const QString&, const QString&, const QString& s) { status = s; });
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(made->value(u"uploadUrl"_s).toString()));
        QNetworkReply* reply = network.put(request, bytes);
        spinUntil([&] { return reply->isFinished() && !status.isEmpty(); });
        reply->deleteLater();
        m_videoId = made->value(u"videoId"_s).toString();
        const auto video = runTask([](platform::DocumentStore store, QString path) -> QCoro::Task<QVariantMap> {
            const auto snapshot = co_await store.doc(path).get();
            co_return snapshot.data();
        }(m_app->privilegedFirestore(), u"teams/t1/videos/"_s + m_videoId));
        m_playbackId = video ? video->value(u"muxPlaybackId"_s).toString() : QString();
    }

    bool isReady() const { return !m_playbackId.isEmpty(); }

    QUrl playbackAddress()
    {
        const auto token = call(u"getFilmPlaybackToken"_s, {{u"teamId"_s, u"t1"_s}, {u"videoId"_s, m_videoId}, {u"type"_s, u"video"_s}});
        return token ? QUrl(m_app->video().streamBase() + m_playbackId + u".m3u8?token="_s + token->value(u"token"_s).toString())
                     : QUrl();
    }

private:
    std::optional<QVariantMap> call(const QString& name, const QVariantMap& data)
    {
        platform::Caller caller;
        caller.uid = u"coach"_s;
        return runTask(m_app->functionDispatcher().invoke(name, data, caller, std::chrono::milliseconds(600000)));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<platform::CloudApp> m_app;
    QString m_videoId;
    QString m_playbackId;
};

QList<AnnotationStroke> finishedStrokes()
{
    QList<AnnotationStroke> strokes;
    for (int i = 0; i < 20; ++i) {
        AnnotationStroke stroke;
        stroke.tool = QString::fromLatin1(i % 4 == 0 ? "pen" : i % 4 == 1 ? "arrow" : i % 4 == 2 ? "line" : "circle");
        stroke.color = QString::fromLatin1(i % 2 == 0 ? "#FFEB3B" : "#F44336");
        stroke.width = 4;
        const double x0 = 0.05 + 0.045 * i;
        for (int p = 0; p < (i % 4 == 0 ? 60 : 2); ++p) {
            stroke.points << x0 + 0.004 * p << 0.2 + 0.1 * std::sin(p * 0.2 + i);
        }
        strokes.append(stroke);
    }
    return strokes;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, {});
    QApplication::sendEvent(target, &event);
}

void BM_DrawOverPlayingFilm(benchmark::State& state)
{
    static DrawingFilm* film = new DrawingFilm();
    if (!film->isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    platform::MediaVideoPlayer player;
    if (runTask(player.open(film->playbackAddress())) != true) {
        state.SkipWithError(qPrintable(u"open failed: "_s + player.errorText()));
        return;
    }
    player.setLooping(true);
    QWidget window;
    window.resize(kDrawSurface);
    auto* surface = new VideoSurface(&window);
    surface->setGeometry(window.rect());
    surface->setPlayer(&player);
    auto* canvas = new TelestratorCanvas(&window);
    const QList<AnnotationStroke> strokes = finishedStrokes();
    canvas->setStrokes(strokes);
    window.show();
    // A frame presented: a tick that hands over another picture than the last.
    int frames = 0;
    qint64 shown = 0;
    QObject::connect(&player, &platform::VideoPlayer::tick, &window, [&frames, &shown, &player] {
        const qint64 key = player.currentFrame().cacheKey();
        if (key != shown) {
            shown = key;
            ++frames;
        }
    });
    player.play();
    spinUntil([&] { return frames > 10; });

    const int runMs = kDrawMoves * 1000 / 120;
    for (auto _ : state) {
        // Without drawing.
        frames = 0;
        QElapsedTimer clock;
        clock.start();
        spinUntil([&] { return clock.elapsed() >= runMs; }, 1);
        const double plainFrames = frames;

        // Drawing: 1,000 moves at 120 Hz, each move's repaint flushed and timed.
        std::vector<double> moveMs;
        int moves = 0;
        frames = 0;
        sendMouse(canvas, QEvent::MouseButtonPress, QPointF(100, 400), Qt::LeftButton, Qt::LeftButton);
        QTimer mover;
        QObject::connect(&mover, &QTimer::timeout, &window, [&] {
            const double t = moves * 0.01;
            const QPointF at(100 + std::fmod(moves * 1.1, 1000.0), 400 + 150 * std::sin(t));
            sendMouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            QElapsedTimer paint;
            paint.start();
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
            moveMs.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            ++moves;
        });
        mover.setTimerType(Qt::PreciseTimer);
        mover.start(kDrawMoveIntervalMs);
        spinUntil([&] { return moves >= kDrawMoves; }, 1);
        mover.stop();
        const double drawingFrames = frames;
        sendMouse(canvas, QEvent::MouseButtonRelease, QPointF(100, 400), Qt::LeftButton, Qt::NoButton);

        // The anchor: full repaints of the surface with the 20 strokes painted afresh.
        std::vector<double> fullMs;
        for (int i = 0; i < 60; ++i) {
            QList<AnnotationStroke> fresh = strokes;
            fresh.detach();
            canvas->setStrokes(fresh);
            QElapsedTimer paint;
            paint.start();
            window.repaint();
            fullMs.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
        }
        const double move = median(moveMs);
        const double full = median(fullMs);
        state.counters["move_repaint_ms"] = move;
        state.counters["full_repaint_ms"] = full;
        state.counters["move_x_full"] = full > 0 ? move / full : 0;
        state.counters["frames_plain"] = plainFrames;
        state.counters["frames_drawing"] = drawingFrames;
        state.counters["frames_x_plain"] = plainFrames > 0 ? drawingFrames / plainFrames : 0;
    }
}
BENCHMARK(BM_DrawOverPlayingFilm)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
