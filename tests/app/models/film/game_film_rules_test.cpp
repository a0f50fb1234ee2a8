/*
 * Checks the rules behind a game's film screen that need no user interface: its texts, the chips
 * of a cut row, and the search for a drawing that playback has just passed. Each is a function of
 * its arguments, so the tests compare results directly.
 */
#include <app/models/film/game_film_rules.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets only the id and the time, which are what the crossing test searches by and compares.
FilmAnnotation rulesDrawing(const QString& id, double time)
{
    FilmAnnotation made;
    made.id = id;
    made.timeSec = time;
    return made;
}

TEST(GameFilmRulesTest, Texts)
{
    const struct {
        QString actual;
        QString expected;
    } cases[] = {
        {clearFiltersText(3, 10), u"Clear · 3/10"_s},
        {playAllToolTip(false), u"Play all cuts"_s},
        {playAllToolTip(true), u"Play filtered cuts"_s},
        {teachTapeButtonText(0), u"No teach tape yet"_s},
        {teachTapeButtonText(1), u"Watch teach tape"_s},
        {teachTapeButtonText(3), u"Watch teach tape (3)"_s},
        {cutListEmptyText(0, 0, true),
         u"No plays yet. Play the film and tap Split at the end of each play — everyone on the team sees it instantly."_s},
        {cutListEmptyText(0, 0, false), u"No plays yet — your coaches haven't cut this game."_s},
        {cutListEmptyText(4, 0, false), u"No plays match those filters."_s},
        {cutListEmptyText(4, 2, true), QString()},
        {removeFilmMessage(0),
         u"This game's plays on it are deleted. The film itself stays in Cloud storage — delete it there to free storage."_s},
        {removeFilmMessage(1),
         u"This game's plays on it are deleted. The film itself stays in Cloud storage (and in the 1 other game using it) — delete it there to free storage."_s},
        {removeFilmMessage(2),
         u"This game's plays on it are deleted. The film itself stays in Cloud storage (and in the 2 other games using it) — delete it there to free storage."_s},
        {filmTimeText(65.4, 2530.0), u"01:05 / 42:10"_s},
        {filmTimeText(3723.0, 3723.0), u"1:02:03 / 1:02:03"_s},
    };
    // Times drop the fraction and show hours only when there are some: 65.4 seconds is 01:05, 2530
    // is 42 x 60 + 10 or 42:10, and 3723 is 3600 + 2 x 60 + 3 or 1:02:03. The empty-list text
    // differs between no cuts at all and cuts that the filters hide, and is empty once a cut is
    // shown.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(GameFilmRulesTest, RowChipsComeInOrderWithLabels)
{
    FilmCut cut;
    cut.side = u"X"_s;
    cut.tags = {u"blitz"_s, u"first_down_gained"_s, u"down_3"_s, u"red_zone"_s};
    cut.downPinned = 3;
    // The down and gained chips come ahead of the other tags, although blitz is first in the list.
    // Only blitz has a label in the map; red_zone still reads "Red Zone", while an unknown tag
    // such as custom shows its id.
    const QList<CutRowChip> chips = cutRowChips(cut, {{u"blitz"_s, u"Blitz"_s}});
    // Stops the test on a wrong count, as the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips[0], (CutRowChip{CutRowChip::Kind::side, u"—"_s, {}, false}));
    EXPECT_EQ(chips[1], (CutRowChip{CutRowChip::Kind::down, u"3rd"_s, u"down_3"_s, true}));
    EXPECT_EQ(chips[2], (CutRowChip{CutRowChip::Kind::gained, u"1st down gained"_s, u"first_down_gained"_s, false}));
    EXPECT_EQ(chips[3].text, u"Blitz"_s);
    EXPECT_EQ(chips[4].text, u"Red Zone"_s);
    EXPECT_EQ(gameFilmTagLabel(u"custom"_s, {}), u"custom"_s);
}

TEST(GameFilmRulesTest, ADrawingPassedBetweenTwoTicksIsFound)
{
    const QList<FilmAnnotation> drawings{rulesDrawing(u"a"_s, 10.0), rulesDrawing(u"b"_s, 10.5), rulesDrawing(u"c"_s, 12.0)};
    const struct {
        double from;
        double to;
        QString expected;
    } cases[] = {
        {9.7, 10.02, u"a"_s},  // the first passed
        {10.0, 10.6, u"b"_s},  // the start is not included
        {10.6, 11.9, QString()},
        {11.9, 12.0, u"c"_s},  // the end is
        {12.5, 9.0, QString()}, // backwards: nothing
    };
    // With the start left out and the end included, ticks that share a boundary find a drawing
    // once: the tick ending at 12.0 finds c, and one starting at 12.0 would not.
    for (const auto& c : cases) {
        const std::optional<FilmAnnotation> found = annotationCrossed(drawings, c.from, c.to);
        EXPECT_EQ(found ? found->id : QString(), c.expected) << c.from << ".." << c.to;
    }
}

} // namespace
