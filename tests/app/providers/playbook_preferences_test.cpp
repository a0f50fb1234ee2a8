/*
 * Reads the plays list through PlaybookPreferences over an SQLite store in a temporary directory.
 * Each test encodes plays to JSON, puts the text under a key, reads it back with readPlays and
 * then checks the text, the error and the keys left in the store. Keys are written and inspected
 * directly on the store, so a test sees what the reading did to them.
 */
#include <app/providers/playbook_preferences.h>

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/providers/play_store_error.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// How one readList() went: the list's JSON text, or the failure.
struct ListRead {
    std::optional<QByteArray> text;
    QString error;
};

// An exception becomes text here, inside the coroutine, so a test can check the message after
// runTask. A list that is absent leaves both members empty, which differs from a failure.
QCoro::Task<ListRead> readPlays(PlaybookPreferences* preferences, bool carryOver)
{
    ListRead result;
    try {
        const std::optional<QList<Play>> plays =
            co_await preferences->readList<Play>(preferences->scope(), "plays"_L1, carryOver);
        if (plays) {
            result.text = encodeJsonList(*plays);
        }
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
    }
    co_return result;
}

QByteArray storedPlays(int count)
{
    const platform::FakeClock clock;
    QList<Play> plays;
    for (int i = 0; i < count; ++i) {
        Play play(u"p%1"_s.arg(i), LocalDateTime::now(clock));
        // The name holds the characters that separate two objects in a JSON array, plus a quote
        // that must be escaped. Splitting the text at a bare "},{" would cut through the name.
        play.name = u"Play },{\" %1"_s.arg(i);
        play.players.append(Player{.id = u"a%1"_s.arg(i), .position = {0.25, 0.5}, .label = u"QB"_s});
        plays.append(play);
    }
    return encodeJsonList(plays);
}

// Members are built in this order and destroyed in reverse: the directory must exist before the
// store opens its file there, and the preferences refer to the store and the clock.
class PlaybookPreferencesSqliteTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    platform::FakeClock m_clock;
    platform::SqlitePreferencesStore m_store{m_dir.filePath(u"preferences.sqlite"_s)};
    PlaybookPreferences m_preferences{m_store, m_clock};

    void put(const QString& key, const QByteArray& text)
    {
        ASSERT_TRUE(runTask(m_store.setString(key, QString::fromUtf8(text))));
    }
    std::optional<platform::PreferenceValue> stored(const QString& key)
    {
        return runTask(m_store.value(key)).value();
    }
};

// The stored list is decoded on the store's threads, in parts; what it gives is what the whole
// text gives.
TEST_F(PlaybookPreferencesSqliteTest, AStoredListReadsAsTheWholeTextReads)
{
    const QByteArray text = storedPlays(70);
    put(u"plays"_s, text);
    const ListRead read = runTask(readPlays(&m_preferences, false)).value();
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.text, encodeJsonList(decodeJsonList<Play>(text, m_clock).value()));
}

TEST_F(PlaybookPreferencesSqliteTest, AListThatDoesNotReadFailsWithItsFirstFaultAndIsKeptAside)
{
    QByteArray text = storedPlays(70);
    // Two faults, at indices 61 and 65: the error must name the lower one, whichever part of the
    // list is decoded first.
    text.replace(R"("id":"p61")", R"("id":61)");
    text.replace(R"("id":"p65")", R"("id":65)");
    put(u"plays"_s, text);
    const ListRead read = runTask(readPlays(&m_preferences, false)).value();
    EXPECT_FALSE(read.text.has_value());
    EXPECT_TRUE(read.error.contains(u"could not be read: [61].id: missing or not text"_s)) << read.error.toStdString();
    EXPECT_TRUE(stored(u"plays.unreadable"_s) == platform::PreferenceValue(QString::fromUtf8(text)));
}

TEST_F(PlaybookPreferencesSqliteTest, AListUnderTheBareKeyMovesToTheUserAndReads)
{
    const QByteArray text = storedPlays(20);
    put(u"plays"_s, text);
    // With user "U" the list's key becomes "plays_U", so the text under "plays" is found only
    // through carryOver.
    m_preferences.setUser(u"U"_s);
    const ListRead read = runTask(readPlays(&m_preferences, true)).value();
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.text, text);
    EXPECT_TRUE(stored(u"plays_U"_s) == platform::PreferenceValue(QString::fromUtf8(text)));
    EXPECT_FALSE(stored(u"plays"_s).has_value());
}

} // namespace
