// The account page without widgets: the controller's commands and flows against the embedded
// backend, with scripted prompts and scripted Google and Apple sign-ins. Each flow is driven as the
// page drives it (a command, or the flow a prompt's button starts), and each failure is checked for
// the text the coach sees and for what was left unchanged.

#include <app/controllers/account/account_controller.h>
#include <app/controllers/account/account_prompts.h>
#include <app/controllers/command.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/playbook_sync.h>
#include <app/providers/settings_provider.h>
#include <app/services/firebase_service.h>

#include <platform/auth/apple_sign_in_provider.h>
#include <platform/auth/google_sign_in_provider.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/query_snapshot.h>
#include <platform/uuid_source.h>

#include <tests/app/services/canned_image_server.h>
#include <tests/app/services/cloud_test_support.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_id_token_verifier.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// The account used where a test needs only one; its first letter is the initial "A" that the page
// shows while no name is set.
const QString kAccountEmail = u"ann@example.com"_s;
const QString kAccountPassword = u"secret12"_s;

// What the scripted Google and Apple windows answer: a verified identity, or nothing when the
// coach closes them; `configured` false stands for a computer without that sign-in set up.
struct IdentityScript {
    bool googleConfigured = true;
    bool appleConfigured = true;
    // Read by both windows: each then answers with no identity, as when it is closed.
    bool cancel = false;
    QString subject = u"provider-1"_s;
    QString email = u"pat@example.com"_s;
};

// Reads the shared script at each call, not when it is made, so a test can change the answers
// after the service already exists.
class ScriptedGoogleWindow final : public platform::GoogleSignInProvider {
public:
    explicit ScriptedGoogleWindow(std::shared_ptr<IdentityScript> script) : m_script(std::move(script)) {}
    bool isConfigured() const override { return m_script->googleConfigured; }
    QCoro::Task<std::optional<platform::GoogleAccount>> signIn() override
    {
        if (m_script->cancel) {
            co_return std::nullopt;
        }
        // The token carries the script's subject and address; the fake verifiers set up in the
        // fixture take the place of the provider's own check.
        const QString token = platform::fakeIdToken(m_script->subject, m_script->email, u"Pat"_s);
        co_return platform::GoogleAccount{m_script->email, u"Pat"_s, {}, token, u"access"_s};
    }
    QCoro::Task<void> signOut() override { co_return; }

private:
    std::shared_ptr<IdentityScript> m_script;
};

// Its identity token carries the nonce it is asked for, as Apple's does.
class ScriptedAppleWindow final : public platform::AppleSignInProvider {
public:
    // Shares the script with the Google window, so one change to the subject or to `cancel`
    // reaches both.
    explicit ScriptedAppleWindow(std::shared_ptr<IdentityScript> script) : m_script(std::move(script)) {}
    bool isConfigured() const override { return m_script->appleConfigured; }
    QCoro::Task<std::optional<platform::AppleIdCredential>> requestCredential(QString hashedNonce) override
    {
        if (m_script->cancel) {
            co_return std::nullopt;
        }
        platform::AppleIdCredential credential;
        // The nonce goes in just as it was handed over, already hashed. No name is given, unlike
        // with Google.
        credential.identityToken = platform::fakeIdToken(m_script->subject, m_script->email, {}, hashedNonce);
        co_return credential;
    }

private:
    std::shared_ptr<IdentityScript> m_script;
};

// What a question that cannot be asked (its window fails to open) fails with.
const QString kPromptFailure = u"the window could not open"_s;

// Answers the controller's questions from a script and remembers what it was asked.
class ScriptedAccountPrompts final : public AccountPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        failIfScripted(u"confirm"_s);
        // Kept as one line per question: title, action and " !" when the action is destructive,
        // such as "Sign Out | Sign Out !".
        confirmations.append(prompt.title + u" | "_s + prompt.actionText + (prompt.destructive ? u" !"_s : u""_s));
        co_return confirmAnswer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    // Picks the command by its object name. With `linkChoice` empty no named command matches and
    // the answer is null, as when the sheet is closed without a choice.
    QCoro::Task<QAction*> chooseLinkMethod(CommandMenuPrompt prompt) override
    {
        failIfScripted(u"chooseLinkMethod"_s);
        linkSheets.append(prompt);
        for (QAction* command : prompt.commands) {
            if (command->objectName() == linkChoice) {
                co_return command;
            }
        }
        co_return nullptr;
    }
    // Types the scripted address into the dialog and presses "Link", as the page's dialog does.
    QCoro::Task<void> showLinkEmailDialog() override
    {
        // Fails before it counts, so a dialog that could not open is not counted as shown.
        failIfScripted(u"showLinkEmailDialog"_s);
        ++emailDialogs;
        if (controller != nullptr && emailToLink) {
            const QString email = *emailToLink;
            // Filled only when the linking has finished, so a test can wait for this value to know
            // that the whole flow is over.
            emailLinked = co_await controller->linkWithEmail(email, kAccountPassword);
        }
    }
    QCoro::Task<std::optional<QString>> askPassword(QString email) override
    {
        // The order matters: the address is noted and the hook runs before a scripted failure is
        // thrown, so the case whose password window fails can still check both.
        passwordsAskedFor.append(email);
        if (onPassword) {
            onPassword();
        }
        failIfScripted(u"askPassword"_s);
        // Copies: GCC 12 moves a member named in co_return.
        std::optional<QString> answer = password;
        co_return answer;
    }
    QCoro::Task<bool> joinTeam() override
    {
        failIfScripted(u"joinTeam"_s);
        ++joinPages;
        co_return joined;
    }

    // Called inside the coroutines, so the exception is kept in their task and reaches the
    // controller where it awaits the answer.
    void failIfScripted(const QString& question) const
    {
        if (failing == question) {
            throw std::runtime_error(kPromptFailure.toStdString());
        }
    }

    // Set by open() to the controller it has just made; without it the e-mail dialog types
    // nothing.
    AccountController* controller = nullptr;
    bool confirmAnswer = true;
    QString linkChoice;
    std::optional<QString> emailToLink;
    // Empty until the dialog's linking has answered; tests that link more than once reset it
    // first.
    std::optional<bool> emailLinked;
    // Nothing stands for a cancelled question, while an empty string is an empty password that was
    // entered. The deletion table expects an error text only for the second.
    std::optional<QString> password;
    // Runs while the password question is open, the moment at which a test can look at the
    // controller in mid-flow.
    std::function<void()> onPassword;
    bool joined = false;
    // The question that fails instead of being asked.
    QString failing;

    // These records add up over every question asked; a test that runs several cases clears the
    // ones it compares.
    QStringList confirmations;
    QList<CommandMenuPrompt> linkSheets;
    int emailDialogs = 0;
    QStringList passwordsAskedFor;
    int joinPages = 0;
};

// Its members are public: the tables drive them from lambdas.
class AccountControllerTest : public ::testing::Test {
public:
    AccountControllerTest()
    {
        // The backend comes first, because the services and the settings made below are built on
        // it.
        cloud = cloud_test::makeCloudApp(dir.path(), connectivity, nullptr, [](platform::CloudApp::Options& options) {
            // Both providers get a fake verifier, so that the tokens built by the scripted windows
            // can be checked without the real services.
            options.googleVerifier = std::make_shared<platform::FakeIdTokenVerifier>();
            options.appleVerifier = std::make_shared<platform::FakeIdTokenVerifier>();
        });
        trace = cloud_test::traceRules(*cloud);
        // The sign-in state and the playbook get a service each over the same backend, which is
        // why settle() has to wait for both to follow a change of user.
        auth = std::make_unique<AuthProvider>(makeService());
        settings = std::make_unique<SettingsProvider>(preferences, cloud.get());
        plays = std::make_unique<PlayProvider>(preferences, makeService(), clock, uuids);
        EXPECT_TRUE(runTask(settings->init()));
        EXPECT_TRUE(runTask(plays->init()));
        // The sign-in state is not known right after construction; a test that began earlier could
        // take the unfinished state for a signed-out user.
        EXPECT_TRUE(waitUntil([this] { return auth->status() != AuthStatus::uninitialized; }));
    }

    // Used for the sign-in state, for the playbook and for the re-authentication before a
    // deletion. All of them share one script, so closing the window in the script also closes it
    // for the re-authentication.
    std::unique_ptr<FirebaseService> makeService()
    {
        FirebaseService::Options options;
        // The factories hold the script itself and not the fixture. A case therefore resets it by
        // assigning to the object; a new object would not reach services made earlier.
        std::shared_ptr<IdentityScript> shared = identity;
        options.makeGoogleSignIn = [shared] { return std::make_unique<ScriptedGoogleWindow>(shared); };
        options.makeAppleSignIn = [shared] { return std::make_unique<ScriptedAppleWindow>(shared); };
        return std::make_unique<FirebaseService>(*cloud, options);
    }

    // Can be called again for a new case: the new controller replaces the last one, while the
    // providers and the backend stay as they are.
    void open()
    {
        AccountController::Dependencies dependencies;
        dependencies.auth = auth.get();
        dependencies.settings = settings.get();
        dependencies.sync = &plays->sync();
        // Asked at the moment of need, so a test can make the page disappear in the middle of a
        // flow by changing `pageShown`.
        dependencies.isShown = [this] { return pageShown; };
        dependencies.showInWindow = [this](const QString& text) { windowMessages.append(text); };
        dependencies.makeReauthService = [this] { return makeService(); };
        controller = std::make_unique<AccountController>(std::move(dependencies));
        controller->setPrompts(&prompts);
        // The e-mail dialog calls back into the controller, so the script has to follow each
        // replacement.
        prompts.controller = controller.get();
        // New spies for each controller: their counts start at zero, which lets a table expect
        // exactly one signal per case.
        messages = std::make_unique<QSignalSpy>(controller.get(), &ScreenController::messageRequested);
        routes = std::make_unique<QSignalSpy>(controller.get(), &AccountController::navigationRequested);
        linked = std::make_unique<QSignalSpy>(controller.get(), &AccountController::accountLinked);
    }

    // Waits until the sign-in state and the playbook follow the backend's user.
    void settle()
    {
        const std::optional<platform::AuthUser> user = cloud->auth().currentUser();
        // Nobody signed in becomes an empty value, which equals the providers' empty user, so the
        // same comparison also covers a sign-out.
        const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
        EXPECT_TRUE(waitUntil([&] { return auth->userId() == uid && plays->userId() == uid && !auth->isLoading(); }));
        runUntilIdle();
    }

    // Creates the account at the backend and not through the sign-in state, which then has to
    // catch up. A failure gives an empty id.
    QString signUp(const QString& email = kAccountEmail)
    {
        const auto credential = runTask(cloud->auth().createUserWithEmailAndPassword(email, kAccountPassword));
        settle();
        return credential ? credential->user.uid : QString();
    }
    // Goes through the sign-in state, as the app does; an empty result of the task counts as a
    // failed sign-in.
    QString signInAsGuest()
    {
        EXPECT_TRUE(runTask(auth->continueAsGuest()).value_or(false));
        settle();
        return auth->userId().value_or(QString());
    }
    // Anything but "google" signs in with Apple, so pass only those two names.
    QString signInWith(const QString& provider)
    {
        const bool signedIn = provider == u"google"_s ? runTask(auth->signInWithGoogle()).value_or(false)
                                                       : runTask(auth->signInWithApple()).value_or(false);
        EXPECT_TRUE(signedIn) << provider.toStdString();
        settle();
        return auth->userId().value_or(QString());
    }

    // A table case of its own: a fresh scripted identity, addresses no other case uses, nothing
    // refused by the database and nobody signed in.
    void startCase(int index)
    {
        *identity = IdentityScript();
        // The number keeps the cases apart: the third one signs in as "provider-3", so an account
        // left behind by an earlier case cannot be met again.
        identity->subject = u"provider-%1"_s.arg(index);
        identity->email = u"pat%1@example.com"_s.arg(index);
        caseEmail = u"coach%1@example.com"_s.arg(index);
        // Cleared before the sign-out below, so that a refusal scripted for the last case cannot
        // disturb it.
        trace->deny.clear();
        // After a case that deleted its account nobody is signed in, and there is nothing to end.
        if (auth->user()) {
            EXPECT_TRUE(runTask(auth->signOut()));
            settle();
        }
    }

    void trigger(const QString& name) { controller_test::triggerCommand(*controller, name); }
    QStringList shownTexts() const { return controller_test::messageTexts(*messages); }
    // The first argument of each recorded signal is the route, kept in the order of the requests.
    QList<AccountRoute> requestedRoutes() const
    {
        QList<AccountRoute> list;
        for (const QList<QVariant>& route : *routes) {
            list.append(route.at(0).value<AccountRoute>());
        }
        return list;
    }

    // The user's cloud playbook and playbook keys on this device.
    void storeUserData(const QString& uid)
    {
        // The data is put in place directly, without going through the playbook, so that a
        // deletion has something to remove. It is two documents, the 2 that the tables expect when
        // nothing was deleted.
        const platform::DocumentStore store = cloud->privilegedFirestore();
        EXPECT_TRUE(runTask(store.doc(u"users/%1/plays/p1"_s.arg(uid)).set(QVariantMap{{u"name"_s, u"Slant"_s}})));
        EXPECT_TRUE(runTask(store.doc(u"users/%1/formations/f1"_s.arg(uid)).set(QVariantMap{{u"name"_s, u"Trips"_s}})));
        // The key ends in the user's id; whether it is still there tells if the playbook on this
        // device was cleared.
        preferences.put(u"tagOrder_"_s + uid, QString(u"[]"_s));
    }
    int cloudDocuments(const QString& uid)
    {
        // Read through the privileged store, because the case with refused cloud data still denies
        // "/formations" while its documents are counted.
        const platform::DocumentStore store = cloud->privilegedFirestore();
        int count = 0;
        for (const QString& collection : {u"plays"_s, u"formations"_s}) {
            count += int(runTask(store.collection(u"users/%1/%2"_s.arg(uid, collection)).get())->size());
        }
        return count;
    }
    // Looks only at the backend's current user, so it also turns false after a plain sign-out. Use
    // it where the flow under test has no other reason to end the session.
    bool accountExists(const QString& uid)
    {
        const std::optional<platform::AuthUser> user = cloud->auth().currentUser();
        return user && user->uid == uid;
    }

    // Members are destroyed in reverse order: the spies and the controller go before the prompts
    // and providers they use, those before the backend, and the folder with the backend's files
    // goes last.
    QTemporaryDir dir;
    std::shared_ptr<platform::FakeConnectivity> connectivity = std::make_shared<platform::FakeConnectivity>();
    std::unique_ptr<platform::CloudApp> cloud;
    std::shared_ptr<cloud_test::RuleTrace> trace;
    // Made before the constructor's body runs, since makeService() already copies this pointer
    // there.
    std::shared_ptr<IdentityScript> identity = std::make_shared<IdentityScript>();
    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<PlayProvider> plays;

    ScriptedAccountPrompts prompts;
    // The address of the table case being run.
    QString caseEmail;
    // What the controller is told when it asks whether its page is still on screen; false sends
    // the last word of a deletion to the window.
    bool pageShown = true;
    // Texts given to the window instead of the page; they are not among those of shownTexts().
    QStringList windowMessages;
    std::unique_ptr<AccountController> controller;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> routes;
    std::unique_ptr<QSignalSpy> linked;
};

} // namespace

TEST_F(AccountControllerTest, TheCommandsFollowWhoIsSignedIn)
{
    signUp();
    open();
    EXPECT_TRUE(controller->command(u"editName"_s)->isVisible());
    EXPECT_FALSE(controller->command(u"linkAccount"_s)->isVisible());
    EXPECT_EQ(controller->emailLine(), kAccountEmail);
    EXPECT_EQ(controller->nameLine(), u"No name set"_s);
    // With no name set, the single initial agrees with the first letter of the address.
    EXPECT_EQ(controller->initials(), u"A"_s);
    EXPECT_EQ(controller->authProviderType(), u"email"_s);
    EXPECT_TRUE(isDestructiveCommand(controller->command(u"deleteAccount"_s)));

    // The same page follows the user that comes next.
    QSignalSpy changes(controller.get(), &AccountController::stateChanged);
    // The controller is kept while the user changes, so what follows checks that it listens and
    // does not merely read the user once when it is made.
    ASSERT_TRUE(runTask(auth->signOut()));
    signInAsGuest();
    // Only a lower bound: signing out and in again may announce more than one change.
    EXPECT_GE(changes.count(), 1);
    EXPECT_FALSE(controller->command(u"editName"_s)->isVisible());
    EXPECT_TRUE(controller->command(u"linkAccount"_s)->isVisible());
    EXPECT_TRUE(controller->isGuest());
    EXPECT_EQ(controller->emailLine(), u"Guest Account"_s);
    EXPECT_EQ(controller->initials(), u"G"_s);
}

TEST_F(AccountControllerTest, TheNameIsEditedInPlaceSavedTrimmedOrPutBack)
{
    signUp();
    open();
    trigger(u"editName"_s);
    EXPECT_TRUE(controller->isEditingName());
    controller->setNameText(u"Somebody"_s);
    trigger(u"cancelNameEdit"_s);
    EXPECT_FALSE(controller->isEditingName());
    // The typed text is gone and the field is back to the account's name, which is empty here.
    EXPECT_EQ(controller->nameText(), QString());

    trigger(u"editName"_s);
    // Only the outer spaces go and the case of the letters is kept: the stored name is "ann lee",
    // while the initials are capitals, "AL".
    controller->setNameText(u"  ann lee "_s);
    trigger(u"saveName"_s);
    // The command only starts the saving; the message marks its end, after which the name can be
    // compared.
    ASSERT_TRUE(waitUntil([&] { return shownTexts().contains(u"Name updated successfully"_s); }));
    EXPECT_FALSE(controller->isEditingName());
    EXPECT_EQ(cloud->auth().currentUser()->displayName, u"ann lee"_s);
    EXPECT_EQ(controller->nameLine(), u"ann lee"_s);
    EXPECT_EQ(controller->initials(), u"AL"_s);

    // Saving outside an edit sends nothing.
    messages->clear();
    // No edit is open after the save above, so the call finishes without a message of success or
    // failure.
    ASSERT_TRUE(runTask(controller->saveName()));
    EXPECT_TRUE(messages->isEmpty());
}

TEST_F(AccountControllerTest, AFailedRenameKeepsTheEditOpenAndSaysSo)
{
    signUp();
    open();
    trigger(u"editName"_s);
    controller->setNameText(u"Ann"_s);
    // The session ends underneath the page.
    ASSERT_TRUE(runTask(cloud->auth().signOut()));
    // Called directly and not through the command, so that the task's end can be awaited. The
    // failure is reported as a text: the task itself completes.
    ASSERT_TRUE(runTask(controller->saveName()));
    EXPECT_EQ(shownTexts(), QStringList{u"Failed to update name. Please try again."_s});
    // The field stays open with what was typed, so the coach can try again without typing it anew.
    EXPECT_TRUE(controller->isEditingName());
    EXPECT_EQ(controller->nameText(), u"Ann"_s);
}

TEST_F(AccountControllerTest, ARenameStillWaitingWhenThePageClosesIsSavedAndLeavesThePageAlone)
{
    signUp();
    open();
    trigger(u"editName"_s);
    controller->setNameText(u"Ann"_s);
    trigger(u"saveName"_s);
    // Destroys the controller while the rename it has just started may still be waiting.
    controller.reset();
    EXPECT_TRUE(waitUntil([&] { return cloud->auth().currentUser()->displayName == u"Ann"_s; }));
    // Lets whatever is left of the flow run while the test still watches, so that a late use of
    // the closed page would show up here.
    runUntilIdle();
}

TEST_F(AccountControllerTest, TheSettingsCommandsWriteTheSettings)
{
    signUp();
    open();
    // The starting values matter, because the commands below switch to the opposite: the end zone
    // goes on and the line goes off.
    EXPECT_TRUE(controller->command(u"toggleShowLos"_s)->isChecked());
    EXPECT_FALSE(controller->command(u"toggleEndZone"_s)->isChecked());
    controller->setFieldLevel(FieldLevel::nfl);
    controller->setThemeMode(ThemeMode::light);
    trigger(u"toggleEndZone"_s);
    trigger(u"toggleShowLos"_s);
    // The writes may still be under way when the setters return; the values are compared after
    // they have settled.
    runUntilIdle();
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::nfl);
    EXPECT_EQ(controller->fieldLevel(), FieldLevel::nfl);
    EXPECT_EQ(settings->themeMode(), ThemeMode::light);
    EXPECT_EQ(controller->themeMode(), ThemeMode::light);
    EXPECT_TRUE(settings->defaultEndZoneEnabled());
    EXPECT_TRUE(controller->command(u"toggleEndZone"_s)->isChecked());
    EXPECT_FALSE(settings->showLos());
    EXPECT_FALSE(controller->command(u"toggleShowLos"_s)->isChecked());
    // Checks the stored form as well: the theme is written as a word, under a key without the
    // user's id.
    EXPECT_EQ(preferences.storedString(u"theme_mode"_s), u"light"_s);
    EXPECT_TRUE(messages->isEmpty());
}

// Each setting whose write fails tells the coach why.
TEST_F(AccountControllerTest, ASettingWhoseWriteFailsIsShown)
{
    // Two of the keys below end in this id, since those settings belong to the user; the theme and
    // the line are kept under one key for the device.
    const QString uid = signUp();
    open();
    const struct {
        QString key;
        std::function<void()> change;
    } cases[] = {
        {u"tackle_field_level_"_s + uid, [this] { controller->setFieldLevel(FieldLevel::college); }},
        {u"default_end_zone_enabled_"_s + uid, [this] { trigger(u"toggleEndZone"_s); }},
        {u"theme_mode"_s, [this] { controller->setThemeMode(ThemeMode::system); }},
        {u"show_los"_s, [this] { trigger(u"toggleShowLos"_s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        messages->clear();
        // Only this one key fails, so the message must come from the setting that the case
        // changes.
        preferences.setFailWrites(c.key, true);
        c.change();
        ASSERT_TRUE(waitUntil([&] { return !messages->isEmpty(); }));
        // The key appears in the reason: for "show_los" the text ends in: failure of "show_los".
        EXPECT_EQ(shownTexts(), QStringList{u"Couldn't save: Simulated write failure of \"%1\""_s.arg(c.key)});
        // The failed value must not be in the store either.
        EXPECT_FALSE(preferences.contents().contains(c.key));
        // Taken back before the next case, so that each one has a single failing key.
        preferences.setFailWrites(c.key, false);
    }
}

TEST_F(AccountControllerTest, CloudSyncTurnsOnAndOffAndCannotBeToggledWhileSyncing)
{
    signUp();
    open();
    QAction* toggle = controller->command(u"toggleCloudSync"_s);
    EXPECT_EQ(controller->syncStatusText(), u"Enable to sync plays across devices"_s);
    std::optional<std::pair<bool, bool>> whileSyncing; // command enabled, command checked
    // Keeps only the first status change seen during a sync, the one closest to the press. The
    // controller is the context object, so the connection ends with it.
    QObject::connect(&plays->sync(), &PlaybookSync::statusChanged, controller.get(), [&] {
        if (plays->isSyncing() && !whileSyncing) {
            whileSyncing = {toggle->isEnabled(), toggle->isChecked()};
        }
    });
    toggle->trigger();
    // The switch shows the sync's state, not the press, until the sync tells.
    ASSERT_TRUE(waitUntil([&] { return plays->cloudSyncEnabled() && !plays->isSyncing(); }));
    // Without this check, a sync that was never seen running would let the test read an empty
    // value.
    ASSERT_TRUE(whileSyncing.has_value());
    EXPECT_FALSE(whileSyncing->first);
    // Not checked yet, although it was pressed: the command waits for the sync to report that it
    // is on.
    EXPECT_FALSE(whileSyncing->second);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(controller->syncStatusText(), u"Your plays are synced to the cloud"_s);

    toggle->trigger();
    // Off once the sync has stored the choice and told.
    EXPECT_TRUE(waitUntil([&] { return !plays->cloudSyncEnabled() && !toggle->isChecked(); }));
    EXPECT_TRUE(messages->isEmpty());
}

TEST_F(AccountControllerTest, ASyncThatCannotMergeShowsTheSyncsError)
{
    signUp();
    open();
    trace->deny = u"/plays"_s;
    // The task completes even though the merge is refused; the failure is found in syncError() and
    // not in the task's result.
    ASSERT_TRUE(runTask(controller->setCloudSync(true)));
    ASSERT_TRUE(controller->syncError().has_value());
    // Only the beginning is compared, since the rest is the reason that comes from below.
    EXPECT_TRUE(controller->syncError()->startsWith(u"Sync failed: "_s)) << controller->syncError()->toStdString();
    EXPECT_FALSE(controller->isSyncing());
    // The command is usable again after the failure, so the coach can retry.
    EXPECT_TRUE(controller->command(u"toggleCloudSync"_s)->isEnabled());
}

// Linking a guest: each way in, linked or not.
TEST_F(AccountControllerTest, AGuestLinksEachWayOrIsToldWhyNot)
{
    enum class Way { google, apple, email };
    const QString kGoogleNotSetUp = QString::fromUtf16(AuthProvider::kGoogleNotSetUp);
    const QString kAppleNotSetUp = QString::fromUtf16(AuthProvider::kAppleNotSetUp);
    const struct {
        const char* name;
        Way way;
        // Runs after startCase() and before the guest signs in, because preparing a case may
        // itself change who is signed in.
        std::function<void(AccountControllerTest&)> prepare;
        bool links;
        QString type; // the sign-in type afterwards
        QStringList shown;
        std::optional<QString> authError; // the text the e-mail dialog shows
    } cases[] = {
        {"google", Way::google, {}, true, u"google"_s, {u"Account linked with Google"_s}, std::nullopt},
        {"apple", Way::apple, {}, true, u"apple"_s, {u"Account linked with Apple"_s}, std::nullopt},
        {"email", Way::email, {}, true, u"email"_s, {u"Account linked with email"_s}, std::nullopt},
        {"google not set up", Way::google, [](AccountControllerTest& t) { t.identity->googleConfigured = false; },
         false, u"anonymous"_s, {kGoogleNotSetUp}, kGoogleNotSetUp},
        {"apple not set up", Way::apple, [](AccountControllerTest& t) { t.identity->appleConfigured = false; },
         false, u"anonymous"_s, {kAppleNotSetUp}, kAppleNotSetUp},
        // Closing the provider's window is no failure: nothing is said.
        {"google closed", Way::google, [](AccountControllerTest& t) { t.identity->cancel = true; }, false,
         u"anonymous"_s, {}, std::nullopt},
        {"email in use", Way::email,
         [](AccountControllerTest& t) {
             // Creating an account also signs it in, so it is signed out at once; the guest must
             // not start from that account's session.
             EXPECT_TRUE(runTask(t.cloud->auth().createUserWithEmailAndPassword(t.caseEmail, kAccountPassword)));
             EXPECT_TRUE(runTask(t.cloud->auth().signOut()));
         },
         false, u"anonymous"_s, {}, u"An account already exists with this email."_s},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCase(++index);
        if (c.prepare) {
            c.prepare(*this);
        }
        // Noted before the linking and compared afterwards: linking keeps the id, and the guest's
        // playbook hangs on that id.
        const QString uid = signInAsGuest();
        open();
        std::optional<bool> answer;
        if (c.way == Way::email) {
            // The e-mail way is driven through the sheet and its dialog, because the address is
            // typed there. The other two are called directly, which gives back their answer.
            prompts.linkChoice = u"linkEmail"_s;
            prompts.emailDialogs = 0;
            prompts.emailToLink = caseEmail;
            // An answer left from an earlier case would end the wait below too soon.
            prompts.emailLinked.reset();
            trigger(u"linkAccount"_s);
            ASSERT_TRUE(waitUntil([&] { return prompts.emailLinked.has_value(); }));
            EXPECT_EQ(prompts.emailDialogs, 1);
            answer = prompts.emailLinked;
        } else {
            answer = runTask(c.way == Way::google ? controller->linkWithGoogle() : controller->linkWithApple());
        }
        runUntilIdle();
        // Compares an optional with a bool: a task that gave no answer fails the check in either
        // direction.
        EXPECT_EQ(answer, c.links);
        // The signal comes once when the guest was linked, and not at all otherwise.
        EXPECT_EQ(linked->count(), c.links ? 1 : 0);
        // For an address already in use this list is empty: the reason belongs to the open dialog,
        // which reads it from authError().
        EXPECT_EQ(shownTexts(), c.shown);
        EXPECT_EQ(controller->authProviderType(), c.type);
        EXPECT_EQ(controller->authError(), c.authError);
        EXPECT_EQ(auth->userId(), uid);
        // The command stays for as long as the user is a guest, so a failed attempt can be
        // repeated.
        EXPECT_EQ(controller->command(u"linkAccount"_s)->isVisible(), !c.links);
    }
}

TEST_F(AccountControllerTest, TheLinkSheetOffersTheThreeWaysAndOnlyEmailGoesOnToTheDialog)
{
    signInAsGuest();
    open();
    // No choice is scripted yet, so the sheet is closed again and no dialog may follow.
    trigger(u"linkAccount"_s);
    ASSERT_EQ(prompts.linkSheets.size(), 1);
    // Refers to the recorded prompt itself, so it is read before the next trigger appends another
    // one to the list.
    const CommandMenuPrompt& sheet = prompts.linkSheets.first();
    EXPECT_EQ(sheet.kind, QString::fromLatin1(AccountPrompts::kLinkAccountSheet));
    EXPECT_EQ(sheet.title, u"Link Your Account"_s);
    QStringList texts;
    for (const QAction* command : sheet.commands) {
        texts.append(command->text());
    }
    EXPECT_EQ(texts, (QStringList{u"Link with Google"_s, u"Link with Apple"_s, u"Link with Email"_s}));
    EXPECT_EQ(prompts.emailDialogs, 0);

    prompts.linkChoice = u"linkEmail"_s;
    trigger(u"linkAccount"_s);
    EXPECT_EQ(prompts.emailDialogs, 1);

    // Once the page is gone, a late answer opens nothing.
    pageShown = false;
    trigger(u"linkAccount"_s);
    // Still the one dialog from before, although the script goes on choosing the e-mail way.
    EXPECT_EQ(prompts.emailDialogs, 1);
}

TEST_F(AccountControllerTest, GoogleAndAppleAreDisabledWhileTheSignInStateIsBusy)
{
    signInAsGuest();
    open();
    // Three states are needed: enabled, disabled, and never seen busy.
    std::optional<bool> enabledWhileBusy;
    QObject::connect(auth.get(), &AuthProvider::changed, controller.get(), [&] {
        if (auth->isLoading() && !enabledWhileBusy) {
            // True if either command could still be pressed, so one value covers both.
            enabledWhileBusy = controller->command(u"linkGoogle"_s)->isEnabled()
                               || controller->command(u"linkApple"_s)->isEnabled();
        }
    });
    trigger(u"linkGoogle"_s);
    ASSERT_TRUE(waitUntil([&] { return shownTexts().contains(u"Account linked with Google"_s); }));
    // An empty value is not equal to false, so this also fails if the busy state was never seen.
    EXPECT_EQ(enabledWhileBusy, false);
    EXPECT_TRUE(controller->command(u"linkGoogle"_s)->isEnabled());
}

TEST_F(AccountControllerTest, JoiningATeamSaysSoOnlyWhenOneWasJoined)
{
    signUp();
    open();
    trigger(u"joinTeam"_s);
    EXPECT_EQ(prompts.joinPages, 1);
    // Coming back without a team is no failure and is not mentioned.
    EXPECT_TRUE(messages->isEmpty());
    prompts.joined = true;
    trigger(u"joinTeam"_s);
    EXPECT_EQ(shownTexts(), QStringList{u"Joined \u2014 open the Film Room from your playbook."_s});
    pageShown = false;
    trigger(u"joinTeam"_s);
    // A team was joined this time too, but the page was gone: the count stays at the one message
    // from before.
    EXPECT_EQ(messages->count(), 1);

    trigger(u"openRecentlyDeleted"_s);
    // Going to another page is a request by signal: the controller names the route and leaves the
    // opening to whoever listens.
    EXPECT_EQ(requestedRoutes(), QList<AccountRoute>{AccountRoute::recentlyDeleted});
}

TEST_F(AccountControllerTest, SignOutAsksFirstThenGoesToTheSignIn)
{
    signUp();
    open();
    prompts.confirmAnswer = false;
    trigger(u"signOut"_s);
    // The mark at the end shows that the question was put as a destructive one.
    EXPECT_EQ(prompts.confirmations, QStringList{u"Sign Out | Sign Out !"_s});
    EXPECT_EQ(auth->status(), AuthStatus::authenticated);
    // After a refusal neither the session nor the page may have moved.
    EXPECT_TRUE(routes->isEmpty());

    prompts.confirmAnswer = true;
    trigger(u"signOut"_s);
    // The route is requested at the end of the flow, so once it is there the session can be
    // checked.
    ASSERT_TRUE(waitUntil([&] { return !routes->isEmpty(); }));
    EXPECT_EQ(requestedRoutes(), QList<AccountRoute>{AccountRoute::login});
    EXPECT_FALSE(cloud->auth().currentUser().has_value());
}

// Deleting the account: re-authentication by the way the account signs in, then the cloud data,
// the account and the playbook on this device; every failure keeps the account and the playbook on
// this device, and says why.
TEST_F(AccountControllerTest, DeletingTheAccountReauthenticatesByItsSignInAndKeepsEverythingWhenAStepFails)
{
    const struct {
        const char* name;
        QString signIn; // "email", "google", "apple", "anonymous"
        // Runs after the sign-in and after the data is stored, unlike in the linking table: a
        // closed Google window would otherwise already stop the sign-in that the case needs.
        std::function<void(AccountControllerTest&)> prepare;
        bool confirm;
        std::optional<QString> password; // the answer to "Confirm your password"
        bool deleted;
        // Out of the two documents that storeUserData() writes.
        int cloudDocumentsLeft;
        QStringList shown;
    } cases[] = {
        {"email, right password", u"email"_s, {}, true, kAccountPassword, true, 0,
         {u"Your account has been deleted."_s}},
        {"email, wrong password", u"email"_s, {}, true, u"not-the-password"_s, false, 2,
         {u"Authentication failed. Please try again."_s}},
        {"email, empty password", u"email"_s, {}, true, u""_s, false, 2,
         {u"Authentication failed. Please try again."_s}},
        {"email, password cancelled", u"email"_s, {}, true, std::nullopt, false, 2, {}},
        {"email, password window fails", u"email"_s,
         [](AccountControllerTest& t) { t.prompts.failing = u"askPassword"_s; }, true, kAccountPassword, false, 2,
         {u"Sign-in failed. Please try again."_s}},
        {"not confirmed", u"email"_s, {}, false, kAccountPassword, false, 2, {}},
        {"google", u"google"_s, {}, true, std::nullopt, true, 0, {u"Your account has been deleted."_s}},
        {"google window closed", u"google"_s, [](AccountControllerTest& t) { t.identity->cancel = true; }, true,
         std::nullopt, false, 2, {u"Authentication failed. Please try again."_s}},
        {"apple", u"apple"_s, {}, true, std::nullopt, true, 0, {u"Your account has been deleted."_s}},
        {"guest", u"anonymous"_s, {}, true, std::nullopt, true, 0, {u"Your account has been deleted."_s}},
        // The plays went before the formations were refused.
        {"cloud data refused", u"email"_s, [](AccountControllerTest& t) { t.trace->deny = u"/formations"_s; }, true,
         kAccountPassword, false, 1, {u"Failed to delete account. Please try again."_s}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCase(++index);
        // startCase() leaves the prompts alone, so a failing question from an earlier case has to
        // be taken back here.
        prompts.failing.clear();
        QString uid;
        if (c.signIn == u"email"_s) {
            uid = signUp(caseEmail);
        } else if (c.signIn == u"anonymous"_s) {
            uid = signInAsGuest();
        } else {
            uid = signInWith(c.signIn);
        }
        // The id is part of the paths and keys below; an empty one would make the later checks
        // look at the wrong places.
        ASSERT_FALSE(uid.isEmpty());
        storeUserData(uid);
        if (c.prepare) {
            c.prepare(*this);
        }
        open();
        prompts.confirmations.clear();
        prompts.passwordsAskedFor.clear();
        prompts.confirmAnswer = c.confirm;
        prompts.password = c.password;
        std::optional<std::pair<bool, bool>> whileAsked; // command enabled, may leave
        // Set anew for each case, since it refers to a local of this round; it is called only
        // while the deletion below runs.
        prompts.onPassword = [&] {
            whileAsked = {controller->command(u"deleteAccount"_s)->isEnabled(), controller->mayLeave()};
        };

        // Refusals and failures also end the task normally; what happened is read from the texts
        // and from what is left.
        ASSERT_TRUE(runTask(controller->deleteAccount()));
        runUntilIdle();
        EXPECT_EQ(prompts.confirmations.size(), 1);
        // The password is the last check for e-mail accounts only, and it comes after the
        // confirmation: the case that is not confirmed must never reach it.
        const bool asksPassword = c.confirm && c.signIn == u"email"_s;
        EXPECT_EQ(prompts.passwordsAskedFor, asksPassword ? QStringList{caseEmail} : QStringList());
        if (asksPassword) {
            ASSERT_TRUE(whileAsked.has_value());
            // While the question is open, a second deletion must not start and the page must not
            // be left.
            EXPECT_FALSE(whileAsked->first);
            EXPECT_FALSE(whileAsked->second);
        }
        EXPECT_EQ(shownTexts(), c.shown);
        // Must be reset on every way out, cancelled and failed ones included, or the page could no
        // longer be left.
        EXPECT_FALSE(controller->isDeleting());
        EXPECT_TRUE(controller->mayLeave());
        EXPECT_EQ(accountExists(uid), !c.deleted);
        // For the refused cloud data this is 1: the play is gone, the formation is still there,
        // and the account is kept.
        EXPECT_EQ(cloudDocuments(uid), c.cloudDocumentsLeft);
        // The device's playbook goes only together with the account, so a half-finished deletion
        // leaves it in place.
        EXPECT_EQ(preferences.contents().contains(u"tagOrder_"_s + uid), !c.deleted);
        // Only a finished deletion leads to the sign-in page; a failed one leaves the coach where
        // they are.
        EXPECT_EQ(requestedRoutes(), c.deleted ? QList<AccountRoute>{AccountRoute::login} : QList<AccountRoute>());
        // The page was on screen all the time, so the window has nothing to say.
        EXPECT_TRUE(windowMessages.isEmpty());
    }
}

// The sign-out that ends a deletion closes the page; its last word goes to the window instead.
TEST_F(AccountControllerTest, ADeletionThatOutlivesThePageSaysItsLastWordInTheWindow)
{
    const QString uid = signUp();
    open();
    prompts.password = kAccountPassword;
    // The page disappears while the password is being asked, yet the answer is still given and the
    // deletion goes on to its end.
    prompts.onPassword = [this] { pageShown = false; };
    ASSERT_TRUE(runTask(controller->deleteAccount()));
    runUntilIdle();
    EXPECT_FALSE(accountExists(uid));
    EXPECT_TRUE(messages->isEmpty());
    // With the page gone, nothing is asked to navigate, although the account was deleted.
    EXPECT_TRUE(routes->isEmpty());
    EXPECT_EQ(windowMessages, QStringList{u"Your account has been deleted."_s});
}

// A question that cannot be put to the coach (its window fails to open) ends the command's flow:
// the failure is shown after the text of the command's kind of operation, and nothing changed.
TEST_F(AccountControllerTest, AFlowWhoseQuestionCannotBeAskedShowsWhyAndChangesNothing)
{
    const struct {
        QString command;
        QString question;
        // The words put before the reason: "Couldn't delete: " followed by the prompt's failure
        // makes the whole text.
        QString failureText;
    } cases[] = {
        {u"linkAccount"_s, u"chooseLinkMethod"_s, u"Couldn't save: "_s},
        {u"linkEmail"_s, u"showLinkEmailDialog"_s, u"Couldn't save: "_s},
        {u"joinTeam"_s, u"joinTeam"_s, u"Couldn't open: "_s},
        {u"signOut"_s, u"confirm"_s, u"Couldn't save: "_s},
        {u"deleteAccount"_s, u"confirm"_s, u"Couldn't delete: "_s},
    };
    // A guest, because the commands for linking are offered only to one. A single controller
    // serves all cases, so a state left behind by one failure would show in the next.
    const QString uid = signInAsGuest();
    storeUserData(uid);
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // The wait below needs an empty list; the text of the last case would end it at once.
        messages->clear();
        prompts.failing = c.question;
        trigger(c.command);
        ASSERT_TRUE(waitUntil([&] { return !messages->isEmpty(); }));
        EXPECT_EQ(shownTexts(), QStringList{c.failureText + kPromptFailure});
        EXPECT_TRUE(accountExists(uid));
        // The backend's user and the app's view of the user are checked apart, since either could
        // change without the other.
        EXPECT_EQ(auth->userId(), uid);
        EXPECT_TRUE(controller->isGuest());
        EXPECT_EQ(cloudDocuments(uid), 2);
        EXPECT_FALSE(controller->isDeleting());
        // The command is disabled during a deletion, so a failure before the first step must
        // enable it again.
        EXPECT_TRUE(controller->command(u"deleteAccount"_s)->isEnabled());
        EXPECT_TRUE(routes->isEmpty());
        EXPECT_EQ(linked->count(), 0);
    }
}

// The avatar shows the profile's photo once it has loaded, and the initials otherwise: a photo
// that cannot be loaded, or whose address is no web address, drops the one shown at once.
TEST_F(AccountControllerTest, TheAvatarShowsThePhotoThatLoadsAndOtherwiseTheInitials)
{
    signUp();
    open();
    canned_image::CannedImageServer picture(canned_image::photoAnswer("200 OK", canned_image::pngBytes()));
    // Sends a proper picture under a 404, so it is the status that keeps it from being shown, not
    // unreadable data.
    canned_image::CannedImageServer missing(canned_image::photoAnswer("404 Not Found", canned_image::pngBytes()));
    // Changing the profile at the backend is not enough: the sign-in state has to read the user
    // again before the controller sees the new address.
    const auto setPhoto = [this](const QString& address) {
        EXPECT_TRUE(runTask(cloud->auth().updateProfile(std::nullopt, address)));
        EXPECT_TRUE(runTask(auth->refreshUser()).value_or(false));
    };
    const QString initials = controller->initials();
    EXPECT_TRUE(controller->photo().isNull());

    setPhoto(picture.address(u"/1.png"_s).toString());
    // Loading takes a while, so a photo that arrives is waited for, while one that is dropped is
    // checked without waiting.
    ASSERT_TRUE(waitUntil([&] { return !controller->photo().isNull(); }));
    // The size of the picture that the server sends, which shows that it was decoded and not
    // merely received.
    EXPECT_EQ(controller->photo().size(), QSize(8, 6));

    setPhoto(missing.address(u"/2.png"_s).toString());
    // Checked at once: the earlier photo goes as soon as the address changes, before the new one
    // has been answered.
    EXPECT_TRUE(controller->photo().isNull());
    EXPECT_EQ(controller->initials(), initials);

    // Puts a photo back, so that the next address again has something to drop.
    setPhoto(picture.address(u"/3.png"_s).toString());
    ASSERT_TRUE(waitUntil([&] { return !controller->photo().isNull(); }));

    setPhoto(u"ftp://example.com/me.png"_s);
    EXPECT_TRUE(controller->photo().isNull());
    // A photo that fails to load is no error for the coach: the initials take its place without a
    // message.
    EXPECT_TRUE(messages->isEmpty());
}
