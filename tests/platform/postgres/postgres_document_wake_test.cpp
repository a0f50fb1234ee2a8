/*
 * Checks that a commit made through one database instance reaches a document listener on another
 * instance of the same PostgreSQL database with no help from polling. Each test opens a watching
 * and a writing instance, registers a listener on one document and waits for its first answer,
 * then commits scores through the writer. The listener records what it receives in order, and the
 * tests compare that whole record, so a lost or repeated delivery fails them. The second test also
 * cuts the notification connections before committing, which leaves only the catch-up after
 * reconnecting to deliver the score.
 */
#include <platform/documents/document_database.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_document_storage.h>
#include <platform/postgres/postgres_notification_listener.h>

#include <tests/support/postgres_test_database.h>
#include <tests/support/test_support.h>

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::DocumentDatabase;
using testing_support::runTask;

namespace {

const DocumentDatabase::Access kTrustedWriter{{}, true};
// So long that a change seen during a test was not found by polling.
constexpr int kNeverPollMs = 24 * 60 * 60 * 1000;

// Opens an instance whose poll interval is a day. A failed open is recorded but still returns
// null, so callers must check the pointer before using it.
std::shared_ptr<DocumentDatabase> openWokenInstance(const QString& connection)
{
    DocumentDatabase::Options options;
    options.pollIntervalMs = kNeverPollMs;
    // The connection string is captured by value, so the function holds its own copy whenever it
    // is called.
    options.openStorage = [connection](QString* error) {
        return std::unique_ptr<platform::DocumentStorage>(platform::PostgresDocumentStorage::open(connection, error));
    };
    QString error;
    auto database = DocumentDatabase::open(u"team-server"_s, &error, options);
    EXPECT_TRUE(database) << error.toStdString();
    return database;
}

// The pointer is taken by value so that the coroutine keeps the database alive while it is
// suspended in the commit.
QCoro::Task<void> commitTeamScore(std::shared_ptr<DocumentDatabase> database, qint64 score)
{
    platform::DocumentWrite write;
    write.path = u"teams/t1"_s;
    write.data = QVariantMap{{u"score"_s, score}};
    QList<platform::DocumentWrite> writes{write};
    co_await database->commit(std::move(writes), kTrustedWriter);
}

// What one instance's listener on teams/t1 has received, in order: the score, or -1 while the
// document does not exist.
class TeamScoreListener {
public:
    // The callback writes through this object's address, so the listener has to stay where it was
    // constructed; its QObject member already rules out copying and moving.
    explicit TeamScoreListener(DocumentDatabase& database)
    {
        platform::DocumentListenerHub::Target target;
        target.documentPath = u"teams/t1"_s;
        database.addListener(
            target, kTrustedWriter, &m_context,
            [this](const QList<platform::DocumentSnapshot>& documents) {
                // value(0) gives a default snapshot for an empty list, where indexing would be out
                // of range.
                const platform::DocumentSnapshot& document = documents.value(0);
                scores.push_back(document.exists() ? document.data().value(u"score"_s).toLongLong() : -1);
            },
            [](const platform::BackendError& error) { ADD_FAILURE() << error.what(); });
    }

    // Compares only the latest score, so values passed through on the way do not end the wait; the
    // tests check those through the full list.
    bool waitFor(qint64 score)
    {
        return testing_support::waitUntil([&] { return !scores.empty() && scores.back() == score; }, 20000);
    }

    std::vector<qint64> scores;

private:
    // Declared after the scores and so destroyed before them: the context goes while the vector
    // the callback fills still exists.
    QObject m_context;
};

} // namespace

TEST(PostgresDocumentWake, ACommitOfAnotherInstanceReachesAListenerWithoutAPoll)
{
    const QString connection = testing_support::newTestDatabase();
    auto watching = openWokenInstance(connection);
    auto writing = openWokenInstance(connection);
    ASSERT_TRUE(watching && writing);
    TeamScoreListener listener(*watching);
    // The missing document has to be reported before the first commit; otherwise the first
    // delivery could already hold 7 and the record would lack its -1.
    ASSERT_TRUE(listener.waitFor(-1));

    // Waiting for each score before committing the next gives every commit its own delivery, which
    // the exact list below relies on.
    for (qint64 score : {7, 8, 9}) {
        ASSERT_TRUE(runTask(commitTeamScore(writing, score)));
        EXPECT_TRUE(listener.waitFor(score)) << score;
    }
    EXPECT_EQ(listener.scores, (std::vector<qint64>{-1, 7, 8, 9}));
}

TEST(PostgresDocumentWake, WhatWasCommittedWhileTheListenerWasDownIsReadBack)
{
    const QString connection = testing_support::newTestDatabase();
    auto watching = openWokenInstance(connection);
    auto writing = openWokenInstance(connection);
    ASSERT_TRUE(watching && writing);
    TeamScoreListener listener(*watching);
    ASSERT_TRUE(listener.waitFor(-1));

    // Every listener connection drops (both are made first: they start on their own threads);
    // the commit comes before they are made again.
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    const QByteArray name(platform::PostgresNotificationListener::kApplicationName);
    // Waits for one listener connection per instance. Ending them sooner could miss one that was
    // still being made, and it would then hear the commit directly.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            const platform::PostgresResult listening = admin->exec(
                "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1 AND datname = current_database()",
                {name});
            return listening.ok() && listening.int64(0, 0) == 2;
        },
        20000));
    // Limited to this database, so listeners of other databases on the same server keep their
    // connections. The outer count has one row for each connection picked.
    const platform::PostgresResult dropped =
        admin->exec("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                    "WHERE application_name = $1 AND datname = current_database()) t",
                    {QByteArray(platform::PostgresNotificationListener::kApplicationName)});
    ASSERT_TRUE(dropped.ok()) << dropped.errorMessage().toStdString();
    EXPECT_EQ(dropped.int64(0, 0), 2);
    ASSERT_TRUE(runTask(commitTeamScore(writing, 5)));

    EXPECT_TRUE(listener.waitFor(5));
    // Exactly one delivery follows the initial -1: catching up neither skips the score nor reports
    // it twice.
    EXPECT_EQ(listener.scores, (std::vector<qint64>{-1, 5}));
}
