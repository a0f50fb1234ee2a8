/*
 * Checks the path of a team code from typed text to display. Typed text is normalised first, then
 * validated, and a dash is added for showing. Validation does not normalise by itself, so callers
 * with raw input need the step before it.
 */
#include <app/models/film/team_code.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TeamCode, NormaliseKeepsUpperCaseLettersAndDigitsOnly)
{
    EXPECT_EQ(normalizeTeamCode(u"abc def"_s), u"ABCDEF"_s);
    EXPECT_EQ(normalizeTeamCode(u" a-b.c_1!2?3 "_s), u"ABC123"_s);
    // Accented letters are dropped, not reduced to their base letter.
    EXPECT_EQ(normalizeTeamCode(u"é ñ"_s), QString());
    EXPECT_EQ(normalizeTeamCode(QString()), QString());
}

TEST(TeamCode, ValidCodesHaveSixCharactersOfTheAlphabet)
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

TEST(TeamCode, OptionalCodeErrorOnlyForNonEmptyInvalidCodes)
{
    const QString message = u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s;
    EXPECT_EQ(optionalTeamCodeError(std::nullopt), std::nullopt);
    EXPECT_EQ(optionalTeamCodeError(u""_s), std::nullopt);
    // Nothing is left after normalising, so this counts as no code entered.
    EXPECT_EQ(optionalTeamCodeError(u" - "_s), std::nullopt);
    EXPECT_EQ(optionalTeamCodeError(u"abc-def"_s), std::nullopt);
    // Six characters, but the O is not allowed; the next one has just five characters once the
    // dash is gone.
    EXPECT_EQ(optionalTeamCodeError(u"ABC-DEO"_s), message);
    EXPECT_EQ(optionalTeamCodeError(u"ABC-DE"_s), message);
}

TEST(TeamCode, FormattedWithADashOnlyAtSixCharacters)
{
    EXPECT_EQ(formatTeamCode(u"ABCDEF"_s), u"ABC-DEF"_s);
    // Codes of another length come back unchanged instead of being split.
    EXPECT_EQ(formatTeamCode(u"ABCDE"_s), u"ABCDE"_s);
    EXPECT_EQ(formatTeamCode(u"ABCDEFG"_s), u"ABCDEFG"_s);
    EXPECT_EQ(formatTeamCode(QString()), QString());
}

TEST(TeamCode, ReadsItsUsesWithDefaults)
{
    const DocumentReadResult<TeamCode> bare = TeamCode::fromDoc(u"ABCDEF"_s, {});
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value().code, u"ABCDEF"_s);
    EXPECT_EQ(bare.value().uses, 0);
    EXPECT_EQ(bare.value().maxUses, 35);
    EXPECT_EQ(bare.value().formatted(), u"ABC-DEF"_s);
    // A fractional number is accepted and cut down to 3, not rounded to 4. Text is refused even
    // when it spells a number.
    const DocumentReadResult<TeamCode> used = TeamCode::fromDoc(u"ABCDEF"_s, {{u"uses"_s, 3.7}, {u"maxUses"_s, qint64(10)}});
    ASSERT_TRUE(used.ok()) << used.error().message().toStdString();
    EXPECT_EQ(used.value().uses, 3);
    EXPECT_EQ(used.value().maxUses, 10);
    EXPECT_FALSE(TeamCode::fromDoc(u"ABCDEF"_s, {{u"active"_s, u"yes"_s}}).ok());
    EXPECT_FALSE(TeamCode::fromDoc(u"ABCDEF"_s, {{u"uses"_s, u"1"_s}}).ok());
}
