// The take recorder's phases, driven as its screen would over a scripted host on the real record
// channel: what each host answer shows, which phase it leaves, and which take files stay.

#include <app/controllers/film/take_recorder_controller.h>
#include <app/services/film_upload_exception.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/app/support/fake_record_host.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Phase = TakeRecorderController::Phase;

// The confirmation dialog, answering from a script.
class ScriptedPrompts : public ScreenPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        // Flattened to "title | message | action", so one string comparison covers the wording and
        // the destructive mark.
        asked.append(prompt.title + u" | "_s + prompt.message + u" | "_s + prompt.actionText
                     + (prompt.destructive ? u" (destructive)"_s : QString()));
        // Read when the question comes, so a test can answer no first and yes later.
        const bool yes = answer;
        co_return yes;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }

    QStringList asked;
    bool answer = true;
};

// Records what the controller asks of its upload backend and scripts the failures. The fixture and
// the backend functions share it through a shared_ptr, so it outlives a controller that is
// replaced or closed.
struct UploadLog {
    QList<FilmUploadManager::TakeUpload> enqueued;
    QStringList cancelled;
    QStringList deletedTakes;
    QStringList remembered;
    QStringList forgotten;
    QStringList forgottenAndDeleted;
    // Failures of the next tries, first first; empty: the try succeeds.
    QList<std::optional<FilmUploadException>> failures;
    // A failure of the next try that is not an upload failure (a full disk); empty: none.
    QString failNextWith;
    // Deleting a take fails (another coach deleted it first).
    bool failDeletes = false;
    // Counts successful tries and numbers the ids they return.
    int jobs = 0;
};

// Takes its arguments by value so that the coroutine frame owns them. Failures are thrown before
// anything is recorded: a failed try neither shows up in enqueued nor uses up a job number.
QCoro::Task<UploadJob> scriptedEnqueue(std::shared_ptr<UploadLog> log, FilmUploadManager::TakeUpload upload)
{
    if (!log->failNextWith.isEmpty()) {
        // exchange empties the text before the throw, so one setting fails one try and the next
        // goes through.
        throw std::runtime_error(std::exchange(log->failNextWith, QString()).toStdString());
    }
    if (!log->failures.isEmpty()) {
        // An entry without a failure still uses up its place and lets that try succeed, so a list
        // can mix failing and working tries.
        const std::optional<FilmUploadException> failure = log->failures.takeFirst();
        if (failure) {
            throw *failure;
        }
    }
    log->enqueued.append(upload);
    ++log->jobs;
    UploadJob job;
    // The counter has just been raised, so the first success returns job1, take1 and video1. Tests
    // compare with these ids.
    job.id = u"job%1"_s.arg(log->jobs);
    job.takeId = u"take%1"_s.arg(log->jobs);
    job.videoId = u"video%1"_s.arg(log->jobs);
    co_return job;
}

class TakeRecorderControllerTest : public ::testing::Test {
protected:
    TakeRecorderControllerTest()
    {
        tape.id = u"tape1"_s;
        tape.title = u"Install"_s;
        tape.mode = u"recorded"_s;
        // One section with two plays: two items without the intro, three with it.
        tape.sections = {TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s, u"c2"_s}}};
        FilmVideo video;
        video.id = u"v1"_s;
        // Both plays use this video, which is ready and has a playback id.
        video.status = FilmVideoStatus::ready;
        video.muxPlaybackId = u"pb1"_s;
        videos.insert(video.id, video);
    }

    ~TakeRecorderControllerTest() override
    {
        // The listener is static and would outlast the test. It is cleared once the controller is
        // gone, so the next test starts without one left over from this one.
        controller.reset();
        FilmTakeRecorder::captureEndedListener() = nullptr;
    }

    FilmCut play(const QString& id, double start, double end) const
    {
        FilmCut cut;
        cut.id = id;
        cut.videoId = u"v1"_s;
        cut.startSec = start;
        cut.endSec = end;
        return cut;
    }

    // Opens the recorder on the tape's items (the intro of "s1" when asked) and lets it settle.
    void open(bool withIntro, int startIndex = 0)
    {
        const QHash<QString, FilmCut> cuts{{u"c1"_s, play(u"c1"_s, 2, 6)}, {u"c2"_s, play(u"c2"_s, 8, 12)}};
        // tape, videos and takeByCut are copied in here, so a test has to change them before
        // calling open().
        TakeRecorderController::Dependencies d;
        d.teamId = u"team1"_s;
        d.tape = tape;
        // With the intro, index 0 is the intro and c1 is index 1; without it, index 0 is c1. Tests
        // rely on this when they check index().
        d.items = recorderItems(tape, cuts, withIntro ? std::optional(u"s1"_s) : std::nullopt);
        d.videos = videos;
        d.takeByCut = takeByCut;
        d.startIndex = startIndex;
        FilmTakeRecorder::Dependencies r;
        r.messenger = &scripted.host.appSide();
        r.clock = &clock;
        // A temporary directory for each test; the takes land in its film_takes folder, where
        // takeFiles() looks.
        const QString documents = dir.path();
        r.documentsDirectory = [documents]() -> QCoro::Task<QString> { co_return documents; };
        r.makePlayer = [] { return std::make_unique<platform::FakeVideoPlayer>(); };
        d.recorder = std::make_shared<FilmTakeRecorder>(std::move(r));
        // The backend functions hold the log itself and not the fixture.
        std::shared_ptr<UploadLog> log = uploads;
        d.backend.enqueueTakeUpload = [log](FilmUploadManager::TakeUpload upload) { return scriptedEnqueue(log, upload); };
        d.backend.cancelUpload = [log](QString id) -> QCoro::Task<void> {
            log->cancelled.append(id);
            co_return;
        };
        d.backend.deleteTake = [log](FilmTapeTake take) -> QCoro::Task<void> {
            log->deletedTakes.append(take.id);
            // The id is recorded before the throw, so a failed deletion still counts as tried.
            if (log->failDeletes) {
                throw std::runtime_error("not-found: No document to delete");
            }
            co_return;
        };
        d.backend.rememberLocal = [log](QString id, QString path) -> QCoro::Task<void> {
            // Only the file name is recorded, because the directory differs from run to run.
            log->remembered.append(id + u"="_s + QFileInfo(path).fileName());
            co_return;
        };
        d.backend.forgetLocal = [log](QString id) -> QCoro::Task<void> {
            log->forgotten.append(id);
            co_return;
        };
        d.backend.forgetAndDeleteLocal = [log](QString id) -> QCoro::Task<void> {
            log->forgottenAndDeleted.append(id);
            co_return;
        };
        d.backend.playbackToken = [this](QString, QString videoId) -> QCoro::Task<QString> {
            tokenRequests.append(videoId);
            co_return u"tok"_s;
        };
        d.backend.playbackUrl = [](QString playbackId, QString token) -> QString {
            return u"https://stream.test/"_s + playbackId + u".m3u8?token="_s + token;
        };
        d.makePlayer = [] { return std::make_unique<platform::FakeVideoPlayer>(); };
        // Retry delays wait for timers.advanceAll(), so tests step through them to the millisecond
        // without real waiting.
        d.retryTimers = timers.factory();
        // Read through the fixture at each check, so a test can change the flag after opening.
        d.hasMicrophone = [this] { return microphone; };
        d.isShown = [this] { return shown; };
        controller = std::make_unique<TakeRecorderController>(std::move(d));
        controller->setPrompts(&prompts);
        // The spy is attached before start(), since a refused session already sends its message
        // during the start. The idle run afterwards lets the session and the first take get going.
        messages = std::make_unique<QSignalSpy>(controller.get(), &TakeRecorderController::messageRequested);
        controller->start();
        testing_support::runUntilIdle();
    }

    QStringList takeFiles() const
    {
        // A folder that does not exist yet gives an empty list, the same as one without takes.
        return QDir(dir.filePath(u"film_takes"_s)).entryList(QDir::Files);
    }

    QList<ScreenMessage> shownMessages() const
    {
        QList<ScreenMessage> shown;
        for (const QList<QVariant>& message : *messages) {
            shown.append(message.at(0).value<ScreenMessage>());
        }
        return shown;
    }

    void settle() { testing_support::runUntilIdle(); }

    QTemporaryDir dir;
    // Fixed because the time goes into the take's file name, where the first test expects
    // 1760000000123.
    platform::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1'760'000'000'123)};
    ScriptedRecordHost scripted;
    cloud_test::ManualTimers timers;
    ScriptedPrompts prompts;
    std::shared_ptr<UploadLog> uploads = std::make_shared<UploadLog>();
    FilmTape tape;
    QMap<QString, FilmVideo> videos;
    QHash<QString, FilmTapeTake> takeByCut;
    QStringList tokenRequests;
    bool shown = true;
    bool microphone = true;
    // Declared after the clock, host, timers and prompts it uses, so it is destroyed before them.
    std::unique_ptr<TakeRecorderController> controller;
    std::unique_ptr<QSignalSpy> messages;
};

TEST_F(TakeRecorderControllerTest, OpeningStartsTheSessionAndTheFirstTakeAtOnce)
{
    open(true);
    EXPECT_EQ(controller->phase(), Phase::recording);
    EXPECT_TRUE(controller->isSessionReady());
    // Three items are the intro and the two plays of the only section.
    EXPECT_EQ(controller->headerText(), u"Openers · intro · 1 of 3"_s);
    EXPECT_EQ(controller->sectionLabelText(), u"Section 1 of 1 · Openers"_s);
    ASSERT_TRUE(controller->recordingPath());
    // Only the start of the name is compared: tape, item and clock time.
    EXPECT_TRUE(QFileInfo(*controller->recordingPath()).fileName().startsWith(u"tape1_intro_s1_1760000000123"_s));
    EXPECT_EQ(scripted.sessionsStarted, 1);

    // The same key starts and stops. A take is already running after open(), so this press ends it
    // and leads to the preview, while its file stays on disk.
    controller->recordKey();
    settle();
    EXPECT_EQ(controller->phase(), Phase::preview);
    EXPECT_EQ(controller->previewTitle(), u"Take for Openers · intro · 00:03"_s);
    EXPECT_EQ(takeFiles().size(), 1);
}

TEST_F(TakeRecorderControllerTest, EachHostAnswerEndsInAPhaseWithItsMessageAndLeavesTheRightFiles)
{
    // Each row opens a new recorder and brings in one disturbance. A refused start or an ended
    // capture leaves no session, while a failed startTake or stopTake keeps it ready for another
    // try. A file remains in the last row alone, where the take had reached the preview before the
    // capture ended. A declined session shows its message for 8000 ms, the other messages last
    // 4000.
    const struct {
        const char* name;
        QString method; // the failing call; empty: none fails
        ScriptedRecordHost::Failure failure;
        bool stopNamesNoFile;
        // After opening: stop the take (R) and/or end the capture.
        bool stop;
        bool endCapture;
        QString message;
        int durationMs;
        Phase phase;
        int filesLeft;
        bool sessionReady;
    } cases[] = {
        {"declined without a message", u"startSession"_s, {u"declined"_s, {}}, false, false, false,
         QString::fromUtf16(TakeRecorderController::kDeclined), 8000, Phase::idle, 0, false},
        {"declined with the host's words", u"startSession"_s, {u"declined"_s, u"Not allowed here"_s}, false, false, false,
         u"Not allowed here"_s, 8000, Phase::idle, 0, false},
        {"the host has no recorder", u"startSession"_s, {u"unavailable"_s, u"Take capture is not installed"_s}, false,
         false, false, u"Couldn't start screen recording: Take capture is not installed"_s, 4000, Phase::idle, 0, false},
        {"busy", u"startTake"_s, {u"busy"_s, u"A take is already recording"_s}, false, false, false,
         u"Couldn't start recording: A take is already recording"_s, 4000, Phase::idle, 0, true},
        {"empty", u"stopTake"_s, {u"empty"_s, {}}, false, true, false,
         u"Nothing was captured — press play and try again."_s, 4000, Phase::idle, 0, true},
        {"a stop failure without a message", u"stopTake"_s, {u"io"_s, {}}, false, true, false,
         u"Couldn't finish the take: io"_s, 4000, Phase::idle, 0, true},
        {"a stop that names no file", QString(), {}, true, true, false,
         QString::fromUtf16(TakeRecorderController::kNoFile), 4000, Phase::idle, 0, true},
        {"the capture ends while recording", QString(), {}, false, false, true,
         u"Recording stopped unexpectedly — record this play again."_s, 4000, Phase::idle, 0, false},
        {"the capture ends in preview", QString(), {}, false, true, true, QString(), 0, Phase::preview, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes of the previous case would otherwise be counted in filesLeft.
        QDir(dir.filePath(u"film_takes"_s)).removeRecursively();
        // The scripted host is shared by all cases, so an old failure would carry over into the
        // next one.
        scripted.failures.clear();
        if (!c.method.isEmpty()) {
            scripted.failures.insert(c.method, c.failure);
        }
        scripted.stopNamesNoFile = c.stopNamesNoFile;
        open(true);
        // Stopping comes before ending the capture. In the last case this order puts the end into
        // the preview, where it must not cost the take or show a message.
        if (c.stop) {
            controller->recordKey();
            settle();
        }
        if (c.endCapture) {
            scripted.endCapture(u"window gone"_s);
            settle();
        }
        const QList<ScreenMessage> shown = shownMessages();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            // An assertion, because the checks after it read the first entry.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.at(0).text, c.message);
            EXPECT_EQ(shown.at(0).durationMs, c.durationMs);
        }
        EXPECT_EQ(controller->phase(), c.phase);
        EXPECT_EQ(takeFiles().size(), c.filesLeft);
        EXPECT_EQ(controller->isSessionReady(), c.sessionReady);
        // None of these cases ends in the recording phase, so no path may be left over.
        EXPECT_FALSE(controller->recordingPath());
        // Done inside the loop, in the same order as in the destructor, so that the next open()
        // starts with neither a controller nor a listener.
        controller.reset();
        FilmTakeRecorder::captureEndedListener() = nullptr;
    }
}

TEST_F(TakeRecorderControllerTest, ACaptureEndWhileStoppingStillBringsTheTakeToPreview)
{
    open(true);
    // The capture ends while the host finishes the take: the take still comes to preview.
    scripted.host.answer = [this](const engine::MethodCall& call, engine::MethodResult& result) {
        // The notice goes out before stopTake is answered, so it arrives while the controller
        // still waits for its file. The call is then answered as usual.
        if (call.method == u"stopTake"_s) {
            scripted.sendCaptureEnded(u"window gone"_s);
        }
        scripted.answer(call, result);
    };
    controller->recordKey();
    settle();
    EXPECT_EQ(controller->phase(), Phase::preview);
    ASSERT_TRUE(controller->pendingTake());
    EXPECT_NE(controller->previewPlayer(), nullptr);
    // The take is saved but the session is over. The next recording therefore has to start one,
    // which the count of two sessions checks at the end.
    EXPECT_FALSE(controller->isSessionReady());
    EXPECT_TRUE(shownMessages().isEmpty());

    // Keeping it goes on; the next take starts a new session.
    controller->keep();
    settle();
    EXPECT_EQ(uploads->enqueued.size(), 1);
    EXPECT_EQ(controller->index(), 1);
    // Keeping moved on to the next item without recording it, so this press starts a take.
    controller->recordKey();
    settle();
    EXPECT_EQ(controller->phase(), Phase::recording);
    EXPECT_EQ(scripted.sessionsStarted, 2);
}

TEST_F(TakeRecorderControllerTest, ARetryableKeepFailureIsTriedAfterOneAndTwoSecondsThenOffersTryAgain)
{
    open(true);
    controller->recordKey();
    settle();
    const FilmUploadException unavailable(u"unavailable"_s, u"unavailable"_s, std::nullopt);
    // Three failures cover the first try and both retries, so no automatic try is left that could
    // succeed.
    uploads->failures = {unavailable, unavailable, unavailable};
    QSignalSpy failed(controller.get(), &TakeRecorderController::keepFailed);
    controller->keep();
    settle();
    EXPECT_EQ(controller->phase(), Phase::uploading);
    // The first try fails at once and leaves two failures. Nothing happens up to 999 ms; the
    // second try comes at 1000 and leaves one. The third comes 2000 ms after that, again checked
    // one millisecond early, and its failure is the one reported.
    timers.advanceAll(999);
    settle();
    EXPECT_EQ(uploads->failures.size(), 2);
    timers.advanceAll(1);
    settle();
    EXPECT_EQ(uploads->failures.size(), 1);
    timers.advanceAll(1999);
    settle();
    EXPECT_EQ(uploads->failures.size(), 1);
    timers.advanceAll(1);
    settle();
    ASSERT_EQ(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<TakeRecorderController::KeepFailure>();
    EXPECT_EQ(failure.text, u"Couldn't save the take: "_s + describeUploadFailure(u"unavailable"_s, u"unavailable"_s, std::nullopt));
    EXPECT_TRUE(failure.canRetry);
    // Back in the preview with the take and its file still there, which is what makes another
    // keep() possible.
    EXPECT_EQ(controller->phase(), Phase::preview);
    EXPECT_TRUE(controller->pendingTake());
    EXPECT_EQ(takeFiles().size(), 1);

    // "Try again" keeps it; a lingering second press does nothing more.
    controller->keep();
    // The scripted failures are used up, so the first press succeeds. The second arrives before
    // the first has settled and must not queue the take again.
    controller->keep();
    settle();
    EXPECT_EQ(uploads->enqueued.size(), 1);
    // An intro belongs to a section and not to a play, so the section id is set and the cut id is
    // empty.
    EXPECT_EQ(uploads->enqueued.at(0).sectionId, std::optional(u"s1"_s));
    EXPECT_EQ(uploads->enqueued.at(0).cutId, std::nullopt);
    EXPECT_EQ(uploads->enqueued.at(0).title, u"Install · Openers · intro"_s);
    EXPECT_EQ(uploads->enqueued.at(0).sizeBytes, 1000);
    EXPECT_EQ(controller->index(), 1);
    // The recorder is on the next item now and has no take waiting, so a press does nothing.
    controller->keep();
    settle();
    EXPECT_EQ(uploads->enqueued.size(), 1);
}

TEST_F(TakeRecorderControllerTest, KeepingAPlayTwiceReplacesTheFirstKeepAndTheEarlierTakeOnce)
{
    // Gives the first play a take from before this session, which the first keep has to replace.
    takeByCut.insert(u"c1"_s, FilmTapeTake{});
    takeByCut[u"c1"_s].id = u"old"_s;
    open(false);
    ASSERT_EQ(controller->phase(), Phase::recording);
    controller->recordKey();
    settle();
    controller->keep();
    settle();
    EXPECT_EQ(uploads->deletedTakes, QStringList{u"old"_s});
    // The earlier take is forgotten without deleting a local file. The take replaced further down
    // is forgotten and deleted.
    EXPECT_EQ(uploads->forgotten, QStringList{u"old"_s});
    EXPECT_EQ(controller->index(), 1);
    EXPECT_EQ(shownMessages().last().text, u"Take saved — uploading "_s + FilmCut().displayName(1));

    // Returns to the play just kept. The first press after this starts a take and the second stops
    // it.
    controller->go(0);
    settle();
    controller->recordKey();
    settle();
    controller->recordKey();
    settle();
    ASSERT_EQ(controller->phase(), Phase::preview);
    controller->keep();
    settle();
    EXPECT_EQ(uploads->enqueued.size(), 2);
    // The second keep undoes the first: its upload job1 is cancelled, take1 is deleted and so is
    // its local file. "old" must not be deleted again, so it appears once in the list.
    EXPECT_EQ(uploads->cancelled, QStringList{u"job1"_s});
    EXPECT_EQ(uploads->deletedTakes, (QStringList{u"old"_s, u"take1"_s}));
    EXPECT_EQ(uploads->forgottenAndDeleted, QStringList{u"take1"_s});
    EXPECT_EQ(uploads->remembered.size(), 2);
}

TEST_F(TakeRecorderControllerTest, RetakeDeletesTheFileAndStaysOnTheItem)
{
    open(true);
    controller->recordKey();
    settle();
    ASSERT_EQ(takeFiles().size(), 1);
    // Throws the take away without asking and without moving on: the file and the preview player
    // are gone, and the same item can be recorded again.
    controller->retake();
    settle();
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(controller->index(), 0);
    EXPECT_TRUE(takeFiles().isEmpty());
    EXPECT_EQ(controller->previewPlayer(), nullptr);
}

TEST_F(TakeRecorderControllerTest, LeavingWithAnUnkeptTakeAsksFirst)
{
    open(true);
    QSignalSpy closes(controller.get(), &TakeRecorderController::closeRequested);
    // Recording: Close is hidden and Escape does nothing.
    EXPECT_FALSE(controller->isCloseVisible());
    controller->requestClose();
    settle();
    EXPECT_TRUE(closes.isEmpty());
    controller->recordKey();
    settle();
    // A no has to leave everything as it was: no close request, and the file still on disk. The
    // yes further down closes and removes the file.
    prompts.answer = false;
    controller->requestClose();
    settle();
    EXPECT_EQ(prompts.asked, QStringList{u"Discard this take? | It hasn't been kept, so it won't be uploaded. | Discard (destructive)"_s});
    EXPECT_TRUE(closes.isEmpty());
    EXPECT_EQ(takeFiles().size(), 1);
    prompts.answer = true;
    controller->requestClose();
    settle();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.at(0).at(0).toBool(), false);
    EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(TakeRecorderControllerTest, AfterClosingNothingNewStartsAndALateSessionIsStopped)
{
    open(false);
    // This first recorder is opened and closed completely, so its calls can be cleared and the
    // list below holds those of the second one alone.
    controller.reset();
    FilmTakeRecorder::captureEndedListener() = nullptr;
    settle();
    scripted.host.calls.clear();
    // The screen closes while the host starts the session.
    bool closedEarly = false;
    scripted.host.answer = [&](const engine::MethodCall& call, engine::MethodResult& result) {
        // Closes the controller in the middle of startSession, before the host has answered, so
        // the session becomes ready for a screen that is gone. The flag limits this to the first
        // start.
        if (call.method == u"startSession"_s && !closedEarly) {
            closedEarly = true;
            controller->dispose();
        }
        scripted.answer(call, result);
    };
    open(false);
    settle();
    EXPECT_TRUE(FilmTakeRecorder::captureEndedListener() == nullptr);
    QStringList methods;
    for (const engine::MethodCall& call : scripted.host.calls) {
        methods.append(call.method);
    }
    EXPECT_FALSE(methods.contains(u"startTake"_s));
    // One start is followed by two stops and no take. The whole list is compared, so any further
    // call to the host would fail the test as well.
    EXPECT_EQ(methods, (QStringList{u"startSession"_s, u"stopSession"_s, u"stopSession"_s}));
    EXPECT_TRUE(takeFiles().isEmpty());
}

TEST_F(TakeRecorderControllerTest, TheMicrophoneNoticeFollowsThePlugInsCheck)
{
    microphone = false;
    // The session is refused, which shows that the notice does not depend on a running recording.
    scripted.failures.insert(u"startSession"_s, {u"declined"_s, {}});
    open(true);
    EXPECT_EQ(controller->microphoneNotice(), u"No microphone found — this take will be silent"_s);
    // Changed without reopening: the notice asks for the microphone each time it is read.
    microphone = true;
    EXPECT_TRUE(controller->microphoneNotice().isEmpty());
}

} // namespace

namespace {

TEST_F(TakeRecorderControllerTest, BadInputOnKeepingShowsItsTextAndLosesNothingKept)
{
    takeByCut.insert(u"c1"_s, FilmTapeTake{});
    takeByCut[u"c1"_s].id = u"old"_s;
    open(false);
    controller->recordKey();
    settle();
    // The first play is kept while its earlier take was already deleted by another coach: keeping
    // still succeeds. Its take must survive everything below.
    uploads->failDeletes = true;
    controller->keep();
    settle();
    ASSERT_EQ(uploads->enqueued.size(), 1);
    // The deletion was tried and failed, yet the take is reported as saved. A failed cleanup must
    // not turn a successful keep into an error.
    EXPECT_EQ(uploads->deletedTakes, QStringList{u"old"_s});
    EXPECT_EQ(shownMessages().last().text, u"Take saved — uploading "_s + FilmCut().displayName(1));
    // Noted here so the end of the test can check that trouble with the second play leaves the
    // first play's file alone.
    const QString keptPath = uploads->enqueued.at(0).filePath;
    ASSERT_TRUE(QFileInfo::exists(keptPath));

    // The second play: a full disk when queueing (not an upload failure, so no "Try again").
    controller->recordKey();
    settle();
    // The press before this one started the second play's take; this one stops it.
    controller->recordKey();
    settle();
    ASSERT_EQ(controller->phase(), Phase::preview);
    QSignalSpy failed(controller.get(), &TakeRecorderController::keepFailed);
    // Arrives as a plain runtime_error and not as a FilmUploadException. It is reported at once,
    // without the timed retries, and its own text follows the "Couldn't save the take: " prefix.
    uploads->failNextWith = u"No space left on device"_s;
    controller->keep();
    settle();
    ASSERT_EQ(failed.size(), 1);
    const auto failure = failed.at(0).at(0).value<TakeRecorderController::KeepFailure>();
    EXPECT_EQ(failure.text, u"Couldn't save the take: No space left on device"_s);
    EXPECT_FALSE(failure.canRetry);
    EXPECT_EQ(controller->phase(), Phase::preview);
    // One file is the kept first play, still needed for its upload, and the other is the take
    // waiting in the preview.
    EXPECT_EQ(takeFiles().size(), 2);

    // Without the offer to try again, keep() still works from the preview. The scripted failure
    // applied to one try, so this one goes through.
    controller->keep();
    settle();
    EXPECT_EQ(uploads->enqueued.size(), 2);
    EXPECT_EQ(shownMessages().last().text, u"Take saved — uploading "_s + FilmCut().displayName(2));
    EXPECT_TRUE(QFileInfo::exists(keptPath));
    EXPECT_EQ(takeFiles().size(), 2);
}

TEST_F(TakeRecorderControllerTest, ATakeWhoseFileVanishedInPreviewIsNotQueued)
{
    open(true);
    controller->recordKey();
    settle();
    ASSERT_TRUE(controller->pendingTake());
    // Removes the file without the controller knowing. keep() has to find out before it queues an
    // upload that has nothing to send.
    ASSERT_TRUE(QFile::remove(controller->pendingTake()->path));
    controller->keep();
    settle();
    EXPECT_TRUE(uploads->enqueued.isEmpty());
    // There is no take left to preview, so the recorder goes idle. The index stays at 0, so the
    // same item can be recorded again.
    EXPECT_EQ(controller->phase(), Phase::idle);
    EXPECT_EQ(shownMessages().last().text, QString::fromUtf16(TakeRecorderController::kTakeGone));
    EXPECT_EQ(controller->index(), 0);
}

} // namespace
