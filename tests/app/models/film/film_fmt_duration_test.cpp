/*
 * Checks that filmFmtDuration turns microseconds into padded minutes and seconds, with unpadded
 * hours in front from one hour on.
 */
#include <app/models/film/film_fmt_duration.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using std::chrono::microseconds;

TEST(FilmFmtDuration, MinutesAndSecondsBelowAnHourThenHours)
{
    // 247 seconds are 4 * 60 + 7, hence 04:07.
    const struct {
        qint64 micros;
        QString text;
    } cases[] = {
        {0, u"00:00"_s},
        {247'000'000, u"04:07"_s},
        {3'599'900'000, u"59:59"_s}, // parts of a second are cut off
        {3'600'000'000, u"1:00:00"_s},
        {43'389'999'999, u"12:03:09"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filmFmtDuration(microseconds(c.micros)), c.text) << c.micros;
    }
}
