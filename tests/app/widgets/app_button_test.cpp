// Buttons: the busy state disables and shows a spinner; Enter and Space press a focused button.

#include <app/widgets/app_button.h>
#include <app/widgets/circular_progress_indicator.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QFontMetrics>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AppButtonTest, BusyDisablesAndShowsASpinnerInPlaceOfTheLabel)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* button = new AppButton(u"Sign In"_s, AppButton::Variant::filled, page);
    button->setGeometry(20, 20, 300, 50);
    // The page has to be shown before the checks below: isVisible() is false for a child while an
    // ancestor is hidden.
    w.navigator()->setRootPage(page);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    button->setBusy(true);
    // The spinner is looked up while busy and the same pointer is used after setBusy(false), so
    // the button must hide it and not delete it.
    auto* spinner = button->findChild<CircularProgressIndicator*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isAnimating());
    // A disabled widget ignores mouse clicks, so the spy stays at 0. The same click counts once
    // the button is enabled again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);

    button->setBusy(false);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(spinner->isAnimating()) << "a hidden spinner costs nothing";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(AppButtonTest, ItsWidthFollowsItsLabelAndItsFont)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* button = new AppButton(u"Continue"_s, AppButton::Variant::text, page);
    w.navigator()->setRootPage(page);
    // Reads the font and text at each call, so the expected width follows every change made below.
    const auto labelWidth = [button] { return QFontMetrics(button->font()).horizontalAdvance(button->text()); };
    // The size hint is the label and the variant's padding (12 each side), asked before and after
    // each change.
    EXPECT_EQ(button->sizeHint().width(), labelWidth() + 24);
    button->setText(u"Use a different code"_s);
    EXPECT_EQ(button->sizeHint().width(), labelWidth() + 24);
    QFont larger = button->font();
    larger.setPixelSize(QFontMetrics(button->font()).height() * 2);
    const int before = button->sizeHint().width();
    button->setFont(larger);
    // Guards the next check: if the new font had no effect, both sides of that equality would keep
    // their old value and still match.
    EXPECT_GT(button->sizeHint().width(), before);
    EXPECT_EQ(button->sizeHint().width(), labelWidth() + 24);
}

TEST(AppButtonTest, EnterAndSpacePressAFocusedButton)
{
    KitTestWindow w;
    QWidget* page = KitTestWindow::page(u"page"_s);
    auto* button = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, page);
    button->setGeometry(20, 20, 300, 40);
    w.navigator()->setRootPage(page);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus(Qt::TabFocusReason);
    int expected = 0;
    // Return is the main key and Enter the one on the keypad. They have separate key codes, and
    // both must press the button.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(button, key);
        ++expected;
        // The count must match exactly. A key that clicked twice would overshoot expected, and the
        // wait would fail.
        EXPECT_TRUE(testing_support::waitUntil([&] { return clicked.count() == expected; })) << key;
    }
}

} // namespace
