// Small controls driven from the keyboard and mouse: segmented control, switch, chips, tick box,
// avatar initials and the side drawer.

#include <app/widgets/app_avatar.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/side_drawer.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

TEST(SegmentedControlTest, ArrowKeysAndClicksSelectOneSegment)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* control = new SegmentedControl(page);
    control->setSegments({u"Light"_s, u"Dark"_s, u"System"_s});
    control->setGeometry(20, 20, 360, 40);
    w.navigator()->setRootPage(page);
    // Created after the segments are set, so nothing from the setup is counted.
    QSignalSpy changed(control, &SegmentedControl::currentIndexChanged);
    control->setFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Right);
    w.press(Qt::Key_Right);
    // Already at the last segment, so this press changes nothing and emits no signal. The
    // selection goes 1, 2, 0, 1, which makes the four changes expected at the end.
    w.press(Qt::Key_Right);
    EXPECT_EQ(control->currentIndex(), 2) << "stops at the last segment";
    w.press(Qt::Key_Home);
    EXPECT_EQ(control->currentIndex(), 0);
    // Three segments share 360 px, 120 each, so x = 180 is the middle of the second.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(180, 20));
    EXPECT_EQ(control->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 4);
}

TEST(AppSwitchTest, SpaceAndClickToggle)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* toggle = new AppSwitch(page);
    toggle->setGeometry(20, 20, 60, 40);
    w.navigator()->setRootPage(page);
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    // Without a position QTest clicks the centre of the widget.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
}

TEST(AppChipTest, FilterChipsToggleAndInputChipsAskToBeRemoved)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* filter = new AppChip(u"Red zone"_s, AppChip::Variant::filter, page);
    auto* input = new AppChip(u"Blitz"_s, AppChip::Variant::input, page);
    filter->setGeometry(QRect(QPoint(20, 20), filter->sizeHint()));
    input->setGeometry(QRect(QPoint(20, 80), input->sizeHint()));
    w.navigator()->setRootPage(page);
    // Measured before the click, because the size hint itself changes with the checked state.
    const int narrow = filter->sizeHint().width();
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_TRUE(filter->isChecked());
    EXPECT_GT(filter->sizeHint().width(), narrow) << "a selected filter chip makes room for its tick";

    QSignalSpy removed(input, &AppChip::removeRequested);
    // A point 12 px from the right end hits the remove icon. This click and the Delete key below
    // each have to ask once, hence two requests. The chip only asks; taking it away is left to the
    // receiver.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(input->width() - 12, input->height() / 2));
    input->setFocus(Qt::TabFocusReason);
    QTest::keyClick(input, Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 2);
}

TEST(AppCheckboxTest, ClickOnTheLabelTicksAndErrorIsShownUntilCleared)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* box = new AppCheckbox(u"I am 13 years of age or older"_s, page);
    box->setGeometry(QRect(QPoint(20, 20), box->sizeHint()));
    w.navigator()->setRootPage(page);
    box->setError(true);
    // Clicks near the right end, on the text and well away from the box, since the whole control
    // has to react.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 10, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->hasError()) << "the screen decides when the error goes";
}

TEST(AppAvatarTest, InitialsComeFromTheFirstAndLastWord)
{
    const struct {
        QString name;
        QString initials;
    } cases[] = {
        {u"Jordan Lee"_s, u"JL"_s},    {u"jordan"_s, u"J"_s},        {u"  Mary Ann Smith "_s, u"MS"_s},
        {u"coach.k@team.org"_s, u"CK"_s}, {u""_s, u""_s},            {u"Élodie Brun"_s, u"ÉB"_s},
    };
    // Middle words are skipped, outer spaces are ignored and the initials are in upper case. The
    // address shows that a dot separates words and that the part after the @ does not count, as
    // otherwise the second letter would not be K. An empty name gives no initials.
    for (const auto& c : cases) {
        EXPECT_EQ(AppAvatar::initialsFor(c.name), c.initials) << c.name.toStdString();
    }
}

TEST(SideDrawerTest, SlidesInFromItsEdgeAndEscapeClosesIt)
{
    KitTestWindow w;
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    auto* drawer = new SideDrawer(new QLabel(u"Folders"_s), SideDrawer::Edge::right);
    QCoro::Task<QVariant> result = drawer->open(w.navigator()->currentPage());
    // The window is 800 wide and QRect::right() is the last column inside, so 799 means that the
    // panel touches the right edge and the slide has ended.
    ASSERT_TRUE(waitUntil([&] { return drawer->panel()->geometry().right() == 799; }));
    EXPECT_EQ(drawer->panel()->geometry().width(), 360);
    EXPECT_EQ(drawer->panel()->geometry().height(), 600);
    w.press(Qt::Key_Escape);
    // Closing by Escape finishes the task with an invalid QVariant, which is how a caller tells
    // dismissal from a chosen result.
    EXPECT_FALSE(runTask(std::move(result))->isValid());
}

TEST(AppTopBarTest, BackArrowLeavesTheScreen)
{
    KitTestWindow w;
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    QWidget* screen = KitTestWindow::page(u"forgot"_s);
    auto* bar = new AppTopBar(QString(), screen);
    bar->setBackVisible(true);
    bar->setTransparent(true);
    // The page has no layout, so the bar needs a size before it can be clicked.
    bar->setGeometry(0, 0, 800, bar->sizeHint().height());
    QCoro::Task<QVariant> pushed = w.navigator()->push(screen);
    QSignalSpy back(bar, &AppTopBar::backPressed);
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    // The test pops nothing itself: the click alone takes the stack from two pages back to the
    // root.
    EXPECT_EQ(w.navigator()->depth(), 1);
    EXPECT_EQ(bar->sizeHint().height(), 64);
}

} // namespace
