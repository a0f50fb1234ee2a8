#include <app/render/defense_shape_widget.h>
#include <app/render/field_frame.h>
#include <app/render/field_geometry.h>
#include <app/render/football_field_painter.h>
#include <app/render/gridwright_watermark.h>
#include <app/render/play_scene_painter.h>
#include <app/render/player_widget.h>
#include <app/render/route_painter.h>
#include <app/render/text_label_widget.h>
#include <app/widgets/play_thumbnail.h>

#include <app/models/enum_traits.h>

#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The designer's canvas box has an aspect of 1.275.
constexpr QSize kCanvasSize(1020, 800);
constexpr QSize kSceneThumbnailSize(250, 170);
constexpr FieldMode kModes[] = {FieldMode::defaultMode, FieldMode::grass, FieldMode::chalkboard};
constexpr FieldLevel kLevels[] = {FieldLevel::nfl, FieldLevel::college, FieldLevel::highSchool};

QString modeName(FieldMode mode)
{
    return QString(enumName(mode));
}

// The pixel of a normalised play position on a canvas picture of the default mode (border 3).
QRgb canvasPixel(const QImage& image, QPointF position, QPointF offset = {})
{
    const QSizeF inner(kCanvasSize.width() - 6, kCanvasSize.height() - 6);
    return image.pixel(static_cast<int>(3 + position.x() * inner.width() + offset.x()),
                       static_cast<int>(3 + position.y() * inner.height() + offset.y()));
}

QImage thumbnailImage(const Play& play, FieldMode mode, QSize size = kSceneThumbnailSize)
{
    return render_test::paintImage(size, Qt::white, [&](QPainter& painter) {
        PlayThumbnail::paintThumbnail(painter, QRectF(QPointF(), QSizeF(size)), play, mode, 8);
    });
}

bool save(const QImage& image, const QString& name)
{
    return image.save(render_test::galleryDir() + u'/' + name);
}

// A colour of the field painter laid over the field's background.
QRgb onField(const QColor& color, FieldMode mode)
{
    return render_test::blend(FieldFrame::backgroundColor(mode).rgb(), color.rgb(), color.alphaF());
}

// What the field under a tackle play must show, in its mode, level and end-zone setting: the field's
// background where nothing is drawn (between the hashes, low in the field), the top band in the end
// zone's or the end band's colour, and low in the field the inner hash ticks in the line colour at
// the level's columns and background at the other levels' columns.
void expectTackleField(const QImage& canvas, FieldMode mode, FieldLevel level, bool endZone)
{
    const QString variant = u"%1 %2%3"_s.arg(QString(enumName(level)), modeName(mode), endZone ? u" end zone"_s : QString());
    const int border = FieldFrame::borderWidth(mode);
    const QSizeF inner(kCanvasSize.width() - 2 * border, kCanvasSize.height() - 2 * border);
    const auto pixel = [&](QPointF point) {
        return canvas.pixel(static_cast<int>(border + point.x()), static_cast<int>(border + point.y()));
    };
    const QRgb background = FieldFrame::backgroundColor(mode).rgb();
    const FootballFieldPainter::Colors colors = FootballFieldPainter::colorsFor(mode);
    const FieldGeometry field = FieldGeometry::compute(inner, level, endZone, true);

    EXPECT_TRUE(render_test::sameColor(pixel({0.5 * inner.width(), 0.85 * inner.height()}), background, 4))
        << variant.toStdString() << ": field background";
    EXPECT_EQ(field.topBandIsEndZone, endZone);
    const QRgb band = onField(endZone ? colors.endZone : colors.endBand, mode);
    EXPECT_TRUE(render_test::sameColor(pixel({0.5 * inner.width(), field.topBand.center().y()}), band, 4))
        << variant.toStdString() << ": top band " << std::hex << pixel({0.5 * inner.width(), field.topBand.center().y()});

    int ticks = 0;
    for (const QLineF& tick : field.hashTicks) {
        const QPointF middle = tick.center();
        // The left inner column (sideline ticks stand within a tenth of the edges).
        if (middle.y() < 0.72 * inner.height() || middle.y() > 0.88 * inner.height() || middle.x() < 0.25 * inner.width()
            || middle.x() > 0.5 * inner.width()) {
            continue;
        }
        ++ticks;
        EXPECT_TRUE(render_test::sameColor(pixel(middle), onField(colors.lines, mode), 6))
            << variant.toStdString() << ": hash tick at " << middle.x() << "," << middle.y();
        for (FieldLevel other : kLevels) {
            if (other != level) {
                const QPointF elsewhere(FieldGeometry::hashPositions(other).first * inner.width(), middle.y());
                EXPECT_TRUE(render_test::sameColor(pixel(elsewhere), background, 4))
                    << variant.toStdString() << ": no hash tick in the column of " << QString(enumName(other)).toStdString();
            }
        }
    }
    EXPECT_GE(ticks, 4) << variant.toStdString();
}

TEST(RenderGallery, FlagPlayOnEveryModeAtCanvasSizeAndAsThumbnails)
{
    const Play play = sample_plays::flagPlay();
    for (FieldMode mode : kModes) {
        const QImage canvas = PlayScenePainter{play, mode, true, true}.toImage(kCanvasSize).convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(save(canvas, u"flag_%1.png"_s.arg(modeName(mode))));
        ASSERT_TRUE(save(thumbnailImage(play, mode), u"thumb_flag_%1.png"_s.arg(modeName(mode))));
        if (mode == FieldMode::defaultMode) {
            // The QB (black, labelled "QB") at (0.5, 0.7): black just below its label.
            EXPECT_TRUE(render_test::sameColor(canvasPixel(canvas, {0.5, 0.7}, {0, 14}), 0xFF000000, 10));
            // The centre's stock-coloured post route passes through (0.2, 0.5) in the play blue.
            EXPECT_TRUE(render_test::sameColor(canvasPixel(canvas, {0.2, 0.48}), 0xFF1078D2, 10));
            // The right receiver's second segment is red (remapped).
            EXPECT_TRUE(render_test::sameColor(canvasPixel(canvas, {0.72, 0.41}), 0xFFD11016, 30))
                << std::hex << canvasPixel(canvas, {0.72, 0.41});
        }
    }
    ASSERT_TRUE(save(thumbnailImage(play, FieldMode::defaultMode, QSize(500, 340)), u"thumb_flag_500.png"_s));
    ASSERT_TRUE(save(thumbnailImage(play, FieldMode::defaultMode, QSize(60, 41)), u"thumb_flag_60.png"_s));
}

TEST(RenderGallery, TacklePlayOnEveryModeAndLevelAtCanvasSizeAndAsThumbnails)
{
    for (FieldLevel level : kLevels) {
        for (FieldMode mode : kModes) {
            for (bool endZone : {false, true}) {
                const Play play = sample_plays::tacklePlay(level, endZone);
                const QImage canvas = PlayScenePainter{play, mode, true, true}.toImage(kCanvasSize).convertToFormat(QImage::Format_ARGB32);
                ASSERT_TRUE(save(canvas, u"tackle_%1_%2%3.png"_s.arg(QString(enumName(level)), modeName(mode), endZone ? u"_endzone"_s : QString())));
                expectTackleField(canvas, mode, level, endZone);
                if (mode == FieldMode::defaultMode && !endZone) {
                    // The diamond of the defensive end E at (0.18, 0.45), below its label, in
                    // shade grey; the center C (square, shaded right) grey on its right half.
                    EXPECT_TRUE(render_test::sameColor(canvasPixel(canvas, {0.18, 0.45}, {0, 9}), 0xFF555555, 10));
                    EXPECT_TRUE(render_test::sameColor(canvasPixel(canvas, {0.48, 0.55}, {8, 0}), 0xFF555555, 10));
                    // The watermark sits in the bottom-right corner above the field.
                    const QRectF logo = GridwrightWatermark::placement(QSizeF(kCanvasSize) - QSizeF(6, 6)).translated(3, 3);
                    int inked = 0;
                    for (int x = int(logo.left()); x < int(logo.right()); x += 2) {
                        inked += canvas.pixel(x, int(logo.center().y())) != canvas.pixel(int(logo.left()) - 30, int(logo.center().y())) ? 1 : 0;
                    }
                    EXPECT_GT(inked, 20);
                }
            }
        }
    }
    const Play play = sample_plays::tacklePlay();
    for (FieldMode mode : kModes) {
        const QImage thumbnail = thumbnailImage(play, mode);
        ASSERT_TRUE(save(thumbnail, u"thumb_tackle_%1.png"_s.arg(modeName(mode))));
        // Inside its 1-pixel edge, the mode's background low in the field, between the eighth and
        // the ninth of its nine field lines (every 16.8), and the ninth line at 152.2.
        const QRgb background = PlayThumbnail::backgroundColor(mode).rgb();
        EXPECT_TRUE(render_test::sameColor(thumbnail.pixel(125, 144), background, 4)) << modeName(mode).toStdString();
        EXPECT_FALSE(render_test::sameColor(thumbnail.pixel(125, 152), background, 8)) << modeName(mode).toStdString();
    }
}

TEST(RenderGallery, SelectionLooksAndTheStrokeInProgress)
{
    Play play = sample_plays::flagPlay();
    const QSizeF canvas(kCanvasSize);
    const QImage image = render_test::paintImage(kCanvasSize, QColor::fromRgba(0xFFE0E0E0), [&](QPainter& painter) {
        RoutePainter{.routes = play.routes,
                     .selectedRouteId = play.routes[2].id,
                     .selectedSegmentIndex = 1,
                     .multiSelectedRouteIds = {play.routes[4].id},
                     .drawingPoints = QList<QPointF>{{0.9, 0.9}, {0.9, 0.8}, {0.75, 0.8}},
                     .cursorPosition = QPointF(0.75, 0.7),
                     .selectedColor = QColor::fromRgba(0xFF9C27B0),
                     .lineStyle = LineStyle::squiggly,
                     .drawMode = DrawMode::straight}
            .paint(painter, canvas);
        for (qsizetype i = 0; i < play.players.size(); ++i) {
            PlayerWidget({.player = play.players[i],
                          .isSelected = i == 2,
                          .isMultiSelected = i == 3 || i == 7,
                          .canvasWidth = canvas.width(),
                          .canvasHeight = canvas.height()})
                .paint(painter);
        }
        for (qsizetype i = 0; i < play.textLabels.size(); ++i) {
            TextLabelWidget({.textLabel = play.textLabels[i], .isSelected = i == 0, .isMultiSelected = i == 1,
                             .canvasWidth = canvas.width(), .canvasHeight = canvas.height()})
                .paint(painter);
        }
        for (qsizetype i = 0; i < play.defenseShapes.size(); ++i) {
            DefenseShapeWidget({.defenseShape = play.defenseShapes[i], .isSelected = i == 4, .isMultiSelected = i == 0,
                                .canvasWidth = canvas.width(), .canvasHeight = canvas.height()})
                .paint(painter);
        }
    });
    ASSERT_TRUE(save(image, u"selection.png"_s));
    // The selected player (index 2 at (0.2, 0.6)) has a yellow outline ring.
    EXPECT_TRUE(render_test::sameColor(image.pixel(int(0.2 * 1020 + 24), int(0.6 * 800)), 0xFFFFEB3B, 20));
    // The multi-selected one (index 3 at (0.8, 0.6)) a green one.
    EXPECT_TRUE(render_test::sameColor(image.pixel(int(0.8 * 1020 + 24), int(0.6 * 800)), 0xFF4CAF50, 20));
}

} // namespace
