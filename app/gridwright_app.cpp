#include "gridwright_app.h"

#include <app/host_bridge.h>
#include <app/models/film/team_upload_link.h>
#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/navigation/navigator_key.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/film_record_host.h>
#include <app/providers/display_keep_awake.h>
#include <app/providers/film_trim_host.h>
#include <app/providers/local_takes_pruning.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/providers/film_scope.h>
#include <app/providers/shared_film_service.h>
#include <app/render/app_fonts.h>
#include <app/screens/account_screen.h>
#include <app/screens/auth/forgot_password_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/auth/signup_screen.h>
#include <app/screens/film/public_upload_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/play_designer_screen.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/services/app_dirs.h>
#include <app/services/film_take_recorder.h>
#include <app/services/local_take_standings.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_takes.h>
#include <app/services/firebase_service.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/recent_watch_sessions.h>
#include <app/services/upload_jobs_file.h>
#include <app/services/video_player_library.h>
#include <app/services/update_check_service.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/utils/app_lifecycle.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/desktop_print_dialogs.h>
#include <app/widgets/desktop_print_service.h>
#include <app/widgets/shared_print_service.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/update_banner.h>
#include <app/widgets/view_task.h>
#include <app/widgets/window_geometry_keeper.h>

#include <engine/app_interface.h>

#include <platform/log.h>
#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/update/update_feed.h>

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTimer>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<QString>> noSource()
{
    co_return std::nullopt;
}

QWidget* spinnerPage()
{
    auto* page = new QWidget();
    page->setObjectName(u"startSpinner"_s);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new CircularProgressIndicator(40, 4.0, page), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

// What the window shows when the application cannot start at all.
QWidget* startFailurePage(const QString& reason, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(u"startFailure"_s);
    AppTheme::applyTo(page, Brightness::dark);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* title = new QLabel(u"Gridwright could not start"_s, page);
    title->setFont(AppTheme::dark().text.headlineSmall);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* text = new QLabel(reason, page);
    text->setFont(AppTheme::dark().text.bodyMedium);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    layout->addStretch(1);
    return page;
}

} // namespace

GridwrightApp::GridwrightApp(HostBridge* bridge, platform::CloudApp& cloud, Dependencies dependencies, QWidget* parent)
    : GridwrightApp(bridge, nullptr, &cloud, std::move(dependencies), parent)
{
}

GridwrightApp::GridwrightApp(HostBridge* bridge, std::unique_ptr<platform::CloudApp> cloud, Dependencies dependencies,
                             QWidget* parent)
    : GridwrightApp(bridge, std::move(cloud), nullptr, std::move(dependencies), parent)
{
}

GridwrightApp::GridwrightApp(HostBridge* bridge, std::unique_ptr<platform::CloudApp> ownedCloud,
                             platform::CloudApp* sharedCloud, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_bridge(bridge), m_ownedCloud(std::move(ownedCloud)),
      m_cloud(sharedCloud != nullptr ? *sharedCloud : *m_ownedCloud),
      m_providers(std::make_unique<ProviderRegistry>()), m_navigatorKey(std::make_unique<NavigatorKey>())
{
    setObjectName(u"GridwrightApp"_s);
    m_signInScreenAhead = std::move(dependencies.signInScreen);
    m_ownedPreferences = std::move(dependencies.ownedPreferences);
    if (dependencies.preferences == nullptr && !m_ownedPreferences) {
        m_ownedPreferences =
            std::make_unique<platform::SqlitePreferencesStore>(platform::SqlitePreferencesStore::defaultPath());
    }
    m_preferences = dependencies.preferences != nullptr ? dependencies.preferences : m_ownedPreferences.get();

    m_providers->attachTo(this);
    registerProviders();
    if (dependencies.configureProviders) {
        dependencies.configureProviders(*m_providers);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigator = new Navigator();
    m_navigator->setObjectName(u"appNavigator"_s);
    m_navigator->attachKey(m_navigatorKey.get());
    m_navigatorKey->attachTo(this);
    installRoutes();
    m_banner = makeUpdateBanner(dependencies);
    layout->addWidget(m_banner);
    new TransientMessageHost(this);

    m_navigator->setPostAuthPageFactory([this] {
        m_providers->get<AppModeProvider>();
        return static_cast<QWidget*>(new ModePickerScreen());
    });

    // The window reads AuthProvider first, then SettingsProvider (which starts loading at once).
    AuthProvider* auth = m_providers->get<AuthProvider>();
    SettingsProvider* settings = m_providers->get<SettingsProvider>();
    if (auth != nullptr) {
        connect(auth, &AuthProvider::changed, this, &GridwrightApp::rebuild);
    }
    if (settings != nullptr) {
        connect(settings, &SettingsProvider::changed, this, &GridwrightApp::rebuild);
        // The window the root lies in (the host's, or the root itself) opens where it closed.
        m_geometryKeeper = new WindowGeometryKeeper(window(), settings, this);
    }
    rebuild();
}

GridwrightApp::~GridwrightApp()
{
    // Screens go before the state objects they read, and those before the services under them.
    m_signInScreenAhead.reset();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    // The window's last frame and the film players' last watch-time writes get up to 2 s before
    // the stores close: a write still waiting then would never hear its answer.
    const QDeadlineTimer deadline(kClosingWritesWaitMs);
    if (m_geometryKeeper) {
        m_geometryKeeper->waitForWrites(int(deadline.remainingTime()));
    }
    if (m_providers->has<FilmPlayerKit>()) {
        m_providers->get<FilmPlayerKit>()->waitForWrites(int(deadline.remainingTime()));
    }
    m_providers.reset();
    m_ownedPreferences.reset();
    m_ownedCloud.reset();
}

HostBridge* GridwrightApp::hostBridge() const
{
    return m_bridge;
}

void GridwrightApp::registerProviders()
{
    platform::CloudApp* cloud = &m_cloud;
    platform::PreferencesStore* preferences = m_preferences;
    m_providers->registerFactory<AuthProvider>(
        [cloud] { return new AuthProvider(std::make_unique<FirebaseService>(*cloud)); });
    // Each loads in the background and logs its own failures; whatever escapes shows on the window.
    m_providers->registerFactory<SettingsProvider>([this, preferences, cloud] {
        auto* settings = new SettingsProvider(*preferences, cloud);
        detachViewTask(this, settings->init(), u"Couldn't load the settings: "_s);
        return settings;
    });
    m_providers->registerFactory<PlayProvider>([this, preferences, cloud] {
        auto* plays = new PlayProvider(*preferences, *cloud);
        detachViewTask(this, plays->init(), u"Couldn't load the playbook: "_s);
        return plays;
    });
    m_providers->registerFactory<AppModeProvider>([] { return new AppModeProvider(); });
    // One print service for every screen; its dialogs open over this window.
    m_providers->registerFactory<SharedPrintService>([this] {
        return new SharedPrintService(std::make_unique<DesktopPrintService>(std::make_unique<DesktopPrintDialogs>(window())));
    });
    registerFilmProviders();
}

void GridwrightApp::registerFilmProviders()
{
    platform::CloudApp* cloud = &m_cloud;
    ProviderRegistry* registry = m_providers.get();
    engine::BinaryMessenger* messenger = m_bridge != nullptr ? &m_bridge->messenger() : nullptr;
    m_providers->registerFactory<FilmTrimHost>([messenger] { return new FilmTrimHost(messenger); });
    m_providers->registerFactory<DisplayKeepAwake>([messenger] { return new DisplayKeepAwake(messenger); });
    // The host's calls on the record channel have one handler for the process.
    if (messenger != nullptr) {
        FilmTakeRecorder::installHostCallHandler(*messenger);
    }
    m_providers->registerFactory<FilmRecordHost>([messenger] { return new FilmRecordHost(messenger); });
    platform::PreferencesStore* preferences = m_preferences;
    m_providers->registerFactory<LocalTakes>([preferences] {
        auto* takes = new LocalTakes(*preferences, &FilmTakeRecorder::fileExists);
        takes->setTakesFolder(appTakesFolder());
        return takes;
    });
    // Recorded takes do not pile up: pruned shortly after start and then once a day.
    LocalTakesPruning::Dependencies pruning;
    pruning.takes = registry->get<LocalTakes>();
    pruning.readStandings = [cloud](QStringList takeIds) { return readLocalTakeStandings(*cloud, std::move(takeIds)); };
    const QString dataDirectory = cloud->dataDirectory();
    pruning.namedPaths = [dataDirectory] {
        QSet<QString> paths;
        const UploadJobsFile file(UploadJobsFile::pathIn(dataDirectory));
        for (const UploadJob& job : file.read(QDateTime::currentMSecsSinceEpoch()).jobs) {
            if (job.filePath) {
                paths.insert(*job.filePath);
            }
        }
        return paths;
    };
    (new LocalTakesPruning(std::move(pruning), m_providers.get()))->start();
    m_providers->registerFactory<CachedImageLoader>([] { return new CachedImageLoader(); });
    m_providers->registerFactory<SharedFilmService>([cloud] { return new SharedFilmService(*cloud); });
    // The film and call-sheet screens' services, for the signed-in user.
    m_providers->registerFactory<FilmScope>([cloud] { return new FilmScope(*cloud); });
    // Players come from the video player plug-in, loaded with the first one; every recorder
    // continues the sessions the others wrote.
    m_providers->registerFactory<FilmPlayerKit>([] {
        auto* lifecycle = new AppLifecycle();
        lifecycle->followApplication();
        auto* kit = new FilmPlayerKit(VideoPlayerLibrary::factory(), lifecycle, std::make_shared<RecentWatchSessions>());
        lifecycle->setParent(kit);
        return kit;
    });
    // The queue's film service and host are made first, so they are destroyed after it.
    m_providers->registerFactory<FilmUploadManager>([cloud, registry] {
        SharedFilmService* films = registry->get<SharedFilmService>();
        QPointer<FilmTrimHost> host = registry->get<FilmTrimHost>();
        IoFilmUploadDriver::Options driverOptions;
        driverOptions.jobsFilePath = UploadJobsFile::pathIn(cloud->dataDirectory());
        driverOptions.accessSource = [host](QString bookmark) -> QCoro::Task<std::optional<QString>> {
            return host ? host->accessSource(std::move(bookmark)) : noSource();
        };
        driverOptions.log = [](const QString& jobId, const QString& line) {
            platform::logLine(u"[FilmUploadManager] "_s + jobId + u": "_s + line);
        };
        FilmUploadManager::Options options;
        options.auth = &cloud->auth();
        return new FilmUploadManager(std::make_unique<IoFilmUploadDriver>(std::move(driverOptions)),
                                     films->service().games(), options);
    });
}

UpdateBanner* GridwrightApp::makeUpdateBanner(Dependencies& dependencies)
{
    auto makeFeed = std::move(dependencies.makeUpdateFeed);
    if (!makeFeed) {
        platform::CloudApp* cloud = &m_cloud;
        makeFeed = [cloud] { return cloud->makeUpdateFeed(); };
    }
    const QString host = dependencies.updateManifestHost.value_or(m_cloud.settings().updateManifestHost);
    platform::PreferencesStore* preferences = m_preferences;
    UpdateBanner::Services services;
    services.makeService = [makeFeed, preferences, host] {
        return std::make_unique<UpdateCheckService>(makeFeed(), *preferences, QString::fromLatin1(kBuildNumber),
                                                    host);
    };
    services.openUrl = dependencies.openUrl ? std::move(dependencies.openUrl)
                                            : [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    return new UpdateBanner(m_navigator, std::move(services), this);
}

void GridwrightApp::installRoutes()
{
    m_navigator->setRoutes({
        {u"/login"_s, [](const RouteSettings&) -> QWidget* { return new LoginScreen(); }},
        {u"/signup"_s, [](const RouteSettings&) -> QWidget* { return new SignupScreen(); }},
        {u"/forgot-password"_s, [](const RouteSettings&) -> QWidget* { return new ForgotPasswordScreen(); }},
        {u"/account"_s, [](const RouteSettings&) -> QWidget* { return new AccountScreen(); }},
        {u"/designer"_s,
         [](const RouteSettings& settings) -> QWidget* { return PlayDesignerScreen::fromRouteArguments(settings.arguments); }},
        {u"/playbook"_s, [](const RouteSettings&) -> QWidget* { return new PlaybookScreen(); }},
        // Arguments: the ids of the folders left out for the game, as a list of texts.
        {QString::fromLatin1(GameModeScreen::kRouteName),
         [](const RouteSettings& settings) -> QWidget* {
             const QStringList excluded = settings.arguments.toStringList();
             return new GameModeScreen(QSet<QString>(excluded.cbegin(), excluded.cend()));
         }},
    });
    m_navigator->setRouteGenerator([](const RouteSettings& settings) -> QWidget* {
        if (const std::optional<QString> token = uploadTokenFromRoute(settings.name)) {
            return new PublicUploadScreen(*token);
        }
        return nullptr;
    });
    m_navigator->setUnknownRouteFactory([](const RouteSettings&) -> QWidget* { return new LoginScreen(); });
}

bool GridwrightApp::waitUntilReadyToShow(int timeoutMs)
{
    const SettingsProvider* settings = m_providers->get<SettingsProvider>();
    const AuthProvider* auth = m_providers->get<AuthProvider>();
    const auto ready = [settings, auth] {
        return (settings == nullptr || settings->isLoaded())
               && (auth == nullptr || auth->status() != AuthStatus::uninitialized);
    };
    if (ready()) {
        return true;
    }
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto check = [&loop, &ready] {
        if (ready()) {
            loop.quit();
        }
    };
    if (settings != nullptr) {
        connect(settings, &SettingsProvider::changed, &loop, check);
    }
    if (auth != nullptr) {
        connect(auth, &AuthProvider::changed, &loop, check);
    }
    loop.exec();
    return ready();
}

void GridwrightApp::rebuild()
{
    applyTheme(m_themeApplied);
    if (const AuthProvider* auth = m_providers->get<AuthProvider>()) {
        followAuthStatus(auth->status(), auth->userId());
    }
}

void GridwrightApp::applyTheme(bool animate)
{
    const SettingsProvider* settings = m_providers->get<SettingsProvider>();
    const ThemeMode mode = settings != nullptr ? settings->themeMode() : ThemeMode::dark;
    const Brightness brightness = brightnessForMode(mode, systemPrefersDark());
    if (m_themeApplied && brightness == m_brightness) {
        return;
    }
    m_brightness = brightness;
    m_themeApplied = true;
    AppTheme::applyTo(this, brightness, animate ? kThemeTransitionMs : 0);
}

GridwrightApp::StartScreen GridwrightApp::startScreenFor(AuthStatus status)
{
    switch (status) {
    case AuthStatus::uninitialized:
        return StartScreen::spinner;
    case AuthStatus::authenticated:
    case AuthStatus::authenticatedAnonymously:
        return StartScreen::modePicker;
    case AuthStatus::unauthenticated:
        return StartScreen::login;
    }
    return StartScreen::login;
}

QWidget* GridwrightApp::_getInitialScreen(AuthStatus status)
{
    switch (startScreenFor(status)) {
    case StartScreen::spinner:
        return spinnerPage();
    case StartScreen::modePicker:
        // Someone is signed in: the sign-in screen built ahead is not needed.
        m_signInScreenAhead.reset();
        m_providers->get<AppModeProvider>();
        return new ModePickerScreen();
    case StartScreen::login:
        break;
    }
    if (m_signInScreenAhead) {
        return m_signInScreenAhead.release();
    }
    return new LoginScreen();
}

void GridwrightApp::followAuthStatus(AuthStatus status, const std::optional<QString>& userId)
{
    const StartScreen wanted = startScreenFor(status);
    const std::optional<QString> signedIn = wanted == StartScreen::modePicker ? userId : std::nullopt;
    const bool otherUser = m_startScreen == StartScreen::modePicker && wanted == StartScreen::modePicker
                           && signedIn != m_signedInUserId;
    m_signedInUserId = signedIn;
    if (m_startScreen == wanted && !otherUser) {
        return; // the same kind of start screen, for the same user, keeps its state
    }
    if (otherUser && qobject_cast<ModePickerScreen*>(m_navigator->currentPage()) != nullptr
        && m_navigator->depth() == 1) {
        return; // the sign-in that switched users already opened the mode picker
    }
    const bool signedOut = m_startScreen == StartScreen::modePicker && wanted == StartScreen::login;
    m_startScreen = wanted;
    QWidget* page = _getInitialScreen(status);
    if (signedOut || otherUser) {
        // Nothing of the signed-out (or previous) user stays on screen, wherever they were.
        detachViewTask(this, m_navigator->pushAndRemoveUntil(page, Navigator::removeAll(), {u"/"_s, {}}),
                       u"Couldn't open: "_s);
        return;
    }
    m_navigator->setRootPage(page);
}

void GridwrightApp::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The desktop's look changed: the system theme mode follows it.
        applyTheme(true);
    }
}

void GridwrightApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != this) {
        window()->setWindowTitle(u"Gridwright"_s);
    }
}

void GridwrightApp::_printVersionInfo()
{
    const QString rule(33, u'=');
    platform::logLine(rule);
    platform::logLine(u"  Gridwright v"_s + QLatin1StringView(kVersion));
    platform::logLine(rule);
}

int GridwrightApp::startApplication(const GwAppHost* host, platform::CloudApp::Options cloudOptions)
{
    if (host == nullptr || host->struct_size < sizeof(GwAppHost) || host->messenger == nullptr
        || host->messenger->struct_size < sizeof(GwMessengerTable) || host->content_widget == nullptr) {
        return 1;
    }
    auto* content = static_cast<QWidget*>(host->content_widget);
    // The application's fonts are registered on a thread of their own (the font database is
    // thread-safe) while the backend opens its stores, and the database, which each addition
    // empties, is filled again there; nothing here uses a font before `fontsRegistered`.
    // The thread then goes on with what the first screen needs while that screen is built here:
    // the icon font, the themes (their colours are computed), and which installed fonts stand in
    // for characters the default family lacks (a widget's font until its screen gives it one;
    // worked out once for the whole process, fontconfig sorting every installed font, about a
    // millisecond). Whoever needs one of them first waits for it rather than doing it again.
    std::latch fontsRegistered(1);
    std::jthread fontLoading([&fontsRegistered] {
        // Each call is made for what it leaves behind, not for its answer.
        AppFonts::ensureLoaded();
        QFontDatabase::families();
        fontsRegistered.count_down();
        MaterialIcons::available();
        AppTheme::dark();
        QFontMetrics(QGuiApplication::font()).horizontalAdvance(u'a');
        AppTheme::light();
    });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    _printVersionInfo();

    QLayout* layout = content->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QString error;
    platform::CloudApp::StartFailure failure = platform::CloudApp::StartFailure::Stores;
    std::unique_ptr<platform::CloudApp> cloud =
        platform::CloudApp::startOpening(std::move(cloudOptions), &error, &failure);
    if (!cloud && failure == platform::CloudApp::StartFailure::Deployment) {
        // Settings that cannot be served (or a team server out of reach of its plug-in) stop the
        // start: nothing on this machine stands in for the backend they name. The host ends the
        // program when this answers non-zero.
        platform::logLine(u"Cannot start: "_s + error);
        return kDeploymentRejected;
    }
    Dependencies dependencies;
    if (cloud) {
        // The device's preferences open on a thread of their own while the backend's stores
        // finish opening (the first screen waits for the theme stored there).
        dependencies.ownedPreferences =
            std::make_unique<platform::SqlitePreferencesStore>(platform::SqlitePreferencesStore::defaultPath());
    }
    fontsRegistered.wait();
    QApplication::setStyle(new AppStyle());
    if (cloud) {
        // Whether assistive technology listens is asked of the session bus, which can take a
        // while; the first widget asks it anyway, so it is asked now, while the stores open.
        QAccessible::isActive();
        // The sign-in screen (the first screen of anyone not signed in) is built while the stores
        // open: its first text loads this thread's fonts and shapers, some 10 ms. For someone
        // signed in it is dropped, and the fonts serve the screen they see.
        dependencies.signInScreen = std::make_unique<LoginScreen>();
        if (error = cloud->finishOpening(); !error.isEmpty()) {
            cloud.reset();
        }
    }
    if (!cloud) {
        platform::logLine(u"Error initialising the cloud backend: "_s + error);
        layout->addWidget(startFailurePage(error, content));
        return 0;
    }
    auto* bridge = new HostBridge(host->messenger, content);
    auto* root = new GridwrightApp(bridge, std::move(cloud), std::move(dependencies), content);
    layout->addWidget(root);
    // The host shows the window when this returns.
    root->waitUntilReadyToShow(kStartWaitMs);
    return 0;
}
