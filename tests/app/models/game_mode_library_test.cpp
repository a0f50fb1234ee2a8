// Game mode's visibility rules: left-out folders, plays in several folders, formations listed in
// folders, the counts, the tag row and the filters.

#include <app/models/game_mode_library.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Play gamePlay(const QString& id, const QString& name, const QStringList& tags = {})
{
    Play play;
    play.id = id;
    play.name = name;
    for (const QString& tag : tags) {
        play.tags.append(PlayTag{.name = tag});
    }
    return play;
}

// The id doubles as the name, so the tests can refer to a folder by one word.
PlayGroup gameGroup(const QString& id, const QStringList& playIds)
{
    PlayGroup group;
    group.id = id;
    group.name = id;
    group.playIds = playIds;
    return group;
}

// Keeps the order and any repeats of the list, so comparing ids also checks the sorting and that a
// play in two folders shows up once.
QStringList idsOf(const QList<Play>& plays)
{
    QStringList ids;
    for (const Play& play : plays) {
        ids.append(play.id);
    }
    return ids;
}

// Plays: "loose" in no folder; "red1" only in red; "both" in red and goal; "goal1" only in goal.
// The "goal" folder also lists "form", a formation, which is not among the plays of type play.
struct GameBook {
    // "Quick" and "Deep" are each on two plays, to show that a tag is listed once, while "Red
    // only" sits on a play that disappears with its folder. The blank before "Sneak" is part of
    // the name and matters to the search cases.
    QList<Play> plays{gamePlay(u"loose"_s, u"Slant"_s, {u"Quick"_s}),
                      gamePlay(u"red1"_s, u"Fade"_s, {u"Red only"_s}),
                      gamePlay(u"both"_s, u"Post Slant"_s, {u"Quick"_s, u"Deep"_s}),
                      gamePlay(u"goal1"_s, u" Sneak"_s, {u"Deep"_s, u"Zone"_s})};
    QList<PlayGroup> groups{gameGroup(u"red"_s, {u"red1"_s, u"both"_s}),
                            gameGroup(u"goal"_s, {u"both"_s, u"goal1"_s, u"form"_s})};
};

} // namespace

TEST(GameModeLibraryTest, VisiblePlaysCountsAndTagsFollowTheKeptFolders)
{
    const GameBook book;
    // A play is visible if it is in no folder or in at least one kept folder. With red left out,
    // red1 goes, "both" stays through goal, and "loose" was never tied to a folder. The tag row is
    // built from the visible plays alone and sorted by name, so "Red only" vanishes along with
    // red1.
    const struct {
        const char* name;
        QList<PlayGroup> groups;
        QSet<QString> excluded;
        QStringList visible;
        QStringList tags;
        QStringList keptGroups;
    } cases[] = {
        {"no folders at all", {}, {}, {u"loose"_s, u"red1"_s, u"both"_s, u"goal1"_s},
         {u"Deep"_s, u"Quick"_s, u"Red only"_s, u"Zone"_s}, {}},
        {"every folder kept", book.groups, {}, {u"loose"_s, u"red1"_s, u"both"_s, u"goal1"_s},
         {u"Deep"_s, u"Quick"_s, u"Red only"_s, u"Zone"_s}, {u"red"_s, u"goal"_s}},
        {"red left out: its own play and tag go, the shared play stays", book.groups, {u"red"_s},
         {u"loose"_s, u"both"_s, u"goal1"_s}, {u"Deep"_s, u"Quick"_s, u"Zone"_s}, {u"goal"_s}},
        {"both folders left out: only plays in no folder", book.groups, {u"red"_s, u"goal"_s}, {u"loose"_s},
         {u"Quick"_s}, {}},
        {"an excluded id of no folder changes nothing", book.groups, {u"gone"_s},
         {u"loose"_s, u"red1"_s, u"both"_s, u"goal1"_s}, {u"Deep"_s, u"Quick"_s, u"Red only"_s, u"Zone"_s},
         {u"red"_s, u"goal"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(game_mode_library::visiblePlays(book.plays, c.groups, c.excluded)), c.visible);
        // Takes the same plays, folders and exclusions as the visible plays, so the tag row can't
        // offer a tag whose plays are all hidden.
        EXPECT_EQ(game_mode_library::availableTagNames(book.plays, c.groups, c.excluded), c.tags);
        QStringList kept;
        // Kept folders must come back in their given order, and an excluded id that matches no
        // folder must not remove anything.
        for (const PlayGroup& group : game_mode_library::keptGroups(c.groups, c.excluded)) {
            kept.append(group.id);
        }
        EXPECT_EQ(kept, c.keptGroups);
    }
}

TEST(GameModeLibraryTest, FiltersApplyFolderThenTagsThenSearch)
{
    const GameBook book;
    // Used in the cases that check that a filter can't bring back a play hidden by a left-out
    // folder.
    const QSet<QString> redOut{u"red"_s};
    // Each stage narrows the result of the one before. Goal gives "both" and goal1; adding the tag
    // Quick leaves "both". Several tags widen the match instead: Zone or Red only gives goal1 and
    // red1. The result follows the order of the plays, not the order of the tags.
    const struct {
        const char* name;
        QSet<QString> excluded;
        // Fields that a case does not set leave their stage out: with no folder id the search runs
        // over all visible plays, and with no tags no play is dropped for lacking one.
        game_mode_library::Filter filter;
        QStringList expected;
    } cases[] = {
        {"a folder shows what it lists, in store order, formations left out", {},
         {.groupId = u"goal"_s}, {u"both"_s, u"goal1"_s}},
        {"a folder id that matches no folder shows nothing", {}, {.groupId = u"gone"_s}, {}},
        {"any of the selected tags", {}, {.tagNames = {u"Zone"_s, u"Red only"_s}}, {u"red1"_s, u"goal1"_s}},
        {"tags inside a folder", {}, {.groupId = u"goal"_s, .tagNames = {u"Quick"_s}}, {u"both"_s}},
        {"search is case-insensitive", {}, {.search = u"SLA"_s}, {u"loose"_s, u"both"_s}},
        {"search lower case", {}, {.search = u"sla"_s}, {u"loose"_s, u"both"_s}},
        {"a leading blank is kept", {}, {.search = u" sn"_s}, {u"goal1"_s}},
        {"a left-out folder's play stays out of All Plays", redOut, {.search = u"fade"_s}, {}},
        {"the shared play shows in the kept folder", redOut, {.groupId = u"goal"_s, .search = u"slant"_s},
         {u"both"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder list stays the full one, with the exclusions passed beside it. Without red in
        // that list red1 would look like a play in no folder and become visible.
        EXPECT_EQ(idsOf(game_mode_library::filterPlays(book.plays, book.groups, c.excluded, c.filter)), c.expected);
    }
}

TEST(GameModeLibraryTest, CountAndEmptyTexts)
{
    // Only a count of exactly one takes the singular; zero uses the plural form.
    const struct {
        qsizetype count;
        QString text;
    } counts[] = {{0, u"0 plays"_s}, {1, u"1 play"_s}, {2, u"2 plays"_s}};
    for (const auto& c : counts) {
        EXPECT_EQ(game_mode_library::countText(c.count), c.text);
    }
    // The flag chooses between the wording for the whole view and the one for a single folder.
    EXPECT_EQ(game_mode_library::emptyStateText(true), u"No plays in this view"_s);
    EXPECT_EQ(game_mode_library::emptyStateText(false), u"No plays in this folder"_s);
}
