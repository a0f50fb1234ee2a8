/*
 * Checks the wristband play picker's rules on plain lists, with no widget. The helpers build plays
 * with known ids and reduce results back to ids, so one comparison covers both which plays came
 * out and in what order. The tests go from filtering, through a selection capped at 24 whose order
 * gives the print numbers, to the export texts and the size limits.
 */
#include <app/models/wristband_picker.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Sets just the id, name and tag names; the other fields keep their defaults.
Play named(const QString& id, const QString& name, const QStringList& tags = {})
{
    Play play;
    play.id = id;
    play.name = name;
    for (const QString& tag : tags) {
        play.tags.append(PlayTag{.name = tag});
    }
    return play;
}

QStringList ids(const QList<Play>& plays)
{
    QStringList result;
    for (const Play& play : plays) {
        result.append(play.id);
    }
    return result;
}

// Ids and names carry the same number, counting up from the first: numbered(21, 10) gives p21 to
// p30.
QList<Play> numbered(int from, int count)
{
    QList<Play> plays;
    for (int i = from; i < from + count; ++i) {
        plays.append(named(u"p%1"_s.arg(i), u"Play %1"_s.arg(i)));
    }
    return plays;
}

} // namespace

// An empty search and an empty tag set each let every play through. Otherwise a play needs the
// search text in its name and at least one of the chosen tags: "slant" with Pass keeps a, but
// drops b (tagged Red) and c (named Dive).
TEST(WristbandPicker, TheTagFilterCombinesWithTheSearch)
{
    const QList<Play> source{named(u"a"_s, u"Slant Left"_s, {u"Pass"_s}), named(u"b"_s, u"slant right"_s, {u"Red"_s}),
                             named(u"c"_s, u"Dive"_s, {u"Pass"_s, u"Run"_s}), named(u"d"_s, u"Post"_s)};
    const struct {
        const char* what;
        QString search;
        QSet<QString> tags;
        QStringList expected;
    } cases[] = {
        {"nothing filtered", {}, {}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"search ignores case", u"SLANT"_s, {}, {u"a"_s, u"b"_s}},
        {"any tag of the filter", {}, {u"Pass"_s, u"Red"_s}, {u"a"_s, u"b"_s, u"c"_s}},
        {"both must pass", u"slant"_s, {u"Pass"_s}, {u"a"_s}},
        {"no match", u"zzz"_s, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(wristband_picker::filterPlays(source, c.search, c.tags)), c.expected);
    }
    // Pass is on two plays but is listed once.
    EXPECT_EQ(wristband_picker::tagNames(source), (QStringList{u"Pass"_s, u"Red"_s, u"Run"_s}));
}

TEST(WristbandPicker, SelectionEdgeCases)
{
    // With 20 selected, "Select all" over 10 filtered unselected plays adds the first 4.
    const QList<Play> twenty = numbered(1, 20);
    const QList<Play> more = numbered(21, 10);
    const QList<Play> full = wristband_picker::withAllSelected(twenty, more);
    ASSERT_EQ(full.size(), 24);
    EXPECT_EQ(ids(full.mid(20)), (QStringList{u"p21"_s, u"p22"_s, u"p23"_s, u"p24"_s}));
    // A full selection takes no more by a tap.
    EXPECT_EQ(wristband_picker::toggled(full, named(u"p30"_s, u"x"_s)).size(), 24);
    // "Deselect all" keeps what the filter hides.
    EXPECT_EQ(ids(wristband_picker::withAllDeselected(numbered(1, 5), numbered(2, 2))), (QStringList{u"p1"_s, u"p4"_s, u"p5"_s}));
    // Deselecting play 2 of 5 renumbers 3, 4 and 5 to 2, 3 and 4.
    const QList<Play> four = wristband_picker::toggled(numbered(1, 5), named(u"p2"_s, u"Play 2"_s));
    // A print number is the play's place in the selection counted from 1, so 0 is free to mean not
    // selected.
    EXPECT_EQ(wristband_picker::printNumber(four, u"p3"_s), 2);
    EXPECT_EQ(wristband_picker::printNumber(four, u"p5"_s), 4);
    EXPECT_EQ(wristband_picker::printNumber(four, u"p2"_s), 0);
}

TEST(WristbandPicker, TextsAndSizes)
{
    EXPECT_EQ(wristband_picker::exportLabel(24, false), u"Export PDF (24 plays)"_s);
    EXPECT_EQ(wristband_picker::exportLabel(1, false), u"Export PDF (1 play)"_s);
    EXPECT_EQ(wristband_picker::exportLabel(0, false), u"Select plays to export"_s);
    EXPECT_EQ(wristband_picker::exportLabel(3, true), u"Generating PDF\u2026"_s);
    EXPECT_EQ(wristband_picker::countText(3), u"3 of 24 selected"_s);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> stored;
        double opened;
    } stored[] = {{10.0, 25.0}, {150.0, 100.0}, {60.5, 60.5}, {std::nullopt, 100.0}, {nan, 100.0}};
    // Sizes are held between 25 and 100: a stored 10 opens as 25 and 150 as 100. A missing value
    // or NaN opens as 100.
    for (const auto& c : stored) {
        EXPECT_EQ(wristband_picker::storedSize(c.stored), c.opened);
    }
    // Typed text gets the same lower limit, so 5 becomes 25. Text that gives no finite number
    // yields nothing instead of a default.
    EXPECT_EQ(wristband_picker::typedSize(u"62.5"_s), 62.5);
    EXPECT_EQ(wristband_picker::typedSize(u"5"_s), 25.0);
    EXPECT_EQ(wristband_picker::typedSize(u"abc"_s), std::nullopt);
    EXPECT_EQ(wristband_picker::typedSize(u"inf"_s), std::nullopt);
    EXPECT_EQ(wristband_picker::typedSize(u"nan"_s), std::nullopt);
}
