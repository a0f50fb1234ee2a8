// Live listeners over the one WebSocket: results rebuilt from the server's changes equal what the
// query answers; after a drop, listeners hear nothing while cut off and their latest result once
// it opens again; a session that ends on the server ends its listeners.

#include "remote_test_servers.h"

#include <platform/backend_error.h>
#include <platform/documents/document_write.h>
#include <platform/documents/field_path.h>
#include <platform/postgres/session_service.h>
#include <remote/remote_api.h>
#include <remote/remote_connection.h>
#include <remote/remote_listen_channel.h>
#include <remote/remote_session.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/manual_one_shot_timers.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using platform::BackendError;
using platform::DocumentSnapshot;
using platform::DocumentWrite;
using remote::RemoteApi;
using remote::RemoteConnection;
using remote::RemoteListenChannel;
using remote::RemoteSession;
using remote_testing::deleteOf;
using remote_testing::setOf;

// What one listener received.
struct Heard {
    // Each delivery is kept, not just the last, so that tests can count how often a listener was
    // called as well as compare what it holds.
    QList<QList<DocumentSnapshot>> results;
    std::optional<BackendError> error;
    // Describes the last result as text, one entry per document in the order received:
    // "users/owner/notes/n2@5" for version 5, or "users/owner/notes/n2 missing". The version makes
    // an outdated copy differ from the current one. The list is empty both before the first result
    // and after a result without documents; tests that must tell these apart look at
    // results.size().
    QStringList latest() const
    {
        QStringList out;
        if (!results.isEmpty()) {
            for (const DocumentSnapshot& document : results.last()) {
                out.append(document.exists() ? u"%1@%2"_s.arg(document.path()).arg(document.version())
                                             : u"%1 missing"_s.arg(document.path()));
            }
        }
        return out;
    }
};

quint64 listenInto(RemoteListenChannel& channel, RemoteListenChannel::Target target, QObject* context,
                   const std::shared_ptr<Heard>& heard)
{
    // Both callbacks hold their own reference to heard, so it stays valid for as long as the
    // channel keeps them. The returned number is what unlisten() takes.
    return channel.listen(
        std::move(target), context, [heard](const QList<DocumentSnapshot>& documents) { heard->results.append(documents); },
        [heard](const BackendError& error) { heard->error = error; });
}

// Sends a query's answer through the same formatting as a listener's result, so the two can be
// compared as plain string lists.
QStringList described(const QList<DocumentSnapshot>& documents)
{
    Heard heard;
    heard.results.append(documents);
    return heard.latest();
}

RemoteConnection::Options connectionTo(const QUrl& address)
{
    RemoteConnection::Options options;
    options.serverAddress = address;
    options.trust = remote_testing::trustOf(address);
    // Short retry times, here and in quickChannel(), keep the tests that wait for a reconnection
    // brief.
    options.firstRetry = std::chrono::milliseconds(100);
    options.longestRetry = std::chrono::milliseconds(500);
    return options;
}

RemoteListenChannel::Options quickChannel()
{
    RemoteListenChannel::Options options;
    options.firstRetry = std::chrono::milliseconds(100);
    options.longestRetry = std::chrono::milliseconds(500);
    return options;
}

// Adds nothing to the base, but gives these tests a suite name of their own and a fixture that the
// parameterized one below can derive from.
class RemoteListenChannelTest : public remote_testing::RemoteServerTest {
};

TEST_F(RemoteListenChannelTest, ResultsRebuiltFromTheChangesEqualWhatTheServerAnswers)
{
    QString error;
    const auto server = remote_testing::InProcessServer::start(m_database, m_folder.path(), {}, &error);
    ASSERT_TRUE(server) << error.toStdString();
    RemoteConnection connection(connectionTo(server->address()));
    remote_testing::StaticTokens tokens;
    tokens.token = u"token-owner"_s;
    connection.setAccessTokenSource(&tokens, &tokens);
    RemoteApi api(connection);
    QList<DocumentWrite> seed;
    for (int n = 1; n <= 5; ++n) {
        // Seeds n1 to n5 with n equal to 1 to 5, so the descending query limited to three starts
        // as n5, n4, n3.
        seed.append(setOf(u"users/owner/notes/n%1"_s.arg(n), {{u"n"_s, qint64(n)}}));
    }
    ASSERT_TRUE(testing_support::runTask(api.commit(seed), 30'000));

    platform::QueryDefinition query;
    query.collectionPath = u"users/owner/notes"_s;
    query.orders = {{platform::FieldPath({u"n"_s}), platform::QueryDirection::Descending}};
    query.limit = 3;
    RemoteListenChannel channel(connection, quickChannel());
    QObject context;
    const auto top = std::make_shared<Heard>();
    const auto single = std::make_shared<Heard>();
    // A target is either a query with an empty path, as here, or a document path without a query,
    // as on the next line.
    listenInto(channel, {{}, query}, &context, top);
    listenInto(channel, {u"users/owner/notes/n2"_s, std::nullopt}, &context, single);

    struct Step {
        const char* name;
        QList<DocumentWrite> writes;
    };
    // The query's result after each step: n5 n4 n3 at first; n1 n5 n4 once n1 is 10; n1 n4 n3
    // without n5; n1 n3 n2 once n4 is 0; n1 n6 n3 with n6 at 7; the same when n2 goes, which only
    // the single listener sees; and n3 n1 n2 at 20, 10 and 8, which pushes n6 out. Documents enter
    // the result that the listener did not hold before, so the steps cover more than edits of
    // known ones.
    const Step steps[] = {
        {"nothing yet", {}},
        {"one moves to the top and pushes the last out", {setOf(u"users/owner/notes/n1"_s, {{u"n"_s, qint64(10)}})}},
        {"the second leaves", {deleteOf(u"users/owner/notes/n5"_s)}},
        {"one falls to the bottom and another comes in", {setOf(u"users/owner/notes/n4"_s, {{u"n"_s, qint64(0)}})}},
        {"a new one between two", {setOf(u"users/owner/notes/n6"_s, {{u"n"_s, qint64(7)}})}},
        {"the single document goes", {deleteOf(u"users/owner/notes/n2"_s)}},
        {"two in one commit", {setOf(u"users/owner/notes/n3"_s, {{u"n"_s, qint64(20)}}),
                               setOf(u"users/owner/notes/n2"_s, {{u"n"_s, qint64(8)}})}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.writes.isEmpty()) {
            ASSERT_TRUE(testing_support::runTask(api.commit(step.writes), 30'000));
        }
        // The expected state is read after the commit has been answered. The listeners get theirs
        // separately over the socket, possibly later, so they are polled until they match instead
        // of being compared at once.
        const auto answered = testing_support::runTask(api.runQuery(query), 30'000);
        const auto document = testing_support::runTask(api.getDocument(u"users/owner/notes/n2"_s), 30'000);
        ASSERT_TRUE(answered && document);
        const QStringList expected = described(*answered);
        const QStringList expectedSingle = described({*document});
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return top->latest() == expected && single->latest() == expectedSingle; }, 30'000))
            << top->latest().join(u", "_s).toStdString() << " | " << expected.join(u", "_s).toStdString() << " | "
            << single->latest().join(u", "_s).toStdString();
    }
    EXPECT_FALSE(top->error || single->error);
    EXPECT_TRUE(channel.isOpen());

    // A removed listener hears nothing more.
    const qsizetype heardBefore = top->results.size();
    // Listener 1 is top, the first one added to this channel; listenInto's return value was not
    // kept.
    channel.unlisten(1);
    // With n = 99 this note would go to the top of the query, so a listener still registered for
    // it would have a new result to receive.
    ASSERT_TRUE(testing_support::runTask(api.commit({setOf(u"users/owner/notes/n9"_s, {{u"n"_s, qint64(99)}})}), 30'000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return single->results.size() >= 1; }, 1000));
    testing_support::runUntilIdle();
    EXPECT_EQ(top->results.size(), heardBefore);
}

// How the socket is cut: the instance it is open to stops (and starts again), or is paused (and
// continued), which only the socket's unanswered ping tells.
enum class Cut { Stopped, Paused };

class RemoteListenResumeTest : public RemoteListenChannelTest, public ::testing::WithParamInterface<Cut> {};

// Runs the test below once for each way of cutting, with "Stopped" or "Paused" at the end of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Cuts, RemoteListenResumeTest, ::testing::Values(Cut::Stopped, Cut::Paused),
                         [](const ::testing::TestParamInfo<Cut>& cut) {
                             return cut.param == Cut::Stopped ? std::string("Stopped") : std::string("Paused");
                         });

TEST_P(RemoteListenResumeTest, ListenersHearNothingWhileCutOffAndTheirLatestResultOnResume)
{
    // Two instances on one database, each with its own folder: the channel listens through the
    // first, and the second takes commits while the first is gone.
    remote_testing::ProgramServer first;
    remote_testing::ProgramServer second;
    QDir(m_folder.path()).mkpath(u"first"_s);
    QDir(m_folder.path()).mkpath(u"second"_s);
    // start() returns the reason it failed, and an empty string when the server is up.
    QString failure = first.start(m_database, m_folder.filePath(u"first"_s));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    failure = second.start(m_database, m_folder.filePath(u"second"_s));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    RemoteConnection connection(connectionTo(first.address()));
    RemoteSession::Options sessionOptions;
    sessionOptions.dataFolder = m_folder.filePath(u"app-data"_s);
    RemoteSession session(connection, sessionOptions);
    const auto user = testing_support::runTask(session.signUp(u"coach@example.org"_s, u"Zebra-Quartz-9051"_s), 90'000);
    ASSERT_TRUE(user);
    RemoteListenChannel::Options channelOptions = quickChannel();
    // A paused process leaves its socket open, so these limits decide how soon the pause is
    // noticed. Together they come to 3.3 s, well inside the 30 s allowed below.
    channelOptions.pingAfter = std::chrono::milliseconds(300);
    channelOptions.answerWithin = std::chrono::milliseconds(3000);
    RemoteListenChannel channel(connection, channelOptions);
    // The channel learns of a renewed token through this signal, so a test that uses a session has
    // to connect the two itself.
    QObject::connect(&session, &RemoteSession::accessTokenRenewed, &channel, &RemoteListenChannel::accessTokenRenewed);
    RemoteApi api(connection);
    const QString notes = u"users/%1/notes"_s.arg(user->uid);
    ASSERT_TRUE(testing_support::runTask(api.commit({setOf(notes + u"/n1"_s, {{u"n"_s, qint64(1)}})}), 30'000));

    platform::QueryDefinition query;
    query.collectionPath = notes;
    query.orders = {{platform::FieldPath({u"n"_s}), platform::QueryDirection::Ascending}};
    QObject context;
    const auto ordered = std::make_shared<Heard>();
    const auto quiet = std::make_shared<Heard>();
    listenInto(channel, {{}, query}, &context, ordered);
    listenInto(channel, {notes + u"/untouched"_s, std::nullopt}, &context, quiet);
    // Both listeners need their first result before the cut, because the counts checked later
    // start from that one delivery.
    ASSERT_TRUE(testing_support::waitUntil([&] { return ordered->latest().size() == 1 && quiet->results.size() == 1; },
                                           30'000));

    // The first instance goes; the second takes commits meanwhile.
    ASSERT_TRUE(GetParam() == Cut::Stopped ? first.stop() : first.pause());
    // The commits through the second instance wait until the channel has noticed the cut, so they
    // fall into the time when it is closed.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !channel.isOpen(); }, 30'000));
    RemoteConnection other(connectionTo(second.address()));
    remote_testing::StaticTokens tokens;
    // The token was issued through the first instance and is presented to the second, which
    // accepts it without another sign-in.
    tokens.token = testing_support::runTask(session.currentAccessToken(), 30'000).value_or(QString());
    other.setAccessTokenSource(&tokens, &tokens);
    RemoteApi otherApi(other);
    ASSERT_TRUE(testing_support::runTask(otherApi.commit({setOf(notes + u"/n2"_s, {{u"n"_s, qint64(2)}})}), 30'000));
    ASSERT_TRUE(testing_support::runTask(otherApi.commit({setOf(notes + u"/n3"_s, {{u"n"_s, qint64(3)}})}), 30'000));
    testing_support::runUntilIdle();
    // Still the first result alone, although two commits have changed what the query answers.
    EXPECT_EQ(ordered->results.size(), 1);

    if (GetParam() == Cut::Stopped) {
        failure = first.startAgain();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    } else {
        ASSERT_TRUE(first.resume());
    }
    // Asked through the second instance, which was not cut, so the expected result does not depend
    // on whether the first one is back yet.
    const auto expected = testing_support::runTask(otherApi.runQuery(query), 30'000);
    ASSERT_TRUE(expected);
    const QStringList latest = described(*expected);
    ASSERT_TRUE(testing_support::waitUntil([&]() -> bool { return ordered->latest() == latest; }, 60'000))
        << ordered->latest().join(u", "_s).toStdString();
    EXPECT_TRUE(channel.isOpen());
    // The latest result at once, not each change it missed; the untouched document's listener
    // holds its result already.
    EXPECT_EQ(ordered->results.size(), 2);
    EXPECT_EQ(quiet->results.size(), 1);
    EXPECT_FALSE(ordered->error || quiet->error);
}

TEST_F(RemoteListenChannelTest, TheRenewedTokenGoesOnTheOpenSocketAndASessionEndedOnTheServerEndsItsListeners)
{
    platform::FakeClock clock;
    clock.setNow(QDateTime::currentDateTime());
    remote_testing::InProcessServer::Options serverOptions;
    // The server's sessions and the client's session below read the same fake clock, so moving it
    // ages a token on both sides alike.
    serverOptions.sessionsOn = &clock;
    QString error;
    const auto server = remote_testing::InProcessServer::start(m_database, m_folder.path(), serverOptions, &error);
    ASSERT_TRUE(server) << error.toStdString();
    RemoteConnection connection(connectionTo(server->address()));
    ManualOneShotTimers timers;
    RemoteSession::Options sessionOptions;
    sessionOptions.dataFolder = m_folder.filePath(u"app-data"_s);
    sessionOptions.clock = &clock;
    sessionOptions.timers = timers.factory();
    RemoteSession session(connection, sessionOptions);
    const auto user = testing_support::runTask(session.signUp(u"coach@example.org"_s, u"Zebra-Quartz-9051"_s), 90'000);
    ASSERT_TRUE(user);
    RemoteListenChannel channel(connection, quickChannel());
    QObject::connect(&session, &RemoteSession::accessTokenRenewed, &channel, &RemoteListenChannel::accessTokenRenewed);
    QObject context;
    const QString notes = u"users/%1/notes/"_s.arg(user->uid);
    const auto heard = std::make_shared<Heard>();
    listenInto(channel, {notes + u"n"_s, std::nullopt}, &context, heard);
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard->results.size() == 1; }, 30'000));
    // Attached once the channel is open, so the first opening is not counted: 0 means that the
    // socket stayed open throughout, and 1 a single close.
    QSignalSpy openings(&channel, &RemoteListenChannel::openChanged);

    // A socket of the test's own keeps the first token.
    const QString first = testing_support::runTask(session.currentAccessToken(), 30'000).value_or(QString());
    // This client is the counter-check: it never hands over a renewed token, so its closing shows
    // that the server does enforce the expiry, and that the channel stayed open because of the
    // renewal.
    server_testing::ListenClient control(server->address());
    ASSERT_TRUE(control.authenticate(first));

    // Within the last minute of the token's ten the session renews it, and the channel hands it
    // to the server; the server takes a socket's messages in order, so a listener added next
    // answers after the server has taken it.
    const int ahead = 9 * 60'000 + 30'000;
    QSignalSpy renewals(&session, &RemoteSession::accessTokenRenewed);
    // The clock moves before the timers, so that whatever a fired timer starts already sees the
    // later time.
    clock.advanceMs(ahead);
    timers.advanceMs(ahead);
    ASSERT_TRUE(testing_support::waitUntil([&] { return renewals.count() == 1; }, 30'000));
    const QString renewed = testing_support::runTask(session.currentAccessToken(), 30'000).value_or(QString());
    ASSERT_TRUE(!renewed.isEmpty() && renewed != first); // (tokens are not printed)
    const auto second = std::make_shared<Heard>();
    listenInto(channel, {notes + u"second"_s, std::nullopt}, &context, second);
    ASSERT_TRUE(testing_support::waitUntil([&] { return second->results.size() == 1; }, 30'000));

    // The first token expires: the server closes the socket that still holds it and keeps the
    // channel's, which answers on as before.
    clock.advanceMs(2 * 60'000);
    ASSERT_TRUE(control.waitUntilClosed());
    const auto third = std::make_shared<Heard>();
    listenInto(channel, {notes + u"third"_s, std::nullopt}, &context, third);
    ASSERT_TRUE(testing_support::waitUntil([&] { return third->results.size() == 1; }, 30'000));
    // No change of the open state since the spy was attached: the channel took the new token and
    // outlived the old one on the same socket, without reconnecting.
    EXPECT_EQ(openings.count(), 0);
    EXPECT_TRUE(channel.isOpen());

    // The session ends on the server: its listeners end "unauthenticated" and it is signed out.
    const platform::SessionService::Verified verified = server->sessions().verify(renewed);
    ASSERT_TRUE(verified.isValid());
    ASSERT_TRUE(testing_support::runTask(server->sessions().end(verified.sessionId), 30'000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard->error.has_value(); }, 30'000));
    EXPECT_EQ(heard->error->code(), u"unauthenticated"_s);
    EXPECT_FALSE(session.user());
    // The two listeners added later are gone as well, not just the one whose error was checked.
    EXPECT_EQ(channel.listenerCount(), 0);
    EXPECT_EQ(openings.count(), 1); // closed once, by the session's end
}

TEST(RemoteListenChannel, ATargetThatCannotRunFailsOnTheEventLoopAndOpensNoSocket)
{
    // No server is started for this address; the test relies on the connection not being used at
    // all.
    RemoteConnection connection(connectionTo(QUrl(u"https://127.0.0.1:9"_s)));
    RemoteListenChannel channel(connection, quickChannel());
    platform::QueryDefinition badLimit;
    badLimit.collectionPath = u"users/owner/notes"_s;
    // A limit of 0 is refused as an invalid argument. The other target is refused because it names
    // neither a document nor a query.
    badLimit.limit = 0;
    QObject context;
    const auto bad = std::make_shared<Heard>();
    const auto empty = std::make_shared<Heard>();
    listenInto(channel, {{}, badLimit}, &context, bad);
    listenInto(channel, {{}, std::nullopt}, &context, empty);
    // Checked straight after listen() returned: the failure is not delivered from inside the call,
    // so a caller can finish its own bookkeeping before its error callback runs.
    EXPECT_FALSE(bad->error || empty->error);
    ASSERT_TRUE(testing_support::waitUntil([&] { return bad->error && empty->error; }, 5000));
    EXPECT_EQ(bad->error->code(), u"invalid-argument"_s);
    EXPECT_EQ(empty->error->code(), u"invalid-argument"_s);
    // A listener that failed is removed by the channel, without a call to unlisten().
    EXPECT_EQ(channel.listenerCount(), 0);
    // Still Unknown, neither Online nor Offline: the targets were refused on the client, without
    // an attempt to reach the server.
    EXPECT_EQ(connection.state(), RemoteConnection::State::Unknown);
}

} // namespace
