#include <app/gridwright_app.h>
#include <app/models/window_geometry_rules.h>
#include <app/controllers/mode_picker_controller.h>
#include <app/host_bridge.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/screens/account_screen.h>
#include <app/screens/auth/forgot_password_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/auth/signup_screen.h>
#include <app/screens/film/public_upload_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/play_designer_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/update_banner.h>

#include <engine/messenger_table.h>

#include <platform/preferences/sqlite_preferences_store.h>

#include <tests/app/support/app_window_fixture.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

using GridwrightAppTest = AppWindowFixture;

const QString kToken = u"abcDEF0123456789abcDEF0123456789"_s;

} // namespace

TEST_F(GridwrightAppTest, OpensOnSignInWhenNobodyIsSignedIn)
{
    startApp();
    ASSERT_NE(waitFor<LoginScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
    // The root view reaches its navigator through its key, from outside the navigator.
    EXPECT_EQ(Navigator::of(root.get()), navigator());
    EXPECT_EQ(root->updateBanner()->child(), navigator());
    // The window looks at the sign-in state, then the settings; the playbook waits for a screen.
    EXPECT_TRUE(root->providers().has<AuthProvider>());
    EXPECT_TRUE(root->providers().has<SettingsProvider>());
    EXPECT_FALSE(root->providers().has<PlayProvider>());
}

TEST_F(GridwrightAppTest, StartScreenOfEachSignInState)
{
    startApp();
    const struct {
        AuthStatus status;
        const char* screen;
    } cases[] = {
        {AuthStatus::uninitialized, "QWidget"},
        {AuthStatus::authenticated, "ModePickerScreen"},
        {AuthStatus::authenticatedAnonymously, "ModePickerScreen"},
        {AuthStatus::unauthenticated, "LoginScreen"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> page(root->_getInitialScreen(c.status));
        EXPECT_STREQ(page->metaObject()->className(), c.screen);
    }
    std::unique_ptr<QWidget> spinner(root->_getInitialScreen(AuthStatus::uninitialized));
    EXPECT_EQ(spinner->objectName(), u"startSpinner"_s);
}

TEST_F(GridwrightAppTest, AKeptSessionOpensOnTheModePicker)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    startApp();
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    EXPECT_TRUE(root->providers().has<AppModeProvider>());
    // The playbook store, made by the first screen that asks, loads for the signed-in user.
    PlayProvider* plays = root->providers().get<PlayProvider>();
    ASSERT_NE(plays, nullptr);
    EXPECT_TRUE(waitUntil([&] { return plays->userId() == std::optional<QString>(uid); }));
}

// The start-up builds the sign-in screen while the stores open: it is the one shown when nobody
// is signed in, and it is dropped for someone signed in (a later sign-out builds its own).
TEST_F(GridwrightAppTest, ASignInScreenBuiltAheadIsShownOnlyWhenNobodyIsSignedIn)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        root.reset();
        if (signedIn) {
            cloud.signUp(u"coach@example.com"_s);
        }
        auto ahead = std::make_unique<LoginScreen>();
        const QPointer<LoginScreen> built(ahead.get());
        GridwrightApp::Dependencies dependencies;
        dependencies.preferences = &preferences;
        dependencies.signInScreen = std::move(ahead);
        root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
        ASSERT_TRUE(root->waitUntilReadyToShow(GridwrightApp::kStartWaitMs));
        if (!signedIn) {
            ASSERT_EQ(current<LoginScreen>(), built.data());
            // It reaches the application's sign-in like one built there.
            click(built->guestButton());
            EXPECT_NE(waitFor<ModePickerScreen>(), nullptr);
            ASSERT_TRUE(runTask(auth()->signOut()));
            continue;
        }
        EXPECT_NE(current<ModePickerScreen>(), nullptr);
        EXPECT_TRUE(built.isNull());
        ASSERT_TRUE(runTask(auth()->signOut()));
        LoginScreen* login = waitFor<LoginScreen>();
        ASSERT_NE(login, nullptr);
        // Signing in works on the screen shown after the sign-out.
        type(login->emailField()->lineEdit(), u"coach@example.com"_s);
        type(login->passwordField()->lineEdit(), u"secret1"_s);
        click(login->signInButton());
        EXPECT_NE(waitFor<ModePickerScreen>(), nullptr);
    }
}

TEST_F(GridwrightAppTest, SignOutLeavesOnlyTheSignInScreenWhereverTheUserWas)
{
    cloud.signUp(u"coach@example.com"_s);
    // A coach who has been through the first-run tutorial (else the designer opens over the book).
    preferences.put(u"tutorial_completed"_s, true);
    startApp();
    ModePickerScreen* picker = waitFor<ModePickerScreen>();
    ASSERT_NE(picker, nullptr);
    picker->controller()->choose(AppMode::flag);
    ASSERT_NE(waitFor<PlaybookScreen>(), nullptr);
    (void)navigator()->pushNamed(u"/account"_s);
    ASSERT_NE(waitFor<AccountScreen>(), nullptr);

    ASSERT_TRUE(runTask(auth()->signOut()));
    ASSERT_NE(waitFor<LoginScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);

    // Signing in again from there opens the mode picker.
    LoginScreen* login = current<LoginScreen>();
    type(login->emailField()->lineEdit(), u"coach@example.com"_s);
    type(login->passwordField()->lineEdit(), u"secret1"_s);
    click(login->signInButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(GridwrightAppTest, RouteTable)
{
    startApp();
    const struct {
        QString name;
        const char* screen;
    } cases[] = {
        {u"/login"_s, "LoginScreen"},
        {u"/signup"_s, "SignupScreen"},
        {u"/forgot-password"_s, "ForgotPasswordScreen"},
        {u"/account"_s, "AccountScreen"},
        {u"/designer"_s, "PlayDesignerScreen"},
        {u"/playbook"_s, "PlaybookScreen"},
        {u"/playbook/"_s, "LoginScreen"},
        {u"/Playbook"_s, "LoginScreen"},
        {u"/upload/"_s + kToken + u"/?a=b"_s, "PublicUploadScreen"},
        {u"/upload/"_s + kToken, "PublicUploadScreen"},
        {u"/upload/"_s + kToken.left(31), "LoginScreen"},
        {u"/upload/"_s + kToken + u"a"_s, "LoginScreen"},
        {u"/upload/"_s + kToken + u"\n"_s, "LoginScreen"},
        {u"/nowhere"_s, "LoginScreen"},
        {QString(), "LoginScreen"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> page(navigator()->buildNamedPage({c.name, {}}));
        ASSERT_NE(page, nullptr) << c.name.toStdString();
        EXPECT_STREQ(page->metaObject()->className(), c.screen) << c.name.toStdString();
        if (auto* upload = qobject_cast<PublicUploadScreen*>(page.get())) {
            EXPECT_EQ(upload->token(), kToken);
        }
        if (auto* designer = qobject_cast<PlayDesignerScreen*>(page.get())) {
            EXPECT_FALSE(designer->startTutorial());
            EXPECT_FALSE(designer->gameMode());
            EXPECT_EQ(designer->groupId(), std::nullopt);
            EXPECT_EQ(designer->mode(), AppMode::flag);
        }
    }
}

TEST_F(GridwrightAppTest, ThemeFollowsTheSettings)
{
    preferences.put(u"theme_mode"_s, u"light"_s);
    startApp();
    ASSERT_TRUE(waitUntil([&] { return root->brightness() == Brightness::light; }));
    EXPECT_EQ(&AppTheme::of(navigator()), &AppTheme::light());

    auto* settings = root->providers().get<SettingsProvider>();
    ASSERT_TRUE(runTask(settings->setThemeMode(ThemeMode::dark)));
    EXPECT_EQ(root->brightness(), Brightness::dark);
    EXPECT_EQ(&AppTheme::of(navigator()), &AppTheme::dark());
}

TEST_F(GridwrightAppTest, TheFirstPictureHasTheStoredThemeWithoutAFade)
{
    preferences.put(u"theme_mode"_s, u"light"_s);
    cloud.signUp(u"coach@example.com"_s);
    GridwrightApp::Dependencies dependencies;
    dependencies.preferences = &preferences;
    root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
    // What the start-up does before the host shows the window.
    ASSERT_TRUE(root->waitUntilReadyToShow(GridwrightApp::kStartWaitMs));
    EXPECT_EQ(root->brightness(), Brightness::light);
    EXPECT_NE(current<ModePickerScreen>(), nullptr);
    const int childrenBefore = static_cast<int>(root->children().size());
    root->resize(1100, 900);
    root->show();
    (void)QTest::qWaitForWindowExposed(root.get());
    testing_support::runUntilIdle();
    EXPECT_EQ(root->brightness(), Brightness::light);
    // No cross-fade layer was laid over the window.
    EXPECT_EQ(static_cast<int>(root->children().size()), childrenBefore);
}

// The start installs the application's style on the whole process; tests after this one in the same
// program measure widgets in the style they had before.
class KeepApplicationStyle {
public:
    KeepApplicationStyle() : m_name(QApplication::style()->name()) {}
    ~KeepApplicationStyle() { QApplication::setStyle(m_name); }
    KeepApplicationStyle(const KeepApplicationStyle&) = delete;
    KeepApplicationStyle& operator=(const KeepApplicationStyle&) = delete;

private:
    QString m_name;
};

TEST(GridwrightAppStart, PrintsTheBannerThenShowsTheRootView)
{
    const KeepApplicationStyle style;
    testing_support::LogCapture log;
    QTemporaryDir dir;
    engine::EngineMessenger messenger;
    engine::MessengerTableServer table(messenger.appSide());
    auto content = std::make_unique<QWidget>();
    GwAppHost host{};
    host.struct_size = sizeof(GwAppHost);
    host.messenger = table.table();
    host.content_widget = content.get();

    platform::CloudApp::Options options;
    options.dataDirectory = dir.path();
    options.useDefaultSettings = true;
    options.hashCost = platform::PasswordHasher::Cost::minimal();
    options.connectivity = std::make_shared<platform::FakeConnectivity>();
    options.startServer = false;
    ASSERT_EQ(GridwrightApp::startApplication(&host, std::move(options)), 0);

    ASSERT_GE(log.lines().size(), 3);
    EXPECT_EQ(log.lines().mid(0, 3), (QStringList{u"================================="_s, u"  Gridwright v1.0.0"_s,
                                                   u"================================="_s}));
    auto* root = content->findChild<GridwrightApp*>();
    ASSERT_NE(root, nullptr);
    // The root view owns the backend it started: it closes with the window.
    const QPointer<platform::CloudApp> cloud(&root->cloud());
    EXPECT_EQ(cloud->dataDirectory(), dir.path());
    content.reset();
    EXPECT_TRUE(cloud.isNull());
}

TEST(GridwrightAppStart, RefusesAHostWithoutContent)
{
    EXPECT_EQ(GridwrightApp::startApplication(nullptr, {}), 1);
    GwAppHost host{};
    host.struct_size = sizeof(GwAppHost);
    EXPECT_EQ(GridwrightApp::startApplication(&host, {}), 1);
}

namespace {

// The window as the host makes it: a top-level window with a default frame whose content is the
// root view, shown once the start-up is ready, as the host does.
class WindowFrameTest : public AppWindowFixture {
protected:
    static constexpr QRect kDefaultFrame{10, 10, 500, 400};

    // On the fixture's in-memory store, or on `ownedPreferences` when given (the root view owns it
    // from then on, as the program's does).
    QWidget* startInWindow(std::unique_ptr<platform::PreferencesStore> ownedPreferences = nullptr)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->setGeometry(kDefaultFrame);
        GridwrightApp::Dependencies dependencies;
        if (ownedPreferences) {
            dependencies.ownedPreferences = std::move(ownedPreferences);
        } else {
            dependencies.preferences = &preferences;
        }
        content = new GridwrightApp(&bridge, cloud.app(), std::move(dependencies), window.get());
        layout->addWidget(content);
        EXPECT_TRUE(content->waitUntilReadyToShow(GridwrightApp::kStartWaitMs));
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        testing_support::runUntilIdle();
        return window.get();
    }

    // Closes the window as the coach does, and lets the store write.
    void closeWindow()
    {
        window->close();
        testing_support::runUntilIdle();
        window.reset();
        content = nullptr;
    }

    void TearDown() override
    {
        window.reset();
        AppWindowFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
    GridwrightApp* content = nullptr;
};

// The preferences store on an SQLite file, counting its operations that have not answered yet in a
// counter that outlives it.
class AnswerCountingStore final : public platform::PreferencesStore {
public:
    AnswerCountingStore(const QString& path, std::shared_ptr<int> unanswered)
        : m_store(path), m_unanswered(std::move(unanswered))
    {
    }

    QCoro::Task<std::optional<platform::PreferenceValue>> value(QString key) override
    {
        return counted(m_store.value(std::move(key)), m_unanswered);
    }
    QCoro::Task<void> setValue(QString key, platform::PreferenceValue value) override
    {
        return counted(m_store.setValue(std::move(key), std::move(value)), m_unanswered);
    }
    QCoro::Task<void> remove(QString key) override { return counted(m_store.remove(std::move(key)), m_unanswered); }
    QCoro::Task<void> writeBatch(QList<platform::PreferenceChange> changes) override
    {
        return counted(m_store.writeBatch(std::move(changes)), m_unanswered);
    }
    QCoro::Task<QStringList> keys() override { return counted(m_store.keys(), m_unanswered); }

private:
    template <typename T>
    static QCoro::Task<T> counted(QCoro::Task<T> operation, std::shared_ptr<int> unanswered)
    {
        ++*unanswered;
        const auto answered = qScopeGuard([&unanswered] { --*unanswered; });
        co_return co_await std::move(operation);
    }

    platform::SqlitePreferencesStore m_store;
    std::shared_ptr<int> m_unanswered;
};

} // namespace

TEST_F(WindowFrameTest, TheWindowOpensWhereItClosed)
{
    QWidget* first = startInWindow();
    EXPECT_EQ(first->geometry(), kDefaultFrame);
    const QRect moved(40, 30, 640, 480);
    first->setGeometry(moved);
    testing_support::runUntilIdle();
    closeWindow();
    ASSERT_TRUE(preferences.contents().contains(u"window_geometry"_s));

    QWidget* second = startInWindow();
    EXPECT_EQ(second->geometry(), moved);
    EXPECT_FALSE(second->isMaximized());
    second->setWindowState(Qt::WindowMaximized);
    testing_support::runUntilIdle();
    closeWindow();

    QWidget* third = startInWindow();
    EXPECT_TRUE(third->isMaximized());
    // Leaving the maximised state goes back to the frame it had before.
    third->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(waitUntil([&] { return third->geometry() == moved; }));
}

TEST_F(WindowFrameTest, AFrameOffEveryScreenOrUnreadableBytesOpenAtTheDefaultSize)
{
    QWidget elsewhere;
    elsewhere.setGeometry(5000, 4000, 600, 400);
    const QByteArray offScreen = elsewhere.saveGeometry();
    QWidget onScreen;
    onScreen.setGeometry(40, 30, 640, 480);
    const QByteArray saved = onScreen.saveGeometry();
    const struct {
        const char* what;
        QString stored;
    } cases[] = {
        {"off every screen", QString::fromLatin1(offScreen.toBase64())},
        {"not a saved frame", QString::fromLatin1(QByteArray("a coach's notes").toBase64())},
        {"cut short", QString::fromLatin1(saved.left(saved.size() / 2).toBase64())},
        {"not Base64", u"%%% not base64 %%%"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.put(u"window_geometry"_s, c.stored);
        testing_support::LogCapture log;
        QWidget* shown = startInWindow();
        EXPECT_EQ(shown->geometry(), kDefaultFrame);
        EXPECT_FALSE(shown->isMaximized());
        const QStringList lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                                [](const QString& line) { return line.contains(u"window"_s, Qt::CaseInsensitive); }))
            << lines.join(u'\n').toStdString();
        // The window works as ever, and closing keeps its frame again.
        EXPECT_TRUE(waitUntil([this] { return qobject_cast<LoginScreen*>(content->navigator()->currentPage()) != nullptr; }));
        closeWindow();
        EXPECT_NE(std::get<QString>(preferences.contents().value(u"window_geometry"_s)), c.stored);
    }
}

// The program ends so: the event loop has stopped when the window closes, and the window (with the
// root view and the stores it owns) goes at once.
TEST_F(WindowFrameTest, AWindowClosedAsTheProgramEndsStoresItsFrameAndLeavesNoWriteWaiting)
{
    const QRect moved(40, 30, 640, 480);
    const struct {
        const char* what;
        bool closedFirst;
    } cases[] = {{"closed, then destroyed", true}, {"destroyed while shown", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"preferences.sqlite"_s);
        auto unanswered = std::make_shared<int>(0);
        QWidget* shown = startInWindow(std::make_unique<AnswerCountingStore>(path, unanswered));
        shown->setGeometry(moved);
        testing_support::runUntilIdle();
        const QRect frame = shown->frameGeometry();
        if (c.closedFirst) {
            window->close();
        }
        window.reset();
        content = nullptr;
        // Nothing waits for an answer from the closed store (a coroutine that would never resume).
        EXPECT_EQ(*unanswered, 0);

        platform::SqlitePreferencesStore reopened(path);
        const std::optional<std::optional<QString>> stored = runTask(reopened.getString(u"window_geometry"_s));
        ASSERT_TRUE(stored.has_value() && stored->has_value());
        EXPECT_EQ(WindowGeometryRules::frameOf(QByteArray::fromBase64((*stored)->toLatin1())),
                  std::optional<QRect>(frame));
    }
}

// The sign-in state is announced again for the user already signed in (a sign-in repeated, the
// user read again): the screen the coach is on stays. Another user signed in starts at the mode
// picker with nothing of the previous user's screens left.
TEST_F(GridwrightAppTest, TheSameUserAnnouncedAgainKeepsTheScreenAndAnotherUserStartsAtTheModePicker)
{
    accountExists(u"assistant@example.com"_s);
    cloud.signUp(u"coach@example.com"_s);
    preferences.put(u"tutorial_completed"_s, true);
    startApp();
    ModePickerScreen* picker = waitFor<ModePickerScreen>();
    ASSERT_NE(picker, nullptr);
    picker->controller()->choose(AppMode::flag);
    ASSERT_NE(waitFor<PlaybookScreen>(), nullptr);
    (void)navigator()->pushNamed(u"/account"_s);
    const QPointer<AccountScreen> account = waitFor<AccountScreen>();
    ASSERT_NE(account, nullptr);

    const struct {
        const char* event;
        std::function<void()> announce;
    } sameUser[] = {
        {"the user read again", [this] { EXPECT_TRUE(runTask(auth()->refreshUser())); }},
        {"signed in again",
         [this] { EXPECT_TRUE(runTask(cloud.auth().signInWithEmailAndPassword(u"coach@example.com"_s, u"secret1"_s))); }},
        {"reloaded", [this] { EXPECT_TRUE(runTask(cloud.auth().reload())); }},
    };
    for (const auto& c : sameUser) {
        SCOPED_TRACE(c.event);
        c.announce();
        QTest::qWait(50); // the announcement is queued
        EXPECT_EQ(current<AccountScreen>(), account.data());
        EXPECT_EQ(navigator()->depth(), 2);
        EXPECT_FALSE(waitUntil([this] { return current<ModePickerScreen>() != nullptr; }, 200));
    }

    ASSERT_TRUE(runTask(cloud.auth().signInWithEmailAndPassword(u"assistant@example.com"_s, u"secret1"_s)));
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_TRUE(waitUntil([&] { return account.isNull(); }));
}
