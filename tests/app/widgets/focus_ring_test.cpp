// The keyboard's focus as a coach sees it: every focusable control that paints itself shows a ring
// in the theme's focus ring colour once Tab reaches it, in the light and the dark theme, and none
// while it waits unfocused.

#include <app/screens/account/account_action_row.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/canvas/mini_pill.h>
#include <app/widgets/designer/designer_text_button.h>
#include <app/widgets/designer/folder_choice_row.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/designer/toolbar_tile.h>
#include <app/widgets/film/side_segment.h>
#include <app/widgets/playbook/account_button.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/playbook/playbook_tab_card.h>
#include <app/widgets/playbook/tag_check_chip.h>
#include <app/widgets/segmented_control.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/support/test_support.h>

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A fixed date and name, so the cards that show this play look the same in every run.
Play focusRingPlay()
{
    Play play(u"ring-play"_s, LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
    play.name = u"Slant Left"_s;
    return play;
}

// One control to test. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits only. A size left as {} is an invalid QSize, which is how the test knows
// to use the size hint.
struct FocusRingCase {
    const char* name;
    // Makes the control on the page; its size is its size hint unless `size` is given.
    std::function<QWidget*(QWidget* page)> make;
    QSize size;
};

// Each entry makes its control as a child of the page, which then owns it. A new control needs
// only a new entry here, since the suite's range is taken from the size of this table.
const FocusRingCase kFocusRingCases[] = {
    {"playCard", [](QWidget* page) { return new PlaybookPlayCard(focusRingPlay(), nullptr, page); }, {180, 200}},
    {"folderTile", [](QWidget* page) { return new FolderTile(u"g1"_s, u"Red Zone"_s, page); }, {240, 56}},
    {"tabCard",
     [](QWidget* page) { return new PlaybookTabCard(focusRingPlay(), PlaybookTabCard::Star::offered, page); },
     {200, 180}},
    {"filledButton", [](QWidget* page) { return new AppButton(u"Save"_s, AppButton::Variant::filled, page); }, {}},
    {"textButton", [](QWidget* page) { return new AppButton(u"Cancel"_s, AppButton::Variant::text, page); }, {}},
    {"iconButton", [](QWidget* page) { return new AppIconButton(u"add"_s, u"Add"_s, page); }, {}},
    {"chip", [](QWidget* page) { return new AppChip(u"Red zone"_s, AppChip::Variant::filter, page); }, {}},
    {"switch", [](QWidget* page) { return new AppSwitch(page); }, {60, 40}},
    {"checkbox", [](QWidget* page) { return new AppCheckbox(u"Keep"_s, page); }, {}},
    {"segmentedControl",
     [](QWidget* page) {
         // Filled with segments before it is returned, so the control is complete by the time the
         // test lays it out and gives it the focus.
         auto* control = new SegmentedControl(page);
         control->setSegments({u"Light"_s, u"Dark"_s, u"System"_s});
         return control;
     },
     {300, 40}},
    {"toolbarTile",
     [](QWidget* page) {
         return new ToolbarTile(u"gesture"_s, u"Route"_s, ToolbarTile::Role::tool, ToolbarTile::Tint::container,
                                ToolbarTile::Metrics{20, 9, 70}, page);
     },
     {}},
    {"colorDot", [](QWidget* page) { return new ColorDot(0xFFE53935, page); }, {}},
    {"miniPill", [](QWidget* page) { return new MiniPill(u"Straight"_s, 10, page); }, {}},
    {"tagCheckChip", [](QWidget* page) { return new TagCheckChip(PlayTag{u"Blitz"_s, TagColor::blue}, false, page); }, {}},
    {"tagToggleChip",
     [](QWidget* page) { return new TagToggleChip(PlayTag{u"Blitz"_s, TagColor::blue}, false, page); },
     {}},
    {"folderChoiceRow",
     [](QWidget* page) { return new FolderChoiceRow(u"folder"_s, u"Red Zone"_s, u"3 plays"_s, false, page); },
     {300, 56}},
    {"listTile", [](QWidget* page) { return new PlaybookListTile(u"collections"_s, u"All Plays"_s, page); }, {260, 48}},
    {"accountButton", [](QWidget* page) { return new AccountButton(nullptr, page); }, {}},
    {"designerTextButton", [](QWidget* page) { return new DesignerTextButton(u"Formation: Blank"_s, page); }, {}},
    {"sideSegment", [](QWidget* page) { return new SideSegment(u"O"_s, false, page); }, {}},
    {"card",
     [](QWidget* page) {
         // The card is made clickable because the test needs it to take the focus from Tab.
         auto* card = new AppCard(AppCard::Variant::outlined, page);
         card->setClickable(true);
         return card;
     },
     {200, 100}},
    {"accountActionRow",
     [](QWidget* page) {
         return new AccountActionRow(u"lock"_s, u"Change Password"_s, QString(), AccountActionRow::Look{}, page);
     },
     {300, 56}},
};

// The parameter carries the index of a case, not the case itself, so the test and its name are
// both looked up in the one table.
class FocusRingTest : public ::testing::TestWithParam<std::tuple<Brightness, int>> {
protected:
    Brightness brightness() const { return std::get<0>(GetParam()); }
    const FocusRingCase& control() const { return kFocusRingCases[std::get<1>(GetParam())]; }
};

TEST_P(FocusRingTest, TabShowsTheThemesRingOnTheControl)
{
    KitTestWindow window(brightness(), {500, 360});
    QWidget* page = KitTestWindow::page(u"page"_s);
    // A control before it, where the keyboard starts.
    auto* before = new AppButton(u"Before"_s, AppButton::Variant::text, page);
    // Made before the control, because Qt's default tab order follows the order of creation: one
    // Tab leads from here to the control and Shift+Tab leads back. It ends at y = 46 and the
    // control starts at 80, so the two don't overlap.
    before->setGeometry(10, 10, 100, 36);
    QWidget* widget = control().make(page);
    // An explicit size wins, and the same value is used further down for the number of pixels the
    // ring needs.
    const QSize size = control().size.isValid() ? control().size : widget->sizeHint();
    widget->setGeometry(QRect(QPoint(40, 80), size));
    window.navigator()->setRootPage(page);
    testing_support::runUntilIdle();

    // The ring's pixels: those that Tab changed to the ring's colour or to the surface colour of
    // its inner line (on a fill of the ring's own colour only that line shows).
    const AppTheme& theme = AppTheme::of(widget);
    // Both colours come from the theme in force for the control itself, so the light and the dark
    // run each look for their own ring.
    const QRgb ring = theme.roles.focusRing.rgba();
    const QRgb inner = theme.colors.surface.rgba();
    // Waits for pending repaints before it takes the picture. Only the control is grabbed, so a
    // ring has to lie within the control's own bounds to be seen. The conversion gives plain ARGB
    // values that can be compared with the theme's colours.
    const auto picture = [&] {
        testing_support::runUntilIdle();
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Counts a pixel only if it has one of the two colours now and did not look the same before.
    // Without the second condition, a control that already shows the surface colour would pass
    // with no ring at all. The tolerance of 10 allows for slightly blended edges.
    const auto ringPixels = [&](const QImage& focused, const QImage& unfocused) {
        int count = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                const QRgb now = focused.pixel(x, y);
                const bool ringColoured =
                    render_test::sameColor(now, ring, 10) || render_test::sameColor(now, inner, 10);
                count += ringColoured && !render_test::sameColor(now, unfocused.pixel(x, y), 10) ? 1 : 0;
            }
        }
        return count;
    };
    // Puts the focus on the first button, so the picture taken next is the control at rest,
    // against which both later pictures are compared.
    before->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = picture();

    window.press(Qt::Key_Tab);
    // Asserted first, since counting pixels means nothing if Tab went elsewhere. The number asked
    // for is modest: a 60x40 switch needs (60 + 40) / 2 = 50 changed pixels, while a line one
    // pixel wide right round it would have about 200.
    ASSERT_TRUE(widget->hasFocus()) << control().name;
    // A ring round the control: at least half its width and height in pixels.
    EXPECT_GE(ringPixels(picture(), unfocused), (size.width() + size.height()) / 2) << control().name;

    // The way back shows that the ring goes when the focus does: compared with the same resting
    // picture, not one ring pixel may be left.
    window.press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(before->hasFocus()) << control().name;
    EXPECT_EQ(ringPixels(picture(), unfocused), 0) << control().name;
}

// Joins the case's name and the theme, as in "playCardDark", so a failure names the control and
// the theme and one pair can be run by itself.
std::string focusRingCaseName(const ::testing::TestParamInfo<std::tuple<Brightness, int>>& info)
{
    const char* theme = std::get<0>(info.param) == Brightness::dark ? "Dark" : "Light";
    return std::string(kFocusRingCases[std::get<1>(info.param)].name) + theme;
}

// Runs each control in both themes: 2 brightness values times 22 cases make 44 tests.
INSTANTIATE_TEST_SUITE_P(Controls, FocusRingTest,
                         ::testing::Combine(::testing::Values(Brightness::light, Brightness::dark),
                                            ::testing::Range(0, static_cast<int>(std::size(kFocusRingCases)))),
                         focusRingCaseName);

} // namespace
