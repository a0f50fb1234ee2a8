/*
 * Checks sessions as several server instances share them through one PostgreSQL database. A
 * fixture builds two session services and an authentication service on the same connection string
 * and the same fake clock, so that a token issued by one instance can be verified, renewed or
 * ended through another. Ends are observed through the sessionEnded signal, which has to be spied
 * on before the end is caused. The tests cover the ways a session ends, token rotation and expiry,
 * recovery after lost listener connections, and what reaches the log.
 */
#include <platform/auth/auth_service.h>
#include <platform/postgres/postgres_account_store.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_notification_listener.h>
#include <platform/postgres/session_service.h>
#include <tests/support/doubles/fake_clock.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/support/postgres_test_database.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using platform::AuthService;
using platform::SessionService;
using testing_support::errorCodeOf;
using testing_support::outcomeOf;
using testing_support::runTask;
using Status = SessionService::Verified::Status;

namespace {

constexpr qint64 kMinute = 60 * 1000;
const QString kEmail = u"coach@example.com"_s;
const QString kPassword = u"Zebra-Quartz-9051"_s;

// Two server instances' session services on one database, and the authentication service whose
// account changes (disabling, deletion, password reset) end sessions, all on one injected clock.
class Server {
public:
    // A new database for each Server lets every case sign up the same e-mail address again and
    // keeps sessions of one case out of the next.
    Server() : connection(testing_support::newTestDatabase())
    {
        first = openSessions();
        second = openSessions();
        AuthService::Options options;
        options.dataDirectory = dir.path();
        options.clock = &clock;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        // The callback keeps its own copy of the connection string but only a pointer to the
        // clock. Accounts land in the database the session services use, which is how a change to
        // an account can end its sessions.
        options.openAccountStorage = [connection = connection, clock = &clock](QString* error) {
            return std::unique_ptr<platform::AccountStorage>(
                platform::PostgresAccountStore::open(connection, clock, error));
        };
        QString error;
        auth = AuthService::open(options, &error);
        EXPECT_TRUE(auth) << error.toStdString();
    }

    // Also used by a test to start a third instance later on. The expectation does not stop the
    // test, so a failed opening is reported and a null pointer returned.
    std::unique_ptr<SessionService> openSessions()
    {
        SessionService::Options options;
        options.connectionString = connection;
        options.clock = &clock;
        // One hour, or 3,600,000 ms. The test of an unused refresh token advances the clock by
        // exactly this much, so the two values must change together.
        options.refreshLifetimeMs = 60 * kMinute;
        QString error;
        auto service = SessionService::open(options, &error);
        EXPECT_TRUE(service) << error.toStdString();
        return service;
    }

    // ASSERT macros need a function returning void, so a failure here is recorded and an empty uid
    // returned.
    QString signUp()
    {
        const auto outcome = outcomeOf(auth->createUserWithEmailAndPassword(kEmail, kPassword));
        EXPECT_TRUE(outcome.value) << outcome.errorCode.toStdString();
        return outcome.value ? outcome.value->user.uid : QString();
    }

    // A refused issue yields a default Grant; callers check that the access token is not empty
    // before going on.
    SessionService::Grant issue(SessionService& service, const QString& uid)
    {
        const auto outcome = outcomeOf(service.issue(uid));
        EXPECT_TRUE(outcome.value) << outcome.errorCode.toStdString();
        return outcome.value.value_or(SessionService::Grant{});
    }

    // The reset code of the only mail in the outbox.
    QString resetCode() const
    {
        const QDir outbox(auth->outboxDirectory());
        const QStringList files = outbox.entryList({u"*.eml"_s}, QDir::Files);
        EXPECT_EQ(files.size(), 1);
        QFile file(outbox.filePath(files.value(0)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Takes the whole run of non-space characters around the code, then lets QUrlQuery pick
        // the item out: a link ending in ?a=1&oobCode=abc gives abc.
        const auto match = QRegularExpression(u"(\\S+[?&]oobCode=\\S+)"_s).match(QString::fromUtf8(file.readAll()));
        return QUrlQuery(QUrl(match.captured(1)).query()).queryItemValue(u"oobCode"_s);
    }

    // Members are destroyed in reverse order, so the directory and the clock must stay declared
    // above the services, which were given the clock's address and the directory's path.
    QTemporaryDir dir;
    platform::FakeClock clock;
    QString connection;
    std::unique_ptr<SessionService> first;
    std::unique_ptr<SessionService> second;
    std::unique_ptr<AuthService> auth;
};

// Waits for `service` to announce the end of `sessionId`; its reason, or empty text.
QString endAnnounced(QSignalSpy& spy, const QString& sessionId)
{
    // Each poll scans all recorded signals from the start, so an end of another session arriving
    // first does no harm. The signal's arguments are the session id, the uid and the reason, in
    // that order.
    QString reason;
    testing_support::waitUntil(
        [&] {
            for (const QList<QVariant>& ended : spy) {
                if (ended.value(0).toString() == sessionId) {
                    reason = ended.value(2).toString();
                    return true;
                }
            }
            return false;
        },
        20000);
    return reason;
}

} // namespace

// Each case ends a freshly issued session in one way, then puts both instances, and a third
// started afterwards, through the same checks. A new way of ending a session needs only a new row.
TEST(SessionService, EveryWayASessionEndsIsSeenByTheOtherInstance)
{
    struct Case {
        // Serves both as the trace label and as the exact reason text the signal must carry.
        const char* reason;
        // Ends the session `grant` of account `uid`.
        std::function<void(Server&, const QString& uid, const SessionService::Grant& grant)> end;
        // What refreshing the session's last refresh token answers afterwards.
        const char* refreshCode;
    };
    const std::vector<Case> cases = {
        {"signed-out",
         [](Server& s, const QString&, const SessionService::Grant& grant) {
             EXPECT_TRUE(runTask(s.first->end(grant.sessionId)));
         },
         "user-token-expired"},
        {"disabled",
         [](Server& s, const QString& uid, const SessionService::Grant&) {
             // Comparing with true demands that the task finished and that it answered true; an
             // optional holding false would pass a plain truth test.
             EXPECT_EQ(runTask(s.auth->setUserDisabled(uid, true)), true);
         },
         "user-token-expired"},
        {"deleted", [](Server& s, const QString&, const SessionService::Grant&) { EXPECT_TRUE(runTask(s.auth->deleteUser())); },
         "user-token-expired"},
        {"password-reset",
         [](Server& s, const QString&, const SessionService::Grant&) {
             // A failed ASSERT leaves only this lambda; the checks after c.end() still run. The
             // mail has to be sent before resetCode() looks for it.
             ASSERT_TRUE(runTask(s.auth->sendPasswordResetEmail(kEmail)));
             EXPECT_EQ(errorCodeOf(s.auth->confirmPasswordReset(s.resetCode(), u"New-Password-1"_s)), QString());
         },
         "user-token-expired"},
        {"reused",
         [](Server& s, const QString&, const SessionService::Grant& grant) {
             // The second instance rotates the token; a copy of it shown to the first ends the session.
             EXPECT_EQ(errorCodeOf(s.second->refresh(grant.refreshToken)), QString());
             // The token was used up a line earlier by the other instance, so it is refused as
             // invalid; that very refusal is what ends the session.
             EXPECT_EQ(errorCodeOf(s.first->refresh(grant.refreshToken)), u"invalid-refresh-token"_s);
         },
         "user-token-expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Server s;
        const QString uid = s.signUp();
        const SessionService::Grant grant = s.issue(*s.first, uid);
        ASSERT_FALSE(grant.accessToken.isEmpty());
        // Issued by the first instance and verified by the second, which shows that a token is not
        // tied to the instance that made it.
        EXPECT_EQ(s.second->verify(grant.accessToken).status, Status::Valid);
        EXPECT_EQ(s.second->verify(grant.accessToken).uid, uid);
        // A spy records only signals emitted after it is made, so both must exist before the case
        // ends the session.
        QSignalSpy endedOnSecond(s.second.get(), &SessionService::sessionEnded);
        QSignalSpy endedOnFirst(s.first.get(), &SessionService::sessionEnded);

        c.end(s, uid, grant);

        EXPECT_EQ(endAnnounced(endedOnSecond, grant.sessionId), QString::fromLatin1(c.reason));
        EXPECT_EQ(endedOnSecond.first().value(1).toString(), uid);
        // Asked only after the announcement has arrived, because an end made through another
        // instance takes a moment to reach this one.
        EXPECT_EQ(s.second->verify(grant.accessToken).status, Status::Ended);
        EXPECT_EQ(endAnnounced(endedOnFirst, grant.sessionId), QString::fromLatin1(c.reason));
        EXPECT_EQ(s.first->verify(grant.accessToken).status, Status::Ended);
        // An instance started afterwards knows it too, at once.
        EXPECT_EQ(s.openSessions()->verify(grant.accessToken).status, Status::Ended);
        // In the reused case this same token was answered with invalid-refresh-token before; now
        // that the session is over, the answer is user-token-expired.
        EXPECT_EQ(errorCodeOf(s.first->refresh(grant.refreshToken)), QString::fromLatin1(c.refreshCode));
        // Announced once per instance.
        QCoreApplication::processEvents();
        // Pending events are delivered first so that a second announcement already queued would be
        // counted.
        EXPECT_EQ(std::count_if(endedOnSecond.begin(), endedOnSecond.end(),
                                [&](const QList<QVariant>& e) { return e.value(0).toString() == grant.sessionId; }),
                  1);
    }
}

// Each case gets its own Server and one fresh grant, and moves time only through the fake clock,
// so lifetimes are tested to the millisecond without waiting.
TEST(SessionService, TokensRotateExpireAndRefuseWhatTheyDidNotSign)
{
    struct Case {
        const char* name;
        std::function<void(Server&, const SessionService::Grant& grant)> check;
    };
    const std::vector<Case> cases = {
        {"a refresh hands out a new pair and uses the old refresh token up",
         [](Server& s, const SessionService::Grant& grant) {
             // Moving the clock first shows that the new lifetime counts from the renewal: the new
             // access token ends 13 minutes after the first issue, not 10.
             s.clock.advanceMs(3 * kMinute);
             const auto renewed = outcomeOf(s.second->refresh(grant.refreshToken));
             ASSERT_TRUE(renewed.value) << renewed.errorCode.toStdString();
             EXPECT_EQ(renewed.value->sessionId, grant.sessionId);
             EXPECT_NE(renewed.value->refreshToken, grant.refreshToken);
             EXPECT_NE(renewed.value->accessToken, grant.accessToken);
             EXPECT_EQ(renewed.value->accessExpiresMs, s.clock.nowMs() + 10 * kMinute);
             EXPECT_EQ(s.first->verify(renewed.value->accessToken).status, Status::Valid);
             // The new refresh token renews again; each is good once.
             const auto again = outcomeOf(s.first->refresh(renewed.value->refreshToken));
             ASSERT_TRUE(again.value) << again.errorCode.toStdString();
             EXPECT_EQ(s.first->verify(again.value->accessToken).status, Status::Valid);
         }},
        {"a used refresh token shown again ends the session for both holders",
         [](Server& s, const SessionService::Grant& grant) {
             const auto renewed = outcomeOf(s.first->refresh(grant.refreshToken));
             ASSERT_TRUE(renewed.value);
             EXPECT_EQ(errorCodeOf(s.first->refresh(grant.refreshToken)), u"invalid-refresh-token"_s);
             // No wait is needed here: the instance that detects the reuse must refuse the
             // session's tokens at once, including the pair it handed out just before.
             EXPECT_EQ(s.first->verify(renewed.value->accessToken).status, Status::Ended);
             // This token was never used, yet it fails because its session has ended, hence a
             // different code from the reused one.
             EXPECT_EQ(errorCodeOf(s.first->refresh(renewed.value->refreshToken)), u"user-token-expired"_s);
         }},
        {"an access token lasts ten minutes",
         [](Server& s, const SessionService::Grant& grant) {
             // The end is exclusive: at 599,999 ms the token is still valid, and at 600,000 ms it
             // has expired.
             s.clock.advanceMs(10 * kMinute - 1);
             EXPECT_EQ(s.second->verify(grant.accessToken).status, Status::Valid);
             s.clock.advanceMs(1);
             EXPECT_EQ(s.second->verify(grant.accessToken).status, Status::Expired);
             // The refresh token still renews the session.
             const auto renewed = outcomeOf(s.second->refresh(grant.refreshToken));
             ASSERT_TRUE(renewed.value) << renewed.errorCode.toStdString();
             EXPECT_EQ(s.first->verify(renewed.value->accessToken).status, Status::Valid);
         }},
        {"a refresh token unused for its lifetime renews nothing",
         [](Server& s, const SessionService::Grant& grant) {
             // Exactly the full lifetime is already too late, the same exclusive end as for access
             // tokens.
             s.clock.advanceMs(60 * kMinute);
             EXPECT_EQ(errorCodeOf(s.first->refresh(grant.refreshToken)), u"user-token-expired"_s);
         }},
        {"an unknown refresh token is refused",
         [](Server& s, const SessionService::Grant&) {
             // A token that matches no session gets another code than one whose session is over,
             // and an empty text is treated like an unknown one.
             EXPECT_EQ(errorCodeOf(s.first->refresh(u"bm90LWEtdG9rZW4"_s)), u"invalid-refresh-token"_s);
             EXPECT_EQ(errorCodeOf(s.first->refresh(QString())), u"invalid-refresh-token"_s);
         }},
        {"an altered, truncated or foreign access token is not valid",
         [](Server& s, const SessionService::Grant& grant) {
             const QString token = grant.accessToken;
             const qsizetype dot = token.indexOf(u'.');
             QString altered = token;
             // Swapping to B when the character is already A makes sure the text really changes.
             // This one alters the part before the dot and leaves the rest as it was.
             altered[dot / 2] = altered[dot / 2] == u'A' ? u'B' : u'A';
             QString resigned = token;
             // Alters the part after the dot instead, so a check that looked at only one of the
             // two parts would let one of these texts through.
             resigned[token.size() - 2] = resigned[token.size() - 2] == u'A' ? u'B' : u'A';
             // The remaining texts have a part missing, lose their last character, are empty, or
             // have the wrong number of parts. Each must answer Invalid rather than Expired or
             // Ended.
             for (const QString& bad : {altered, resigned, token.left(dot), token.left(token.size() - 1), QString(),
                                        u"."_s, u"a.b.c"_s}) {
                 EXPECT_EQ(s.first->verify(bad).status, Status::Invalid) << bad.toStdString();
             }
             // Another server's database holds another key.
             Server other;
             EXPECT_EQ(other.first->verify(token).status, Status::Invalid);
         }},
        {"a disabled or unknown account gets no session",
         [](Server& s, const SessionService::Grant& grant) {
             EXPECT_EQ(errorCodeOf(s.first->issue(u"no-such-uid"_s)), u"user-not-found"_s);
             EXPECT_EQ(runTask(s.auth->setUserDisabled(grant.uid, true)), true);
             // Asked straight after the account was disabled, with no wait for a notification:
             // issuing must already see the change.
             EXPECT_EQ(errorCodeOf(s.first->issue(grant.uid)), u"user-disabled"_s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s;
        const SessionService::Grant grant = s.issue(*s.first, s.signUp());
        ASSERT_FALSE(grant.accessToken.isEmpty());
        // An exact comparison works because the service reads the injected clock, not the
        // system's.
        EXPECT_EQ(grant.accessExpiresMs, s.clock.nowMs() + 10 * kMinute);
        c.check(s, grant);
    }
}

// PostgreSQL delivers a notification only to connections listening at that moment, so an end that
// falls into the gap can be learned only by reading the stored state after reconnecting.
TEST(SessionService, AnEndMissedWhileTheListenerWasDownIsReadBack)
{
    Server s;
    const SessionService::Grant grant = s.issue(*s.first, s.signUp());
    QSignalSpy ended(s.second.get(), &SessionService::sessionEnded);
    // Every listener connection drops; the session ends before they are made again.
    auto admin = platform::PostgresConnection::open(s.connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    // The application name picks out the listener connections and spares this one; the database
    // name leaves other databases on the same server alone. The outer count turns the terminated
    // connections into a single number.
    const platform::PostgresResult dropped =
        admin->exec("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                    "WHERE application_name = $1 AND datname = current_database()) t",
                    {QByteArray(platform::PostgresNotificationListener::kApplicationName)});
    ASSERT_TRUE(dropped.ok()) << dropped.errorMessage().toStdString();
    // One listener for each of the two session services; any other number would mean the setup is
    // not what the test assumes.
    EXPECT_EQ(dropped.int64(0, 0), 2);
    EXPECT_TRUE(runTask(s.first->end(grant.sessionId)));

    EXPECT_EQ(endAnnounced(ended, grant.sessionId), u"signed-out"_s);
    EXPECT_EQ(s.second->verify(grant.accessToken).status, Status::Ended);
}

TEST(SessionService, TokensNeverReachTheLog)
{
    // Capturing starts before the Server is built, so lines written while the services open are
    // searched as well.
    testing_support::LogCapture log;
    Server s;
    const QString uid = s.signUp();
    const SessionService::Grant grant = s.issue(*s.first, uid);
    const auto renewed = outcomeOf(s.second->refresh(grant.refreshToken));
    ASSERT_TRUE(renewed.value);
    // Refusing a reused token takes a different path from a normal renewal, and its log lines must
    // not quote the token either.
    EXPECT_EQ(errorCodeOf(s.first->refresh(grant.refreshToken)), u"invalid-refresh-token"_s);
    // The reuse above has already ended this session; ending it again must still complete.
    EXPECT_TRUE(runTask(s.first->end(grant.sessionId)));
    const QString everything = log.lines().join(u'\n');
    for (const QString& secret : {grant.accessToken, grant.refreshToken, renewed.value->accessToken,
                                  renewed.value->refreshToken}) {
        EXPECT_FALSE(everything.contains(secret));
        // A log line that quotes a shortened token would slip past the full comparison, so the
        // first 20 characters are searched for too.
        EXPECT_FALSE(everything.contains(secret.left(20)));
    }
}
