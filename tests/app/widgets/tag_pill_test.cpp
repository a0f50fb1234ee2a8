/*
 * Checks a tag pill's size, its colours and its long press. Size is compared with the metrics of
 * the pill's own font, and colours are read from a grabbed image. The long press depends on the
 * press-and-hold interval in the application's style hints, which the last test changes and puts
 * back, since other tests in the process share it.
 */
#include <app/widgets/tag_pill.h>

#include <tests/app/support/render_test_support.h>
#include <tests/support/test_support.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TagPill, AsWideAsItsTextWithItsInsets)
{
    TagPill pill(PlayTag{u"Red Zone"_s, TagColor::red});
    const QFontMetricsF metrics(TagPill::pillFont());
    // The insets add 20 across and 8 down in total. The tolerance of one pixel leaves room for
    // rounding a fractional text width to a whole size.
    EXPECT_NEAR(pill.sizeHint().width(), metrics.horizontalAdvance(u"Red Zone"_s) + 20, 1.0);
    EXPECT_NEAR(pill.sizeHint().height(), metrics.height() + 8, 1.0);
    EXPECT_EQ(TagPill::pillFont().weight(), QFont::DemiBold);
}

TEST(TagPill, FillsWithTheTagColourAndWritesInItsTextColour)
{
    const struct {
        TagColor color;
        QRgb fill;
        bool darkText;
    } cases[] = {{TagColor::yellow, 0xFFFFEB3B, true}, {TagColor::blue, 0xFF2196F3, false}, {TagColor::green, 0xFF4CAF50, false}};
    for (const auto& c : cases) {
        TagPill pill(PlayTag{u"RPO"_s, c.color});
        pill.resize(pill.sizeHint());
        const QImage image = pill.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int middle = image.height() / 2;
        // Column 4 is left of the text, which starts after the inset, so it shows the plain fill.
        EXPECT_TRUE(render_test::sameColor(image.pixel(4, middle), c.fill, 2));
        // Somewhere in the text: the darkest (or lightest) pixel of the middle row.
        int extreme = c.darkText ? 255 : 0;
        for (int x = 10; x < image.width() - 10; ++x) {
            const int value = qGray(image.pixel(x, middle));
            extreme = c.darkText ? std::min(extreme, value) : std::max(extreme, value);
        }
        // The limits cannot be met by the fill alone: the yellow has a grey value of 214, the blue
        // 124 and the green 126. Only text pixels can bring the row below 90 or above 200.
        if (c.darkText) {
            EXPECT_LT(extreme, 90);
        } else {
            EXPECT_GT(extreme, 200);
        }
    }
}

TEST(TagPill, LongPressRunsTheActionAndAShortPressDoesNot)
{
    const int defaultInterval = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(1);
    int longPresses = 0;
    TagPill pill(PlayTag{u"Trick"_s, TagColor::purple}, [&] { ++longPresses; });
    pill.resize(pill.sizeHint());
    pill.show();

    // The button is held down until the action has run; releasing it straight away would race the
    // interval of one millisecond.
    QTest::mousePress(&pill, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(testing_support::waitUntil([&] { return longPresses == 1; }));
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, QPoint(5, 5));

    // A release before the interval: nothing.
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(60000);
    QTest::mousePress(&pill, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, QPoint(5, 5));
    testing_support::runUntilIdle();
    // The count is still the one from the first press.
    EXPECT_EQ(longPresses, 1);
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(defaultInterval);
}

} // namespace
