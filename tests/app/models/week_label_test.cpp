// Week labels: only a whole number gains "Week ", and the text after it is the week as given.

#include <app/models/week_label.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WeekLabelTest, OnlyWholeNumbersReadAsAWeek)
{
    const struct {
        QString week;
        QString label;
    } cases[] = {
        {u"5"_s, u"Week 5"_s},
        {u"+5"_s, u"Week +5"_s},
        {u"-2"_s, u"Week -2"_s},
        {u"007"_s, u"Week 007"_s},
        {u" 5 "_s, u"Week  5 "_s}, // the blanks stay after "Week "
        {u"\t12\n"_s, u"Week \t12\n"_s},
        {u"0x1F"_s, u"Week 0x1F"_s},
        {u"0xff"_s, u"Week 0xff"_s},
        {u"abc"_s, u"abc"_s},
        {u"5a"_s, u"5a"_s},
        {u"Playoffs"_s, u"Playoffs"_s},
        {u"5 6"_s, u"5 6"_s},
        {u"5.0"_s, u"5.0"_s},
        {u"+"_s, u"+"_s},
        {u"+-5"_s, u"+-5"_s},
        {u"0x"_s, u"0x"_s},
        {u"0xG1"_s, u"0xG1"_s},
        {u"\u0665"_s, u"\u0665"_s}, // an Arabic-Indic five is not a decimal digit here
        {u"5\n6"_s, u"5\n6"_s},
        {QString(), QString()},
        {u"   "_s, u"   "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.week.toStdString());
        EXPECT_EQ(weekLabel(c.week), c.label);
    }
}
