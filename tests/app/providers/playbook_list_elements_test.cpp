#include <app/models/json_codec.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_provider.h>
#include <app/providers/playbook_store.h>

#include <platform/preferences/element_digest.h>
#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// The playbook's lists on the SQLite store, which keeps them element by element, read back as the
// same texts the in-memory store (which keeps each list whole, as every earlier build did) holds
// after the same operations: from the texts an earlier build stored, through the carrying over of
// bare keys, the keeping aside of what does not read and the trash's clean-up, to every kind of
// change of every list.
namespace {
namespace list_elements_test {

// One coach's playbook on one store, with its own clock and identifiers, so that two of them make
// the same lists from the same steps.
struct Coach {
    explicit Coach(platform::PreferencesStore& store) : provider(store, clock, uuids) {}

    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlayProvider provider;
};

// What an earlier build left in the store, as texts under bare keys (they go to the coach who signs
// in first).
struct StoredBefore {
    const char* name;
    std::function<std::map<QString, QByteArray>(const LocalDateTime& now)> texts;
};

Play playNamed(const QString& id, const QString& name, const LocalDateTime& now)
{
    Play play(id, now);
    play.name = name;
    return play;
}

std::map<QString, QByteArray> everyKind(const LocalDateTime& now)
{
    Play blast = playNamed(u"p1"_s, u"Blast"_s, now);
    blast.groupId = u"A"_s;
    blast.tags = {PlayTag{u"Red zone"_s, TagColor::red}};
    PlayGroup runs(u"A"_s, u"Runs"_s, now);
    runs.playIds = {u"p1"_s};
    DefenseShape shape;
    shape.id = u"s1"_s;
    shape.label = u"M"_s;
    return {
        {u"plays"_s, encodeJsonList(QList<Play>{blast, playNamed(u"p2"_s, u"Dive"_s, now),
                                                playNamed(u"p3"_s, u"Zoom \u00e9\u2764"_s, now)})},
        {u"playGroups"_s, encodeJsonList(QList<PlayGroup>{runs})},
        {u"defenseTemplates"_s, encodeJsonList(QList<DefenseTemplate>{DefenseTemplate(u"t1"_s, u"Zones"_s, {shape}, now)})},
        {u"deletedItems"_s, encodeJsonList(QList<DeletedItem>{DeletedItem{
                                .id = u"e1"_s, .type = DeletedItemType::play, .deletedAt = now,
                                .play = playNamed(u"x"_s, u"Gone"_s, now), .folder = std::nullopt,
                                .defenseTemplate = std::nullopt}})},
        {u"tacklePlays"_s, encodeJsonList(QList<Play>{playNamed(u"t1"_s, u"Power"_s, now)})},
    };
}

const QList<StoredBefore> kStoredBefore{
    {"lists of every kind", everyKind},
    {"empty lists",
     [](const LocalDateTime&) {
         return std::map<QString, QByteArray>{{u"plays"_s, "[]"}, {u"playGroups"_s, "[]"},
                                              {u"defenseTemplates"_s, "[]"}, {u"deletedItems"_s, "[]"}};
     }},
    {"a list with an unreadable element",
     [](const LocalDateTime& now) {
         std::map<QString, QByteArray> texts = everyKind(now);
         QByteArray plays = texts[u"plays"_s];
         plays.chop(1);
         texts[u"plays"_s] = plays + ",{\"id\":\"bad\",\"players\":7}]";
         return texts;
     }},
    {"a trash of expired entries only",
     [](const LocalDateTime& now) {
         const LocalDateTime longAgo = LocalDateTime::fromDateTime(now.toDateTime().addDays(-40));
         std::map<QString, QByteArray> texts = everyKind(now);
         texts[u"deletedItems"_s] = encodeJsonList(QList<DeletedItem>{
             DeletedItem{.id = u"old1"_s, .type = DeletedItemType::play, .deletedAt = longAgo,
                         .play = playNamed(u"y"_s, u"Older"_s, longAgo), .folder = std::nullopt,
                         .defenseTemplate = std::nullopt},
             DeletedItem{.id = u"old2"_s, .type = DeletedItemType::folder, .deletedAt = longAgo, .play = std::nullopt,
                         .folder = PlayGroup(u"F"_s, u"Old"_s, longAgo), .defenseTemplate = std::nullopt}});
         return texts;
     }},
};

QCoro::Task<std::map<QString, platform::PreferenceValue>> valuesOf(platform::PreferencesStore* store)
{
    std::map<QString, platform::PreferenceValue> values;
    for (const QString& key : co_await store->keys()) {
        if (std::optional<platform::PreferenceValue> value = co_await store->value(key)) {
            values.emplace(key, std::move(*value));
        }
    }
    co_return values;
}

// The keys whose values differ between the stores, with both texts; empty when they hold the same.
std::string differences(platform::PreferencesStore& expected, platform::PreferencesStore& actual)
{
    const auto want = testing_support::runTask(valuesOf(&expected)).value_or(std::map<QString, platform::PreferenceValue>{});
    const auto got = testing_support::runTask(valuesOf(&actual)).value_or(std::map<QString, platform::PreferenceValue>{});
    std::string found;
    const auto textOf = [](const std::map<QString, platform::PreferenceValue>& values, const QString& key) {
        const auto it = values.find(key);
        if (it == values.end()) {
            return std::string("(missing)");
        }
        const QString* text = std::get_if<QString>(&it->second);
        return text ? text->toStdString() : std::string("(not text)");
    };
    QStringList keys;
    for (const auto& [key, value] : want) {
        keys.append(key);
    }
    for (const auto& [key, value] : got) {
        if (!want.contains(key)) {
            keys.append(key);
        }
    }
    for (const QString& key : keys) {
        const auto a = want.find(key);
        const auto b = got.find(key);
        if (a == want.end() || b == got.end() || a->second != b->second) {
            found += key.toStdString() + ":\n  expected " + textOf(want, key) + "\n  actual   " + textOf(got, key) + "\n";
        }
    }
    return found;
}

// How the SQLite store keeps `key`: its kind, as another connection reads it.
QString kindOf(const QString& path, const QString& key)
{
    QString error;
    auto db = platform::SqliteDatabase::open(path, &error, platform::SqliteDatabase::Access::ReadOnly);
    auto select = db ? db->prepare(u"SELECT kind FROM preferences WHERE key = ?1"_s) : std::nullopt;
    if (!select) {
        return u"(unreadable)"_s;
    }
    select->bind(1, key);
    return select->step().code == SQLITE_ROW ? select->text(0) : u"(missing)"_s;
}

// One step of a coach, done the same way on both stores.
struct Step {
    const char* name;
    QCoro::Task<void> (*run)(Coach* coach);
};

QCoro::Task<void> renameFirstPlay(Coach* coach)
{
    const QList<Play> plays = coach->provider.library(AppMode::flag).items();
    if (plays.isEmpty()) {
        co_return;
    }
    coach->provider.editor().loadPlay(plays.first());
    coach->provider.setPlayName(u"Renamed"_s);
    co_await coach->provider.saveCurrentPlay();
}

QCoro::Task<void> saveNewPlay(Coach* coach)
{
    coach->provider.editor().loadPlay(Play(u"new-play"_s, LocalDateTime::now(coach->clock)));
    coach->provider.setPlayName(u"Brand new"_s);
    co_await coach->provider.saveCurrentPlay();
}

QCoro::Task<void> fileNewPlayInNewFolder(Coach* coach)
{
    for (const PlayGroup& group : coach->provider.playbook(AppMode::flag).groups.items()) {
        if (group.name == u"Passes"_s) {
            co_await coach->provider.library(AppMode::flag).addToGroup(u"new-play"_s, group.id);
        }
    }
}

QCoro::Task<void> duplicateNewPlay(Coach* coach)
{
    co_await coach->provider.library(AppMode::flag).duplicatePlay(u"new-play"_s);
}

QCoro::Task<void> templateOfOneShape(Coach* coach)
{
    DefenseShape shape;
    shape.id = u"shape"_s;
    QList<DefenseShape> shapes{shape};
    co_await coach->provider.saveDefenseTemplate(u"Cover 3"_s, std::move(shapes));
}

QCoro::Task<void> makeFolder(Coach* coach)
{
    co_await coach->provider.library(AppMode::flag).createGroup(u"Passes"_s);
}

QCoro::Task<void> trashSecondPlay(Coach* coach)
{
    co_await coach->provider.library(AppMode::flag).deletePlay(u"p2"_s);
}

QCoro::Task<void> listTag(Coach* coach)
{
    PlayTag tag{u"Goal line"_s, TagColor::green};
    co_await coach->provider.appendToTagOrder(std::move(tag));
}

QCoro::Task<void> emptyTheTrash(Coach* coach)
{
    co_await coach->provider.library(AppMode::flag).emptyTrash();
}

const Step kSteps[] = {
    {"a play renamed", renameFirstPlay},
    {"a play added", saveNewPlay},
    {"a folder made", makeFolder},
    {"a play put in a folder", fileNewPlayInNewFolder},
    {"a template saved", templateOfOneShape},
    {"a play duplicated", duplicateNewPlay},
    {"a play trashed", trashSecondPlay},
    {"a tag listed", listTag},
    {"the trash emptied", emptyTheTrash},
};

// Runs every step on both coaches: each fails as the other does, and the two stores hold the same
// texts after each.
void expectStepsAlike(Coach& expected, Coach& actual, platform::PreferencesStore& whole,
                      platform::PreferencesStore& byElement)
{
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        const QString expectedFailure =
            testing_support::runTask(testing_support::failureOf(step.run(&expected))).value_or(u"timed out"_s);
        const QString actualFailure =
            testing_support::runTask(testing_support::failureOf(step.run(&actual))).value_or(u"timed out"_s);
        EXPECT_EQ(actualFailure, expectedFailure);
        EXPECT_EQ(differences(whole, byElement), "");
    }
}

TEST(PlaybookListElementsTest, ListsReadBackAsTheTextsAWholeListStoreHolds)
{
    for (const StoredBefore& before : kStoredBefore) {
        SCOPED_TRACE(before.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.sqlite"_s);
        platform::FakePreferencesStore whole;
        platform::SqlitePreferencesStore byElement(path);
        {
            Coach reference(whole);
            const std::map<QString, QByteArray> texts = before.texts(LocalDateTime::now(reference.clock));
            for (const auto& [key, text] : texts) {
                whole.put(key, QString::fromUtf8(text));
                ASSERT_TRUE(testing_support::runTask(byElement.setString(key, QString::fromUtf8(text))));
            }
        }
        Coach expected(whole);
        Coach actual(byElement);
        ASSERT_TRUE(testing_support::runTask(expected.provider.setSignedInUser(u"coach"_s)));
        ASSERT_TRUE(testing_support::runTask(actual.provider.setSignedInUser(u"coach"_s)));
        EXPECT_EQ(differences(whole, byElement), "") << "after signing in";

        expectStepsAlike(expected, actual, whole, byElement);
        // The lists that were written are kept element by element now.
        EXPECT_EQ(kindOf(path, u"plays_coach"_s), u"elements"_s);
        EXPECT_EQ(kindOf(path, u"playGroups_coach"_s), u"elements"_s);
        EXPECT_EQ(kindOf(path, u"deletedItems_coach"_s), u"elements"_s);
    }
}

// A book read back element by element keeps the store's references to its items' texts, not the
// texts, and every kind of change written with them leaves the lists as the whole-list store has
// them: the unchanged items keep their stored texts.
TEST(PlaybookListElementsTest, ABookReadElementByElementKeepsReferencesAndChangesAsAWholeListStoreDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    platform::FakePreferencesStore whole;
    platform::SqlitePreferencesStore byElement(path);
    const auto runSteps = [&](Coach& expected, Coach& actual) { expectStepsAlike(expected, actual, whole, byElement); };
    {
        // Written once, so that every list is kept element by element.
        Coach expected(whole);
        Coach actual(byElement);
        ASSERT_TRUE(testing_support::runTask(expected.provider.setSignedInUser(u"coach"_s)));
        ASSERT_TRUE(testing_support::runTask(actual.provider.setSignedInUser(u"coach"_s)));
        runSteps(expected, actual);
        runSteps(expected, actual);
    }
    ASSERT_EQ(kindOf(path, u"plays_coach"_s), u"elements"_s);
    Coach expected(whole);
    Coach actual(byElement);
    // Read later than the plays were written (a play whose time is the load's keeps no text).
    expected.clock.advanceMs(60000);
    actual.clock.advanceMs(60000);
    ASSERT_TRUE(testing_support::runTask(expected.provider.setSignedInUser(u"coach"_s)));
    ASSERT_TRUE(testing_support::runTask(actual.provider.setSignedInUser(u"coach"_s)));
    const EncodedList<Play>& plays = actual.provider.playbook(AppMode::flag).plays;
    ASSERT_GE(plays.size(), 2);
    for (qsizetype i = 0; i < plays.size(); ++i) {
        EXPECT_TRUE(platform::ElementDigest::isReference(plays.textAt(i))) << plays.textAt(i).toStdString();
    }
    runSteps(expected, actual);
}

// A book long enough for its changes to be made on the store's changes thread: the same texts, and
// a write that fails leaves memory as it was.
TEST(PlaybookListElementsTest, ALongBookChangesAsAShortOneDoes)
{
    QTemporaryDir dir;
    platform::FakePreferencesStore whole;
    platform::SqlitePreferencesStore byElement(dir.filePath(u"preferences.sqlite"_s));
    {
        Coach reference(whole);
        QList<Play> plays;
        for (int i = 0; i < 2500; ++i) {
            plays.append(playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), LocalDateTime::now(reference.clock)));
        }
        const QString text = QString::fromUtf8(encodeJsonList(plays));
        whole.put(u"plays"_s, text);
        ASSERT_TRUE(testing_support::runTask(byElement.setString(u"plays"_s, text)));
    }
    Coach expected(whole);
    Coach actual(byElement);
    ASSERT_TRUE(testing_support::runTask(expected.provider.setSignedInUser(u"coach"_s)));
    ASSERT_TRUE(testing_support::runTask(actual.provider.setSignedInUser(u"coach"_s)));
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(testing_support::runTask(step.run(&expected)));
        ASSERT_TRUE(testing_support::runTask(step.run(&actual)));
        EXPECT_EQ(differences(whole, byElement), "");
    }
    const QList<Play> before = expected.provider.library(AppMode::flag).items();
    whole.failNextWrites(1);
    const QString failure = testing_support::runTask(testing_support::failureOf(renameFirstPlay(&expected))).value_or(u"timed out"_s);
    EXPECT_TRUE(failure.contains(u"Simulated"_s)) << failure.toStdString();
    EXPECT_EQ(expected.provider.library(AppMode::flag).items(), before);
}

// A long list replaced as a whole in memory (as the merge replaces it, with no texts remembered) is
// encoded away from the caller's thread and written as memory holds it.
TEST(PlaybookListElementsTest, ALongListReplacedInMemoryIsWrittenAsItHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    platform::SqlitePreferencesStore preferences(path);
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlaybookStore store(preferences, clock, uuids, [](PlaybookChanges) {});
    QList<Play> plays;
    for (int i = 0; i < 2500; ++i) {
        plays.append(playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), LocalDateTime::now(clock)));
    }
    store.mutablePlaybook(AppMode::flag).plays.assign(plays);
    ASSERT_TRUE(testing_support::runTask(store.savePlays(AppMode::flag)));
    std::reverse(plays.begin(), plays.end());
    plays[7].name = u"Merged"_s;
    store.mutablePlaybook(AppMode::flag).plays.assign(plays);
    ASSERT_TRUE(testing_support::runTask(store.savePlays(AppMode::flag)));

    const QString expected = QString::fromUtf8(encodeJsonList(plays));
    EXPECT_EQ(store.playbook(AppMode::flag).plays.encode(), expected);
    platform::SqlitePreferencesStore reopened(path);
    const auto text = testing_support::runTask(reopened.getString(u"plays"_s));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(*text == std::optional(expected));
}

} // namespace list_elements_test
} // namespace

// A play kept without its time of change (as texts from before the time was stored) reads with the
// time of the load; the next write of its list stores that time, so later loads keep it rather
// than each giving it a time of its own.
TEST(PlaybookListElementsTest, APlayKeptWithoutItsTimeKeepsTheTimeOfTheLoadItWasFirstWrittenAfter)
{
    using namespace list_elements_test;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    platform::SqlitePreferencesStore store(path);
    QList<platform::PreferenceChange> stored;
    {
        platform::FakeClock clock;
        stored.append(platform::PreferenceChange::ofList(
            u"plays_coach"_s, {encodeJson(playNamed(u"p1"_s, u"Timed"_s, LocalDateTime::now(clock))),
                               QByteArray(R"({"id":"p2","name":"Untimed"})")}));
    }
    ASSERT_TRUE(testing_support::runTask(store.writeBatch(stored)));
    const auto untimedOf = [](const PlayProvider& provider) {
        for (const Play& play : provider.library(AppMode::flag).items()) {
            if (play.id == u"p2"_s) {
                return play.updatedAt;
            }
        }
        return LocalDateTime();
    };
    LocalDateTime written;
    {
        Coach coach(store);
        coach.clock.advanceMs(3'600'000);
        ASSERT_TRUE(testing_support::runTask(coach.provider.setSignedInUser(u"coach"_s)));
        written = untimedOf(coach.provider);
        ASSERT_TRUE(testing_support::runTask(renameFirstPlay(&coach)));
    }
    Coach later(store);
    later.clock.advanceMs(7'200'000);
    ASSERT_TRUE(testing_support::runTask(later.provider.setSignedInUser(u"coach"_s)));
    EXPECT_EQ(untimedOf(later.provider), written);
    EXPECT_EQ(later.provider.library(AppMode::flag).items().at(0).name, u"Renamed"_s);
}
