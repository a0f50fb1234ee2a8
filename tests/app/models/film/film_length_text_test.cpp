/*
 * Checks that filmLengthText writes lengths with units and never with a colon.
 */
#include <app/models/film/film_length_text.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using std::chrono::seconds;

TEST(FilmLengthText, UnitsThatNeverReadAsATimeOfDay)
{
    // Units that are zero are left out, so 3600 gives "1 h", and 7259 seconds give "2 h" because
    // the odd 59 are dropped. Negative lengths read as zero.
    const struct {
        qint64 seconds;
        QString text;
    } cases[] = {
        {0, u"0 s"_s},
        {45, u"45 s"_s},
        {60, u"1 min"_s},
        {90, u"1 min 30 s"_s},
        {3599, u"59 min 59 s"_s},
        {3600, u"1 h"_s},
        {3725, u"1 h 2 min"_s}, // seconds are left out from one hour on
        {2 * 3600 + 59, u"2 h"_s},
        {-5, u"0 s"_s},
    };
    for (const auto& c : cases) {
        const QString text = filmLengthText(seconds(c.seconds));
        EXPECT_EQ(text, c.text) << c.seconds;
        EXPECT_FALSE(text.contains(u':')) << c.seconds;
    }
}
