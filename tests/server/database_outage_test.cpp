// The team server while its PostgreSQL goes away under load and comes back, on a cluster of the
// test's own (stopped by its process id): every request is answered, with 503 "unavailable" while
// the database is away, no commit is torn, and once the database is back the server serves again
// by itself, its listeners woken by other instances' commits as before.

#include "commit_load.h"
#include "server_test_support.h"

#include <platform/documents/document_database.h>
#include <platform/documents/document_storage.h>
#include <platform/postgres/postgres_document_storage.h>
#include <server/server_config.h>
#include <server/team_server.h>
#include <tests/support/postgres_test_cluster.h>
#include <tests/support/test_support.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using platform::DocumentDatabase;

namespace {

const DocumentDatabase::Access kBackend{platform::Caller::nobody(), true};
// Long enough that a change an instance sees was not found by polling.
constexpr int kNeverPollMs = 24 * 60 * 60 * 1000;
// Generous bounds for a crowded machine: they only end a test that would otherwise hang.
constexpr int kPhaseLimitMs = 120'000;

std::unique_ptr<server::TeamServer> startServer(const QString& connection, const QString& dataFolder, QString* error)
{
    const server_testing::TestCertificate& certificate = server_testing::testCertificate(error);
    const QJsonObject config{{u"listen"_s, u"127.0.0.1:0"_s},
                             {u"publicAddress"_s, u"https://127.0.0.1"_s},
                             {u"certificateFile"_s, certificate.certificatePath},
                             {u"keyFile"_s, certificate.keyPath},
                             {u"database"_s, connection},
                             {u"dataFolder"_s, dataFolder}};
    std::optional<server::ServerConfig> parsed =
        server::ServerConfig::parse(QJsonDocument(config).toJson(QJsonDocument::Compact), error);
    if (!parsed) {
        return nullptr;
    }
    server::TeamServer::Options options;
    options.config = std::move(*parsed);
    options.tokens = std::make_shared<server_testing::StandInTokens>();
    return server::TeamServer::start(std::move(options), error);
}

// Another instance of the backend on the same database, woken only by LISTEN.
std::shared_ptr<DocumentDatabase> openOtherInstance(const QString& connection)
{
    DocumentDatabase::Options options;
    options.pollIntervalMs = kNeverPollMs;
    options.openStorage = [connection](QString* error) {
        return std::unique_ptr<platform::DocumentStorage>(platform::PostgresDocumentStorage::open(connection, error));
    };
    QString error;
    auto database = DocumentDatabase::open(u"other-instance"_s, &error, options);
    EXPECT_TRUE(database) << error.toStdString();
    return database;
}

QCoro::Task<void> setScore(std::shared_ptr<DocumentDatabase> database, qint64 score)
{
    QList<platform::DocumentWrite> writes{
        {platform::DocumentWrite::Kind::Set, u"teams/t1"_s, {{u"score"_s, score}}, {}, std::nullopt}};
    co_await database->commit(std::move(writes), kBackend);
}

// A commit of an instance whose connection went with the database: its first call may answer
// "unavailable" (the loss is found then), a later one opens a new connection.
bool setScoreOnceReachable(const std::shared_ptr<DocumentDatabase>& database, qint64 score)
{
    return testing_support::waitUntil(
        [&] {
            return testing_support::runTask(testing_support::failureOf(setScore(database, score)), kPhaseLimitMs)
                .value_or(u"no answer"_s)
                .isEmpty();
        },
        kPhaseLimitMs);
}

} // namespace

TEST(TeamServerDatabaseOutage, UnderLoadItAnswersUnavailableKeepsEveryCommitWholeAndServesAgainWhenTheDatabaseIsBack)
{
    QString error;
    if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
        GTEST_SKIP() << error.toStdString();
    }
    std::unique_ptr<testing_support::PostgresTestCluster> cluster =
        testing_support::PostgresTestCluster::startOwn(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    const QString name = cluster->createDatabase(&error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    const QString connection = cluster->connectionString(name);
    QTemporaryDir folder;
    std::unique_ptr<server::TeamServer> team = startServer(connection, folder.path(), &error);
    ASSERT_TRUE(team) << error.toStdString();
    std::shared_ptr<DocumentDatabase> other = openOtherInstance(connection);
    ASSERT_TRUE(other);

    // A listener of the server's own, on a document only the other instance writes.
    QObject context;
    std::vector<qint64> scores;
    std::vector<QString> listenerErrors;
    platform::DocumentListenerHub::Target target;
    target.documentPath = u"teams/t1"_s;
    team->database()->addListener(
        target, kBackend, &context,
        [&scores](const QList<platform::DocumentSnapshot>& documents) {
            const platform::DocumentSnapshot& document = documents.value(0);
            scores.push_back(document.exists() ? document.data().value(u"score"_s).toLongLong() : -1);
        },
        [&listenerErrors](const platform::BackendError& failure) {
            listenerErrors.push_back(failure.code() + u": "_s + failure.message());
        });
    ASSERT_TRUE(testing_support::waitUntil([&] { return !scores.empty(); }, kPhaseLimitMs));

    server_testing::CommitLoad load(team->address(), u"owner"_s, u"token-owner"_s, 4);
    load.start();
    const auto everyClient = [&load](const std::function<bool(int)>& holds) {
        for (int client = 0; client < load.clientCount(); ++client) {
            if (!holds(client)) {
                return false;
            }
        }
        return true;
    };
    const std::pair<int, const char*> outages[] = {{SIGINT, "a fast shutdown (SIGINT)"}, {SIGKILL, "a crash (SIGKILL)"}};
    qint64 score = 0;
    server_testing::HttpsClient accounts(team->address());
    for (const auto& [signal, outage] : outages) {
        SCOPED_TRACE(outage);
        load.mark();
        ASSERT_TRUE(testing_support::waitUntil([&] { return everyClient([&](int c) { return load.ackedSinceMark(c) >= 3; }); },
                                               kPhaseLimitMs))
            << load.failures().join(u'\n').toStdString();

        load.mark();
        cluster->stopServer(signal);
        // Commits and reads alike are answered "unavailable" while it is away.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                return load.unavailableReadsSinceMark() > 0
                       && everyClient([&](int c) { return load.unavailableSinceMark(c) >= 2; });
            },
            kPhaseLimitMs))
            << load.failures().join(u'\n').toStdString();
        // The accounts too.
        for (const QString& route : {u"signUp"_s, u"signIn"_s}) {
            const server_testing::Reply account = accounts.post(
                u"/v1/auth/"_s + route, R"({"email": "coach@example.com", "password": "Zebra-Quartz-9051"})");
            EXPECT_EQ(account.status, 503) << route.toStdString() << ": " << account.body.toStdString();
            EXPECT_EQ(account.json.value(u"code"_s).toString(), u"unavailable"_s);
        }

        ASSERT_TRUE(cluster->restartServer(&error)) << error.toStdString();
        load.mark();
        // The server was not started again: its connections were.
        ASSERT_TRUE(testing_support::waitUntil([&] { return everyClient([&](int c) { return load.ackedSinceMark(c) >= 3; }); },
                                               kPhaseLimitMs))
            << load.failures().join(u'\n').toStdString();
        const server_testing::Reply signedUp = accounts.post(
            u"/v1/auth/signUp"_s,
            u"{\"email\": \"coach%1@example.com\", \"password\": \"Zebra-Quartz-9051\"}"_s.arg(signal).toUtf8());
        EXPECT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
        // And so was its LISTEN connection: another instance's commit reaches its listener.
        ASSERT_TRUE(setScoreOnceReachable(other, ++score));
        EXPECT_TRUE(testing_support::waitUntil([&] { return scores.back() == score; }, kPhaseLimitMs));
    }
    load.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return load.isIdle(); }, kPhaseLimitMs));

    EXPECT_EQ(load.failures().join(u"\n"_s).toStdString(), "");
    EXPECT_EQ(load.connectionFailures(), 0);
    EXPECT_EQ(listenerErrors, std::vector<QString>());
    EXPECT_FALSE(load.inDoubt().isEmpty());
    server_testing::HttpsClient client(team->address());
    const server_testing::Reply notes = client.post(
        u"/v1/query"_s, R"({"query": {"collection": "users/owner/notes"}})",
        {{"Authorization", "Bearer token-owner"}});
    ASSERT_EQ(notes.status, 200) << notes.body.toStdString();
    const QJsonArray documents = notes.json.value(u"documents"_s).toArray();
    EXPECT_GE(documents.size(), 2 * load.acknowledged().size());
    EXPECT_EQ(load.problemsIn(documents).join(u"\n"_s).toStdString(), "");
    // What was in doubt is sent again and lands once.
    EXPECT_EQ(load.resendInDoubt(client).join(u"\n"_s).toStdString(), "");

    other->close();
    team.reset();
}

// A database that stops answering without closing anything (a hung server: its processes stopped,
// the system still taking connections and bytes) costs a request no more than the statement
// time-out and a grace: it answers 503 "unavailable", and so do the requests after it, each
// bounded by the connection time-out; once the database answers again the server serves again.
TEST(TeamServerDatabaseOutage, ADatabaseThatStopsAnsweringIsAnsweredUnavailableNotWaitedForAndServesAgainAfter)
{
    QString error;
    if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
        GTEST_SKIP() << error.toStdString();
    }
    std::unique_ptr<testing_support::PostgresTestCluster> cluster =
        testing_support::PostgresTestCluster::startOwn(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    const QString name = cluster->createDatabase(&error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    // Short time-outs, named in the connection string as an operator would.
    const QString connection =
        cluster->connectionString(name) + u" connect_timeout=3 options='-c statement_timeout=2000'"_s;
    QTemporaryDir folder;
    std::unique_ptr<server::TeamServer> team = startServer(connection, folder.path(), &error);
    ASSERT_TRUE(team) << error.toStdString();
    const QString notePath = u"users/owner/notes/n1"_s;
    ASSERT_TRUE(testing_support::runTask(team->database()->commit(
        {{platform::DocumentWrite::Kind::Set, notePath, {{u"text"_s, u"kept"_s}}, {}, std::nullopt}}, kBackend)));
    server_testing::HttpsClient client(team->address());
    const auto readNote = [&client, &notePath] {
        return client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(notePath)),
                          server_testing::bearer(u"token-owner"_s));
    };
    ASSERT_EQ(readNote().status, 200);

    cluster->freezeServer();
    // The read on the connection the server holds, then the reads and the commit that open a new one.
    for (const char* attempt : {"the read on the silent connection", "a read on a new connection", "a commit"}) {
        SCOPED_TRACE(attempt);
        const server_testing::Reply reply =
            QByteArray(attempt) == "a commit"
                ? client.post(u"/v1/commit"_s,
                              server_testing::body({{u"clientId"_s, u"frozen-commit-1"_s},
                                                    {u"writes"_s, QJsonArray{server_testing::setWrite(
                                                                      notePath, {{u"text"_s, u"changed"_s}})}}}),
                              server_testing::bearer(u"token-owner"_s))
                : readNote();
        EXPECT_EQ(reply.status, 503) << reply.networkError.toStdString() << reply.body.toStdString();
        EXPECT_EQ(reply.json.value(u"code"_s).toString(), u"unavailable"_s) << reply.body.toStdString();
    }

    cluster->thawServer();
    server_testing::Reply again;
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            again = readNote();
            return again.status == 200;
        },
        kPhaseLimitMs))
        << again.body.toStdString();
    // The commit sent while it was silent did not land.
    EXPECT_TRUE(again.body.contains("kept")) << again.body.toStdString();
    team.reset();
}
