#pragma once

#include <app/models/auth_status.h>
#include <app/models/theme_mode.h>

#include <platform/cloud_app.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HostBridge;
class Navigator;
class NavigatorKey;
class ProviderRegistry;
class UpdateBanner;
class WindowGeometryKeeper;
struct GwAppHost;

namespace platform {
class PreferencesStore;
class UpdateFeed;
} // namespace platform

// The root view of the application, filling the host window's content area.
//
// It owns the registry of the shared state objects (AuthProvider, SettingsProvider, PlayProvider,
// AppModeProvider; each made on its first lookup, all on the cloud backend the view is given) and
// the one navigator of the window, wrapped in the update banner, with the named routes, the start
// screen after a sign-in (the mode picker) and a key through which the window's widgets outside
// the navigator reach it. The window follows AuthProvider
// and SettingsProvider: on every notification it takes the theme of the settings' theme mode
// (light, dark, or the desktop's for system; changes fade over 200 ms) and the start screen of
// the sign-in state (a spinner until it is known, the mode picker for a signed-in user or guest,
// the sign-in screen for nobody). When the user signs out, every screen is closed and the
// sign-in screen is the only one left. The window keeps its frame between starts
// (WindowGeometryKeeper).
class GridwrightApp : public QWidget {
    Q_OBJECT
public:
    static constexpr char kVersion[] = "1.0.0";
    // The build number of this release, which the update check compares with the manifest's.
    static constexpr char kBuildNumber[] = "1";
    static constexpr int kThemeTransitionMs = 200;
    // How long closing waits for the last writes of the window's frame and of the film players'
    // watch times before it closes the stores.
    static constexpr int kClosingWritesWaitMs = 2000;

    struct Dependencies {
        // The preferences of the device; a store in the application's data folder when not given.
        platform::PreferencesStore* preferences = nullptr;
        // The same, owned by the application from then on (one already opening at start-up).
        std::unique_ptr<platform::PreferencesStore> ownedPreferences;
        // A sign-in screen built ahead (at start-up, while the stores open), shown if the first
        // start screen is the sign-in screen; dropped otherwise.
        std::unique_ptr<QWidget> signInScreen;
        // Called after the standard factories are registered, before anything is looked up, so
        // that tests can replace some of them.
        std::function<void(ProviderRegistry&)> configureProviders;
        // The update banner's feed; the cloud app's (none without a manifest host) when not given.
        std::function<std::unique_ptr<platform::UpdateFeed>()> makeUpdateFeed;
        // The manifest host the banner accepts downloads from; the deployment's when not given.
        std::optional<QString> updateManifestHost;
        // Opens an address in the system browser; the desktop's when not given.
        std::function<bool(const QUrl&)> openUrl;
    };

    // Works on `cloud`, which outlives the window.
    GridwrightApp(HostBridge* bridge, platform::CloudApp& cloud, Dependencies dependencies, QWidget* parent = nullptr);
    // Owns `cloud` and closes it after everything that uses it (the application's start-up).
    GridwrightApp(HostBridge* bridge, std::unique_ptr<platform::CloudApp> cloud, Dependencies dependencies,
                  QWidget* parent = nullptr);
    ~GridwrightApp() override;

    HostBridge* hostBridge() const;
    ProviderRegistry& providers() const { return *m_providers; }
    Navigator* navigator() const { return m_navigator; }
    UpdateBanner* updateBanner() const { return m_banner; }
    platform::CloudApp& cloud() const { return m_cloud; }
    // The theme the window shows now.
    Brightness brightness() const { return m_brightness; }

    // Runs the event loop until the settings of the device are loaded and the sign-in state is
    // known, or `timeoutMs` has passed; answers whether both are. The start-up waits for this
    // before the window first shows, so that its first picture has the stored theme (no dark
    // flash, no fade) and the start screen of the sign-in state.
    bool waitUntilReadyToShow(int timeoutMs);
    static constexpr int kStartWaitMs = 1500;

    // A new start screen for a sign-in state.
    QWidget* _getInitialScreen(AuthStatus status);

    // Writes the three-line version banner to the log.
    static void _printVersionInfo();

    // What startApplication() answers when the deployment settings (or the team server's plug-in)
    // cannot be used.
    static constexpr int kDeploymentRejected = 2;

    // The start-up of libApp.so: the banner, the cloud backend made with `cloudOptions`, then the
    // root view owning it in the host's content area. Answers 0 when the application
    // started; when a store of the backend cannot be opened the window says so and the reason is
    // logged. When the deployment cannot be served it logs "Cannot start: <reason>" (one line
    // naming the settings file and the field, or the plug-in) and answers kDeploymentRejected,
    // which stops the host.
    static int startApplication(const GwAppHost* host, platform::CloudApp::Options cloudOptions);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class StartScreen { spinner, modePicker, login };

    // Works on `sharedCloud`, or on `ownedCloud` when that is null.
    GridwrightApp(HostBridge* bridge, std::unique_ptr<platform::CloudApp> ownedCloud, platform::CloudApp* sharedCloud,
                  Dependencies dependencies, QWidget* parent);
    void registerProviders();
    // The film room's shared objects: the upload queue with its film service, the host's film
    // file services and the image loader of covers and photos.
    void registerFilmProviders();
    UpdateBanner* makeUpdateBanner(Dependencies& dependencies);
    void installRoutes();
    // Rebuilds the window from AuthProvider and SettingsProvider.
    void rebuild();
    void applyTheme(bool animate);
    // Shows the start screen of the sign-in state when its kind changes, and the mode picker alone
    // when someone else is signed in now; the same user signed in again keeps the screens open.
    void followAuthStatus(AuthStatus status, const std::optional<QString>& userId);
    static StartScreen startScreenFor(AuthStatus status);

    QPointer<HostBridge> m_bridge;
    std::unique_ptr<platform::CloudApp> m_ownedCloud;
    platform::CloudApp& m_cloud;
    std::unique_ptr<platform::PreferencesStore> m_ownedPreferences;
    std::unique_ptr<QWidget> m_signInScreenAhead;
    platform::PreferencesStore* m_preferences = nullptr;
    std::unique_ptr<ProviderRegistry> m_providers;
    std::unique_ptr<NavigatorKey> m_navigatorKey;
    Navigator* m_navigator = nullptr;
    UpdateBanner* m_banner = nullptr;
    QPointer<WindowGeometryKeeper> m_geometryKeeper;
    Brightness m_brightness = Brightness::dark;
    bool m_themeApplied = false;
    std::optional<StartScreen> m_startScreen;
    // Who the screens open under the mode picker belong to.
    std::optional<QString> m_signedInUserId;
};
