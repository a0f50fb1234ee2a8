/*
 * Checks what a viewer has yet to watch: whether a tape is unwatched, which tapes the banner
 * announces, which plays were skipped and what share was seen. Publish times are compared with the
 * time the user last saw a tape and with the time the banner was dismissed. Drafts stay out of the
 * results even when they carry a publish time.
 */
#include <app/models/film/tape_watching.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::at;
using film_test::idsOf;

namespace {

FilmTape published(const QString& id, std::optional<qint64> publishedSeconds, QStringList cutIds = {})
{
    FilmTape tape = film_test::tape(cutIds);
    tape.id = id;
    tape.published = true;
    // Without a value the tape is published but gets no publish time from here.
    if (publishedSeconds) {
        tape.publishedAt = at(*publishedSeconds);
    }
    return tape;
}

} // namespace

TEST(TapeIsUnwatched, PublishedAfterTheUserSawIt)
{
    FilmTape draft = published(u"d"_s, 10);
    draft.published = false;
    EXPECT_FALSE(tapeIsUnwatched(draft, std::nullopt));
    EXPECT_TRUE(tapeIsUnwatched(published(u"t"_s, 10), std::nullopt));
    EXPECT_TRUE(tapeIsUnwatched(published(u"t"_s, 10), at(5)));
    // Seen at the very second of publishing counts as watched, so the publish time must be
    // strictly later.
    EXPECT_FALSE(tapeIsUnwatched(published(u"t"_s, 10), at(10)));
    EXPECT_FALSE(tapeIsUnwatched(published(u"t"_s, std::nullopt), at(10)));
}

TEST(NewTapesForBanner, NewestUnwatchedPublishedSinceTheDismissal)
{
    FilmTape draft = published(u"draft"_s, 40);
    draft.published = false;
    // "seen" was watched at 35, after its publishing at 30, and drops out. "reseen" was published
    // at 60, after it was watched at 55, and comes back.
    const QList<FilmTape> tapes{published(u"old"_s, 5), published(u"seen"_s, 30), published(u"new1"_s, 20), draft,
                                published(u"new2"_s, 50), published(u"undated"_s, std::nullopt),
                                published(u"reseen"_s, 60)};
    const QHash<QString, platform::Timestamp> seen{{u"seen"_s, at(35)}, {u"reseen"_s, at(55)}};
    EXPECT_EQ(idsOf(newTapesForBanner(tapes, at(10), seen)), (QStringList{u"reseen"_s, u"new2"_s, u"new1"_s}));
    // With no dismissal "old" is announced too, but "undated" still is not.
    EXPECT_EQ(idsOf(newTapesForBanner(tapes, std::nullopt, seen)), (QStringList{u"reseen"_s, u"new2"_s, u"new1"_s, u"old"_s}));
}

TEST(TapeWatching, SkippedPlaysAndWatchedPercent)
{
    // Percentages round to the nearest: 1 of 3 is 33, 2 of 3 is 67, and 1 of 8, or 12.5, is 13. A
    // repeated play counts at each place, so "a, a, b" with "a" seen gives 67. Seen ids outside
    // the tape add nothing, and an empty tape gives 0.
    const struct {
        QStringList cutIds;
        QSet<QString> seen;
        int percent;
    } cases[] = {
        {{}, {u"a"_s}, 0},
        {{u"a"_s, u"b"_s, u"c"_s}, {u"a"_s}, 33},
        {{u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"c"_s}, 67},
        {{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}, {u"h"_s}, 13},
        {{u"a"_s, u"a"_s, u"b"_s}, {u"a"_s}, 67},
        {{u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"z"_s}, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tapeWatchedPercent(film_test::tape(c.cutIds), c.seen), c.percent) << c.cutIds.join(u',').toStdString();
    }
    EXPECT_EQ(tapeCutsSkipped(film_test::tape({u"a"_s, u"b"_s, u"c"_s, u"b"_s}), {u"a"_s}), (QStringList{u"b"_s, u"c"_s, u"b"_s}));
}

TEST(TapesForGame, PublishedTapesHoldingAPlayOfTheGame)
{
    FilmTape draft = published(u"draft"_s, 40, {u"a"_s});
    draft.published = false;
    // The result runs newest first with the undated "t3" last. "t4" holds no play of the game.
    const QList<FilmTape> tapes{published(u"t1"_s, 10, {u"x"_s, u"a"_s}), draft, published(u"t2"_s, 30, {u"b"_s}),
                                published(u"t3"_s, std::nullopt, {u"a"_s}), published(u"t4"_s, 20, {u"z"_s})};
    EXPECT_EQ(idsOf(tapesForGame(tapes, {u"a"_s, u"b"_s})), (QStringList{u"t2"_s, u"t1"_s, u"t3"_s}));
}
