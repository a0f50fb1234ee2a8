// Exporting a drawn 1920 x 1080 frame of the game film, in wall time: the frame fetched from the
// loopback video service, 20 strokes painted over it and the PNG saved to a file
// (exportAnnotatedFrame with the desktop share service, its save dialog answered at once), beside
// its anchor: `curl` fetching the same address, plus decoding that JPEG and encoding it as PNG
// (the compose anchor of the telestration benchmark). Each iteration takes a new moment of the
// film, fetched once untimed first so that neither side pays for cutting the still; the two sides
// then alternate in order. Goal: at most 1.3x the anchor (medians).

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_strokes.h>
#include <bench/support/bench_window.h>

#include <app/render/telestrator_painter.h>
#include <app/services/annotated_frame_export.h>
#include <app/widgets/desktop_share_service.h>
#include <platform/video/video_service.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using bench_published_film::PublishedFilm;

namespace {

constexpr int kExportsPerRun = 15;

PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

// The save dialog, answered at once with one path.
class FixedSavePath : public ShareDialogs {
public:
    explicit FixedSavePath(QString path) : m_path(std::move(path)) {}

    // A copy: QCoro moves from an lvalue of another type than the task's.
    QCoro::Task<std::optional<QString>> chooseSavePath(QString, QString, QString) override
    {
        co_return std::optional<QString>(m_path);
    }

private:
    QString m_path;
};

// The still of the film at `seconds`, with a token of its own.
QUrl frameAddress(double seconds)
{
    const std::optional<QVariantMap> token = film().playbackToken(
        {{u"teamId"_s, u"team1"_s}, {u"videoId"_s, film().videoId()}, {u"type"_s, u"thumbnail"_s}, {u"timeSec"_s, seconds}});
    if (!token) {
        return {};
    }
    return QUrl(film().app().video().imageBase() + film().playbackId() + u"/thumbnail.jpg?token="_s
                + token->value(u"token"_s).toString());
}

// `curl` fetching the address into `into`; the milliseconds, or nothing when it failed.
std::optional<double> curl(const QUrl& address, const QString& into)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(u"curl"_s, {u"-sS"_s, u"--fail"_s, u"-o"_s, into, address.toString()});
    // The backend answers on this thread's event loop.
    bench_event_loop::spinUntil([&] { return process.state() == QProcess::NotRunning; }, 1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Decoding the JPEG and encoding it as PNG, without strokes.
double composeAnchor(const QByteArray& jpeg)
{
    QElapsedTimer clock;
    clock.start();
    QBuffer input;
    input.setData(jpeg);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QImage frame = reader.read();
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    writer.write(frame);
    benchmark::DoNotOptimize(png.data());
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_ExportDrawnFrame1080p20Strokes(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    QTemporaryDir folder;
    const QString exported = folder.filePath(u"frame.png"_s);
    const QString fetched = folder.filePath(u"frame.jpg"_s);
    QNetworkAccessManager network;
    DesktopShareService share(std::make_unique<FixedSavePath>(exported), folder.path());
    const QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(20, 80, false);
    std::vector<double> exportMs;
    std::vector<double> anchorMs;
    qint64 pngBytes = 0;
    int index = 0;
    for (auto _ : state) {
        const QUrl address = frameAddress(30.0 + 37.0 * index);
        if (address.isEmpty() || !curl(address, fetched)) {
            state.SkipWithError("the frame could not be fetched");
            return;
        }
        const auto exportOnce = [&]() -> std::optional<double> {
            QFile::remove(exported);
            QElapsedTimer clock;
            clock.start();
            const std::optional<ShareOutcome> outcome = bench_event_loop::runTask(
                exportAnnotatedFrame(&network, &share, &composeAnnotatedFrame, u"frame"_s, strokes, address));
            if (outcome != ShareOutcome::shared || !QFile::exists(exported)) {
                return std::nullopt;
            }
            return static_cast<double>(clock.nsecsElapsed()) / 1e6;
        };
        const auto anchorOnce = [&]() -> std::optional<double> {
            const std::optional<double> fetch = curl(address, fetched);
            QFile file(fetched);
            if (!fetch || !file.open(QIODevice::ReadOnly)) {
                return std::nullopt;
            }
            return *fetch + composeAnchor(file.readAll());
        };
        std::optional<double> exporting;
        std::optional<double> anchor;
        if (index % 2 == 0) {
            exporting = exportOnce();
            anchor = anchorOnce();
        } else {
            anchor = anchorOnce();
            exporting = exportOnce();
        }
        ++index;
        if (!exporting || !anchor) {
            state.SkipWithError("an export or its anchor failed");
            return;
        }
        exportMs.push_back(*exporting);
        anchorMs.push_back(*anchor);
        pngBytes = QFileInfo(exported).size();
    }
    state.counters["export_median_ms"] = median(exportMs);
    state.counters["anchor_median_ms"] = median(anchorMs);
    state.counters["ratio"] = median(exportMs) / median(anchorMs);
    state.counters["png_kb"] = static_cast<double>(pngBytes) / 1024.0;
    state.counters["load_average"] = bench_window::loadAverage();
}
BENCHMARK(BM_ExportDrawnFrame1080p20Strokes)->Unit(benchmark::kMillisecond)->Iterations(kExportsPerRun)->UseRealTime();

} // namespace
