// The name an exported frame is offered under.

#include <app/models/film/annotated_frame.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A run of other characters becomes one underscore and another precedes the time, so "@Hawks!! "
// ends in two. Fractions of a second are dropped: 83.4 gives 1-23. Past an hour the minutes are
// padded: 3723.9 is 1 h 2 min 3 s, written 1-02-03.
TEST(AnnotatedFrameFileNameTest, KeepsOnlyAsciiLettersDigitsAndUnderscoresBeforeTheTime)
{
    const struct {
        QString title;
        double timeSec;
        QString name;
    } cases[] = {
        {u"vs Eagles"_s, 83.4, u"vs_Eagles_1-23.png"_s},
        {u"vs Eagles"_s, 3723.9, u"vs_Eagles_1-02-03.png"_s},
        {u"  Week 3: @Hawks!! "_s, 0.0, u"_Week_3_Hawks__0-00.png"_s},
        {u"snake_case_ok"_s, 7.0, u"snake_case_ok_0-07.png"_s},
        {u"Équipe Größe"_s, 61.0, u"_quipe_Gr_e_1-01.png"_s},
        {u"١٢ vs Ⅻ"_s, 5.0, u"_vs__0-05.png"_s}, // other digits are no ASCII digits
        {u"Bears 🐻 Game"_s, 5.0, u"Bears_Game_0-05.png"_s},
        {u""_s, 5.0, u"_0-05.png"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(annotatedFrameFileName(c.title, c.timeSec), c.name) << qPrintable(c.title);
    }
}
