#include <app/controllers/call_sheet/call_sheet_editor_controller.h>
#include <app/controllers/call_sheet/call_sheet_editor_prompts.h>
#include <app/models/call_sheet/slot_count.h>
#include <app/services/call_sheet_service.h>
#include <app/services/print_service.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/app/support/pdf_test_support.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using call_sheet_edits::SlotEditResult;
using controller_test::messageTexts;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Answers the editor's questions as a test sets them up.
class ScriptedEditorPrompts : public CallSheetEditorPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt) override { co_return true; }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    // The slot and colours offered are ignored. An answer the test has not set is returned as no
    // value, and the same goes for the text and the colour key below.
    QCoro::Task<std::optional<SlotEditResult>> editSlot(std::optional<SlotEntry>, QList<ColorConcept>) override
    {
        co_return slotAnswer;
    }
    QCoro::Task<std::optional<QString>> promptText(QString title, QString) override
    {
        // The title is noted even when no answer is set, so a test can check which question was
        // asked.
        asked.append(title);
        co_return textAnswer;
    }
    QCoro::Task<std::optional<QList<ColorConcept>>> editColorKey(QList<ColorConcept>) override { co_return keyAnswer; }

    std::optional<SlotEditResult> slotAnswer;
    std::optional<QString> textAnswer;
    std::optional<QList<ColorConcept>> keyAnswer;
    QStringList asked;
};

// Keeps what it was asked to print.
class RecordingPrintService : public PrintService {
public:
    // Reports success at once and keeps name and bytes at the same index in the two lists.
    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) override
    {
        jobs.append(jobName);
        documents.append(bytes);
        co_return PrintOutcome::completed;
    }
    // Saving is reported as cancelled and leaves no record, so the lists hold printed documents
    // only.
    QCoro::Task<PrintOutcome> savePdf(QString, QByteArray) override { co_return PrintOutcome::cancelled; }

    QStringList jobs;
    QList<QByteArray> documents;
};

class CallSheetEditorControllerTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        // The base has to be set up first: signing in and creating the sheet both use what it
        // provides.
        FilmTeamFixture::SetUp();
        // Writing to the team's sheets takes a coach; the test of the refused write shows a player
        // being turned down.
        signInAs("coach");
        m_sheetId = run(m_service.createCallSheet(u"T1"_s, u"option_1"_s, u"flag"_s, u"Bears"_s, u"3"_s,
                                                  defaultColorKey()));
    }

    // An editor on the sheet, loaded.
    std::unique_ptr<CallSheetEditorController> openEditor(const QString& sheetId = {})
    {
        CallSheetEditorController::Dependencies dependencies;
        dependencies.teamId = u"T1"_s;
        // Without an id the editor opens the sheet that SetUp created, so opening twice in a test
        // gives two editors on the same document.
        dependencies.sheetId = sheetId.isEmpty() ? m_sheetId : sheetId;
        dependencies.service = testing_support::unowned(m_service);
        dependencies.print = m_print;
        auto timer = std::make_unique<ManualTimerSource>();
        // The editor takes ownership of the timer, so the plain pointer is taken before the move.
        // It is valid as long as that editor lives, and opening another editor makes it point to
        // the new one's timer.
        m_timer = timer.get();
        dependencies.headerTimer = std::move(timer);
        auto editor = std::make_unique<CallSheetEditorController>(std::move(dependencies));
        editor->setPrompts(&m_prompts);
        editor->start();
        // Waits for loading to end, not for it to succeed. A missing sheet or template also gets
        // past this line, and tests that care check the state themselves.
        EXPECT_TRUE(waitUntil([&] { return editor->loadState() != CallSheetEditorController::LoadState::loading; }));
        return editor;
    }
    // Waits until the editor has no write under way, then lets the signals that follow arrive. It
    // does not move the header timer, so header texts still waiting for it are not written by this
    // call.
    void settle(const CallSheetEditorController& editor)
    {
        EXPECT_TRUE(waitUntil([&] { return editor.pendingWriteCount() == 0; }));
        runUntilIdle();
    }
    // Reads the document afresh at each call, so it shows the database and not the editor's copy,
    // which can be ahead of it or differ after a refused write.
    QVariantMap stored() { return read(u"teams/T1/callSheets/"_s + m_sheetId); }
    QVariantMap storedSlots() { return stored().value(u"slots"_s).toMap(); }

    CallSheetService m_service{app()};
    ScriptedEditorPrompts m_prompts;
    std::shared_ptr<RecordingPrintService> m_print = std::make_shared<RecordingPrintService>();
    ManualTimerSource* m_timer = nullptr;
    QString m_sheetId;
};

TEST_F(CallSheetEditorControllerTest, TheHeaderIsSavedOnceWhenTheEditorClosesWithinItsWait)
{
    auto editor = openEditor();
    ASSERT_EQ(editor->loadState(), CallSheetEditorController::LoadState::loaded);
    EXPECT_EQ(editor->title(), u"vs Bears"_s);
    // The time of the last update serves as proof: if it is unchanged later, no write took place,
    // not even one with the same texts.
    const QVariant before = stored().value(u"updatedAt"_s);

    // Changed and changed back within the wait: nothing is written.
    editor->setHeaderTexts(u"Lion"_s, u"3"_s);
    // The second change comes 300 ms after the first, before the wait of 600 ms is over. By the
    // time that wait has run out the texts are those already stored, so there is nothing to save.
    m_timer->advanceMs(300);
    editor->setHeaderTexts(u"Bears"_s, u"3"_s);
    m_timer->advanceMs(600);
    settle(*editor);
    EXPECT_EQ(stored().value(u"updatedAt"_s), before);

    editor->setHeaderTexts(u" Lions "_s, u"4"_s);
    // One millisecond short of the wait, so nothing has been sent and the write seen next can only
    // come from closing.
    m_timer->advanceMs(599);
    EXPECT_EQ(editor->pendingWriteCount(), 0);
    editor->close();
    EXPECT_FALSE(m_timer->isActive());
    EXPECT_EQ(editor->pendingWriteCount(), 1);
    // The timer was stopped by close(), so this further second finds nothing left to fire.
    m_timer->advanceMs(1000);
    settle(*editor);
    // The opponent is stored just as typed, with its spaces. Only the title trims them.
    EXPECT_EQ(stored().value(u"opponent"_s).toString(), u" Lions "_s);
    EXPECT_EQ(stored().value(u"week"_s).toString(), u"4"_s);
    EXPECT_EQ(editor->title(), u"vs Lions"_s);
}

TEST_F(CallSheetEditorControllerTest, QuickEditsReachTheDatabaseInTheirOrder)
{
    auto editor = openEditor();
    editor->applySlotEdit(u"0/0/0"_s, SlotEditResult{u"Power"_s, u"run"_s, false});
    // Twenty toggles cancel out and the one after the loop makes 21, so the play ends up called. A
    // lost or swapped write would show as a different value in the database.
    for (int i = 0; i < 20; ++i) {
        editor->toggleCalled(u"0/0/0"_s);
    }
    editor->toggleCalled(u"0/0/0"_s);
    editor->addSlot(0, 0);
    // A key names column, group and slot, each counted from 0. The group starts with three slots,
    // so the one just added is "0/0/3".
    editor->applySlotEdit(u"0/0/3"_s, SlotEditResult{u"Dive"_s, std::nullopt, false});
    // Moves Dive from the last place to the first. Power shifts from 0 to 1 and takes its called
    // mark along, which the checks below look for.
    editor->reorderSlot(0, 0, 3, 0);
    // The only wait in the test: all the edits above are made without letting an earlier write
    // finish.
    settle(*editor);
    QVariantMap expected;
    // The expected map is built from the editor's sheet, so every slot is compared in full and an
    // extra or missing one also fails.
    for (auto it = editor->sheet()->slotEntries.cbegin(); it != editor->sheet()->slotEntries.cend(); ++it) {
        expected.insert(it.key(), it.value().toMap());
    }
    EXPECT_EQ(storedSlots(), expected);
    EXPECT_TRUE(editor->sheet()->slotEntries.value(u"0/0/1"_s).called);
    EXPECT_EQ(editor->sheet()->slotEntries.value(u"0/0/0"_s).playName, u"Dive"_s);
    EXPECT_EQ(stored().value(u"slotCounts"_s).toMap().value(u"0/0"_s).toInt(), 4);
}

TEST_F(CallSheetEditorControllerTest, RemovingASlotDropsItsPlayInTheSameUpdate)
{
    auto editor = openEditor();
    editor->addSlot(0, 0);
    editor->applySlotEdit(u"0/0/3"_s, SlotEditResult{u"Jet"_s, std::nullopt, false});
    // The play must be in the database before the slot goes, and no write may be left over, or the
    // count of one below would not belong to the removal.
    settle(*editor);
    ASSERT_TRUE(storedSlots().contains(u"0/0/3"_s));
    editor->removeSlot(0, 0);
    // One write carries both the lower count and the dropped play. With two, a failure between
    // them could leave a play stored beyond the group's last slot.
    EXPECT_EQ(editor->pendingWriteCount(), 1);
    settle(*editor);
    EXPECT_FALSE(storedSlots().contains(u"0/0/3"_s));
    EXPECT_EQ(stored().value(u"slotCounts"_s).toMap().value(u"0/0"_s).toInt(), 3);
    // Adding it back shows an empty slot.
    editor->addSlot(0, 0);
    EXPECT_FALSE(editor->sheet()->slotEntries.contains(u"0/0/3"_s));
}

TEST_F(CallSheetEditorControllerTest, ARefusedWriteIsShownLoggedAndTheScreenKeepsItsEdit)
{
    auto editor = openEditor();
    // Watches from after the loading, so only messages caused by the edits are counted.
    QSignalSpy messages(editor.get(), &ScreenController::messageRequested);
    // The coach's session ends; a player of the team is signed in now.
    signInAs("player");
    editor->applySlotEdit(u"0/0/0"_s, SlotEditResult{u"Power"_s, std::nullopt, false});
    editor->reorderSlot(0, 0, 0, 2);
    settle(*editor);
    const QStringList texts = messageTexts(messages);
    // Two edits are two writes, each refused and each reported. The test stops here on any other
    // number, since the lines below index into the list.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.at(0).startsWith(u"Couldn't save: "_s));
    EXPECT_TRUE(texts.at(0).contains(u"permission-denied"_s)) << texts.at(0).toStdString();
    EXPECT_EQ(messages.at(0).at(0).value<ScreenMessage>().durationMs, 4000);
    // The target place is counted before the slot is taken out. Moving 0 to 2 therefore puts Power
    // between the old slots 1 and 2, which is index 1 once it has left the front. The refused
    // writes do not undo this on screen.
    EXPECT_EQ(editor->sheet()->slotEntries.value(u"0/0/1"_s).playName, u"Power"_s);
    // Signed in as the coach again to read the sheet. Its empty slots show that neither write got
    // through.
    signInAs("coach");
    EXPECT_TRUE(storedSlots().isEmpty());
}

TEST_F(CallSheetEditorControllerTest, ExportRightAfterTypingPrintsTheNewOpponent)
{
    auto editor = openEditor();
    editor->setHeaderTexts(u"Lions"_s, u"3"_s);
    // The header timer has not been moved, so the new opponent can reach the PDF only from the
    // editor's own texts.
    ASSERT_TRUE(testing_support::runTask(editor->exportPdf()));
    ASSERT_EQ(m_print->jobs, QStringList{u"vs Lions.pdf"_s});
    pdf_test::ReadBack pdf(m_print->documents.first());
    ASSERT_TRUE(pdf.ok());
    EXPECT_TRUE(pdf.text(0).contains(u"vs Lions"_s));
    settle(*editor);
    // Still without moving the timer: the export itself has sent the waiting header, so the print
    // and the stored sheet agree.
    EXPECT_EQ(stored().value(u"opponent"_s).toString(), u"Lions"_s);
}

TEST_F(CallSheetEditorControllerTest, DuplicateWaitsForTheTypedHeaderAndTemplatesTakeTheEditedLayout)
{
    auto editor = openEditor();
    QSignalSpy messages(editor.get(), &ScreenController::messageRequested);
    editor->setHeaderTexts(u"Lions"_s, u"3"_s);
    // The copy is named after the opponent typed a line earlier, "vs Lions (copy)". The timer is
    // not moved, so duplicating has to bring the header up to date first.
    ASSERT_TRUE(testing_support::runTask(editor->duplicate()));
    EXPECT_EQ(messageTexts(messages), QStringList{u"Call sheet duplicated"_s});
    bool copied = false;
    const QVariantMap all = read(u"teams/T1/callSheets/"_s + m_sheetId);
    Q_UNUSED(all)
    StreamRecorder<QList<CallSheet>> sheets;
    QObject screen;
    FilmSubscription subscription =
        m_service.callSheetsStream(u"T1"_s, u"flag"_s, &screen, sheets.onValue(), sheets.onError());
    ASSERT_TRUE(waitUntil([&] { return !sheets.values.isEmpty(); }));
    for (const CallSheet& sheet : sheets.values.last()) {
        copied = copied || sheet.name == u"vs Lions (copy)"_s;
    }
    EXPECT_TRUE(copied);

    // Renames the second group of the first column. With the slot added next it differs from its
    // template in both label and count, and the saved template must show both.
    editor->setOverride(u"0/1"_s, u"Trips right"_s);
    editor->addSlot(0, 1);
    m_prompts.textAnswer = u"Our plan"_s;
    ASSERT_TRUE(testing_support::runTask(editor->saveAsTeamTemplate()));
    EXPECT_EQ(m_prompts.asked, QStringList{u"Template name"_s});
    EXPECT_EQ(messageTexts(messages).last(), u"Saved as team template"_s);
    StreamRecorder<QList<CallSheetTemplate>> templates;
    FilmSubscription templateSubscription =
        m_service.teamTemplatesStream(u"T1"_s, &screen, templates.onValue(), templates.onError());
    // The stream may first deliver an empty list, so the wait is for one that has a template in
    // it. Taking the first entry is then valid.
    ASSERT_TRUE(waitUntil([&] { return !templates.values.isEmpty() && !templates.values.last().isEmpty(); }));
    const CallSheetTemplate saved = templates.values.last().first();
    EXPECT_EQ(saved.name, u"Our plan"_s);
    EXPECT_EQ(saved.columns.at(0).groups.at(1).label, u"Trips right"_s);
    // Three slots from the layout and the one added above.
    EXPECT_EQ(saved.columns.at(0).groups.at(1).slotCount, 4);
}

TEST_F(CallSheetEditorControllerTest, SheetsThatCannotBeEditedSaySoAndStayUntouched)
{
    seed(u"teams/T1/callSheets/gone"_s, {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"deleted-template"_s}});
    // The stored count is far over the limit, as data written by something other than the editor
    // could be.
    seed(u"teams/T1/callSheets/wide"_s,
         {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"option_1"_s}, {u"slotCounts"_s, QVariantMap{{u"0/0"_s, 5000}}}});
    const struct {
        const char* sheetId;
        CallSheetEditorController::LoadState state;
    } cases[] = {
        {"missing", CallSheetEditorController::LoadState::failed},
        {"gone", CallSheetEditorController::LoadState::noTemplate},
        {"wide", CallSheetEditorController::LoadState::loaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheetId);
        auto editor = openEditor(QString::fromUtf8(c.sheetId));
        EXPECT_EQ(editor->loadState(), c.state);
        // The same edit is tried in every state. Without a loaded sheet it must be dropped without
        // a write, so the stored document stays as it is.
        editor->applySlotEdit(u"0/0/0"_s, SlotEditResult{u"Power"_s, std::nullopt, false});
        EXPECT_EQ(editor->pendingWriteCount() > 0, c.state == CallSheetEditorController::LoadState::loaded);
    }
    // A count stored out of range opens at the limit, and editing goes on.
    auto editor = openEditor(u"wide"_s);
    EXPECT_FALSE(editor->canAddSlot(0, 0));
    editor->removeSlot(0, 0);
    settle(*editor);
    // The removal counts down from the limit applied on opening and not from the stored 5000,
    // which would have left 4999. After the first edit the database therefore holds a valid count
    // again.
    EXPECT_EQ(read(u"teams/T1/callSheets/wide"_s).value(u"slotCounts"_s).toMap().value(u"0/0"_s).toInt(),
              kMaxSlotsPerGroup - 1);
}

TEST_F(CallSheetEditorControllerTest, AnEmptiedColorKeyIsStoredEmptyAndReopensAsTheDefaults)
{
    auto editor = openEditor();
    editor->setColorKey({});
    // The editor shows the empty key as long as it is open. The defaults come in only when a sheet
    // with an empty key is loaded, as the second editor shows.
    EXPECT_TRUE(editor->sheet()->colorKey.isEmpty());
    settle(*editor);
    EXPECT_TRUE(stored().value(u"colorKey"_s).toList().isEmpty());
    auto reopened = openEditor();
    EXPECT_EQ(reopened->sheet()->colorKey, defaultColorKey());
}

TEST_F(CallSheetEditorControllerTest, ALongNameWithSlashesAndLineBreaksPrintsUnderASafeName)
{
    QString name = u"Week 3 / Bears\nplan\r\n"_s;
    // Repeats the unwanted characters all the way to 300, so they also occur wherever the name is
    // cut off.
    while (name.size() < 300) {
        name += u"a/b\n"_s;
    }
    seed(u"teams/T1/callSheets/long"_s, {{u"teamId"_s, u"T1"_s}, {u"templateId"_s, u"blank"_s}, {u"name"_s, name}});
    auto editor = openEditor(u"long"_s);
    ASSERT_TRUE(testing_support::runTask(editor->exportPdf()));
    ASSERT_EQ(m_print->jobs.size(), 1);
    const QString job = m_print->jobs.first();
    EXPECT_TRUE(job.endsWith(u".pdf"_s));
    // The ending ".pdf" takes 4 characters, which leaves at most 120 for the name itself.
    EXPECT_LE(job.size(), 124);
    EXPECT_FALSE(job.contains(u'/'));
    EXPECT_FALSE(job.contains(u'\n'));
    EXPECT_TRUE(pdf_test::ReadBack(m_print->documents.first()).ok());
}

} // namespace
