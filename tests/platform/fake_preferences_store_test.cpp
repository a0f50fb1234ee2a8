#include <tests/support/doubles/fake_preferences_store.h>

#include <tests/support/test_support.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(store.writes().size(), 1);
}

} // namespace
