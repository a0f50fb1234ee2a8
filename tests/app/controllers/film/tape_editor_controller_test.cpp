/*
 * Drives a TapeEditorController with hand-made tapes and takes and checks what it writes, asks,
 * opens and shows. Tests describe sections as short text such as "A:a1,a2 B:b1", push them in
 * through tapeChanged and takesChanged, then run an action. The controller's calls land in a fake
 * backend, scripted prompts and lists of routes and messages, which belong to the fixture. These
 * outlive an editor, so a test that builds several must destroy the old one first and clear or
 * allow for what was recorded before.
 */
#include <app/controllers/film/tape_editor_controller.h>
#include <app/models/film/recorder_item.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_upload_driver.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_takes.h>

#include <tests/app/services/upload_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// Each part needs a colon, with the section's id before it and the play ids after it. "s1:" gives
// a section without plays; that case is caught first because splitting an empty string would give
// one empty id. Titles stay empty.
QList<TapeSection> sectionsOf(const QString& text)
{
    // "A:a1,a2 B:b1" → sections A (a1, a2) and B (b1).
    QList<TapeSection> sections;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        const QString plays = part.mid(colon + 1);
        sections.append(TapeSection{part.left(colon), QString(), plays.isEmpty() ? QStringList() : plays.split(u',')});
    }
    return sections;
}

QString textOf(const QList<TapeSection>& sections)
{
    QStringList parts;
    for (const TapeSection& section : sections) {
        parts.append(section.id + u":"_s + section.playIds.join(u','));
    }
    return parts.join(u' ');
}

// The mode "recorded" gives a teach tape, whose plays need takes, and "cuts" gives a playlist,
// which can be published without them. hasStoredSections is set because the controller writes
// derived sections back by itself, and that write would mix with the ones a test counts.
FilmTape tapeOf(const QString& sections, const QString& mode = u"recorded"_s)
{
    FilmTape tape;
    tape.id = u"tape1"_s;
    tape.teamId = u"team1"_s;
    tape.title = u"Red zone"_s;
    tape.notes = u"Watch the safeties"_s;
    tape.mode = mode;
    tape.sections = sectionsOf(sections);
    tape.hasStoredSections = true;
    for (const TapeSection& section : tape.sections) {
        tape.cutIds += section.playIds;
    }
    return tape;
}

FilmCut cutOf(const QString& id)
{
    FilmCut cut;
    cut.id = id;
    cut.videoId = u"v-"_s + id;
    cut.startSec = 5;
    cut.endSec = 12;
    return cut;
}

// A take belongs to a play through cutId or, with cutId empty, to a section's intro through
// sectionId. The creation time orders the takes of one play: next to the default 1000, a take made
// with 10 is the older one.
FilmTapeTake takeOf(const QString& id, const std::optional<QString>& cutId, const QString& status,
                    const std::optional<QString>& sectionId = std::nullopt, qint64 createdMs = 1000)
{
    FilmTapeTake take;
    take.id = id;
    take.cutId = cutId;
    take.sectionId = sectionId;
    take.status = status;
    take.videoId = u"video-"_s + id;
    take.createdAt = platform::Timestamp::fromMSecs(createdMs);
    return take;
}

// The document store as the editor sees it: every write recorded, failures on demand.
class FakeTapeBackend {
public:
    QCoro::Task<void> updateTape(QString title, QString notes)
    {
        savedTitles.append(title + u" | "_s + notes);
        co_return;
    }
    QCoro::Task<void> setPublished(bool published)
    {
        publishes.append(published);
        co_return;
    }
    QCoro::Task<void> updateSections(QList<TapeSection> sections)
    {
        // Thrown before the sections are recorded, so written holds just the writes that went
        // through. The exception travels through the task to whoever awaits it.
        if (failSections) {
            throw FilmServiceException::fromBackend(platform::BackendError{u"permission-denied"_s, u"No."_s});
        }
        written.append(sections);
        co_return;
    }
    QCoro::Task<void> deleteTape()
    {
        ++tapeDeletes;
        co_return;
    }
    QCoro::Task<void> deleteTake(FilmTapeTake take)
    {
        deletedTakes.append(take.id);
        co_return;
    }
    QCoro::Task<QList<FilmTapeTake>> takesForTape()
    {
        const QList<FilmTapeTake> stored = takes;
        co_return stored;
    }
    QCoro::Task<QList<FilmCut>> cutsByIds(QStringList ids)
    {
        cutLoads.append(ids);
        if (holdCuts) {
            // Held until the test starts its gate.
            auto gate = std::make_shared<QTimer>();
            // Nothing in the fake starts this timer; the load waits until the test calls start(0)
            // on its gate. Gates are kept in the order the loads began, so a test can let a later
            // load end first. The shared pointer keeps the timer alive for both the test and the
            // waiting coroutine.
            gate->setSingleShot(true);
            cutGates.append(gate);
            co_await qCoro(gate.get(), &QTimer::timeout);
        }
        QList<FilmCut> cuts;
        for (const QString& id : ids) {
            cuts.append(cutOf(id));
        }
        co_return cuts;
    }
    QCoro::Task<QMap<QString, FilmVideo>> videosByIds(QStringList ids)
    {
        if (failVideos) {
            throw FilmServiceException::fromBackend(platform::BackendError{u"unavailable"_s, u"offline"_s});
        }
        videoReads.append(ids);
        co_return QMap<QString, FilmVideo>();
    }
    QCoro::Task<void> addCutsToSection(QString sectionId, QStringList ids)
    {
        if (failAdd) {
            throw FilmServiceException::fromBackend(platform::BackendError{u"aborted"_s, u"busy"_s});
        }
        added.append(sectionId + u":"_s + ids.join(u','));
        co_return;
    }

    QStringList savedTitles;
    QList<bool> publishes;
    QList<QList<TapeSection>> written;
    bool failSections = false;
    bool failVideos = false;
    bool failAdd = false;
    int tapeDeletes = 0;
    QStringList deletedTakes;
    QList<FilmTapeTake> takes;
    QList<QStringList> cutLoads;
    bool holdCuts = false;
    QList<std::shared_ptr<QTimer>> cutGates;
    QList<QStringList> videoReads;
    QStringList added;
};

// A transfer service that holds its jobs and records what it was told.
class ScriptedTapeEditorPrompts : public TapeEditorPrompts {
public:
    // The prompt is stored and then answered at once from the fields below, so a test sets the
    // answer before the action and reads the wording afterwards.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirmations.append(prompt);
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) override
    {
        sheets.append(prompt);
        const std::optional<QString> answer = rowAnswers.isEmpty() ? std::nullopt : rowAnswers.takeFirst();
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> askText(TextPrompt prompt) override
    {
        texts.append(prompt);
        // Stays in force until a test changes it. An empty optional stands for a cancelled prompt,
        // while blank text is a real answer: renameSection writes nothing for the first and clears
        // the title for the second.
        const std::optional<QString> answer = textAnswer;
        co_return answer;
    }

    bool confirmAnswer = true;
    QList<ConfirmPrompt> confirmations;
    QList<std::optional<QString>> rowAnswers;
    QList<RowSheetPrompt> sheets;
    std::optional<QString> textAnswer;
    QList<TextPrompt> texts;
};

class TapeEditorControllerTest : public ::testing::Test {
protected:
    // Builds the controller on first use and returns the same one afterwards, so
    // recordingAvailable counts only in the call that builds it. To get another, a test resets
    // m_editor first, which also ends the references to the old one. The backend lambdas pass on
    // the fake's task and hold just a pointer to the fake, which lives longer than the editor.
    TapeEditorController& editor(bool recordingAvailable = true)
    {
        if (!m_editor) {
            TapeEditorController::Dependencies dependencies;
            dependencies.teamId = u"team1"_s;
            dependencies.tapeId = u"tape1"_s;
            FakeTapeBackend* fake = &backend;
            TapeEditorController::Backend& b = dependencies.backend;
            b.updateTape = [fake](QString title, QString notes) { return fake->updateTape(title, notes); };
            b.setPublished = [fake](bool published) { return fake->setPublished(published); };
            b.updateSections = [fake](QList<TapeSection> sections) { return fake->updateSections(sections); };
            b.deleteTape = [fake] { return fake->deleteTape(); };
            b.deleteTake = [fake](FilmTapeTake take) { return fake->deleteTake(take); };
            b.takesForTape = [fake] { return fake->takesForTape(); };
            b.cutsByIds = [fake](QStringList ids) { return fake->cutsByIds(ids); };
            b.videosByIds = [fake](QStringList ids) { return fake->videosByIds(ids); };
            b.addCutsToSection = [fake](QString section, QStringList ids) { return fake->addCutsToSection(section, ids); };
            dependencies.localTakes = &localTakes;
            // Read while the editor is being built, so a test with an upload manager must set
            // uploads before its first call of editor() or shown().
            dependencies.uploads = uploads;
            auto timer = std::make_unique<ManualTimerSource>();
            // The editor takes ownership of the timer. This pointer lets a test move the time and
            // is valid only while that editor lives.
            saveTimer = timer.get();
            dependencies.saveTimer = std::move(timer);
            dependencies.clock = &clock;
            dependencies.isRecordingAvailable = [recordingAvailable] { return answerRecording(recordingAvailable); };
            dependencies.open = [this](TapeEditorRoute route) { return recordRoute(std::move(route)); };
            m_editor = std::make_unique<TapeEditorController>(std::move(dependencies));
            m_editor->setPrompts(&prompts);
            QObject::connect(m_editor.get(), &ScreenController::messageRequested, m_editor.get(),
                             [this](const ScreenMessage& message) { messages.append(message.text); });
            m_editor->checkRecording();
            testing_support::runUntilIdle();
        }
        return *m_editor;
    }

    // The answer is a parameter so that the coroutine's frame holds its own copy. A capturing
    // lambda coroutine would read it through the lambda object, which might be gone by then.
    static QCoro::Task<bool> answerRecording(bool available) { co_return available; }

    QCoro::Task<void> recordRoute(TapeEditorRoute route)
    {
        routes.append(route);
        co_return;
    }

    // The editor with a tape (and its cuts loaded) and takes.
    TapeEditorController& shown(const FilmTape& tape, const QList<FilmTapeTake>& takes = {}, bool recording = true)
    {
        TapeEditorController& made = editor(recording);
        made.tapeChanged(tape);
        made.takesChanged(takes);
        testing_support::runUntilIdle();
        return made;
    }

    void run(QCoro::Task<void> task) { EXPECT_TRUE(testing_support::runTask(std::move(task))); }

    FakeTapeBackend backend;
    ScriptedTapeEditorPrompts prompts;
    platform::FakePreferencesStore store;
    QTemporaryDir dir;
    QString takesFolder = dir.filePath(u"film_takes"_s);
    LocalTakes localTakes{store};
    platform::FakeClock clock;
    ManualTimerSource* saveTimer = nullptr;
    QList<TapeEditorRoute> routes;
    QStringList messages;
    QPointer<FilmUploadManager> uploads;
    // Declared last so that it is destroyed first: the editor still saves unsent text while it
    // goes, and that save reaches backend through a plain pointer.
    std::unique_ptr<TapeEditorController> m_editor;
};

TEST_F(TapeEditorControllerTest, RecordCardBlockedReasonAndPublishFollowTheTapeAndItsTakes)
{
    // A take counts as recorded once it exists, but publishing waits until it is ready. With c1
    // ready, c2 uploading and c3 without a take, the card says 2 of 3 recorded, 1 ready and 1 to
    // go, and both c2 and c3 block publishing. A playlist needs no takes.
    const struct {
        const char* name;
        FilmTape tape;
        QList<FilmTapeTake> takes;
        QString line;
        QString button;
        QString blocked;
        bool publishEnabled;
    } cases[] = {
        {"no plays", tapeOf(u"s1:"_s), {}, u"Add plays, then record each one with your voice and drawings."_s, u"Record"_s,
         u"Publish: Add at least one play."_s, false},
        {"playlist", tapeOf(u"s1:c1"_s, u"cuts"_s), {}, QString(), QString(), QString(), true},
        {"every take ready",
         tapeOf(u"s1:c1,c2"_s),
         {takeOf(u"t1"_s, u"c1"_s, u"ready"_s), takeOf(u"t2"_s, u"c2"_s, u"ready"_s)},
         u"2 of 2 plays recorded · 2 ready"_s, u"Re-record a play"_s, QString(), true},
        {"ready, uploading and missing",
         tapeOf(u"s1:c1,c2 s2:c3"_s),
         {takeOf(u"t1"_s, u"c1"_s, u"ready"_s), takeOf(u"t2"_s, u"c2"_s, u"uploading"_s)},
         u"2 of 3 plays recorded · 1 ready · 1 to go"_s, u"Continue recording"_s,
         u"Publish: 1 play still need a take · 1 take is still uploading or processing."_s, false},
        {"failed and missing",
         tapeOf(u"s1:c1,c2,c3"_s),
         {takeOf(u"t1"_s, u"c1"_s, u"failed"_s)},
         u"1 of 3 plays recorded · 0 ready · 2 to go"_s, u"Continue recording"_s,
         u"Publish: 2 plays still need a take · 1 take is still uploading or processing."_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_editor.reset();
        TapeEditorController& made = shown(c.tape, c.takes);
        if (c.tape.isRecorded()) {
            EXPECT_EQ(made.recordCardLine(), c.line);
            EXPECT_EQ(made.recordButtonLabel(), c.button);
        }
        EXPECT_EQ(made.publishBlockedLine(), c.blocked);
        EXPECT_EQ(made.canPressPublish(), c.publishEnabled);
        EXPECT_EQ(made.publishLabel(), u"Publish"_s);
    }
    // A published tape can always be unpublished.
    m_editor.reset();
    // The one play here has no take, which would block publishing. Unpublishing is not held to
    // that rule, and publish() on a published tape sends false.
    FilmTape published = tapeOf(u"s1:c1"_s);
    published.published = true;
    TapeEditorController& made = shown(published);
    EXPECT_EQ(made.publishLabel(), u"Unpublish"_s);
    EXPECT_TRUE(made.canPressPublish());
    EXPECT_EQ(made.publishBlockedLine(), QString());
    run(made.publish());
    EXPECT_EQ(backend.publishes, QList<bool>{false});
}

TEST_F(TapeEditorControllerTest, RecordingHintsFollowTheHostAndTheMicrophone)
{
    TapeEditorController& unavailable = shown(tapeOf(u"s1:c1"_s), {}, false);
    EXPECT_FALSE(unavailable.isRecordingAvailable());
    EXPECT_EQ(unavailable.recordHint(), u"Recording isn't available on this computer. Playback works everywhere."_s);
    EXPECT_FALSE(unavailable.canRecord());
    const RowSheetPrompt sheet = unavailable.playSheetPrompt(u"c1"_s);
    const auto row = std::find_if(sheet.rows.cbegin(), sheet.rows.cend(),
                                  [](const SheetRow& r) { return r.key == u"play-sheet-record-unavailable"_s; });
    ASSERT_NE(row, sheet.rows.cend());
    EXPECT_EQ(row->title, u"Recording isn't available on this computer"_s);
    EXPECT_FALSE(row->enabled);

    m_editor.reset();
    TapeEditorController& available = shown(tapeOf(u"s1:c1"_s));
    EXPECT_TRUE(available.canRecord());
    EXPECT_EQ(available.recordHint(), u"Records your screen and voice while this play plays. Only the Gridwright window "
                                      u"is recorded, with your default microphone."_s);
}

TEST_F(TapeEditorControllerTest, DragsSectionMovesAndRemovalsWriteTheSectionsOrNothing)
{
    const QString start = u"A:a1,a2 B:b1,b2 C:c1,c2"_s;
    // Flat rows: 0 A, 1 a1, 2 a2, 3 B, 4 b1, 5 b2, 6 C, 7 c1, 8 c2.
    const struct {
        // movePlay takes the row to move and the row to put it in front of, both counted before
        // the play is taken out. Moving 1 to 4 puts a1 before b1, so it becomes B's first play; 9
        // is one past the last row and means the end of C. Row 0 is refused because no section
        // lies above the first header.
        const char* name;
        std::function<QCoro::Task<void>(TapeEditorController&)> act;
        // Empty means that nothing may be written. Dropping a play on its own place is not such a
        // case: the unchanged sections are still written.
        std::optional<QString> written;
    } cases[] = {
        {"a1 between B and b1", [](TapeEditorController& e) { return e.movePlay(1, 4); }, u"A:a2 B:a1,b1,b2 C:c1,c2"_s},
        {"c2 to the top of A", [](TapeEditorController& e) { return e.movePlay(8, 1); }, u"A:c2,a1,a2 B:b1,b2 C:c1"_s},
        {"b1 to the end", [](TapeEditorController& e) { return e.movePlay(4, 9); }, u"A:a1,a2 B:b2 C:c1,c2,b1"_s},
        {"onto its own place", [](TapeEditorController& e) { return e.movePlay(1, 1); }, u"A:a1,a2 B:b1,b2 C:c1,c2"_s},
        {"above the first header", [](TapeEditorController& e) { return e.movePlay(4, 0); }, std::nullopt},
        {"a header", [](TapeEditorController& e) { return e.movePlay(3, 7); }, std::nullopt},
        {"out of range", [](TapeEditorController& e) { return e.movePlay(12, 2); }, std::nullopt},
        {"B up", [](TapeEditorController& e) { return e.sectionMenuAnswer(1, u"up"_s); }, u"B:b1,b2 A:a1,a2 C:c1,c2"_s},
        {"B down", [](TapeEditorController& e) { return e.sectionMenuAnswer(1, u"down"_s); }, u"A:a1,a2 C:c1,c2 B:b1,b2"_s},
        {"remove C", [](TapeEditorController& e) { return e.removeSection(2); }, u"A:a1,a2 B:b1,b2"_s},
        {"remove b2 from the project", [](TapeEditorController& e) { return e.playSheetAnswer(u"b2"_s, u"remove"_s); },
         u"A:a1,a2 B:b1 C:c1,c2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_editor.reset();
        backend.written.clear();
        TapeEditorController& made = shown(tapeOf(start, u"cuts"_s));
        run(c.act(made));
        if (c.written) {
            ASSERT_EQ(backend.written.size(), 1);
            EXPECT_EQ(textOf(backend.written.first()), *c.written);
        } else {
            EXPECT_TRUE(backend.written.isEmpty());
        }
        EXPECT_FALSE(made.isBusy());
    }
    // The last section stays, and a removal with plays is asked first.
    m_editor.reset();
    backend.written.clear();
    TapeEditorController& single = shown(tapeOf(u"A:a1"_s, u"cuts"_s));
    // The only section is refused without a write. The messages have been kept through the cases
    // above, so the single entry also shows that none of them raised one.
    run(single.removeSection(0));
    EXPECT_TRUE(backend.written.isEmpty());
    EXPECT_EQ(messages, QStringList{u"A tape needs at least one section."_s});
    EXPECT_TRUE(prompts.confirmations.size() >= 1);
    // This is still the question from the "remove C" case, whose section held c1 and c2.
    // Confirmations are kept across editors, and neither taking out b2 nor the refused removal put
    // another one after it.
    EXPECT_EQ(prompts.confirmations.last().message,
              u"2 plays leave the project (they stay on their game). Any intro take is deleted."_s);
}

TEST_F(TapeEditorControllerTest, SectionsAreAddedAndRenamedWithTrimmedTitles)
{
    TapeEditorController& made = shown(tapeOf(u"A:a1"_s));
    prompts.textAnswer = u"  Blitz  "_s;
    run(made.addSection());
    ASSERT_EQ(backend.written.size(), 1);
    ASSERT_EQ(backend.written[0].size(), 2);
    EXPECT_EQ(backend.written[0][1].title, u"Blitz"_s);
    EXPECT_TRUE(backend.written[0][1].id.startsWith(u's'));
    EXPECT_TRUE(backend.written[0][1].playIds.isEmpty());
    // Blank text trims to nothing and is written as an empty title, whereas the cancelled prompt
    // further down leaves the number of writes at 2.
    prompts.textAnswer = u"   "_s;
    run(made.renameSection(0));
    ASSERT_EQ(backend.written.size(), 2);
    EXPECT_EQ(backend.written[1][0].title, QString());
    EXPECT_EQ(prompts.texts.last().title, u"Section title"_s);
    prompts.textAnswer.reset();
    run(made.renameSection(0));
    EXPECT_EQ(backend.written.size(), 2);
}

TEST_F(TapeEditorControllerTest, TitleAndNotesAreFilledOnceAndSavedAfterTheDebounceOrOnClose)
{
    // Uses editor() instead of shown() so that the spy is listening before the first tape arrives.
    // That tape fills the fields; a later title from the store must not replace text the user may
    // be typing.
    TapeEditorController& made = editor();
    QSignalSpy filled(&made, &TapeEditorController::fieldsFilled);
    made.tapeChanged(tapeOf(u"A:a1"_s));
    FilmTape renamed = tapeOf(u"A:a1"_s);
    renamed.title = u"Other"_s;
    made.tapeChanged(renamed);
    ASSERT_EQ(filled.size(), 1);
    EXPECT_EQ(filled[0][0].toString(), u"Red zone"_s);
    EXPECT_EQ(made.titleText(), u"Red zone"_s);

    made.setTitleText(u"Red zone 2"_s);
    // Each edit starts the 600 ms wait again. The notes change 599 ms after the title, and after
    // another 599 ms nothing is saved although 1198 ms have passed since the first edit. One more
    // millisecond completes the wait, and both texts go out in one save.
    saveTimer->advanceMs(599);
    made.setNotesText(u"Eyes up"_s);
    saveTimer->advanceMs(599);
    testing_support::runUntilIdle();
    EXPECT_TRUE(backend.savedTitles.isEmpty());
    saveTimer->advanceMs(1);
    testing_support::runUntilIdle();
    EXPECT_EQ(backend.savedTitles, QStringList{u"Red zone 2 | Eyes up"_s});

    // Typed and closed within 600 ms: stored all the same.
    made.setTitleText(u"Goal line"_s);
    saveTimer->advanceMs(100);
    // Destroying the editor with 500 ms still to wait saves the pending text. saveTimer dies with
    // the editor, so the test must not touch it from here on.
    m_editor.reset();
    testing_support::runUntilIdle();
    EXPECT_EQ(backend.savedTitles.last(), u"Goal line | Eyes up"_s);
}

TEST_F(TapeEditorControllerTest, DerivedSectionsAreWrittenBackOnceAndOvertakenCutLoadsAreDropped)
{
    TapeEditorController& made = editor();
    FilmTape derived = tapeOf(u"main:c1,c2"_s);
    // Marks the sections as derived, which makes the editor store them. The same tape arriving
    // twice still gives one write and one cut load.
    derived.hasStoredSections = false;
    made.tapeChanged(derived);
    made.tapeChanged(derived);
    testing_support::runUntilIdle();
    ASSERT_EQ(backend.written.size(), 1);
    EXPECT_EQ(textOf(backend.written[0]), u"main:c1,c2"_s);
    EXPECT_EQ(backend.cutLoads.size(), 1);

    // Two changes of the plays before either load ends; the older answer, arriving last, is dropped.
    backend.holdCuts = true;
    made.tapeChanged(tapeOf(u"main:c1,c2,c3"_s));
    made.tapeChanged(tapeOf(u"main:c4"_s));
    ASSERT_EQ(backend.cutGates.size(), 2);
    // Gate 1 belongs to the load for c4, the newer one, and opens first. The load for c1, c2 and
    // c3 ends after it, and keeping its three cuts would show plays that are no longer on the
    // tape.
    backend.cutGates[1]->start(0);
    testing_support::runUntilIdle();
    backend.cutGates[0]->start(0);
    testing_support::runUntilIdle();
    ASSERT_EQ(made.cuts().size(), 1);
    EXPECT_EQ(made.cuts().first().id, u"c4"_s);
}

TEST_F(TapeEditorControllerTest, ATapeDeletedElsewhereShowsItIsGoneAndWritesNothing)
{
    TapeEditorController& made = shown(tapeOf(u"A:a1 B:b1"_s));
    made.setTitleText(u"typed"_s);
    // An empty optional means that the tape was deleted. The title typed just before must then be
    // dropped on both ways to a save: the timer passing its 600 ms and the destruction of the
    // editor. The move and the publish write nothing either.
    made.tapeChanged(std::nullopt);
    saveTimer->advanceMs(1000);
    run(made.movePlay(1, 4));
    run(made.publish());
    m_editor.reset();
    testing_support::runUntilIdle();
    EXPECT_TRUE(backend.savedTitles.isEmpty());
    EXPECT_TRUE(backend.written.isEmpty());
    EXPECT_TRUE(backend.publishes.isEmpty());
}

TEST_F(TapeEditorControllerTest, TapeStreamErrorsAreLoggedAndTheLastTapeStays)
{
    testing_support::LogCapture log;
    TapeEditorController& made = editor();
    // No tape has arrived yet, so this error counts as a failed load. Once there is a tape, a
    // later error leaves it in place and hasLoadFailed stays false.
    made.tapeFailed(u"permission-denied: No."_s);
    EXPECT_TRUE(made.hasLoadFailed());
    EXPECT_TRUE(log.contains(u"[TapeEditorScreen] tape stream error: permission-denied: No."_s));
    made.tapeChanged(tapeOf(u"A:a1"_s));
    made.tapeFailed(u"later"_s);
    EXPECT_FALSE(made.hasLoadFailed());
    ASSERT_TRUE(made.tape().has_value());
    EXPECT_EQ(made.tape()->title, u"Red zone"_s);
}

TEST_F(TapeEditorControllerTest, AFailedVideoReadOrAddIsShown)
{
    TapeEditorController& made = shown(tapeOf(u"A:a1,a2"_s), {takeOf(u"t1"_s, u"a1"_s, u"ready"_s)});
    backend.failVideos = true;
    // Recording reads the videos first. A failure there opens no recorder, shows the error's code
    // and text as a message, and leaves the editor free for the second try.
    run(made.record());
    EXPECT_EQ(messages, QStringList{u"Something went wrong: unavailable: offline"_s});
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_FALSE(made.isBusy());
    backend.failVideos = false;
    run(made.record());
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes[0].kind, TapeEditorRoute::Kind::recorder);
    EXPECT_EQ(routes[0].startIndex, 1); // the first play without a take
    // The recorder gets the same items, and the takes they replace.
    const QList<RecorderItem> items = recorderItems(routes[0].tape, routes[0].cuts, routes[0].introSectionId);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(routes[0].startIndex).fileKey(), u"a2"_s);
    EXPECT_EQ(routes[0].takeByCut.value(u"a1"_s).id, u"t1"_s);

    backend.failAdd = true;
    EXPECT_EQ(testing_support::runTask(made.addPlaysTo(u"A"_s, {u"x"_s})), u"Something went wrong: aborted: busy"_s);
    backend.failAdd = false;
    EXPECT_EQ(testing_support::runTask(made.addPlaysTo(u"A"_s, {u"x"_s, u"a1"_s})), u"Added 2 plays to the section"_s);
}

TEST_F(TapeEditorControllerTest, AFailedSectionWriteKeepsTheIntro)
{
    // An intro take has no cut id, just its section, here B. The sections must be written before
    // the intro is deleted: when that write fails, B is still on the tape and needs its intro. The
    // second try gets through and deletes it.
    const QList<FilmTapeTake> takes{takeOf(u"intro1"_s, std::nullopt, u"ready"_s, u"B"_s)};
    TapeEditorController& made = shown(tapeOf(u"A:a1 B:"_s), takes);
    backend.failSections = true;
    run(made.removeSection(1));
    EXPECT_TRUE(backend.deletedTakes.isEmpty());
    EXPECT_EQ(messages, QStringList{u"Something went wrong: permission-denied: No."_s});
    backend.failSections = false;
    run(made.removeSection(1));
    EXPECT_EQ(backend.deletedTakes, QStringList{u"intro1"_s});
}

TEST_F(TapeEditorControllerTest, DeletingATeachTapeDeletesItsTakesAndTheirLocalFiles)
{
    ASSERT_TRUE(QDir().mkpath(takesFolder));
    // Local files are deleted only inside this folder. The file remembered for t3 lies outside it,
    // so its remembered path is dropped but the file stays.
    localTakes.setTakesFolder(takesFolder);
    const QString first = takesFolder + u"/tape1_a1_1.mp4"_s;
    const QString second = takesFolder + u"/tape1_a2_2.mp4"_s;
    const QString outside = dir.filePath(u"elsewhere.mp4"_s);
    for (const QString& path : {first, second, outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // t2 and t3 are both takes of a2, and t3 is the older one, 10 against 1000. Deleting the tape
    // has to reach such overtaken takes too, not just the newest of a play.
    const QList<FilmTapeTake> takes{takeOf(u"t1"_s, u"a1"_s, u"ready"_s), takeOf(u"t2"_s, u"a2"_s, u"uploading"_s),
                                    takeOf(u"t3"_s, u"a2"_s, u"failed"_s, std::nullopt, 10)};
    backend.takes = takes;
    ASSERT_TRUE(testing_support::runTask(localTakes.remember(u"t1"_s, first)));
    ASSERT_TRUE(testing_support::runTask(localTakes.remember(u"t2"_s, second)));
    ASSERT_TRUE(testing_support::runTask(localTakes.remember(u"t3"_s, outside)));
    // The uploading take's job still runs; another tape's job is left alone.
    upload_testing::FakeUploadBackend uploadBackend;
    auto driver = std::make_unique<upload_testing::HandDriver>();
    // The manager takes ownership of the driver when it is built. This pointer stays behind to
    // fill the stored jobs before ensureLoaded and to read afterwards which were cancelled.
    upload_testing::HandDriver* held = driver.get();
    UploadJob running;
    running.id = u"job-t2"_s;
    running.teamId = u"team1"_s;
    running.filePath = second;
    running.state = UploadJobState::uploading;
    running.tapeId = u"tape1"_s;
    running.takeId = u"t2"_s;
    UploadJob other = running;
    other.id = u"job-other"_s;
    other.tapeId = u"tape2"_s;
    other.takeId = u"x9"_s;
    held->stored = {running, other};
    FilmUploadManager manager(std::move(driver), uploadBackend);
    ASSERT_TRUE(testing_support::runTask(manager.ensureLoaded()));
    uploads = &manager;
    TapeEditorController& made = shown(tapeOf(u"A:a1,a2"_s), takes);
    run(made.deleteTape());
    EXPECT_EQ(held->cancelled, QStringList{u"job-t2"_s});
    ASSERT_EQ(manager.jobs().size(), 1);
    EXPECT_EQ(manager.jobs().first().id, u"job-other"_s);
    EXPECT_EQ(prompts.confirmations.last().title, u"Delete teach tape?"_s);
    EXPECT_EQ(backend.tapeDeletes, 1);
    EXPECT_EQ(backend.deletedTakes, (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(testing_support::runTask(localTakes.pathsFor({u"t1"_s, u"t2"_s, u"t3"_s}))->size(), 0);
    ASSERT_FALSE(routes.isEmpty());
    EXPECT_EQ(routes.last().kind, TapeEditorRoute::Kind::close);

    // A playlist deletes only the tape.
    m_editor.reset();
    uploads = nullptr;
    backend.deletedTakes.clear();
    // The playlist is given the same takes, so the empty list of deleted takes follows from its
    // mode and not from a lack of takes. tapeDeletes has not been cleared, hence 2.
    TapeEditorController& playlist = shown(tapeOf(u"A:a1"_s, u"cuts"_s), takes);
    run(playlist.deleteTape());
    EXPECT_EQ(prompts.confirmations.last().title, u"Delete playlist?"_s);
    EXPECT_EQ(backend.tapeDeletes, 2);
    EXPECT_TRUE(backend.deletedTakes.isEmpty());
}

TEST_F(TapeEditorControllerTest, PlayingATakeChoosesTheLocalFileOrTheTapePlayer)
{
    const QString path = dir.filePath(u"local.mp4"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // t2 is still uploading, but its film is on this computer and can be played from there. t1 is
    // ready and has no local file, so it goes to the tape player.
    ASSERT_TRUE(testing_support::runTask(localTakes.remember(u"t2"_s, path)));
    const QList<FilmTapeTake> takes{takeOf(u"t1"_s, u"a1"_s, u"ready"_s), takeOf(u"t2"_s, u"a2"_s, u"uploading"_s)};
    TapeEditorController& made = shown(tapeOf(u"A:a1,a2"_s), takes);
    EXPECT_EQ(made.localPaths().value(u"t2"_s), path);
    const TapeEditorRow chip = made.rows()->at(made.rows()->rowOf(u"play-a2"_s));
    EXPECT_EQ(chip.readiness, tape_editor_texts::TakeReadiness::local);
    EXPECT_TRUE(chip.chipPlayIcon);

    run(made.playSheetAnswer(u"a2"_s, u"play"_s));
    run(made.playSheetAnswer(u"a1"_s, u"play"_s));
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0].kind, TapeEditorRoute::Kind::localTake);
    EXPECT_EQ(routes[0].path, path);
    EXPECT_EQ(routes[0].title, u"Play 2"_s);
    EXPECT_EQ(routes[1].kind, TapeEditorRoute::Kind::tapePlayer);
    // The tape player gets a tape cut down to the chosen play: a1 alone in a section with the id
    // "one", although the editor's tape has two plays.
    EXPECT_EQ(routes[1].tape.cutIds, QStringList{u"a1"_s});
    EXPECT_EQ(routes[1].tape.sections.first().id, u"one"_s);

    const RowSheetPrompt sheet = made.playSheetPrompt(u"a2"_s);
    QStringList titles;
    for (const SheetRow& row : sheet.rows) {
        titles.append(row.title);
    }
    EXPECT_EQ(titles, (QStringList{u"Play 2"_s, u"Play take (local)"_s, u"Re-record"_s, u"Remove take"_s,
                                   u"Remove from project"_s}));
    // The sheet's first row names the play and carries its times and readiness: the 5 and 12 s
    // that cutOf sets read as 0:05 and 0:12.
    EXPECT_EQ(sheet.rows[0].subtitle, u"0:05 – 0:12 · local"_s);
}

} // namespace
