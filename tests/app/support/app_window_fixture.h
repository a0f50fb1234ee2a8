#pragma once

#include <app/gridwright_app.h>
#include <app/host_bridge.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/provider_registry.h>

#include <engine/engine_messenger.h>

#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/doubles/manual_one_shot_timers.h>

#include <tests/app/support/cloud_test_app.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The whole window as a user meets it: the root view on an embedded backend of its own and an
// in-memory preferences store, shown and active. Tests prepare the backend (accounts, a kept
// session) first, then start the window.
class AppWindowFixture : public ::testing::Test {
protected:
    // An account that exists, with nobody signed in.
    void accountExists(const QString& email, const QString& password = QStringLiteral("secret1"))
    {
        cloud.signUp(email, password);
        cloud.signOut();
    }

    void startApp()
    {
        GridwrightApp::Dependencies dependencies;
        dependencies.preferences = &preferences;
        root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
        root->resize(1100, 900);
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowExposed(root.get());
    }

    void TearDown() override { root.reset(); }

    Navigator* navigator() const { return root->navigator(); }
    AuthProvider* auth() const { return root->providers().get<AuthProvider>(); }

    template <typename Screen>
    Screen* current() const
    {
        return qobject_cast<Screen*>(navigator()->currentPage());
    }

    // Waits until the top page is a Screen and answers it.
    template <typename Screen>
    Screen* waitFor(int timeoutMs = 5000) const
    {
        testing_support::waitUntil([this] { return current<Screen>() != nullptr; }, timeoutMs);
        return current<Screen>();
    }

    static void type(QWidget* target, const QString& text)
    {
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(target, text);
    }

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // The backend's clip passes run only when a test moves these on, so that documents a test
    // seeds (clips without cuts) stay as seeded however long it runs.
    ManualOneShotTimers clipTimers;
    CloudTestApp cloud{[this](platform::CloudApp::Options& options) { options.clipTimers = clipTimers.factory(); }};
    platform::FakePreferencesStore preferences;
    engine::EngineMessenger messenger;
    HostBridge bridge{messenger.appSide(), nullptr};
    std::unique_ptr<GridwrightApp> root;
};
