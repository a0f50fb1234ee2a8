/*
 * Checks the text key that identifies what was watched, and the document path of the film behind
 * it. Absent parts become empty text between the bars, so the position of each part stays fixed.
 * Equality and hashing must agree with that key, since targets are also used in a set.
 */
#include <app/models/film/watch_target_key.h>

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WatchTargetKey, IsItsKeyTextWithEmptyTextForWhatIsAbsent)
{
    EXPECT_EQ(WatchTargetKey(u"T1"_s, u"g1"_s, std::nullopt, u"game"_s).key(), u"T1|g1||game|"_s);
    EXPECT_EQ(WatchTargetKey(u"T1"_s, u"g1"_s, u"c1"_s, u"cut"_s, u"t1"_s).key(), u"T1|g1|c1|cut|t1"_s);
    // An empty cut and no cut name the same target.
    const WatchTargetKey empty(u"T1"_s, u"g1"_s, QString(), u"game"_s);
    const WatchTargetKey none(u"T1"_s, u"g1"_s, std::nullopt, u"game"_s);
    EXPECT_EQ(empty, none);
    // The set holds one element only if the two equal keys also hash alike; equality alone would
    // not ensure that.
    EXPECT_EQ(QSet<WatchTargetKey>({empty, none}).size(), 1);
    EXPECT_FALSE(WatchTargetKey(u"T1"_s, u"g1"_s, u"c1"_s, u"cut"_s) == WatchTargetKey(u"T1"_s, u"g1"_s, u"c1"_s, u"clip"_s));
}

TEST(WatchTargetKey, NamesTheFilmWhoseLengthBoundsItsFigures)
{
    const WatchTargetKey game(u"T1"_s, u"g1"_s, std::nullopt, u"game"_s, std::nullopt, u"v1"_s);
    EXPECT_EQ(game.key(), u"T1|g1||game||v1"_s);
    EXPECT_EQ(game.filmPath(), u"teams/T1/videos/v1"_s);
    EXPECT_EQ(WatchTargetKey(u"T1"_s, u"g1"_s, u"c1"_s, u"cut"_s, u"t1"_s, u"v2"_s).filmPath(), u"teams/T1/videos/v2"_s);
    // A clip is its own film, so its path is built from the game and clip ids without a video.
    // Games and cuts take theirs from the video id.
    EXPECT_EQ(WatchTargetKey(u"T1"_s, u"g1"_s, u"k1"_s, u"clip"_s).filmPath(), u"teams/T1/games/g1/clips/k1"_s);
    // No video named (an empty one is none): no film, and the key of old.
    const WatchTargetKey unnamed(u"T1"_s, u"g1"_s, std::nullopt, u"game"_s, std::nullopt, QString());
    EXPECT_EQ(unnamed.filmPath(), std::nullopt);
    EXPECT_EQ(unnamed.key(), u"T1|g1||game|"_s);
    // Naming the video makes it a different target, even though the other parts are the same.
    EXPECT_FALSE(game == unnamed);
}
