// A screen's commands run from their shortcuts: before the focused control sees the key, once per
// press unless the command repeats, never while a text field has the focus, behind a sheet or
// dialog, or while the command is disabled; bound buttons follow and trigger the same command.

#include <app/controllers/command.h>
#include <app/navigation/navigator.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/popup_menu.h>

#include <tests/support/test_support.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a navigator with one page that holds a button bound to undo and a plain line
// edit, under a scope over the undo and step commands. Every run of a command appends its name to
// calls, so one list comparison checks which commands ran, how often and in what order. Keys go to
// the button or the field directly.
class CommandShortcutScopeTest : public ::testing::Test {
protected:
    CommandShortcutScopeTest()
    {
        navigator.resize(800, 600);
        screen = new QWidget();
        undo = makeCommand(screen, u"undo"_s, u"Undo"_s, u"undo"_s, QKeySequence(Qt::CTRL | Qt::Key_Z));
        step = makeCommand(screen, u"step"_s, u"Step"_s, u"skip_next"_s, QKeySequence(Qt::Key_Right));
        // Only step is marked as repeating, so the same kind of held key can be sent to both
        // commands and give different results.
        setCommandRepeats(step, true);
        QObject::connect(undo, &QAction::triggered, [this] { calls.append(u"undo"_s); });
        QObject::connect(step, &QAction::triggered, [this] { calls.append(u"step"_s); });
        button = new AppIconButton(QString(), QString(), screen);
        bindCommand(button, undo);
        field = new QLineEdit(screen);
        field->move(0, 100);
        new CommandShortcutScope(screen, {undo, step});
        navigator.setRootPage(screen);
        navigator.show();
        navigator.activateWindow();
        // The show and activation events must be handled first, because a widget gets the keyboard
        // focus only in an active window.
        testing_support::runUntilIdle();
        button->setFocus();
    }

    Navigator navigator;
    QWidget* screen = nullptr;
    QAction* undo = nullptr;
    QAction* step = nullptr;
    AppIconButton* button = nullptr;
    QLineEdit* field = nullptr;
    QStringList calls;
};

} // namespace

TEST_F(CommandShortcutScopeTest, APressRunsTheCommandOnceAndRepeatsOnlyARepeatingOne)
{
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    // The last argument marks the press as an auto-repeat. QTest::keyClick sends a fresh press, so
    // a held key has to be built by hand.
    QKeyEvent heldUndo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(button, &heldUndo);
    QTest::keyClick(button, Qt::Key_Right);
    QKeyEvent heldStep(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &heldStep);
    // Four presses give three runs: undo ignores its repeat, step runs for both of its presses.
    EXPECT_EQ(calls, (QStringList{u"undo"_s, u"step"_s, u"step"_s}));
}

TEST_F(CommandShortcutScopeTest, NothingRunsWhereTheRulesSayNo)
{
    undo->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty()) << "a disabled command";
    // Enabled again at once, so that the next empty list is owed to the text field and not to a
    // disabled command.
    undo->setEnabled(true);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty()) << "a text field keeps its own undo";

    button->setFocus();
    auto* dialog = new AppDialog(u"Title"_s, u"Message"_s);
    // open() hands back a coroutine task instead of blocking, so the test can go on sending keys
    // while the dialog is up.
    QCoro::Task<QVariant> open = dialog->open(screen);
    testing_support::runUntilIdle();
    // Without an overlay on top the next check would not be about a dialog, so the test stops
    // here.
    ASSERT_TRUE(navigator.routes().last().isOverlay);
    // The key goes where a real one would. If nothing has the focus the screen takes it, since
    // keyClick needs a widget.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen;
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty()) << "behind a dialog";
    dialog->cancel();
    testing_support::runUntilIdle();

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    // The same press works again once the dialog has gone, and the single entry shows that none of
    // the refused presses ran late.
    EXPECT_EQ(calls, QStringList{u"undo"_s});
}

TEST_F(CommandShortcutScopeTest, ABoundButtonFollowsItsCommandAndTriggersIt)
{
    EXPECT_EQ(button->iconName(), u"undo"_s);
    EXPECT_EQ(button->toolTip(), u"Undo"_s);
    undo->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    undo->setVisible(false);
    EXPECT_FALSE(button->isVisibleTo(screen));
    undo->setVisible(true);
    undo->setEnabled(true);
    // Changed after the binding was made: the button has to follow the live command, not keep what
    // it read at first.
    setCommandIconName(undo, u"redo"_s);
    undo->setText(u"Redo"_s);
    EXPECT_EQ(button->iconName(), u"redo"_s);
    EXPECT_EQ(button->toolTip(), u"Redo"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    // The caption now reads Redo, but the click triggers the same QAction, whose connection still
    // appends "undo".
    EXPECT_EQ(calls, QStringList{u"undo"_s});

    auto* text = new AppButton(QString(), AppButton::Variant::text, screen);
    // Set before binding this time, so the button must pick up the state the command already has.
    setDestructiveCommand(step, true);
    bindCommand(text, step);
    EXPECT_EQ(text->text(), u"Step"_s);
    EXPECT_TRUE(text->isDestructive());
}

TEST_F(CommandShortcutScopeTest, AMenuListsTheVisibleCommandsAndNamesTheChosenOne)
{
    auto* hidden = makeCommand(screen, u"hidden"_s, u"Hidden"_s);
    hidden->setVisible(false);
    setCommandStartsGroup(step, true);
    step->setEnabled(false);
    auto* menu = new PopupMenu();
    addCommands(menu, {undo, hidden, step});
    // Three commands go in and two items come out: the hidden one is left out, the disabled step
    // stays at index 1.
    ASSERT_EQ(menu->items().size(), 2);
    EXPECT_EQ(menu->items().at(0).text, u"Undo"_s);
    EXPECT_EQ(menu->items().at(0).iconName, u"undo"_s);
    EXPECT_TRUE(menu->items().at(1).separatorBefore);
    EXPECT_FALSE(menu->items().at(1).enabled);
    EXPECT_EQ(chosenCommand({undo, hidden, step}, QVariant(u"undo"_s)), undo);
    // An invalid QVariant names no command, so the result is null and callers must check for it.
    EXPECT_EQ(chosenCommand({undo, step}, QVariant()), nullptr);
    // The menu was created without a parent and is not opened here, so the test deletes it itself.
    delete menu;
}
