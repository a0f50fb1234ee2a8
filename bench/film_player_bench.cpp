// Painting the film player. The frame figure is one 1080p frame, as the player hands it over (NV12,
// as decoders give it), converted and painted fitted into a 1280 x 720 surface (aim: under 8.33 ms,
// half a 60 fps frame); its anchor is drawImage of the same frame already converted. The strip
// figure is the cut strip at 1280 x 44 with 300 cuts and 100 annotation markers, laid out and
// painted whole (as after a change of its content or size), and the repaint of a playback tick (the
// kept picture of the strip and the playhead); their anchor is 400 fillRect calls of the strip's
// block size on the same target.

#include <app/models/film/collapsed_timeline.h>
#include <app/render/cut_timeline_layout.h>
#include <app/render/cut_timeline_painter.h>
#include <app/widgets/film/video_surface.h>
#include <platform/video/media_video_player.h>

#include <tests/app/support/sample_film_strip.h>

#include <QImage>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr QSize kFilmFrame(1920, 1080);
constexpr QSize kFilmSurface(1280, 720);
constexpr QSize kFilmStrip(1280, 44);

// A 1080p NV12 frame with a horizontal luma ramp and neutral chroma.
QVideoFrame nv12Frame()
{
    QVideoFrame frame(QVideoFrameFormat(kFilmFrame, QVideoFrameFormat::Format_NV12));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < kFilmFrame.height(); ++y) {
        uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < kFilmFrame.width(); ++x) {
            row[x] = static_cast<uchar>(16 + (x * 219) / kFilmFrame.width());
        }
    }
    for (int y = 0; y < kFilmFrame.height() / 2; ++y) {
        std::memset(frame.bits(1) + y * frame.bytesPerLine(1), 128, static_cast<size_t>(kFilmFrame.width()));
    }
    frame.unmap();
    return frame;
}

void BM_FilmFrameConvertAndPaint(benchmark::State& state)
{
    const QVideoFrame frame = nv12Frame();
    QImage surface(kFilmSurface, QImage::Format_RGB32);
    if (platform::MediaVideoPlayer::imageOf(frame).size() != kFilmFrame) {
        state.SkipWithError("the frame did not convert");
        return;
    }
    for (auto _ : state) {
        const QImage image = platform::MediaVideoPlayer::imageOf(frame);
        QPainter painter(&surface);
        VideoSurface::paintFrame(painter, image, QRectF(QPointF(0, 0), QSizeF(kFilmSurface)));
    }
    state.counters["aim_ms"] = 1000.0 / 60.0 / 2.0;
}
BENCHMARK(BM_FilmFrameConvertAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilmFrameDrawReadyImage(benchmark::State& state)
{
    const QImage image = platform::MediaVideoPlayer::imageOf(nv12Frame());
    QImage surface(kFilmSurface, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(kFilmSurface)), image);
    }
}
BENCHMARK(BM_FilmFrameDrawReadyImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutStripPaint300Cuts(benchmark::State& state)
{
    const QList<FilmCut> cuts = sample_film_strip::cuts();
    const QList<double> markers = sample_film_strip::markerTimes();
    const CollapsedTimeline timeline(sample_film_strip::removedSpans(), sample_film_strip::kFilmSec);
    QImage strip(kFilmStrip, QImage::Format_ARGB32_Premultiplied);
    double position = 0;
    for (auto _ : state) {
        position = position >= 7200 ? 0 : position + 0.5;
        strip.fill(Qt::black);
        QPainter painter(&strip);
        paintCutTimeline(painter,
                         layoutCutTimeline(timeline, cuts, markers, position, 42, kFilmStrip.width(),
                                           kFilmStrip.height()),
                         QColor(0xFF1078D2));
    }
    state.counters["cuts"] = 300;
    state.counters["markers"] = 100;
}
BENCHMARK(BM_CutStripPaint300Cuts)->Unit(benchmark::kMicrosecond);

void BM_CutStripTickRepaint(benchmark::State& state)
{
    const QList<FilmCut> cuts = sample_film_strip::cuts();
    const QList<double> markers = sample_film_strip::markerTimes();
    const CollapsedTimeline timeline(sample_film_strip::removedSpans(), sample_film_strip::kFilmSec);
    QImage body(kFilmStrip, QImage::Format_ARGB32_Premultiplied);
    body.fill(Qt::transparent);
    {
        QPainter bodyPainter(&body);
        paintCutTimelineBody(bodyPainter, layoutCutTimeline(timeline, cuts, markers, 0, 42, kFilmStrip.width(),
                                                            kFilmStrip.height()),
                             QColor(0xFF1078D2));
    }
    QImage strip(kFilmStrip, QImage::Format_ARGB32_Premultiplied);
    double position = 0;
    for (auto _ : state) {
        position = position >= 7200 ? 0 : position + 0.5;
        strip.fill(Qt::black);
        QPainter painter(&strip);
        painter.drawImage(QPointF(0, 0), body);
        paintCutTimelinePlayhead(painter, layoutCutTimeline(timeline, cuts, markers, position, 42,
                                                            kFilmStrip.width(), kFilmStrip.height()));
    }
}
BENCHMARK(BM_CutStripTickRepaint)->Unit(benchmark::kMicrosecond);

void BM_CutStripAnchor400FillRects(benchmark::State& state)
{
    QImage strip(kFilmStrip, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        strip.fill(Qt::black);
        QPainter painter(&strip);
        for (int i = 0; i < 400; ++i) {
            painter.fillRect(QRectF(i * 3.2, 12, 10.24, 20), QColor(0x8C1078D2));
        }
    }
}
BENCHMARK(BM_CutStripAnchor400FillRects)->Unit(benchmark::kMicrosecond);

} // namespace
