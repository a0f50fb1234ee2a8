/*
 * Works through the call-sheet list and its editor in the app window, with sheets stored as
 * documents below team T1. SetUp creates the owner and the team, a test adds the sheets it needs
 * with seed(), and open() then signs in, starts the app and pushes the screen under test. Actions
 * go through the widgets. Their outcome is awaited there, because changes come back through the
 * documents, and the editor test also reads the stored sheet. Printing is replaced by a double.
 */
#include <app/controllers/call_sheet/call_sheet_editor_controller.h>
#include <app/screens/call_sheet/call_sheet_editor_screen.h>
#include <app/screens/call_sheet/call_sheet_list_screen.h>
#include <app/screens/call_sheet/new_call_sheet_sheet.h>
#include <app/screens/call_sheet/sheet_card.h>
#include <app/screens/call_sheet/slot_edit_sheet.h>
#include <app/services/print_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_sheet_row.h>
#include <app/widgets/call_sheet/call_sheet_column_widget.h>
#include <app/widgets/call_sheet/play_chip.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/support/app_window_fixture.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Stands in for the print service the screens require. It ignores the PDF data, keeps the names of
// print jobs and answers without waiting for anything: printing counts as completed, saving as
// cancelled.
class NoPrinting : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray) override
    {
        jobs.append(jobName);
        co_return PrintOutcome::completed;
    }
    QCoro::Task<PrintOutcome> savePdf(QString, QByteArray) override { co_return PrintOutcome::cancelled; }
    QStringList jobs;
};

} // namespace

// The call-sheet list and editor in the whole window, as a coach of team T1 uses them.
class CallSheetScreensTest : public AppWindowFixture {
protected:
    // The account comes first because the team document needs its id. It is signed out again so
    // that the app starts signed in only when open() does so. A fatal failure here makes gtest
    // skip the test body.
    void SetUp() override
    {
        m_owner = cloud.signUp(u"owner@example.com"_s);
        cloud.signOut();
        seed(u"teams/T1"_s, {{u"ownerId"_s, m_owner}, {u"name"_s, u"Hawks"_s}});
        // Links the owner's account to the team. The tests hand the list screen no team id.
        seed(u"users/"_s + m_owner, {{u"filmTeamId"_s, u"T1"_s}});
    }
    // Writes with privileged access, so it works while nobody is signed in. A failing ASSERT
    // leaves only this function, not the test that called it.
    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }
    // A failed read falls back to a default snapshot instead of ending the test, so this can be
    // called again and again inside waitUntil.
    QVariantMap read(const QString& path)
    {
        return testing_support::runTask(cloud.app().privilegedFirestore().doc(path).get())
            .value_or(platform::DocumentSnapshot())
            .data();
    }
    // Signs in before the app starts, so that it comes up with a user. The push is not awaited;
    // waitFor tells when the screen is there, and gives null if it never comes. The caller creates
    // the page with new and leaves it to the navigator.
    template <typename Screen>
    Screen* open(Screen* page)
    {
        cloud.signIn(u"owner@example.com"_s);
        startApp();
        detachTask(navigator()->push(page), nullptr, QString());
        return waitFor<Screen>();
    }
    QString message() const
    {
        auto* host = root->findChild<TransientMessageHost*>();
        return host != nullptr ? host->currentText() : QString();
    }

    QString m_owner;
    // Shared with the screens the tests create, so that none of them reaches a printer.
    std::shared_ptr<NoPrinting> m_print = std::make_shared<NoPrinting>();
};

TEST_F(CallSheetScreensTest, TheListMakesASheetFromATemplateAndOpensItsEditor)
{
    // The card's texts are derived from these values: opponent "Rams" gives the title "vs Rams",
    // and week "3" with template "option_2" gives "Week 3 · Option 2".
    seed(u"teams/T1/callSheets/rams"_s,
         {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"option_2"_s}, {u"opponent"_s, u"Rams"_s}, {u"week"_s, u"3"_s},
          {u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1700000000000))}});
    CallSheetListScreen* list = open(new CallSheetListScreen(u"flag"_s, m_print));
    ASSERT_NE(list, nullptr);
    // The cards come from stored documents, so the body has to have reached its list page before
    // they are counted.
    ASSERT_TRUE(waitUntil([list] { return list->bodyPage() == u"list"_s; }));
    EXPECT_EQ(list->topBar()->title(), u"Call Sheets"_s);
    ASSERT_EQ(list->cards().size(), 1);
    EXPECT_EQ(list->cards().first()->titleText(), u"vs Rams"_s);
    EXPECT_EQ(list->cards().first()->subtitleText(), u"Week 3 · Option 2"_s);
    ASSERT_TRUE(list->newSheetButton()->isVisible());
    EXPECT_EQ(list->newSheetButton()->text(), u"New call sheet"_s);

    QTest::mouseClick(list->newSheetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return root->findChild<NewCallSheetSheet*>() != nullptr; }));
    auto* sheet = root->findChild<NewCallSheetSheet*>();
    ASSERT_EQ(sheet->choiceRows().size(), 9);
    // The first template is chosen from the start; the "radioOn" label marks the chosen row.
    EXPECT_NE(sheet->choiceRows().first()->findChild<QLabel*>(u"radioOn"_s), nullptr);
    // Index 4 is the fifth row. It stands for the template "option_5", whose sheet has seven
    // columns, as checked at the end.
    QTest::mouseClick(sheet->choiceRows().at(4), Qt::LeftButton);
    runUntilIdle();
    // The row is asked for again after the click, so the check also holds if choosing one rebuilds
    // the rows.
    EXPECT_NE(sheet->choiceRows().at(4)->findChild<QLabel*>(u"radioOn"_s), nullptr);
    QTest::keyClicks(sheet->opponentField()->lineEdit(), u"Lions"_s);
    QTest::keyClicks(sheet->weekField()->lineEdit(), u"5"_s);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    CallSheetEditorScreen* editor = waitFor<CallSheetEditorScreen>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([editor] { return editor->bodyPage() == u"sheet"_s; }));
    EXPECT_EQ(editor->topBar()->title(), u"vs Lions"_s);
    EXPECT_EQ(editor->opponentField()->text(), u"Lions"_s);
    EXPECT_EQ(editor->columns().size(), 7);
    EXPECT_EQ(editor->controller()->sheet()->templateId, u"option_5"_s);
}

TEST_F(CallSheetScreensTest, ACardsOptionsAreABottomSheetWhoseRowsDuplicateAndDelete)
{
    seed(u"teams/T1/callSheets/rams"_s,
         {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"option_2"_s}, {u"opponent"_s, u"Rams"_s},
          {u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1700000000000))}});
    CallSheetListScreen* list = open(new CallSheetListScreen(u"flag"_s, m_print));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([list] { return list->cards().size() == 1; }));
    // A sheet that is hidden counts as none, so waiting for null works even if the closed widget
    // still exists for a moment.
    const auto optionsSheet = [this] {
        BottomSheet* sheet = root->findChild<BottomSheet*>(u"callSheetOptions"_s);
        return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
    };
    // Returns whether the sheet appeared, so the test can assert on it before it uses the sheet.
    const auto openOptions = [&] {
        QTest::mouseClick(list->cards().first()->moreButton(), Qt::LeftButton);
        return waitUntil([&] { return optionsSheet() != nullptr; });
    };

    // The more button opens the sheet with its two rows; Escape closes it and nothing changes.
    ASSERT_TRUE(openOptions());
    QStringList rows;
    for (const CommandSheetRow* row : optionsSheet()->findChildren<CommandSheetRow*>()) {
        rows.append(row->objectName() + u":"_s + row->text());
    }
    // Comparing whole lists checks the number of rows and their order along with names and texts.
    EXPECT_EQ(rows, (QStringList{u"duplicate:Duplicate"_s, u"delete:Delete"_s}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return optionsSheet() == nullptr; }));
    // Runs what is still pending first; a count read too early would be unchanged whatever Escape
    // had set off.
    runUntilIdle();
    EXPECT_EQ(list->cards().size(), 1);

    // "Duplicate" closes the sheet and the copy comes through the list.
    ASSERT_TRUE(openOptions());
    QTest::mouseClick(optionsSheet()->findChild<CommandSheetRow*>(u"duplicate"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return optionsSheet() == nullptr; }));

    // "Delete" asks first; only the dialog's Delete removes the sheet.
    ASSERT_TRUE(openOptions());
    QTest::mouseClick(optionsSheet()->findChild<CommandSheetRow*>(u"delete"_s), Qt::LeftButton);
    AppDialog* dialog = nullptr;
    // The condition also stores the dialog it finds, so it need not be looked up again after the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<AppDialog*>()) != nullptr; }));
    EXPECT_EQ(dialog->actionButton()->text(), u"Delete"_s);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The duplicate had made it two cards, so one is left after a single deletion.
    ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
}

TEST_F(CallSheetScreensTest, TheEditorFillsASlotThroughItsSheetAndRenamesAColumn)
{
    seed(u"teams/T1/callSheets/s1"_s, {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"option_1"_s}, {u"opponent"_s, u"Rams"_s}});
    CallSheetEditorScreen* editor = open(new CallSheetEditorScreen(u"T1"_s, u"s1"_s, m_print));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([editor] { return editor->bodyPage() == u"sheet"_s; }));
    CallSheetColumnWidget* runs = editor->columns().first();
    // First column, group 0, first chip: this is the slot that the stored sheet names "0/0/0"
    // below.
    PlayChip* chip = runs->chips(0).first();
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 20, chip->height() / 2));
    ASSERT_TRUE(waitUntil([this] { return root->findChild<SlotEditSheet*>() != nullptr; }));
    auto* slotSheet = root->findChild<SlotEditSheet*>();
    EXPECT_EQ(slotSheet->titleLabel()->text(), u"Add play"_s);
    // An empty slot has nothing to remove, so the button is not created at all.
    EXPECT_EQ(slotSheet->removeButton(), nullptr);
    QTest::keyClicks(slotSheet->playField()->lineEdit(), u"Power"_s);
    QTest::mouseClick(slotSheet->conceptChips().at(1), Qt::LeftButton);
    QTest::mouseClick(slotSheet->saveButton(), Qt::LeftButton);
    // The pointer was taken before saving, so the editor has to update this chip in place.
    // Replacing the widget would leave the test with a dangling pointer.
    ASSERT_TRUE(waitUntil([chip] { return chip->isFilled(); }));
    EXPECT_EQ(chip->shownText(), u"Power"_s);
    // fromRgba() reads the number as alpha, red, green, blue: FF is fully opaque and 2E7D32 the
    // colour itself.
    EXPECT_EQ(chip->fillColor(), QColor::fromRgba(0xFF2E7D32));
    // The chip can change before the write has reached the store, so the document is polled
    // separately.
    ASSERT_TRUE(waitUntil([this] { return read(u"teams/T1/callSheets/s1"_s).value(u"slots"_s).toMap().contains(u"0/0/0"_s); }));

    QTest::mouseClick(runs->headerBand(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return root->findChild<AppDialog*>() != nullptr; }));
    // Searched for inside the dialog, because the editor behind it has text fields of its own.
    auto* field = root->findChild<AppDialog*>()->findChild<AppTextField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"Run game"_s);
    // The field starts with the current name. With all of it selected, typing replaces "Run game"
    // instead of adding to it.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), u" Runs "_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Typed as " Runs " and shown as "Runs", so the spaces around a name are dropped before it is
    // used.
    ASSERT_TRUE(waitUntil([runs] { return runs->titleLabel()->text() == u"Runs"_s; }));
    ASSERT_TRUE(waitUntil([this] {
        // The new name is stored in the sheet's overrides under "col/0", the key of the first
        // column.
        return read(u"teams/T1/callSheets/s1"_s).value(u"overrides"_s).toMap().value(u"col/0"_s) == u"Runs"_s;
    }));
}
