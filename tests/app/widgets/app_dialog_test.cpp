// The dialog as a user drives it: Enter confirms, Escape and the scrim cancel, Tab stays inside,
// a destructive action is drawn in the error colour, and content can hold the dialog open.

#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// An open dialog with its pending answer. The pointer is for driving the dialog while it is on
// screen. The task is move-only, so a test has to move result out to wait for it.
struct OpenDialog {
    AppDialog* dialog;
    QCoro::Task<QVariant> result;
};

OpenDialog openDialog(KitTestWindow& w, bool destructive = false)
{
    auto* dialog = new AppDialog(u"Delete play?"_s, u"This cannot be undone."_s);
    dialog->setActionText(u"Delete"_s);
    dialog->setDestructive(destructive);
    // open() hands back the task before there is an answer, which lets the test press keys and
    // click first and collect the result afterwards.
    QCoro::Task<QVariant> result = dialog->open(w.navigator()->currentPage());
    return {dialog, std::move(result)};
}

TEST(AppDialogTest, KeysAndScrimAnswerAsTheUserMeant)
{
    enum class Gesture { enter, escape, scrimClick, cancelButton, tabToCancelThenEnter };
    const struct {
        Gesture gesture;
        bool confirmed;
    } cases[] = {
        {Gesture::enter, true},
        {Gesture::escape, false},
        {Gesture::scrimClick, false},
        {Gesture::cancelButton, false},
        {Gesture::tabToCancelThenEnter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gesture));
        // Each gesture closes its dialog, so every case starts with a new window and a new dialog.
        KitTestWindow w;
        w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
        OpenDialog open = openDialog(w);
        switch (c.gesture) {
        case Gesture::enter:
            w.press(Qt::Key_Return);
            break;
        case Gesture::escape:
            w.press(Qt::Key_Escape);
            break;
        case Gesture::scrimClick:
            // The dialog widget spans the scrim as well as the panel, so a point near its top left
            // corner lands outside the panel.
            QTest::mouseClick(open.dialog, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Gesture::cancelButton:
            QTest::mouseClick(open.dialog->cancelButton(), Qt::LeftButton);
            break;
        case Gesture::tabToCancelThenEnter:
            w.press(Qt::Key_Tab);
            // The first Tab must land on Cancel. Return then has to press the focused button and
            // not confirm, unlike the first case, where nothing was tabbed to.
            ASSERT_TRUE(open.dialog->cancelButton()->hasFocus());
            w.press(Qt::Key_Return);
            break;
        }
        const std::optional<QVariant> value = runTask(std::move(open.result));
        ASSERT_TRUE(value.has_value());
        // A cancelled dialog may answer with an invalid QVariant or with false. Both count as not
        // confirmed.
        EXPECT_EQ(value->isValid() && value->toBool(), c.confirmed);
        // A depth of 1 means that the dialog has left the stack and only the home page remains.
        EXPECT_EQ(w.navigator()->depth(), 1);
    }
}

TEST(AppDialogTest, TabCyclesThroughTheDialogOnly)
{
    KitTestWindow w;
    QWidget* home = KitTestWindow::page(u"home"_s);
    // A focusable button on the page below: if Tab could leave the dialog, it would turn up among
    // the visited widgets.
    auto* behind = new AppButton(u"Behind"_s, AppButton::Variant::filled, home);
    behind->setGeometry(10, 10, 100, 40);
    w.navigator()->setRootPage(home);
    OpenDialog open = openDialog(w);
    QList<QWidget*> visited;
    // Two buttons and four presses make two full rounds, so the step from the last button back to
    // the first is covered as well.
    for (int i = 0; i < 4; ++i) {
        w.press(Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, (QList<QWidget*>{open.dialog->cancelButton(), open.dialog->actionButton(),
                                        open.dialog->cancelButton(), open.dialog->actionButton()}));
    EXPECT_FALSE(visited.contains(behind));
}

TEST(AppDialogTest, DestructiveActionIsDrawnInTheErrorColour)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        KitTestWindow w(brightness);
        w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
        OpenDialog open = openDialog(w, true);
        // Only the action button is grabbed, so error-coloured pixels elsewhere in the dialog
        // cannot satisfy the search.
        const QImage image = open.dialog->actionButton()->grab().toImage();
        const QColor error = AppTheme::forBrightness(brightness).colors.error;
        bool foundError = false;
        for (int y = 0; y < image.height() && !foundError; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // One close match is enough. Antialiasing blends the edges of the letters with the
                // background, so few pixels carry the exact colour.
                if (qAbs(pixel.red() - error.red()) < 12 && qAbs(pixel.green() - error.green()) < 12
                    && qAbs(pixel.blue() - error.blue()) < 12) {
                    foundError = true;
                    break;
                }
            }
        }
        EXPECT_TRUE(foundError) << "the action's label is drawn in the theme's error colour";
        EXPECT_EQ(open.dialog->cancelButton()->text(), u"Cancel"_s);
    }
}

TEST(AppDialogTest, AcceptGuardKeepsTheDialogOpenUntilTheContentIsValid)
{
    KitTestWindow w;
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    auto* dialog = new AppDialog(u"Rename"_s);
    auto* name = new AppTextField(u"Name"_s);
    name->setValidator([](const QString& value) { return value.trimmed().isEmpty() ? u"Enter a name"_s : QString(); });
    dialog->setContent(name);
    dialog->setActionText(u"Save"_s);
    // validate() does two jobs here: its false result stops the dialog from closing, and it sets
    // the error text that is checked below.
    dialog->setAcceptGuard([name] { return name->validate(); });
    // The result is trimmed here, not in the field: typing " Trips Right " gives "Trips Right".
    dialog->setResultProvider([name] { return QVariant(name->text().trimmed()); });
    QCoro::Task<QVariant> result = dialog->open(w.navigator()->currentPage());

    ASSERT_TRUE(name->lineEdit()->hasFocus()) << "the first field takes focus";
    w.press(Qt::Key_Return);
    // The field is still empty, so Return must leave its message showing and the dialog on top,
    // with the task unanswered.
    EXPECT_EQ(name->errorText(), u"Enter a name"_s);
    EXPECT_EQ(w.navigator()->topWidget(), dialog);
    QTest::keyClicks(name->lineEdit(), u" Trips Right "_s);
    w.press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(result))->toString(), u"Trips Right"_s);
}

// Whatever the dialog asks for, a typed text that can't be saved keeps it open with the field's
// message, and the same dialog takes the text once it is mended.
TEST(AppDialogTest, ATextThatCantBeSavedKeepsTheDialogOpen)
{
    KitTestWindow w;
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    auto* dialog = new AppDialog(u"Add Text"_s);
    auto* text = new AppTextField();
    dialog->setContent(text);
    dialog->setActionText(u"Add"_s);
    // No validator or accept guard is set, so the refusal has to come from the widgets themselves.
    // The text is returned untrimmed, which is why the final value still ends in a space.
    dialog->setResultProvider([text] { return QVariant(text->text()); });
    QCoro::Task<QVariant> result = dialog->open(w.navigator()->currentPage());

    QTest::keyClicks(text->lineEdit(), u"TAKE SAFETY "_s);
    // Pasted: typing never gives half of a surrogate pair.
    QGuiApplication::clipboard()->setText(QString(QChar(0xDC00)));
    // 0xDC00 is the second half of a surrogate pair. Without its first half it is no valid
    // character and cannot be encoded as UTF-8.
    QTest::keyClick(text->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    // Makes sure that the paste arrived. Without it the text would be valid, and Return would
    // close the dialog.
    ASSERT_EQ(text->text().size(), u"TAKE SAFETY "_s.size() + 1);
    w.press(Qt::Key_Return);
    EXPECT_EQ(text->errorText(), u"This text contains a character that can't be saved."_s);
    EXPECT_EQ(w.navigator()->topWidget(), dialog);
    // Removing the lone half is the whole repair. The same dialog and task then finish with the
    // typed text.
    QTest::keyClick(text->lineEdit(), Qt::Key_Backspace);
    w.press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(result))->toString(), u"TAKE SAFETY "_s);
}

TEST(AppDialogTest, AskAnswersABool)
{
    KitTestWindow w;
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    QCoro::Task<bool> answer = AppDialog::ask(w.navigator()->currentPage(), u"Sign out?"_s, {}, u"Sign out"_s);
    // ask() gives no pointer to its dialog, so the test waits until one is on top of the
    // navigator. A key pressed earlier could go to the home page.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppDialog*>(w.navigator()->topWidget()) != nullptr; }));
    w.press(Qt::Key_Enter);
    // The answer is a plain bool, so unlike open() there is no QVariant to check for validity.
    EXPECT_EQ(runTask(std::move(answer)), std::optional<bool>(true));
}

} // namespace
