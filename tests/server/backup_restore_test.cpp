// The README's backup and restore of a team server, run against an instance that serves (and takes
// commits and chunks of film) while it is backed up: `pg_dump -Fc` of its database, then its data
// folder and its media folder; restored with `pg_restore` into an empty database and empty
// folders, and started. The database belongs to a role of its own that is no superuser, as the
// README sets it up.

#include "commit_load.h"
#include "film_upload_client.h"
#include "server_process.h"
#include "server_test_support.h"

#include <tests/support/postgres_test_cluster.h>
#include <tests/support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;
using server_testing::HttpsClient;
using server_testing::ListenClient;
using server_testing::Reply;
using server_testing::ServerProcess;

namespace {

constexpr const char* kOperatorRole = "gridwright_operator";
constexpr qint64 kChunkBytes = 8 * 1024 * 1024;
const QString kTeam = u"team1"_s;
const QString kCoachPassword = u"Zebra-Quartz-9051"_s;
const QString kPlayerPassword = u"Harbor-Lantern-4410"_s;

// Documents the coach has before the backup; GRIDWRIGHT_BACKUP_DOCUMENTS asks for more (the
// figures printed then are the backup's and the restore's times at that size).
int seededDocumentCount()
{
    const int asked = qEnvironmentVariableIntValue("GRIDWRIGHT_BACKUP_DOCUMENTS");
    return asked > 0 ? asked : 300;
}

QString postgresTool(const QString& name)
{
    const QString packaged = u"/usr/lib/postgresql/15/bin/"_s + name;
    return QFileInfo(packaged).isExecutable() ? packaged : QStandardPaths::findExecutable(name);
}

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
    qint64 elapsedMs = 0;
};

// Runs the program to its end; standard input from `input` and standard output to `output` when
// they are named (a shell's "< file" and "> file").
ToolRun runTool(const QString& program, const QStringList& arguments, const QString& input = {},
                const QString& output = {})
{
    QProcess process;
    process.setProcessChannelMode(output.isEmpty() ? QProcess::MergedChannels : QProcess::SeparateChannels);
    if (!input.isEmpty()) {
        process.setStandardInputFile(input);
    }
    if (!output.isEmpty()) {
        process.setStandardOutputFile(output);
    }
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.elapsedMs = timer.elapsed();
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

QString documentRoute(const QString& path)
{
    return u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

QJsonObject notesQuery(const QString& uid)
{
    return {{u"collection"_s, u"users/%1/notes"_s.arg(uid)}};
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
            GTEST_SKIP() << error.toStdString();
        }
        for (const QString& tool : {u"pg_dump"_s, u"pg_restore"_s}) {
            if (postgresTool(tool).isEmpty()) {
                GTEST_SKIP() << tool.toStdString() << " is not installed (postgresql-client-15)";
            }
        }
        m_cluster = testing_support::PostgresTestCluster::shared(&error);
        ASSERT_TRUE(m_cluster) << error.toStdString();
        ASSERT_TRUE(m_cluster->execute(
            u"postgres"_s,
            u"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN CREATE ROLE %1 LOGIN; "
            "END IF; END $$"_s.arg(QString::fromLatin1(kOperatorRole)),
            &error))
            << error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
    }

    // A new empty database owned by the operator's role (createdb -O); its connection string as
    // that role.
    QString emptyDatabase(const QString& purpose)
    {
        static int made = 0;
        // Unique across runs on one cluster (a repeated run finds the last one's databases).
        const QString name = u"backup_%1_%2_%3"_s.arg(QCoreApplication::applicationPid()).arg(++made).arg(purpose);
        QString error;
        EXPECT_TRUE(m_cluster->execute(u"postgres"_s,
                                       u"CREATE DATABASE %1 OWNER %2 TEMPLATE template0"_s.arg(
                                           name, QString::fromLatin1(kOperatorRole)),
                                       &error))
            << error.toStdString();
        return m_cluster->connectionString(name).replace(u"user=postgres"_s,
                                                         u"user="_s + QString::fromLatin1(kOperatorRole));
    }

    QString startOn(ServerProcess& instance, const QString& connection, const QString& dataFolder,
                    const QString& mediaFolder, const QString& name)
    {
        server_testing::TestDatabase database{name, connection};
        QJsonObject config = server_testing::programConfig(database, dataFolder);
        config.insert(u"mediaFolder"_s, mediaFolder);
        return instance.start(server_testing::writeProgramConfig(config, m_folder.filePath(name + u".json"_s)));
    }

    testing_support::PostgresTestCluster* m_cluster = nullptr;
    QTemporaryDir m_folder;
};

struct Session {
    QString uid;
    QString accessToken;
    QString refreshToken;
};

Session sessionOf(const Reply& reply)
{
    return {reply.json.value(u"uid"_s).toString(), reply.json.value(u"accessToken"_s).toString(),
            reply.json.value(u"refreshToken"_s).toString()};
}

// What is wrong with the notes restored: a commit of the load torn (one of its two documents
// without the other), or one acknowledged before the backup began missing or not as acknowledged.
QStringList loadProblems(const QJsonArray& restored, const QHash<QString, qint64>& acknowledgedBeforeBackup,
                         const QString& uid)
{
    static const QRegularExpression kLoadNote(u"/notes/(c\\d+-\\d+)-([ab])$"_s);
    QHash<QString, qint64> updated;
    for (const QJsonValue& document : restored) {
        const QJsonObject object = document.toObject();
        updated.insert(object.value(u"path"_s).toString(), object.value(u"updateTime"_s).toString().toLongLong());
    }
    QStringList problems;
    const QString notes = u"users/%1/notes/"_s.arg(uid);
    for (auto it = updated.cbegin(); it != updated.cend(); ++it) {
        const QRegularExpressionMatch match = kLoadNote.match(it.key());
        if (match.hasMatch()) {
            const QString partner = notes + match.captured(1) + (match.captured(2) == u"a"_s ? u"-b"_s : u"-a"_s);
            if (!updated.contains(partner)) {
                problems.append(u"torn: %1 without %2"_s.arg(it.key(), partner));
            }
        }
    }
    for (auto it = acknowledgedBeforeBackup.cbegin(); it != acknowledgedBeforeBackup.cend(); ++it) {
        // "load-<k>-<n>" set "c<k>-<n>-a" and "…-b".
        const QString name = u"c"_s + it.key().mid(5);
        for (const QString& side : {u"-a"_s, u"-b"_s}) {
            const QString path = notes + name + side;
            if (updated.value(path, -1) != it.value()) {
                problems.append(u"acknowledged before the backup, %1 is missing or changed"_s.arg(path));
            }
        }
    }
    return problems;
}

TEST_F(BackupRestoreTest, TheReadmesCommandsWhileServingRestoreDocumentsAccountsAndSessions)
{
    const QString sourceData = m_folder.filePath(u"source-data"_s);
    const QString sourceMedia = m_folder.filePath(u"source-media"_s);
    ServerProcess source;
    const QString sourceConnection = emptyDatabase(u"source"_s);
    const QString sourceAddress = startOn(source, sourceConnection, sourceData, sourceMedia, u"source"_s);
    ASSERT_FALSE(sourceAddress.isEmpty()) << source.output().toStdString();
    HttpsClient client{QUrl(sourceAddress)};

    // Accounts and sessions: the coach's, the player's, and one of the player's signed out.
    const auto credentials = [](const QString& email, const QString& password) {
        return server_testing::body({{u"email"_s, email}, {u"password"_s, password}});
    };
    const Session coach =
        sessionOf(client.post(u"/v1/auth/signUp"_s, credentials(u"coach@example.com"_s, kCoachPassword)));
    const Session player =
        sessionOf(client.post(u"/v1/auth/signUp"_s, credentials(u"player@example.com"_s, kPlayerPassword)));
    ASSERT_FALSE(coach.accessToken.isEmpty());
    ASSERT_FALSE(player.accessToken.isEmpty());
    const Session signedOut =
        sessionOf(client.post(u"/v1/auth/signIn"_s, credentials(u"player@example.com"_s, kPlayerPassword)));
    ASSERT_EQ(client.post(u"/v1/auth/signOut"_s, {}, server_testing::bearer(signedOut.accessToken)).status, 200);
    const auto coachBearer = server_testing::bearer(coach.accessToken);

    // The coach's documents, in commits of 500.
    const int seeded = seededDocumentCount();
    QElapsedTimer seeding;
    seeding.start();
    for (int first = 0; first < seeded; first += 500) {
        QJsonArray writes;
        for (int i = first; i < qMin(seeded, first + 500); ++i) {
            writes.append(server_testing::setWrite(u"users/%1/notes/seed-%2"_s.arg(coach.uid).arg(i, 5, 10, QChar(u'0')),
                                                   {{u"i"_s, i}, {u"text"_s, u"Note %1 of the coach"_s.arg(i)}}));
        }
        const Reply seededCommit = client.post(
            u"/v1/commit"_s, server_testing::body({{u"clientId"_s, u"seed-commit-%1"_s.arg(first)}, {u"writes"_s, writes}}),
            coachBearer);
        ASSERT_EQ(seededCommit.status, 200) << seededCommit.body.toStdString();
    }
    const qint64 seedingMs = seeding.elapsed();
    // A password-reset mail: without a mail server it waits in the data folder's outbox.
    ASSERT_EQ(client.post(u"/v1/auth/sendPasswordReset"_s, server_testing::body({{u"email"_s, u"coach@example.com"_s}}))
                  .status,
              200);
    ASSERT_EQ(QDir(sourceData + u"/auth/outbox"_s).entryList({u"*.eml"_s}, QDir::Files).size(), 1);
    // A stored file, a ready video, and a video whose upload is half done.
    const Reply team = client.post(
        u"/v1/commit"_s,
        server_testing::body({{u"clientId"_s, u"make-the-team"_s},
                              {u"writes"_s, QJsonArray{server_testing::setWrite(
                                                u"teams/"_s + kTeam, {{u"name"_s, u"Eagles"_s}, {u"ownerId"_s, coach.uid}})}}}),
        coachBearer);
    ASSERT_EQ(team.status, 200) << team.body.toStdString();
    const QString fileRoute = u"/v1/storage/o/"_s
                              + QString::fromLatin1(QUrl::toPercentEncoding(u"team_profiles/"_s + coach.uid + u"/avatar.png"_s));
    QByteArray storedFile;
    for (int i = 0; i < 40'000; ++i) {
        storedFile += QByteArray::number(i) + ' ';
    }
    auto pngHeaders = coachBearer;
    pngHeaders.emplaceBack("Content-Type", "image/png");
    ASSERT_EQ(client.post(fileRoute, storedFile, pngHeaders).status, 200);
    QString filmError;
    const QString filmPath = server_testing::largeTestFilm(&filmError);
    ASSERT_FALSE(filmPath.isEmpty()) << filmError.toStdString();
    QFile filmFile(filmPath);
    ASSERT_TRUE(filmFile.open(QIODevice::ReadOnly));
    const QByteArray film = filmFile.readAll();
    ASSERT_GT(film.size(), 3 * kChunkBytes);
    server_testing::FilmUploadClient coachFilm(client, coach.accessToken, kTeam);
    const QVariantMap ready = coachFilm.newUpload(film.size());
    const QUrl readyUpload(ready.value(u"uploadUrl"_s).toString());
    for (qint64 first = 0; first < film.size(); first += kChunkBytes) {
        const qint64 end = std::min<qint64>(first + kChunkBytes, film.size());
        ASSERT_EQ(coachFilm.putChunk(QUrl(sourceAddress), readyUpload, film, first, end).status,
                  end == film.size() ? 201 : 308);
    }
    const QString readyVideo = ready.value(u"videoId"_s).toString();
    ASSERT_FALSE(coachFilm.tokenWhenReady(readyVideo).isEmpty()) << source.output().toStdString();
    const QVariantMap half = coachFilm.newUpload(film.size());
    const QUrl halfUpload(half.value(u"uploadUrl"_s).toString());
    const QString halfVideo = half.value(u"videoId"_s).toString();
    for (qint64 first = 0; first < 2 * kChunkBytes; first += kChunkBytes) {
        ASSERT_EQ(coachFilm.putChunk(QUrl(sourceAddress), halfUpload, film, first, first + kChunkBytes).status, 308);
    }

    // A listener of the coach's notes, whose client will later come back to the restored server.
    ListenClient listener{QUrl(sourceAddress)};
    ASSERT_TRUE(listener.authenticate(coach.accessToken));
    listener.listen(u"notes"_s, notesQuery(coach.uid));
    ASSERT_TRUE(listener.nextFor(u"notes"_s));

    // Commits keep coming while the backup is taken.
    server_testing::CommitLoad load(QUrl(sourceAddress), coach.uid, coach.accessToken, 2);
    load.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return load.ackedSinceMark(0) >= 3 && load.ackedSinceMark(1) >= 3; },
                                           120'000))
        << load.failures().join(u'\n').toStdString();
    const QHash<QString, qint64> acknowledgedBeforeBackup = load.acknowledged();

    // The backup: the database first, then the data folder and the media folder. A chunk lands
    // between the two: the copy of the media folder holds bytes the dump never counted.
    const QString dump = m_folder.filePath(u"database.dump"_s);
    const QString archive = m_folder.filePath(u"data.tar"_s);
    const QString mediaArchive = m_folder.filePath(u"media.tar"_s);
    const ToolRun dumped = runTool(postgresTool(u"pg_dump"_s), {u"-Fc"_s, sourceConnection}, {}, dump);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output.toStdString();
    ASSERT_EQ(coachFilm.putChunk(QUrl(sourceAddress), halfUpload, film, 2 * kChunkBytes, 3 * kChunkBytes).status, 308);
    const ToolRun archived = runTool(u"tar"_s, {u"-C"_s, sourceData, u"-cf"_s, archive, u"."_s});
    ASSERT_EQ(archived.exitCode, 0) << archived.output.toStdString();
    const ToolRun mediaArchived = runTool(u"tar"_s, {u"-C"_s, sourceMedia, u"-cf"_s, mediaArchive, u"."_s});
    ASSERT_EQ(mediaArchived.exitCode, 0) << mediaArchived.output.toStdString();

    // What happens after the backup is lost with the source: a note the listener hears of.
    const Reply late = client.post(
        u"/v1/commit"_s,
        server_testing::body({{u"clientId"_s, u"after-the-backup"_s},
                              {u"writes"_s, QJsonArray{server_testing::setWrite(
                                                u"users/%1/notes/after-backup"_s.arg(coach.uid), {{u"late"_s, true}})}}}),
        coachBearer);
    ASSERT_EQ(late.status, 200) << late.body.toStdString();
    qint64 heardThrough = 0;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            while (const std::optional<QJsonObject> update = listener.next(
                       [](const QJsonObject& m) { return m.value(u"id"_s) == u"notes"_s; }, 0)) {
                heardThrough = update->value(u"sequence"_s).toString().toLongLong();
                for (const QJsonValue& document : update->value(u"documents"_s).toArray()) {
                    if (document.toObject().value(u"path"_s).toString().endsWith(u"/after-backup"_s)) {
                        return true;
                    }
                }
            }
            return false;
        },
        60'000));
    load.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return load.isIdle(); }, 120'000));
    EXPECT_EQ(load.failures().join(u'\n').toStdString(), "");
    listener.drop();
    ASSERT_TRUE(source.stop()) << source.output().toStdString();

    // The restore: into an empty database and an empty folder, then start.
    const QString restoredConnection = emptyDatabase(u"restored"_s);
    const ToolRun restored = runTool(postgresTool(u"pg_restore"_s),
                                     {u"--no-owner"_s, u"--exit-on-error"_s, u"--single-transaction"_s, u"-d"_s,
                                      restoredConnection},
                                     dump);
    ASSERT_EQ(restored.exitCode, 0) << restored.output.toStdString();
    const QString restoredData = m_folder.filePath(u"restored-data"_s);
    ASSERT_TRUE(QDir().mkpath(restoredData));
    const ToolRun unpacked = runTool(u"tar"_s, {u"-C"_s, restoredData, u"-xpf"_s, archive});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output.toStdString();
    const QString restoredMedia = m_folder.filePath(u"restored-media"_s);
    ASSERT_TRUE(QDir().mkpath(restoredMedia));
    const ToolRun mediaUnpacked = runTool(u"tar"_s, {u"-C"_s, restoredMedia, u"-xpf"_s, mediaArchive});
    ASSERT_EQ(mediaUnpacked.exitCode, 0) << mediaUnpacked.output.toStdString();
    ServerProcess again;
    const QString restoredAddress = startOn(again, restoredConnection, restoredData, restoredMedia, u"restored"_s);
    ASSERT_FALSE(restoredAddress.isEmpty()) << again.output().toStdString();
    HttpsClient restoredClient{QUrl(restoredAddress)};

    std::cout << seeded << " documents (seeded in " << seedingMs << " ms) and " << acknowledgedBeforeBackup.size()
              << "+ commits of the load: pg_dump -Fc " << dumped.elapsedMs << " ms (" << QFileInfo(dump).size()
              << " bytes), tar of the data folder " << archived.elapsedMs << " ms, of the media folder "
              << mediaArchived.elapsedMs << " ms (" << QFileInfo(mediaArchive).size() << " bytes); pg_restore "
              << restored.elapsedMs << " ms, tar back " << unpacked.elapsedMs + mediaUnpacked.elapsedMs << " ms\n";

    // The documents: every seeded one, every commit acknowledged before the backup, none torn, and
    // nothing from after it.
    const Reply notes = restoredClient.post(u"/v1/query"_s, server_testing::body({{u"query"_s, notesQuery(coach.uid)}}),
                                            coachBearer);
    ASSERT_EQ(notes.status, 200) << notes.body.toStdString();
    const QJsonArray documents = notes.json.value(u"documents"_s).toArray();
    int seededFound = 0;
    for (const QJsonValue& document : documents) {
        const QJsonObject object = document.toObject();
        const QString path = object.value(u"path"_s).toString();
        EXPECT_FALSE(path.endsWith(u"/after-backup"_s));
        if (path.contains(u"/notes/seed-"_s)) {
            const int i = path.section(u'-', -1).toInt();
            const QJsonObject expected{{u"i"_s, QJsonObject{{u"integer"_s, QString::number(i)}}},
                                       {u"text"_s, QJsonObject{{u"string"_s, u"Note %1 of the coach"_s.arg(i)}}}};
            EXPECT_EQ(server_testing::body(object.value(u"data"_s).toObject()).toStdString(),
                      server_testing::body(expected).toStdString());
            ++seededFound;
        }
    }
    EXPECT_EQ(seededFound, seeded);
    EXPECT_EQ(loadProblems(documents, acknowledgedBeforeBackup, coach.uid).join(u'\n').toStdString(), "");

    // Accounts and sessions: passwords sign in (a wrong one does not), a session from before the
    // backup goes on (its access token checks, its refresh token trades), a signed-out one stays
    // ended.
    const Reply playerSignIn =
        restoredClient.post(u"/v1/auth/signIn"_s, credentials(u"player@example.com"_s, kPlayerPassword));
    ASSERT_EQ(playerSignIn.status, 200) << playerSignIn.body.toStdString();
    EXPECT_EQ(playerSignIn.json.value(u"uid"_s).toString(), player.uid);
    const Reply wrong = restoredClient.post(u"/v1/auth/signIn"_s, credentials(u"coach@example.com"_s, kPlayerPassword));
    EXPECT_EQ(wrong.json.value(u"code"_s).toString(), u"wrong-password"_s) << wrong.body.toStdString();
    EXPECT_EQ(restoredClient.get(documentRoute(u"users/"_s + coach.uid), coachBearer).status, 200);
    EXPECT_EQ(restoredClient.get(documentRoute(u"users/"_s + player.uid), server_testing::bearer(signedOut.accessToken))
                  .status,
              401);
    const Reply renewed =
        restoredClient.post(u"/v1/auth/refresh"_s, server_testing::body({{u"refreshToken"_s, player.refreshToken}}));
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    EXPECT_EQ(renewed.json.value(u"uid"_s).toString(), player.uid);
    EXPECT_EQ(restoredClient.post(u"/v1/auth/refresh"_s,
                                  server_testing::body({{u"refreshToken"_s, signedOut.refreshToken}}))
                  .status,
              401);

    // The data folder: the mail waiting in the outbox came back, and its link works here.
    const QDir outbox(restoredData + u"/auth/outbox"_s);
    const QStringList mails = outbox.entryList({u"*.eml"_s}, QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    QFile mailFile(outbox.filePath(mails.first()));
    ASSERT_TRUE(mailFile.open(QIODevice::ReadOnly));
    const QString mail = QString::fromUtf8(mailFile.readAll());
    const QString link = QRegularExpression(u"https://127\\.0\\.0\\.1(/reset\\?[^\\s]+)\\r\\n"_s).match(mail).captured(1);
    ASSERT_FALSE(link.isEmpty()) << mail.toStdString();
    const Reply page = restoredClient.get(link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Reset your password")) << page.body.toStdString();
    // The stored file downloads whole.
    const Reply located = restoredClient.get(u"/v1/storage/url/"_s + fileRoute.sliced(QStringLiteral("/v1/storage/o/").size()),
                                             coachBearer);
    ASSERT_EQ(located.status, 200) << located.body.toStdString();
    const QUrl download(located.json.value(u"downloadUrl"_s).toString());
    const Reply downloaded = restoredClient.get(download.path(QUrl::FullyEncoded) + u'?' + download.query(QUrl::FullyEncoded));
    EXPECT_EQ(downloaded.status, 200);
    EXPECT_TRUE(downloaded.body == storedFile) << "downloaded " << downloaded.body.size() << " bytes";
    // The ready video plays, frame for frame.
    const std::optional<QStringList> sourceFrames = server_testing::videoFrameHashes(filmPath, &filmError);
    ASSERT_TRUE(sourceFrames && !sourceFrames->isEmpty()) << filmError.toStdString();
    server_testing::FilmUploadClient restoredFilm(restoredClient, coach.accessToken, kTeam);
    const auto playsWhole = [&](const QString& videoId, const QString& name) {
        const QString token = restoredFilm.tokenWhenReady(videoId);
        if (token.isEmpty()) {
            return QString(u"no token"_s);
        }
        const QString played = m_folder.filePath(name);
        QFile file(played);
        if (!file.open(QIODevice::WriteOnly) || file.write(restoredFilm.fetchStream(videoId, token)) <= 0) {
            return QString(u"nothing played"_s);
        }
        file.close();
        const std::optional<QStringList> frames = server_testing::videoFrameHashes(played, &filmError);
        return !frames ? filmError : *frames == *sourceFrames ? QString() : u"frames differ from the source"_s;
    };
    EXPECT_EQ(playsWhole(readyVideo, u"ready.ts"_s).toStdString(), "");
    // The half-done upload goes on from what the dump counted: its file holds more (a chunk came
    // after the dump), which is never counted up.
    const QString restoredPart =
        restoredMedia + u"/video/uploads/"_s + half.value(u"uploadId"_s).toString() + u".part"_s;
    EXPECT_EQ(QFileInfo(restoredPart).size(), 3 * kChunkBytes);
    const std::optional<qint64> held = restoredFilm.heldBytes(QUrl(restoredAddress), halfUpload, film.size());
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, 2 * kChunkBytes);
    for (qint64 first = *held; first < film.size(); first += kChunkBytes) {
        const qint64 end = std::min<qint64>(first + kChunkBytes, film.size());
        ASSERT_EQ(restoredFilm.putChunk(QUrl(restoredAddress), halfUpload, film, first, end).status,
                  end == film.size() ? 201 : 308);
    }
    EXPECT_EQ(playsWhole(halfVideo, u"resumed.ts"_s).toStdString(), "");

    // The listener's client comes back, naming the last change it heard of: one the restored
    // history never had. Commits elsewhere on the restored server carry its count past that
    // number first; the client must still get its whole result, without the note it heard of.
    ListenClient other{QUrl(restoredAddress)};
    ASSERT_TRUE(other.authenticate(coach.accessToken));
    other.listen(u"own"_s, QString(u"users/"_s + coach.uid));
    std::optional<QJsonObject> own = other.nextFor(u"own"_s);
    ASSERT_TRUE(own);
    for (int n = 0; own->value(u"sequence"_s).toString().toLongLong() <= heardThrough; ++n) {
        ASSERT_LT(n, 100'000);
        const Reply written = restoredClient.post(
            u"/v1/commit"_s,
            server_testing::body({{u"clientId"_s, u"elsewhere-%1"_s.arg(n, 6, 10, QChar(u'0'))},
                                  {u"writes"_s, QJsonArray{server_testing::setWrite(u"users/"_s + coach.uid, {{u"n"_s, n}})}}}),
            coachBearer);
        ASSERT_EQ(written.status, 200) << written.body.toStdString();
        own = other.nextFor(u"own"_s);
        ASSERT_TRUE(own);
    }
    ListenClient returning{QUrl(restoredAddress)};
    ASSERT_TRUE(returning.authenticate(coach.accessToken));
    returning.listen(u"notes"_s, notesQuery(coach.uid), heardThrough);
    const std::optional<QJsonObject> resumed = returning.nextFor(u"notes"_s);
    ASSERT_TRUE(resumed) << "the returning client heard nothing, and keeps a note the restored server never had";
    EXPECT_TRUE(resumed->value(u"full"_s).toBool());
    const QJsonArray resumedDocuments = resumed->value(u"documents"_s).toArray();
    EXPECT_EQ(resumedDocuments.size(), documents.size());
    for (const QJsonValue& document : resumedDocuments) {
        EXPECT_FALSE(document.toObject().value(u"path"_s).toString().endsWith(u"/after-backup"_s));
    }
    EXPECT_TRUE(again.output().contains("[PostgresDocumentStorage] The document database was restored or copied"));

    EXPECT_TRUE(again.stop()) << again.output().toStdString();
}

} // namespace
