/*
 * Sends synthetic key events to a film screen and checks which commands they run. The fixture
 * builds the screen with its scope, whose callbacks append their names to one shared list, and
 * makes it the navigator's root page. The tests then send keys to the button, the text field or an
 * open sheet and compare the list. The window is activated and the event loop drained before the
 * button takes the focus, because the focus decides whether a key counts.
 */
#include <app/widgets/app_dialog.h>
#include <app/widgets/film/film_shortcut_scope.h>
#include <app/widgets/film/film_shortcuts_sheet.h>

#include <app/navigation/navigator.h>

#include <tests/support/test_support.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A film screen in a navigator with a button and a text field, listening to a few keys.
class FilmShortcutScopeTest : public ::testing::Test {
protected:
    FilmShortcutScopeTest()
    {
        navigator.resize(800, 600);
        screen = new QWidget();
        button = new QPushButton(u"Play"_s, screen);
        field = new QLineEdit(screen);
        field->move(0, 100);
        FilmShortcutActions actions;
        actions.togglePlay = [this] { calls.append(u"togglePlay"_s); };
        actions.split = [this] { calls.append(u"split"_s); };
        actions.undo = [this] { calls.append(u"undo"_s); };
        scope = new FilmShortcutScope(screen, actions);
        navigator.setRootPage(screen);
        navigator.show();
        navigator.activateWindow();
        testing_support::runUntilIdle();
        button->setFocus();
    }

    Navigator navigator;
    QWidget* screen = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    FilmShortcutScope* scope = nullptr;
    QStringList calls;
};

} // namespace

TEST_F(FilmShortcutScopeTest, KeysReachTheScreenBeforeTheFocusedButton)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s, u"undo"_s}));
    // A focused QPushButton clicks on Space, so zero clicks shows that the key was taken before it
    // got there.
    EXPECT_EQ(clicks, 0);
}

TEST_F(FilmShortcutScopeTest, HeldKeysRepeatPlayButNotEdits)
{
    QTest::keyPress(button, Qt::Key_S);
    EXPECT_EQ(calls, (QStringList{u"split"_s}));
    // The last argument marks the event as an auto-repeat, which is what a held key sends after
    // its first press.
    QKeyEvent repeatS(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, u"s"_s, true);
    QKeyEvent repeatSpace(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
    calls.clear();
    QApplication::sendEvent(button, &repeatS);
    QApplication::sendEvent(button, &repeatSpace);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s}));
}

TEST_F(FilmShortcutScopeTest, NothingWhileATextFieldHasTheFocus)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_S);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_TRUE(calls.isEmpty());
    // Both keys arrive as typed text, so the scope leaves them to the field and does not merely
    // ignore them.
    EXPECT_EQ(field->text(), u"s "_s);
}

TEST_F(FilmShortcutScopeTest, NothingWhileASheetLiesOverTheScreen)
{
    QCoro::Task<void> sheet = showFilmShortcutsSheet(screen, true);
    testing_support::runUntilIdle();
    ASSERT_TRUE(navigator.routes().last().isOverlay);
    // The sheet may leave the focus nowhere; the key then goes to the screen beneath it.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen;
    QTest::keyClick(target, Qt::Key_Space);
    // The button under the sheet gets the key directly, and even then the command must stay
    // silent.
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
    EXPECT_FALSE(texts.contains(u"⌘Z"_s));
    navigator.pop();
    testing_support::runUntilIdle();
    button->setFocus();
    // The same key works again after the pop: the sheet only silences the scope while it is open.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(calls, (QStringList{u"togglePlay"_s}));
}
