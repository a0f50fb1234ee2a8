/*
 * Checks how downs are derived from a sequence of cuts and turned into tags and tag writes. The
 * helper plays() builds cuts from short codes, deriveDowns() maps cut ids to a DownInfo, and
 * downsOf() turns that map back into texts in list order, so a chain and its result can be read
 * side by side. The later tests go on from there: a down becomes a tag id, applyDerivedTags()
 * merges it into a cut's tags, and downChainWrites() gives the cuts whose tags would change. The
 * last test checks that the combined function agrees with those single steps.
 */
#include <app/models/film/film_downs.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;

namespace {

// A game of plays, one second each, in this order: side codes with modifiers. "O" and "D" are
// plays, "ST" special teams, "-" a play without side; "O!" is flagged, "O=2" pinned to the 2nd down.
QList<FilmCut> plays(const QStringList& codes)
{
    QList<FilmCut> cuts;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QString code = codes.at(i);
        std::optional<int> pinned;
        QStringList tags;
        // The pin is cut off before the flag is looked for, so a code with both has to be written
        // as "O!=2". In "O=2!" the number would not parse and toInt() would give 0.
        if (const qsizetype eq = code.indexOf(u'='); eq >= 0) {
            pinned = code.mid(eq + 1).toInt();
            code = code.left(eq);
        }
        if (code.endsWith(u'!')) {
            tags.append(u"flag"_s);
            code.chop(1);
        }
        const std::optional<QString> side = code == u"-"_s ? std::nullopt : std::optional(code);
        // Ids follow the position, p0, p1 and so on, and play i runs from second i to i + 1, so
        // list order and time order agree until a test changes one of them.
        cuts.append(cut(u"p"_s + QString::number(i), double(i), double(i + 1), side, tags, pinned));
    }
    return cuts;
}

// The derived downs in play order: "1", "2 gained", "3 pinned", "-" for no entry.
QStringList downsOf(const QList<FilmCut>& cuts)
{
    const QHash<QString, DownInfo> downs = deriveDowns(cuts);
    QStringList result;
    for (const FilmCut& c : cuts) {
        // A missing entry is a result of its own, so it is tested before value(), which would
        // return a default DownInfo and hide the gap.
        if (!downs.contains(c.id)) {
            result.append(u"-"_s);
            continue;
        }
        const DownInfo info = downs.value(c.id);
        result.append(QString::number(info.down) + (info.pinned ? u" pinned"_s : QString()) + (info.gained ? u" gained"_s : QString()));
    }
    return result;
}

} // namespace

TEST(DeriveDowns, FollowsTheChainOfPlays)
{
    // After the fourth down the count starts again at 1, and a change of side or a special-teams
    // play also restarts it. A play without a side is passed over: O, -, O gives 1 and 2 around
    // it, and a pin on it shows there without moving the count. A play has gained when the next
    // play of its side is pinned to 1, but not on the fourth down, where 1 follows anyway.
    const struct {
        QStringList codes;
        QStringList downs;
    } cases[] = {
        {{u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"1"_s}},
        {{u"O!"_s, u"O"_s}, {u"1"_s, u"1"_s}},
        {{u"O"_s, u"D"_s, u"O"_s}, {u"1"_s, u"1"_s, u"1"_s}},
        {{u"O"_s, u"ST"_s, u"O"_s}, {u"1"_s, u"-"_s, u"1"_s}},
        {{u"O"_s, u"O=1"_s}, {u"1 gained"_s, u"1 pinned"_s}},
        {{u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O=1"_s}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"1 pinned"_s}},
        {{u"O"_s, u"-=3"_s, u"O"_s}, {u"1"_s, u"3 pinned"_s, u"2"_s}},
        {{u"O"_s, u"-"_s, u"O"_s}, {u"1"_s, u"-"_s, u"2"_s}},
        // A flagged play never gains; the pin restarts the count.
        {{u"O!"_s, u"O=1"_s, u"O"_s}, {u"1"_s, u"1 pinned"_s, u"2"_s}},
        {{u"O"_s, u"O=3"_s, u"O"_s}, {u"1"_s, u"3 pinned"_s, u"4"_s}},
        // The next play of the same side decides, across plays of the other side but not across special teams.
        {{u"O"_s, u"D"_s, u"O=1"_s}, {u"1 gained"_s, u"1"_s, u"1 pinned"_s}},
        {{u"O"_s, u"ST"_s, u"O=1"_s}, {u"1"_s, u"-"_s, u"1 pinned"_s}},
        {{u"O"_s, u"O"_s, u"O=2"_s}, {u"1"_s, u"2"_s, u"2 pinned"_s}},
        {{u"D"_s, u"D"_s, u"D=1"_s, u"D"_s}, {u"1"_s, u"2 gained"_s, u"1 pinned"_s, u"2"_s}},
        // A side is its whole text: "S" and "STX" are no special-teams plays and "OO" no offense play.
        {{u"O"_s, u"S"_s, u"O"_s}, {u"1"_s, u"1"_s, u"1"_s}},
        {{u"O"_s, u"STX"_s, u"O"_s}, {u"1"_s, u"1"_s, u"1"_s}},
        {{u"O"_s, u"OO"_s, u"O"_s}, {u"1"_s, u"1"_s, u"1"_s}},
        {{u"OO"_s, u"O=1"_s}, {u"1"_s, u"1 pinned"_s}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downsOf(plays(c.codes)), c.downs) << c.codes.join(u' ').toStdString();
    }
}

TEST(DeriveDowns, TakesLiveCutsInTimeOrder)
{
    QList<FilmCut> cuts = plays({u"O"_s, u"O"_s, u"O"_s});
    // The list now runs p2, p1, p0 while the start times stay as they were, so a walk in list
    // order would give p2 the first down instead of the third.
    std::swap(cuts[0], cuts[2]);
    cuts.append(film_test::deletedCut(u"gone"_s, 0.5, 0.7));
    // With a side and a start between p0 and p1 the deleted cut would count as a play and push p2
    // to the fourth down if it were not skipped.
    cuts.last().side = u"O"_s;
    const QHash<QString, DownInfo> downs = deriveDowns(cuts);
    EXPECT_EQ(downs.value(u"p0"_s).down, 1);
    EXPECT_EQ(downs.value(u"p2"_s).down, 3);
    EXPECT_FALSE(downs.contains(u"gone"_s));
}

TEST(DownTags, IdsAndTheDownTheyName)
{
    // Numbers outside 1 to 4 are moved to the nearest end, so 0 becomes down_1 and 9 becomes
    // down_4.
    EXPECT_EQ(downTagId(0), u"down_1"_s);
    EXPECT_EQ(downTagId(3), u"down_3"_s);
    EXPECT_EQ(downTagId(9), u"down_4"_s);
    // Here down_3 stands before down_2 and the answer is still 2, so the first match in the list
    // does not decide.
    EXPECT_EQ(downFromTags({u"x"_s, u"down_3"_s, u"down_2"_s}), 2);
    EXPECT_EQ(downFromTags({u"down_5"_s, u"down_"_s, u"first_down_gained"_s}), std::nullopt);
    EXPECT_EQ(downFromTags({}), std::nullopt);
}

TEST(DownTags, NameADownOnlyAsDownAndOneDigitFromOneToFour)
{
    // The whole text has to match, with case. A wrong letter at each position, a second digit, a
    // missing digit and digits just outside the range, 0 and 5, must all give no down.
    const struct {
        QString tag;
        std::optional<int> down;
    } cases[] = {
        {u"down_1"_s, 1}, {u"down_4"_s, 4},           {u"down_0"_s, std::nullopt},  {u"down_5"_s, std::nullopt},
        {u"Down_1"_s, std::nullopt}, {u"dOwn_2"_s, std::nullopt}, {u"doWn_2"_s, std::nullopt}, {u"dowN_2"_s, std::nullopt},
        {u"down-2"_s, std::nullopt}, {u"xown_1"_s, std::nullopt}, {u"down_12"_s, std::nullopt}, {u"down_"_s, std::nullopt},
        {u"own_1"_s, std::nullopt},  {u"down_a"_s, std::nullopt}, {QString(), std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(downOfTag(testCase.tag), testCase.down) << testCase.tag.toStdString();
    }
}

TEST(DownInfo, TextEqualityAndHash)
{
    // The fields are given as down, gained, pinned, while the text puts pinned before gained.
    EXPECT_EQ((DownInfo{3, true, true}).toString(), u"DownInfo(3 pinned gained)"_s);
    EXPECT_EQ((DownInfo{2, false, false}).toString(), u"DownInfo(2)"_s);
    EXPECT_EQ((DownInfo{2, true, false}).toString(), u"DownInfo(2 gained)"_s);
    EXPECT_EQ((DownInfo{1, true, false}), (DownInfo{1, true, false}));
    EXPECT_NE((DownInfo{1, true, false}), (DownInfo{1, false, false}));
    EXPECT_EQ(qHash(DownInfo{4, false, true}), qHash(DownInfo{4, false, true}));
    // The two values have the same flags swapped. A hash that mixed both flags in alike would give
    // them the same number.
    EXPECT_NE(qHash(DownInfo{4, false, true}), qHash(DownInfo{4, true, false}));
}

TEST(ApplyDerivedTags, ReplacesOnlyTheDerivedTags)
{
    // Old derived tags are taken out wherever they stand, the other tags keep their order, and the
    // new ones go to the end. A repeated down_1 therefore collapses into one.
    EXPECT_EQ(applyDerivedTags({u"x"_s, u"down_3"_s, u"flag"_s}, {u"down_2"_s}), (QStringList{u"x"_s, u"flag"_s, u"down_2"_s}));
    EXPECT_EQ(applyDerivedTags({u"first_down_gained"_s, u"red_zone"_s}, {}), QStringList{u"red_zone"_s});
    EXPECT_EQ(applyDerivedTags({u"down_1"_s, u"down_1"_s}, {u"down_1"_s, u"first_down_gained"_s}),
              (QStringList{u"down_1"_s, u"first_down_gained"_s}));
}

TEST(DownChainWrites, RewritesOnlyLiveCutsWhoseTagsDiffer)
{
    // The second play is pinned to 1, so the first has gained. The tags set below already say so,
    // in the order applyDerivedTags() produces, and nothing is left to write.
    QList<FilmCut> settled = plays({u"O"_s, u"O=1"_s});
    settled[0].tags = {u"down_1"_s, u"first_down_gained"_s};
    settled[1].tags = {u"red_zone"_s, u"down_1"_s};
    EXPECT_TRUE(downChainWrites(settled).isEmpty());

    // The downs are 1, none and 2. The first play gets down_1 added, the second loses down_2
    // because it has no down but keeps the coach's tag, and the third is already right. The
    // deleted cut keeps its old tag and causes no write.
    QList<FilmCut> stale = plays({u"O"_s, u"-"_s, u"O"_s});
    stale[0].tags = {u"red_zone"_s};
    stale[1].tags = {u"down_2"_s, u"flagged_by_coach"_s};
    stale[2].tags = {u"down_2"_s};
    FilmCut gone = film_test::deletedCut(u"gone"_s, 9, 10);
    gone.tags = {u"down_4"_s};
    stale.append(gone);
    EXPECT_EQ(downChainWrites(stale), (QList<CutTagsWrite>{{u"p0"_s, {u"red_zone"_s, u"down_1"_s}},
                                                           {u"p1"_s, {u"flagged_by_coach"_s}}}));
}

TEST(DownChainWrites, AreThoseOfTheTagsEveryPlayWouldBeGivenAfresh)
{
    // Every play of each chain gets each of these tag lists in turn; the writes must be exactly
    // the plays whose tags applyDerivedTags would change.
    const QList<QStringList> tagLists{
        {},
        {u"down_1"_s},
        {u"down_2"_s},
        {u"down_4"_s},
        {u"flag"_s, u"down_1"_s},
        {u"down_1"_s, u"flag"_s},
        {u"down_1"_s, u"first_down_gained"_s},
        {u"first_down_gained"_s, u"down_1"_s},
        {u"down_2"_s, u"first_down_gained"_s},
        {u"first_down_gained"_s},
        {u"down_1"_s, u"down_1"_s},
        {u"red_zone"_s, u"red_zone"_s, u"down_3"_s},
        {u"down_5"_s, u"down_1"_s},
        {u"red_zone"_s, u"down_2"_s, u"first_down_gained"_s, u"x"_s},
    };
    // Between them the chains bring in a gain, a wrap after the fourth down, a play without a
    // side, special teams, a pin without a side and a pin beyond 4.
    const QList<QStringList> chains{
        {u"O"_s, u"O"_s, u"O=1"_s},
        {u"D"_s, u"-"_s, u"D"_s, u"D"_s, u"D"_s, u"D"_s},
        {u"O"_s, u"ST"_s, u"-=3"_s, u"O=9"_s},
    };
    for (const QStringList& chain : chains) {
        for (const QStringList& tags : tagLists) {
            QList<FilmCut> cuts = plays(chain);
            for (qsizetype i = 0; i < cuts.size(); ++i) {
                // The flag stays where the chain put it; the list rotates over the plays.
                const QStringList own = cuts.at(i).tags;
                // With 14 lists, play i takes the list i places after the current one, wrapping at
                // the end, so over the inner loop each play meets each list once. indexOf() finds
                // the first equal list, so the lists must stay distinct.
                cuts[i].tags = own + tagLists.at((tagLists.indexOf(tags) + i) % tagLists.size());
            }
            // The downs are derived after the tags are set because some lists contain "flag",
            // which changes the chain itself.
            const QHash<QString, DownInfo> downs = deriveDowns(cuts);
            QList<CutTagsWrite> expected;
            for (const FilmCut& c : cuts) {
                QStringList derived;
                if (downs.contains(c.id)) {
                    // The down tag goes in before the gained tag. Tag lists are compared with
                    // their order, so the reverse order would expect writes for plays that are
                    // already settled.
                    derived.append(downTagId(downs.value(c.id).down));
                    if (downs.value(c.id).gained) {
                        derived.append(u"first_down_gained"_s);
                    }
                }
                const QStringList fresh = applyDerivedTags(c.tags, derived);
                if (fresh != c.tags) {
                    expected.append({c.id, fresh});
                }
            }
            EXPECT_EQ(downChainWrites(cuts), expected) << chain.join(u' ').toStdString() << " / " << tags.join(u',').toStdString();
        }
    }
}
