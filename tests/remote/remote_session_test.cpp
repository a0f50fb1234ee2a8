// The session with a team server of its own sessions, on a clock and timers the test moves: the
// refresh token kept in an owner-only file, the access token renewed ahead of its expiry, a
// revoked session reported as signed out, and no secret in any log line.

#include "remote_test_servers.h"

#include <platform/backend_error.h>
#include <platform/documents/document_write.h>
#include <platform/postgres/session_service.h>
#include <remote/remote_api.h>
#include <remote/remote_connection.h>
#include <remote/remote_session.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/manual_one_shot_timers.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using platform::BackendError;
using remote::RemoteApi;
using remote::RemoteConnection;
using remote::RemoteSession;

const QString kEmail = u"coach@example.org"_s;
const QString kPassword = u"Zebra-Quartz-9051"_s;

// Turns a BackendError into its code so a test can compare it; a task that succeeds gives an empty
// string, and an exception of another type passes through. The task is taken by value so that it
// lives in this coroutine's frame while it is awaited.
template <typename T>
QCoro::Task<QString> failureCodeOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const BackendError& error) {
        co_return error.code();
    }
    co_return QString();
}

class RemoteSessionTest : public remote_testing::RemoteServerTest {
protected:
    void SetUp() override
    {
        RemoteServerTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp() only returns from that function, so it has
        // to be asked about here; otherwise the server would be started without a certificate or a
        // database.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QString error;
        m_clock.setNow(QDateTime::currentDateTime());
        remote_testing::InProcessServer::Options options;
        // Server and client sessions read the same clock, so one advance ages a token on both
        // sides.
        options.sessionsOn = &m_clock;
        m_server = remote_testing::InProcessServer::start(m_database, m_folder.filePath(u"server"_s), options, &error);
        ASSERT_TRUE(m_server) << error.toStdString();
        m_connection = connectTo(m_server->address());
    }

    // Runs once the test's local sessions are destroyed, so lines logged as they end are searched
    // too.
    void TearDown() override
    {
        // No secret this test saw reaches the log.
        const QString logged = m_log.lines().join(u'\n');
        for (const QString& secret : std::as_const(m_secrets)) {
            // Any string contains the empty one, and a token that could not be read is recorded as
            // an empty string, so empty entries are passed over.
            EXPECT_FALSE(!secret.isEmpty() && logged.contains(secret)) << "a secret in the log";
        }
    }

    std::unique_ptr<RemoteConnection> connectTo(const QUrl& address)
    {
        RemoteConnection::Options options;
        options.serverAddress = address;
        options.trust = remote_testing::trustOf(address);
        options.firstRetry = std::chrono::milliseconds(100);
        options.longestRetry = std::chrono::milliseconds(500);
        return std::make_unique<RemoteConnection>(options);
    }

    // Each session of a test uses the same data folder, so a later one finds the file an earlier
    // one left. The session gets the connection by reference; the tests end a session before its
    // connection.
    std::unique_ptr<RemoteSession> sessionOn(RemoteConnection& connection)
    {
        RemoteSession::Options options;
        options.dataFolder = m_folder.filePath(u"app-data"_s);
        options.clock = &m_clock;
        options.timers = m_timers.factory();
        return std::make_unique<RemoteSession>(connection, options);
    }

    // The refresh token the session file holds now.
    QString storedRefreshToken(const RemoteSession& session) const
    {
        // Read anew at each call, so a renewed token shows at once. A missing file, unreadable
        // JSON or an absent field comes out as an empty string.
        QFile file(session.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object().value(u"refreshToken"_s).toString();
    }

    // Also records the token in m_secrets, so that TearDown() looks for it in the log; no token
    // gives an empty string.
    QString accessTokenOf(RemoteSession& session)
    {
        const std::optional<QString> token = testing_support::runTask(session.currentAccessToken(), 30'000);
        m_secrets.append(token.value_or(QString()));
        return token.value_or(QString());
    }

    // Writes a note of the signed-in user's: proves the connection's calls carry a token the
    // server takes.
    bool writeNote(RemoteConnection& connection, const QString& uid)
    {
        // The path is the same at each call and the write is a Set, so a test can call this
        // repeatedly.
        RemoteApi api(connection);
        platform::DocumentWrite write{platform::DocumentWrite::Kind::Set, u"users/%1/notes/n"_s.arg(uid),
                                      {{u"n"_s, qint64(1)}}, {}, std::nullopt};
        return testing_support::runTask(api.commit({write}), 30'000).has_value();
    }

    testing_support::LogCapture m_log;
    // Starts with the password; a test adds each token it reads, including the refresh token
    // before and after a renewal.
    QStringList m_secrets{kPassword};
    // Declared before m_server, which holds a pointer to it, so that the clock is destroyed after
    // the server.
    platform::FakeClock m_clock;
    ManualOneShotTimers m_timers;
    std::unique_ptr<server::TeamServer> m_server;
    std::unique_ptr<RemoteConnection> m_connection;
};

TEST_F(RemoteSessionTest, TheRefreshTokenIsKeptForItsOwnerAloneAndAReturningUserIsKnownWithoutTheNetwork)
{
    auto session = sessionOn(*m_connection);
    EXPECT_FALSE(session->user());
    QSignalSpy changed(session.get(), &RemoteSession::userChanged);
    const std::optional<RemoteSession::User> user = testing_support::runTask(session->signUp(kEmail, kPassword), 60'000);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, kEmail);
    EXPECT_EQ(changed.count(), 1);
    const QString accessToken = accessTokenOf(*session);
    m_secrets.append(storedRefreshToken(*session));
    ASSERT_FALSE(storedRefreshToken(*session).isEmpty());
    // (The "User" flags repeat the owner's for the owner.)
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // The mask keeps the group's, the others' and the owner's bits, and the result must be exactly
    // the owner's read and write: mode 0600.
    EXPECT_EQ(QFile::permissions(session->filePath()) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOwner | QFile::WriteOwner);
    QFile file(session->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // An empty access token would fail here as well, since any byte array contains the empty one.
    EXPECT_FALSE(stored.contains(accessToken.toUtf8()));
    EXPECT_FALSE(stored.contains(kPassword.toUtf8()));
    EXPECT_TRUE(writeNote(*m_connection, user->uid));

    // The app closes; the server goes away; the app starts again.
    session.reset();
    m_connection.reset();
    // The address is taken while the server still exists; the new connection then points at a port
    // where it no longer listens.
    const QUrl address = m_server->address();
    m_server.reset();
    auto offline = connectTo(address);
    auto returning = sessionOn(*offline);
    ASSERT_TRUE(returning->user());
    EXPECT_EQ(*returning->user(), *user);
    // Nothing has been learnt of the server, yet the user is known: the answer came from the
    // session file.
    EXPECT_EQ(offline->state(), RemoteConnection::State::Unknown);
}

TEST_F(RemoteSessionTest, TheAccessTokenIsRenewedAheadOfItsExpiryAndTheStoredRefreshTokenWithIt)
{
    auto session = sessionOn(*m_connection);
    const auto user = testing_support::runTask(session->signUp(kEmail, kPassword), 60'000);
    ASSERT_TRUE(user);
    const QString first = accessTokenOf(*session);
    const QString firstRefresh = storedRefreshToken(*session);
    m_secrets.append(firstRefresh);
    // Attached after sign-up and the first token, so the count covers only the renewal ahead.
    QSignalSpy renewed(session.get(), &RemoteSession::accessTokenRenewed);

    // Nine and a half minutes of the ten an access token lasts: inside the minute ahead.
    const int ahead = 9 * 60'000 + 30'000;
    // 570,000 ms of 600,000 leaves 30,000, less than the minute ahead, while the first token is
    // still valid. The clock moves before the timers, so that whatever a timer sets off reads the
    // later time.
    m_clock.advanceMs(ahead);
    m_timers.advanceMs(ahead);
    // The renewal is a round trip to the server, so it is waited for rather than expected right
    // after the timers move.
    ASSERT_TRUE(testing_support::waitUntil([&] { return renewed.count() == 1; }, 30'000));
    const QString second = accessTokenOf(*session);
    m_secrets.append(storedRefreshToken(*session));
    EXPECT_NE(second, first);
    EXPECT_NE(storedRefreshToken(*session), firstRefresh);
    EXPECT_TRUE(writeNote(*m_connection, user->uid));

    // A returning user's first call renews the token from the file.
    session.reset();
    auto returning = sessionOn(*m_connection);
    ASSERT_TRUE(returning->user());
    EXPECT_TRUE(writeNote(*m_connection, user->uid));
    // Read only after the write: asking earlier would renew the token here, and the write would no
    // longer be the first call.
    m_secrets.append(accessTokenOf(*returning));
}

TEST_F(RemoteSessionTest, ASessionEndedOnTheServerIsReportedAsSignedOut)
{
    auto session = sessionOn(*m_connection);
    const auto user = testing_support::runTask(session->signUp(kEmail, kPassword), 60'000);
    ASSERT_TRUE(user);
    const QString token = accessTokenOf(*session);
    m_secrets.append(storedRefreshToken(*session));
    const platform::SessionService::Verified verified = m_server->sessions().verify(token);
    ASSERT_TRUE(verified.isValid());
    // Ended directly on the server, so the client is not told and still holds a token that has not
    // expired by the clock.
    ASSERT_TRUE(testing_support::runTask(m_server->sessions().end(verified.sessionId), 30'000));

    QSignalSpy changed(session.get(), &RemoteSession::userChanged);
    RemoteApi api(*m_connection);
    platform::DocumentWrite write{platform::DocumentWrite::Kind::Set, u"users/%1/notes/n"_s.arg(user->uid),
                                  {{u"n"_s, qint64(1)}}, {}, std::nullopt};
    // This refused call is how the client learns of the end; the checks below expect the user, the
    // signal and the file to have followed by the time it fails.
    const auto code = testing_support::runTask(failureCodeOf(api.commit({write})), 30'000);
    EXPECT_EQ(code, u"unauthenticated"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(session->user());
    // With the file left in place, the next start would take the user for signed in.
    EXPECT_FALSE(QFile::exists(session->filePath()));
    EXPECT_TRUE(m_log.contains(u"[RemoteSession] The session ended on the team server; signed out."_s));
}

TEST_F(RemoteSessionTest, SignInWithTheWrongPasswordOrWithoutTheServerFailsWithTheHostedCodes)
{
    auto session = sessionOn(*m_connection);
    ASSERT_TRUE(testing_support::runTask(session->signUp(kEmail, kPassword), 60'000));
    m_secrets.append(accessTokenOf(*session));
    testing_support::runTask(session->signOut(), 30'000);
    EXPECT_FALSE(session->user());
    // The account exists from the sign-up above, so only the password can be at fault.
    EXPECT_EQ(testing_support::runTask(failureCodeOf(session->signIn(kEmail, u"Wrong-Quartz-0000"_s)), 60'000),
              u"wrong-password"_s);

    // The probe has let go of this port, so a connection to it finds no listener.
    const quint16 closedPort = remote_testing::freeLoopbackPort();
    auto nowhere = connectTo(QUrl(u"https://127.0.0.1:%1"_s.arg(closedPort)));
    auto unreachable = sessionOn(*nowhere);
    // The password is the right one here, which leaves the network as the cause of the failure.
    EXPECT_EQ(testing_support::runTask(failureCodeOf(unreachable->signIn(kEmail, kPassword)), 30'000),
              u"network-request-failed"_s);
}

} // namespace
