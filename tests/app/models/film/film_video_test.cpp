/*
 * Checks how a film video is read from a document map and how it lists the games it belongs to.
 * Status and the pending flag fall back to a default on odd values, while the validated keys fail
 * the read and are named in the error. Most tests go through one helper that expects success; the
 * failing cases call fromDoc directly to inspect the error.
 */
#include <app/models/film/film_video.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

namespace {

// Returns the video, or a default one after recording a failure, so that value() is not called on
// a failed read. An ASSERT macro cannot be used here, since it returns without a value.
FilmVideo read(const QVariantMap& data)
{
    const DocumentReadResult<FilmVideo> result = FilmVideo::fromDoc(u"v1"_s, data);
    EXPECT_TRUE(result.ok()) << result.error().message().toStdString();
    return result.ok() ? result.value() : FilmVideo();
}

} // namespace

TEST(FilmVideo, DefaultsOfAnEmptyDocument)
{
    const FilmVideo video = read({});
    EXPECT_EQ(video.id, u"v1"_s);
    EXPECT_EQ(video.gameId, std::nullopt);
    EXPECT_TRUE(video.gameIds.isEmpty());
    EXPECT_EQ(video.status, FilmVideoStatus::uploading);
    EXPECT_EQ(video.assetType, u"legacy"_s);
    EXPECT_EQ(video.uploadedVia, u"app"_s);
    EXPECT_FALSE(video.pendingReview);
    EXPECT_FALSE(video.isGameAsset());
    EXPECT_EQ(video.sizeBytes, std::nullopt);
    EXPECT_EQ(video.createdAt, std::nullopt);
}

TEST(FilmVideo, GameIdsFallBackToThePrimaryGame)
{
    // A missing or null gameIds falls back to the primary game, but a stored empty list is kept as
    // empty.
    EXPECT_EQ(read({{u"gameId"_s, u"g1"_s}}).gameIds, QStringList{u"g1"_s});
    EXPECT_EQ(read({{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QVariantList{}}}).gameIds, QStringList());
    EXPECT_EQ(read({{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QVariant::fromValue(nullptr)}}).gameIds, QStringList{u"g1"_s});
}

TEST(FilmVideo, StatusReadsByNameAndAnythingElseIsUploading)
{
    const struct {
        QVariant stored;
        FilmVideoStatus status;
    } cases[] = {
        {u"processing"_s, FilmVideoStatus::processing}, {u"ready"_s, FilmVideoStatus::ready},
        {u"errored"_s, FilmVideoStatus::errored},       {u"uploading"_s, FilmVideoStatus::uploading},
        {u""_s, FilmVideoStatus::uploading},            {u"READY"_s, FilmVideoStatus::uploading},
        {integer(2), FilmVideoStatus::uploading},
    };
    // Names match by exact case, and an integer is not taken as the position of an enumerator: 2
    // reads as uploading without failing.
    for (const auto& c : cases) {
        EXPECT_EQ(read({{u"status"_s, c.stored}}).status, c.status) << c.stored.toString().toStdString();
    }
}

TEST(FilmVideo, PendingReviewOnlyForTheBooleanTrue)
{
    EXPECT_TRUE(read({{u"pendingReview"_s, true}}).pendingReview);
    EXPECT_FALSE(read({{u"pendingReview"_s, u"true"_s}}).pendingReview);
    EXPECT_FALSE(read({{u"pendingReview"_s, integer(1)}}).pendingReview);
}

TEST(FilmVideo, IntegersKeepTheWholePartAndValidatedKeysMustHaveTheirKind)
{
    const FilmVideo video = read({{u"sizeBytes"_s, 1234.9}, {u"durationSeconds"_s, integer(95)},
                                  {u"assetType"_s, u"game"_s}, {u"storageHours"_s, integer(2)}});
    // The fraction is cut off, not rounded: 1234.9 gives 1234.
    EXPECT_EQ(video.sizeBytes, 1234);
    EXPECT_EQ(video.durationSeconds, 95);
    EXPECT_TRUE(video.isGameAsset());
    // One bad key per document, so the reported key must be the one stored.
    for (const auto& [key, value] : {std::pair{u"muxAssetId"_s, QVariant(integer(3))}, std::pair{u"gameDate"_s, QVariant(u"2024"_s)},
                                     std::pair{u"storageHours"_s, QVariant(u"2"_s)}, std::pair{u"sizeBytes"_s, QVariant(u"9"_s)}}) {
        const DocumentReadResult<FilmVideo> result = FilmVideo::fromDoc(u"v1"_s, {{key, value}});
        ASSERT_FALSE(result.ok()) << key.toStdString();
        EXPECT_EQ(result.error().key, key);
    }
}

TEST(FilmVideo, OtherGameIdsLeaveOutEveryCopyOfTheGame)
{
    const FilmVideo video = read({{u"gameIds"_s, QVariantList{u"a"_s, u"b"_s, u"a"_s}}});
    // Both copies of a go, leaving b. Asking for c, which is not in the list, keeps order and
    // duplicates as they are.
    EXPECT_EQ(video.otherGameIds(u"a"_s), QStringList{u"b"_s});
    EXPECT_EQ(video.otherGameIds(u"c"_s), (QStringList{u"a"_s, u"b"_s, u"a"_s}));
}
