/*
 * Checks how a tape take is read from a document map, covering stored values, the defaults of an
 * empty document, and errors that name the mistyped key.
 */
#include <app/models/film/film_tape_take.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(FilmTapeTake, ReadsItsKeysAndChecksTheOthers)
{
    const QVariantMap data{{u"teamId"_s, u"t1"_s}, {u"cutId"_s, u"c1"_s}, {u"videoId"_s, u"v1"_s},
                           {u"durationSec"_s, integer(14)}, {u"status"_s, u"ready"_s},
                           {u"createdAt"_s, film_test::stored(film_test::at(3))}, {u"tapeId"_s, u"tape1"_s},
                           {u"order"_s, 2.0}, {u"createdBy"_s, u"u1"_s}};
    const FilmTapeTake take = FilmTapeTake::fromDoc(u"k1"_s, data).value();
    EXPECT_EQ(take.id, u"k1"_s);
    EXPECT_EQ(take.cutId, u"c1"_s);
    EXPECT_EQ(take.sectionId, std::nullopt);
    EXPECT_EQ(take.durationSec, 14.0);
    EXPECT_TRUE(take.isReady());
    EXPECT_FALSE(take.isFailed());
    EXPECT_EQ(take.createdAt, film_test::at(3));

    // An absent video id becomes an empty string, but an absent duration stays unset, so an
    // unknown length can be told from a length of zero.
    const FilmTapeTake empty = FilmTapeTake::fromDoc(u"k2"_s, {}).value();
    EXPECT_EQ(empty.status, u"uploading"_s);
    EXPECT_EQ(empty.videoId, QString());
    EXPECT_EQ(empty.durationSec, std::nullopt);
    EXPECT_TRUE(FilmTapeTake::fromDoc(u"k"_s, {{u"status"_s, u"failed"_s}}).value().isFailed());

    // Each pair is read as the only key of its document, so the error can come from nothing else.
    // Text holding digits is not parsed: order is accepted as 2.0 above but refused as "1".
    for (const auto& [key, value] : {std::pair{u"order"_s, QVariant(u"1"_s)}, std::pair{u"tapeId"_s, QVariant(integer(1))},
                                     std::pair{u"createdBy"_s, QVariant(true)}, std::pair{u"durationSec"_s, QVariant(u"3"_s)}}) {
        const DocumentReadResult<FilmTapeTake> read = FilmTapeTake::fromDoc(u"k"_s, {{key, value}});
        ASSERT_FALSE(read.ok()) << key.toStdString();
        EXPECT_EQ(read.error().key, key);
    }
}
