// The save dialog as a coach uses it: applying tags (at most five), making a new tag in the sheet,
// choosing and creating folders, saving with the confirmation, a failed save and a save that meets
// another one running, the keyboard; and pictures of the dialog and the sheet.

#include <app/widgets/designer/save_play_dialog.h>

#include <app/controllers/designer/save_play_controller.h>
#include <app/providers/play_provider.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/designer/add_tag_sheet.h>
#include <app/widgets/designer/create_play_group_dialog.h>
#include <app/widgets/designer/folder_choice_row.h>
#include <app/widgets/designer/tag_order_row.h>
#include <app/widgets/designer/tag_toggle_chip.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/support/picture_difference.h>
#include <tests/app/widgets/designer/designer_test_fixture.h>
#include <tests/app/widgets/designer/tag_test_values.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using designer_test::names;
using designer_test::tag;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Drives the real dialog in a 900 by 800 window over the provider and preferences of the base
// fixture. A test first stores tags and folders, then opens a play, then calls openDialog, and
// afterwards checks the dialog, the message host and the library. The helpers find chips and rows
// afresh on each call instead of keeping pointers to them.
class SavePlayDialogTest : public designer_test::WindowFixture {
protected:
    explicit SavePlayDialogTest(Brightness brightness = Brightness::light) : WindowFixture(brightness, {900, 800})
    {
        // The host sits on the same window as the dialog, and its timer source is replaced before
        // any test can show a message.
        messages = new TransientMessageHost(window.window());
        messages->setTimerSource(std::make_unique<ManualTimerSource>());
    }

    // The tag order Run, Pass, RPO, Trick, Screen, Blitz (stored before the dialog opens).
    void withTagOrder(const QStringList& tagNames = {u"Run"_s, u"Pass"_s, u"RPO"_s, u"Trick"_s, u"Screen"_s, u"Blitz"_s})
    {
        // Colours pair with names by position and wrap around: Run gets red, Pass blue, and a
        // seventh name would get red again. Later tests rely on these pairs.
        const QList<TagColor> colors{TagColor::red, TagColor::blue, TagColor::purple, TagColor::orange, TagColor::green, TagColor::yellow};
        for (qsizetype i = 0; i < tagNames.size(); ++i) {
            // Each append runs to its end before the next starts, so the stored order is the list
            // order. A failed ASSERT leaves only this helper, not the calling test.
            ASSERT_TRUE(runTask(provider.appendToTagOrder(tag(tagNames.at(i), colors.at(i % colors.size())))));
        }
    }

    void withFolders(const QStringList& folderNames, AppMode mode = AppMode::flag)
    {
        for (const QString& name : folderNames) {
            // Groups are created one after another, so tests can address them by position: the
            // first name is groups().at(0).
            ASSERT_TRUE(runTask(provider.library(mode).createGroup(name)));
        }
    }

    // The mode picks only the library whose folders and plays the controller works on. The play
    // has to be loaded separately through the matching open call, or left out to test the dialog
    // with nothing open.
    SavePlayDialog* openDialog(bool isFormation = false, bool isDefense = false, AppMode mode = AppMode::flag)
    {
        auto* save = new SavePlayController({&provider.editor(), &provider.library(mode)},
                                            isFormation, isDefense, page);
        auto* dialog = new SavePlayDialog(*save);
        // The task is kept in the fixture so that it outlives this call. Opening another dialog
        // replaces it.
        result = dialog->open(page);
        return waitForOverlay<SavePlayDialog>();
    }

    // Gives null in two cases: the dialog has no tag row at all, as for a defense, or the row has
    // no chip with that name.
    static TagToggleChip* chip(SavePlayDialog* dialog, const QString& name)
    {
        return dialog->tagRow() != nullptr ? dialog->tagRow()->findChild<TagToggleChip*>(u"tag_"_s + name) : nullptr;
    }

    // Returns the first row with the title. The "Create New Group" row is among folderRows() too,
    // so it can be found and clicked the same way.
    static FolderChoiceRow* folderRow(SavePlayDialog* dialog, const QString& title)
    {
        for (FolderChoiceRow* row : dialog->folderRows()) {
            if (row->title() == title) {
                return row;
            }
        }
        return nullptr;
    }

    static QString titleOf(SavePlayDialog* dialog) { return dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(); }

    // Opens the new-tag sheet from the dialog.
    AddTagSheet* openTagSheet(SavePlayDialog* dialog)
    {
        click(dialog->addTagButton());
        AddTagSheet* sheet = waitForOverlay<AddTagSheet>();
        // EXPECT is used because ASSERT needs a function returning void. Callers have to check for
        // null themselves.
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }

    // Opens the new-tag sheet from the dialog, types the name, picks the colour and presses "Add tag"
    // (or Cancel with `add` false).
    AddTagSheet* addTag(SavePlayDialog* dialog, const QString& name, TagColor color, bool add = true)
    {
        // Returns null only when the sheet did not open. Otherwise the sheet has already left the
        // screen on return, so the pointer is of little use beyond that check.
        AddTagSheet* sheet = openTagSheet(dialog);
        if (sheet == nullptr) {
            return nullptr;
        }
        QTest::keyClicks(sheet->nameField()->lineEdit(), name);
        // The swatches are in the order of AddTagSheet::colors(), so the index of a colour there
        // is the index of its swatch.
        click(sheet->swatches().at(AddTagSheet::colors().indexOf(color)));
        click(add ? sheet->addButton() : sheet->cancelButton());
        EXPECT_TRUE(waitForOverlayGone<AddTagSheet>());
        // Lets the dialog take in the sheet's result, as callers check its tags right after this
        // without waiting.
        QApplication::processEvents();
        return sheet;
    }

    // False means the wait ended with no message showing, so callers assert on it before they read
    // the text.
    bool waitForMessage() const { return waitUntil([this] { return messages->isShowingMessage(); }); }

    // Looks for the id "play-1", which is the id the fixture's play is stored under. No value
    // means that play was never written to this library, which is how tests prove that nothing was
    // saved.
    std::optional<Play> storedPlay(AppMode mode = AppMode::flag) const
    {
        for (const Play& play : provider.library(mode).items()) {
            if (play.id == u"play-1"_s) {
                return play;
            }
        }
        return std::nullopt;
    }

    TransientMessageHost* messages = nullptr;
    // Starts as a coroutine that finishes at once with an empty QVariant, so the member holds a
    // valid task before openDialog assigns the real one. The lambda captures nothing, so nothing
    // can dangle.
    QCoro::Task<QVariant> result = []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
};

TEST_F(SavePlayDialogTest, ShowsTheKindTheNameTheTagsAndTheFolders)
{
    withTagOrder();
    withFolders({u"Red Zone"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), u"Save Play"_s);
    EXPECT_EQ(dialog->nameLine()->text(), u"Play: Blast"_s);
    EXPECT_EQ(dialog->tagRow()->chips().size(), 6);
    EXPECT_EQ(dialog->actionButton()->text(), u"Save"_s);
    EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel"_s);
    // One stored folder gives two rows, because "Create New Group" follows the folders as a row of
    // its own.
    ASSERT_EQ(dialog->folderRows().size(), 2);
    EXPECT_EQ(dialog->folderRows().at(0)->subtitle(), u"0 plays"_s);
    EXPECT_EQ(dialog->folderRows().at(1)->title(), u"Create New Group"_s);
    // With no tag applied the count is hidden rather than shown as "0/5 applied".
    EXPECT_FALSE(dialog->appliedLabel()->isVisible());
}

TEST_F(SavePlayDialogTest, WithNoPlayLoadedTheNameReadsUntitled)
{
    // Only the formation flag is passed and no play is opened, so the title still follows the flag
    // while the name falls back to "Untitled".
    SavePlayDialog* dialog = openDialog(true);
    EXPECT_EQ(titleOf(dialog), u"Save Formation"_s);
    EXPECT_EQ(dialog->nameLine()->text(), u"Formation: Untitled"_s);
    // Saving with nothing open says why and stays.
    click(dialog->actionButton());
    // The save runs asynchronously, so the error is waited for before its text is read.
    ASSERT_TRUE(waitUntil([&] { return dialog->errorLabel()->isVisible(); }));
    // Only the prefix is compared. The rest is the reason of the failure, which this test leaves
    // open.
    EXPECT_TRUE(dialog->errorLabel()->text().startsWith(u"Couldn't save: "_s));
    EXPECT_FALSE(messages->isShowingMessage());
    EXPECT_FALSE(dialog->isLeaving());
}

TEST_F(SavePlayDialogTest, FiveAppliedTagsDisableAddTagUntilOneIsRemoved)
{
    withTagOrder();
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    // Two tags come first to check a count below the limit. The next three reach it: 2 + 3 = 5.
    for (const QString& name : {u"Run"_s, u"Pass"_s}) {
        click(chip(dialog, name));
    }
    EXPECT_EQ(dialog->appliedLabel()->text(), u"2/5 applied"_s);
    EXPECT_TRUE(dialog->appliedLabel()->isVisible());
    EXPECT_TRUE(chip(dialog, u"Run"_s)->isApplied());
    for (const QString& name : {u"RPO"_s, u"Trick"_s, u"Screen"_s}) {
        click(chip(dialog, name));
    }
    EXPECT_EQ(dialog->appliedLabel()->text(), u"5/5 applied"_s);
    // At the limit the button is disabled and its tooltip gives the reason, so both are checked.
    EXPECT_FALSE(dialog->addTagButton()->isEnabled());
    EXPECT_EQ(dialog->addTagButton()->toolTip(), u"Max 5 tags"_s);
    // A sixth chip does nothing; an applied one comes off.
    click(chip(dialog, u"Blitz"_s));
    EXPECT_FALSE(chip(dialog, u"Blitz"_s)->isApplied());
    // The refused sixth tag must not push out an earlier one, so the count stays at five.
    EXPECT_EQ(dialog->tags().size(), 5);
    click(chip(dialog, u"Pass"_s));
    // The applied tags keep the order they were clicked in, and removing Pass from the middle
    // leaves the others in place.
    EXPECT_EQ(names(dialog->tags()), (QStringList{u"Run"_s, u"RPO"_s, u"Trick"_s, u"Screen"_s}));
    EXPECT_TRUE(dialog->addTagButton()->isEnabled());
    // Nothing of the play changes before Save.
    EXPECT_TRUE(current().tags.isEmpty());
}

TEST_F(SavePlayDialogTest, SaveAppliesTheTagsFilesThePlayAndSaysSoOnGreen)
{
    withTagOrder();
    withFolders({u"Red Zone"_s, u"Goal Line"_s});
    Play play = canvas_test::play();
    // A tag the tag order does not know stays applied and counts, without a chip.
    play.tags = {tag(u"Legacy"_s, TagColor::green)};
    open(play);
    SavePlayDialog* dialog = openDialog();
    // Legacy counts although no chip is lit for it, so a play can show "1/5 applied" with only
    // unlit chips.
    EXPECT_EQ(dialog->appliedLabel()->text(), u"1/5 applied"_s);
    EXPECT_EQ(chip(dialog, u"Legacy"_s), nullptr);
    click(chip(dialog, u"RPO"_s));
    click(folderRow(dialog, u"Goal Line"_s));
    EXPECT_TRUE(folderRow(dialog, u"Goal Line"_s)->isChosen());
    click(dialog->actionButton());
    // The message is waited for before anything stored is read, because it marks the end of the
    // save.
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages->currentText(), u"Play saved successfully"_s);
    EXPECT_EQ(messages->currentBackground(), QColor::fromRgba(0xFF4CAF50));
    ASSERT_TRUE(waitForOverlayGone<SavePlayDialog>());
    const std::optional<Play> stored = storedPlay();
    ASSERT_TRUE(stored.has_value());
    // The tag the play already had stays first and the newly applied one is appended.
    EXPECT_EQ(names(stored->tags), (QStringList{u"Legacy"_s, u"RPO"_s}));
    EXPECT_FALSE(provider.hasUnsavedChanges());
    // The filing is waited for on its own, since the message alone does not prove that the folder
    // is updated. Goal Line was created second, hence index 1.
    ASSERT_TRUE(waitUntil([&] { return provider.library(AppMode::flag).groups().at(1).playIds == QStringList{u"play-1"_s}; }));
    EXPECT_TRUE(provider.library(AppMode::flag).groups().at(0).playIds.isEmpty());
}

TEST_F(SavePlayDialogTest, ChoosingTheChosenFolderAgainLeavesThePlayWhereItWas)
{
    withFolders({u"Red Zone"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    click(folderRow(dialog, u"Red Zone"_s));
    EXPECT_EQ(dialog->selectedGroupId(), provider.library(AppMode::flag).groups().at(0).id);
    // The second click on the same row clears the choice. There is no separate "no folder" row to
    // click.
    click(folderRow(dialog, u"Red Zone"_s));
    EXPECT_FALSE(dialog->selectedGroupId().has_value());
    EXPECT_FALSE(folderRow(dialog, u"Red Zone"_s)->isChosen());
    click(dialog->actionButton());
    ASSERT_TRUE(waitForMessage());
    // Gives a late filing the chance to run. Without this, the check for an empty folder could
    // pass too early.
    QApplication::processEvents();
    EXPECT_TRUE(provider.library(AppMode::flag).groups().at(0).playIds.isEmpty());
}

TEST_F(SavePlayDialogTest, ATagNameThatCantBeSavedKeepsTheSheetOpenWithTheReason)
{
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    // The order is copied before the sheet opens, so the later comparison covers names, colours
    // and positions as far as tag equality does.
    const QList<PlayTag> tagOrder = provider.tagOrder();
    AddTagSheet* sheet = openTagSheet(dialog);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->nameField()->lineEdit(), u"Blitz"_s);
    // Pasted: typing never gives half of a surrogate pair.
    QGuiApplication::clipboard()->setText(QString(QChar(0xD83C)));
    // The name is now "Blitz" followed by a lone high surrogate. It is not blank, so the button
    // stays enabled and the refusal comes only on pressing it.
    QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    click(sheet->addButton());
    EXPECT_EQ(sheet->nameField()->errorText(), u"This text contains a character that can't be saved."_s);
    // Comparing the pointers shows that the same sheet stayed open, not that a new one replaced
    // it.
    EXPECT_EQ(waitForOverlay<AddTagSheet>(), sheet);
    EXPECT_TRUE(dialog->tags().isEmpty());
    EXPECT_EQ(provider.tagOrder(), tagOrder);

    // Removes just the pasted code unit, which leaves "Blitz", and the same sheet then accepts the
    // name.
    QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_Backspace);
    click(sheet->addButton());
    ASSERT_TRUE(waitUntil([&] { return dialog->tags().size() == 1; }));
    EXPECT_EQ(dialog->tags().at(0).name, u"Blitz"_s);
}

TEST_F(SavePlayDialogTest, ANewTagIsAppliedAndJoinsTheTagOrderEvenWhenTheDialogIsCancelled)
{
    withTagOrder({u"Run"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    click(dialog->addTagButton());
    AddTagSheet* sheet = waitForOverlay<AddTagSheet>();
    ASSERT_NE(sheet, nullptr);
    // The name field has the focus; a blank name keeps "Add tag" disabled.
    EXPECT_TRUE(sheet->nameField()->lineEdit()->hasFocus());
    // Yellow is the colour chosen on opening, and it is the first swatch.
    EXPECT_EQ(sheet->chosenColor(), TagColor::yellow);
    EXPECT_TRUE(sheet->swatches().at(0)->isCurrent());
    QTest::keyClicks(sheet->nameField()->lineEdit(), u"   "_s);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // The field now holds three spaces, "Blitz" and two more spaces. The tag is expected as
    // "Blitz", so the name is trimmed at both ends.
    QTest::keyClicks(sheet->nameField()->lineEdit(), u"Blitz  "_s);
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    click(sheet->swatches().at(AddTagSheet::colors().indexOf(TagColor::purple)));
    // Purple is the fifth colour of the sheet, index 4. Choosing it must also unmark the first
    // swatch, as only one can be current.
    EXPECT_TRUE(sheet->swatches().at(4)->isCurrent());
    EXPECT_FALSE(sheet->swatches().at(0)->isCurrent());
    click(sheet->addButton());
    ASSERT_TRUE(waitUntil([&] { return dialog->tags().size() == 1; }));
    EXPECT_EQ(dialog->tags().at(0).name, u"Blitz"_s);
    EXPECT_EQ(dialog->tags().at(0).color, TagColor::purple);
    // The new tag is in the stored order before the dialog is saved or cancelled.
    EXPECT_EQ(names(provider.tagOrder()), (QStringList{u"Run"_s, u"Blitz"_s}));
    ASSERT_NE(chip(dialog, u"Blitz"_s), nullptr);
    EXPECT_TRUE(chip(dialog, u"Blitz"_s)->isApplied());

    click(dialog->cancelButton());
    ASSERT_TRUE(waitForOverlayGone<SavePlayDialog>());
    // Cancelling drops the tags applied to the play but does not take the new tag out of the
    // order, so the two have different lifetimes.
    EXPECT_EQ(names(provider.tagOrder()), (QStringList{u"Run"_s, u"Blitz"_s}));
    EXPECT_TRUE(current().tags.isEmpty());
}

TEST_F(SavePlayDialogTest, ANewTagOfAKnownNameIsAppliedWithItsOwnColourAndLeavesTheOrder)
{
    withTagOrder({u"Run"_s, u"Pass"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    click(chip(dialog, u"Run"_s));
    // The name is already applied in red, and the sheet adds it again in green.
    addTag(dialog, u"Run"_s, TagColor::green);
    // Both tags named Run are applied, so a shared name alone does not make them one tag and each
    // takes one of the five places.
    ASSERT_EQ(dialog->tags().size(), 2);
    EXPECT_EQ(dialog->tags().at(1).color, TagColor::green);
    EXPECT_EQ(dialog->appliedLabel()->text(), u"2/5 applied"_s);
    // The entry of the order keeps the red it got from withTagOrder, and no second Run is added.
    EXPECT_EQ(provider.tagOrder().at(0).color, TagColor::red);
    EXPECT_EQ(provider.tagOrder().size(), 2);
    // Cancelling the sheet, or Escape, changes nothing.
    addTag(dialog, u"Option"_s, TagColor::blue, false);
    EXPECT_EQ(dialog->tags().size(), 2);
    EXPECT_EQ(provider.tagOrder().size(), 2);
    click(dialog->addTagButton());
    AddTagSheet* sheet = waitForOverlay<AddTagSheet>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->nameField()->lineEdit(), u"Option"_s);
    // Escape closes only the sheet on top. The dialog below must stay, which isLeaving() checks at
    // the end.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForOverlayGone<AddTagSheet>());
    EXPECT_EQ(dialog->tags().size(), 2);
    EXPECT_EQ(provider.tagOrder().size(), 2);
    EXPECT_FALSE(dialog->isLeaving());
}

TEST_F(SavePlayDialogTest, WithoutFoldersCreateGroupAddsOneThatShowsAtOnceUnchosen)
{
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    // This button exists only while there are no folders. In that state the row list is empty,
    // without even a "Create New Group" row.
    ASSERT_NE(dialog->createGroupButton(), nullptr);
    EXPECT_TRUE(dialog->folderRows().isEmpty());
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
    const QWidget* box = dialog->findChild<QWidget*>(u"noFolders"_s);
    ASSERT_NE(box, nullptr);
    // The text is searched for rather than compared whole, so the box may say more than this
    // sentence.
    EXPECT_NE(box->findChild<QLabel*>()->text().indexOf(u"No play groups yet"_s), -1);
    EXPECT_EQ(dialog->createGroupButton()->text(), u"Create Group"_s);

    click(dialog->createGroupButton());
    auto* create = waitForOverlay<CreatePlayGroupDialog>();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->accessibleName(), u"Create Play Group"_s);
    EXPECT_TRUE(create->field()->lineEdit()->hasFocus());
    // "Create" with an empty name does nothing.
    click(create->actionButton());
    QApplication::processEvents();
    EXPECT_FALSE(create->isLeaving());
    // The spaces around the name are kept in the stored group, unlike those of a tag name.
    QTest::keyClicks(create->field()->lineEdit(), u" Goal Line "_s);
    press(Qt::Key_Return);
    // Two rows are the new folder and the "Create New Group" row that now appears with it.
    ASSERT_TRUE(waitUntil([&] { return dialog->folderRows().size() == 2; }));
    EXPECT_EQ(provider.library(AppMode::flag).groups().at(0).name, u" Goal Line "_s);
    EXPECT_FALSE(dialog->folderRows().at(0)->isChosen());
    // Creating a folder does not choose it, so saving now would file the play nowhere.
    EXPECT_FALSE(dialog->selectedGroupId().has_value());
}

TEST_F(SavePlayDialogTest, TheTackleVariantWorksOnTackleFolders)
{
    // Both libraries get a folder, so a dialog reading the wrong one would show the wrong title
    // and not just an empty list.
    withFolders({u"Flag folder"_s});
    withFolders({u"Tackle folder"_s}, AppMode::tackle);
    openTackle(canvas_test::play());
    SavePlayDialog* dialog = openDialog(false, false, AppMode::tackle);
    ASSERT_NE(folderRow(dialog, u"Tackle folder"_s), nullptr);
    EXPECT_EQ(folderRow(dialog, u"Flag folder"_s), nullptr);
    click(folderRow(dialog, u"Create New Group"_s));
    auto* create = waitForOverlay<CreatePlayGroupDialog>();
    QTest::keyClicks(create->field()->lineEdit(), u"Short yardage"_s);
    click(create->actionButton());
    ASSERT_TRUE(waitUntil([&] { return provider.library(AppMode::tackle).groups().size() == 2; }));
    // The flag library still has its one folder, so the new group went to tackle only.
    EXPECT_EQ(provider.library(AppMode::flag).groups().size(), 1);
    click(folderRow(dialog, u"Tackle folder"_s));
    click(dialog->actionButton());
    ASSERT_TRUE(waitForMessage());
    // The older folder is the one chosen, so the play goes to index 0 and not to the group just
    // created at index 1.
    ASSERT_TRUE(waitUntil([&] { return provider.library(AppMode::tackle).groups().at(0).playIds == QStringList{u"play-1"_s}; }));
    EXPECT_TRUE(storedPlay(AppMode::tackle).has_value());
}

TEST_F(SavePlayDialogTest, ADefenseShowsNeitherTagsNorFoldersAndKeepsItsTags)
{
    withTagOrder();
    withFolders({u"Red Zone"_s});
    Play play = canvas_test::play(PlayType::defense);
    play.tags = {tag(u"Cover 2"_s)};
    // A defense is loaded through the editor directly, unlike the other plays, which use the open
    // helpers.
    provider.editor().loadDefense(play);
    SavePlayDialog* dialog = openDialog(false, true);
    EXPECT_EQ(titleOf(dialog), u"Save Defense"_s);
    EXPECT_EQ(dialog->nameLine()->text(), u"Defense: Blast"_s);
    // The tag row and its button are null rather than hidden, so code using these accessors has to
    // allow for null in a defense dialog.
    EXPECT_EQ(dialog->tagRow(), nullptr);
    EXPECT_EQ(dialog->addTagButton(), nullptr);
    EXPECT_TRUE(dialog->folderRows().isEmpty());
    // Nothing in the dialog has been clicked before this, so Return has to trigger Save from the
    // focus the dialog opens with.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages->currentText(), u"Play saved successfully"_s);
    // The dialog shows no tags here, so this guards against a save that would write an empty list
    // over the play's own.
    EXPECT_EQ(names(storedPlay()->tags), QStringList{u"Cover 2"_s});
}

TEST_F(SavePlayDialogTest, AFormationSaysFormationSaved)
{
    open(canvas_test::play(PlayType::formation));
    // The returned pointer is not needed, as the test goes on with the keyboard and the message.
    openDialog(true);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages->currentText(), u"Formation saved successfully"_s);
}

TEST_F(SavePlayDialogTest, AFailedSaveKeepsTheDialogOpenAndSaysWhy)
{
    withTagOrder();
    withFolders({u"Red Zone"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    click(chip(dialog, u"Run"_s));
    click(folderRow(dialog, u"Red Zone"_s));
    // Only writes of "plays" fail, so a folder write would still succeed. That makes the later
    // check for an empty folder meaningful.
    preferences.inner().setFailWrites(u"plays"_s, true);
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), u"Couldn't save: Simulated write failure of \"plays\""_s);
    EXPECT_FALSE(dialog->isLeaving());
    // After a failure the dialog has to leave its saving state and enable the button, or the
    // second try below could not start.
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->actionButton()->isEnabled());
    EXPECT_FALSE(messages->isShowingMessage());
    // Runs what is still pending, so that a filing started in spite of the failed save would be
    // seen.
    QApplication::processEvents();
    EXPECT_TRUE(provider.library(AppMode::flag).groups().at(0).playIds.isEmpty());
    // Once the store works again, Save succeeds with the same choices.
    preferences.inner().setFailWrites(u"plays"_s, false);
    // No chip or folder is clicked again, so the result shows that the choices outlived the
    // failure.
    click(dialog->actionButton());
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages->currentText(), u"Play saved successfully"_s);
    ASSERT_TRUE(waitUntil([&] { return provider.library(AppMode::flag).groups().at(0).playIds.size() == 1; }));
    EXPECT_EQ(names(storedPlay()->tags), QStringList{u"Run"_s});
}

TEST_F(SavePlayDialogTest, ASaveAlreadyRunningIsWaitedForAndThePlaySavedAgain)
{
    withTagOrder();
    open(canvas_test::play());
    // Another save (the designer's) is writing and held.
    preferences.close();
    // The task starts running on the call and stops at the held write, which is why isSaving() is
    // already true on the next line.
    QCoro::Task<void> earlier = provider.saveCurrentPlay();
    ASSERT_TRUE(provider.isSaving());
    SavePlayDialog* dialog = openDialog();
    click(chip(dialog, u"Pass"_s));
    click(dialog->actionButton());
    // Lets the dialog's own save start and reach its wait. The three checks below describe that
    // waiting state: saving, no message, not leaving.
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(messages->isShowingMessage());
    EXPECT_FALSE(dialog->isLeaving());
    // The held save ends; the dialog then writes the play with its tag.
    preferences.open();
    // A task cannot be copied, so it is moved into runTask, which sees the held save through to
    // its end.
    ASSERT_TRUE(runTask(std::move(earlier)));
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages->currentText(), u"Play saved successfully"_s);
    // The earlier save began before Pass was clicked, so finding the tag in the store shows that
    // the dialog wrote the play a second time.
    EXPECT_EQ(names(storedPlay()->tags), QStringList{u"Pass"_s});
    EXPECT_FALSE(provider.hasUnsavedChanges());
    EXPECT_FALSE(provider.isSaving());
}

TEST_F(SavePlayDialogTest, ClosingTheDialogWhileItWaitsForAnotherSaveCancelsItsOwn)
{
    withTagOrder();
    open(canvas_test::play());
    preferences.close();
    QCoro::Task<void> earlier = provider.saveCurrentPlay();
    SavePlayDialog* dialog = openDialog();
    click(chip(dialog, u"Pass"_s));
    click(dialog->actionButton());
    QApplication::processEvents();
    ASSERT_TRUE(dialog->isSaving());
    // Escape works even while the dialog is saving, and closing drops the save that has not begun
    // writing.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForOverlayGone<SavePlayDialog>());
    // The store opens only after the dialog has gone. Opened earlier, the dialog's save could
    // finish first and the test would prove nothing.
    preferences.open();
    ASSERT_TRUE(runTask(std::move(earlier)));
    QApplication::processEvents();
    EXPECT_FALSE(messages->isShowingMessage());
    // The chosen tag has not reached the open play either, so tags are not applied to it while the
    // dialog is still waiting.
    EXPECT_TRUE(current().tags.isEmpty());
    // The earlier save did complete, so the play is stored, but without the tag.
    EXPECT_TRUE(storedPlay()->tags.isEmpty());
}

TEST_F(SavePlayDialogTest, TheKeyboardReachesTheChipsTheFoldersAndTheActions)
{
    withTagOrder({u"Run"_s, u"Pass"_s, u"RPO"_s});
    withFolders({u"Red Zone"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    // Tab from the dialog reaches the first chip; Enter toggles it and the focus stays on it.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chip(dialog, u"Run"_s));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->tags().size() == 1; }));
    // The focus must survive the toggle, or a keyboard user would have to start again from the top
    // after each tag.
    EXPECT_EQ(QApplication::focusWidget(), chip(dialog, u"Run"_s));
    // Ctrl+Right moves it along the tag order at once.
    press(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return names(provider.tagOrder()) == QStringList{u"Pass"_s, u"Run"_s, u"RPO"_s}; }));
    EXPECT_EQ(QApplication::focusWidget(), chip(dialog, u"Run"_s));
    // Moves Run back to the front, so the Tab order checked next starts from the first chip again.
    press(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return names(provider.tagOrder()) == QStringList{u"Run"_s, u"Pass"_s, u"RPO"_s}; }));
    // On through the chips, Add tag, the folders, to the actions.
    QStringList visited;
    // Six steps from Run: two more chips, "Add tag", one folder, "Create New Group" and Cancel.
    // Adding a tag or a folder to the setup changes this number.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited, (QStringList{u"tag_Pass"_s, u"tag_RPO"_s, u"addTag"_s, u"folder_"_s + provider.library(AppMode::flag).groups().at(0).id,
                                    u"createNewGroup"_s, u"dialogCancel"_s}));
    // Space on a folder chooses it; Escape closes without saving.
    QWidget* folder = folderRow(dialog, u"Red Zone"_s);
    // The focus is set directly because the Tab walk above has already gone past the folder row.
    folder->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(dialog->selectedGroupId().has_value());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForOverlayGone<SavePlayDialog>());
    // Choosing a folder and then pressing Escape must write nothing, so the play is not in the
    // library at all.
    EXPECT_FALSE(storedPlay().has_value());
}

TEST_F(SavePlayDialogTest, DraggingAChipReordersTheTagOrder)
{
    withTagOrder({u"Run"_s, u"Pass"_s, u"RPO"_s, u"Trick"_s});
    open(canvas_test::play());
    SavePlayDialog* dialog = openDialog();
    TagToggleChip* run = chip(dialog, u"Run"_s);
    const QPoint start = run->rect().center();
    const QPoint globalStart = run->mapToGlobal(start);
    // Past the middle of RPO, short of Trick's.
    const int target = chip(dialog, u"RPO"_s)->geometry().right() + 4 - run->geometry().center().x();
    QTest::mousePress(run, Qt::LeftButton, {}, start);
    // Moves in steps of 10 like a real drag, not in one jump. For a distance of 174 the last step
    // here is 170.
    for (int dx = 10; dx < target; dx += 10) {
        // The local position stays at the start and only the global one advances, so the drag has
        // to be followed in global coordinates. That also holds when the chip itself moves under
        // the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(start), QPointF(globalStart + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(run, &move);
    }
    // Ends exactly on the target, which the steps of 10 stop short of.
    QMouseEvent last(QEvent::MouseMove, QPointF(start), QPointF(globalStart + QPoint(target, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(run, &last);
    QTest::mouseRelease(run, Qt::LeftButton, {}, start);
    // Run has passed Pass and RPO but not Trick, so it lands third.
    ASSERT_TRUE(waitUntil([&] { return names(provider.tagOrder()) == QStringList{u"Pass"_s, u"RPO"_s, u"Run"_s, u"Trick"_s}; }));
    // A drag is no click: nothing was applied.
    EXPECT_TRUE(dialog->tags().isEmpty());
}

// Runs the dialog tests that depend on the look once for each theme.
class SavePlayDialogPictureTest : public SavePlayDialogTest, public ::testing::WithParamInterface<Brightness> {
protected:
    // GetParam() is static, so it can be read here although the parameter interface is constructed
    // after SavePlayDialogTest.
    SavePlayDialogPictureTest() : SavePlayDialogTest(GetParam()) {}
};

TEST_P(SavePlayDialogPictureTest, RendersTheDialogWithTagsAndFoldersAndTheSheet)
{
    // The theme goes into the picture names, so the light and dark runs do not write over each
    // other.
    const QString theme = GetParam() == Brightness::dark ? u"dark"_s : u"light"_s;
    withTagOrder();
    withFolders({u"Red Zone"_s, u"Goal Line"_s, u"Openers"_s});
    Play play = canvas_test::play();
    play.tags = {tag(u"Run"_s, TagColor::red), tag(u"Trick"_s, TagColor::orange)};
    open(play);
    SavePlayDialog* dialog = openDialog();
    click(folderRow(dialog, u"Goal Line"_s));
    // The picture is taken only after the dialog has settled, so that it does not catch a state in
    // between.
    settle(dialog);
    snapshot(u"save_dialog_"_s + theme);
    click(dialog->addTagButton());
    AddTagSheet* sheet = waitForOverlay<AddTagSheet>();
    QTest::keyClicks(sheet->nameField()->lineEdit(), u"Blitz"_s);
    // Picks a swatch other than the first, so the picture shows a choice made by the user and not
    // the one set on opening.
    click(sheet->swatches().at(3));
    settle(sheet);
    snapshot(u"add_tag_sheet_"_s + theme);
}

// A live theme switch repaints the open dialog and the new-tag sheet over it: each looks as the same
// overlay opened afresh in the new theme.
TEST_P(SavePlayDialogPictureTest, ALiveThemeSwitchRepaintsTheDialogAndTheSheet)
{
    const Brightness other = GetParam() == Brightness::dark ? Brightness::light : Brightness::dark;
    const QString direction = GetParam() == Brightness::dark ? u"DarkToLight"_s : u"LightToDark"_s;
    withTagOrder();
    withFolders({u"Red Zone"_s, u"Goal Line"_s});
    Play play = canvas_test::play();
    play.tags = {tag(u"Run"_s, TagColor::red)};
    open(play);
    // The same steps open both the switched and the fresh dialog, so the two pictures can differ
    // only through the theme switch.
    const auto openTheDialog = [this] {
        SavePlayDialog* dialog = openDialog();
        click(folderRow(dialog, u"Goal Line"_s));
        settle(dialog);
        return dialog;
    };
    const auto openTheSheet = [this](SavePlayDialog* dialog) {
        click(dialog->addTagButton());
        AddTagSheet* sheet = waitForOverlay<AddTagSheet>();
        QTest::keyClicks(sheet->nameField()->lineEdit(), u"Blitz"_s);
        settle(sheet);
        return sheet;
    };
    const auto grabWindow = [this] {
        // Pending work, repaints included, has to finish before the grab, or the picture could
        // still show the old theme.
        testing_support::runUntilIdle();
        return window.window()->grab().toImage();
    };

    SavePlayDialog* dialog = openTheDialog();
    // The first picture covers the dialog alone, switched while it is open.
    AppTheme::applyTo(window.window(), other);
    const QImage switchedDialog = grabWindow();
    // Back in the first theme, the sheet opens over the dialog, then the theme switches again.
    AppTheme::applyTo(window.window(), GetParam());
    AddTagSheet* sheet = openTheSheet(dialog);
    AppTheme::applyTo(window.window(), other);
    const QImage switchedSheet = grabWindow();
    // The sheet is cancelled, not confirmed: a stored Blitz tag would add a chip to the fresh
    // dialog and spoil the comparison.
    click(sheet->cancelButton());
    ASSERT_TRUE(waitForOverlayGone<AddTagSheet>());
    dialog->finish(QVariant());
    ASSERT_TRUE(waitForOverlayGone<SavePlayDialog>());

    // The window is still in the other theme from the last switch, so these overlays open in it
    // from the start. Switching back before this line would compare two different themes.
    dialog = openTheDialog();
    const QImage freshDialog = grabWindow();
    openTheSheet(dialog);
    const QImage freshSheet = grabWindow();
    // The direction is part of the name, so a difference can be told apart between the two runs.
    EXPECT_TRUE(picture_difference::looksTheSame(switchedDialog, freshDialog, u"SavePlayDialog-"_s + direction));
    EXPECT_TRUE(picture_difference::looksTheSame(switchedSheet, freshSheet, u"AddTagSheet-"_s + direction));
}

// The WCAG contrast ratio of two colours.
double contrastRatio(QRgb first, QRgb second)
{
    // Relative luminance from 0 for black to 1 for white. The channel weights add up to 1, with
    // green counting most.
    const auto luminance = [](QRgb color) {
        const auto channel = [](int value) {
            const double share = value / 255.0;
            // Turns the stored sRGB value into linear light, with a straight line for very dark
            // values and a power curve above. A channel of 255 gives 1.
            return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
    };
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour is always on top, so the order of the arguments does not matter. Black
    // and white give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// An applied chip's ring stands out from the dialog around it (at least 3 : 1, what a control's
// edge needs), whatever the chip's colour and in both themes; a chip not applied has none.
TEST_P(SavePlayDialogPictureTest, AppliedChipsStandOutFromTheDialog)
{
    withTagOrder();
    Play play = canvas_test::play();
    // Five of the six stored tags are applied, in the colours withTagOrder gives them. RPO is left
    // out as the chip without a ring.
    play.tags = {tag(u"Run"_s, TagColor::red), tag(u"Pass"_s, TagColor::blue), tag(u"Trick"_s, TagColor::orange),
                 tag(u"Screen"_s, TagColor::green), tag(u"Blitz"_s, TagColor::yellow)};
    open(play);
    SavePlayDialog* dialog = openDialog();
    settle(dialog);
    QWidget* top = window.window();
    const QImage image = top->grab().toImage();
    for (const QString& name : {u"Run"_s, u"Pass"_s, u"RPO"_s, u"Trick"_s, u"Screen"_s, u"Blitz"_s}) {
        SCOPED_TRACE(name.toStdString());
        TagToggleChip* shown = chip(dialog, name);
        ASSERT_NE(shown, nullptr);
        // The middle of the chip's top edge, and the dialog just left of the chip.
        const QRgb edge = image.pixel(shown->mapTo(top, QPoint(shown->width() / 2, 1)));
        // Three pixels outside the left edge at half height, so this reads the background and not
        // the chip.
        const QRgb around = image.pixel(shown->mapTo(top, QPoint(-3, shown->height() / 2)));
        if (shown->isApplied()) {
            EXPECT_GE(contrastRatio(edge, around), 3.0) << std::hex << edge << " on " << around;
        } else {
            // Without a ring the same pixel shows the chip's own fill, so it must equal the
            // display colour exactly.
            EXPECT_EQ(QColor(edge), displayColor(shown->tag().color));
        }
    }
}

// Runs each parameterised test once in light and once in dark. The function turns the parameter
// into a readable suffix, "Light" or "Dark", in place of an index.
INSTANTIATE_TEST_SUITE_P(Pictures, SavePlayDialogPictureTest, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const ::testing::TestParamInfo<Brightness>& tested) { return tested.param == Brightness::dark ? "Dark" : "Light"; });

} // namespace
