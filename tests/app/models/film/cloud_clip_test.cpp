/*
 * Checks how CloudClip::fromDoc turns a document id and a field map into a clip, or into an error
 * that names the faulty field. Absent fields take defaults, while a play reference that is present
 * must be well formed.
 */
#include <app/models/film/cloud_clip.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(CloudClip, DefaultsAndReadiness)
{
    const CloudClip empty = CloudClip::fromDoc(u"c1"_s, {}).value();
    EXPECT_EQ(empty.unit, u"O"_s);
    EXPECT_EQ(empty.status, u"processing"_s);
    EXPECT_EQ(empty.playNumber, 0);
    EXPECT_FALSE(empty.isReady());

    // The status alone is not enough: a clip is ready only once it also has a playback id.
    const CloudClip noPlayback = CloudClip::fromDoc(u"c1"_s, {{u"status"_s, u"ready"_s}}).value();
    EXPECT_FALSE(noPlayback.isReady());

    const CloudClip ready = CloudClip::fromDoc(
        u"c1"_s, {{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"p"_s}, {u"playNumber"_s, 4.0}, {u"unit"_s, u"D"_s}}).value();
    EXPECT_TRUE(ready.isReady());
    EXPECT_EQ(ready.playNumber, 4);
    EXPECT_EQ(ready.unit, u"D"_s);
}

TEST(CloudClip, APlayReferenceMustNameItsUserAndPlay)
{
    const QVariantMap good{{u"uid"_s, u"u1"_s}, {u"playId"_s, u"p1"_s}, {u"collection"_s, u"plays"_s}};
    EXPECT_TRUE(CloudClip::fromDoc(u"c1"_s, {{u"playRef"_s, good}}).ok());
    // An explicit null counts as no reference and does not fail the read.
    EXPECT_TRUE(CloudClip::fromDoc(u"c1"_s, {{u"playRef"_s, QVariant::fromValue(nullptr)}}).ok());

    const DocumentReadResult<CloudClip> noPlay = CloudClip::fromDoc(u"c1"_s, {{u"playRef"_s, QVariantMap{{u"uid"_s, u"u1"_s}}}});
    ASSERT_FALSE(noPlay.ok());
    EXPECT_EQ(noPlay.error().message(), uR"(document "c1": "playRef.playId" is missing; text is required)"_s);

    QVariantMap badGroup = good;
    // groupId may be absent, as in good, but a number in its place fails the whole clip.
    badGroup.insert(u"groupId"_s, integer(3));
    EXPECT_FALSE(CloudClip::fromDoc(u"c1"_s, {{u"playRef"_s, badGroup}}).ok());
    EXPECT_FALSE(CloudClip::fromDoc(u"c1"_s, {{u"playRef"_s, u"p1"_s}}).ok());
}
