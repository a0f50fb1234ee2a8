#pragma once

#include <app/providers/app_mode_provider.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>
#include <platform/cloud_app.h>

#include <tests/support/doubles/fake_preferences_store.h>

#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class AuthProvider;
class Navigator;
class PlaybookScreen;
class PlayProvider;
class SettingsProvider;

namespace bench_playbook_window {

// What a benchmark changes in the window's set-up.
struct Setup {
    Brightness brightness = Brightness::light;
    // Runs on the backend's options before it is made (timers of its own, say).
    std::function<void(platform::CloudApp::Options&)> backendOptions;
    // Runs on the backend before the providers are made (an account signed up first, say).
    std::function<void(platform::CloudApp&)> beforeProviders;
};

// A shown window of `size`, with the application's style and the providers the playbook's screens
// read, over an embedded backend (no server) and a store holding `playsText` as its flag plays,
// loaded, with the tutorial done. Benchmarks provide further services in `registry` before they
// push the screens that read them.
struct PlaybookWindow {
    PlaybookWindow(QSize size, const QString& playsText, const Setup& setup = {});
    ~PlaybookWindow();

    // Pushes the flag playbook screen.
    PlaybookScreen* pushPlaybook();

    QTemporaryDir dir;
    platform::FakePreferencesStore preferences;
    std::unique_ptr<platform::CloudApp> cloud;
    std::unique_ptr<PlayProvider> store;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<AuthProvider> auth;
    AppModeProvider modes;
    ProviderRegistry registry;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

} // namespace bench_playbook_window
