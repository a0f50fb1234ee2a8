// Every connection to PostgreSQL is bounded: a connection time-out, TCP keepalives and a statement
// time-out apply unless the connection string names its own, and a statement's answer is awaited
// for that statement time-out and a grace only.

#include <platform/postgres/postgres_connection.h>

#include <tests/support/postgres_test_database.h>

#include <gtest/gtest.h>

#include <QMap>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;
using platform::PostgresConnection;
using platform::PostgresTimeouts;

namespace {

// The values the connection uses, as libpq reports them.
QMap<QByteArray, QByteArray> optionsInUse(pg_conn* handle)
{
    QMap<QByteArray, QByteArray> values;
    // PQconninfo hands back an allocated array that ends at an entry with a null keyword, or null
    // when memory runs out; the loop stops at either.
    PQconninfoOption* options = PQconninfo(handle);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        // An option without a value is left out, so looking it up gives an empty QByteArray, which
        // matches none of the expected values.
        if (option->val != nullptr) {
            values.insert(option->keyword, option->val);
        }
    }
    // The array and its strings belong to libpq. The map holds its own copies by now, so freeing
    // them here leaves the result intact.
    PQconninfoFree(options);
    return values;
}

} // namespace

// Opens a real connection for each case and checks it from both sides: libpq reports the connect
// and keepalive options, while the server answers for the settings that travel inside "options".
TEST(PostgresConnectionTimeouts, ApplyWhereTheConnectionStringNamesNoneAndKeepThoseItNames)
{
    const QString database = testing_support::newTestDatabase();
    ASSERT_FALSE(database.isEmpty());
    struct Case {
        const char* name;
        QString added;
        QByteArray connectSeconds;
        QByteArray keepaliveIdle;
        QByteArray keepaliveInterval;
        QByteArray keepaliveCount;
        QString statementTimeout; // as SHOW answers it
        QString workMem;
    };
    // SHOW picks the largest unit that divides the value evenly, so 30000 ms reads "30s" but 1500
    // ms stays "1500ms". The third case matters because "options" is a single keyword: adding the
    // time-out must not drop the caller's work_mem, nor the reverse. In the last case a named 0
    // counts as a choice and is kept.
    const Case cases[] = {
        {"none named", {}, "10", "30", "10", "3", u"30s"_s, u"4MB"_s},
        {"each named", u" connect_timeout=4 keepalives_idle=7 keepalives_interval=2 keepalives_count=9 options='-c statement_timeout=1500'"_s,
         "4", "7", "2", "9", u"1500ms"_s, u"4MB"_s},
        {"other server options kept", u" options='-c work_mem=8MB'"_s, "10", "30", "10", "3", u"30s"_s, u"8MB"_s},
        {"the statement time-out turned off", u" options='-c statement_timeout=0'"_s, "10", "30", "10", "3", u"0"_s,
         u"4MB"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Each addition begins with a space because it is appended to a keyword=value connection
        // string.
        const auto connection = PostgresConnection::open((database + c.added).toUtf8(), &error);
        ASSERT_TRUE(connection) << error.toStdString();
        const QMap<QByteArray, QByteArray> used = optionsInUse(connection->handle());
        EXPECT_EQ(used.value("connect_timeout"), c.connectSeconds);
        // No case names "keepalives" itself, so it is expected on even where the string sets the
        // other keepalive options.
        EXPECT_EQ(used.value("keepalives"), "1");
        EXPECT_EQ(used.value("keepalives_idle"), c.keepaliveIdle);
        EXPECT_EQ(used.value("keepalives_interval"), c.keepaliveInterval);
        EXPECT_EQ(used.value("keepalives_count"), c.keepaliveCount);
        EXPECT_EQ(connection->exec("SHOW statement_timeout").text(0, 0), c.statementTimeout);
        EXPECT_EQ(connection->exec("SHOW work_mem").text(0, 0), c.workMem);
        EXPECT_EQ(connection->exec("SHOW client_encoding").text(0, 0), u"UTF8"_s);
    }
}

TEST(PostgresConnectionTimeouts, AStatementsAnswerIsAwaitedForItsTimeOutAndAGrace)
{
    const int grace = PostgresTimeouts::kAnswerGraceMs;
    // answerLimit works from the string alone, so these strings need no database behind them.
    const struct {
        const char* connectionString;
        qint64 limitMs;
    } cases[] = {
        {"host=/tmp dbname=x", PostgresTimeouts::kStatementMs + grace},
        {"host=/tmp dbname=x options='-c statement_timeout=1500'", 1500 + grace},
        {"host=/tmp dbname=x options='-c work_mem=8MB -c statement_timeout=2s'", 2000 + grace},
        {"host=/tmp dbname=x options='-c statement_timeout=1min'", 60'000 + grace},
        {"postgresql:///x?host=/tmp&options=-c%20statement_timeout%3D3000", 3000 + grace},
        {"host=/tmp dbname=x options='-c statement_timeout=0'", 0},
    };
    // The time-out is read with its unit: a bare 1500 is milliseconds, 2s gives 2000 and 1min
    // gives 60000, each plus the grace. In the URI, %20 is a space and %3D an equals sign, so it
    // must be decoded before the 3000 is found. A time-out of 0 gives 0, not the grace alone: a
    // statement without a limit has an answer without one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionString);
        EXPECT_EQ(PostgresConnection::answerLimit(c.connectionString).count(), c.limitMs);
    }
}
