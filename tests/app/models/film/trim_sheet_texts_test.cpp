// The trim sheet's numbers: whole milliseconds, halves away from zero, and the comparison that
// lets steps come back to the stored range.

#include <app/models/film/cut_planning.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/trim_sheet_texts.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Both formatters show tenths of a second, and each table holds values that sit on or near a half.
// 75.25 s is 752.5 tenths, so it must read 1:15.3, and 59.95 s must carry over into 1:00.0 rather
// than show 0:60.0.
TEST(TrimSheetTextsTest, ValuesAndLengthsRoundHalvesAwayFromZero)
{
    const struct {
        double seconds;
        QString value;
    } values[] = {
        {12.96, u"0:13.0"_s}, {75.25, u"1:15.3"_s}, {0.05, u"0:00.1"_s}, {0.0494, u"0:00.0"_s},
        {59.95, u"1:00.0"_s}, {3599.96, u"1:00:00.0"_s}, {2.25, u"0:02.3"_s}, {0.0, u"0:00.0"_s},
    };
    for (const auto& c : values) {
        EXPECT_EQ(trimTimeText(c.seconds), c.value) << c.seconds;
    }
    // These pairs catch a length taken by plain subtraction. In doubles 3.05 - 3.0 comes out
    // slightly below 0.05 and would round to 0.0 s, while 3050 ms - 3000 ms is exactly 50 ms and
    // gives 0.1 s.
    const struct {
        double start;
        double end;
        QString length;
    } lengths[] = {
        {10.0, 10.5, u"0.5 s"_s}, {0.0, 2.25, u"2.3 s"_s}, {1.0, 1.35, u"0.4 s"_s}, {0.1, 0.45, u"0.4 s"_s},
        {3.0, 3.05, u"0.1 s"_s},  {0.0, 0.0, u"0.0 s"_s},
    };
    for (const auto& c : lengths) {
        EXPECT_EQ(trimLengthText(c.start, c.end), c.length) << c.start << " " << c.end;
    }
}

TEST(TrimSheetTextsTest, StepsThatComeBackCompareEqualToTheStoredRange)
{
    FilmCut cut;
    cut.startSec = 10.1;
    cut.endSec = 14.7;
    double start = cut.startSec;
    double end = cut.endSec;
    // 0.1 + 0.5 − 0.5 is not 0.1 in floating point; in whole milliseconds it is.
    for (const double d : {+0.5, +0.5, -0.5, -0.5}) {
        // The copy carries the range from the previous step, so rounding errors could pile up over
        // the four steps. Only the start moves; the end step is 0.0.
        const TimeSpan range = trimRange(FilmCut{[&] {
                                             FilmCut c = cut;
                                             c.startSec = start;
                                             c.endSec = end;
                                             return c;
                                         }()},
                                         100.0, d, 0.0);
        start = range.start;
        end = range.end;
    }
    EXPECT_FALSE(trimRangeDiffers(start, end, cut));
    EXPECT_TRUE(trimRangeDiffers(start + 0.5, end, cut));
    EXPECT_TRUE(trimRangeDiffers(start, end - 0.001, cut));
    // 0.4 ms rounds away, so the range still counts as unchanged, while the whole millisecond in
    // the check before it does not.
    EXPECT_FALSE(trimRangeDiffers(start, end + 0.0004, cut));
}

TEST(TrimSheetTextsTest, StoredEndsAreWholeMilliseconds)
{
    const TimeSpan stored = storedTrimRange(10.1 + 0.5 + 0.5, 0.1 + 0.2);
    // Exact equality is intended: 0.1 + 0.2 is 0.30000000000000004 in doubles, and the stored end
    // must be the same double as the literal 0.3.
    EXPECT_EQ(stored.start, 11.1);
    EXPECT_EQ(stored.end, 0.3);
    EXPECT_EQ(wholeMilliseconds(0.0005), 1);
    EXPECT_EQ(wholeMilliseconds(-0.0005), -1);
    // NaN has no integer value, so it has to map to a defined result, here 0.
    EXPECT_EQ(wholeMilliseconds(std::numeric_limits<double>::quiet_NaN()), 0);
}
