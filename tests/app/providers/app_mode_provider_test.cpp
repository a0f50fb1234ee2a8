/*
 * Pins down two contracts: a mode provider starts at flag and signals only when the value really
 * changes, and a registry builds a registered object on its first lookup, hands out the same one
 * from then on across the widget tree, and can no longer be found once destroyed.
 */
#include <app/providers/app_mode_provider.h>
#include <app/providers/provider_registry.h>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

TEST(AppModeProvider, StartsFlagAndNotifiesOnlyRealChanges)
{
    AppModeProvider modes;
    QSignalSpy changed(&modes, &AppModeProvider::changed);
    EXPECT_EQ(modes.mode(), AppMode::flag);
    modes.setMode(AppMode::flag);
    EXPECT_EQ(changed.count(), 0);
    modes.setMode(AppMode::tackle);
    modes.setMode(AppMode::tackle);
    EXPECT_EQ(modes.mode(), AppMode::tackle);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ProviderRegistry, MakesEachObjectOnceOnItsFirstLookupAndFindsItFromViews)
{
    int made = 0;
    QWidget root;
    QWidget* child = new QWidget(&root);
    {
        // This scope ends the registry's life while root and child still exist, so the last check
        // asks a live widget about a registry that has gone.
        ProviderRegistry registry;
        registry.registerFactory<AppModeProvider>([&made] {
            ++made;
            return new AppModeProvider();
        });
        registry.attachTo(&root);
        EXPECT_FALSE(registry.has<AppModeProvider>());
        EXPECT_EQ(made, 0);

        AppModeProvider* first = ProviderRegistry::lookup<AppModeProvider>(child);
        AppModeProvider* again = ProviderRegistry::lookup<AppModeProvider>(&root);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, again);
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(registry.has<AppModeProvider>());
        EXPECT_EQ(ProviderRegistry::of(child), &registry);
    }
    // The registry took its objects with it; views no longer find one.
    EXPECT_EQ(ProviderRegistry::of(child), nullptr);
}
