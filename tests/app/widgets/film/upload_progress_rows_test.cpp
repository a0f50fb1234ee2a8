/*
 * Tests the list of running and finished film uploads and the sheet that starts a game's upload,
 * driving the real widgets and the real upload queue against scripted ends. The fixture writes
 * jobs to a folder of its own, loads them into a FilmUploadManager, and registers that manager so
 * widgets in the window can find it. File picks travel the other way: a click reaches
 * FilmTrimHost, crosses the messenger, and is answered from pickAnswer. A test therefore calls
 * queue() before it makes rows or a sheet that need jobs, and sets pickAnswer before it clicks.
 */
#include <app/providers/film_trim_host.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_upload_manager.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/local_media_io.h>
#include <app/services/upload_jobs_file.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/film/game_upload_sheet.h>
#include <app/widgets/film/upload_progress_row.h>
#include <app/widgets/film/upload_progress_rows.h>
#include <app/widgets/transient_message_host.h>
#include <app/theme/film_status_colors.h>
#include <app/theme/app_theme.h>

#include <engine/engine_messenger.h>
#include <engine/method_channel.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/services/upload_test_support.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a job that is one third sent: 512 of 1536 bytes, which the row shows as "512 B of 1.5 KB"
// and a bar at 1/3. The video shares the job's id, so deleting job "a" appears in the backend as
// "T1/a". The bytes stay at 512 in any state, done included, so a full bar has to come from the
// state.
UploadJob uploadJob(const QString& id, UploadJobState state, const QString& gameId = u"g1"_s)
{
    UploadJob job;
    job.id = id;
    job.teamId = u"T1"_s;
    job.gameId = gameId;
    job.videoId = id;
    job.fileName = id + u".mp4"_s;
    job.gameTitle = u"vs Eagles"_s;
    job.sizeBytes = 1536;
    job.bytesSent = 512;
    job.state = state;
    return job;
}

// A take has a tape and no game, which is what keeps it out of the game lists. Its takeId is
// "take-" plus the job's id, so job "t" answers to the key "take-t" in setTakeStatuses.
UploadJob takeJob(const QString& id, const QString& tapeId)
{
    UploadJob job = uploadJob(id, UploadJobState::paused, QString());
    job.tapeId = tapeId;
    job.takeId = u"take-"_s + id;
    job.gameTitle = u"Intro"_s;
    return job;
}

// The window as the rows live in it: a navigator with a message host, and a registry holding the
// shared upload queue (over a scripted backend, its jobs in a folder of the test's own) and the
// desktop host's film file services (answered by the test).
class UploadRowsTest : public ::testing::Test {
protected:
    UploadRowsTest()
    {
        // The queue takes the new job's id from this target: a started upload ends up as job
        // "v-new".
        backend.target = FilmUploadTarget{u"T1"_s, u"v-new"_s, u"up-new"_s, server.url(), std::nullopt};
        new TransientMessageHost(window.window());
        registry.attachTo(window.window());
        registry.provide(&trimHost);
        // The handler reads pickAnswer when the call arrives, not when it is installed, so each
        // test can set its own answer just before the click. Every method name is kept, so a test
        // can also tell that the picker was asked at all.
        hostChannel.setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                hostCalls.append(call.method);
                result->success(pickAnswer);
            });
    }

    // Stores `jobs` as an earlier run left them, then makes the queue and loads them.
    FilmUploadManager& queue(const QList<UploadJob>& jobs = {})
    {
        // The file has to be written before ensureLoaded() reads it. With no jobs an empty list is
        // written, so the load still finds a file.
        EXPECT_TRUE(UploadJobsFile(jobsPath()).write(jobs));
        IoFilmUploadDriver::Options driverOptions;
        driverOptions.jobsFilePath = jobsPath();
        // Driver and manager share one clock and one timer factory, so time is the same for both
        // and moves only when a test moves it.
        driverOptions.clock = &clock;
        driverOptions.timers = timers.factory();
        FilmUploadManager::Options options;
        options.clock = &clock;
        options.timers = timers.factory();
        // The manager takes ownership of the driver but works against the fixture's own backend:
        // tests set backend.failure after this call and read backend.requests and backend.deleted
        // later.
        manager = std::make_unique<FilmUploadManager>(std::make_unique<IoFilmUploadDriver>(driverOptions), backend, options);
        registry.provide(manager.get());
        // Runs the load to its end, so the jobs are in the queue before any widget asks for them.
        EXPECT_TRUE(testing_support::runTask(manager->ensureLoaded()));
        return *manager;
    }

    // One path for both the test's writing and the driver's reading; if they differed, the queue
    // would load nothing.
    QString jobsPath() const { return UploadJobsFile::pathIn(dir.path()); }
    // The size is part of the name, so fileOf(2048) gives "film-2048.mp4" and a second call with
    // the same size overwrites the first file. A size of 0 leaves an existing but empty file.
    QString fileOf(qint64 size)
    {
        const QString path = dir.filePath(u"film-%1.mp4"_s.arg(size));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
        return path;
    }

    // A view placed in the window, shown.
    template <typename View>
    View* place(View* view)
    {
        // Changing a widget's parent hides it, so show() has to come after. The navigator owns the
        // view from here on; a test that wants it gone earlier deletes it itself.
        view->setParent(window.navigator());
        view->setGeometry(0, 0, 700, 400);
        view->show();
        testing_support::runUntilIdle();
        return view;
    }

    // The ids in the order the rows stand on screen, so comparing them checks both the filter and
    // the sorting.
    static QStringList ids(const UploadProgressRows* rows)
    {
        QStringList shown;
        for (const UploadProgressRow* row : rows->rows()) {
            shown.append(row->job().id);
        }
        return shown;
    }

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Null while no dialog exists. A dialog that is closing is still found until it is destroyed,
    // so tests wait for null before they open the next one.
    AppDialog* openDialog() const { return window.window()->findChild<AppDialog*>(); }
    // Empty both when nothing is shown and when there is no host, which lets a test simply wait
    // for it to become non-empty.
    QString message() const
    {
        auto* host = window.window()->findChild<TransientMessageHost*>();
        return host != nullptr ? host->currentText() : QString();
    }

    // The order of these members matters, as they are destroyed from the last to the first. The
    // window goes before the manager, so widgets that show the queue are gone before the queue is;
    // the manager in turn goes before the backend, server, timers and clock it uses, and the
    // folder with the jobs file goes last.
    QTemporaryDir dir;
    platform::FakeClock clock;
    cloud_test::ManualTimers timers;
    upload_testing::ScriptedUploadServer server;
    upload_testing::FakeUploadBackend backend;
    std::unique_ptr<FilmUploadManager> manager;
    // The dark theme here is the one the colour checks rely on, since they take the primary colour
    // from AppTheme::dark().
    KitTestWindow window{Brightness::dark, {900, 700}};
    ProviderRegistry registry;
    engine::EngineMessenger messenger;
    // The test plays the host on one side of the messenger while trimHost speaks from the app's
    // side, so a pick goes through the real channel encoding both ways.
    engine::MethodChannel hostChannel{messenger.hostSide(), QString::fromUtf16(kFilmTrimChannel)};
    FilmTrimHost trimHost{&messenger.appSide()};
    // A null value stands for a cancelled picker, a map with a "path" and perhaps a "bookmark" for
    // a chosen file.
    QVariant pickAnswer;
    QStringList hostCalls;
};

// Covers the two filters: with neither, takes are left out; with a game, only its uploads show;
// with a tape, only its takes. In each case the newest upload comes first.
TEST_F(UploadRowsTest, EachPlaceListsItsOwnUploadsAndTakesStayWithTheirTape)
{
    UploadJob older = uploadJob(u"a"_s, UploadJobState::paused, u"g1"_s);
    older.createdAtMs = 1000;
    UploadJob take = takeJob(u"b"_s, u"T"_s);
    take.createdAtMs = 2000;
    UploadJob newer = uploadJob(u"c"_s, UploadJobState::failed, u"g2"_s);
    newer.createdAtMs = 3000;
    // Stored oldest first but expected newest first, so c (3000) stands above a (1000) because of
    // createdAtMs and not because of the order in the file.
    queue({older, take, newer});

    const struct {
        std::optional<QString> gameId;
        std::optional<QString> tapeId;
        QStringList shown;
    } cases[] = {
        {std::nullopt, std::nullopt, {u"c"_s, u"a"_s}}, // the film room: every upload but takes
        {u"g1"_s, std::nullopt, {u"a"_s}},              // the game film screen of g1
        {u"g3"_s, std::nullopt, {}},                    // another game's: neither
        {std::nullopt, u"T"_s, {u"b"_s}},               // the tape editor of T: its take only
    };
    // The list is deleted at the end of each pass so the next one starts in an empty window. An
    // empty list must hide itself even though place() calls show().
    for (const auto& c : cases) {
        auto* rows = place(new UploadProgressRows(c.gameId, c.tapeId));
        EXPECT_EQ(ids(rows), c.shown) << c.gameId.value_or(u"-"_s).toStdString();
        EXPECT_EQ(rows->isVisible(), !c.shown.isEmpty());
        if (c.shown.isEmpty()) {
            EXPECT_EQ(rows->sizeHint().height() * int(rows->isVisible()), 0);
        }
        delete rows;
    }
}

// No queue is made here: each row is built straight from a job, so what it shows can depend only
// on that job and the theme.
TEST_F(UploadRowsTest, ARowShowsItsStateInButtonsBarAndStatusLine)
{
    // With a size of 0 a plain sent/size would be 0/0, which is not a number and would fail the
    // bar check below. The row has to choose a value by state instead: 0 while uploading, 1 when
    // done.
    UploadJob empty = uploadJob(u"z"_s, UploadJobState::uploading);
    empty.sizeBytes = 0;
    empty.bytesSent = 0;
    UploadJob emptyDone = empty;
    emptyDone.state = UploadJobState::done;
    // Without an error text the row falls back to "Upload failed"; with one, that text takes its
    // place, and "resumes from 512 B" follows either way.
    UploadJob failedNoText = uploadJob(u"f"_s, UploadJobState::failed);
    UploadJob failedText = failedNoText;
    failedText.error = u"Network lost"_s;
    UploadJob takeDone = takeJob(u"t"_s, u"T"_s);
    takeDone.state = UploadJobState::done;
    // With no title the row falls back to "Game film" and still adds the file name.
    UploadJob untitled = uploadJob(u"u"_s, UploadJobState::queued);
    untitled.gameTitle.clear();
    const QColor primary = AppTheme::dark().colors.primary;
    // Pause is offered only while uploading and resume only when paused or failed; a queued job
    // has neither. The close button cancels until the job is done, then merely dismisses, and its
    // tooltip is how the cases tell the two apart.
    const struct {
        UploadJob job;
        QString title;
        QString status;
        bool pause;
        bool resume;
        QString close;
        double bar;
        QColor color;
    } cases[] = {
        {untitled, u"Game film · u.mp4"_s, u"Starting…"_s, false, false, u"Cancel upload"_s, 1.0 / 3, primary},
        {uploadJob(u"a"_s, UploadJobState::uploading), u"vs Eagles · a.mp4"_s, u"Uploading · 512 B of 1.5 KB"_s, true,
         false, u"Cancel upload"_s, 1.0 / 3, primary},
        {uploadJob(u"p"_s, UploadJobState::paused), u"vs Eagles · p.mp4"_s, u"Paused at 512 B"_s, false, true,
         u"Cancel upload"_s, 1.0 / 3, film_status_colors::waiting()},
        {failedNoText, u"vs Eagles · f.mp4"_s, u"Upload failed · resumes from 512 B"_s, false, true, u"Cancel upload"_s,
         1.0 / 3, film_status_colors::failed()},
        {failedText, u"vs Eagles · f.mp4"_s, u"Network lost · resumes from 512 B"_s, false, true, u"Cancel upload"_s,
         1.0 / 3, film_status_colors::failed()},
        {uploadJob(u"d"_s, UploadJobState::done), u"vs Eagles · d.mp4"_s,
         u"Uploaded — the video service is processing the game"_s, false, false, u"Dismiss"_s, 1.0,
         film_status_colors::ready()},
        // A take is named by its title: the file's name is the recorder's own.
        {takeDone, u"Intro"_s, u"Uploaded — the video service is processing the take"_s, false, false,
         u"Dismiss"_s, 1.0, film_status_colors::ready()},
        // A file of 0 bytes: an empty bar while it uploads, a full one once done.
        {empty, u"vs Eagles · z.mp4"_s, u"Uploading · 0 B of 0 B"_s, true, false, u"Cancel upload"_s, 0.0, primary},
        {emptyDone, u"vs Eagles · z.mp4"_s, u"Uploaded — the video service is processing the game"_s, false, false,
         u"Dismiss"_s, 1.0, film_status_colors::ready()},
    };
    for (const auto& c : cases) {
        // The buttons' isVisible() is true only if their ancestors are shown too, so the row has
        // to be placed in the shown window before it is checked.
        auto* row = place(new UploadProgressRow(c.job, nullptr));
        const std::string name = c.status.toStdString();
        EXPECT_EQ(row->titleText(), c.title) << name;
        EXPECT_EQ(row->statusLabel()->text(), c.status) << name;
        EXPECT_EQ(row->pauseButton()->isVisible(), c.pause) << name;
        EXPECT_EQ(row->resumeButton()->isVisible(), c.resume) << name;
        EXPECT_EQ(row->closeButton()->toolTip(), c.close) << name;
        EXPECT_NEAR(row->barValue(), c.bar, 1e-9) << name;
        EXPECT_EQ(row->barColor(), c.color) << name;
        delete row;
    }
}

// A finished take's row follows the status reported for its takeId, while one still uploading
// ignores it. The pointers to both rows are kept throughout, so the test also shows that statuses
// and queue changes update existing rows and don't build new ones.
TEST_F(UploadRowsTest, ADoneTakeReadsWhatTheVideoServiceMadeOfItsTake)
{
    UploadJob done = takeJob(u"t"_s, u"T"_s);
    done.state = UploadJobState::done;
    done.createdAtMs = 2000;
    UploadJob paused = takeJob(u"r"_s, u"T"_s);
    paused.createdAtMs = 1000;
    queue({done, paused});
    auto* rows = place(new UploadProgressRows(std::nullopt, u"T"_s));
    // Stops the test if the rows differ, because at(0) and at(1) below need both of them in this
    // order.
    ASSERT_EQ(ids(rows), (QStringList{u"t"_s, u"r"_s}));
    UploadProgressRow* doneRow = rows->rows().at(0);
    UploadProgressRow* pausedRow = rows->rows().at(1);
    const QString processing = u"Uploaded — the video service is processing the take"_s;

    // A missing status reads the same as "processing". "ready" changes only the text, as the
    // colour is already the ready one; "failed" changes both.
    const struct {
        QHash<QString, QString> statuses;
        QString status;
        QColor color;
    } cases[] = {
        {{}, processing, film_status_colors::ready()},
        {{{u"take-t"_s, u"processing"_s}}, processing, film_status_colors::ready()},
        {{{u"take-t"_s, u"ready"_s}, {u"take-r"_s, u"ready"_s}}, u"Uploaded — the take is ready"_s,
         film_status_colors::ready()},
        {{{u"take-t"_s, u"failed"_s}}, u"Uploaded — the video service couldn't process the take"_s,
         film_status_colors::failed()},
    };
    // The same two rows go through all the cases, so each status has to overwrite the text and
    // colour left by the one before.
    for (const auto& c : cases) {
        rows->setTakeStatuses(c.statuses);
        EXPECT_EQ(doneRow->statusLabel()->text(), c.status);
        EXPECT_EQ(doneRow->barColor(), c.color) << c.status.toStdString();
        // A take not uploaded yet reads its progress whatever its document says.
        EXPECT_EQ(pausedRow->statusLabel()->text(), u"Paused at 512 B"_s);
    }

    // The queue's next change keeps what the take's status says.
    rows->setTakeStatuses({{u"take-t"_s, u"ready"_s}});
    // Removing r makes the list update itself from the queue, which knows nothing of the take
    // statuses; the row has to hold on to "ready" through that update.
    testing_support::runTask(manager->cancel(u"r"_s));
    testing_support::runUntilIdle();
    // Compares addresses, not ids: the surviving row must be the same object. It is asserted
    // before doneRow is used again, since a replaced row would leave that pointer dangling.
    ASSERT_EQ(rows->rows(), (QList<UploadProgressRow*>{doneRow}));
    EXPECT_EQ(doneRow->statusLabel()->text(), u"Uploaded — the take is ready"_s);
    delete rows;
}

// Goes through three clicks on a close button: cancel and keep, cancel and confirm, then dismiss.
// The first two must ask, the last must not.
TEST_F(UploadRowsTest, CancellingAsksFirstAndDismissingAFinishedUploadKeepsItsVideo)
{
    UploadJob running = uploadJob(u"a"_s, UploadJobState::paused);
    running.createdAtMs = 1000;
    UploadJob done = uploadJob(u"d"_s, UploadJobState::done);
    done.createdAtMs = 2000;
    FilmUploadManager& uploads = queue({running, done});
    auto* rows = place(new UploadProgressRows());
    ASSERT_EQ(ids(rows), (QStringList{u"d"_s, u"a"_s}));

    click(rows->rows().at(1)->closeButton());
    // The dialog does not have to exist when the click returns, so the test waits for it.
    testing_support::waitUntil([this] { return openDialog() != nullptr; });
    AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cancelButton()->text(), u"Keep"_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Cancel upload"_s);
    EXPECT_TRUE(dialog->actionButton()->isDestructive());
    bool sawMessage = false;
    // Looks through all of the dialog's labels, so the check holds wherever the message stands in
    // the layout. The text names the file and the 512 bytes that would be lost.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        sawMessage = sawMessage || label->text() == u"Stop uploading a.mp4? 512 B already sent will be discarded."_s;
    }
    EXPECT_TRUE(sawMessage);
    click(dialog->cancelButton());
    // Waits until this dialog is gone; otherwise the next wait for an open dialog could find the
    // old one and click on it.
    testing_support::waitUntil([this] { return openDialog() == nullptr; });
    testing_support::runUntilIdle();
    EXPECT_EQ(uploads.jobs().size(), 2);

    // Keeping removed nothing, so the upload to cancel is still the second row.
    click(rows->rows().at(1)->closeButton());
    testing_support::waitUntil([this] { return openDialog() != nullptr; });
    click(openDialog()->actionButton());
    testing_support::waitUntil([&] { return uploads.jobs().size() == 1; });
    testing_support::runUntilIdle();
    EXPECT_EQ(ids(rows), QStringList{u"d"_s});
    // The entry is the team and the video, so the cancelled upload's video was deleted and the
    // finished one's was not.
    EXPECT_EQ(backend.deleted, QStringList{u"T1/a"_s});
    // The confirmed dialog must be gone too, or the last check, that dismissing opens none, would
    // find it.
    testing_support::waitUntil([this] { return openDialog() == nullptr; });

    // With a gone, the finished upload d is the only row left. Its close button acts at once,
    // without asking.
    click(rows->rows().at(0)->closeButton());
    testing_support::waitUntil([&] { return uploads.jobs().isEmpty(); });
    testing_support::runUntilIdle();
    EXPECT_FALSE(rows->isVisible());
    // Still only the entry from the cancel: dismissing takes the job off the list but leaves its
    // video with the backend.
    EXPECT_EQ(backend.deleted, QStringList{u"T1/a"_s});
    EXPECT_EQ(openDialog(), nullptr);
}

// Adds a way to open the sheet and watch for its answer while the test goes on clicking.
class GameUploadSheetTest : public UploadRowsTest {
protected:
    // What the sheet answered, once it closed. Shared with the sheet's wait, which ends when the
    // window closes the sheet, after this test is gone.
    struct SheetOutcome {
        // The answer is empty while the sheet is still open, so it can't tell by itself whether
        // the sheet has closed; done does.
        std::optional<UploadJob> answer;
        bool done = false;
    };

    // Opens the sheet for game g1 of team T1; its answer lands in `outcome`.
    GameUploadSheet* openSheet()
    {
        // The opponent is what the job's title is made from: "Eagles" becomes "vs Eagles".
        Game game;
        game.id = u"g1"_s;
        game.opponent = u"Eagles"_s;
        // A new outcome for each opening, so a sheet opened earlier can't write its late answer
        // into this one.
        outcome = std::make_shared<SheetOutcome>();
        // The returned task is dropped on purpose of not waiting: a QCoro task starts at once and
        // runs on without its handle, so the test is free to click while the sheet is open.
        runSheet(outcome, window.navigator(), game);
        testing_support::waitUntil([this] { return window.window()->findChild<GameUploadSheet*>() != nullptr; });
        return window.window()->findChild<GameUploadSheet*>();
    }
    // Static, with the outcome and the game taken by value, so the coroutine keeps its own copies
    // and never touches the fixture, which may be gone when it resumes.
    static QCoro::Task<void> runSheet(std::shared_ptr<SheetOutcome> outcome, QWidget* navigator, Game game)
    {
        outcome->answer = co_await showGameUploadSheet(navigator, game, u"T1"_s);
        // Set after the answer, so whoever waits for done can read the answer right away.
        outcome->done = true;
    }

    std::shared_ptr<SheetOutcome> outcome = std::make_shared<SheetOutcome>();
};

// Cancelling is no error: the sheet must come back from busy with its pick row shown, ready for
// another try, and add no job.
TEST_F(GameUploadSheetTest, CancellingThePickerLeavesTheSheetOpenAndReady)
{
    FilmUploadManager& uploads = queue();
    GameUploadSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    pickAnswer = QVariant();
    click(sheet->pickRow());
    // The recorded call only shows that the host was asked; running until idle afterwards lets its
    // answer travel back to the sheet before the checks.
    testing_support::waitUntil([this] { return !hostCalls.isEmpty(); });
    testing_support::runUntilIdle();
    EXPECT_EQ(hostCalls, QStringList{u"pickVideoReference"_s});
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(sheet->pickRow()->isVisible());
    EXPECT_TRUE(uploads.jobs().isEmpty());
}

// An empty file and a missing one are refused with the same message, and both before the backend
// is asked for an upload address.
TEST_F(GameUploadSheetTest, AFileThatCannotBeReadStartsNothingAndSaysWhy)
{
    FilmUploadManager& uploads = queue();
    const struct {
        QString path;
    } cases[] = {{fileOf(0)}, {dir.filePath(u"missing.mp4"_s)}};
    for (const auto& c : cases) {
        // A refused file leaves the sheet open, so the second case goes on with the sheet of the
        // first, which also shows that it still works after an error.
        GameUploadSheet* sheet = window.window()->findChild<GameUploadSheet*>();
        if (sheet == nullptr) {
            sheet = openSheet();
        }
        ASSERT_NE(sheet, nullptr);
        pickAnswer = QVariantMap{{u"path"_s, c.path}, {u"bookmark"_s, u"Ym9v"_s}};
        click(sheet->pickRow());
        testing_support::waitUntil([this] { return !message().isEmpty(); });
        EXPECT_EQ(message(), u"Couldn't start the upload: Couldn't read that file."_s) << c.path.toStdString();
        EXPECT_FALSE(sheet->isBusy());
        EXPECT_FALSE(outcome->done);
        EXPECT_TRUE(uploads.jobs().isEmpty());
        EXPECT_TRUE(backend.requests.empty());
        // Without this the second case would stop waiting at once, on the first one's message.
        window.window()->findChild<TransientMessageHost*>()->clear();
    }
}

// The whole way through: the picked file's path, bookmark and size reach the job and the request,
// and the sheet closes with the queued job as its answer.
TEST_F(GameUploadSheetTest, AReadableFileQueuesTheWholeGameAndClosesWithTheJob)
{
    FilmUploadManager& uploads = queue();
    GameUploadSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    const QString path = fileOf(2048);
    pickAnswer = QVariantMap{{u"path"_s, path}, {u"bookmark"_s, u"Ym9v"_s}};
    click(sheet->pickRow());
    testing_support::waitUntil([this] { return outcome->done; });
    ASSERT_TRUE(outcome->answer.has_value());
    // The id comes from the backend's target, the file name from the end of the picked path.
    EXPECT_EQ(outcome->answer->id, u"v-new"_s);
    EXPECT_EQ(outcome->answer->fileName, u"film-2048.mp4"_s);
    EXPECT_EQ(outcome->answer->gameId, u"g1"_s);
    EXPECT_EQ(outcome->answer->gameTitle, u"vs Eagles"_s);
    EXPECT_EQ(outcome->answer->bookmark, std::optional(u"Ym9v"_s));
    EXPECT_EQ(outcome->answer->filePath, std::optional(path));
    // One request only, asserted before front() is read. Its size is that of the file on disk, as
    // the picker's answer holds none.
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests.front().assetType, u"game"_s);
    EXPECT_EQ(backend.requests.front().sizeBytes, 2048);
    EXPECT_EQ(backend.requests.front().teamId, u"T1"_s);
    EXPECT_EQ(backend.requests.front().gameId, std::optional(u"g1"_s));
    EXPECT_EQ(uploads.jobs().size(), 1);
}

// The file is readable here, so the start gets past the file check and fails at the backend. No
// half-started job may stay in the queue.
TEST_F(GameUploadSheetTest, AnUploadAddressThatCannotBeHadKeepsTheSheetOpenWithTheReason)
{
    FilmUploadManager& uploads = queue();
    backend.failure = FilmUploadException(u"resource-exhausted"_s, u"Storage full"_s, std::nullopt);
    GameUploadSheet* sheet = openSheet();
    // A pick without a bookmark is accepted as well; the bookmark is optional.
    pickAnswer = QVariantMap{{u"path"_s, fileOf(100)}};
    click(sheet->pickRow());
    testing_support::waitUntil([this] { return !message().isEmpty(); });
    EXPECT_TRUE(message().startsWith(u"Couldn't start the upload: "_s)) << message().toStdString();
    // The reason is the exception's own user message, so the test holds however that message is
    // worded.
    EXPECT_EQ(message(), u"Couldn't start the upload: "_s + backend.failure->userMessage());
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(uploads.jobs().isEmpty());
}

} // namespace
