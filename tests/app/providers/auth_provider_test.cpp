/*
 * Drives an AuthProvider against an embedded cloud service in a temporary directory and checks its
 * answers, error texts, log lines and the sequence of its notifications. The fixture builds the
 * app, puts a provider on a scripted service over it and sorts each changed signal into one of two
 * lists: status changes go to events, the rest to shown. An operation's answer may come before its
 * authentication event, so tests that depend on the new user or status call settled() first. The
 * fixture's helpers clear both lists, which leaves a test to compare only what its own steps
 * caused.
 */
#include <app/providers/auth_provider.h>

#include <tests/app/services/cloud_test_support.h>

#include <QDir>

using namespace Qt::StringLiterals;
using namespace cloud_test;
using testing_support::LogCapture;
using testing_support::waitUntil;

namespace {

// What one notification of the operation bracket showed. Notifications of authentication-state
// events are kept apart: when they arrive relative to an operation's answer is the service's
// business.
struct Shown {
    bool isLoading = false;
    std::optional<QString> errorMessage;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown;
// without it a failed list comparison would not print the fields readably.
void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "{loading=" << shown.isLoading << " error=" << shown.errorMessage.value_or(u"none"_s).toStdString() << '}';
}

const QString kEmail = u"coach@example.com"_s;
const QString kPassword = u"secret1"_s;

// Signs in through the provider after `guesses` wrong passwords for the address.
QCoro::Task<bool> signInAfterWrongGuesses(AuthProvider* provider, platform::AuthService* auth, QString email, int guesses)
{
    // The guesses go straight to the service, so only the final attempt passes through the
    // provider's busy bracket and leaves its error text there. The address is taken by value
    // because a coroutine that suspends must own what it reads afterwards.
    for (int i = 0; i < guesses; ++i) {
        try {
            co_await auth->signInWithEmailAndPassword(email, u"wrong-guess"_s);
        } catch (const platform::BackendError&) {
            // expected: wrong-password
        }
    }
    // This password is the right one, so when the attempt is refused after five guesses the cause
    // is the number of earlier failures and not the password itself.
    co_return co_await provider->signInWithEmail(email, kPassword);
}

// Signs in through the provider while the service cannot be reached.
QCoro::Task<bool> signInOffline(AuthProvider* provider, platform::AuthService* auth, QString email)
{
    auth->setNetworkReachable(false);
    const bool answer = co_await provider->signInWithEmail(email, kPassword);
    // The service is shared with the rest of the test, so it is made reachable again before the
    // answer is handed back.
    auth->setNetworkReachable(true);
    co_return answer;
}

class AuthProviderTest : public ::testing::Test {
protected:
    AuthProviderTest()
    {
        // The app has to exist before the provider, whose service is built on a reference to it.
        app = makeCloudApp(dir.path(), connectivity);
        provider = std::make_unique<AuthProvider>(std::make_unique<FirebaseService>(*app, scriptedOptions(script)));
        QObject::connect(provider.get(), &AuthProvider::changed, provider.get(), [this] {
            // Only a changed status counts as an event. A successful sign-up therefore gives three
            // entries in shown and one in events, wherever the event falls between them; an event
            // that left the status as it was would land in shown.
            if (provider->status() != m_lastStatus) {
                m_lastStatus = provider->status();
                events.append(m_lastStatus);
            } else {
                shown.append(Shown{provider->isLoading(), provider->errorMessage()});
            }
        });
        // The first event moves the status away from uninitialized. Waiting for it here and then
        // dropping the records keeps it out of what the tests compare.
        EXPECT_TRUE(waitUntil([this] { return provider->status() != AuthStatus::uninitialized; }));
        clearRecords();
    }

    void clearRecords()
    {
        // m_lastStatus is deliberately not reset: if it were, the next ordinary notification would
        // differ from it and be filed as an event.
        shown.clear();
        events.clear();
    }

    // Waits for the authentication-state event that reports the service's current user.
    bool settled()
    {
        // Answers false if the two sides do not agree in time. With nobody signed in both users
        // are empty and equal from the start, so the status is checked too, to rule out a match
        // before the first event.
        return waitUntil([this] {
            const std::optional<platform::AuthUser> current = app->auth().currentUser();
            return provider->user() == current && provider->status() != AuthStatus::uninitialized;
        });
    }

    bool call(QCoro::Task<bool> task) { return run(std::move(task)); }

    // Signs up an account and waits for its event.
    void signUp(const QString& email = kEmail)
    {
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with its
        // next line. These macros also need a function returning void, which is why the helper
        // gives no answer.
        ASSERT_TRUE(call(provider->signUpWithEmail(email, kPassword)));
        ASSERT_TRUE(settled());
        ASSERT_EQ(provider->status(), AuthStatus::authenticated);
        clearRecords();
    }

    void signOut()
    {
        run(provider->signOut());
        ASSERT_TRUE(settled());
        clearRecords();
    }

    // Members are destroyed in reverse order, so the provider goes before the app its service was
    // built on, and the app goes before the directory whose path it was given.
    QTemporaryDir dir;
    std::shared_ptr<platform::FakeConnectivity> connectivity = std::make_shared<platform::FakeConnectivity>();
    std::unique_ptr<platform::CloudApp> app;
    // Shared with the service through its options, so a test can change the script after the
    // provider is built and later look at what was asked of it.
    std::shared_ptr<SignInScript> script = std::make_shared<SignInScript>();
    std::unique_ptr<AuthProvider> provider;
    QList<Shown> shown;
    QList<AuthStatus> events;

private:
    AuthStatus m_lastStatus = AuthStatus::uninitialized;
};

TEST_F(AuthProviderTest, EachFailureOfTheServiceShowsTheTextOfItsCode)
{
    signUp();
    signOut();
    signUp(u"disabled@example.com"_s);
    // The identifier has to be read while the account is signed in, because signing out leaves the
    // provider without a user.
    const QString disabledUid = provider->userId().value_or(QString());
    signOut();
    ASSERT_EQ(testing_support::runTask(app->embeddedAuth().setUserDisabled(disabledUid, true)), true);
    // This account is used only for the wrong guesses, which keeps the throttling away from
    // kEmail, an address that other cases sign in with.
    signUp(u"throttled@example.com"_s);
    signOut();

    // The same backend with e-mail sign-in switched off.
    QTemporaryDir otherDir;
    // Whether e-mail sign-in is enabled is an option given when an app is made, so this case needs
    // a second app, with a directory of its own to keep its data apart.
    auto closed = makeCloudApp(otherDir.path(), connectivity, nullptr,
                               [](platform::CloudApp::Options& options) { options.emailPasswordSignInEnabled = false; });
    AuthProvider closedProvider(std::make_unique<FirebaseService>(*closed));

    struct Case {
        const char* code; // what the service fails with
        // Held as a function and not as a task because a QCoro task starts running as soon as it
        // is created; a list of tasks would start all the attempts together, before the loop
        // reached them.
        std::function<QCoro::Task<bool>()> attempt;
        QString text;
        AuthProvider* shownBy = nullptr; // the test's provider when null
    };
    const QList<Case> cases = {
        {"user-not-found", [&] { return provider->signInWithEmail(u"nobody@example.com"_s, kPassword); },
         u"No account found with this email."_s},
        {"wrong-password", [&] { return provider->signInWithEmail(kEmail, u"wrong-one"_s); }, u"Incorrect password."_s},
        {"invalid-email", [&] { return provider->signUpWithEmail(u"not an address"_s, kPassword); },
         u"Please enter a valid email address."_s},
        {"user-disabled", [&] { return provider->signInWithEmail(u"disabled@example.com"_s, kPassword); },
         u"This account has been disabled."_s},
        {"email-already-in-use", [&] { return provider->signUpWithEmail(kEmail, kPassword); },
         u"An account already exists with this email."_s},
        {"weak-password", [&] { return provider->signUpWithEmail(u"new@example.com"_s, u"12345"_s); },
         u"Password is too weak. Use at least 6 characters."_s},
        {"operation-not-allowed", [&] { return closedProvider.signInWithEmail(kEmail, kPassword); },
         u"This sign-in method is not enabled."_s, &closedProvider},
        {"too-many-requests",
         [&] { return signInAfterWrongGuesses(provider.get(), &app->embeddedAuth(), u"throttled@example.com"_s, 5); },
         u"Too many attempts. Please try again later."_s},
        // A code without a text of its own shows the general one.
        {"network-request-failed", [&] { return signInOffline(provider.get(), &app->embeddedAuth(), kEmail); },
         u"An error occurred. Please try again."_s},
    };
    // The attempts all fail, so no case leaves another user signed in for the next one. The code
    // serves only to name the case in a failure message; what is compared is the text.
    for (const Case& c : cases) {
        EXPECT_FALSE(call(c.attempt())) << c.code;
        EXPECT_EQ((c.shownBy != nullptr ? c.shownBy : provider.get())->errorMessage(), c.text) << c.code;
    }
    // The embedded service answers "invalid-credential" only to Google and Apple credentials, whose
    // failures show texts of their own; the hosted service also answers it to e-mail sign-ins.
    EXPECT_EQ(AuthProvider::_getErrorMessage(u"invalid-credential"_s), u"Invalid email or password."_s);
}

TEST_F(AuthProviderTest, StartsUnauthenticatedFromTheFirstEvent)
{
    // The fixture has already waited for the first event, so nothing needs to be awaited here.
    EXPECT_EQ(provider->status(), AuthStatus::unauthenticated);
    EXPECT_FALSE(provider->user().has_value());
    EXPECT_EQ(provider->authProviderType(), u"none"_s);
    EXPECT_FALSE(provider->isAnonymous());
    EXPECT_FALSE(provider->userId().has_value());
}

TEST_F(AuthProviderTest, SuccessfulSignUpNotifiesBusyErrorClearedEventAndIdle)
{
    EXPECT_TRUE(call(provider->signUpWithEmail(kEmail, kPassword)));
    // The provider's email and the events list depend on the event, which may still be on its way
    // when the sign-up has answered.
    ASSERT_TRUE(settled());
    // Busy on, error cleared, busy off; and one event, whenever it came.
    const QList<Shown> expected = {{true, std::nullopt}, {true, std::nullopt}, {false, std::nullopt}};
    // The first two entries are equal only because no earlier error existed: the clearing step
    // notifies even when there is nothing to clear.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(events, QList<AuthStatus>{AuthStatus::authenticated});
    EXPECT_EQ(provider->email(), kEmail);
    EXPECT_EQ(provider->authProviderType(), u"email"_s);
}

TEST_F(AuthProviderTest, FailedSignInsShowTheTextOfTheirCode)
{
    signUp();
    signOut();

    struct Case {
        QString email;
        QString password;
        QString text;
    };
    const QList<Case> cases = {
        {kEmail, u"wrong-one"_s, u"Incorrect password."_s},
        {u"nobody@example.com"_s, kPassword, u"No account found with this email."_s},
        {u"not an address"_s, kPassword, u"Please enter a valid email address."_s},
    };
    for (const Case& c : cases) {
        clearRecords();
        // The busy flag comes on first; the text of the previous failure goes with the next notification.
        const std::optional<QString> previous = provider->errorMessage();
        EXPECT_FALSE(call(provider->signInWithEmail(c.email, c.password)));
        // In the second round, for example, previous is "Incorrect password.", so the entries are
        // busy with that text, busy with none, busy with "No account found with this email." and
        // idle with the same text. The new text is thus announced before the busy flag goes off.
        const QList<Shown> expected = {{true, previous}, {true, std::nullopt}, {true, c.text}, {false, c.text}};
        EXPECT_EQ(shown, expected) << c.text.toStdString();
        // A refused sign-in leaves the status alone, so no event may appear.
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(AuthProviderTest, SignUpWithARegisteredAddressSaysSo)
{
    signUp();
    signOut();
    EXPECT_FALSE(call(provider->signUpWithEmail(kEmail, kPassword)));
    EXPECT_EQ(provider->errorMessage(), u"An account already exists with this email."_s);
    EXPECT_FALSE(provider->isLoading());
}

TEST_F(AuthProviderTest, TheNextOperationClearsTheErrorAndClearErrorNotifies)
{
    // No account has been made in this test's fresh directory, so the sign-in is certain to fail
    // and leaves an error to clear.
    EXPECT_FALSE(call(provider->signInWithEmail(kEmail, kPassword)));
    ASSERT_TRUE(provider->errorMessage().has_value());
    shown.clear();
    provider->clearError();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(provider->errorMessage().has_value());
}

TEST_F(AuthProviderTest, LinkingAnythingButAGuestAnswersFalseWithoutNotifying)
{
    // Nobody signed in, then an account that is not a guest; an earlier error text stays.
    EXPECT_FALSE(call(provider->signInWithEmail(kEmail, kPassword)));
    const std::optional<QString> earlier = provider->errorMessage();
    ASSERT_TRUE(earlier.has_value());
    shown.clear();
    // The refusal comes before the busy bracket, which explains both the missing notifications and
    // the surviving text: it is the bracket that would have cleared it.
    EXPECT_FALSE(call(provider->linkWithEmail(kEmail, kPassword)));
    EXPECT_FALSE(call(provider->linkWithGoogle()));
    EXPECT_FALSE(call(provider->linkWithApple()));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(provider->errorMessage(), earlier);

    signUp(u"other@example.com"_s);
    // Nobody has registered kEmail in this test, so the refusal is due to the kind of account
    // signed in and not to an address in use.
    EXPECT_FALSE(call(provider->linkWithEmail(kEmail, kPassword)));
    EXPECT_FALSE(call(provider->linkWithGoogle()));
    EXPECT_FALSE(call(provider->linkWithApple()));
    EXPECT_TRUE(shown.isEmpty());
    // The script's records show that the refused links never got as far as asking Google or Apple.
    EXPECT_EQ(script->googleSignIns, 0);
    EXPECT_TRUE(script->hashedNonces.isEmpty());
}

TEST_F(AuthProviderTest, AGuestLinksAnEmailAndStaysAGuestUntilTheNextEvent)
{
    EXPECT_TRUE(call(provider->continueAsGuest()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(provider->status(), AuthStatus::authenticatedAnonymously);
    EXPECT_EQ(provider->authProviderType(), u"anonymous"_s);
    const QString guestId = provider->userId().value_or(QString());

    clearRecords();
    EXPECT_TRUE(call(provider->linkWithEmail(kEmail, kPassword)));
    // There is no event to wait for, so the loop is run until idle to give an unwanted one the
    // chance to arrive.
    testing_support::runUntilIdle();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(provider->status(), AuthStatus::authenticatedAnonymously);
    EXPECT_TRUE(provider->isAnonymous());
    // Linking upgrades the account in place: the service keeps the uid and already reports a full
    // account, while the provider still shows the guest from its last event.
    EXPECT_EQ(app->auth().currentUser()->uid, guestId);
    EXPECT_FALSE(app->auth().currentUser()->isAnonymous);
}

TEST_F(AuthProviderTest, RefreshingAfterALinkShowsTheLinkedMethodAndKeepsTheStatus)
{
    EXPECT_TRUE(call(provider->continueAsGuest()));
    ASSERT_TRUE(settled());
    const QString guestId = provider->userId().value_or(QString());
    EXPECT_TRUE(call(provider->linkWithEmail(kEmail, kPassword)));
    EXPECT_TRUE(provider->isAnonymous());

    // The refresh replaces the user but not the status. From here isAnonymous() is false while
    // status() is still authenticatedAnonymously, so the two cannot stand in for each other after
    // a link.
    EXPECT_TRUE(call(provider->refreshUser()));
    EXPECT_FALSE(provider->isAnonymous());
    EXPECT_EQ(provider->authProviderType(), u"email"_s);
    EXPECT_EQ(provider->email(), kEmail);
    EXPECT_EQ(provider->userId(), guestId);
    EXPECT_EQ(provider->status(), AuthStatus::authenticatedAnonymously);

    // Signed out behind its back: the events, not a refresh, report another user.
    EXPECT_TRUE(testing_support::runTask(app->auth().signOut()));
    EXPECT_FALSE(call(provider->refreshUser()));
}

TEST_F(AuthProviderTest, GoogleAndAppleWithoutAConfiguredClientSayItInAPlainSentence)
{
    // The cloud app's own clients, configured by deployment settings that name no client.
    AuthProvider unconfigured(std::make_unique<FirebaseService>(*app));
    // The fixture waited only for its own provider; this second one gets its first event
    // separately, and that event must not arrive in the middle of the counting below.
    ASSERT_TRUE(waitUntil([&] { return unconfigured.status() != AuthStatus::uninitialized; }));
    struct Case {
        std::function<QCoro::Task<bool>()> operation;
        QString text;
    };
    const QList<Case> cases = {
        {[&] { return unconfigured.signInWithGoogle(); }, u"Google sign-in isn't set up on this computer."_s},
        {[&] { return unconfigured.signInWithApple(); }, u"Apple sign-in isn't set up on this computer."_s},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int busyNotices = 0;
        // The connection has no context object and the lambda refers to a local of this round, so
        // it must be disconnected before the round ends; otherwise the next operation's signal
        // would write to a variable that is gone. Each busy notification adds 1 and each idle one
        // adds 0.
        const QMetaObject::Connection counting =
            QObject::connect(&unconfigured, &AuthProvider::changed, [&] { busyNotices += unconfigured.isLoading(); });
        EXPECT_FALSE(run(c.operation()));
        QObject::disconnect(counting);
        EXPECT_EQ(unconfigured.errorMessage(), c.text);
        EXPECT_FALSE(unconfigured.isLoading());
        // It went through the busy bracket like any operation, but nothing was started to log about.
        EXPECT_GE(busyNotices, 1);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    }
}

TEST_F(AuthProviderTest, CancelledGoogleSignInAnswersFalseSilently)
{
    LogCapture log;
    // The script names no Google account here, which the provider sees as the user backing out:
    // neither an error nor a log line.
    EXPECT_FALSE(call(provider->signInWithGoogle()));
    EXPECT_FALSE(provider->errorMessage().has_value());
    EXPECT_FALSE(provider->isLoading());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AuthProviderTest, GoogleAccountWithoutTokensShowsTheFullTextAndLogsNoAddress)
{
    // An account is chosen but carries no tokens, so the sign-in gets past the selection and fails
    // at the token check.
    script->googleAccount = platform::GoogleAccount{kEmail, u"Coach"_s, {}, {}, {}};
    LogCapture log;
    EXPECT_FALSE(call(provider->signInWithGoogle()));
    EXPECT_EQ(provider->errorMessage(),
              u"Could not get authentication tokens. If installed from Play Store, add the Play Store app signing key "
              u"SHA-1 to Firebase Console. Find it in Google Play Console > Your App > Setup > App signing, then add "
              u"it in Firebase Console > Project Settings > Android app."_s);
    // The log keeps the first letter and the domain of the address and masks the rest.
    EXPECT_TRUE(log.contains(u"Google user selected: c***@example.com"_s));
    EXPECT_TRUE(log.contains(u"accessToken: NULL"_s));
    EXPECT_TRUE(log.contains(u"idToken: NULL"_s));
    EXPECT_TRUE(log.contains(u"Error signing in with Google: "_s));
    EXPECT_TRUE(log.contains(u"Stack trace: "_s));
    EXPECT_FALSE(log.lines().join(u'\n').contains(kEmail));

    // With the access token present and only the ID token missing, the provider picks a different
    // text, so the two cases are told apart.
    script->googleAccount->accessToken = u"access"_s;
    EXPECT_FALSE(call(provider->signInWithGoogle()));
    EXPECT_EQ(provider->errorMessage(),
              u"Could not get ID token. The web client ID may not match or the SHA-1 fingerprint for this build is "
              u"not registered in Firebase Console."_s);
}

TEST_F(AuthProviderTest, FailedOrCancelledAppleSignInAnswersFalseWithOneLogLine)
{
    {
        LogCapture log;
        auto apple = std::make_unique<AuthProvider>(std::make_unique<FirebaseService>(*app, scriptedOptions(script)));
        EXPECT_FALSE(run(apple->signInWithApple()));
        EXPECT_FALSE(apple->errorMessage().has_value());
        EXPECT_FALSE(apple->isLoading());
        // Unlike an unconfigured client, this failure shows the user no text; the single log line
        // is its only trace.
        EXPECT_EQ(log.lines().filter(u"Error signing in with Apple: "_s).size(), 1);
    }
    // The request carried the SHA-256 of a fresh nonce.
    ASSERT_EQ(script->hashedNonces.size(), 1);
    // A SHA-256 digest has 32 bytes, which make 64 characters when written as hexadecimal.
    EXPECT_EQ(script->hashedNonces.first().size(), 64);
}

TEST_F(AuthProviderTest, UpdateDisplayNameRefreshesTheUserAndNotifiesOnceMore)
{
    signUp();
    EXPECT_TRUE(call(provider->updateDisplayName(u"Coach K"_s)));
    EXPECT_EQ(provider->displayName(), u"Coach K"_s);
    // The first three entries are the usual bracket; the fourth comes after the busy flag is off
    // and announces the refreshed user.
    const QList<Shown> expected = {{true, std::nullopt}, {true, std::nullopt}, {false, std::nullopt}, {false, std::nullopt}};
    EXPECT_EQ(shown, expected);
}

TEST_F(AuthProviderTest, UpdateDisplayNameWithNobodySignedInAnswersFalse)
{
    EXPECT_FALSE(call(provider->updateDisplayName(u"Coach K"_s)));
    // This operation reports one fixed sentence of its own here.
    EXPECT_EQ(provider->errorMessage(), u"Failed to update name. Please try again."_s);
    EXPECT_FALSE(provider->user().has_value());
}

TEST_F(AuthProviderTest, PasswordResetMailsARegisteredAddressOnly)
{
    signUp();
    signOut();
    EXPECT_FALSE(call(provider->sendPasswordReset(u"nobody@example.com"_s)));
    EXPECT_EQ(provider->errorMessage(), u"No account found with this email."_s);
    EXPECT_TRUE(call(provider->sendPasswordReset(kEmail)));
    EXPECT_FALSE(provider->errorMessage().has_value());
    // The outbox holds one file per mail, so a count of 1 shows that the refused request wrote
    // nothing and the accepted one wrote once.
    EXPECT_EQ(QDir(app->embeddedAuth().outboxDirectory()).entryList(QDir::Files).size(), 1);
}

TEST_F(AuthProviderTest, SignOutBracketsTheBusyFlagAndTheEventEndsTheSession)
{
    signUp();
    // The fixture's signOut() would clear the very records compared below, so the provider is
    // called directly.
    run(provider->signOut());
    ASSERT_TRUE(settled());
    // Signing out has no separate error-clearing step, hence two entries and not three. The
    // parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(shown, (QList<Shown>{{true, std::nullopt}, {false, std::nullopt}}));
    EXPECT_EQ(events, QList<AuthStatus>{AuthStatus::unauthenticated});
    EXPECT_FALSE(provider->user().has_value());
}

TEST_F(AuthProviderTest, DisposeStopsFollowingTheAuthenticationState)
{
    provider->dispose();
    // Cleared after dispose(), so anything the call itself notifies is not counted.
    clearRecords();
    // A second service on the same app changes the signed-in user without touching the provider,
    // which would have received an event had it still been listening.
    FirebaseService other(*app);
    EXPECT_TRUE(run(other.signInAnonymously()).has_value());
    testing_support::runUntilIdle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(provider->status(), AuthStatus::unauthenticated);
}

} // namespace
