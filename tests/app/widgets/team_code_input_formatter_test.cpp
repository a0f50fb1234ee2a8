/*
 * Checks that typed team codes are cleaned, put in capitals and grouped, and where the caret
 * lands.
 */
#include <app/widgets/team_code_input_formatter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamCodeInputFormatter, GroupsWithADashFromTheFourthKeptCharacter)
{
    const struct {
        QString typed;
        QString shown;
    } cases[] = {
        {u"abc def"_s, u"ABC-DEF"_s}, {u"ab1"_s, u"AB1"_s},      {u"abc"_s, u"ABC"_s},
        {u"abcd"_s, u"ABC-D"_s},      {u"ABC-DEFGH"_s, u"ABC-DEF"_s}, {u"--"_s, QString()},
    };
    // Dashes are not kept characters: "ABC-DEFGH" keeps eight letters, is cut to six and gets its
    // dash back.
    for (const auto& c : cases) {
        EXPECT_EQ(TeamCodeInputFormatter::format(c.typed), c.shown) << c.typed.toStdString();
    }
}

TEST(TeamCodeInputFormatter, PutsTheCaretAtTheEnd)
{
    // The typed text replaces the old one, and its caret moves from 2 to 3.
    const AppTextField::EditValue result = TeamCodeInputFormatter()({u"AB"_s, 2}, {u"aXb"_s, 2});
    EXPECT_EQ(result.text, u"AXB"_s);
    EXPECT_EQ(result.cursor, 3);
}
