/*
 * Checks the text functions behind team codes with plain inputs and expected results, without an
 * application object. Normalising comes first, validity is judged on normalised text, and the
 * optional field's error and the typing formatter build on both ideas.
 */
#include <app/services/team_codes.h>
#include <app/widgets/team_code_input_formatter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamCodes, NormaliseKeepsUpperCaseLettersAndDigitsOnly)
{
    EXPECT_EQ(normalizeTeamCode(u"abc def"_s), u"ABCDEF"_s);
    EXPECT_EQ(normalizeTeamCode(u" a-b.c_1!2?3 "_s), u"ABC123"_s);
    // Accented letters are dropped, not reduced to their base letters, so nothing is left here.
    EXPECT_EQ(normalizeTeamCode(u"é ñ"_s), QString());
    EXPECT_EQ(normalizeTeamCode(QString()), QString());
}

TEST(TeamCodes, ValidCodesHaveSixCharactersOfTheAlphabet)
{
    const struct {
        QString code;
        bool valid;
    } cases[] = {
        {u"ABCDEF"_s, true},   {u"XYZ234"_s, true},   {u"ABCDE"_s, false}, {u"ABCDEFG"_s, false},
        {u"ABCDEO"_s, false},  {u"ABCDEI"_s, false},  {u"ABCDE0"_s, false}, {u"ABCDE1"_s, false},
        {u"abcdef"_s, false},  {u"ABC-DE"_s, false},  {QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidTeamCode(c.code), c.valid) << c.code.toStdString();
    }
}

TEST(TeamCodes, OptionalCodeErrorOnlyForNonEmptyInvalidCodes)
{
    const QString message = u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s;
    EXPECT_EQ(optionalTeamCodeError(std::nullopt), std::nullopt);
    EXPECT_EQ(optionalTeamCodeError(u""_s), std::nullopt);
    // A lone dash normalises to nothing and counts as left empty, whereas "ABC-DE" keeps five
    // characters and is an error.
    EXPECT_EQ(optionalTeamCodeError(u" - "_s), std::nullopt);
    EXPECT_EQ(optionalTeamCodeError(u"abc-def"_s), std::nullopt);
    EXPECT_EQ(optionalTeamCodeError(u"ABC-DEO"_s), message);
    EXPECT_EQ(optionalTeamCodeError(u"ABC-DE"_s), message);
}

TEST(TeamCodeInputFormatter, GroupsWithADashFromTheFourthKeptCharacter)
{
    const struct {
        QString typed;
        QString shown;
    } cases[] = {
        {u"abc def"_s, u"ABC-DEF"_s}, {u"ab1"_s, u"AB1"_s},      {u"abc"_s, u"ABC"_s},
        {u"abcd"_s, u"ABC-D"_s},      {u"ABC-DEFGH"_s, u"ABC-DEF"_s}, {u"--"_s, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TeamCodeInputFormatter::format(c.typed), c.shown) << c.typed.toStdString();
    }
}

TEST(TeamCodeInputFormatter, PutsTheCaretAtTheEnd)
{
    // The second value is the one formatted; its caret moves from 2 to 3, the length of "AXB".
    const AppTextField::EditValue result = TeamCodeInputFormatter()({u"AB"_s, 2}, {u"aXb"_s, 2});
    EXPECT_EQ(result.text, u"AXB"_s);
    EXPECT_EQ(result.cursor, 3);
}
