/*
 * Checks a text label's box, its dragging, taps and looks. The label's position is a fraction of
 * the canvas and marks the top-left of its box, which then grows with the measured text. Drags go
 * through start, updates and end: the start fixes where in the box it was held, and each update
 * reports a new fraction through a callback. Painting is checked by reading pixels at places
 * worked out from the same box.
 */
#include <app/render/play_render_style.h>
#include <app/render/text_label_widget.h>

#include <tests/app/support/render_test_support.h>

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TextLabel label(QPointF position = {0.25, 0.5}, QRgb color = 0xFF2196F3)
{
    return TextLabel{.id = u"t1"_s, .text = u"TAKE SAFETY"_s, .position = position, .color = QColor::fromRgba(color), .fontSize = 16.0};
}

TEST(TextLabelWidget, BoxStartsAtThePositionAndPadsTheText)
{
    const TextLabel l = label();
    const QRectF box = TextLabelWidget::boxRect(l, QSizeF(800, 400));
    EXPECT_EQ(box.topLeft(), QPointF(200, 200));
    // The expected size is measured with the same bold font at the label's size; the padding adds
    // 16 to the width and 8 to the height in total.
    const QFontMetricsF metrics(playFont(16, QFont::Bold, nullptr));
    EXPECT_NEAR(box.width(), metrics.horizontalAdvance(l.text) + 16, 1.0);
    EXPECT_NEAR(box.height(), metrics.height() + 8, 1.0);
}

// The box starts at 0.3 * 500 = 150 and 0.7 * 300 = 210. Without the grab offset, the first update
// at (170, 215) would propose 0.34 and about 0.717, and the box would jump under the pointer.
TEST(TextLabelWidget, DraggingWithoutMovingLeavesThePositionAndDragsAreClamped)
{
    QList<QPointF> proposed;
    int ends = 0;
    TextLabelWidget widget({.textLabel = label({0.3, 0.7}),
                            .onDragUpdate = [&](QPointF p) { proposed.append(p); },
                            .onDragEnd = [&] { ++ends; },
                            .canvasWidth = 500,
                            .canvasHeight = 300});
    // Take hold of the box 20 px into it: the grab offset is relative to its top-left.
    widget.dragStart(QPointF(170, 215));
    EXPECT_EQ(widget.grabOffset(), QPointF(20, 5));
    EXPECT_EQ(widget.dragOrigin(), QPointF(150, 210));
    widget.dragUpdate(QPointF(170, 215));
    widget.dragUpdate(QPointF(220, 185));
    // Less the offset this is (880, -55), or 1.76 and about -0.18 as fractions, so both are held
    // to the range.
    widget.dragUpdate(QPointF(900, -50));
    widget.dragEnd();
    ASSERT_EQ(proposed.size(), 3);
    EXPECT_NEAR(proposed[0].x(), 0.3, 1e-12);
    EXPECT_NEAR(proposed[0].y(), 0.7, 1e-12);
    EXPECT_NEAR(proposed[1].x(), 200.0 / 500, 1e-12);
    EXPECT_NEAR(proposed[1].y(), 180.0 / 300, 1e-12);
    EXPECT_EQ(proposed[2], QPointF(1, 0));
    EXPECT_EQ(ends, 1);
}

TEST(TextLabelWidget, TapAndLongPressCallTheirCallbacks)
{
    int taps = 0;
    int longPresses = 0;
    TextLabelWidget widget({.textLabel = label(), .onTap = [&] { ++taps; }, .onLongPress = [&] { ++longPresses; }, .canvasWidth = 500, .canvasHeight = 300});
    widget.tap();
    widget.tap();
    widget.longPress();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(longPresses, 1);
    // The box starts at (125, 150) on this canvas: the first point is 5 px inside its corner, the
    // second 5 px outside.
    EXPECT_TRUE(widget.hitTest(QPointF(130, 155)));
    EXPECT_FALSE(widget.hitTest(QPointF(120, 145)));
}

TEST(TextLabelWidget, LooksOfPlainSelectedAndMultiSelectedBoxes)
{
    const QRgb field = 0xFFE0E0E0;
    // A highlighted box's glow lies under its translucent background too, so the box is the
    // highlight colour at about 0.3 over the glow at about 0.45.
    const struct {
        bool selected;
        bool multiSelected;
        QRgb background;
        QRgb border;
    } cases[] = {
        {false, false, render_test::blend(field, 0xFFFFFFFF, 0.8), 0xFFBDBDBD},
        {true, false, render_test::blend(field, 0xFFFFEB3B, 1 - 0.7 * 0.55), 0xFFFFEB3B},
        {false, true, render_test::blend(field, 0xFF4CAF50, 1 - 0.7 * 0.55), 0xFF4CAF50},
        {true, true, render_test::blend(field, 0xFFFFEB3B, 1 - 0.7 * 0.55), 0xFFFFEB3B},
    };
    for (const auto& c : cases) {
        TextLabelWidget widget({.textLabel = label({0.1, 0.1}, 0xFF2196F3),
                                .isSelected = c.selected,
                                .isMultiSelected = c.multiSelected,
                                .canvasWidth = 400,
                                .canvasHeight = 200});
        const QImage image =
            render_test::paintImage(QSize(400, 200), QColor::fromRgba(field), [&](QPainter& painter) { widget.paint(painter); });
        // The box starts at (40, 20), so the background is read at x = 44, before the first
        // letter, and the border at x = 40.
        const QRectF box = TextLabelWidget::boxRect(label({0.1, 0.1}), QSizeF(400, 200));
        // Inside the padding: the background; on the left edge: the border.
        EXPECT_TRUE(render_test::sameColor(image.pixel(int(box.left()) + 4, int(box.center().y())), c.background, 8))
            << std::hex << image.pixel(int(box.left()) + 4, int(box.center().y()));
        EXPECT_TRUE(render_test::sameColor(image.pixel(int(box.left()), int(box.center().y())), c.border, 40))
            << std::hex << image.pixel(int(box.left()), int(box.center().y()));
    }
}

TEST(TextLabelWidget, TextKeepsItsStoredColour)
{
    // A stock blue label is not remapped: somewhere in the text is the stock blue itself.
    TextLabelWidget widget({.textLabel = label({0.1, 0.1}, 0xFF2196F3), .canvasWidth = 400, .canvasHeight = 200});
    const QImage image = render_test::paintImage(QSize(400, 200), Qt::white, [&](QPainter& painter) { widget.paint(painter); });
    // The narrow tolerance of 2 counts pixels fully covered by a letter, not the soft edges mixed
    // with the background.
    int stock = 0;
    int remapped = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 400; ++x) {
            stock += render_test::sameColor(image.pixel(x, y), 0xFF2196F3, 2) ? 1 : 0;
            remapped += render_test::sameColor(image.pixel(x, y), 0xFF1078D2, 2) ? 1 : 0;
        }
    }
    EXPECT_GT(stock, 20);
    // The remapped blue is darker than the stock blue in every channel, so edges fading towards
    // white cannot produce it by chance.
    EXPECT_EQ(remapped, 0);
}

} // namespace
