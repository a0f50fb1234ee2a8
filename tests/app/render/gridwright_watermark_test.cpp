/*
 * Checks the logo mark at three levels: its resource exists, its rectangle is computed from the
 * surface size, and painting leaves pixels only inside that rectangle.
 */
#include <app/render/gridwright_watermark.h>

#include <tests/app/support/render_test_support.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(GridwrightWatermark, TheLogoIsCompiledIn)
{
    // The ":/" prefix reads from Qt's resource system, so this fails when the resource is not
    // linked into the test binary.
    EXPECT_TRUE(QFile::exists(u":/assets/images/GridwrightTextIcon.svg"_s));
}

TEST(GridwrightWatermark, SitsTwentyEightHighInTheBottomRightCorner)
{
    const QRectF place = GridwrightWatermark::placement(QSizeF(1000, 800));
    EXPECT_DOUBLE_EQ(place.height(), 28);
    EXPECT_DOUBLE_EQ(place.right(), 1000 - 16);
    EXPECT_DOUBLE_EQ(place.bottom(), 800 - 12);
    // The width follows the logo's aspect ratio (326 x 60).
    EXPECT_NEAR(place.width(), 28.0 * 326 / 60, 1e-9);
}

TEST(GridwrightWatermark, PaintsOnlyInsideItsPlace)
{
    const QImage image = render_test::paintImage(QSize(400, 300), Qt::white, [](QPainter& painter) {
        GridwrightWatermark().paint(painter, QSizeF(400, 300));
    });
    // toAlignedRect rounds outwards, so partly covered edge pixels still count as inside.
    const QRect place = GridwrightWatermark::placement(QSizeF(400, 300)).toAlignedRect();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Opaque white is the background, so even a faint tint counts as ink.
            const bool inked = image.pixel(x, y) != 0xFFFFFFFFU;
            (place.contains(x, y) ? inside : outside) += inked ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
}

} // namespace
