#include <app/widgets/app_icon_button.h>
#include <app/widgets/film/side_and_red_zone_controls.h>
#include <app/widgets/film/side_segment.h>

#include <tests/support/test_support.h>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SideAndRedZoneControls, TappingTheCurrentSideClearsItAnotherSelectsIt)
{
    QStringList calls;
    SideAndRedZoneControls controls(
        u"O"_s, false, false,
        [&calls](std::optional<QString> side) { calls.append(side.value_or(u"none"_s)); },
        [&calls] { calls.append(u"redZone"_s); });
    controls.show();
    auto* o = controls.findChild<SideSegment*>(u"side-O"_s);
    auto* st = controls.findChild<SideSegment*>(u"side-ST"_s);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(o->isSelected());
    EXPECT_FALSE(st->isSelected());
    QTest::mouseClick(o, Qt::LeftButton);
    QTest::mouseClick(st, Qt::LeftButton);
    auto* pin = controls.findChild<AppIconButton*>(u"sticky-red-zone"_s);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->toolTip(), u"Red Zone: off"_s);
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{u"none"_s, u"ST"_s, u"redZone"_s}));

    controls.setSide(std::nullopt);
    controls.setRedZoneOn(true);
    EXPECT_FALSE(o->isSelected());
    EXPECT_EQ(pin->toolTip(), u"Red Zone: on — every split gets the tag"_s);
}

TEST(SideAndRedZoneControls, TheSelectedFillFadesInsteadOfSwitching)
{
    SideAndRedZoneControls controls(u"O"_s, false, false, [](std::optional<QString>) {}, [] {});
    auto* o = controls.findChild<SideSegment*>(u"side-O"_s);
    auto* d = controls.findChild<SideSegment*>(u"side-D"_s);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(o->fillAmount(), 1.0);  // built hidden: the end state at once
    controls.show();

    controls.setSide(u"D"_s);
    EXPECT_TRUE(d->isSelected());
    EXPECT_LT(d->fillAmount(), 1.0);
    EXPECT_GT(o->fillAmount(), 0.0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return d->fillAmount() == 1.0 && o->fillAmount() == 0.0; }));
}

namespace {

// The pin button as painted over the game film screen's dark bar.
QImage paintedRedZonePin(AppIconButton* pin)
{
    QImage image(pin->size(), QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x20, 0x20));
    pin->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// The font has only the filled pin; the pin that is off must still read as an outline: its body
// hollow, its walls and needle white. The pin that is on is the filled red glyph.
TEST(SideAndRedZoneControls, ThePinIsAFilledRedPinWhenOnAndAWhiteOutlineWhenOff)
{
    SideAndRedZoneControls controls(std::nullopt, false, false, [](std::optional<QString>) {}, [] {});
    controls.show();
    auto* pin = controls.findChild<AppIconButton*>(u"sticky-red-zone"_s);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(pin->size(), QSize(40, 40));
    // The 24-pixel icon sits at (8, 8): one pixel per unit of the font's grid.
    const QPoint bodyInside(8 + 12, 8 + 7);
    const QPoint leftWall(8 + 9, 8 + 6);
    const QPoint needle(8 + 12, 8 + 17);

    const QImage off = paintedRedZonePin(pin);
    EXPECT_EQ(off.pixelColor(bodyInside), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(off.pixelColor(leftWall), QColor(Qt::white));
    EXPECT_EQ(off.pixelColor(needle), QColor(Qt::white));

    controls.setRedZoneOn(true);
    const QImage on = paintedRedZonePin(pin);
    EXPECT_EQ(on.pixelColor(bodyInside), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(on.pixelColor(leftWall), QColor(0xF4, 0x43, 0x36));
}
