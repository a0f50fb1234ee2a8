/*
 * Exercises the in-memory preferences store that other tests can use as a double: reads that ask
 * for the wrong kind, writes told to fail, and the log of writes. Failures arrive as exceptions
 * inside coroutines, so small helpers turn them into messages, where an empty string means that
 * nothing was thrown. The table-driven test runs the same three operations on a fresh store per
 * case and checks the failures, contents and log against each other.
 */
#include <tests/support/doubles/fake_preferences_store.h>

#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using platform::FakePreferencesStore;
using platform::PreferencesError;
using testing_support::runTask;

namespace {

QCoro::Task<QString> readKindMismatch(FakePreferencesStore& store)
{
    try {
        co_await store.getBool(u"k"_s);
    } catch (const PreferencesError& error) {
        co_return error.message();
    }
    co_return QString();
}

TEST(FakePreferencesStore, TypedReadsFailOnTheWrongKind)
{
    FakePreferencesStore store;
    ASSERT_TRUE(runTask(store.setString(u"k"_s, u"v"_s)));
    EXPECT_EQ(runTask(store.getString(u"k"_s)).value(), std::optional<QString>(u"v"_s));
    EXPECT_FALSE(runTask(readKindMismatch(store)).value().isEmpty());
    // Only the setString is logged; neither the matching read nor the mismatched one adds an
    // entry.
    EXPECT_EQ(store.writes().size(), 1);
}

// Catches PreferencesError alone, so an exception of another type still leaves through the
// returned task.
QCoro::Task<QString> failureOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const PreferencesError& error) {
        co_return error.message();
    }
    co_return QString();
}

// How the store is told to fail, and which of three writes (a single write, a batch of three keys,
// a single remove) then fail.
TEST(FakePreferencesStore, WritesFailByKeyOrByCountAndABatchIsWholeOrAbsent)
{
    struct Case {
        const char* name;
        std::function<void(FakePreferencesStore&)> arrange;
        // In the order the operations run: single write, batch, remove.
        QList<bool> failed;
    };
    // The count-based cases number writes by key across all operations: w is 1, a, b and c are 2
    // to 4, r is 5. With two passing, w and a use them up and b fails, which sinks the batch,
    // while the remove of r succeeds again. With four passing, only r is left to fail.
    const Case cases[] = {
        {"nothing", [](FakePreferencesStore&) {}, {false, false, false}},
        {"the batch's last key", [](FakePreferencesStore& s) { s.setFailWrites(u"c"_s, true); }, {false, true, false}},
        {"the next write", [](FakePreferencesStore& s) { s.failNextWrites(1); }, {true, false, false}},
        // The batch's first key passes, its second fails: none of its keys is written.
        {"after two passing", [](FakePreferencesStore& s) { s.failNextWrites(1, 2); }, {false, true, false}},
        {"the next five", [](FakePreferencesStore& s) { s.failNextWrites(5); }, {true, true, true}},
        {"after four passing", [](FakePreferencesStore& s) { s.failNextWrites(1, 4); }, {false, false, true}},
    };
    for (const Case& c : cases) {
        FakePreferencesStore store;
        store.put(u"a"_s, u"old"_s);
        store.put(u"r"_s, true);
        // Failures are arranged after seeding, so the two puts can't use up any of the counted
        // passes or failures.
        c.arrange(store);
        const QMap<QString, platform::PreferenceValue> before = store.contents();

        QList<bool> failed;
        failed.append(!runTask(failureOf(store.setString(u"w"_s, u"new"_s))).value().isEmpty());
        failed.append(!runTask(failureOf(store.writeBatch({{.key = u"a"_s, .value = u"new"_s},
                                                           {.key = u"b"_s, .value = u"new"_s},
                                                           {.key = u"c"_s, .value = std::nullopt}})))
                           .value()
                           .isEmpty());
        failed.append(!runTask(failureOf(store.remove(u"r"_s))).value().isEmpty());
        EXPECT_EQ(failed, c.failed) << c.name;

        EXPECT_EQ(store.contents().contains(u"w"_s), !c.failed.at(0)) << c.name;
        EXPECT_EQ(store.contents().value(u"a"_s), c.failed.at(1) ? before.value(u"a"_s) : platform::PreferenceValue(u"new"_s))
            << c.name;
        EXPECT_EQ(store.contents().contains(u"b"_s), !c.failed.at(1)) << c.name;
        // Reads the other way round from the checks above: a failed remove leaves r in place.
        EXPECT_EQ(store.contents().contains(u"r"_s), c.failed.at(2)) << c.name;
        // Reads keep working whatever the writes do.
        EXPECT_TRUE(runTask(store.getString(u"a"_s)).has_value()) << c.name;
        // Only what was written is in the log, a batch key by key.
        const int logged = (c.failed.at(0) ? 0 : 1) + (c.failed.at(1) ? 0 : 3) + (c.failed.at(2) ? 0 : 1);
        // With no failures that is 1 + 3 + 1 = 5 entries; when only the batch fails it is 1 + 0 +
        // 1 = 2. The seeding puts are not part of the log.
        EXPECT_EQ(store.writes().size(), logged) << c.name;
    }
}

} // namespace
