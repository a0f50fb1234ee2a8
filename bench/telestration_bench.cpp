// Telestration. Compose: a 1920 x 1080 JPEG frame decoded, 20 strokes painted at the frame's
// scale and the result encoded as PNG (composeAnnotatedFrame), beside its anchor, decoding and
// PNG-encoding the same frame without strokes (aim: at most 1.2 x the anchor), on a smooth
// synthetic frame (grainy:0) and on one with camera grain (grainy:1). Overlay: one
// drawing of 50 pen strokes of 200 points each painted by the annotation overlay at 1280 x 720,
// beside its anchor, QPainter::drawPolyline of the same points with the same pens (aim: at most
// 1.5 x). Run with --benchmark_repetitions to read medians; the library prints the load average.

#include <bench/support/bench_strokes.h>

#include <app/render/telestrator_painter.h>
#include <app/widgets/film/annotation_overlay.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr QSize kTeleFrame(1920, 1080);
constexpr QSize kTeleOverlay(1280, 720);

// The frame the benchmarks compose on: a field with its yard lines, smooth (a synthetic frame, which
// PNG codes in very few bytes, so that the strokes are most of what the PNG holds) or with the
// grain of camera footage (each channel moved by up to 4 either way, as a film still has it).
enum class FrameKind { smooth, grainy };

QByteArray frameJpeg(FrameKind kind = FrameKind::smooth)
{
    QImage image(kTeleFrame, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kTeleFrame.width(), kTeleFrame.height());
    gradient.setColorAt(0, QColor(20, 90, 40));
    gradient.setColorAt(1, QColor(40, 140, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    for (int yard = 1; yard < 20; ++yard) {
        painter.drawLine(yard * 96, 0, yard * 96, kTeleFrame.height());
    }
    painter.end();
    if (kind == FrameKind::grainy) {
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const auto grain = [&](int channel) { return std::clamp(channel + random.bounded(-4, 5), 0, 255); };
                line[x] = qRgb(grain(qRed(line[x])), grain(qGreen(line[x])), grain(qBlue(line[x])));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void BM_ComposeAnnotatedFrame1080p20Strokes(benchmark::State& state)
{
    const QByteArray jpeg = frameJpeg(static_cast<FrameKind>(state.range(0)));
    const QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(20, 80, false);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const AnnotatedFramePng png = composeAnnotatedFrame(jpeg, strokes);
        if (!png.ok()) {
            state.SkipWithError("the frame did not compose");
            return;
        }
        benchmark::DoNotOptimize(png.bytes.data());
        bytes = png.bytes.size();
    }
    state.counters["aim_x_anchor"] = 1.2;
    state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_ComposeAnnotatedFrame1080p20Strokes)->ArgName("grainy")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeAnchorDecodeAndEncodePng1080p(benchmark::State& state)
{
    const QByteArray jpeg = frameJpeg(static_cast<FrameKind>(state.range(0)));
    for (auto _ : state) {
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
    }
}
BENCHMARK(BM_ComposeAnchorDecodeAndEncodePng1080p)->ArgName("grainy")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayPaint50Strokes200Points(benchmark::State& state)
{
    const QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(50, 200, true);
    AnnotationOverlay overlay;
    overlay.resize(kTeleOverlay);
    QImage target(kTeleOverlay, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new list each time: the overlay paints the drawing afresh, as when it changes.
        QList<AnnotationStroke> drawing = strokes;
        drawing.detach();
        overlay.setStrokes(drawing);
        target.fill(Qt::transparent);
        overlay.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    state.counters["aim_x_anchor"] = 1.5;
}
BENCHMARK(BM_OverlayPaint50Strokes200Points)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayAnchorDrawPolyline(benchmark::State& state)
{
    const QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(50, 200, true);
    QList<QPolygonF> lines;
    for (const AnnotationStroke& stroke : strokes) {
        QPolygonF line;
        for (qsizetype i = 0; i + 1 < stroke.points.size(); i += 2) {
            line << QPointF(stroke.points.at(i) * kTeleOverlay.width(), stroke.points.at(i + 1) * kTeleOverlay.height());
        }
        lines.append(line);
    }
    QImage target(kTeleOverlay, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < strokes.size(); ++i) {
            painter.setPen(QPen(QColor::fromRgba(annotationColor(strokes.at(i).color)), strokes.at(i).width, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines.at(i));
        }
    }
}
BENCHMARK(BM_OverlayAnchorDrawPolyline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

void BM_ComposePartPaintOnly(benchmark::State& state)
{
    const QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(20, 80, false);
    QImage frame(kTeleFrame, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    for (auto _ : state) {
        QPainter painter(&frame);
        for (const AnnotationStroke& stroke : strokes) {
            TelestratorPainter::paintStroke(painter, stroke, QSizeF(kTeleFrame), kTeleFrame.width() / 360.0);
        }
    }
}
BENCHMARK(BM_ComposePartPaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposePartPaintTool(benchmark::State& state)
{
    static const char* const tools[] = {"pen", "arrow", "line", "circle"};
    QList<AnnotationStroke> strokes = bench_strokes::sampleStrokes(20, 80, false);
    strokes.removeIf([&](const AnnotationStroke& s) { return s.tool != QLatin1String(tools[state.range(0)]); });
    QImage frame(kTeleFrame, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    for (auto _ : state) {
        QPainter painter(&frame);
        for (const AnnotationStroke& stroke : strokes) {
            TelestratorPainter::paintStroke(painter, stroke, QSizeF(kTeleFrame), kTeleFrame.width() / 360.0);
        }
    }
}
BENCHMARK(BM_ComposePartPaintTool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

void BM_ComposePartEncode(benchmark::State& state)
{
    QImage frame;
    frame.loadFromData(frameJpeg());
    if (state.range(0) == 1) {
        QPainter painter(&frame);
        for (const AnnotationStroke& stroke : bench_strokes::sampleStrokes(20, 80, false)) {
            TelestratorPainter::paintStroke(painter, stroke, QSizeF(kTeleFrame), kTeleFrame.width() / 360.0);
        }
    }
    for (auto _ : state) {
        QByteArray png;
        QBuffer output(&png);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "png");
        writer.write(frame);
        state.counters["bytes"] = png.size();
    }
}
BENCHMARK(BM_ComposePartEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PNG encoding of the frame with its 20 strokes at a writer quality (-1: the writer's default,
// else QImageWriter::setQuality, which the PNG writer turns into a zlib level: 89 is level 1, 79
// level 2, 68 level 3), on the smooth and the grainy frame, with the file's size in kB.
void BM_ComposePartEncodeQuality(benchmark::State& state)
{
    QImage frame;
    frame.loadFromData(frameJpeg(static_cast<FrameKind>(state.range(0))));
    frame.convertTo(QImage::Format_RGB32);
    QPainter painter(&frame);
    for (const AnnotationStroke& stroke : bench_strokes::sampleStrokes(20, 80, false)) {
        TelestratorPainter::paintStroke(painter, stroke, QSizeF(kTeleFrame), kTeleFrame.width() / 360.0);
    }
    painter.end();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer output(&png);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "png");
        writer.setQuality(static_cast<int>(state.range(1)));
        writer.write(frame);
        bytes = png.size();
    }
    state.counters["kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_ComposePartEncodeQuality)
    ->ArgNames({"grainy", "quality"})
    ->ArgsProduct({{0, 1}, {-1, 89, 79, 68}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

namespace {

void BM_ComposePartDecode(benchmark::State& state)
{
    const QByteArray jpeg = frameJpeg();
    QImage::Format format = QImage::Format_Invalid;
    for (auto _ : state) {
        QBuffer input;
        input.setData(jpeg);
        input.open(QIODevice::ReadOnly);
        QImageReader reader(&input);
        const QImage frame = reader.read();
        format = frame.format();
    }
    state.counters["format"] = format;
}
BENCHMARK(BM_ComposePartDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
