/*
 * Runs the upload queue with its surroundings replaced and judges it by job states, the stored
 * jobs file and the requests that arrive. In the first fixture the real desktop driver talks to a
 * scripted address; a test that wants stored jobs writes them first, since the queue is built at
 * the first manager() call and resumes paused jobs once it has loaded. The users' fixture adds
 * sign-in to it. The later tests swap the driver: one is moved by hand to report progress and
 * failures, the other holds an operation while the queue is destroyed.
 */
#include <app/models/json_codec.h>
#include <app/services/film_upload_driver.h>
#include <app/services/film_upload_manager.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/upload_jobs_file.h>

#include <platform/auth/auth_service.h>

#include <tests/app/providers/gated_preferences_store.h>
#include <tests/app/services/cloud_test_support.h>
#include <tests/app/services/upload_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using upload_testing::FakeUploadBackend;
using upload_testing::HandDriver;
using upload_testing::ScriptedUploadServer;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty bytes, so storedArray() is an empty array before anything has
    // been stored.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The queue on the desktop driver, against a scripted upload address, with its files in a folder
// of the test's own.
class FilmUploadManagerTest : public ::testing::Test {
protected:
    FilmUploadManagerTest()
    {
        backend.target = FilmUploadTarget{u"t1"_s, u"v1"_s, u"up1"_s, server.url(), std::nullopt};
    }

    // Builds the queue on first use, so a test can still change the jobs file, and a derived
    // fixture `auth`, before it; a later change of `auth` would go unseen. Queue and driver get
    // the same clock and timers, so one advanceAll() moves both.
    FilmUploadManager& manager()
    {
        if (!m_manager) {
            IoFilmUploadDriver::Options driverOptions;
            driverOptions.jobsFilePath = jobsPath();
            driverOptions.clock = &clock;
            driverOptions.timers = timers.factory();
            driverOptions.accessSource = [this](QString bookmark) { return reopen(this, bookmark); };
            FilmUploadManager::Options options;
            options.clock = &clock;
            options.timers = timers.factory();
            options.auth = auth;
            m_manager = std::make_unique<FilmUploadManager>(std::make_unique<IoFilmUploadDriver>(driverOptions), backend,
                                                            options);
        }
        return *m_manager;
    }

    // A bookmark the test hasn't registered gives nullopt, the answer for a file that can't be
    // reached. It is a static coroutine with the fixture as an argument, so it depends on no
    // lambda's captures.
    static QCoro::Task<std::optional<QString>> reopen(FilmUploadManagerTest* test, QString bookmark)
    {
        co_return test->bookmarks.contains(bookmark) ? std::optional(test->bookmarks.value(bookmark)) : std::nullopt;
    }

    QString jobsPath() const { return UploadJobsFile::pathIn(dir.path()); }
    // The name comes from the size, so two calls with the same size give the same file. resize()
    // sets the length without writing content, which is enough where just the ranges are checked.
    QString file(qint64 size)
    {
        const QString path = dir.filePath(u"game-%1.mp4"_s.arg(size));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_TRUE(out.resize(size));
        return path;
    }
    // The id doubles as the video id, as in a job the queue makes itself (its id is v1 for video
    // v1). Jobs share the default address unless the test sets another.
    UploadJob storedJob(const QString& id, UploadJobState state, std::optional<QString> path, qint64 size = 1000)
    {
        UploadJob job;
        job.id = id;
        job.teamId = u"t1"_s;
        job.gameId = u"g1"_s;
        job.videoId = id;
        job.uploadUrl = server.url();
        job.fileName = u"game.mp4"_s;
        job.sizeBytes = size;
        job.filePath = path;
        job.state = state;
        job.createdAtMs = 100;
        return job;
    }
    void storeJobs(const QList<UploadJob>& jobs) { writeFile(jobsPath(), encodeJsonList(jobs)); }
    QJsonArray storedArray() const { return QJsonDocument::fromJson(readFile(jobsPath())).array(); }
    // An id that isn't listed yields the state of a default UploadJob, so a test for absence asks
    // job() directly.
    UploadJobState stateOf(const QString& id) { return manager().job(id).value_or(UploadJob()).state; }
    void load() { ASSERT_TRUE(testing_support::runTask(manager().ensureLoaded())); }

    QTemporaryDir dir;
    platform::FakeClock clock;
    cloud_test::ManualTimers timers;
    ScriptedUploadServer server;
    FakeUploadBackend backend;
    QHash<QString, QString> bookmarks;
    // Not owned, and null in the tests without users; FilmUploadUsersTest sets it before the queue
    // is built.
    platform::AuthService* auth = nullptr;
    // Declared last, so the queue is destroyed before the backend, server, timers and clock it
    // works with.
    std::unique_ptr<FilmUploadManager> m_manager;
};

TEST_F(FilmUploadManagerTest, AGameUploadIsAskedForStoredAndRunToTheEnd)
{
    // The first answer holds just 500 of the 1000 bytes, so the driver has to go on from byte 500;
    // the 201 ends the upload.
    server.script = {{308, "bytes=0-499"}, {201, {}}};
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.filePath = file(1000);
    upload.gameTitle = u"vs Eagles"_s;
    upload.modifiedMs = 77;
    upload.sizeBytes = 1000;
    upload.teamId = u"t1"_s;
    const auto job = testing_support::runTask(manager().enqueueGameUpload(upload));
    ASSERT_TRUE(job);
    // The returned job is a copy from the moment of queueing; by the time stateOf() looks, the
    // queue has already started it.
    EXPECT_EQ(job->state, UploadJobState::queued);
    EXPECT_EQ(job->id, u"v1"_s);
    EXPECT_EQ(job->gameId, QString());
    EXPECT_EQ(job->fingerprint, u"game.mp4-1000-77"_s);
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests.front().gameId, std::nullopt);
    EXPECT_EQ(backend.requests.front().toMap().value(u"assetType"_s), u"game"_s);
    EXPECT_FALSE(backend.requests.front().toMap().contains(u"gameId"_s));

    // Running: stored with every key, readable by the owner only.
    EXPECT_EQ(stateOf(u"v1"_s), UploadJobState::uploading);
    ASSERT_EQ(storedArray().size(), 1);
    EXPECT_EQ(storedArray().at(0).toObject().keys().size(), 20);
    const auto permissions = QFile::permissions(jobsPath());
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));

    ASSERT_TRUE(testing_support::waitUntil([&] { return stateOf(u"v1"_s) == UploadJobState::done; }));
    EXPECT_EQ(manager().job(u"v1"_s)->bytesSent, 1000);
    // A finished job leaves the jobs file yet stays in the queue's list, so it can still be shown
    // but doesn't come back at the next start.
    EXPECT_EQ(storedArray().size(), 0);
    EXPECT_EQ(manager().jobForGame(QString())->id, u"v1"_s);
}

TEST_F(FilmUploadManagerTest, ATakeJobIsNeverAGamesJob)
{
    backend.target = FilmUploadTarget{u"t1"_s, u"v2"_s, u"up2"_s, server.url(), u"k1"_s};
    server.script = {{0, {}, true}};
    FilmUploadManager::TakeUpload take;
    take.fileName = u"take.mp4"_s;
    take.filePath = file(10);
    take.title = u"Play 4"_s;
    take.order = 3;
    take.sizeBytes = 10;
    take.tapeId = u"tape1"_s;
    take.teamId = u"t1"_s;
    const auto job = testing_support::runTask(manager().enqueueTakeUpload(take));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->gameId, QString());
    EXPECT_EQ(job->takeId, u"k1"_s);
    EXPECT_EQ(job->tapeId, u"tape1"_s);
    EXPECT_EQ(job->bookmark, std::nullopt);
    // The take's gameId is empty like the one asked for, so a comparison of ids alone would match
    // it; a game upload without a game is found this way in the test above.
    EXPECT_EQ(manager().jobForGame(QString()), std::nullopt);
    const QVariantMap request = backend.requests.front().toMap();
    EXPECT_EQ(request.value(u"assetType"_s), u"take"_s);
    EXPECT_EQ(request.value(u"order"_s).toLongLong(), 3);
    EXPECT_EQ(request.value(u"tapeId"_s), u"tape1"_s);
    EXPECT_FALSE(request.contains(u"cutId"_s));
}

TEST_F(FilmUploadManagerTest, AFailedUploadAddressKeepsNothing)
{
    // The failure comes from asking for the address, before there is anywhere to send to, so
    // neither a job nor a request may exist afterwards.
    backend.failure = FilmUploadException(u"permission-denied"_s, u"nope"_s, std::nullopt);
    FilmUploadManager::GameUpload upload;
    upload.filePath = file(10);
    upload.sizeBytes = 10;
    auto enqueue = [](FilmUploadManager* m, FilmUploadManager::GameUpload u) -> QCoro::Task<void> { co_await m->enqueueGameUpload(u); };
    EXPECT_EQ(testing_support::runTask(testing_support::failureOf(enqueue(&manager(), upload))),
              u"Only coaches on this team can upload."_s);
    EXPECT_TRUE(manager().jobs().isEmpty());
    EXPECT_TRUE(server.received.empty());
}

TEST_F(FilmUploadManagerTest, InterruptedJobsComeBackPausedAndResumeFromWhatTheServiceHolds)
{
    UploadJob unknownState = storedJob(u"j5"_s, UploadJobState::queued, file(1000));
    unknownState.uploadUrl = server.url(u"five"_s);
    // An enum value can't express a state the queue doesn't know, so the text is replaced in the
    // JSON and the entry appended to the file by hand. The queue has to read it as paused.
    QJsonObject strange = unknownState.toJson();
    strange.insert(u"state"_s, u"sleeping"_s);
    storeJobs({storedJob(u"j1"_s, UploadJobState::uploading, file(1000)),
               storedJob(u"j2"_s, UploadJobState::failed, file(1000)),
               storedJob(u"j3"_s, UploadJobState::uploading, std::nullopt)});
    QJsonArray array = storedArray();
    array.append(strange);
    writeFile(jobsPath(), QJsonDocument(array).toJson());

    // The status questions: j1 holds 600 bytes, j5 holds everything.
    server.script = {{308, "bytes=0-599"}, {201, {}}};
    // An address of its own keeps j5's answer apart from j1's, as the two jobs may ask in either
    // order.
    server.scripts[u"five"_s] = {{200, {}}};
    QList<UploadJobState> afterLoad;
    // Read inside the signal, before the queue resumes the paused jobs and their states move on.
    QObject::connect(&manager(), &FilmUploadManager::loaded, &manager(), [&] {
        for (const QString& id : {u"j1"_s, u"j2"_s, u"j3"_s, u"j5"_s}) {
            afterLoad.append(stateOf(id));
        }
    });
    load();
    EXPECT_EQ(afterLoad, (QList<UploadJobState>{UploadJobState::paused, UploadJobState::failed, UploadJobState::paused,
                                                UploadJobState::paused}));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return stateOf(u"j1"_s) == UploadJobState::done && stateOf(u"j5"_s) == UploadJobState::done; }));
    QList<QByteArray> ranges;
    QList<QByteArray> fiveRanges;
    for (const auto& request : server.received) {
        (request.name == u"five"_s ? fiveRanges : ranges).append(request.contentRange);
    }
    // j1 asked and went on from byte 600; j5 was done without sending anything.
    EXPECT_EQ(ranges, (QList<QByteArray>{"bytes */1000", "bytes 600-999/1000"}));
    EXPECT_EQ(fiveRanges, (QList<QByteArray>{"bytes */1000"}));
    // A failed job waits for the user, and a paused one without a file has nothing to send, so
    // neither is resumed by loading.
    EXPECT_EQ(stateOf(u"j2"_s), UploadJobState::failed);
    EXPECT_EQ(stateOf(u"j3"_s), UploadJobState::paused);

    // A job without its file fails when the user resumes it; the question is asked first.
    server.script = {{308, {}}};
    ASSERT_TRUE(testing_support::runTask(manager().resume(u"j3"_s)));
    EXPECT_EQ(stateOf(u"j3"_s), UploadJobState::failed);
    EXPECT_EQ(manager().job(u"j3"_s)->error, u"no file path"_s);
}

// Two coaches share the computer: the queue follows whoever is signed in on the authentication
// service.
class FilmUploadUsersTest : public FilmUploadManagerTest {
protected:
    FilmUploadUsersTest()
    {
        platform::AuthService::Options options;
        options.dataDirectory = dir.filePath(u"auth"_s);
        options.clock = &clock;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        QString error;
        m_auth = platform::AuthService::open(options, &error);
        EXPECT_TRUE(m_auth) << error.toStdString();
        auth = m_auth.get();
        for (const QString& email : {u"a@example.com"_s, u"b@example.com"_s}) {
            const auto made = testing_support::runTask(auth->createUserWithEmailAndPassword(email, kPassword));
            EXPECT_TRUE(made);
            uids.append(made ? made->user.uid : QString());
        }
        signOut();
    }
    // Derived members go before those of the base, so without this the queue would outlive the
    // authentication service it points to.
    ~FilmUploadUsersTest() override { m_manager.reset(); }

    void signIn(const QString& email)
    {
        ASSERT_TRUE(testing_support::runTask(auth->signInWithEmailAndPassword(email, kPassword)));
    }
    void signOut() { ASSERT_TRUE(testing_support::runTask(auth->signOut())); }

    // Each job has an address named after its id, so the server's requests tell which job made
    // them. Without a uid the job belongs to nobody and is listed for everyone.
    UploadJob storedJobOf(const QString& id, std::optional<QString> uid)
    {
        UploadJob job = storedJob(id, UploadJobState::paused, file(1000));
        job.uploadUrl = server.url(id);
        job.uid = std::move(uid);
        return job;
    }
    // What the file says of the job, whoever it belongs to.
    QString storedState(const QString& id) const
    {
        // Reads the file because the queue hides other users' jobs; an id that isn't stored gives
        // an empty text.
        for (const QJsonValue& value : storedArray()) {
            if (value[u"id"_s].toString() == id) {
                return value[u"state"_s].toString();
            }
        }
        return QString();
    }
    QStringList listed()
    {
        QStringList ids;
        for (const UploadJob& job : manager().jobs()) {
            ids.append(job.id);
        }
        ids.sort();
        return ids;
    }
    bool asked(const QString& name) const
    {
        return std::any_of(server.received.begin(), server.received.end(),
                           [&](const auto& request) { return request.name == name; });
    }

    static inline const QString kPassword = u"Pass-word-1"_s;
    QStringList uids; // a@, b@
    std::unique_ptr<platform::AuthService> m_auth;
};

TEST_F(FilmUploadUsersTest, OnlyTheSignedInUsersJobsAreListedAndRunAndSigningOutPausesThem)
{
    storeJobs({storedJobOf(u"a"_s, uids[0]), storedJobOf(u"b"_s, uids[1]), storedJobOf(u"old"_s, std::nullopt)});
    // Every resume asks what the address holds (100 bytes) and then sends a chunk that hangs.
    for (const QString& name : {u"a"_s, u"b"_s, u"old"_s}) {
        // Two rounds of question and chunk, since a job may be resumed twice here: after loading
        // or signing in, and again when its user returns.
        server.scripts[name] = {{308, "bytes=0-99"}, {0, {}, true}, {308, "bytes=0-99"}, {0, {}, true}};
    }
    signIn(u"b@example.com"_s);
    load();
    EXPECT_EQ(listed(), (QStringList{u"b"_s, u"old"_s}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.held.size() == 2; }));
    EXPECT_EQ(stateOf(u"b"_s), UploadJobState::uploading);
    EXPECT_EQ(manager().job(u"a"_s), std::nullopt);
    EXPECT_FALSE(asked(u"a"_s));

    // B's new upload is B's.
    backend.target = FilmUploadTarget{u"t1"_s, u"new"_s, u"up-new"_s, server.url(u"new"_s), std::nullopt};
    // A fresh address needs no status question, so the first request is the chunk; the question
    // comes when B returns and the job resumes.
    server.scripts[u"new"_s] = {{0, {}, true}, {308, "bytes=0-99"}, {0, {}, true}};
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.filePath = file(1000);
    upload.sizeBytes = 1000;
    upload.teamId = u"t1"_s;
    const auto made = testing_support::runTask(manager().enqueueGameUpload(upload));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->uid, uids[1]);
    // The closing brace makes the test pin the uid as the last key of the stored object, and the
    // missing spaces pin the compact form.
    const QByteArray uidKey = "\"uid\":\"" + uids[1].toUtf8() + "\"}";
    EXPECT_TRUE(readFile(jobsPath()).contains(uidKey));
    // Its first chunk has reached the address (so no request of B's is still on its way there).
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.held.size() == 3; }));

    // Nobody signed in: B's transfers pause; the job of nobody keeps going; nothing of B's can be
    // touched.
    signOut();
    // The wait looks at the file, as job() no longer shows B's jobs once B has signed out.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return storedState(u"b"_s) == u"paused"_s && storedState(u"new"_s) == u"paused"_s; }));
    EXPECT_EQ(listed(), (QStringList{u"old"_s}));
    EXPECT_EQ(storedState(u"old"_s), u"uploading"_s);
    // For an id of another user both calls end without an error and without an effect: the job
    // stays paused and its video isn't deleted.
    ASSERT_TRUE(testing_support::runTask(manager().cancel(u"b"_s)));
    ASSERT_TRUE(testing_support::runTask(manager().resume(u"b"_s)));
    EXPECT_EQ(storedState(u"b"_s), u"paused"_s);
    EXPECT_TRUE(backend.deleted.isEmpty());

    // A signs in: A's paused job is listed and resumes as at start-up; B's stay paused.
    const std::size_t before = server.received.size();
    signIn(u"a@example.com"_s);
    EXPECT_EQ(listed(), (QStringList{u"a"_s, u"old"_s}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return stateOf(u"a"_s) == UploadJobState::uploading; }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked(u"a"_s); }));
    // The job of nobody never stopped, so it sends nothing new, and what arrives after the sign-in
    // can come from A's job alone.
    for (std::size_t i = before; i < server.received.size(); ++i) {
        EXPECT_EQ(server.received[i].name, u"a"_s);
    }
    EXPECT_EQ(storedState(u"b"_s), u"paused"_s);

    // B again: B's jobs come back to the list and resume.
    signOut();
    signIn(u"b@example.com"_s);
    EXPECT_EQ(listed(), (QStringList{u"b"_s, u"new"_s, u"old"_s}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return stateOf(u"b"_s) == UploadJobState::uploading; }));
    EXPECT_EQ(storedState(u"a"_s), u"paused"_s);
}

TEST_F(FilmUploadManagerTest, AJobOfSizeZeroAlwaysStartsAgain)
{
    // The stored size is 0 while the file has 10 bytes. A 200 to the status question would mean
    // finished for another job, as for j5 above, but here the file is sent from byte 0 with its
    // real size.
    UploadJob zero = storedJob(u"z"_s, UploadJobState::paused, file(10), 0);
    zero.bytesSent = 0;
    storeJobs({zero});
    server.script = {{200, {}}, {201, {}}};
    load();
    ASSERT_TRUE(testing_support::waitUntil([&] { return stateOf(u"z"_s) == UploadJobState::done; }));
    ASSERT_EQ(server.received.size(), 2u);
    EXPECT_EQ(server.received.at(1).contentRange, "bytes 0-9/10");
}

TEST_F(FilmUploadManagerTest, ADamagedJobsFileIsKeptAsideAndReportedNeverOverwritten)
{
    storeJobs({storedJob(u"j1"_s, UploadJobState::failed, file(1000)), storedJob(u"j2"_s, UploadJobState::failed, file(1000))});
    QJsonArray array = storedArray();
    // Entry 2, counted from zero, is no object. Reading stops there, so j1 and j2 are kept and j4
    // behind it isn't loaded although it is whole.
    array.append(u"garbage"_s);
    array.append(storedJob(u"j4"_s, UploadJobState::failed, file(1000)).toJson());
    const QByteArray damaged = QJsonDocument(array).toJson();
    writeFile(jobsPath(), damaged);

    testing_support::LogCapture log;
    load();
    EXPECT_EQ(manager().jobs().size(), 2);
    ASSERT_TRUE(manager().loadProblem().has_value());
    EXPECT_EQ(*manager().loadProblem(), u"[2]: not an object"_s);
    const QStringList aside = QDir(QFileInfo(jobsPath()).absolutePath()).entryList({u"jobs.damaged-*.json"_s});
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = QFileInfo(jobsPath()).absoluteDir().filePath(aside.first());
    EXPECT_EQ(readFile(asidePath), damaged);
    EXPECT_TRUE(log.contains(u"[FilmUploadManager] jobs.json could not be read whole ([2]: not an object); kept as "_s + asidePath));

    // Dismissing rewrites jobs.json with the one job left, so j4 then exists in the kept copy
    // alone.
    ASSERT_TRUE(testing_support::runTask(manager().dismiss(u"j1"_s)));
    EXPECT_EQ(storedArray().size(), 1);
    EXPECT_EQ(readFile(asidePath), damaged);
}

TEST_F(FilmUploadManagerTest, CancellingDeletesTheVideoOnlyOfAnUnfinishedJobOfItsOwn)
{
    UploadJob done = storedJob(u"done"_s, UploadJobState::done, file(10));
    UploadJob failed = storedJob(u"failed"_s, UploadJobState::failed, file(10));
    UploadJob linked = storedJob(u"linked"_s, UploadJobState::failed, file(10));
    linked.uploadToken = u"tok"_s;
    UploadJob noVideo = storedJob(u"novideo"_s, UploadJobState::failed, file(10));
    noVideo.videoId.clear();
    storeJobs({done, failed, linked, noVideo});
    load();
    // Of the five ids, one leads to a deletion: done has finished, linked carries an upload token,
    // novideo has no video id and unknown isn't in the queue. The four stored jobs leave the list
    // all the same.
    for (const QString& id : {u"done"_s, u"failed"_s, u"linked"_s, u"novideo"_s, u"unknown"_s}) {
        ASSERT_TRUE(testing_support::runTask(manager().cancel(id)));
    }
    EXPECT_EQ(backend.deleted, QStringList{u"t1/failed"_s});
    EXPECT_TRUE(manager().jobs().isEmpty());
    EXPECT_EQ(storedArray().size(), 0);
}

TEST_F(FilmUploadManagerTest, AResumeThatMeetsACancelStartsNothing)
{
    storeJobs({storedJob(u"j1"_s, UploadJobState::failed, file(1000))});
    load();
    server.script = {{0, {}, true}};
    // The resume is started and left waiting on its status question, whose answer the test holds
    // back until the cancel has gone through. When it arrives, the resume finds its job gone, ends
    // without an error and sends no chunk: one request in all.
    auto resume = manager().resume(u"j1"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.held.size() == 1; }));
    ASSERT_TRUE(testing_support::runTask(manager().cancel(u"j1"_s)));
    server.held.front().send(308, {}, {{"Range", "bytes=0-99"}});
    ASSERT_TRUE(testing_support::runTask(std::move(resume)));
    EXPECT_EQ(manager().job(u"j1"_s), std::nullopt);
    EXPECT_EQ(server.received.size(), 1u);
}

TEST_F(FilmUploadManagerTest, AReferencedFileIsReopenedOrTheJobFails)
{
    bookmarks.insert(u"ref-ok"_s, file(10));
    // The stored path is stale on purpose, so the upload can succeed only through the bookmark.
    UploadJob reachable = storedJob(u"a"_s, UploadJobState::failed, u"/old/path.mp4"_s, 10);
    reachable.bookmark = u"ref-ok"_s;
    UploadJob lost = storedJob(u"b"_s, UploadJobState::failed, u"/old/path.mp4"_s, 10);
    lost.bookmark = u"ref-gone"_s;
    storeJobs({reachable, lost});
    load();
    // Question and chunk for a, then the question for b, which is asked before the missing file is
    // noticed.
    server.script = {{308, {}}, {201, {}}, {308, {}}};
    ASSERT_TRUE(testing_support::runTask(manager().resume(u"a"_s)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return stateOf(u"a"_s) == UploadJobState::done; }));
    ASSERT_TRUE(testing_support::runTask(manager().resume(u"b"_s)));
    EXPECT_EQ(stateOf(u"b"_s), UploadJobState::failed);
    EXPECT_EQ(manager().job(u"b"_s)->error, u"The file isn't available — is the drive it's on connected?"_s);
}

class FilmUploadQueueRulesTest : public ::testing::Test {
protected:
    // Brings j1 to a running state for each test. It is stored as failed so that loading doesn't
    // start it, and the explicit resume() then makes exactly one start.
    FilmUploadQueueRulesTest()
    {
        auto owned = std::make_unique<HandDriver>();
        driver = owned.get();
        UploadJob job;
        job.id = u"j1"_s;
        job.filePath = u"/f.mp4"_s;
        job.sizeBytes = 1000;
        job.state = UploadJobState::failed;
        driver->stored = {job};
        FilmUploadManager::Options options;
        options.clock = &clock;
        options.timers = timers.factory();
        manager = std::make_unique<FilmUploadManager>(std::move(owned), backend, options);
        EXPECT_TRUE(testing_support::runTask(manager->ensureLoaded()));
        EXPECT_TRUE(testing_support::runTask(manager->resume(u"j1"_s)));
    }

    platform::FakeClock clock;
    cloud_test::ManualTimers timers;
    FakeUploadBackend backend;
    HandDriver* driver = nullptr;
    std::unique_ptr<FilmUploadManager> manager;
};

TEST_F(FilmUploadQueueRulesTest, ProgressIsStoredAtMostEveryThreeSeconds)
{
    QSignalSpy changed(manager.get(), &FilmUploadManager::changed);
    // Drops whatever the resume in the constructor saved, so that the count covers progress alone.
    driver->saves.clear();
    driver->progress(u"j1"_s, 100);
    driver->progress(u"j1"_s, 300);
    driver->progress(u"j1"_s, 200); // older than what is known: ignored
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(manager->job(u"j1"_s)->bytesSent, 300);
    EXPECT_TRUE(driver->saves.isEmpty());
    timers.advanceAll(2999);
    EXPECT_TRUE(driver->saves.isEmpty());
    // The first report starts the three seconds and later ones don't restart them: 400 arrives at
    // 2999 ms and is what the single save at 3000 ms holds.
    driver->progress(u"j1"_s, 400);
    timers.advanceAll(1);
    ASSERT_EQ(driver->saves.size(), 1);
    EXPECT_EQ(driver->saves.first().bytesSent, 400);
    EXPECT_EQ(driver->saves.first().state, UploadJobState::uploading);
}

TEST_F(FilmUploadQueueRulesTest, LateReportsOfAStoppedRunChangeNothing)
{
    ASSERT_TRUE(testing_support::runTask(manager->pause(u"j1"_s)));
    QSignalSpy changed(manager.get(), &FilmUploadManager::changed);
    // A run can report once more after it was stopped, and such a report must neither move the
    // offset nor signal a change. The same holds for an id the queue doesn't know.
    driver->progress(u"j1"_s, 500);
    driver->progress(u"nobody"_s, 500);
    EXPECT_EQ(manager->job(u"j1"_s)->state, UploadJobState::paused);
    EXPECT_EQ(manager->job(u"j1"_s)->bytesSent, 0);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(testing_support::runTask(manager->dismiss(u"j1"_s)));
    // After dismiss(), an end or a failure reported late must not bring the job back.
    driver->done(u"j1"_s);
    driver->failed(u"j1"_s, u"late"_s, 10);
    EXPECT_TRUE(manager->jobs().isEmpty());
}

TEST_F(FilmUploadQueueRulesTest, AFailureKeepsTheLargestOffsetKnown)
{
    driver->progress(u"j1"_s, 700);
    // The failure brings the offset 400, below the 700 already reported, and the larger one stays:
    // max(700, 400) = 700.
    driver->failed(u"j1"_s, u"Upload failed: server responded 500."_s, 400);
    const UploadJob job = *manager->job(u"j1"_s);
    EXPECT_EQ(job.state, UploadJobState::failed);
    EXPECT_EQ(job.bytesSent, 700);
    EXPECT_EQ(job.error, u"Upload failed: server responded 500."_s);
    ASSERT_TRUE(testing_support::runTask(manager->resume(u"j1"_s)));
    EXPECT_EQ(manager->job(u"j1"_s)->error, std::nullopt);
    EXPECT_EQ(driver->starts, (QStringList{u"j1"_s, u"j1"_s}));
}

// A driver whose one chosen operation waits until the test lets it go. Its gate is shared with the
// test, so that an operation still waiting when the queue (and with it the driver) goes resumes
// without touching either.
class GatedUploadDriver final : public FilmUploadDriver {
public:
    enum class Step { loadJobs, cancel };

    // `waiting` tells the test that an operation has reached the gate; opening it earlier would be
    // a signal that nobody hears.
    struct Gate {
        WriteGate opened;
        int waiting = 0;
    };

    GatedUploadDriver(Step held, std::shared_ptr<Gate> gate, QList<UploadJob> stored)
        : m_held(held), m_gate(std::move(gate)), m_stored(std::move(stored))
    {
    }

    void setListeners(DoneListener, FailedListener, ProgressListener) override {}
    QCoro::Task<QList<UploadJob>> loadJobs() override
    {
        // Copied before the wait, because the driver may be gone when the coroutine goes on and
        // then no member can be read.
        QList<UploadJob> stored = m_stored;
        co_await pass(m_held == Step::loadJobs ? m_gate : nullptr);
        co_return stored;
    }
    QCoro::Task<QHash<QString, NativeStatus>> nativeStatus() override { co_return QHash<QString, NativeStatus>(); }
    QCoro::Task<void> saveJob(UploadJob) override { co_return; }
    QCoro::Task<void> deleteJob(UploadJob) override { co_return; }
    QCoro::Task<void> start(UploadJob) override { co_return; }
    QCoro::Task<void> pause(UploadJob) override { co_return; }
    QCoro::Task<void> cancel(UploadJob) override { co_await pass(m_held == Step::cancel ? m_gate : nullptr); }
    QCoro::Task<std::optional<qint64>> queryCommittedOffset(UploadJob) override { co_return std::nullopt; }

private:
    // Static and with the gate held by value, so the waiting coroutine keeps the gate alive
    // without the driver. A null gate lets the operation through at once.
    static QCoro::Task<void> pass(std::shared_ptr<Gate> gate)
    {
        if (gate) {
            ++gate->waiting;
            co_await qCoro(&gate->opened, &WriteGate::opened);
            --gate->waiting;
        }
    }

    Step m_held;
    std::shared_ptr<Gate> m_gate;
    QList<UploadJob> m_stored;
};

// How a task the test does not await ended.
struct Outcome {
    bool done = false;
    QString failure;
};

QCoro::Task<void> recordOutcome(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    // The text is written before the flag, so whoever sees `done` can read the failure.
    outcome->failure = co_await testing_support::failureOf(std::move(task));
    outcome->done = true;
}

QCoro::Task<void> enqueueIgnoringJob(FilmUploadManager* manager, FilmUploadManager::GameUpload upload)
{
    // Drops the job from the result, so that the call fits a table of tasks without a value.
    co_await manager->enqueueGameUpload(std::move(upload));
}

// The queue dropped (the application closing) while one of its operations waits on the driver:
// the operation ends at its next step without touching the queue or its driver, and fails when
// its caller waits for a job.
TEST(FilmUploadQueueLifetimeTest, AnOperationWaitingWhenTheQueueGoesEndsWithoutIt)
{
    using Step = GatedUploadDriver::Step;
    // It has no file path, so loading leaves it paused, as with j3 above, and doesn't start it on
    // its own.
    UploadJob paused;
    paused.id = u"j1"_s;
    paused.teamId = u"t1"_s;
    paused.videoId = u"j1"_s;
    paused.fileName = u"game.mp4"_s;
    paused.sizeBytes = 10;
    paused.state = UploadJobState::paused;
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.sizeBytes = 10;
    upload.teamId = u"t1"_s;
    const struct {
        const char* what;
        Step held;
        std::function<QCoro::Task<void>(FilmUploadManager&)> start;
        QString failure;
    } cases[] = {
        {"reading the stored jobs", Step::loadJobs, [](FilmUploadManager& m) { return m.ensureLoaded(); }, QString()},
        {"asking for an upload address once loaded", Step::loadJobs,
         [upload](FilmUploadManager& m) { return enqueueIgnoringJob(&m, upload); }, u"the upload queue is gone"_s},
        {"cancelling a job", Step::cancel, [](FilmUploadManager& m) { return m.cancel(u"j1"_s); }, QString()},
        {"dismissing a job", Step::cancel, [](FilmUploadManager& m) { return m.dismiss(u"j1"_s); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUploadBackend backend;
        auto gate = std::make_shared<GatedUploadDriver::Gate>();
        auto manager = std::make_unique<FilmUploadManager>(
            std::make_unique<GatedUploadDriver>(c.held, gate, QList<UploadJob>{paused}), backend);
        // Cancelling and dismissing need j1 in the queue, so it is loaded first; in the other
        // cases loading is itself what waits.
        if (c.held != Step::loadJobs) {
            ASSERT_TRUE(testing_support::runTask(manager->ensureLoaded()));
        }
        auto outcome = std::make_shared<Outcome>();
        auto running = recordOutcome(c.start(*manager), outcome);
        ASSERT_TRUE(testing_support::waitUntil([&] { return gate->waiting == 1; }));

        // Queue and driver go here while the operation is still suspended; the gate survives, as
        // the test and the coroutine share it.
        manager.reset();
        emit gate->opened.opened();
        ASSERT_TRUE(testing_support::waitUntil([&] { return outcome->done; }));
        // Gives anything still queued the chance to run, so the empty backend lists show that no
        // late call was made.
        testing_support::runUntilIdle();
        EXPECT_EQ(outcome->failure, c.failure);
        EXPECT_TRUE(backend.requests.empty());
        EXPECT_TRUE(backend.deleted.isEmpty());
    }
}

} // namespace

// A text the jobs file could not keep as it is (a lone surrogate) refuses the upload before the
// upload address is asked for or anything is stored; any other text is kept exactly.
TEST_F(FilmUploadManagerTest, AnUploadWithATextThatCannotBeKeptIsRefusedBeforeAnythingHappens)
{
    server.script = {{0, {}, true}};
    load();
    int round = 0;
    for (const testing_support::SampleText& sample : testing_support::sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // A new video id per round gives each accepted text a job of its own, since the id of the
        // job is the video's.
        const QString videoId = u"v%1"_s.arg(++round);
        backend.target = FilmUploadTarget{u"t1"_s, videoId, u"up%1"_s.arg(round), server.url(), std::nullopt};
        const auto jobsBefore = manager().jobs().size();
        const auto before = backend.requests.size();
        const QByteArray stored = readFile(jobsPath());
        FilmUploadManager::GameUpload upload;
        upload.fileName = u"game.mp4"_s;
        upload.filePath = file(10);
        upload.gameTitle = sample.text;
        upload.modifiedMs = 77;
        upload.sizeBytes = 10;
        upload.teamId = u"t1"_s;
        auto enqueue = [](FilmUploadManager& queue, FilmUploadManager::GameUpload game) -> QCoro::Task<void> {
            co_await queue.enqueueGameUpload(std::move(game));
        };
        // An empty text means success and "?" that the task gave no result, which fits neither
        // branch below, so a hang can't pass as a refusal.
        const QString failure =
            testing_support::runTask(testing_support::failureOf(enqueue(manager(), upload))).value_or(u"?"_s);
        if (sample.wellFormed) {
            EXPECT_EQ(failure, QString());
            EXPECT_EQ(backend.requests.size(), before + 1);
            ASSERT_TRUE(manager().job(videoId));
            EXPECT_EQ(manager().job(videoId)->gameTitle, sample.text);
        } else {
            EXPECT_TRUE(failure.contains(u"lone surrogate"_s)) << failure.toStdString();
            EXPECT_EQ(backend.requests.size(), before);
            EXPECT_EQ(readFile(jobsPath()), stored);
            EXPECT_EQ(manager().jobs().size(), jobsBefore);
        }
    }
}
