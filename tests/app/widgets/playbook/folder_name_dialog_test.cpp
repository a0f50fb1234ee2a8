// The New Folder and Edit Folder Title dialogs, typed into and confirmed as a coach would.

#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/playbook/folder_name_dialog.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Opens a dialog as a pending task, types a name, presses the action and compares the task's
// answer. The dialog is looked up afresh on each call, because confirming may have closed it; one
// still found afterwards means that the name was refused. New folder names come back exactly as
// typed, while edited titles lose their outer blanks.
class FolderNameDialogTest : public PlaybookWindowFixture {
protected:
    FolderNameDialog* dialog() const { return overlay<FolderNameDialog>(); }
    QString titleOf(FolderNameDialog* d) const { return d->findChild<QLabel*>(u"dialogTitle"_s)->text(); }
    // Types into the open dialog's field (after clearing it) and presses its action.
    void typeAndConfirm(const QString& text) const
    {
        // The field may already hold text, such as the title being edited or blanks refused a
        // moment ago, which would otherwise mix with the typed keys.
        dialog()->field()->setText(QString());
        type(dialog()->field()->lineEdit(), text);
        click(dialog()->actionButton());
        // Lets the click take full effect, so that a later lookup of the dialog sees the outcome.
        testing_support::runUntilIdle();
    }
};

} // namespace

TEST_F(FolderNameDialogTest, NewFolderRefusesAnEmptyNameAndTakesOthersAsTyped)
{
    // No answer marks a name that must be refused. Two blanks count as a name here, and " Red Zone
    // " keeps its outer blanks.
    const struct {
        QString typed;
        std::optional<QString> answer;
    } cases[] = {{QString(), std::nullopt}, {u"  "_s, u"  "_s}, {u" Red Zone "_s, u" Red Zone "_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QCoro::Task<std::optional<QString>> task = FolderNameDialog::askNewFolder(home);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(titleOf(dialog()), u"New Folder"_s);
        EXPECT_EQ(dialog()->actionButton()->text(), u"Create"_s);
        typeAndConfirm(c.typed);
        if (!c.answer) {
            ASSERT_NE(dialog(), nullptr) << "an empty name keeps the dialog open";
            // A refused name leaves the task waiting, so the dialog is cancelled to end it;
            // cancelling answers with nullopt, which is what this case expects.
            dialog()->cancel();
        }
        const std::optional<std::optional<QString>> answer = testing_support::runTask(std::move(task));
        // The outer optional belongs to the run of the task and the inner one to the dialog. A
        // cancelled dialog still gives an engaged outer optional, so the two are checked apart.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
    }
}

TEST_F(FolderNameDialogTest, EditTitleStartsFromTheNameTrimsAndRefusesBlanks)
{
    QCoro::Task<std::optional<QString>> task = FolderNameDialog::askFolderTitle(home, u"Goal Line"_s);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(titleOf(dialog()), u"Edit Folder Title"_s);
    EXPECT_EQ(dialog()->field()->text(), u"Goal Line"_s);
    EXPECT_EQ(dialog()->actionButton()->text(), u"Save"_s);
    // Three blanks trim to nothing and are refused; the same dialog then accepts the second name
    // and returns it as "Short Yardage".
    typeAndConfirm(u"   "_s);
    ASSERT_NE(dialog(), nullptr) << "blanks only are refused";
    typeAndConfirm(u"  Short Yardage  "_s);
    const std::optional<std::optional<QString>> answer = testing_support::runTask(std::move(task));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"Short Yardage"_s));
}

// The title opens selected, so that what the coach types replaces it.
TEST_F(FolderNameDialogTest, EditTitleOpensWithTheNameSelected)
{
    QCoro::Task<std::optional<QString>> task = FolderNameDialog::askFolderTitle(home, u"Goal Line"_s);
    ASSERT_NE(dialog(), nullptr);
    QLineEdit* edit = dialog()->field()->lineEdit();
    // The selection is read only once the field has the focus, which may arrive after the dialog
    // is found.
    ASSERT_TRUE(testing_support::waitUntil([edit] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->selectedText(), u"Goal Line"_s);
    // The keys go straight to the field, since typeAndConfirm would clear it and with it the
    // selection under test. Return confirms here in place of the button.
    QTest::keyClicks(edit, u"Red Zone"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    const std::optional<std::optional<QString>> answer = testing_support::runTask(std::move(task));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"Red Zone"_s));
}
