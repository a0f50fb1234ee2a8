#include <app/models/json_codec.h>
#include <app/providers/play_provider.h>
#include <app/providers/playbook_store.h>

#include <platform/uuid_source.h>
#include <tests/support/doubles/counting_preferences_store.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Opening a coach's playbook reads each stored value once: what is stored under the coach's keys,
// and, for a value that is not, the key an earlier build stored it under.
namespace {
namespace open_reads_test {

TEST(PlaybookOpenReadsTest, OpeningABookReadsEachStoredValueOnce)
{
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    platform::FakePreferencesStore stored;
    const LocalDateTime now = LocalDateTime::now(clock);
    Play play(u"p1"_s, now);
    play.tags = {PlayTag{u"Red zone"_s, TagColor::red}};
    stored.put(u"plays_coach"_s, QString::fromUtf8(encodeJsonList(QList<Play>{play})));
    stored.put(u"playGroups_coach"_s, QString::fromUtf8(encodeJsonList(QList<PlayGroup>{PlayGroup(u"g"_s, u"Runs"_s, now)})));
    stored.put(u"tagOrder_coach"_s, QString::fromUtf8(encodeJsonList(QList<PlayTag>{play.tags.first()})));
    stored.put(u"tacklePlays"_s, QString::fromUtf8(encodeJsonList(QList<Play>{Play(u"t1"_s, now)})));
    stored.put(u"theme_mode"_s, u"dark"_s);

    platform::CountingPreferencesStore counting(stored);
    PlayProvider provider(counting, clock, uuids);
    ASSERT_TRUE(testing_support::runTask(provider.setSignedInUser(u"coach"_s)));
    ASSERT_EQ(provider.library(AppMode::flag).items().size(), 1);
    ASSERT_EQ(provider.library(AppMode::tackle).items().size(), 1);

    for (auto it = counting.reads().cbegin(); it != counting.reads().cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }
    // Every value of the coach's book was looked for, and nothing that is not the book's.
    for (const QString& key : PlaybookStore::userScopedKeys(u"coach"_s)) {
        if (key != u"cloudSyncEnabled_coach"_s) {
            EXPECT_EQ(counting.readsOf(key), 1) << key.toStdString();
        }
    }
    EXPECT_EQ(counting.readsOf(u"theme_mode"_s), 0);
    // The tackle plays an earlier build stored went to the coach, read once.
    EXPECT_EQ(counting.readsOf(u"tacklePlays"_s), 1);
    EXPECT_TRUE(stored.contents().contains(u"tacklePlays_coach"_s));
}

} // namespace open_reads_test
} // namespace
