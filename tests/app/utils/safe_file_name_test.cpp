/*
 * Checks how a free-form name becomes a file name: path separators and control characters turn
 * into underscores, a blank name gives way to a fallback, and the stem is cut at 120 UTF-16 units
 * before .pdf is added.
 */
#include <app/utils/safe_file_name.h>

#include <gtest/gtest.h>

using namespace safe_file_name;

namespace {

struct Case {
    const char16_t* name;
    const char16_t* expected;
};

class SafeFileNameTest : public testing::TestWithParam<Case> {};

TEST_P(SafeFileNameTest, ReplacesWhatCouldLeaveTheFolderOrBreakAQueue)
{
    const Case c = GetParam();
    EXPECT_EQ(safePdfFileName(QString::fromUtf16(c.name)), QString::fromUtf16(c.expected));
}

// Dots may stay once the separators are gone: .._.._etc_passwd is one plain name, not a path.
INSTANTIATE_TEST_SUITE_P(Names, SafeFileNameTest,
    testing::Values(Case{u"Eagles 12U", u"Eagles 12U.pdf"},
        Case{u"../../etc/passwd", u".._.._etc_passwd.pdf"},
        Case{u"Week 3\\Lions", u"Week 3_Lions.pdf"},
        Case{u"Red\tZone\nCalls\u0007", u"Red_Zone_Calls_.pdf"},
        Case{u"Über Trips — Ñandú", u"Über Trips — Ñandú.pdf"},
        Case{u"", u"document.pdf"},
        Case{u"   ", u"document.pdf"}));

TEST(SafeFileName, CutsTheStemAt120CharactersBeforeTheExtension)
{
    const QString name(300, u'x');
    const QString safe = safePdfFileName(name);
    EXPECT_EQ(safe, QString(120, u'x') + u".pdf");
    // A stem of exactly 120 units is at the limit and stays whole.
    EXPECT_EQ(safeFileStem(QString(120, u'y')), QString(120, u'y'));
}

TEST(SafeFileName, NeverCutsBetweenTheHalvesOfASurrogatePair)
{
    // 119 letters, then a football emoji (two UTF-16 units) straddling the limit.
    const QString name = QString(119, u'a') + QString::fromUtf8("\U0001F3C8") + u"tail";
    // Keeping the emoji would take 121 units and half of it 120, so the stem ends at 119.
    const QString stem = safeFileStem(name);
    EXPECT_EQ(stem, QString(119, u'a'));
    EXPECT_FALSE(stem.back().isHighSurrogate());
}

TEST(SafeFileName, UsesTheFallbackForANameWithNothingLeft)
{
    EXPECT_EQ(safePdfFileName(QString(), QStringLiteral("call sheet")), QStringLiteral("call sheet.pdf"));
}

} // namespace
