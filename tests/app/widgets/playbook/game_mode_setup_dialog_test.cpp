// The game-mode set-up dialog: its texts, every folder checked at first, the unchecked folders
// answered, Cancel answering nothing, and no dialog without folders.

#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/playbook/game_mode_setup_dialog.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

using SetupAnswer = std::optional<QSet<QString>>;

// Each test starts ask() without awaiting it, finds the dialog the call has put up, clicks in it,
// and only then runs the task to read the answer. That answer has two levels of optional. The
// outer one is what runTask puts around the task's result; the inner one is the dialog's own,
// empty after Cancel and otherwise the set of unchecked folder ids.
class GameModeSetupDialogTest : public PlaybookWindowFixture {
protected:
    // The folders hold one, two and no plays, so the count labels need the singular, the plural
    // and the zero wording.
    QList<PlayGroup> folders() const
    {
        return {folderNamed(u"g1"_s, u"Goal Line"_s, {u"p1"_s}), folderNamed(u"g2"_s, u"Red Zone"_s, {u"p1"_s, u"p2"_s}),
                folderNamed(u"g3"_s, u"Trick"_s)};
    }
};

} // namespace

TEST_F(GameModeSetupDialogTest, TextsAndEveryFolderStartsChecked)
{
    QCoro::Task<SetupAnswer> task = GameModeSetupDialog::ask(home, folders());
    auto* dialog = overlay<GameModeSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Set Up Game Mode"_s);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"gameModeSetupHint"_s)->text(), u"Uncheck any folders you won't use this game."_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Enter Game Mode"_s);
    EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel"_s);
    EXPECT_FALSE(dialog->barrierDismissible());
    for (const QString& id : {u"g1"_s, u"g2"_s, u"g3"_s}) {
        EXPECT_TRUE(dialog->rowFor(id)->isChecked()) << id.toStdString();
    }
    // Count labels are picked by how their text ends. The list keeps the order found, so the
    // comparison below fixes that order as well as the texts.
    QStringList counts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().endsWith(u"play"_s) || label->text().endsWith(u"plays"_s)) {
            counts.append(label->text());
        }
    }
    EXPECT_EQ(counts, (QStringList{u"1 play"_s, u"2 plays"_s, u"0 plays"_s}));
    click(dialog->cancelButton());
    EXPECT_EQ(testing_support::runTask(std::move(task)), std::optional<SetupAnswer>(SetupAnswer()))
        << "Cancel answers nothing";
}

TEST_F(GameModeSetupDialogTest, EnterAnswersExactlyTheUncheckedFolders)
{
    QCoro::Task<SetupAnswer> task = GameModeSetupDialog::ask(home, folders());
    auto* dialog = overlay<GameModeSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    // g1 is clicked twice and ends checked, so it must be missing from the answer; g3 and g2 are
    // clicked once each.
    click(dialog->rowFor(u"g1"_s));
    click(dialog->rowFor(u"g3"_s));
    click(dialog->rowFor(u"g1"_s)); // checked again
    click(dialog->rowFor(u"g2"_s));
    click(dialog->actionButton());
    EXPECT_EQ(testing_support::runTask(std::move(task)),
              std::optional<SetupAnswer>(QSet<QString>{u"g2"_s, u"g3"_s}));
}

TEST_F(GameModeSetupDialogTest, NoFoldersAnswersAnEmptySetWithoutADialog)
{
    QCoro::Task<SetupAnswer> task = GameModeSetupDialog::ask(home, {});
    EXPECT_EQ(overlay<GameModeSetupDialog>(), nullptr);
    // An empty set differs from Cancel's empty optional: the caller can go on, with nothing
    // unchecked.
    EXPECT_EQ(testing_support::runTask(std::move(task)), std::optional<SetupAnswer>(QSet<QString>()));
}
