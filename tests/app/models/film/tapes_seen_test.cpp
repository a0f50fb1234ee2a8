/*
 * Checks that a user document yields the time the banner was seen and a time per tape, with a bad
 * entry inside the map treated more mildly than a bad top-level key.
 */
#include <app/models/film/tapes_seen.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

TEST(TapesSeen, KeepsTimestampsAndSkipsOtherEntries)
{
    // "t2" holds text and "t3" a null value, so both are dropped while "t1" is kept and the read
    // succeeds.
    const QVariantMap data{{u"tapesBannerSeenAt"_s, QVariant::fromValue(Timestamp::fromMSecs(9))},
                           {u"filmTapesSeen"_s, QVariantMap{{u"t1"_s, QVariant::fromValue(Timestamp::fromMSecs(5))},
                                                            {u"t2"_s, u"yesterday"_s},
                                                            {u"t3"_s, QVariant()}}}};
    const DocumentReadResult<TapesSeen> read = TapesSeen::fromUserDoc(u"u1"_s, data);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().bannerSeenAt, Timestamp::fromMSecs(9));
    EXPECT_EQ(read.value().seen, (QHash<QString, Timestamp>{{u"t1"_s, Timestamp::fromMSecs(5)}}));
    EXPECT_EQ(TapesSeen::fromUserDoc(u"u1"_s, {}).value(), TapesSeen());
}

TEST(TapesSeen, AMistypedKeyFailsTheRead)
{
    // Here the map itself is text, so the whole read fails.
    EXPECT_FALSE(TapesSeen::fromUserDoc(u"u1"_s, {{u"filmTapesSeen"_s, u"t1"_s}}).ok());
    EXPECT_FALSE(TapesSeen::fromUserDoc(u"u1"_s, {{u"tapesBannerSeenAt"_s, 5}}).ok());
}
