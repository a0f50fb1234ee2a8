/*
 * Checks the time, identifier and random text sources. The fake clock can be held to exact values,
 * while the system sources are judged by the shape of what they return.
 */
#include <tests/support/doubles/fake_clock.h>
#include <platform/random_source.h>
#include <platform/uuid_source.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FakeClock, MovesOnlyWhenAdvanced)
{
    platform::FakeClock clock;
    const QDateTime start = clock.now();
    clock.advanceMs(1500);
    EXPECT_EQ(start.msecsTo(clock.now()), 1500);
    EXPECT_EQ(clock.monotonicMs(), 1500);
}

TEST(UuidSource, SystemSourceGivesVersionFourText)
{
    // The 4 that opens the third group and the 8, 9, a or b that opens the fourth are the version
    // and variant marks of a random UUID.
    const QRegularExpression v4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    const QString a = platform::UuidSource::system().newUuid();
    EXPECT_TRUE(v4.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, platform::UuidSource::system().newUuid());
    platform::SequentialUuidSource sequential;
    EXPECT_TRUE(v4.match(sequential.newUuid()).hasMatch());
}

TEST(RandomSource, TextUsesOnlyTheAlphabet)
{
    const QString alphabet = u"AB"_s;
    const QString text = platform::RandomSource::system().text(64, alphabet);
    EXPECT_EQ(text.size(), 64);
    for (QChar c : text) {
        EXPECT_TRUE(alphabet.contains(c));
    }
}
