/*
 * Drives the authentication service through sign-up, sign-in, linking, password reset, throttling
 * and deletion, and compares the error code or the current user after each step. The tests go
 * through a backend fixture that owns the data folder, the clock and the service, and can close
 * and reopen the service over the same storage to imitate a restart. Time is moved by hand and
 * identity tokens are checked by fakes, so expiry and provider sign-in need neither waiting nor a
 * network. Some tests also read the raw storage and the outbox to see what was really written.
 */
#include <platform/auth/auth_service.h>
#include <platform/auth/id_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/postgres/postgres_account_store.h>
#include <platform/postgres/postgres_connection.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_id_token_verifier.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/support/postgres_test_database.h>
#include <tests/support/test_support.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using platform::AuthCredential;
using platform::AuthService;
using platform::AuthUser;
using platform::UserCredential;
using testing_support::errorCodeOf;
using testing_support::outcomeOf;
using testing_support::runTask;

namespace {

// In milliseconds, the unit advanceMs() takes.
constexpr qint64 kMinute = 60 * 1000;

// Hashes the UTF-8 bytes and gives 64 lower-case hex digits. The tests use this form both to find
// a reset code's hash in the storage and to build the nonce field of a fake Apple token.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// These tests run on the account storage GRIDWRIGHT_TEST_AUTH_STORAGE names: the SQLite file
// (unset) or "postgres", a database of its own per backend on the test program's cluster.
bool onPostgres()
{
    // Any value other than exactly "postgres" also selects the SQLite file.
    return qEnvironmentVariable("GRIDWRIGHT_TEST_AUTH_STORAGE") == u"postgres"_s;
}

// One authentication service over its own data folder, clock and fake token checks.
class AuthBackend {
public:
    // The database is made once, before reopen() copies its connection string into the options, so
    // each later reopen() meets the same accounts. The adjust function is kept and applied again
    // at each reopening.
    explicit AuthBackend(std::function<void(AuthService::Options&)> adjust = {}) : m_adjust(std::move(adjust))
    {
        if (onPostgres()) {
            m_connection = testing_support::newTestDatabase();
        }
        reopen();
    }

    // Every byte the storage holds of the accounts: the SQLite files, or the tables' rows as text.
    QByteArray storedBytes() const
    {
        QByteArray everything;
        if (onPostgres()) {
            QString error;
            auto connection = platform::PostgresConnection::open(m_connection.toUtf8(), &error);
            EXPECT_TRUE(connection) << error.toStdString();
            // Asking the catalogue for the names means a newly added auth_ table is searched too.
            // The backslash makes LIKE take the underscore literally; bare, it would match any one
            // character.
            const platform::PostgresResult tables = connection->exec(
                "SELECT tablename FROM pg_tables WHERE tablename LIKE 'auth\\_%' ORDER BY tablename");
            for (int i = 0; i < tables.rows(); ++i) {
                const QByteArray sql = "SELECT t::text FROM " + tables.text(i, 0).toUtf8() + " t";
                const platform::PostgresResult rows = connection->exec(sql.constData());
                EXPECT_TRUE(rows.ok()) << rows.errorMessage().toStdString();
                for (int row = 0; row < rows.rows(); ++row) {
                    everything += rows.text(row, 0).toUtf8() + '\n';
                }
            }
            // Guards the tests that look for the absence of a secret: if the query found no
            // tables, the result would be empty and those checks would pass without having
            // searched anything.
            EXPECT_GT(tables.rows(), 5);
            return everything;
        }
        const QDir data(dir.path());
        // The pattern also takes the journal or write-ahead files SQLite may keep beside the
        // database, since recent rows can sit there and not yet in the main file.
        for (const QString& name : data.entryList({u"auth.db*"_s}, QDir::Files)) {
            QFile file(data.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            everything += file.readAll();
        }
        return everything;
    }

    // Imitates a restart: the folder or database and the clock stay, while the service and the
    // fake verifiers are made anew. Whatever a test still sees afterwards must have come from the
    // storage.
    void reopen()
    {
        // The old service has to be gone before the next one opens the same storage; assigning
        // over it would keep both alive during open().
        auth.reset();
        AuthService::Options options;
        options.dataDirectory = dir.path();
        options.clock = &clock;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        options.googleVerifier = std::make_shared<platform::FakeIdTokenVerifier>();
        options.appleVerifier = std::make_shared<platform::FakeIdTokenVerifier>();
        if (onPostgres()) {
            options.openAccountStorage = [connection = m_connection, clock = &clock](QString* error) {
                return std::unique_ptr<platform::AccountStorage>(
                    platform::PostgresAccountStore::open(connection, clock, error));
            };
        }
        // Runs after the defaults are set, so that a test can override them, for instance by
        // removing the verifiers.
        if (m_adjust) {
            m_adjust(options);
        }
        QString error;
        auth = AuthService::open(options, &error);
        EXPECT_TRUE(auth) << error.toStdString();
    }

    // A failed sign-up is recorded without ending the test, and an empty credential is returned,
    // so callers can read the uid without touching an empty optional.
    UserCredential signUp(const QString& email, const QString& password)
    {
        auto outcome = outcomeOf(auth->createUserWithEmailAndPassword(email, password));
        EXPECT_TRUE(outcome.value) << outcome.errorCode.toStdString();
        return outcome.value.value_or(UserCredential{});
    }

    // Gives the error code, or an empty string when the sign-in succeeded; that is why success is
    // compared with QString().
    QString signIn(const QString& email, const QString& password)
    {
        return errorCodeOf(auth->signInWithEmailAndPassword(email, password));
    }

    void signOut() { EXPECT_TRUE(runTask(auth->signOut())); }

    // The order matters: members are destroyed from the last to the first, so the service goes
    // while the clock it points to and the folder it writes in still exist.
    QTemporaryDir dir;
    platform::FakeClock clock;
    std::unique_ptr<AuthService> auth;

private:
    std::function<void(AuthService::Options&)> m_adjust;
    QString m_connection;
};

const QString kEmail = u"coach@example.com"_s;
const QString kPassword = u"Zebra-Quartz-9051"_s;

} // namespace

// Walks a table in which each entry causes one error code. An entry gets a backend of its own, so
// no account, session or failure count carries over to the next.
TEST(AuthService, EachErrorCodeComesFromTheCaseThatCausesIt)
{
    struct Case {
        const char* code;
        std::function<QString(AuthBackend&)> run;
        // Left empty by most entries; the backend tests the function before calling it, so empty
        // means the default options.
        std::function<void(AuthService::Options&)> options = {};
    };
    const std::vector<Case> cases = {
        {"invalid-email", [](AuthBackend& b) { return b.signIn(u"not-an-address"_s, kPassword); }},
        {"user-not-found", [](AuthBackend& b) { return b.signIn(u"nobody@example.com"_s, kPassword); }},
        {"wrong-password",
         [](AuthBackend& b) {
             b.signUp(kEmail, kPassword);
             b.signOut();
             return b.signIn(kEmail, u"not-the-password"_s);
         }},
        {"user-disabled",
         [](AuthBackend& b) {
             const QString uid = b.signUp(kEmail, kPassword).user.uid;
             b.signOut();
             EXPECT_EQ(runTask(b.auth->setUserDisabled(uid, true)), true);
             return b.signIn(kEmail, kPassword);
         }},
        {"too-many-requests",
         [](AuthBackend& b) {
             b.signUp(kEmail, kPassword);
             b.signOut();
             // Five wrong guesses are each answered as wrong. The sixth attempt carries the right
             // password and is still refused, which shows that the limit outranks the password.
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(b.signIn(kEmail, u"guess-%1"_s.arg(i)), u"wrong-password"_s);
             }
             return b.signIn(kEmail, kPassword);
         }},
        {"operation-not-allowed", [](AuthBackend& b) { return errorCodeOf(b.auth->signInAnonymously()); },
         [](AuthService::Options& o) { o.anonymousSignInEnabled = false; }},
        {"invalid-credential",
         [](AuthBackend& b) {
             // A Google answer that carried neither token.
             return errorCodeOf(b.auth->signInWithCredential(AuthCredential::google({}, {})));
         }},
        {"email-already-in-use",
         [](AuthBackend& b) {
             b.signUp(kEmail, kPassword);
             // Differs from the first address only in case, so it counts as the same account.
             return errorCodeOf(b.auth->createUserWithEmailAndPassword(u"Coach@Example.COM"_s, kPassword));
         }},
        {"weak-password",
         [](AuthBackend& b) { return errorCodeOf(b.auth->createUserWithEmailAndPassword(kEmail, u"12345"_s)); }},
        {"provider-already-linked",
         [](AuthBackend& b) {
             b.signUp(kEmail, kPassword);
             return errorCodeOf(
                 b.auth->linkWithCredential(AuthCredential::emailPassword(u"other@example.com"_s, kPassword)));
         }},
        {"credential-already-in-use",
         [](AuthBackend& b) {
             // The fake token is a list parted by semicolons: the provider's id for the user, the
             // address, the name and the nonce hash, with trailing fields left out where not
             // needed.
             EXPECT_TRUE(outcomeOf(b.auth->signInWithCredential(AuthCredential::google(u"g-1;g@example.com"_s, {}))).value);
             b.signOut();
             // The guest is a second account. Linking must fail because the Google identity
             // already belongs to the first one, and must not move it over.
             EXPECT_TRUE(outcomeOf(b.auth->signInAnonymously()).value);
             return errorCodeOf(b.auth->linkWithCredential(AuthCredential::google(u"g-1;g@example.com"_s, {})));
         }},
        {"requires-recent-login",
         [](AuthBackend& b) {
             b.signUp(kEmail, kPassword);
             // Six minutes after signing in is already too long ago for deleting the account.
             b.clock.advanceMs(6 * kMinute);
             return errorCodeOf(b.auth->deleteUser());
         }},
        {"no-current-user", [](AuthBackend& b) { return errorCodeOf(b.auth->updateProfile(u"Sam"_s, std::nullopt)); }},
        {"network-request-failed",
         [](AuthBackend& b) {
             // No account was made here, so without the network check the answer would be
             // user-not-found; the unreachable network is reported first.
             b.auth->setNetworkReachable(false);
             return b.signIn(kEmail, kPassword);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AuthBackend backend(c.options);
        ASSERT_TRUE(backend.auth);
        EXPECT_EQ(c.run(backend), QString::fromLatin1(c.code));
    }
}

TEST(AuthService, SignUpSignOutAndSignInWithRightAndWrongPassword)
{
    AuthBackend b;
    // The spaces round the address are dropped but its capitals are kept, as the check on the
    // stored email shows.
    const UserCredential created = b.signUp(u"  Coach@Example.com "_s, kPassword);
    EXPECT_TRUE(created.isNewUser);
    EXPECT_TRUE(QRegularExpression(u"^[A-Za-z0-9]{28}$"_s).match(created.user.uid).hasMatch());
    EXPECT_EQ(created.user.email, u"Coach@Example.com"_s);
    EXPECT_EQ(created.user.providerIds, QStringList{u"password"_s});
    EXPECT_FALSE(created.user.isAnonymous);
    ASSERT_TRUE(b.auth->currentUser());
    EXPECT_EQ(b.auth->currentUser()->uid, created.user.uid);
    // The first call gives a function, the second asks it who the caller is. It has to follow the
    // session, so it is asked again after the sign-out below.
    EXPECT_EQ(b.auth->callerProvider()().uid, created.user.uid);

    b.signOut();
    EXPECT_FALSE(b.auth->currentUser());
    EXPECT_FALSE(b.auth->callerProvider()().isSignedIn());

    // The right password in lower case: unlike addresses, passwords are compared with regard to
    // case.
    EXPECT_EQ(b.signIn(kEmail, u"zebra-quartz-9051"_s), u"wrong-password"_s);
    EXPECT_FALSE(b.auth->currentUser());
    // Addresses compare without regard to case.
    EXPECT_EQ(b.signIn(u"COACH@example.com"_s, kPassword), QString());
    ASSERT_TRUE(b.auth->currentUser());
    EXPECT_EQ(b.auth->currentUser()->uid, created.user.uid);
    EXPECT_EQ(b.auth->currentUser()->lastSignInTime, b.clock.now());
}

// Checks both directions: a signed-in session and its profile come back after a restart, and a
// sign-out is kept as well, so the old session does not return.
TEST(AuthService, SessionSurvivesARestartOfTheService)
{
    AuthBackend b;
    const QString uid = b.signUp(kEmail, kPassword).user.uid;
    ASSERT_TRUE(runTask(b.auth->updateProfile(u"Sam Coach"_s, std::nullopt)));
    b.reopen();
    ASSERT_TRUE(b.auth && b.auth->currentUser());
    EXPECT_EQ(b.auth->currentUser()->uid, uid);
    EXPECT_EQ(b.auth->currentUser()->displayName, u"Sam Coach"_s);

    b.signOut();
    b.reopen();
    EXPECT_FALSE(b.auth->currentUser());
}

TEST(AuthService, GuestLinksAnEmailAndKeepsItsUid)
{
    AuthBackend b;
    const auto guest = outcomeOf(b.auth->signInAnonymously());
    ASSERT_TRUE(guest.value);
    EXPECT_TRUE(guest.value->user.isAnonymous);
    EXPECT_TRUE(guest.value->user.providerIds.isEmpty());
    // Signing in as a guest again answers the same guest.
    EXPECT_EQ(outcomeOf(b.auth->signInAnonymously()).value->user.uid, guest.value->user.uid);

    // A guest cannot sign in again to prove itself, so an old guest session may still link.
    b.clock.advanceMs(60 * kMinute);
    const auto linked = outcomeOf(b.auth->linkWithCredential(AuthCredential::emailPassword(kEmail, kPassword)));
    ASSERT_TRUE(linked.value) << linked.errorCode.toStdString();
    EXPECT_EQ(linked.value->user.uid, guest.value->user.uid);
    EXPECT_FALSE(linked.value->user.isAnonymous);
    EXPECT_EQ(linked.value->user.email, kEmail);
    EXPECT_EQ(linked.value->user.providerIds, QStringList{u"password"_s});

    b.signOut();
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
    EXPECT_EQ(b.auth->currentUser()->uid, guest.value->user.uid);

    // Linking a provider later keeps the order of linking.
    ASSERT_TRUE(outcomeOf(b.auth->linkWithCredential(AuthCredential::google(u"g-7;other@example.com"_s, {}))).value);
    EXPECT_EQ(b.auth->currentUser()->providerIds, (QStringList{u"password"_s, u"google.com"_s}));
    EXPECT_EQ(b.auth->currentUser()->email, kEmail);
}

// Pins the edge of the window: with all five failures at the same instant, the right password is
// refused after 4 min 59.999 s and accepted one millisecond later. The refused attempts in between
// do not lengthen the window.
TEST(AuthService, TooManyRequestsLastsUntilTheWindowPasses)
{
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    b.signOut();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    }
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"too-many-requests"_s);
    // Other addresses are not affected.
    EXPECT_EQ(b.signIn(u"someone@example.com"_s, kPassword), u"user-not-found"_s);
    b.clock.advanceMs(5 * kMinute - 1);
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"too-many-requests"_s);
    b.clock.advanceMs(1);
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
}

// Reopens the service at several points of the count, because a count held in memory only would
// start again from zero at each restart. Here 4 failures before and 1 after the first restart make
// the 5 that close the address.
TEST(AuthService, ThrottleOutlastsARestartOfTheService)
{
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    b.signOut();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    }
    b.reopen();
    // The fifth guess after the restart is the one that reaches the limit.
    EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    b.reopen();
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"too-many-requests"_s);
    // The window still runs from the guesses themselves, not from the restart.
    b.clock.advanceMs(5 * kMinute);
    b.reopen();
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
    // A proved password clears the count for good, also across a restart.
    b.signOut();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    }
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
    b.signOut();
    b.reopen();
    // The clock has not moved since the last four failures. Had the successful sign-in not cleared
    // them in the storage, the first guess here would be the fifth and the second would already be
    // throttled.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    }
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
}

// Failures stamped later than the present cannot be real ones of the past five minutes. They are
// dropped while the service opens, so the reopen() has to come between setting the clock back and
// signing in.
TEST(AuthService, FailuresStampedAfterAClockSetBackAreDroppedAtOpening)
{
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    b.signOut();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.signIn(kEmail, u"wrong"_s), u"wrong-password"_s);
    }
    // Set back an hour, the kept failures would otherwise hold the address for an hour more.
    b.clock.setNow(b.clock.now().addSecs(-3600));
    b.reopen();
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
}

// Of twelve guesses under way together, five may be checked and seven must be turned away. This
// holds only if an attempt takes its place in the count when it starts; counting after the
// password check would let all twelve through.
TEST(AuthService, GuessesSentAllAtOnceAreThrottledLikeGuessesInTurn)
{
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    b.signOut();
    // Every guess starts before the first one has been checked.
    std::vector<QCoro::Task<testing_support::BackendOutcome<UserCredential>>> guesses;
    for (int i = 0; i < 12; ++i) {
        guesses.push_back(testing_support::captureOutcome(
            b.auth->signInWithEmailAndPassword(kEmail, u"guess-%1"_s.arg(i))));
    }
    int wrong = 0;
    int throttled = 0;
    // A task can be awaited once, so each is moved out of the list. The sums do not depend on
    // which of the guesses were turned away.
    for (auto& guess : guesses) {
        const auto outcome = runTask(std::move(guess));
        ASSERT_TRUE(outcome);
        wrong += outcome->errorCode == u"wrong-password"_s ? 1 : 0;
        throttled += outcome->errorCode == u"too-many-requests"_s ? 1 : 0;
    }
    EXPECT_EQ(wrong, 5);
    EXPECT_EQ(throttled, 7);
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"too-many-requests"_s);
}

TEST(AuthService, PasswordNeverAppearsInTheStoreTheLogOrTheOutbox)
{
    // Made before the backend, so that it also catches what is logged while the service opens.
    testing_support::LogCapture log;
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    b.signOut();
    EXPECT_EQ(b.signIn(kEmail, u"Wrong-Password-123"_s), u"wrong-password"_s);
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
    ASSERT_TRUE(runTask(b.auth->sendPasswordResetEmail(kEmail)));
    b.auth.reset(); // flushes the store

    // Reads the folder or database directly and needs no running service, so it works after the
    // reset above.
    QByteArray everything = b.storedBytes();
    const QDir data(b.dir.path());
    // Shows that the bytes read do hold a password hash; without this, the absence checks below
    // could pass on data that has no account in it.
    EXPECT_TRUE(everything.contains("$argon2id$"));
    const QDir outbox(data.filePath(u"outbox"_s));
    for (const QString& name : outbox.entryList(QDir::Files)) {
        QFile file(outbox.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        everything += file.readAll();
    }
    everything += log.lines().join(u'\n').toUtf8();
    for (const QString& secret : {kPassword, u"Wrong-Password-123"_s}) {
        EXPECT_FALSE(everything.contains(secret.toUtf8())) << secret.toStdString();
        // A password stored in Base64 would escape the plain search, so that form is looked for as
        // well.
        EXPECT_FALSE(everything.contains(secret.toUtf8().toBase64()));
    }
    // Only the SQLite storage has a file here, and neither group nor others may read it.
    if (!onPostgres()) {
        EXPECT_EQ(QFile::permissions(data.filePath(u"auth.db"_s)) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
    }
}

namespace {

// The reset code of the only message in the outbox.
QString resetCodeInOutbox(const QString& outboxPath, QString* messageText = nullptr)
{
    const QDir outbox(outboxPath);
    const QStringList files = outbox.entryList({u"*.eml"_s}, QDir::Files);
    // Insists on exactly one message, so a test that uses this helper must have sent one mail
    // only. It also shows that a refused request, such as one for an unknown address, leaves no
    // mail behind.
    EXPECT_EQ(files.size(), 1);
    if (files.isEmpty()) {
        return {};
    }
    QFile file(outbox.filePath(files.first()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QString text = QString::fromUtf8(file.readAll());
    if (messageText != nullptr) {
        *messageText = text;
    }
    // Takes the whole run of non-blank characters round the code as a link, then lets QUrlQuery
    // pick out the parameter, so its position among the others does not matter.
    const auto match = QRegularExpression(u"(\\S+[?&]oobCode=\\S+)"_s).match(text);
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    return QUrlQuery(QUrl(match.captured(1)).query()).queryItemValue(u"oobCode"_s);
}

} // namespace

TEST(AuthService, ResetMailLandsInTheOutboxWithASingleUseCode)
{
    AuthBackend b;
    const QString uid = b.signUp(kEmail, kPassword).user.uid;
    b.signOut();
    EXPECT_EQ(errorCodeOf(b.auth->sendPasswordResetEmail(u"nobody@example.com"_s)), u"user-not-found"_s);
    ASSERT_TRUE(runTask(b.auth->sendPasswordResetEmail(u"COACH@example.com"_s)));

    QString message;
    const QString code = resetCodeInOutbox(b.auth->outboxDirectory(), &message);
    ASSERT_GE(code.size(), 40);
    // The mail goes to the address as the account holds it, not in the capitals typed into the
    // request.
    EXPECT_TRUE(message.contains(u"To: coach@example.com\r\n"_s));
    EXPECT_TRUE(message.contains(u"mode=resetPassword"_s));
    // Only a hash of the code is kept.
    b.auth.reset();
    // The service is closed first so that its writes have reached the storage. The hash must be
    // found there and the code itself must not.
    const QByteArray stored = b.storedBytes();
    EXPECT_TRUE(stored.contains(sha256Hex(code).toLatin1()));
    EXPECT_FALSE(stored.contains(code.toLatin1()));
    b.reopen();

    // Verifying the code does not use it up, and neither does an attempt refused for a weak
    // password. Only the successful reset spends it, so the next attempt with the same code fails.
    EXPECT_EQ(outcomeOf(b.auth->verifyPasswordResetCode(code)).value.value_or(QString()), kEmail);
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(code, u"short"_s)), u"weak-password"_s);
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(code, u"New-Password-1"_s)), QString());
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(code, u"Another-Password-2"_s)), u"invalid-action-code"_s);
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"wrong-password"_s);
    EXPECT_EQ(b.signIn(kEmail, u"New-Password-1"_s), QString());
    EXPECT_EQ(b.auth->currentUser()->uid, uid);
    // A code that never existed gets the same answer as one already used.
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(u"made-up"_s, u"New-Password-3"_s)), u"invalid-action-code"_s);
}

// The address holds %1 and %0, which look like the place markers of QString::arg(). If the mail
// were filled in by one arg() call after another, a later call could replace those parts of the
// address, for example with the 60 of the expiry time.
TEST(AuthService, ResetMailKeepsAnAddressThatHoldsPercentSigns)
{
    AuthBackend b;
    const QString email = u"pat%1kim%0@example.com"_s;
    b.signUp(email, kPassword);
    ASSERT_TRUE(runTask(b.auth->sendPasswordResetEmail(email)));
    QString message;
    const QString code = resetCodeInOutbox(b.auth->outboxDirectory(), &message);
    EXPECT_TRUE(message.contains(u"To: pat%1kim%0@example.com\r\n"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"your Gridwright password for your pat%1kim%0@example.com account"_s));
    EXPECT_TRUE(message.contains(u"expires in 60 minutes"_s));
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(code, u"New-Password-1"_s)), QString());
}

TEST(AuthService, ResetCodeExpires)
{
    AuthBackend b;
    b.signUp(kEmail, kPassword);
    ASSERT_TRUE(runTask(b.auth->sendPasswordResetEmail(kEmail)));
    const QString code = resetCodeInOutbox(b.auth->outboxDirectory());
    // One minute beyond the 60 the mail promises. The old password must still work afterwards,
    // since a refused code changes nothing.
    b.clock.advanceMs(61 * kMinute);
    EXPECT_EQ(errorCodeOf(b.auth->confirmPasswordReset(code, u"New-Password-1"_s)), u"expired-action-code"_s);
    EXPECT_EQ(b.signIn(kEmail, kPassword), QString());
}

// Counts the deliveries: one with no user after subscribing, one for the sign-up and one for the
// sign-out, three in all. They come through the event loop, so the test waits for each instead of
// reading it at once.
TEST(AuthService, AuthStateIsDeliveredLaterOnSubscribeAndOnEverySignInAndSignOut)
{
    AuthBackend b;
    QObject context;
    std::vector<std::optional<AuthUser>> events;
    b.auth->subscribeAuthState(&context, [&events](const std::optional<AuthUser>& user) { events.push_back(user); });
    EXPECT_TRUE(events.empty()); // never inside the subscribe call
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(events[0]);

    const QString uid = b.signUp(kEmail, kPassword).user.uid;
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.size() == 2; }));
    ASSERT_TRUE(events[1]);
    EXPECT_EQ(events[1]->uid, uid);

    // A profile change is not a sign-in.
    ASSERT_TRUE(runTask(b.auth->updateProfile(u"Sam"_s, std::nullopt)));
    b.signOut();
    ASSERT_TRUE(testing_support::waitUntil([&] { return events.size() == 3; }));
    EXPECT_FALSE(events[2]);
    // Gives a late delivery the chance to arrive before the final count; without it, an extra
    // event still in the queue would go unnoticed.
    testing_support::runUntilIdle();
    EXPECT_EQ(events.size(), 3u);
}

TEST(AuthService, ProviderSignInCreatesAnAccountOnceAndChecksTheAppleNonce)
{
    AuthBackend b;
    const auto first = outcomeOf(b.auth->signInWithCredential(AuthCredential::google(u"g-1;pat@example.com;Pat"_s, u"at"_s)));
    ASSERT_TRUE(first.value) << first.errorCode.toStdString();
    EXPECT_TRUE(first.value->isNewUser);
    EXPECT_EQ(first.value->user.providerIds, QStringList{u"google.com"_s});
    EXPECT_EQ(first.value->user.displayName, u"Pat"_s);
    b.signOut();
    // The same provider id without a name must find the first account again and not make a second
    // one.
    const auto again = outcomeOf(b.auth->signInWithCredential(AuthCredential::google(u"g-1;pat@example.com"_s, {})));
    ASSERT_TRUE(again.value);
    EXPECT_FALSE(again.value->isNewUser);
    EXPECT_EQ(again.value->user.uid, first.value->user.uid);
    EXPECT_EQ(errorCodeOf(b.auth->signInWithCredential(AuthCredential::google(u"forged"_s, u"at"_s))),
              u"invalid-credential"_s);
    // The address belongs to the Google account: a password sign-up for it is refused.
    EXPECT_EQ(errorCodeOf(b.auth->createUserWithEmailAndPassword(u"pat@example.com"_s, kPassword)),
              u"email-already-in-use"_s);

    const QString rawNonce = u"n0nce-n0nce-n0nce"_s;
    // The address and name fields stay empty and the fourth holds the hash of the nonce. The
    // caller passes the raw nonce, which must hash to the same value; a different nonce or none at
    // all is refused.
    const QString token = u"a-1;;;"_s + sha256Hex(rawNonce);
    EXPECT_EQ(errorCodeOf(b.auth->signInWithCredential(AuthCredential::apple(token, u"other-nonce"_s))),
              u"invalid-credential"_s);
    EXPECT_EQ(errorCodeOf(b.auth->signInWithCredential(AuthCredential::apple(token, {}))), u"invalid-credential"_s);
    const auto apple = outcomeOf(b.auth->signInWithCredential(AuthCredential::apple(token, rawNonce)));
    ASSERT_TRUE(apple.value) << apple.errorCode.toStdString();
    EXPECT_EQ(apple.value->user.providerIds, QStringList{u"apple.com"_s});
}

// Clears the verifiers through the adjust function. With nothing to check a token against, both
// providers are refused and no session begins.
TEST(AuthService, ProviderSignInIsNotAllowedWithoutAVerifier)
{
    AuthBackend b([](AuthService::Options& o) {
        o.googleVerifier.reset();
        o.appleVerifier.reset();
    });
    EXPECT_EQ(errorCodeOf(b.auth->signInWithCredential(AuthCredential::google(u"g-1;a@example.com"_s, u"at"_s))),
              u"operation-not-allowed"_s);
    EXPECT_EQ(errorCodeOf(b.auth->signInWithCredential(AuthCredential::apple(u"a-1"_s, u"n"_s))),
              u"operation-not-allowed"_s);
    EXPECT_FALSE(b.auth->currentUser());
}

TEST(AuthService, ReauthenticationRenewsTheRightToDelete)
{
    AuthBackend b;
    const QString uid = b.signUp(kEmail, kPassword).user.uid;
    b.clock.advanceMs(10 * kMinute);
    EXPECT_EQ(errorCodeOf(b.auth->deleteUser()), u"requires-recent-login"_s);
    EXPECT_EQ(errorCodeOf(b.auth->reauthenticateWithCredential(AuthCredential::emailPassword(kEmail, u"nope-nope"_s))),
              u"wrong-password"_s);
    // This address has no account, yet the answer is user-mismatch and not user-not-found: proving
    // oneself again is only possible as the user who is signed in.
    EXPECT_EQ(errorCodeOf(b.auth->reauthenticateWithCredential(
                  AuthCredential::emailPassword(u"someone@example.com"_s, kPassword))),
              u"user-mismatch"_s);
    EXPECT_EQ(errorCodeOf(b.auth->reauthenticateWithCredential(AuthCredential::emailPassword(kEmail, kPassword))),
              QString());
    // The clock has not moved since the refusal above, so it is the successful reauthentication
    // alone that makes the deletion possible.
    EXPECT_EQ(errorCodeOf(b.auth->deleteUser()), QString());
    EXPECT_FALSE(b.auth->currentUser());
    EXPECT_EQ(b.signIn(kEmail, kPassword), u"user-not-found"_s);
    // The address is free again.
    EXPECT_NE(b.signUp(kEmail, kPassword).user.uid, uid);
}

TEST(AuthService, ReloadSignsOutADisabledUser)
{
    AuthBackend b;
    const QString uid = b.signUp(kEmail, kPassword).user.uid;
    ASSERT_TRUE(runTask(b.auth->updateProfile(std::nullopt, u"http://127.0.0.1:1/p.png"_s)));
    const auto reloaded = outcomeOf(b.auth->reload());
    ASSERT_TRUE(reloaded.value);
    EXPECT_EQ(reloaded.value->photoUrl, u"http://127.0.0.1:1/p.png"_s);
    // Disabling the signed-in user ends the session by itself: nothing is reloaded between this
    // call and the next check. For an unknown uid the answer below is false, not an error.
    EXPECT_EQ(runTask(b.auth->setUserDisabled(uid, true)), true);
    EXPECT_FALSE(b.auth->currentUser());
    EXPECT_EQ(runTask(b.auth->setUserDisabled(u"no-such-uid"_s, true)), false);
}

// A file that is not a database must make open() fail with a message and must keep its content, so
// that a wrong path or a damaged store is not overwritten with an empty one.
TEST(AuthService, RefusesAStoreThatIsNotADatabaseAndLeavesItAlone)
{
    if (onPostgres()) {
        GTEST_SKIP() << "a file of the embedded storage";
    }
    QTemporaryDir dir;
    QFile junk(QDir(dir.path()).filePath(u"auth.db"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' lack the header every non-empty SQLite file begins with.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    AuthService::Options options;
    options.dataDirectory = dir.path();
    QString error;
    EXPECT_FALSE(AuthService::open(options, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), QByteArray(4096, 'x'));
}
