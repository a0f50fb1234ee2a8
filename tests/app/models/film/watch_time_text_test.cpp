/*
 * Checks the two short texts shown for watch activity: how long something was watched and how long
 * ago. Durations are rounded to whole seconds before they are split into units, while ages are cut
 * down to the whole unit.
 */
#include <app/models/film/watch_time_text.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(FormatWatchTime, RoundsToWholeSecondsAndNamesTheLargestUnits)
{
    // Rounding comes first, so 59.6 becomes 60 and reads 1m 0s instead of 60s. From an hour on the
    // seconds are dropped: 3725 s is 1h 2m 5s and reads 1h 2m. Zero after rounding, negative and
    // non-finite values give the dash.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.4, "—"},      {0.5, "1s"},     {45, "45s"},      {59.6, "1m 0s"},   {187, "3m 7s"},
        {3600, "1h 0m"}, {3725, "1h 2m"}, {-5, "—"},        {std::numeric_limits<double>::quiet_NaN(), "—"},
        {std::numeric_limits<double>::infinity(), "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWatchTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(FormatLastWatched, TimeSinceInWholeUnits)
{
    const platform::Timestamp now = film_test::at(1'000'000);
    // Ages round down, so 49 hours is 2d. A time 600 s in the future, as a clock that runs ahead
    // could give, reads "just now" rather than a negative age.
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {30, "just now"},         {59, "just now"},         {60, "1m ago"},  {59 * 60, "59m ago"}, {60 * 60, "1h ago"},
        {23 * 3600, "23h ago"},   {24 * 3600, "1d ago"},    {49 * 3600, "2d ago"}, {-600, "just now"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLastWatched(film_test::at(1'000'000 - c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
    }
    EXPECT_EQ(formatLastWatched(std::nullopt, now), u"never"_s);
}
