// The hosted codes the PostgreSQL failures a storage can meet answer with, and that what is not
// the caller's to know stays in the log.

#include <platform/backend_error.h>
#include <platform/documents/document_engine.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/support/postgres_test_database.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;

namespace {

const DocumentEngine::Access kTrusted{{}, true};

// The storage moves into the engine, which owns it from then on. If either fails to open, the
// failure is recorded and null returned, so each test asserts the result before using it.
std::unique_ptr<DocumentEngine> engineOn(const QString& connection)
{
    QString error;
    auto storage = platform::PostgresDocumentStorage::open(connection, &error);
    auto engine = storage ? DocumentEngine::open(std::move(storage), &error) : nullptr;
    EXPECT_TRUE(engine) << error.toStdString();
    return engine;
}

// Commits one small document and turns the outcome into a code: empty when the commit succeeds,
// otherwise the code of the BackendError. The message is filled only on failure, and an exception
// of another type passes through to the test.
QString failureCodeOfCommit(DocumentEngine& engine, QString* message = nullptr)
{
    platform::DocumentWrite write;
    write.path = u"teams/t1"_s;
    write.data = QVariantMap{{u"n"_s, 1}};
    try {
        engine.commit({write}, kTrusted);
    } catch (const platform::BackendError& failure) {
        if (message != nullptr) {
            *message = failure.message();
        }
        return failure.code();
    }
    return {};
}

} // namespace

TEST(PostgresErrorCodes, EachFailureTheStorageCanMeetAnswersItsHostedCode)
{
    struct Case {
        const char* what;
        QByteArray state;
        QString code;
        // What a store that answers its own code for faults passes on (postgresRetryableCodeOf).
        QString retryable;
    };
    // The two-character SQLSTATE class does not settle the code. In class 53, 53300 is unavailable
    // while 53100 is resource-exhausted; in class 57, 57P01 is unavailable while 57014 is
    // deadline-exceeded. An empty state stands for a failure without a server answer. The
    // retryable column repeats the code for conditions that may pass and is empty for the rest,
    // including 23505, which has a code of its own but would meet the same duplicate again.
    const Case cases[] = {
        {"no answer: the connection was lost", "", u"unavailable"_s, u"unavailable"_s},
        {"connection failure", "08006", u"unavailable"_s, u"unavailable"_s},
        {"connection refused by the server", "08004", u"unavailable"_s, u"unavailable"_s},
        {"administrator shutdown", "57P01", u"unavailable"_s, u"unavailable"_s},
        {"crash shutdown", "57P02", u"unavailable"_s, u"unavailable"_s},
        {"cannot connect now (starting up)", "57P03", u"unavailable"_s, u"unavailable"_s},
        {"too many connections", "53300", u"unavailable"_s, u"unavailable"_s},
        {"a read-only server (a standby)", "25006", u"unavailable"_s, u"unavailable"_s},
        {"serialization failure", "40001", u"aborted"_s, u"aborted"_s},
        {"deadlock", "40P01", u"aborted"_s, u"aborted"_s},
        {"lock not available (lock time-out)", "55P03", u"aborted"_s, u"aborted"_s},
        {"query cancelled (statement time-out)", "57014", u"deadline-exceeded"_s, u"deadline-exceeded"_s},
        {"disk full", "53100", u"resource-exhausted"_s, u"resource-exhausted"_s},
        {"out of memory", "53200", u"resource-exhausted"_s, u"resource-exhausted"_s},
        {"a configuration limit", "53400", u"resource-exhausted"_s, u"resource-exhausted"_s},
        {"unique violation", "23505", u"already-exists"_s, QString()},
        {"foreign key violation", "23503", u"internal"_s, QString()},
        {"undefined table", "42P01", u"internal"_s, QString()},
        {"syntax error", "42601", u"internal"_s, QString()},
        {"an index row too large", "54000", u"internal"_s, QString()},
        {"input/output error", "58030", u"internal"_s, QString()},
        {"data corrupted", "XX001", u"internal"_s, QString()},
        {"internal error", "XX000", u"internal"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::postgresCodeOf(c.state), c.code);
        // An empty string here means that the state has no retryable code.
        EXPECT_EQ(platform::postgresRetryableCodeOf(c.state), c.retryable);
    }
}

// A statement the server cancels at its time-out (the server's own SQLSTATE, not a made-up one).
TEST(PostgresErrorCodes, ACommitThatOutlivesTheStatementTimeOutAnswersDeadlineExceeded)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    // A bare number is milliseconds, so the server cancels a statement of this engine after one
    // second. The holder below connects without this option.
    auto engine = engineOn(connection + u" options='-c statement_timeout=1000'"_s);
    ASSERT_TRUE(engine);
    // Another session holds the counter row: the commit waits for it until its time is up.
    auto holder = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(holder);
    // The row lock lasts as long as its transaction. Without BEGIN the SELECT would commit by
    // itself and release the lock at once, and the engine's commit would have nothing to wait for.
    ASSERT_TRUE(holder->exec("BEGIN").ok());
    ASSERT_TRUE(holder->exec("SELECT * FROM commit_counter FOR UPDATE").ok());

    EXPECT_EQ(failureCodeOfCommit(*engine), u"deadline-exceeded"_s);
    // Ending the transaction frees the counter row. The same engine then commits, shown by the
    // empty code, so a cancelled statement does not leave it stuck in a failed transaction.
    ASSERT_TRUE(holder->exec("ROLLBACK").ok());
    EXPECT_EQ(failureCodeOfCommit(*engine), QString());
}

// A fault of the database reaches the caller as "internal" naming only what failed; the server's
// words are in the log.
TEST(PostgresErrorCodes, AFaultAnswersInternalAndItsDetailIsOnlyLogged)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    auto engine = engineOn(connection);
    ASSERT_TRUE(engine);
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    // Renamed only after the engine has opened, so that the schema is complete at opening and the
    // fault first shows during the commit. The server answers it with 42P01, undefined table,
    // which the table of codes above maps to internal.
    ASSERT_TRUE(admin->exec("ALTER TABLE changes RENAME TO changes_gone").ok());

    // Capturing starts before the failing commit, since the server's words are looked for in what
    // is logged from here on.
    testing_support::LogCapture log;
    QString message;
    EXPECT_EQ(failureCodeOfCommit(*engine, &message), u"internal"_s);
    // The table's name is the telling detail: it must be missing from the caller's message and
    // present in the log.
    EXPECT_FALSE(message.contains(u"changes"_s)) << message.toStdString();
    EXPECT_TRUE(log.contains(u"relation \"changes\" does not exist"_s)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"42P01"_s));
    // A PostgreSQL error can span several lines, such as a message followed by its detail or
    // position. Each log entry has to stay on one line all the same.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
    }
    // And nothing of the failed commit was stored.
    ASSERT_TRUE(admin->exec("ALTER TABLE changes_gone RENAME TO changes").ok());
    // Reads through the engine that met the fault, so this also shows that it still answers after
    // a failed commit.
    EXPECT_FALSE(engine->get(u"teams/t1"_s, kTrusted).exists());
}
