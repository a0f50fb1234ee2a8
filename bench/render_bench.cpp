// Painting plays. The canvas figure is a full paint of a 22-player, 30-route tackle play at
// 1280 x 800 (aim: under 4 ms, well inside a 60 fps frame), both with the field painted afresh and
// over the field view's cached picture as the canvas repaints it; its anchor is the blit of a
// 1280 x 800 picture alone. The editing canvas' figures, on the same play and with that full paint
// as their anchor: one frame of a marker drag (the pointer move through the canvas' controller,
// the provider's change and the canvas rebuilt and repainted whole; aim: under 4.17 ms, a quarter
// of a 60 fps frame), and hit-testing one tap against the play (element views, then the canvas'
// pick in play order). The thumbnail figures are 500 thumbnails at 250 x 170 (aim: under 1 s),
// painted cold and repainted by a grid of thumbnail widgets from their cache; their anchor is 500
// blits of a 250 x 170 picture.

#include <app/providers/play_provider.h>
#include <app/render/box_shadow_cache.h>
#include <app/render/canvas_hit_test.h>
#include <app/render/defense_shape_widget.h>
#include <app/render/field_frame.h>
#include <app/render/gridwright_watermark.h>
#include <app/render/play_scene_painter.h>
#include <app/render/player_widget.h>
#include <app/render/route_painter.h>
#include <app/render/sprite_cache.h>
#include <app/render/text_label_widget.h>
#include <app/widgets/canvas/play_canvas.h>
#include <app/widgets/canvas/play_canvas_controller.h>
#include <app/widgets/canvas/play_canvas_surface.h>
#include <app/widgets/play_thumbnail.h>

#include <tests/app/support/sample_plays.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr QSize kCanvas(1280, 800);
constexpr QSize kThumbnail(250, 170);
constexpr int kThumbnailCount = 500;

void BM_CanvasPaintFullScene(benchmark::State& state)
{
    const Play play = sample_plays::tacklePlay();
    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    SpriteCache sprites; // the canvas' own
    BoxShadowCache shadows;
    for (auto _ : state) {
        QPainter painter(&target);
        PlayScenePainter{play, FieldMode::defaultMode, true, true, &sprites, &shadows}.paint(painter, QSizeF(kCanvas));
    }
    state.counters["players"] = static_cast<double>(play.players.size());
    state.counters["routes"] = static_cast<double>(play.routes.size());
}
BENCHMARK(BM_CanvasPaintFullScene)->Unit(benchmark::kMillisecond);

// What the canvas does on every change: the field from the field view's cache, then the routes and
// element views rebuilt from the play and painted.
void BM_CanvasPaintOverCachedField(benchmark::State& state)
{
    const Play play = sample_plays::tacklePlay();
    FootballFieldPainter fieldPainter{.fieldMode = FieldMode::defaultMode, .showLineOfScrimmage = true, .fieldLevel = play.fieldLevel};
    QImage field(kCanvas, QImage::Format_ARGB32_Premultiplied);
    QPainter fieldCache(&field);
    const QRectF inner = FieldFrame::paint(fieldCache, QRectF(QPointF(), QSizeF(kCanvas)), fieldPainter);
    fieldCache.end();
    const QSizeF canvas = inner.size();

    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    SpriteCache sprites; // the canvas' own
    BoxShadowCache shadows;
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, field);
        painter.translate(inner.topLeft());
        RoutePainter{.routes = play.routes, .isTackle = true}.paint(painter, canvas);
        for (const Player& player : play.players) {
            PlayerWidget({.player = player,
                          .isTackle = true,
                          .canvasWidth = canvas.width(),
                          .canvasHeight = canvas.height(),
                          .shadows = &shadows})
                .paint(painter);
        }
        for (const TextLabel& label : play.textLabels) {
            TextLabelWidget({.textLabel = label, .canvasWidth = canvas.width(), .canvasHeight = canvas.height(), .shadows = &shadows})
                .paint(painter);
        }
        for (const DefenseShape& shape : play.defenseShapes) {
            DefenseShapeWidget({.defenseShape = shape,
                                .canvasWidth = canvas.width(),
                                .canvasHeight = canvas.height(),
                                .sprites = &sprites,
                                .shadows = &shadows})
                .paint(painter);
        }
        GridwrightWatermark().paint(painter, canvas);
    }
}
BENCHMARK(BM_CanvasPaintOverCachedField)->Unit(benchmark::kMillisecond);

// The parts of a canvas paint: the 30 routes alone, the 22 player views alone and the five
// defensive shapes (one of them a large zone) alone.
void BM_CanvasPartRoutes(benchmark::State& state)
{
    const Play play = sample_plays::tacklePlay();
    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        RoutePainter{.routes = play.routes, .isTackle = true}.paint(painter, QSizeF(kCanvas));
    }
}
BENCHMARK(BM_CanvasPartRoutes)->Unit(benchmark::kMillisecond);

void BM_CanvasPartPlayers(benchmark::State& state)
{
    const Play play = sample_plays::tacklePlay();
    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    BoxShadowCache shadows; // the canvas' own
    for (auto _ : state) {
        QPainter painter(&target);
        for (const Player& player : play.players) {
            PlayerWidget({.player = player, .isTackle = true, .canvasWidth = 1280, .canvasHeight = 800, .shadows = &shadows})
                .paint(painter);
        }
    }
}
BENCHMARK(BM_CanvasPartPlayers)->Unit(benchmark::kMillisecond);


void BM_CanvasPartShapes(benchmark::State& state)
{
    const Play play = sample_plays::tacklePlay();
    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    SpriteCache sprites; // the canvas' own
    BoxShadowCache shadows;
    for (auto _ : state) {
        QPainter painter(&target);
        for (const DefenseShape& shape : play.defenseShapes) {
            DefenseShapeWidget({.defenseShape = shape, .canvasWidth = 1280, .canvasHeight = 800, .sprites = &sprites, .shadows = &shadows})
                .paint(painter);
        }
    }
}
BENCHMARK(BM_CanvasPartShapes)->Unit(benchmark::kMillisecond);

void BM_CanvasAnchorBlit(benchmark::State& state)
{
    QImage source(kCanvas, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::lightGray);
    QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
    }
}
BENCHMARK(BM_CanvasAnchorBlit)->Unit(benchmark::kMillisecond);

// The editing canvas on the tackle sample: 1286 x 806, so that its surface inside the field's
// border is 1280 x 800.
struct EditingCanvas {
    EditingCanvas()
    {
        provider.editor().loadTacklePlay(sample_plays::tacklePlay());
        PlayCanvas::Options options;
        options.clock = &clock;
        options.longPressTimer = std::make_unique<ManualTimerSource>();
        options.longPressMs = 500;
        canvas = std::make_unique<PlayCanvas>(provider, nullptr, std::move(options));
        canvas->resize(1286, 806);
    }

    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlayProvider provider{preferences, clock, uuids};
    std::unique_ptr<PlayCanvas> canvas;
};

void BM_CanvasDragFrame(benchmark::State& state)
{
    EditingCanvas editing;
    PlayCanvasController& controller = editing.canvas->controller();
    const QPointF receiver = editing.provider.currentPlay()->players.at(0).position;
    const QPointF grab(receiver.x() * 1280, receiver.y() * 800);
    controller.pointerPress(grab, Qt::LeftButton, Qt::NoModifier);
    controller.pointerMove(grab + QPointF(10, 0), Qt::LeftButton);
    QImage target(QSize(1286, 806), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        controller.pointerMove(grab + QPointF(10 + frame % 40, -(frame % 30)), Qt::LeftButton);
        editing.canvas->render(&target);
    }
    controller.pointerRelease(grab, Qt::LeftButton, Qt::NoModifier);
    state.counters["budget_ms"] = 1000.0 / 60.0 / 4.0;
}
BENCHMARK(BM_CanvasDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasTapHitTest(benchmark::State& state)
{
    EditingCanvas editing;
    PlayCanvasController& controller = editing.canvas->controller();
    const Play& play = *editing.provider.currentPlay();
    // A tap on open field misses everything: every view and every element is tried.
    const QPointF tap(640, 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.elements().viewAt(tap));
        benchmark::DoNotOptimize(CanvasHitTest::elementPick(play, tap, QSizeF(1280, 800)));
    }
}
BENCHMARK(BM_CanvasTapHitTest)->Unit(benchmark::kMicrosecond);

// Five hundred different plays: the tackle sample with its players nudged, so no two are alike.
std::vector<Play> thumbnailPlays()
{
    std::vector<Play> plays;
    const Play base = sample_plays::tacklePlay();
    for (int i = 0; i < kThumbnailCount; ++i) {
        Play play = base;
        play.id = QStringLiteral("play-%1").arg(i);
        play.players[i % play.players.size()].position.rx() += 0.0001 * (i + 1);
        plays.push_back(play);
    }
    return plays;
}

void BM_Thumbnails500Cold(benchmark::State& state)
{
    const std::vector<Play> plays = thumbnailPlays();
    QImage target(kThumbnail, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const Play& play : plays) {
            QPainter painter(&target);
            PlayThumbnail::paintThumbnail(painter, QRectF(QPointF(), QSizeF(kThumbnail)), play, FieldMode::defaultMode);
        }
    }
}
BENCHMARK(BM_Thumbnails500Cold)->Unit(benchmark::kMillisecond);

// A grid of 500 thumbnail widgets repainting: each widget draws its cached picture.
void BM_Thumbnails500GridRepaint(benchmark::State& state)
{
    const std::vector<Play> plays = thumbnailPlays();
    std::vector<std::unique_ptr<PlayThumbnail>> thumbnails;
    for (const Play& play : plays) {
        auto thumbnail = std::make_unique<PlayThumbnail>(play);
        thumbnail->resize(kThumbnail);
        thumbnails.push_back(std::move(thumbnail));
    }
    QImage target(kThumbnail, QImage::Format_ARGB32_Premultiplied);
    for (const auto& thumbnail : thumbnails) {
        thumbnail->render(&target);  // the first paint fills the cache
    }
    for (auto _ : state) {
        for (const auto& thumbnail : thumbnails) {
            thumbnail->render(&target);
        }
    }
}
BENCHMARK(BM_Thumbnails500GridRepaint)->Unit(benchmark::kMillisecond);

void BM_Thumbnails500AnchorBlits(benchmark::State& state)
{
    QPixmap source(kThumbnail);
    source.fill(Qt::lightGray);
    QImage target(kThumbnail, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int i = 0; i < kThumbnailCount; ++i) {
            QPainter painter(&target);
            painter.drawPixmap(0, 0, source);
        }
    }
}
BENCHMARK(BM_Thumbnails500AnchorBlits)->Unit(benchmark::kMillisecond);

} // namespace
