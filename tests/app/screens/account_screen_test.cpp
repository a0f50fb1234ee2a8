/*
 * Runs the account page in a live app window against the fixture's cloud backend and preferences,
 * and checks what the user sees as well as what is stored. A test first signs a user in, then
 * opens the page through openAccount, which starts the window and begins recording transient
 * messages. It then clicks real widgets and polls for the message, route or provider state that
 * marks the end of the asynchronous work. Results are read from the page's widgets, from the
 * providers in the window, and from the backend and preferences directly. Two plain tests cover
 * the rules for avatar initials and photo addresses without a window.
 */
#include <app/controllers/account/account_controller.h>
#include <app/models/account_profile.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/screens/account_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/playbook/recently_deleted_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/transient_message_host.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/query_snapshot.h>

#include <tests/app/support/app_window_fixture.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Drops the credential so that the result is a Task<void>, the form the deletion test hands to
// failureOf. The strings are taken by value because the coroutine frame has to own them while it
// is suspended; the service is a bare pointer and must outlive the task.
QCoro::Task<void> signInTo(platform::AuthService* service, QString email, QString password)
{
    co_await service->signInWithEmailAndPassword(std::move(email), std::move(password));
}

// The fixture's store, telling the test of every removal before it happens.
class RemovalWatchingPreferences final : public platform::PreferencesStore {
public:
    // Keeps a reference to the inner store and calls the callback without checking it, so the
    // callback must not be empty: an empty std::function throws when called.
    RemovalWatchingPreferences(platform::FakePreferencesStore& inner, std::function<void(const QString&)> onRemove)
        : m_inner(inner), m_onRemove(std::move(onRemove))
    {
    }
    QCoro::Task<std::optional<platform::PreferenceValue>> value(QString key) override
    {
        return m_inner.value(std::move(key));
    }
    QCoro::Task<void> setValue(QString key, platform::PreferenceValue newValue) override
    {
        return m_inner.setValue(std::move(key), std::move(newValue));
    }
    QCoro::Task<void> remove(QString key) override
    {
        // Must come before the forwarding call: the callback has to see the state while the key is
        // still stored, and the next line moves the key away.
        m_onRemove(key);
        return m_inner.remove(std::move(key));
    }
    QCoro::Task<void> writeBatch(QList<platform::PreferenceChange> changes) override
    {
        // A change without a value is a removal, so a batch is searched for those too. All of them
        // are reported before the batch is passed on, which also means before the list is moved
        // from.
        for (const platform::PreferenceChange& change : changes) {
            if (!change.value) {
                m_onRemove(change.key);
            }
        }
        return m_inner.writeBatch(std::move(changes));
    }
    QCoro::Task<QStringList> keys() override { return m_inner.keys(); }

private:
    // Not owned. The data stays in the fixture's store, so a test can go on reading `preferences`
    // directly while the app works through this wrapper.
    platform::FakePreferencesStore& m_inner;
    std::function<void(const QString&)> m_onRemove;
};

// Adds to the window fixture the steps that the account tests share. `messages` and `shown` are
// filled only once openAccount has run, and the provider shortcuts look into the current `root`,
// so they can be used only while a window exists.
class AccountScreenTest : public AppWindowFixture {
protected:
    // The window as the fixture starts it, on `store` in place of its own preferences.
    void startAppOn(platform::PreferencesStore& store)
    {
        // Only the preferences are replaced; the other dependencies stay at their defaults.
        GridwrightApp::Dependencies dependencies;
        dependencies.preferences = &store;
        root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
        root->resize(1100, 900);
        root->show();
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowExposed(root.get());
    }

    // The window on the mode picker with the account page opened on top of it.
    AccountScreen* openAccount(platform::PreferencesStore* store = nullptr)
    {
        // Any user must be signed in before this point, so that the window starts with that user
        // and reaches the mode picker instead of the sign-in page.
        if (store != nullptr) {
            startAppOn(*store);
        } else {
            startApp();
        }
        // EXPECT is used here, not ASSERT, because a fatal assertion returns without a value and
        // this helper has to return a pointer. Waiting for the picker first ensures that the
        // account page lands on top of it.
        EXPECT_NE(waitFor<ModePickerScreen>(), nullptr);
        messages = root->findChild<TransientMessageHost*>();
        // Connected before the page is opened so that no message from it is missed. The message
        // host is also the context object, so the connection ends together with the window.
        QObject::connect(messages, &TransientMessageHost::messageShown, messages,
                         [this](const QString& text) { shown.append(text); });
        // The task is not awaited, since the helper has to return while the page is still open.
        QCoro::Task<QVariant> opened = navigator()->pushNamed(u"/account"_s);
        Q_UNUSED(opened)
        AccountScreen* screen = waitFor<AccountScreen>();
        EXPECT_NE(screen, nullptr);
        runUntilIdle();
        return screen;
    }

    // Returns the new user's uid, which the tests use to find that user's documents and preference
    // keys. The user stays signed in, so the window started afterwards opens for them.
    QString signUpAndStay(const QString& email) { return cloud.signUp(email, u"secret12"_s); }
    QString signInAsGuest()
    {
        // A failed sign-in gives an empty uid, which the caller can test for.
        const auto credential = runTask(cloud.auth().signInAnonymously());
        return credential ? credential->user.uid : QString();
    }

    // The overlay of that kind on top, once it has come in.
    template <typename Overlay>
    Overlay* waitForOverlay(const QString& name = {})
    {
        Overlay* found = nullptr;
        // The top widget is looked up afresh on every poll, because the overlay may not exist yet.
        // One that is on its way out can still be on top, so a leaving overlay is not accepted. An
        // empty name accepts every overlay of the requested type.
        waitUntil([&] {
            found = qobject_cast<Overlay*>(navigator()->topWidget());
            return found != nullptr && !found->isLeaving() && (name.isEmpty() || found->objectName() == name);
        });
        return found;
    }

    // Clicks the middle of a segment, taking all segments to be equally wide. With a control 300
    // wide and 3 segments, each is 100 wide and index 2 is clicked at x = 250. The control must
    // have at least one segment, as its count is the divisor.
    static void clickSegment(SegmentedControl* control, int index)
    {
        const int width = control->width() / control->count();
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(width * index + width / 2, control->height() / 2));
    }

    // Looks through all messages recorded so far, not just the one on screen, and needs the exact
    // text. A message that has already faded still counts.
    bool showsMessage(const QString& text) const { return shown.contains(text); }
    bool waitForMessage(const QString& text) const
    {
        // Returns at once if the same text was recorded earlier in the test, so it cannot tell a
        // second showing from the first.
        return waitUntil([&] { return shown.contains(text); });
    }

    // The link sheet, then its "Link with Email".
    AppDialog* openLinkEmailDialog(AccountScreen* screen)
    {
        click(screen->linkAccountButton());
        BottomSheet* sheet = waitForOverlay<BottomSheet>();
        // A missing sheet and a missing button both end up as a null button, so a single check
        // below covers both.
        auto* emailButton = sheet != nullptr ? sheet->findChild<AppButton*>(u"linkEmailButton"_s) : nullptr;
        if (emailButton == nullptr) {
            ADD_FAILURE() << "no link sheet";
            return nullptr;
        }
        EXPECT_EQ(sheet->findChild<AppButton*>(u"linkGoogleButton"_s)->text(), u"Link with Google"_s);
        EXPECT_EQ(sheet->findChild<AppButton*>(u"linkAppleButton"_s)->text(), u"Link with Apple"_s);
        click(emailButton);
        // Waits for the dialog by its object name, so that no other dialog is mistaken for it. The
        // caller has to check the result for null.
        return waitForOverlay<AppDialog>(u"linkEmailDialog"_s);
    }

    // Asks to delete the account and confirms.
    void confirmDeletion(AccountScreen* screen)
    {
        click(screen->deleteAccountRow());
        AppDialog* confirm = waitForOverlay<AppDialog>();
        // A failure here leaves only this helper, not the test that called it. Callers therefore
        // check the next thing they need, such as the password field, on their own.
        ASSERT_NE(confirm, nullptr);
        click(confirm->actionButton());
    }

    // Gives null when either the dialog or the field in it is not found. Only accounts with a
    // password get this dialog; a guest's deletion goes on without it.
    AppTextField* passwordDialogField()
    {
        AppDialog* dialog = waitForOverlay<AppDialog>(u"passwordReauthDialog"_s);
        return dialog != nullptr ? dialog->findChild<AppTextField*>(u"reauthPasswordField"_s) : nullptr;
    }

    // Asks the current window each time instead of keeping a pointer, because a test may destroy
    // the window and start another.
    PlayProvider* plays() const { return root->providers().get<PlayProvider>(); }
    SettingsProvider* settings() const { return root->providers().get<SettingsProvider>(); }

    // The user's cloud playbook and preference keys, as the backend and this device hold them.
    void storeUserData(const QString& uid)
    {
        // Writes three documents: a play, a formation and the user's own document. These are what
        // cloudDocuments counts, so it gives 3 after this call.
        const platform::DocumentStore store = cloud.app().privilegedFirestore();
        EXPECT_TRUE(runTask(store.doc(u"users/%1/plays/p1"_s.arg(uid)).set(QVariantMap{{u"name"_s, u"Slant"_s}})));
        EXPECT_TRUE(runTask(store.doc(u"users/%1/formations/f1"_s.arg(uid)).set(QVariantMap{{u"name"_s, u"Trips"_s}})));
        // Sync is off for this user, and deleting the account is still expected to remove the
        // cloud documents.
        EXPECT_TRUE(runTask(store.doc(u"users/"_s + uid).set(QVariantMap{{u"cloudSyncEnabled"_s, false}})));
        // Two keys end in this user's uid and must go with the account. The key of another user
        // and the theme, which belongs to no user, must survive the deletion.
        preferences.put(u"tagOrder_"_s + uid, QString(u"[]"_s));
        preferences.put(u"deletedItems_"_s + uid, QString(u"[]"_s));
        preferences.put(u"plays_someone-else"_s, QString(u"[]"_s));
        preferences.put(u"theme_mode"_s, QString(u"dark"_s));
    }
    // Adds the sizes of both collections and one more if the user document exists: 1 play + 1
    // formation + 1 = 3 for the data from storeUserData, and 0 once everything is gone.
    int cloudDocuments(const QString& uid)
    {
        const platform::DocumentStore store = cloud.app().privilegedFirestore();
        int count = 0;
        for (const QString& collection : {u"plays"_s, u"formations"_s}) {
            count += int(runTask(store.collection(u"users/%1/%2"_s.arg(uid, collection)).get())->size());
        }
        count += runTask(store.doc(u"users/"_s + uid).get())->exists() ? 1 : 0;
        return count;
    }
    // True while at least one of the two keys is left, so a false result means that both are gone.
    bool hasLocalKeysOf(const QString& uid) const
    {
        return preferences.contents().contains(u"tagOrder_"_s + uid)
               || preferences.contents().contains(u"deletedItems_"_s + uid);
    }
    // Judged by who is signed in: true only while the backend's current user has this uid. A user
    // who has merely signed out gives false as well.
    bool accountExistsFor(const QString& uid)
    {
        const std::optional<platform::AuthUser> user = cloud.app().auth().currentUser();
        return user && user->uid == uid;
    }

    // Belongs to the window and is null until openAccount has found it. It must not be used after
    // `root` is reset.
    TransientMessageHost* messages = nullptr;
    // Every message since the page was opened, in the order shown. Nothing clears it during a
    // test, so an empty list means that the page has reported nothing at all.
    QStringList shown;
};

} // namespace

TEST(AccountScreenRules, Initials)
{
    // The name goes before the email, an empty string counts as missing, and "G" is the last
    // resort. At most two letters come out, from the first two parts of the name: "Ann Marie Lee"
    // gives "AM". The double blank in "ann  lee" makes the second part empty, which leaves "A",
    // while the leading blank in " lee" empties the first part and leaves "L".
    const struct {
        std::optional<QString> name;
        std::optional<QString> email;
        QString initials;
    } cases[] = {
        {u"Ann"_s, u"z@example.com"_s, u"A"_s},
        {u"ann lee"_s, std::nullopt, u"AL"_s},
        {u"Ann Marie Lee"_s, std::nullopt, u"AM"_s},
        {std::nullopt, u"xavier@example.com"_s, u"X"_s},
        {u""_s, u"xavier@example.com"_s, u"X"_s},
        {std::nullopt, std::nullopt, u"G"_s},
        {u""_s, u""_s, u"G"_s},
        // Empty parts: the page still shows letters.
        {u"ann  lee"_s, std::nullopt, u"A"_s},
        {u" lee"_s, std::nullopt, u"L"_s},
        {u" "_s, std::nullopt, u"G"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(account_profile::initialsFor(c.name, c.email), c.initials)
            << c.name.value_or(u"<none>"_s).toStdString();
    }
}

TEST(AccountScreenRules, OnlyHttpAndHttpsPhotoAddressesAreShown)
{
    const struct {
        std::optional<QString> address;
        bool valid;
    } cases[] = {
        {u"https://example.com/me.png"_s, true},
        {u"http://127.0.0.1:8080/me.png"_s, true},
        {std::nullopt, false},
        {u""_s, false},
        {u"/home/ann/me.png"_s, false},
        {u"file:///home/ann/me.png"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"data:image/png;base64,AAAA"_s, false},
        {u"https://"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountController::isValidPhotoUrl(c.address), c.valid) << c.address.value_or(u"<none>"_s).toStdString();
    }
}

TEST_F(AccountScreenTest, AnEmailUserRenamesThemselvesInPlace)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    // Signing up sets no display name, so the placeholder is shown and the initial comes from the
    // email address.
    EXPECT_EQ(screen->nameLabel()->text(), u"No name set"_s);
    EXPECT_EQ(screen->emailLabel()->text(), u"ann@example.com"_s);
    EXPECT_EQ(screen->avatarInitials(), u"A"_s);
    EXPECT_FALSE(screen->avatarShowsPhoto());
    EXPECT_EQ(screen->accountTypeLabel()->text(), u"Email Account"_s);
    EXPECT_FALSE(screen->linkAccountButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->linkNote()->isVisibleTo(screen));
    ASSERT_TRUE(screen->editNameButton()->isVisibleTo(screen));

    // Cancel puts the name back.
    click(screen->editNameButton());
    ASSERT_TRUE(screen->nameField()->isVisible());
    type(screen->nameField()->lineEdit(), u"Somebody"_s);
    click(screen->cancelNameButton());
    EXPECT_FALSE(screen->controller()->isEditingName());
    // The controller's text is empty again, not "Somebody", since this user had no name before the
    // edit.
    EXPECT_EQ(screen->controller()->nameText(), QString());
    EXPECT_EQ(screen->nameLabel()->text(), u"No name set"_s);

    // Confirm sends the name without its surrounding blanks.
    click(screen->editNameButton());
    type(screen->nameField()->lineEdit(), u"  ann lee "_s);
    click(screen->confirmNameButton());
    // The message marks the end of the round trip to the backend. The checks below depend on it,
    // the last of them reading the name from the backend's own user and not from the page.
    ASSERT_TRUE(waitForMessage(u"Name updated successfully"_s));
    EXPECT_FALSE(screen->controller()->isEditingName());
    EXPECT_EQ(screen->nameLabel()->text(), u"ann lee"_s);
    EXPECT_EQ(screen->avatarInitials(), u"AL"_s);
    EXPECT_EQ(cloud.auth().currentUser()->displayName, u"ann lee"_s);
}

TEST_F(AccountScreenTest, AGuestSeesTheGuestTextsAndTheLinkButtonButNoPencil)
{
    signInAsGuest();
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->editNameButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->emailLabel()->text(), u"Guest Account"_s);
    EXPECT_EQ(screen->accountTypeLabel()->text(), u"Guest Account"_s);
    EXPECT_EQ(screen->accountTypeIcon(), u"person_outline"_s);
    EXPECT_TRUE(screen->linkNote()->isVisibleTo(screen));
    EXPECT_TRUE(screen->linkAccountButton()->isVisibleTo(screen));
    // A guest has neither name nor email, so the initials fall back to "G".
    EXPECT_EQ(screen->avatarInitials(), u"G"_s);
}

TEST_F(AccountScreenTest, TheSettingsSectionsSetTheSettings)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    // The starting values matter for the rest of the test: each click below picks something other
    // than the current value, so no wait can succeed without its click having worked. In the theme
    // control, index 0 is light and index 1 is dark.
    EXPECT_EQ(screen->fieldLevelControl()->currentIndex(), 0);
    EXPECT_EQ(screen->themeModeControl()->currentIndex(), 1);
    EXPECT_TRUE(screen->showLosSwitch()->isChecked());
    EXPECT_FALSE(screen->endZoneSwitch()->isChecked());

    clickSegment(screen->fieldLevelControl(), 2);
    EXPECT_TRUE(waitUntil([&] { return settings()->defaultFieldLevel() == FieldLevel::nfl; }));
    clickSegment(screen->fieldLevelControl(), 1);
    EXPECT_TRUE(waitUntil([&] { return settings()->defaultFieldLevel() == FieldLevel::college; }));
    click(screen->endZoneSwitch());
    EXPECT_TRUE(waitUntil([&] { return settings()->defaultEndZoneEnabled(); }));
    click(screen->showLosSwitch());
    EXPECT_TRUE(waitUntil([&] { return !settings()->showLos(); }));

    clickSegment(screen->themeModeControl(), 0);
    EXPECT_TRUE(waitUntil([&] { return root->brightness() == Brightness::light; }));
    EXPECT_EQ(settings()->themeMode(), ThemeMode::light);
    // The page keeps its own dark look.
    EXPECT_EQ(screen->palette().color(QPalette::Window), AppTheme::dark().roles.darkPage.accountBackground);
    clickSegment(screen->themeModeControl(), 1);
    EXPECT_TRUE(waitUntil([&] { return root->brightness() == Brightness::dark; }));

    // Lets the page catch up with the providers before its controls are compared with the
    // settings. The last check reads the stored preference, to show that the choice was also
    // saved.
    runUntilIdle();
    EXPECT_EQ(screen->fieldLevelControl()->currentIndex(), 1);
    EXPECT_TRUE(screen->endZoneSwitch()->isChecked());
    EXPECT_FALSE(screen->showLosSwitch()->isChecked());
    EXPECT_EQ(preferences.storedString(u"theme_mode"_s), u"dark"_s);
}

TEST_F(AccountScreenTest, TheCloudSyncSwitchCannotBeToggledWhileSyncing)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->cloudSyncStatusLabel()->text(), u"Enable to sync plays across devices"_s);
    std::optional<std::pair<bool, bool>> whileSyncing; // switch enabled, "Syncing..." shown
    // Sampled from the signal because a sync can begin and end within a single wait, where polling
    // would miss it. Only the first sample during the sync is kept. Qt runs direct connections in
    // the order they were made, so slots connected while the page was opening run before this one.
    QObject::connect(plays(), &PlayProvider::changed, screen, [&] {
        if (plays()->isSyncing() && !whileSyncing) {
            whileSyncing = {screen->cloudSyncSwitch()->isEnabled(), screen->syncingRow()->isVisibleTo(screen)};
        }
    });
    click(screen->cloudSyncSwitch());
    // Waits for both conditions, so that the sync is over as well as switched on before the page's
    // resting state is checked.
    ASSERT_TRUE(waitUntil([&] { return plays()->cloudSyncEnabled() && !plays()->isSyncing(); }));
    // Without a sample the two checks below would have nothing to read; this also proves that a
    // sync was really seen.
    ASSERT_TRUE(whileSyncing.has_value());
    EXPECT_FALSE(whileSyncing->first);
    EXPECT_TRUE(whileSyncing->second);
    runUntilIdle();
    EXPECT_TRUE(screen->cloudSyncSwitch()->isChecked());
    EXPECT_TRUE(screen->cloudSyncSwitch()->isEnabled());
    EXPECT_FALSE(screen->syncingRow()->isVisibleTo(screen));
    EXPECT_EQ(screen->cloudSyncStatusLabel()->text(), u"Your plays are synced to the cloud"_s);

    click(screen->cloudSyncSwitch());
    EXPECT_TRUE(waitUntil([&] { return !plays()->cloudSyncEnabled(); }));
}

TEST_F(AccountScreenTest, SignOutReturnsToSignInWithNothingBehindAndARestartStartsSignedOut)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);

    // Anything but "Sign Out" keeps the user signed in.
    click(screen->signOutRow());
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->cancelButton());
    // The page has to be back on top before its row is clicked a second time.
    ASSERT_TRUE(waitUntil([&] { return navigator()->topWidget() == screen; }));
    EXPECT_EQ(auth()->status(), AuthStatus::authenticated);

    click(screen->signOutRow());
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->actionButton()->isDestructive());
    click(dialog->actionButton());
    // A depth of 1 means that the sign-in page is the only route left, so there is no page to go
    // back to. The `screen` pointer must not be used after this point.
    ASSERT_TRUE(waitUntil([&] {
        return auth()->status() == AuthStatus::unauthenticated && current<LoginScreen>() != nullptr
               && navigator()->depth() == 1;
    }));

    // The window goes first, then a second cloud app is opened on the same directory. It can know
    // about a user only from what is stored there, so having no current user shows that signing
    // out also cleared the stored session.
    root.reset();
    const std::unique_ptr<platform::CloudApp> restarted =
        cloud_test::makeCloudApp(cloud.directory(), std::make_shared<platform::FakeConnectivity>());
    ASSERT_TRUE(restarted);
    EXPECT_FALSE(restarted->auth().currentUser().has_value());
}

// The page is dark in every theme mode; the dialogs it opens share its look, also while the app
// is light. The question that deletes the account has its title in the destructive text colour.
TEST_F(AccountScreenTest, TheConfirmationDialogsWearThePagesDarkLook)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    // The app is made light first. In dark mode the dialogs would look right even if they took the
    // app's theme and not the page's.
    clickSegment(screen->themeModeControl(), 0);
    ASSERT_TRUE(waitUntil([&] { return root->brightness() == Brightness::light; }));
    const AppTheme& dark = AppTheme::dark();
    // Guards the title check below: if the two colours were equal, the destructive title could not
    // be told from an ordinary one.
    ASSERT_NE(dark.roles.destructiveText, dark.colors.onSurface);
    const struct {
        QWidget* row;
        QString title;
        QColor titleColor;
    } questions[] = {
        {screen->signOutRow(), u"Sign Out"_s, dark.colors.onSurface},
        {screen->deleteAccountRow(), u"Delete Account"_s, dark.roles.destructiveText},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.title.toStdString());
        click(question.row);
        AppDialog* dialog = waitForOverlay<AppDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(AppTheme::of(dialog).brightness, Brightness::dark);
        EXPECT_EQ(AppTheme::of(dialog->panel()).colors.surface, dark.colors.surface);
        auto* title = dialog->findChild<QLabel*>(u"dialogTitle"_s);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), question.title);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), question.titleColor);
        click(dialog->cancelButton());
        // Each dialog must be gone before the next row is clicked, otherwise the next round could
        // meet the old dialog. Cancelling both also has to leave the user signed in, as checked
        // after the loop.
        ASSERT_TRUE(waitUntil([&] { return navigator()->topWidget() == screen; }));
    }
    EXPECT_EQ(auth()->status(), AuthStatus::authenticated);
}

TEST_F(AccountScreenTest, JoiningATeamAndTheTrashOpenTheirScreens)
{
    signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);

    click(screen->joinTeamRow());
    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->checkCount(), 0);
    // Leaving the join page without a result means that no team was joined, so no message may
    // appear. The wait for idle below gives a late message time to show up before the list is
    // checked.
    navigator()->pop();
    ASSERT_NE(waitFor<AccountScreen>(), nullptr);
    runUntilIdle();
    EXPECT_TRUE(shown.isEmpty());

    click(screen->joinTeamRow());
    ASSERT_NE(waitFor<JoinTeamScreen>(), nullptr);
    // The same page closed with a value counts as joined, and only then is the message shown.
    navigator()->pop(QVariant(u"team-1"_s));
    EXPECT_TRUE(waitForMessage(u"Joined \u2014 open the Film Room from your playbook."_s));

    click(screen->recentlyDeletedRow());
    EXPECT_NE(waitFor<RecentlyDeletedScreen>(), nullptr);
}

TEST_F(AccountScreenTest, AGuestLinksAnEmailAndKeepsTheirPlays)
{
    const QString uid = signInAsGuest();
    startApp();
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    // The provider must have taken on the guest's uid before the play is made, so that the play is
    // saved as this user's.
    ASSERT_TRUE(waitUntil([&] { return plays()->userId() == uid; }));
    plays()->editor().createNewPlay();
    plays()->setPlayName(u"Mesh"_s);
    ASSERT_TRUE(runTask(plays()->saveCurrentPlay()));
    // Ends the first window, so the one that openAccount starts has to load the play from storage
    // and cannot show it from memory.
    root.reset();

    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    AppDialog* dialog = openLinkEmailDialog(screen);
    ASSERT_NE(dialog, nullptr);
    auto* email = dialog->findChild<AppTextField*>(u"linkEmailField"_s);
    auto* password = dialog->findChild<AppTextField*>(u"linkPasswordField"_s);
    ASSERT_TRUE(email && password);

    // Once the dialog has come in (its fade is dropped then), it is placed only on demand.
    ASSERT_TRUE(waitUntil([&] { return dialog->panel()->graphicsEffect() == nullptr; }));
    runUntilIdle();

    // The form is checked only when "Link" is pressed; nothing is sent while it fails.
    type(email->lineEdit(), u"coach"_s);
    // Five characters, one short of the minimum of six. The later step adds a single "6" to reach
    // exactly six, the shortest password accepted.
    type(password->lineEdit(), u"12345"_s);
    EXPECT_TRUE(email->errorText().isEmpty());
    click(dialog->actionButton());
    EXPECT_EQ(email->errorText(), u"Please enter a valid email"_s);
    EXPECT_EQ(password->errorText(), u"Password must be at least 6 characters"_s);
    EXPECT_TRUE(auth()->isAnonymous());
    // The dialog grows to show both messages.
    runUntilIdle();
    QWidget* panel = dialog->panel();
    // The error texts can wrap, so the height needed depends on the panel's width. The layout is
    // asked for the height at the current width, and the panel must be at least that tall.
    EXPECT_GE(panel->height(), panel->layout()->totalHeightForWidth(panel->width()));

    // Typing adds to what is already in a field, so the bad address has to be cleared first. The
    // password is deliberately left in place and extended.
    email->lineEdit()->clear();
    type(email->lineEdit(), u"  coach@example.com "_s);
    type(password->lineEdit(), u"6"_s); // "123456"
    click(dialog->actionButton());
    ASSERT_TRUE(waitForMessage(u"Account linked with email"_s));
    EXPECT_TRUE(waitUntil([&] { return navigator()->topWidget() == screen; }));
    EXPECT_EQ(auth()->authProviderType(), u"email"_s);
    // The uid staying the same is what keeps the plays: they are stored per user, and linking only
    // adds a way to sign in to the same account.
    EXPECT_EQ(auth()->userId(), uid);
    EXPECT_EQ(auth()->email(), u"coach@example.com"_s);
    runUntilIdle();
    EXPECT_EQ(screen->accountTypeLabel()->text(), u"Email Account"_s);
    EXPECT_FALSE(screen->linkAccountButton()->isVisibleTo(screen));
    ASSERT_EQ(plays()->library(AppMode::flag).plays().size(), 1);
    EXPECT_EQ(plays()->library(AppMode::flag).plays().first().name, u"Mesh"_s);
}

TEST_F(AccountScreenTest, LinkingAnAddressAlreadyInUseShowsTheTablesTextAndStaysOpen)
{
    AppWindowFixture::accountExists(u"taken@example.com"_s);
    signInAsGuest();
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    AppDialog* dialog = openLinkEmailDialog(screen);
    ASSERT_NE(dialog, nullptr);
    type(dialog->findChild<AppTextField*>(u"linkEmailField"_s)->lineEdit(), u"taken@example.com"_s);
    type(dialog->findChild<AppTextField*>(u"linkPasswordField"_s)->lineEdit(), u"secret12"_s);
    click(dialog->actionButton());
    auto* error = dialog->findChild<QLabel*>(u"linkEmailError"_s);
    ASSERT_NE(error, nullptr);
    // Waits for the end of loading as well as for the error, so that the checks below see the
    // finished attempt: the dialog still open and the user still a guest.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible() && !auth()->isLoading(); }));
    EXPECT_EQ(error->text(), u"An account already exists with this email."_s);
    EXPECT_EQ(navigator()->topWidget(), dialog);
    EXPECT_TRUE(auth()->isAnonymous());
    EXPECT_FALSE(showsMessage(u"Account linked with email"_s));
}

TEST_F(AccountScreenTest, DeletingWithAWrongPasswordFailsAndDeletesNothing)
{
    const QString uid = signUpAndStay(u"ann@example.com"_s);
    storeUserData(uid);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    confirmDeletion(screen);
    AppTextField* field = passwordDialogField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    // Leaving is blocked while the deletion runs.
    EXPECT_TRUE(screen->controller()->isDeleting());
    EXPECT_FALSE(screen->topBar()->backButton()->isEnabled());
    EXPECT_FALSE(screen->deleteAccountRow()->isEnabled());
    EXPECT_TRUE(screen->deleteSpinner()->isVisibleTo(screen));

    type(field->lineEdit(), u"not-the-password"_s);
    click(qobject_cast<AppDialog*>(navigator()->topWidget())->actionButton());
    ASSERT_TRUE(waitForMessage(u"Authentication failed. Please try again."_s));
    EXPECT_FALSE(screen->controller()->isDeleting());
    EXPECT_TRUE(screen->deleteAccountRow()->isEnabled());
    EXPECT_TRUE(screen->topBar()->backButton()->isEnabled());
    // All three documents from storeUserData are still there: the play, the formation and the user
    // document. The password is checked before anything is removed.
    EXPECT_EQ(cloudDocuments(uid), 3);
    EXPECT_TRUE(hasLocalKeysOf(uid));
    EXPECT_TRUE(accountExistsFor(uid));
    EXPECT_EQ(navigator()->topWidget(), screen);
}

TEST_F(AccountScreenTest, DeletingWithTheRightPasswordRemovesDocumentsThenTheAccountThenTheLocalKeys)
{
    const QString uid = signUpAndStay(u"ann@example.com"_s);
    storeUserData(uid);
    // What is done when the first key of this device goes: the cloud playbook and the account.
    const std::shared_ptr<cloud_test::RuleTrace> trace = cloud_test::traceRules(cloud.app());
    std::optional<std::pair<bool, bool>> atFirstRemoval;
    // Only the first removal is sampled. If the formation's document and the account are already
    // gone by then, they were gone before every local key. That the documents go before the
    // account is seen in the test with the denied formations, where a failure there leaves the
    // account in place.
    RemovalWatchingPreferences watched(preferences, [&](const QString&) {
        if (!atFirstRemoval) {
            // The trace is shared with the code that records the events, so its mutex is held
            // while the list is read.
            const QMutexLocker lock(&trace->mutex);
            atFirstRemoval = {trace->events.contains(u"D:users/%1/formations/f1"_s.arg(uid)),
                              !cloud.auth().currentUser().has_value()};
        }
    });
    AccountScreen* screen = openAccount(&watched);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(hasLocalKeysOf(uid));

    confirmDeletion(screen);
    AppTextField* field = passwordDialogField();
    ASSERT_NE(field, nullptr);
    type(field->lineEdit(), u"secret12"_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);

    ASSERT_TRUE(waitForMessage(u"Your account has been deleted."_s));
    ASSERT_TRUE(waitUntil([&] { return current<LoginScreen>() != nullptr && navigator()->depth() == 1; }));
    ASSERT_TRUE(atFirstRemoval.has_value());
    EXPECT_TRUE(atFirstRemoval->first);
    EXPECT_TRUE(atFirstRemoval->second);
    EXPECT_EQ(cloudDocuments(uid), 0);
    EXPECT_FALSE(hasLocalKeysOf(uid));
    EXPECT_TRUE(preferences.contents().contains(u"plays_someone-else"_s));
    EXPECT_TRUE(preferences.contents().contains(u"theme_mode"_s));
    EXPECT_FALSE(cloud.auth().currentUser().has_value());
    // Having no current user could also mean a plain sign-out. Signing in again with the old,
    // correct password must fail with user-not-found, which shows that the account itself is gone.
    // If the sign-in succeeds there is no failure text, and the empty default makes the check
    // fail.
    const std::optional<QString> signIn =
        runTask(testing_support::failureOf(signInTo(&cloud.auth(), u"ann@example.com"_s, u"secret12"_s)));
    EXPECT_TRUE(signIn.value_or(QString()).contains(u"user-not-found"_s)) << signIn.value_or(QString()).toStdString();
}

TEST_F(AccountScreenTest, AnEmptyPasswordIsAskedForAgainUnlessEnterSendsIt)
{
    const QString uid = signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    confirmDeletion(screen);
    AppTextField* field = passwordDialogField();
    ASSERT_NE(field, nullptr);
    auto* dialog = qobject_cast<AppDialog*>(navigator()->topWidget());
    // The button checks the field first and keeps the dialog open with an error. The Return key
    // skips that check and sends the empty password, which ends like a wrong one: the deletion
    // stops and the account stays.
    click(dialog->actionButton());
    EXPECT_EQ(field->errorText(), u"Please enter your password"_s);
    EXPECT_EQ(navigator()->topWidget(), dialog);

    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitForMessage(u"Authentication failed. Please try again."_s));
    EXPECT_FALSE(screen->controller()->isDeleting());
    EXPECT_TRUE(accountExistsFor(uid));
}

TEST_F(AccountScreenTest, CancellingThePasswordDialogShowsNothingAndKeepsTheAccount)
{
    const QString uid = signUpAndStay(u"ann@example.com"_s);
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    confirmDeletion(screen);
    ASSERT_NE(passwordDialogField(), nullptr);
    click(qobject_cast<AppDialog*>(navigator()->topWidget())->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->controller()->isDeleting(); }));
    runUntilIdle();
    // Cancelling is not treated as a failure, so neither the failure text nor the success text may
    // appear. The list is checked after the deletion has ended and the app is idle, so a late
    // message would be caught.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(screen->deleteAccountRow()->isEnabled());
    EXPECT_TRUE(accountExistsFor(uid));
}

TEST_F(AccountScreenTest, AGuestDeletesWithoutReauthenticating)
{
    ASSERT_FALSE(signInAsGuest().isEmpty());
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    // No password dialog is answered here. If the page asked a guest for one, the deletion would
    // wait for it and the message below would never come.
    confirmDeletion(screen);
    ASSERT_TRUE(waitForMessage(u"Your account has been deleted."_s));
    ASSERT_TRUE(waitUntil([&] { return current<LoginScreen>() != nullptr && navigator()->depth() == 1; }));
    EXPECT_FALSE(cloud.auth().currentUser().has_value());
}

TEST_F(AccountScreenTest, WhenTheDataCannotBeDeletedTheAccountAndItsPlaybookStay)
{
    const QString uid = signUpAndStay(u"ann@example.com"_s);
    storeUserData(uid);
    const std::shared_ptr<cloud_test::RuleTrace> trace = cloud_test::traceRules(cloud.app());
    // Set only after storeUserData has written its documents, so the refusal hits the deletion and
    // not the preparation.
    trace->deny = u"/formations"_s;
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen, nullptr);
    confirmDeletion(screen);
    AppTextField* field = passwordDialogField();
    ASSERT_NE(field, nullptr);
    type(field->lineEdit(), u"secret12"_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);

    // The password was right this time, so the text is the general one and not "Authentication
    // failed". Failing at the documents must stop the deletion before it reaches the account or
    // the local keys.
    ASSERT_TRUE(waitForMessage(u"Failed to delete account. Please try again."_s));
    EXPECT_FALSE(showsMessage(u"Your account has been deleted."_s));
    EXPECT_FALSE(screen->controller()->isDeleting());
    EXPECT_TRUE(accountExistsFor(uid));
    EXPECT_TRUE(hasLocalKeysOf(uid));
    EXPECT_EQ(navigator()->topWidget(), screen);
}
