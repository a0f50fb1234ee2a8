/*
 * Drives a TapeEditorScreen inside a test window and checks both what it shows and what it writes
 * back. ScreenBackend plays the store: its tape and takes reach the screen through one-shot
 * subscriptions, and the writes land in lists that the tests read. The fixture's open() joins that
 * store, hand-driven timers and an optional upload manager to the screen, so a test has to change
 * the store or set the manager before calling it. Later changes are pushed straight into the
 * screen's controller. The event loop is run until idle before results of queued or coroutine work
 * are read.
 */
#include <app/controllers/film/take_upload_rows.h>
#include <app/screens/film/tape_editor_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/designer/note_field.h>
#include <app/widgets/film/tape_editor_list.h>
#include <app/widgets/film/upload_progress_row.h>
#include <app/services/film_upload_driver.h>
#include <app/services/film_upload_manager.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/services/upload_test_support.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Section s1 holds c1 and c2, and the untitled s2 holds c3. The tests count on this layout: index
// 0 of a recorded write is s1 and index 1 is s2, and s2 being last decides which entries its menu
// offers.
FilmTape teachTape()
{
    FilmTape tape;
    tape.id = u"tape1"_s;
    tape.teamId = u"team1"_s;
    tape.title = u"Red zone"_s;
    tape.mode = u"recorded"_s;
    tape.hasStoredSections = true;
    tape.sections = {TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s, u"c2"_s}}, TapeSection{u"s2"_s, QString(), {u"c3"_s}}};
    tape.cutIds = {u"c1"_s, u"c2"_s, u"c3"_s};
    return tape;
}

// The creation time is the same for each take made here, so takes cannot be told apart by age; the
// tests give a play at most one take.
FilmTapeTake take(const QString& id, const QString& cutId, const QString& status)
{
    FilmTapeTake made;
    made.id = id;
    made.cutId = cutId;
    made.status = status;
    made.createdAt = platform::Timestamp::fromMSecs(1000);
    return made;
}

// The store behind the screen: the tape and its takes delivered once, every write recorded.
class ScreenBackend {
public:
    // A QCoro task starts running when it is called, so the write is recorded even if the caller
    // never awaits it. Each write keeps the full section list, which makes written[0][1] the
    // second section of the first write.
    QCoro::Task<void> updateSections(QList<TapeSection> sections)
    {
        written.append(sections);
        co_return;
    }
    // Title and notes are joined into one string so that a test can compare both at once. Empty
    // notes still leave the separator, as in "Goal line | ".
    QCoro::Task<void> updateTape(QString title, QString notes)
    {
        saved.append(title + u" | "_s + notes);
        co_return;
    }
    // Answers with a cut for each id asked for, so no play of a tape is ever missing its cut,
    // whatever ids a test invents.
    QCoro::Task<QList<FilmCut>> cutsByIds(QStringList ids)
    {
        QList<FilmCut> cuts;
        for (const QString& id : ids) {
            FilmCut cut;
            cut.id = id;
            cut.startSec = 61;
            cut.endSec = 70;
            cuts.append(cut);
        }
        co_return cuts;
    }

    // The stream callbacks read tape and takes from the store when they deliver, not when the
    // backend is built, so values set before open() are the ones the screen gets. The error
    // callbacks are ignored, which means these streams never report a failure.
    TapeEditorController::Backend backend()
    {
        TapeEditorController::Backend made;
        ScreenBackend* self = this;
        made.tapeStream = [self](QObject* context, std::function<void(const std::optional<FilmTape>&)> onValue,
                                 TapeEditorController::Backend::OnError) {
            return FilmSubscription::once(context, [self, onValue] { onValue(self->tape); });
        };
        made.takesStream = [self](QObject* context, std::function<void(const QList<FilmTapeTake>&)> onValue,
                                  TapeEditorController::Backend::OnError) {
            return FilmSubscription::once(context, [self, onValue] { onValue(self->takes); });
        };
        made.updateSections = [self](QList<TapeSection> sections) { return self->updateSections(sections); };
        made.updateTape = [self](QString title, QString notes) { return self->updateTape(title, notes); };
        made.cutsByIds = [self](QStringList ids) { return self->cutsByIds(ids); };
        return made;
    }

    FilmTape tape = teachTape();
    QList<FilmTapeTake> takes{take(u"t1"_s, u"c1"_s, u"ready"_s), take(u"t2"_s, u"c2"_s, u"uploading"_s)};
    QList<QList<TapeSection>> written;
    QStringList saved;
};

// The flag is a by-value parameter, so it is copied into the coroutine's own frame. A capturing
// lambda that was itself the coroutine would instead read the flag through the lambda object,
// which has to stay alive as long as the task.
QCoro::Task<bool> answer(bool available)
{
    co_return available;
}

// Each job carries the same file name and the same "Play 1" game title, whichever take it belongs
// to. A row that showed either of them, instead of looking up its take, would therefore fail the
// row text checks.
UploadJob takeUpload(const QString& id, const QString& takeId, UploadJobState state, qint64 createdAtMs)
{
    UploadJob job;
    job.id = id;
    job.teamId = u"team1"_s;
    job.tapeId = u"tape1"_s;
    job.takeId = takeId;
    job.gameTitle = u"Red zone · Play 1"_s;
    job.fileName = u"tape1_c1_1760000000000.mp4"_s;
    job.sizeBytes = 4096;
    // A finished job has sent all 4096 bytes; in any other state it has sent 1024, which is where
    // the "Paused at 1.0 KB" row text comes from.
    job.bytesSent = state == UploadJobState::done ? 4096 : 1024;
    job.state = state;
    job.createdAtMs = createdAtMs;
    return job;
}

class TapeEditorScreenTest : public ::testing::Test {
protected:
    // The upload manager pointer is copied into the dependencies here, so setting uploads
    // afterwards has no effect on the screen. With the default null the screen runs without a
    // manager.
    TapeEditorScreen* open(bool recordingAvailable = true, bool microphone = true)
    {
        TapeEditorScreen::Dependencies dependencies;
        dependencies.uploads = uploads;
        dependencies.uploadRowTimers = rowTimers.factory();
        dependencies.backend = store.backend();
        auto timer = std::make_unique<ManualTimerSource>();
        // The raw pointer is taken before ownership moves into the dependencies. It lets a test
        // advance the timer, but only while the timer's new owner is alive.
        saveTimer = timer.get();
        dependencies.saveTimer = std::move(timer);
        dependencies.isRecordingAvailable = [recordingAvailable] { return answer(recordingAvailable); };
        dependencies.hasMicrophone = [microphone] { return microphone; };
        auto* screen = new TapeEditorScreen(u"team1"_s, u"tape1"_s, std::move(dependencies));
        // The push is started without being awaited. The idle run that follows gives the tape, the
        // takes and the recording check time to arrive before a test reads the screen.
        detachTask(window.navigator()->push(screen), screen, QString());
        testing_support::runUntilIdle();
        return screen;
    }

    // The rectangle is in viewport coordinates, and an empty one means the list has no such part.
    // The assertion returns only from this helper: the test is marked as failed but goes on with
    // its next line.
    void click(QWidget* viewport, const QRect& rect)
    {
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rect.center());
        testing_support::runUntilIdle();
    }

    template <typename T = QWidget>
    T* shown(const QString& name)
    {
        // A null result covers two cases, no child of that type and name, or one that is there but
        // hidden. Tests use it both to find widgets and to prove that a menu entry is not offered.
        T* found = window.window()->findChild<T*>(name);
        return found != nullptr && found->isVisible() ? found : nullptr;
    }

    // The shown upload rows of the screen, top to bottom: title | status.
    QStringList uploadRows() const
    {
        QList<UploadProgressRow*> rows;
        for (UploadProgressRow* row : window.window()->findChildren<UploadProgressRow*>()) {
            if (row->isVisible()) {
                rows.append(row);
            }
        }
        // findChildren returns widgets in object tree order, which need not match the layout, so
        // the rows are sorted by their global y position to get the order a user sees.
        std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        QStringList shown;
        for (const UploadProgressRow* row : rows) {
            shown.append(row->titleText() + u" | "_s + row->statusLabel()->text());
        }
        return shown;
    }

    KitTestWindow window{Brightness::dark, {1000, 800}};
    ScreenBackend store;
    // Null until open() is called, and not owned by the fixture.
    ManualTimerSource* saveTimer = nullptr;
    // Not owned. A test that needs uploads points this at its own manager before open() and clears
    // it again before that manager goes out of scope.
    FilmUploadManager* uploads = nullptr;
    cloud_test::ManualTimers rowTimers;
};

// Opened with recording available but no microphone, which is why the hint ends with the warning
// about silent takes.
TEST_F(TapeEditorScreenTest, ATeachTapeShowsItsCardPublishRowAndList)
{
    TapeEditorScreen* screen = open(true, false);
    ASSERT_EQ(screen->bodyPage(), u"editor"_s);
    EXPECT_EQ(screen->titleField()->text(), u"Red zone"_s);
    // c1 has a ready take, c2 one that is uploading, and c3 none. That gives two of three
    // recorded, one ready and one to go.
    EXPECT_EQ(screen->recordLine()->text(), u"2 of 3 plays recorded · 1 ready · 1 to go"_s);
    EXPECT_EQ(screen->recordHint()->objectName(), u"record-hint"_s);
    EXPECT_EQ(screen->recordHint()->text(), u"Records your screen and voice while this play plays. Only the Gridwright "
                                            u"window is recorded. No microphone found — takes will be silent."_s);
    EXPECT_EQ(screen->recordButton()->text(), u"Continue recording"_s);
    EXPECT_TRUE(screen->recordButton()->isVisible());
    EXPECT_EQ(screen->publishStateLabel()->text(), u"Draft — only coaches can see this"_s);
    // Publishing is blocked for two reasons at once, c3 without a take and c2 still uploading, and
    // the blocked line has to name both.
    EXPECT_FALSE(screen->publishButton()->isEnabled());
    EXPECT_EQ(screen->blockedLabel()->text(),
              u"Publish: 1 play still need a take · 1 take is still uploading or processing."_s);
    EXPECT_FALSE(screen->list()->partRect(u"play-c1"_s, TapeEditorList::Part::chip).isEmpty());
    EXPECT_FALSE(screen->list()->partRect(u"section-s2"_s, TapeEditorList::Part::menu).isEmpty());
}

TEST_F(TapeEditorScreenTest, WithoutRecordingTheCardSaysSoAndHasNoButton)
{
    TapeEditorScreen* screen = open(false);
    EXPECT_EQ(screen->recordHint()->text(), u"Recording isn't available on this computer. Playback works everywhere."_s);
    EXPECT_FALSE(screen->recordButton()->isVisible());
}

TEST_F(TapeEditorScreenTest, TheSectionMenuRenamesWithEnter)
{
    TapeEditorScreen* screen = open();
    QWidget* viewport = screen->list()->viewport();
    click(viewport, screen->list()->partRect(u"section-s2"_s, TapeEditorList::Part::menu));
    ASSERT_NE(shown(u"section-menu-bottom-sheet"_s), nullptr);
    // s2 is the last of the two sections, so it can move up but not down.
    EXPECT_NE(shown(u"section-menu-up"_s), nullptr);
    EXPECT_EQ(shown(u"section-menu-down"_s), nullptr);
    auto* rename = shown<QAbstractButton>(u"section-menu-rename"_s);
    ASSERT_NE(rename, nullptr);
    rename->click();
    testing_support::runUntilIdle();
    auto* field = shown<AppTextField>(u"section-title-field"_s);
    ASSERT_NE(field, nullptr);
    field->lineEdit()->setFocus();
    // The section has no title yet, so the typed text is the whole field. The spaces around it
    // must be trimmed before the write, which turns "  Blitz  " into "Blitz".
    QTest::keyClicks(field->lineEdit(), u"  Blitz  "_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    testing_support::runUntilIdle();
    ASSERT_EQ(store.written.size(), 1);
    EXPECT_EQ(store.written[0][1].title, u"Blitz"_s);
    EXPECT_EQ(store.written[0][1].id, u"s2"_s);
}

TEST_F(TapeEditorScreenTest, ThePlaySheetRemovesAPlayFromTheProject)
{
    TapeEditorScreen* screen = open();
    click(screen->list()->viewport(), screen->list()->partRect(u"play-c2"_s, TapeEditorList::Part::row));
    ASSERT_NE(shown(u"play-sheet-bottom-sheet"_s), nullptr);
    auto* remove = shown<QAbstractButton>(u"play-sheet-remove"_s);
    ASSERT_NE(remove, nullptr);
    remove->click();
    testing_support::runUntilIdle();
    // The write arrives although the save timer was never advanced: section changes do not wait
    // for the delay that title and notes edits have.
    ASSERT_EQ(store.written.size(), 1);
    EXPECT_EQ(store.written[0][0].playIds, QStringList{u"c1"_s});
}

TEST_F(TapeEditorScreenTest, DraggingAPlayByItsHandleMovesIt)
{
    TapeEditorScreen* screen = open();
    TapeEditorList* list = screen->list();
    // Both positions are measured before the press, while the list is still at rest.
    const QPoint from = list->partRect(u"play-c1"_s, TapeEditorList::Part::handle).center();
    const QRect target = list->partRect(u"play-c3"_s, TapeEditorList::Part::row);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // The move is built by hand so that it reports the left button as held while no button
    // changes. The point lies 4 px above the bottom of c3's row, so the play drops after c3, not
    // before it.
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), target.bottom() - 4), list->viewport()->mapToGlobal(QPointF(from.x(), target.bottom() - 4)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), target.bottom() - 4));
    testing_support::runUntilIdle();
    ASSERT_EQ(store.written.size(), 1);
    // c1 leaves s1, where only c2 remains, and joins s2 behind c3. Both changes have to come in
    // one write, or the play would for a time be in both sections or in neither.
    EXPECT_EQ(store.written[0][0].playIds, QStringList{u"c2"_s});
    EXPECT_EQ(store.written[0][1].playIds, (QStringList{u"c3"_s, u"c1"_s}));
}

TEST_F(TapeEditorScreenTest, ATitleTypedJustBeforeClosingIsStored)
{
    TapeEditorScreen* screen = open();
    QLineEdit* edit = screen->titleField()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, u"Goal line"_s);
    // 300 ms is short of the save delay, so the new title is in the controller but not in the
    // store. That pending state is what closing the screen has to flush.
    saveTimer->advanceMs(300);
    testing_support::runUntilIdle();
    EXPECT_TRUE(store.saved.isEmpty());
    EXPECT_EQ(screen->controller()->titleText(), u"Goal line"_s);
    EXPECT_TRUE(screen->controller()->isSavePending());
    QPointer<TapeEditorScreen> closing(screen);
    window.navigator()->removeRoute(screen);
    // The route is removed and the screen destroyed through the event loop, so the QPointer is
    // polled until it turns null. The screen pointer must not be used after this.
    testing_support::waitUntil([&closing] { return closing.isNull(); });
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(store.saved, QStringList{u"Goal line | "_s});
}

TEST_F(TapeEditorScreenTest, TheNotesAreTwoLinesHighAndKeepTheLinesTyped)
{
    store.tape.notes = u"Watch the safety."_s;
    TapeEditorScreen* screen = open();
    EXPECT_EQ(screen->notesLabel()->text(), u"Notes for the team (optional)"_s);
    QPlainTextEdit* edit = screen->notesField()->textEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), u"Watch the safety."_s);
    const int lineHeight = edit->fontMetrics().lineSpacing();
    // The viewport's height is compared, not the whole field's, so frame and padding do not count
    // as lines. Between two and three line spacings means exactly two full lines fit.
    EXPECT_GE(edit->viewport()->height(), 2 * lineHeight);
    EXPECT_LT(edit->viewport()->height(), 3 * lineHeight);

    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    // Return has to add a line break here, unlike in the section title field, where it submits.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, u"Then the corner."_s);
    saveTimer->advanceMs(TapeEditorController::kSaveDelayMs);
    testing_support::runUntilIdle();
    // value() gives an empty string for an index out of range, so a save that never came shows up
    // as a failed comparison instead of an out-of-bounds access.
    EXPECT_EQ(store.saved.value(store.saved.size() - 1), u"Red zone | Watch the safety.\nThen the corner."_s);
}

// A play held near the list's bottom edge scrolls the list until the end shows, and dropped there
// it lands at the end; one held near the top scrolls it back.
TEST_F(TapeEditorScreenTest, APlayHeldNearAnEdgeScrollsTheList)
{
    // Sixteen plays in two sections of eight make the list taller than its viewport. The default
    // takes are cleared below because they belong to cuts this tape does not have.
    QStringList many;
    for (int i = 1; i <= 16; ++i) {
        many.append(u"m%1"_s.arg(i));
    }
    store.tape.sections = {TapeSection{u"s1"_s, u"Openers"_s, many.mid(0, 8)},
                           TapeSection{u"s2"_s, u"Finish"_s, many.mid(8)}};
    store.tape.cutIds = many;
    store.takes.clear();
    TapeEditorScreen* screen = open();
    TapeEditorList* list = screen->list();
    QScrollBar* bar = list->verticalScrollBar();
    // Without something to scroll, the waits further down would be met at once and prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    QWidget* viewport = list->viewport();
    const auto moveTo = [viewport](QPoint point) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const QPoint from = list->partRect(u"play-m1"_s, TapeEditorList::Part::handle).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // Only this one move is sent. The list must then keep scrolling by itself while the pointer
    // rests 6 px from the bottom edge and waitUntil runs the event loop.
    moveTo(QPoint(from.x(), viewport->height() - 6));
    testing_support::waitUntil([bar] { return bar->value() == bar->maximum(); });
    EXPECT_EQ(bar->value(), bar->maximum());
    // The row of m16 is measured only now, because its place in the viewport changed with the
    // scrolling.
    const QPoint end(from.x(), list->partRect(u"play-m16"_s, TapeEditorList::Part::row).bottom() - 4);
    moveTo(end);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
    testing_support::runUntilIdle();
    ASSERT_EQ(store.written.size(), 1);
    // mid(1, 7) is m2 to m8, the first section without the dragged m1.
    EXPECT_EQ(store.written[0][0].playIds, many.mid(1, 7));
    EXPECT_EQ(store.written[0][1].playIds.last(), u"m1"_s);

    // The second drag starts from the scrolled-down position the first one left behind. Only the
    // scrolling back is checked; where m16 lands is not.
    const QPoint last = list->partRect(u"play-m16"_s, TapeEditorList::Part::handle).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, last);
    moveTo(QPoint(last.x(), 6));
    testing_support::waitUntil([bar] { return bar->value() == 0; });
    EXPECT_EQ(bar->value(), 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(last.x(), 6));
    testing_support::runUntilIdle();
}

TEST_F(TapeEditorScreenTest, ATapeDeletedWhileOpenSaysSo)
{
    store.tape = teachTape();
    TapeEditorScreen* screen = open();
    // The store's subscription delivers just once, so the deletion is handed to the controller
    // directly as an empty optional. The page changes within this call, with no idle run needed.
    screen->controller()->tapeChanged(std::nullopt);
    EXPECT_EQ(screen->bodyPage(), u"message"_s);
    EXPECT_EQ(screen->messageLabel()->text(), u"This tape was deleted."_s);
}

TEST_F(TapeEditorScreenTest, UploadRowsLeaveTheSectionsRoomNameTheirTakesAndFinishedOnesGoAfterAMoment)
{
    // A small laptop's window: 1280 wide, 780 high under its title bar.
    window.window()->resize(1280, 780);
    // An intro take belongs to a section and has no cut id, so its row is named after the section:
    // "Openers · intro".
    FilmTapeTake intro;
    intro.id = u"t0"_s;
    intro.sectionId = u"s1"_s;
    intro.status = u"uploading"_s;
    // Play numbers restart in each section, so c3, the first play of s2, is also "Play 1". t1 and
    // t2 both have finished uploads but differ in take status, which is what gives their rows
    // different texts.
    store.takes = {take(u"t1"_s, u"c1"_s, u"ready"_s), take(u"t2"_s, u"c2"_s, u"processing"_s),
                   take(u"t3"_s, u"c3"_s, u"uploading"_s), intro};
    upload_testing::FakeUploadBackend uploadBackend;
    auto driver = std::make_unique<upload_testing::HandDriver>();
    // The creation times fall from 4000 to 1000, and the rows are expected in that order, newest
    // on top.
    driver->stored = {takeUpload(u"j1"_s, u"t1"_s, UploadJobState::done, 4000),
                    takeUpload(u"j2"_s, u"t2"_s, UploadJobState::done, 3000),
                    takeUpload(u"j3"_s, u"t3"_s, UploadJobState::paused, 2000),
                    takeUpload(u"j0"_s, u"t0"_s, UploadJobState::paused, 1000)};
    FilmUploadManager manager(std::move(driver), uploadBackend);
    // The stored jobs are loaded before the screen opens, so the rows can be there from the start.
    ASSERT_TRUE(testing_support::runTask(manager.ensureLoaded()));
    uploads = &manager;
    TapeEditorScreen* screen = open();
    ASSERT_EQ(screen->bodyPage(), u"editor"_s);
    testing_support::runUntilIdle();

    // Each row names the play (or intro) its take is for, never the recorder's file name.
    EXPECT_EQ(uploadRows(), (QStringList{u"Take for Play 1 | Uploaded — the take is ready"_s,
                                         u"Take for Play 2 | Uploaded — the video service is processing the take"_s,
                                         u"Take for Play 1 | Paused at 1.0 KB"_s,
                                         u"Take for Openers · intro | Paused at 1.0 KB"_s}));

    // Four rows and the sections keep room for a header and four plays: the page scrolls instead.
    EXPECT_GE(screen->list()->height(), 300);
    auto* page = window.window()->findChild<QScrollArea*>(u"tape-editor-scroll"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);

    // The finished row goes after a moment; the take still processing stays.
    rowTimers.advanceAll(TakeUploadRows::kClearAfterMs - 1);
    testing_support::runUntilIdle();
    // One millisecond before the clearing time all four rows are still shown; the next millisecond
    // removes the first.
    EXPECT_EQ(uploadRows().size(), 4);
    rowTimers.advanceAll(1);
    // The wait is on the manager's job list, so the finished job itself must be gone, not just its
    // row.
    ASSERT_TRUE(testing_support::waitUntil([&] { return manager.jobs().size() == 3; }));
    testing_support::runUntilIdle();
    EXPECT_EQ(uploadRows().size(), 3) << uploadRows().join(u"\n"_s).toStdString();
    EXPECT_EQ(uploadRows().first(), u"Take for Play 2 | Uploaded — the video service is processing the take"_s);

    // A status never goes back: a later value saying otherwise (or leaving the take out) keeps "ready".
    QList<FilmTapeTake> later = store.takes;
    // Index 1 is t2, the take whose row still says "processing".
    later[1].status = u"ready"_s;
    screen->controller()->takesChanged(later);
    testing_support::runUntilIdle();
    EXPECT_EQ(uploadRows().first(), u"Take for Play 2 | Uploaded — the take is ready"_s);
    for (const QString& less : {u"processing"_s, u"failed"_s}) {
        later[1].status = less;
        screen->controller()->takesChanged(later);
        testing_support::runUntilIdle();
        EXPECT_EQ(uploadRows().first(), u"Take for Play 2 | Uploaded — the take is ready"_s) << less.toStdString();
    }
    later.removeAt(1);
    screen->controller()->takesChanged(later);
    testing_support::runUntilIdle();
    EXPECT_EQ(uploadRows().first(), u"Take for Play 2 | Uploaded — the take is ready"_s);
    // Becoming ready started the clearing time for t2's row. Once it is over, only the two paused
    // jobs are left.
    rowTimers.advanceAll(TakeUploadRows::kClearAfterMs);
    ASSERT_TRUE(testing_support::waitUntil([&] { return manager.jobs().size() == 2; }));
    // The screen holds a pointer to the manager, which is local to this test, so the screen has to
    // be deleted before the manager goes out of scope.
    delete screen;
    uploads = nullptr;
}

} // namespace
