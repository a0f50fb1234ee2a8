/*
 * Gives playbook widget tests a window whose providers are built by a registry from fake stores,
 * clock and identifiers. A test builds plays and folders with the helpers, writes them to the
 * store as JSON and then calls start(), which loads them through the provider. After that it
 * drives the widgets with clicks and keys and looks up the overlays they open.
 */
#pragma once

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/widgets/transient_message_host.h>

#include <platform/uuid_source.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// A themed window with a navigator, a message host and a flag playbook on an in-memory store,
// nobody signed in; tests seed plays and folders before start().
class PlaybookWindowFixture : public ::testing::Test {
protected:
    explicit PlaybookWindowFixture(Brightness brightness = Brightness::light, QSize size = {1000, 700})
        : window(brightness, size)
    {
        registry.registerFactory<PlayProvider>([this] { return new PlayProvider(preferences, clock, uuids); });
        // The designer, opened from game mode, reads the display settings.
        registry.registerFactory<SettingsProvider>([this] { return new SettingsProvider(preferences, nullptr); });
        registry.attachTo(window.window());
        messages = new TransientMessageHost(window.window());
        home = KitTestWindow::page(QStringLiteral("home"));
        (void)window.navigator()->push(home);
        testing_support::runUntilIdle();
    }

    Play playNamed(const QString& id, const QString& name, QStringList tags = {}, PlayType type = PlayType::play) const
    {
        // Creation times come from the fake clock, so they follow the test's time and not the
        // machine's.
        Play play(id, LocalDateTime::now(clock));
        play.name = name;
        play.type = type;
        for (const QString& tag : tags) {
            play.tags.append(PlayTag{.name = tag});
        }
        return play;
    }
    PlayGroup folderNamed(const QString& id, const QString& name, QStringList playIds = {}) const
    {
        PlayGroup group(id, name, LocalDateTime::now(clock));
        group.playIds = std::move(playIds);
        return group;
    }
    void seed(const QList<Play>& plays, const QList<PlayGroup>& groups)
    {
        // Both lists are written even when one is empty, so a call seeds plays and folders
        // together.
        preferences.put(QStringLiteral("plays"), QString::fromUtf8(encodeJsonList(plays)));
        preferences.put(QStringLiteral("playGroups"), QString::fromUtf8(encodeJsonList(groups)));
    }
    // Loads the seeded playbook.
    PlayProvider* start()
    {
        PlayProvider* store = registry.get<PlayProvider>();
        // A failed load fails the test but does not stop it; the provider is returned either way.
        EXPECT_TRUE(testing_support::runTask(store->init()));
        return store;
    }
    // The same lookup as in start(), without loading anything.
    PlayProvider* store() { return registry.get<PlayProvider>(); }

    // Finds an overlay at any depth under the window; without a name any of that type will do.
    // Null when none is left.
    template <typename Overlay>
    Overlay* overlay(const QString& name = {}) const
    {
        for (Overlay* found : window.window()->findChildren<Overlay*>(name)) {
            // A closing overlay can still be a child of the window, so it is passed over in favour
            // of one that stays.
            if (!found->isLeaving()) {
                return found;
            }
        }
        return nullptr;
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    static void type(QWidget* target, const QString& text)
    {
        // Focus is requested before the first key, as when a user enters a field; the keys then go
        // straight to the target.
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(target, text);
    }

    KitTestWindow window;
    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    // Declared after the store, clock and identifier source that its factories hand to the
    // providers, so it is destroyed before them.
    ProviderRegistry registry;
    TransientMessageHost* messages = nullptr;
    // The first page of the navigator: the context dialogs and sheets open over.
    QWidget* home = nullptr;
};
