// The limit on sign-in attempts per key, on an injected clock.

#include <server/auth_rate_limit.h>
#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AuthRateLimitTest, AdmitsTheLimitPerWindowAndAgainOnceTheWindowHasPassed)
{
    platform::FakeClock clock;
    server::AuthRateLimit limit(clock, 3, 60'000);
    // Steps in order: how far the clock moves, the key, whether it is admitted, the wait answered.
    struct Step {
        qint64 advanceMs;
        QString key;
        bool admitted;
        qint64 retryAfterMs;
    };
    const Step steps[] = {
        {0, u"a"_s, true, 0},
        {10'000, u"a"_s, true, 0},
        {10'000, u"a"_s, true, 0},
        // The fourth in the window is refused, with the time left of the window that began at 0.
        {1'000, u"a"_s, false, 39'000},
        // Other keys count on their own.
        {0, u"b"_s, true, 0},
        // Refusals are not counted: still refused until the window ends, then admitted at once.
        {38'999, u"a"_s, false, 1},
        {1, u"a"_s, true, 0},
        {0, u"a"_s, true, 0},
        {0, u"a"_s, true, 0},
        {0, u"a"_s, false, 60'000},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        clock.advanceMs(step.advanceMs);
        qint64 retryAfterMs = 0;
        EXPECT_EQ(limit.admit(step.key, &retryAfterMs), step.admitted);
        EXPECT_EQ(retryAfterMs, step.retryAfterMs);
    }
}

TEST(AuthRateLimitTest, KeepsAtMostItsNumberOfKeysDroppingTheEarliestWindowFirst)
{
    platform::FakeClock clock;
    server::AuthRateLimit limit(clock, 1, 60'000, 3);
    for (const QString& key : {u"a"_s, u"b"_s, u"c"_s}) {
        ASSERT_TRUE(limit.admit(key));
        clock.advanceMs(1'000);
    }
    EXPECT_FALSE(limit.admit(u"b"_s));
    // A fourth key takes the place of the earliest window ("a"); the others stay refused.
    EXPECT_TRUE(limit.admit(u"d"_s));
    EXPECT_EQ(limit.trackedKeys(), 3);
    EXPECT_FALSE(limit.admit(u"b"_s));
    EXPECT_FALSE(limit.admit(u"c"_s));
    EXPECT_FALSE(limit.admit(u"d"_s));
    // At 61 s the window of "b" (from 1 s) has passed and it goes; "c" and "d" stay refused.
    clock.advanceMs(58'000);
    EXPECT_TRUE(limit.admit(u"e"_s));
    EXPECT_EQ(limit.trackedKeys(), 3);
    EXPECT_FALSE(limit.admit(u"c"_s));
    EXPECT_FALSE(limit.admit(u"d"_s));
}

} // namespace
