// The upload queue against the real video service of the embedded backend: what goes over the
// wire, a queue killed in the middle of an upload, and a player asking for an address.

#include <app/services/film_mobile_upload.h>
#include <app/services/film_games_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/upload_jobs_file.h>

#include <platform/auth/auth_service.h>
#include <platform/video/video_service.h>

#include <tests/app/services/upload_test_support.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/test_support.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Two full chunks of 8388608 bytes and a rest of 3222784, so a transfer has a first, a middle and
// a short last chunk.
constexpr qint64 kFileBytes = 20'000'000;
const QString kTeam = u"team1"_s;

// A file whose bytes tell their own position, so that a misplaced chunk shows.
QString makeSource(const QString& path, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, Qt::Uninitialized);
    // For 20000000 bytes the loop runs 20 times: 19 full blocks make 19922944 bytes, and the last
    // pass writes the remaining 77056.
    for (qint64 written = 0; written < size; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); i += 8) {
            // The factor is odd, so modulo 2^64 different positions give different words; a chunk
            // stored at the wrong offset therefore changes the file's hash.
            const quint64 position = static_cast<quint64>(written + i) * 0x9E3779B97F4A7C15ull;
            memcpy(block.data() + i, &position, 8);
        }
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return path;
}

// Streams the file through the hash instead of reading it into memory. An unreadable file gives an
// empty array, which the waits on `received` below take as not arrived yet.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// Two managers made on the same data directory work on the same jobs file, which is how the crash
// test hands the queue from the dead child to the next start. Callers declare the backend before
// the manager, so the manager is destroyed first.
std::unique_ptr<FilmUploadManager> makeManager(const QString& dataDirectory, FilmUploadBackend& backend,
                                               std::function<void(const QString&, const QString&)> log = {})
{
    IoFilmUploadDriver::Options options;
    options.jobsFilePath = UploadJobsFile::pathIn(dataDirectory);
    options.log = std::move(log);
    return std::make_unique<FilmUploadManager>(std::make_unique<IoFilmUploadDriver>(options), backend);
}

// The application side in a process of its own: it enqueues the upload the parent prepared and
// kills itself, hard, as soon as the first chunk is acknowledged (before the second is sent).
TEST(FilmUploadCrashChild, DISABLED_UploadsUntilKilled)
{
    const QString dataDirectory = qEnvironmentVariable("GRIDWRIGHT_CHILD_DATA");
    // The crash test passes --gtest_also_run_disabled_tests, and anybody else who does so gets
    // here without the variables; skipping then keeps such a run from failing.
    if (dataDirectory.isEmpty()) {
        GTEST_SKIP() << "started only by the crash test";
    }
    // The parent has already obtained the upload address as a coach, so a fake that hands this
    // target back is enough and the child needs no sign-in.
    upload_testing::FakeUploadBackend backend;
    backend.target = FilmUploadTarget{kTeam, qEnvironmentVariable("GRIDWRIGHT_CHILD_VIDEO"),
                                      qEnvironmentVariable("GRIDWRIGHT_CHILD_UPLOAD"),
                                      qEnvironmentVariable("GRIDWRIGHT_CHILD_URL"), std::nullopt};
    auto manager = makeManager(dataDirectory, backend);
    // SIGKILL can't be caught, so no destructor runs and nothing is flushed: the next start finds
    // just what the queue had already stored. The empty check comes first because first() on an
    // empty list is not allowed.
    QObject::connect(manager.get(), &FilmUploadManager::changed, manager.get(), [&manager] {
        const QList<UploadJob> jobs = manager->jobs();
        if (!jobs.isEmpty() && jobs.first().bytesSent >= FilmMobileUpload::kChunkSize) {
            ::kill(::getpid(), SIGKILL);
        }
    });
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.filePath = qEnvironmentVariable("GRIDWRIGHT_CHILD_FILE");
    upload.gameId = u"g1"_s;
    upload.gameTitle = u"vs Eagles"_s;
    upload.sizeBytes = kFileBytes;
    upload.teamId = kTeam;
    // The returned task is not awaited; the wait below runs the event loop that carries it. Its
    // condition never holds, so leaving it after 120 seconds means that the kill didn't happen.
    manager->enqueueGameUpload(upload);
    testing_support::waitUntil([] { return false; }, 120000);
    FAIL() << "the first chunk was never acknowledged";
}

class FilmUploadAcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_unique<video_testing::VideoBackend>(dir.filePath(u"backend"_s));
        backend->seedTeam(kTeam, u"owner"_s, {{u"coach"_s, u"coach"_s}});
        source = makeSource(dir.filePath(u"game.mp4"_s), kFileBytes);
    }

    // Signs a user in on the backend's own authentication, with a member document of that role.
    void signInAs(const QString& role)
    {
        const auto credential = testing_support::runTask(backend->app().auth().signInAnonymously());
        ASSERT_TRUE(credential.has_value());
        backend->setDocument(u"teams/"_s + kTeam + u"/members/"_s + credential->user.uid, {{u"role"_s, role}});
    }

    // Declared first and so destroyed last, after the backend that keeps its data in a folder of
    // it.
    QTemporaryDir dir;
    std::unique_ptr<video_testing::VideoBackend> backend;
    QString source;
};

TEST_F(FilmUploadAcceptanceTest, TwentyMillionBytesGoInThreeChunksAndArriveWhole)
{
    signInAs(u"coach"_s);
    FilmGamesService games(backend->app());
    QList<QByteArray> ranges;
    QObject::connect(&backend->video(), &platform::VideoService::uploadAnswered, &backend->video(),
                     [&ranges](const QString&, const QByteArray& range, int) { ranges.append(range); });
    QByteArray received;
    QObject::connect(&backend->video(), &platform::VideoService::uploadReceived, &backend->video(),
                     [&received](const QString&, const QString& path) { received = sha256Of(path); });

    auto manager = makeManager(dir.filePath(u"app"_s), games);
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.filePath = source;
    upload.gameTitle = u"vs Eagles"_s;
    upload.sizeBytes = kFileBytes;
    upload.teamId = kTeam;
    const auto job = testing_support::runTask(manager->enqueueGameUpload(upload), 30000);
    ASSERT_TRUE(job);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return manager->job(job->id) && manager->job(job->id)->state == UploadJobState::done; }, 60000));
    // The backend's notes of the last chunk come through its own event queue, which the client's
    // answer may overtake.
    EXPECT_TRUE(testing_support::waitUntil([&] { return ranges.size() >= 3 && !received.isEmpty(); }));
    // Ranges count from zero and include their last byte: 0-8388607 is 8388608 bytes, and
    // 16777216-19999999 is the rest of 3222784.
    EXPECT_EQ(ranges, (QList<QByteArray>{"bytes 0-8388607/20000000", "bytes 8388608-16777215/20000000",
                                         "bytes 16777216-19999999/20000000"}));
    EXPECT_EQ(received, sha256Of(source));
    EXPECT_EQ(backend->document(u"teams/"_s + kTeam + u"/videos/"_s + job->videoId).value(u"fileName"_s), u"game.mp4"_s);
}

TEST_F(FilmUploadAcceptanceTest, AQueueKilledAfterTheFirstChunkResumesThereByItself)
{
    // The test process, not the child, makes the address, so that it can pass it on through the
    // environment and later ask that same address what arrived.
    const auto made = backend->call(u"createFilmUploadUrl"_s,
                                    {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"game.mp4"_s}, {u"sizeBytes"_s, kFileBytes},
                                     {u"teamId"_s, kTeam}, {u"title"_s, u"vs Eagles"_s}, {u"gameId"_s, u"g1"_s}},
                                    u"coach"_s);
    ASSERT_TRUE(made.result);
    const QString appData = dir.filePath(u"app"_s);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GRIDWRIGHT_CHILD_DATA"_s, appData);
    environment.insert(u"GRIDWRIGHT_CHILD_VIDEO"_s, made.result->value(u"videoId"_s).toString());
    environment.insert(u"GRIDWRIGHT_CHILD_UPLOAD"_s, made.result->value(u"uploadId"_s).toString());
    environment.insert(u"GRIDWRIGHT_CHILD_URL"_s, made.result->value(u"uploadUrl"_s).toString());
    environment.insert(u"GRIDWRIGHT_CHILD_FILE"_s, source);
    child.setProcessEnvironment(environment);
    // stderr goes straight through to this process's own, while stdout stays captured so that the
    // assertion on the exit status can print it.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same test program, narrowed to one test; the second flag is needed because
    // the DISABLED_ prefix keeps that test out of a normal run.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=FilmUploadCrashChild.DISABLED_UploadsUntilKilled"_s, u"--gtest_also_run_disabled_tests"_s});
    ASSERT_TRUE(child.waitForStarted());
    // The backend lives here and must keep serving while the child uploads.
    ASSERT_TRUE(testing_support::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().constData();

    // The service holds the first chunk alone.
    QNetworkAccessManager network;
    const QUrl address(made.result->value(u"uploadUrl"_s).toString());
    // A PUT without a body and with `*` in place of a range asks what is held and stores nothing.
    // The 308 says unfinished, and a Range ending at 8388607 means 8388608 bytes.
    const auto held = video_testing::httpSend(network, "PUT", address, {{"Content-Range", "bytes */20000000"}});
    EXPECT_EQ(held.status, 308);
    EXPECT_EQ(held.header("Range"), "bytes=0-8388607");

    // The next start: the job comes back paused, then goes on by itself from byte 8388608.
    upload_testing::FakeUploadBackend unused;
    QStringList puts;
    // The log lines starting with PUT show which ranges this start sends. The fake backend gets no
    // target, since the stored job brings its address with it.
    auto manager = makeManager(appData, unused, [&puts](const QString&, const QString& line) {
        if (line.startsWith(u"PUT "_s)) {
            puts.append(line);
        }
    });
    std::optional<UploadJob> onLoad;
    // The job is copied inside the signal because the queue resumes it by itself afterwards, and a
    // look after ensureLoaded() could already find it uploading.
    QObject::connect(manager.get(), &FilmUploadManager::loaded, manager.get(),
                     [&] { onLoad = manager->jobs().value(0); });
    QByteArray received;
    QObject::connect(&backend->video(), &platform::VideoService::uploadReceived, &backend->video(),
                     [&received](const QString&, const QString& path) { received = sha256Of(path); });
    ASSERT_TRUE(testing_support::runTask(manager->ensureLoaded()));
    ASSERT_TRUE(onLoad.has_value());
    EXPECT_EQ(onLoad->state, UploadJobState::paused);
    EXPECT_EQ(onLoad->bytesSent, 8388608);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !manager->jobs().isEmpty() && manager->jobs().first().state == UploadJobState::done; }, 60000));
    ASSERT_FALSE(puts.isEmpty());
    EXPECT_EQ(puts.first(), u"PUT bytes 8388608-16777215/20000000 (attempt 1)"_s);
    // One put for each chunk still missing; a third would mean that something was sent again.
    EXPECT_EQ(puts.size(), 2);
    // The backend's note of the whole file comes through its own event queue (see above).
    ASSERT_TRUE(testing_support::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, sha256Of(source));
}

TEST_F(FilmUploadAcceptanceTest, APlayerAskingForAnUploadAddressIsToldOnlyCoachesCanUpload)
{
    signInAs(u"player"_s);
    FilmGamesService games(backend->app());
    auto manager = makeManager(dir.filePath(u"app"_s), games);
    FilmUploadManager::GameUpload upload;
    upload.fileName = u"game.mp4"_s;
    upload.filePath = source;
    upload.sizeBytes = kFileBytes;
    upload.teamId = kTeam;
    // The user's message alone doesn't show the code, so the wrapper joins both into one text for
    // failureOf(). It captures nothing and takes its arguments by value, so they live in the
    // coroutine for as long as it runs.
    auto enqueue = [](FilmUploadManager* m, FilmUploadManager::GameUpload u) -> QCoro::Task<void> {
        try {
            co_await m->enqueueGameUpload(u);
        } catch (const FilmUploadException& error) {
            throw std::runtime_error(QString(error.code() + u" | "_s + error.userMessage()).toStdString());
        }
    };
    EXPECT_EQ(testing_support::runTask(testing_support::failureOf(enqueue(manager.get(), upload))),
              u"permission-denied | Only coaches on this team can upload."_s);
    EXPECT_TRUE(manager->jobs().isEmpty());
}

} // namespace
