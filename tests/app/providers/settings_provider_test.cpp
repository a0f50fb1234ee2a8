/*
 * Runs SettingsProvider against a fake preferences store, a test cloud app and hand-driven timers.
 * Tests fill the store and the cloud documents first, then build a provider and call load, which
 * runs init and waits for the cloud read to end. Local values are loaded first and cloud values
 * may then replace them, so the tests look at the values, the changed signal, the writes and the
 * log. Per-user settings use keys ending in the user's id, and a cloud document under that user.
 */
#include <app/providers/settings_provider.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <tests/app/support/cloud_test_app.h>
#include <tests/support/test_support.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// The provider refers to the cloud app, the timers and the preferences, which live in the fixture.
// Tests hold the provider in a local variable, so it is gone before these members are destroyed.
class SettingsProviderTest : public ::testing::Test {
protected:
    // Tests call this after preparing the store and the signed-in user. The timer factory puts the
    // provider's timeouts under the test's control, so no test waits for real time to pass.
    std::unique_ptr<SettingsProvider> makeProvider()
    {
        SettingsProvider::Options options;
        options.timers = timers.factory();
        return std::make_unique<SettingsProvider>(preferences, &cloud.app(), options);
    }

    // Runs init and waits until the cloud read it started (if any) has ended.
    void load(SettingsProvider& settings)
    {
        ASSERT_TRUE(runTask(settings.init()));
        ASSERT_TRUE(waitUntil([&] { return !settings.isSyncingFromCloud(); }));
    }

    void putCloudSetting(const QString& uid, const QString& document, const QVariant& value)
    {
        const QVariantMap fields{{u"value"_s, value}};
        ASSERT_TRUE(runTask(cloud.app().firestore().doc(u"users/"_s + uid + u"/settings/"_s + document).set(fields)));
    }

    // Gives nothing both when the read fails and when the document doesn't exist, so it can be
    // polled until a write shows up. A document that lacks the field gives an invalid QVariant
    // instead, which counts as a value.
    std::optional<QVariant> cloudSetting(const QString& uid, const QString& document)
    {
        auto snapshot = runTask(cloud.app().firestore().doc(u"users/"_s + uid + u"/settings/"_s + document).get());
        if (!snapshot || !snapshot->exists()) {
            return std::nullopt;
        }
        return snapshot->data().value(u"value"_s);
    }

    CloudTestApp cloud;
    cloud_test::ManualTimers timers;
    platform::FakePreferencesStore preferences;
};

} // namespace

TEST_F(SettingsProviderTest, DefaultsWithNothingStored)
{
    auto settings = makeProvider();
    EXPECT_EQ(settings->themeMode(), ThemeMode::dark);
    QSignalSpy changed(settings.get(), &SettingsProvider::changed);
    load(*settings);
    EXPECT_EQ(settings->themeMode(), ThemeMode::dark);
    EXPECT_TRUE(settings->showLos());
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::highSchool);
    EXPECT_FALSE(settings->defaultEndZoneEnabled());
    // Loading notifies once even though each value equals its default. Nobody is signed in, so no
    // second notification follows from the cloud.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SettingsProviderTest, ThemeModeFromStoredText)
{
    // Matching is exact and case-sensitive: "light" selects light, while "Light" falls back to
    // dark just as "foo" and an absent value do.
    const struct {
        std::optional<QString> stored;
        ThemeMode mode;
    } cases[] = {
        {std::nullopt, ThemeMode::dark}, {u"foo"_s, ThemeMode::dark},     {u"system"_s, ThemeMode::system},
        {u"light"_s, ThemeMode::light},  {u"dark"_s, ThemeMode::dark},    {u"Light"_s, ThemeMode::dark},
    };
    for (const auto& c : cases) {
        platform::FakePreferencesStore store;
        if (c.stored) {
            store.put(u"theme_mode"_s, *c.stored);
        }
        // A null app leaves out the cloud altogether, and a new store for each row keeps one case
        // from affecting the next.
        SettingsProvider settings(store, nullptr);
        ASSERT_TRUE(runTask(settings.init()));
        EXPECT_EQ(settings.themeMode(), c.mode) << c.stored.value_or(u"(absent)"_s).toStdString();
    }
}

TEST_F(SettingsProviderTest, TheTutorialCountsAsCompletedOnlyWhenTrueIsStored)
{
    // The kind of the value matters, not only its content: the text "true" is not the boolean true
    // and reads as not completed.
    const struct {
        std::optional<platform::PreferenceValue> stored;
        bool completed;
    } cases[] = {
        {std::nullopt, false},
        {platform::PreferenceValue(false), false},
        {platform::PreferenceValue(true), true},
        {platform::PreferenceValue(u"true"_s), false},
    };
    for (const auto& c : cases) {
        platform::FakePreferencesStore store;
        if (c.stored) {
            store.put(u"tutorial_completed"_s, *c.stored);
        }
        SettingsProvider settings(store, nullptr);
        // runTask wraps the answer in an optional. Comparing with a filled one keeps a task that
        // gave no result from passing as false.
        EXPECT_EQ(runTask(settings.tutorialCompleted()), std::optional<bool>(c.completed));
    }
    SettingsProvider settings(preferences, nullptr);
    ASSERT_TRUE(runTask(settings.setTutorialCompleted(true)));
    EXPECT_EQ(runTask(settings.tutorialCompleted()), std::optional<bool>(true));
}

TEST_F(SettingsProviderTest, CloudFieldLevelOverridesTheLocalOneAndNotifiesAgain)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    preferences.put(u"tackle_field_level_"_s + uid, u"college"_s);
    preferences.put(u"default_end_zone_enabled_"_s + uid, true);
    putCloudSetting(uid, u"tackle_field_level"_s, u"nfl"_s);

    auto settings = makeProvider();
    QSignalSpy changed(settings.get(), &SettingsProvider::changed);
    // Records the level at the moment of each signal. A spy's count alone would not show which
    // value listeners could read at that time.
    QList<FieldLevel> seen;
    QObject::connect(settings.get(), &SettingsProvider::changed, settings.get(),
                     [&] { seen.append(settings->defaultFieldLevel()); });
    load(*settings);

    // The first signal comes with the local "college", the second with the cloud's "nfl". The
    // cloud value is also written back under the local key, so the next start begins with it.
    EXPECT_EQ(seen, (QList<FieldLevel>{FieldLevel::college, FieldLevel::nfl}));
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::nfl);
    EXPECT_EQ(preferences.storedString(u"tackle_field_level_"_s + uid), u"nfl"_s);
    // No end-zone document: the local value stands.
    EXPECT_TRUE(settings->defaultEndZoneEnabled());
}

TEST_F(SettingsProviderTest, CloudDocumentWithoutValueReadsAsDefaults)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    preferences.put(u"tackle_field_level_"_s + uid, u"nfl"_s);
    preferences.put(u"default_end_zone_enabled_"_s + uid, true);
    // A document that exists without "value" is not the same as no document: it resets the setting
    // to its default, here from nfl to highSchool and from true to false, whereas a missing
    // document leaves the local value alone.
    const QVariantMap empty;
    ASSERT_TRUE(runTask(cloud.app().firestore().doc(u"users/"_s + uid + u"/settings/tackle_field_level"_s).set(empty)));
    ASSERT_TRUE(runTask(cloud.app().firestore().doc(u"users/"_s + uid + u"/settings/default_end_zone_enabled"_s).set(empty)));

    auto settings = makeProvider();
    load(*settings);
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::highSchool);
    EXPECT_FALSE(settings->defaultEndZoneEnabled());
}

TEST_F(SettingsProviderTest, FirstCloudReadTimingOutSkipsTheSecond)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    preferences.put(u"default_end_zone_enabled_"_s + uid, true);
    putCloudSetting(uid, u"default_end_zone_enabled"_s, false);
    // With the database out of reach the first read can end only by its timeout. The cloud holds
    // false for the end zone and the local store true, so the final value shows whether the second
    // read took place.
    cloud.app().database()->setReachable(false);
    testing_support::LogCapture log;

    auto settings = makeProvider();
    // load() can't be used here: it would wait for the sync to end, and that needs the timer to be
    // advanced by hand.
    ASSERT_TRUE(runTask(settings->init()));
    ASSERT_TRUE(settings->isSyncingFromCloud());
    ASSERT_EQ(timers.activeCount(), 1);
    // The limit is 5000 ms: after 4999 the sync must still be running, and the one remaining
    // millisecond ends it. Pending work is run in between so that a timeout firing too early would
    // be noticed.
    timers.advanceAll(4999);
    testing_support::runUntilIdle();
    EXPECT_TRUE(settings->isSyncingFromCloud());
    timers.advanceAll(1);
    ASSERT_TRUE(waitUntil([&] { return !settings->isSyncingFromCloud(); }));

    EXPECT_EQ(timers.activeCount(), 0); // the end-zone document was never asked for
    EXPECT_TRUE(settings->defaultEndZoneEnabled());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(u"[SettingsProvider] Firestore sync error (non-fatal): "_s))
        << log.lines().front().toStdString();
    cloud.app().database()->setReachable(true);
}

TEST_F(SettingsProviderTest, CloudValueOfTheWrongKindEndsTheSync)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    // The number 3 can't be a field level, so the sync stops at the first document. The valid
    // end-zone document after it is not applied, and the setting stays false although the cloud
    // says true.
    putCloudSetting(uid, u"tackle_field_level"_s, 3);
    putCloudSetting(uid, u"default_end_zone_enabled"_s, true);
    testing_support::LogCapture log;

    auto settings = makeProvider();
    load(*settings);
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::highSchool);
    EXPECT_FALSE(settings->defaultEndZoneEnabled());
    EXPECT_TRUE(log.contains(u"[SettingsProvider] Firestore sync error (non-fatal): "_s));
}

TEST_F(SettingsProviderTest, AStoredValueOfTheWrongKindKeepsItsDefaultAndTheRestLoads)
{
    // A boolean where text is expected. The fault stays with this one key, which the log names,
    // and show_los is still read.
    preferences.put(u"theme_mode"_s, true);
    preferences.put(u"show_los"_s, false);
    testing_support::LogCapture log;
    auto settings = makeProvider();
    load(*settings);
    EXPECT_EQ(settings->themeMode(), ThemeMode::dark);
    EXPECT_FALSE(settings->showLos());
    EXPECT_TRUE(log.contains(u"theme_mode"_s));
}

TEST_F(SettingsProviderTest, SettersWriteOnlyChangesAndNotifyFirst)
{
    auto settings = makeProvider();
    load(*settings);
    // Forgets earlier writes, so that the checks below count only what the setters do.
    preferences.clearWrites();
    QSignalSpy changed(settings.get(), &SettingsProvider::changed);

    // Both values equal the current ones, dark and true, so the setters neither signal nor write.
    ASSERT_TRUE(runTask(settings->setThemeMode(ThemeMode::dark)));
    ASSERT_TRUE(runTask(settings->setShowLos(true)));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(preferences.writes().isEmpty());

    ASSERT_TRUE(runTask(settings->setThemeMode(ThemeMode::system)));
    ASSERT_TRUE(runTask(settings->setShowLos(false)));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(preferences.storedString(u"theme_mode"_s), u"system"_s);
    EXPECT_EQ(preferences.contents().value(u"show_los"_s), platform::PreferenceValue(false));

    // Without a user the per-user defaults live in memory only.
    preferences.clearWrites();
    ASSERT_TRUE(runTask(settings->setDefaultFieldLevel(FieldLevel::college)));
    EXPECT_EQ(settings->defaultFieldLevel(), FieldLevel::college);
    EXPECT_TRUE(preferences.writes().isEmpty());
}

TEST_F(SettingsProviderTest, ALocalWriteFailureReachesTheCallerAfterTheChange)
{
    auto settings = makeProvider();
    load(*settings);
    // Set only after loading, so that the failure belongs to the setter alone.
    preferences.setFailAllWrites(true);
    QSignalSpy changed(settings.get(), &SettingsProvider::changed);
    // The exception is caught inside the coroutine and turned into a bool, since the test wants to
    // see that the awaiting caller receives it. The provider is passed as a parameter, which is
    // kept in the coroutine's frame.
    auto attempt = [](SettingsProvider* s) -> QCoro::Task<bool> {
        try {
            co_await s->setThemeMode(ThemeMode::light);
        } catch (const platform::PreferencesError&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_EQ(runTask(attempt(settings.get())), std::optional<bool>(true));
    // The new mode is in memory and has been announced although it was not stored. A caller that
    // catches the error must not assume that the old value is back.
    EXPECT_EQ(settings->themeMode(), ThemeMode::light);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SettingsProviderTest, PerUserSettersWriteLocallyAndToTheCloud)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    auto settings = makeProvider();
    load(*settings);

    ASSERT_TRUE(runTask(settings->setDefaultFieldLevel(FieldLevel::nfl)));
    ASSERT_TRUE(runTask(settings->setDefaultEndZoneEnabled(true)));
    EXPECT_EQ(preferences.storedString(u"tackle_field_level_"_s + uid), u"nfl"_s);
    EXPECT_EQ(preferences.contents().value(u"default_end_zone_enabled_"_s + uid), platform::PreferenceValue(true));
    // The cloud write may land after the setter's task has ended, so the test polls for it. It
    // waits for the later of the two settings before comparing both.
    ASSERT_TRUE(waitUntil([&] { return cloudSetting(uid, u"default_end_zone_enabled"_s).has_value(); }));
    EXPECT_EQ(cloudSetting(uid, u"tackle_field_level"_s), QVariant(u"nfl"_s));
    EXPECT_EQ(cloudSetting(uid, u"default_end_zone_enabled"_s), QVariant(true));
}

TEST_F(SettingsProviderTest, ReloadsThePerUserSettingsWhenTheUserChanges)
{
    // The second user is signed up first, so that the cloud document and local value exist before
    // the provider does. The first user is then the one signed in when it loads.
    const QString second = cloud.signUp(u"second@example.com"_s);
    putCloudSetting(second, u"tackle_field_level"_s, u"college"_s);
    preferences.put(u"default_end_zone_enabled_"_s + second, true);
    cloud.signOut();
    const QString first = cloud.signUp(u"first@example.com"_s);
    preferences.put(u"tackle_field_level_"_s + first, u"nfl"_s);

    auto settings = makeProvider();
    load(*settings);
    ASSERT_EQ(settings->defaultFieldLevel(), FieldLevel::nfl);

    cloud.signOut();
    // Signing out drops the first user's nfl and returns to the default without another call to
    // init.
    ASSERT_TRUE(waitUntil([&] { return settings->defaultFieldLevel() == FieldLevel::highSchool; }));

    cloud.signIn(u"second@example.com"_s);
    // The level alone is not enough to wait for: the end-zone read may still be running when
    // college appears. With no end-zone document, the local true must remain once the sync is
    // over.
    ASSERT_TRUE(waitUntil([&] {
        return settings->defaultFieldLevel() == FieldLevel::college && !settings->isSyncingFromCloud();
    }));
    EXPECT_TRUE(settings->defaultEndZoneEnabled());
}
