/*
 * Sets up a playbook window in dependency order: style, stored preferences, backend, providers,
 * registry, then the window that is given the registry. The caller's hooks run between these
 * steps, and teardown takes the window down before everything it reads.
 */
#include "bench_playbook_window.h"

#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/screens/playbook_screen.h>
#include <app/services/firebase_service.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <bench/support/bench_backend.h>
#include <bench/support/bench_window.h>
#include <platform/cloud_app.h>

#include <QApplication>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace bench_playbook_window {

PlaybookWindow::PlaybookWindow(QSize size, const QString& playsText, const Setup& setup)
{
    // The application's own style, as the program installs it (its scroll bars are drawn in every
    // scroll frame).
    if (qobject_cast<AppStyle*>(QApplication::style()) == nullptr) {
        // QApplication takes ownership of the style; the check keeps a second window from
        // installing it again.
        QApplication::setStyle(new AppStyle());
    }
    // Stored before the provider's init below, which has to find the plays already there.
    preferences.put(u"plays"_s, playsText);
    preferences.put(u"tutorial_completed"_s, true);
    platform::CloudApp::Options options = bench_backend::options(dir.path());
    // Set ahead of the hook, so a benchmark that needs the server can turn it back on.
    options.startServer = false;
    if (setup.backendOptions) {
        setup.backendOptions(options);
    }
    QString error;
    cloud = platform::CloudApp::create(options, &error);
    if (setup.beforeProviders) {
        setup.beforeProviders(*cloud);
    }
    store = std::make_unique<PlayProvider>(preferences);
    // Blocks until the plays are loaded, so no screen starts on a half-filled store.
    QCoro::waitFor(store->init());
    settings = std::make_unique<SettingsProvider>(preferences, nullptr);
    auth = std::make_unique<AuthProvider>(std::make_unique<FirebaseService>(*cloud));
    registry.provide<PlayProvider>(store.get());
    registry.provide<SettingsProvider>(settings.get());
    registry.provide<AuthProvider>(auth.get());
    registry.provide<AppModeProvider>(&modes);
    window = bench_window::showNavigatorWindow(size, setup.brightness, navigator, &registry);
}

PlaybookWindow::~PlaybookWindow()
{
    // Reset by hand rather than left to member destruction, so that events still queued after the
    // window goes are drained while the providers and backend exist.
    window.reset();
    bench_window::drainEvents();
}

PlaybookScreen* PlaybookWindow::pushPlaybook()
{
    auto* screen = new PlaybookScreen();
    (void)navigator->push(screen);
    return screen;
}

} // namespace bench_playbook_window
