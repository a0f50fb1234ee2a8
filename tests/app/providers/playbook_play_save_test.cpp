#include "gated_preferences_store.h"

#include <app/models/json_codec.h>
#include <app/providers/playbook_store.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

// Saving one play of a long book: the play takes its place in memory's list where it is, the
// others are neither copied nor encoded again, and what is stored is what memory holds, also when
// someone holds a copy of the list or the list changes while the save is written.
namespace {
namespace play_save_test {

constexpr int kPlays = 2500;

// A store whose flag book holds kPlays plays, written once, so that memory knows every play's text
// (as after a load).
struct LongBook {
    explicit LongBook(platform::PreferencesStore& preferences) : store(preferences, clock, uuids, [](PlaybookChanges) {})
    {
        QList<Play> plays;
        for (int i = 0; i < kPlays; ++i) {
            Play play(u"p%1"_s.arg(i), LocalDateTime::now(clock));
            play.name = u"Play %1"_s.arg(i);
            plays.append(play);
        }
        store.mutablePlaybook(AppMode::flag).plays.assign(plays);
        saved = runTask(store.savePlays(AppMode::flag));
    }

    const EncodedList<Play>& plays() const { return store.playbook(AppMode::flag).plays; }

    // Saves the play at `index` under a new name.
    std::optional<bool> rename(qsizetype index, const QString& name)
    {
        Play play = plays().at(index);
        play.name = name;
        return runTask(store.commitPlay(store.scope(), AppMode::flag, play));
    }

    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    PlaybookStore store;
    bool saved = false;
};

// The plays stored under "plays", decoded.
QList<Play> storedPlays(platform::PreferencesStore& preferences, const platform::Clock& clock)
{
    const std::optional<std::optional<QString>> text = runTask(preferences.getString(u"plays"_s));
    if (!text || !*text) {
        ADD_FAILURE() << "nothing stored";
        return {};
    }
    auto plays = decodeJsonList<Play>((*text)->toUtf8(), clock);
    if (!plays) {
        ADD_FAILURE() << "what is stored does not read";
        return {};
    }
    return std::move(plays).value();
}

TEST(PlaybookPlaySaveTest, ASavedPlayTakesItsPlaceWithoutACopyOfTheOthers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    platform::SqlitePreferencesStore preferences(path);
    LongBook book(preferences);
    ASSERT_TRUE(book.saved);
    ASSERT_TRUE(book.plays().knowsEveryText());
    const Play* items = book.plays().items().constData();

    for (const qsizetype index : {qsizetype(1234), qsizetype(17), qsizetype(1234)}) {
        const QString name = u"Renamed %1"_s.arg(index);
        ASSERT_EQ(book.rename(index, name), std::optional(true));
        EXPECT_EQ(book.plays().items().constData(), items) << "the list was copied";
        EXPECT_EQ(book.plays().at(index).name, name);
        EXPECT_EQ(book.plays().size(), kPlays);
        EXPECT_TRUE(book.plays().knowsEveryText());
    }
    Play added(u"added"_s, LocalDateTime::now(book.clock));
    ASSERT_EQ(runTask(book.store.commitPlay(book.store.scope(), AppMode::flag, added)), std::optional(true));
    ASSERT_EQ(book.plays().size(), kPlays + 1);
    EXPECT_EQ(book.plays().at(kPlays).id, u"added"_s);
    EXPECT_EQ(book.plays().indexOfId(u"added"_s), kPlays);

    platform::SqlitePreferencesStore reopened(path);
    EXPECT_EQ(storedPlays(reopened, book.clock), book.plays().items());
    EXPECT_EQ(book.plays().encode().toUtf8(), encodeJsonList(book.plays().items()));
}

QCoro::Task<void> committing(PlaybookStore& store, Play play)
{
    co_await store.commitPlay(store.scope(), AppMode::flag, std::move(play));
}

// The save writes the play's element alone; when that write fails, memory and the file stay as
// they were, and the next save stores the play.
TEST(PlaybookPlaySaveTest, ASaveWhoseWriteFailsLeavesMemoryAndTheFileAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    platform::SqlitePreferencesStore preferences(path);
    LongBook book(preferences);
    ASSERT_TRUE(book.saved);
    const QList<Play> before = book.plays().items();
    const auto onFile = [&path](const QString& sql) {
        QString error;
        auto other = platform::SqliteDatabase::open(path, &error);
        ASSERT_TRUE(other.has_value()) << error.toStdString();
        ASSERT_TRUE(other->exec(sql).ok());
    };
    onFile(u"CREATE TRIGGER refuse BEFORE UPDATE ON preference_elements"
           " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"_s);

    Play renamed = book.plays().at(700);
    renamed.name = u"Renamed"_s;
    const QString failure = runTask(testing_support::failureOf(committing(book.store, renamed))).value_or(QString());
    EXPECT_TRUE(failure.contains(u"refused by the test"_s)) << failure.toStdString();
    EXPECT_EQ(book.plays().items(), before);
    EXPECT_EQ(storedPlays(preferences, book.clock), before);

    onFile(u"DROP TRIGGER refuse"_s);
    ASSERT_EQ(runTask(book.store.commitPlay(book.store.scope(), AppMode::flag, renamed)), std::optional(true));
    EXPECT_EQ(book.plays().at(700).name, u"Renamed"_s);
    platform::SqlitePreferencesStore reopened(path);
    EXPECT_EQ(storedPlays(reopened, book.clock), book.plays().items());
}

// A view's copy of the list never changes under its feet; memory takes the play all the same.
TEST(PlaybookPlaySaveTest, ACopyOfTheListHeldDuringTheSaveStaysAsItWas)
{
    platform::FakePreferencesStore preferences;
    LongBook book(preferences);
    ASSERT_TRUE(book.saved);
    const QList<Play> held = book.plays().items();

    ASSERT_EQ(book.rename(100, u"Changed"_s), std::optional(true));
    EXPECT_EQ(held.at(100).name, u"Play 100"_s);
    EXPECT_EQ(book.plays().at(100).name, u"Changed"_s);
    EXPECT_EQ(storedPlays(preferences, book.clock), book.plays().items());

    // Memory's list is its own again: the next save changes it in place.
    const Play* items = book.plays().items().constData();
    ASSERT_EQ(book.rename(101, u"Changed too"_s), std::optional(true));
    EXPECT_EQ(book.plays().items().constData(), items);
    EXPECT_EQ(held.at(101).name, u"Play 101"_s);
    EXPECT_EQ(storedPlays(preferences, book.clock), book.plays().items());
}

// The editor's write-through changes the list outside the turns while a save is written: memory
// keeps both changes, and the write-through's own write stores both.
TEST(PlaybookPlaySaveTest, AChangeMadeWhileTheSaveIsWrittenIsKept)
{
    GatedPreferencesStore preferences;
    LongBook book(preferences);
    ASSERT_TRUE(book.saved);
    preferences.close();
    Play saved = book.plays().at(5);
    saved.name = u"Saved"_s;
    QCoro::Task<bool> save = book.store.commitPlay(book.store.scope(), AppMode::flag, saved);
    ASSERT_TRUE(testing_support::waitUntil([&] { return preferences.held() == 1; }));
    Play written = book.plays().at(6);
    written.name = u"Written through"_s;
    ASSERT_TRUE(book.store.replaceStoredCopy(AppMode::flag, written, {.updatedAt = written.updatedAt}));
    preferences.open();
    ASSERT_EQ(runTask(std::move(save)), std::optional(true));

    EXPECT_EQ(book.plays().at(5).name, u"Saved"_s);
    EXPECT_EQ(book.plays().at(6).name, u"Written through"_s);
    EXPECT_EQ(book.plays().size(), kPlays);
    const QList<Play> afterSave = storedPlays(preferences, book.clock);
    ASSERT_EQ(afterSave.size(), kPlays);
    EXPECT_EQ(afterSave.at(5).name, u"Saved"_s);
    EXPECT_EQ(afterSave.at(6).name, u"Play 6"_s);

    ASSERT_TRUE(runTask(book.store.savePlays(AppMode::flag)));
    EXPECT_EQ(storedPlays(preferences, book.clock), book.plays().items());
}

} // namespace play_save_test
} // namespace
