/*
 * Checks how the latest take is picked for a play or a section intro, and how that pick decides
 * whether a tape may be published. The first test fixes the ordering that the second relies on,
 * since a play is judged by its latest take alone. The publish check gives its reason as text, and
 * an empty text means nothing blocks.
 */
#include <app/models/film/tape_takes.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::take;

TEST(LatestTakes, NewestByCreationThenId)
{
    // Its id "z" sorts after the others of play "a", so it would win if a missing creation time
    // were ignored.
    FilmTapeTake undated = take(u"z"_s, u"a"_s, u"ready"_s, 0);
    undated.createdAt.reset();
    // The takes of "other" and of section "s9" are newer than the rest but were not asked for, so
    // they must not appear.
    const QList<FilmTapeTake> takes{take(u"1"_s, u"a"_s, u"ready"_s, 10),     take(u"2"_s, u"a"_s, u"failed"_s, 20),
                                    take(u"3"_s, u"b"_s, u"ready"_s, 5),      take(u"4"_s, u"b"_s, u"uploading"_s, 5),
                                    take(u"5"_s, u"other"_s, u"ready"_s, 99), undated,
                                    take(u"i1"_s, std::nullopt, u"ready"_s, 1, u"s1"_s),
                                    take(u"i2"_s, std::nullopt, u"ready"_s, 2, u"s1"_s),
                                    take(u"i3"_s, std::nullopt, u"ready"_s, 3, u"s9"_s)};
    const QHash<QString, FilmTapeTake> latest = latestTakeByCut(takes, {u"a"_s, u"b"_s, u"c"_s});
    // Play "c" was asked for but has no take, so it gets no entry rather than an empty one.
    EXPECT_EQ(latest.size(), 2);
    EXPECT_EQ(latest.value(u"a"_s).id, u"2"_s);
    EXPECT_EQ(latest.value(u"b"_s).id, u"4"_s); // same time: the greater id
    const QHash<QString, FilmTapeTake> intros = latestIntroBySection(takes, {u"s1"_s});
    EXPECT_EQ(intros.size(), 1);
    EXPECT_EQ(intros.value(u"s1"_s).id, u"i2"_s);
    // A dated take beats an undated one even though its id "a" is smaller than "z".
    EXPECT_TRUE(isNewerTake(take(u"a"_s, u"c"_s, u"ready"_s, 1), undated));
}

TEST(PublishBlockedReason, CountsPlaysWithoutATakeAndTakesNotReady)
{
    const QStringList plays{u"a"_s, u"b"_s, u"c"_s};
    // A tape not made with "recorded" needs plays but no takes. In the fourth row "c" lacks a take
    // while "a" and "b" have failed ones, which gives 1 and 2. A play listed twice without a take
    // counts twice.
    const struct {
        FilmTape tape;
        QList<FilmTapeTake> takes;
        const char* reason;
    } cases[] = {
        {film_test::tape({}), {}, "Add at least one play."},
        {film_test::tape({}, u"recorded"_s), {}, "Add at least one play."},
        {film_test::tape(plays), {}, ""},
        {film_test::tape(plays, u"recorded"_s),
         {take(u"1"_s, u"a"_s, u"failed"_s, 1), take(u"2"_s, u"b"_s, u"failed"_s, 1)},
         "1 play still need a take · 2 takes are still uploading or processing."},
        {film_test::tape(plays, u"recorded"_s), {}, "3 plays still need a take."},
        {film_test::tape(plays, u"recorded"_s),
         {take(u"1"_s, u"a"_s, u"ready"_s, 1), take(u"2"_s, u"b"_s, u"ready"_s, 1), take(u"3"_s, u"c"_s, u"processing"_s, 1)},
         "1 take is still uploading or processing."},
        // A newer failed take hides an older ready one.
        {film_test::tape({u"a"_s}, u"recorded"_s), {take(u"1"_s, u"a"_s, u"ready"_s, 1), take(u"2"_s, u"a"_s, u"failed"_s, 2)},
         "1 take is still uploading or processing."},
        {film_test::tape({u"a"_s, u"a"_s}, u"recorded"_s), {}, "2 plays still need a take."},
        // Intros never block.
        {film_test::tape({u"a"_s}, u"recorded"_s),
         {take(u"1"_s, u"a"_s, u"ready"_s, 1), take(u"i"_s, std::nullopt, u"failed"_s, 1, u"main"_s)}, ""},
    };
    for (const auto& c : cases) {
        const QString reason = publishBlockedReason(c.tape, c.takes);
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(canPublishTape(c.tape, c.takes), reason.isEmpty()) << c.reason;
    }
}
