// The film keys over a screen: each runs its command before the focused control sees the key, a
// held key repeats play but not edits, a disabled command's key is taken and does nothing, and
// nothing runs while a text field has the focus or a sheet lies over the screen; the shortcuts
// sheet lists the commands' keys and lines.

#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_shortcuts_sheet.h>

#include <app/navigation/navigator.h>

#include <tests/support/test_support.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A film screen in a navigator with a button and a text field, listening to a few keys.
class FilmShortcutsTest : public ::testing::Test {
protected:
    // The order matters: the commands are made with the screen as an argument, and the scope takes
    // the finished commands, so the screen comes first and the scope last. The focus is set once
    // the shown window has settled.
    FilmShortcutsTest()
    {
        navigator.resize(800, 600);
        screen = new QWidget();
        button = new QPushButton(u"Play"_s, screen);
        field = new QLineEdit(screen);
        field->move(0, 100);
        playPause = keyCommand(u"togglePlay"_s, FilmKey::playPause);
        split = keyCommand(u"split"_s, FilmKey::split);
        undo = keyCommand(u"undo"_s, FilmKey::undo);
        // DisabledKeys::take is what makes the key of a disabled command stop here; the test that
        // disables togglePlay rests on it.
        new CommandShortcutScope(screen, {playPause, split, undo}, CommandShortcutScope::DisabledKeys::take);
        navigator.setRootPage(screen);
        navigator.show();
        navigator.activateWindow();
        testing_support::runUntilIdle();
        button->setFocus();
    }

    // Makes a command, gives it its film key and records its name when it is triggered. The lambda
    // keeps its own copy of the name, since the parameter is a reference that may be gone by then.
    // With the screen as the context object the connection ends when the screen does.
    QAction* keyCommand(const QString& name, FilmKey key)
    {
        QAction* command = makeCommand(screen, name, name);
        setFilmKey(command, key);
        QObject::connect(command, &QAction::triggered, screen, [this, name] { calls.append(name); });
        return command;
    }

    Navigator navigator;
    QWidget* screen = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    QAction* playPause = nullptr;
    QAction* split = nullptr;
    QAction* undo = nullptr;
    QStringList calls;
};

} // namespace

TEST_F(FilmShortcutsTest, KeysReachTheScreenBeforeTheFocusedButton)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    // Shift makes this a different key from undo, and no command here has it, so the list below
    // holds one undo and not two.
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s, u"undo"_s}));
    EXPECT_EQ(clicks, 0);
}

TEST_F(FilmShortcutsTest, HeldKeysRepeatPlayButNotEdits)
{
    QTest::keyPress(button, Qt::Key_S);
    EXPECT_EQ(calls, (QStringList{u"split"_s}));
    // Built by hand to set the auto-repeat flag in the last argument; the press above counts as
    // the first, real one.
    QKeyEvent repeatS(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, u"s"_s, true);
    QKeyEvent repeatSpace(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
    // Drops the split of the first press, so that what follows shows the repeats alone.
    calls.clear();
    QApplication::sendEvent(button, &repeatS);
    QApplication::sendEvent(button, &repeatSpace);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s}));
}

// Three states of one command are tried with the same key: disabled takes the key without running,
// hidden lets it pass to the button, and visible and enabled runs again.
TEST_F(FilmShortcutsTest, ADisabledCommandsKeyIsTakenAndDoesNothing)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    playPause->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(clicks, 0) << "the key does not fall through to the focused button";
    // A hidden command's key is not the screen's: it goes on.
    playPause->setVisible(false);
    // The command is still disabled here, so being hidden outweighs being disabled: the key is no
    // longer taken, and Space clicks the focused button once.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(clicks, 1);
    playPause->setVisible(true);
    playPause->setEnabled(true);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(calls, QStringList{u"togglePlay"_s});
}

TEST_F(FilmShortcutsTest, NothingWhileATextFieldHasTheFocus)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_S);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_TRUE(calls.isEmpty());
    // The field received both keys as text, so they were neither run nor swallowed.
    EXPECT_EQ(field->text(), u"s "_s);
}

TEST_F(FilmShortcutsTest, NothingWhileASheetLiesOverTheScreen)
{
    // The sheet gets the same commands as the scope. The task is held and not awaited, because the
    // keys have to be sent while the sheet is still open.
    QCoro::Task<void> sheet = showFilmShortcutsSheet(screen, {playPause, split, undo});
    testing_support::runUntilIdle();
    ASSERT_TRUE(navigator.routes().last().isOverlay);
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen;
    QTest::keyClick(target, Qt::Key_Space);
    // Aimed straight at the covered button, to show that the block does not depend on where the
    // sheet has put the focus.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(calls.isEmpty());
    const QWidget* content = navigator.findChild<QWidget*>(u"film-shortcuts"_s);
    ASSERT_NE(content, nullptr);
    QStringList texts;
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Keyboard shortcuts"_s));
    EXPECT_TRUE(texts.contains(u"Ctrl+Z"_s));
    // The fixture named this command just "split", so the sheet's line does not come from the
    // strings passed to makeCommand.
    EXPECT_TRUE(texts.contains(u"Split at the playhead"_s));
    EXPECT_FALSE(texts.contains(u"⌘Z"_s));
    // Removing the sheet must give the keys back to the screen, which the last key click proves.
    navigator.pop();
    testing_support::runUntilIdle();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s}));
}
