/*
 * Checks the logic behind the playbook grid on plain values, without a window: layout limits,
 * filtering, message texts, edit-mode state and the sync line. Filter cases build their plays with
 * the small helpers and compare results by id, so order counts as well as membership. The
 * view-state tests drive a PlaybookViewState through a run of calls, where later expectations rest
 * on earlier calls. The sync cases pass the current time in, so the real clock plays no part.
 */
#include <app/models/last_synced_text.h>
#include <app/models/playbook_library.h>
#include <app/models/playbook_view_state.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace playbook_library;

namespace {

// All tags get the same colour, so plays differ in their tags by name alone.
Play libraryPlay(const QString& id, const QString& name, const QStringList& tagNames = {})
{
    Play play;
    play.id = id;
    play.name = name;
    for (const QString& tag : tagNames) {
        play.tags.append(PlayTag{tag, TagColor::blue});
    }
    return play;
}

// Keeps list order, so comparing the result fails on a reordered list as well as on a missing or
// extra play.
QStringList libraryIds(const QList<Play>& plays)
{
    QStringList ids;
    for (const Play& play : plays) {
        ids.append(play.id);
    }
    return ids;
}

// The id doubles as the folder's name. The play ids are not checked against any play, which lets a
// case list one that does not exist.
PlayGroup libraryFolder(const QString& id, const QStringList& playIds)
{
    PlayGroup group;
    group.id = id;
    group.name = id;
    group.playIds = playIds;
    return group;
}

} // namespace

TEST(PlaybookLibraryTest, LayoutAndColumnsFollowTheWidth)
{
    // 600 is still narrow here, although gridColumnCount below already gives 3 columns at that
    // width; the two limits are separate.
    EXPECT_FALSE(isWideLayout(600));
    EXPECT_TRUE(isWideLayout(601));
    EXPECT_FALSE(isWideLayout(320));
    // The rows fit one column per full 200 of width, held between 2 and 6: 599.9 gives 2, 1000
    // gives 5, 1199 still 5 and 1200 gives 6. Zero and negative widths end at the lower bound, and
    // 2000 at the upper one instead of 10.
    const struct {
        double width;
        int columns;
    } cases[] = {{0, 2}, {399, 2}, {400, 2}, {599.9, 2}, {600, 3}, {1000, 5}, {1199, 5}, {1200, 6}, {2000, 6}, {-5, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(gridColumnCount(c.width), c.columns) << c.width;
    }
}

TEST(PlaybookLibraryTest, FolderSearchAndTagFilterNarrowInThatOrder)
{
    // Plays 1 and 3 share "slant" in different case, and 2 and 4 share tag B. Play 3 has no tag,
    // so a non-empty tag filter drops it.
    const QList<Play> plays{libraryPlay(u"1"_s, u"Slant Left"_s, {u"A"_s}), libraryPlay(u"2"_s, u"Post"_s, {u"B"_s}),
                            libraryPlay(u"3"_s, u"slant right"_s), libraryPlay(u"4"_s, u"Wheel"_s, {u"C"_s, u"B"_s})};
    // The folder lists its plays in another order; the grid keeps the store's.
    const QList<PlayGroup> groups{libraryFolder(u"g"_s, {u"4"_s, u"1"_s, u"gone"_s})};
    // The combined row narrows step by step: folder g leaves 1 and 4, since "gone" matches no
    // play; "l" occurs in both Slant Left and Wheel; tag B then leaves only 4.
    const struct {
        const char* name;
        // nullopt means no folder filter. An id that no group has is still a filter, and lets
        // nothing through.
        std::optional<QString> folder;
        QString search;
        QStringList tags;
        QStringList shown;
    } cases[] = {
        {"everything", std::nullopt, {}, {}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {"search ignores case", std::nullopt, u"SLANT"_s, {}, {u"1"_s, u"3"_s}},
        {"search finds nothing", std::nullopt, u"zzz"_s, {}, {}},
        {"any tag of the filter", std::nullopt, {}, {u"A"_s, u"B"_s}, {u"1"_s, u"2"_s, u"4"_s}},
        {"folder in store order", u"g"_s, {}, {}, {u"1"_s, u"4"_s}},
        {"folder, search and tags", u"g"_s, u"l"_s, {u"B"_s}, {u"4"_s}},
        {"a folder that is gone holds nothing", u"missing"_s, {}, {}, {}},
    };
    // The same plays from a mode's whole list, whose formations and defenses are left out.
    QList<Play> items = plays;
    // The insert detaches items from plays, which keeps its four entries. This one matches the
    // SLANT search and the A-or-B tag filter, so in those rows its type alone keeps it out.
    items.insert(1, libraryPlay(u"f"_s, u"Slant formation"_s, {u"A"_s}));
    items[1].type = PlayType::formation;
    // Tag B would let this one through the A-or-B row, so there too only the type excludes it.
    items.append(libraryPlay(u"d"_s, u"Wheel cover"_s, {u"B"_s}));
    items.last().type = PlayType::defense;
    for (const auto& c : cases) {
        // Both calls share one expected list: filterItems gets two entries more and must still end
        // with the same ids in the same order.
        EXPECT_EQ(libraryIds(filterPlays(plays, groups, c.folder, c.search, c.tags)), c.shown) << c.name;
        EXPECT_EQ(libraryIds(filterItems(items, PlayType::play, groups, c.folder, c.search, c.tags)), c.shown) << c.name;
    }
    // With nothing filtering, the grid gets the list itself (a big book is not copied per look).
    EXPECT_TRUE(filterPlays(plays, groups, std::nullopt, {}, {}).isSharedWith(plays));
}

TEST(PlaybookLibraryTest, TextsOfCountsDialogsAndMessages)
{
    // Only a count of 1 takes the singular here; 0 reads as a plural, like 12.
    EXPECT_EQ(itemCountText(1), u"1 item"_s);
    EXPECT_EQ(itemCountText(0), u"0 items"_s);
    EXPECT_EQ(itemCountText(12), u"12 items"_s);
    EXPECT_EQ(selectedCountText(2), u"2 selected"_s);
    EXPECT_EQ(emptyStateText(false), u"No plays yet"_s);
    EXPECT_EQ(emptyStateText(true), u"No plays in this folder"_s);
    EXPECT_EQ(deleteTagsTitle(1), u"Delete tag?"_s);
    EXPECT_EQ(deleteTagsTitle(2), u"Delete 2 tags?"_s);
    EXPECT_EQ(deleteTagsButtonText(2), u"Delete (2)"_s);
    EXPECT_EQ(deletePlayMessage(u"Slant"_s), u"Are you sure you want to delete \"Slant\"?"_s);
    EXPECT_EQ(deletePlaysMessage(2), u"Are you sure you want to delete 2 play(s)?"_s);
    EXPECT_EQ(playsDuplicatedMessage(1), u"1 play duplicated"_s);
    EXPECT_EQ(playsDuplicatedMessage(3), u"3 plays duplicated"_s);
    EXPECT_EQ(playsDuplicatedMessage(0), u"0 play duplicated"_s);
}

TEST(PlaybookLibraryTest, TheAccountLetterAndPhoto)
{
    // The name wins over the email, an empty name counts as absent, and with neither the letter is
    // G. The letter is upper-cased, so "jordan" gives J.
    EXPECT_EQ(accountInitial(u"jordan"_s, u"x@y.z"_s), u"J"_s);
    EXPECT_EQ(accountInitial(u""_s, u"sam@example.com"_s), u"S"_s);
    EXPECT_EQ(accountInitial(std::nullopt, std::nullopt), u"G"_s);
    // The two accepted texts carry a scheme, https or file; a bare file name, an empty text and
    // nullopt are refused.
    EXPECT_TRUE(isShowablePhotoUrl(u"https://example.com/a.png"_s));
    EXPECT_TRUE(isShowablePhotoUrl(u"file:///tmp/a.png"_s));
    EXPECT_FALSE(isShowablePhotoUrl(u"a.png"_s));
    EXPECT_FALSE(isShowablePhotoUrl(u""_s));
    EXPECT_FALSE(isShowablePhotoUrl(std::nullopt));
}

TEST(PlaybookViewStateTest, EditModeSearchAndSelections)
{
    // One state is carried through the whole test, so the order of the blocks matters: the folder
    // and tag A set here are what the checks after leaving edit mode look for.
    PlaybookViewState state;
    state.showFolder(u"g"_s, u"Red Zone"_s);
    state.toggleTagFilter(u"A"_s);
    state.openSearch();
    state.searchQuery = u"sl"_s;

    state.toggleEditMode();
    // Entering edit mode closes the search and empties it.
    EXPECT_TRUE(state.isEditMode);
    EXPECT_FALSE(state.isSearching);
    EXPECT_TRUE(state.searchQuery.isEmpty());
    // p1 is toggled twice, and the second call takes it out again, leaving p2 and p3 in the order
    // they were checked.
    state.togglePlaySelection(u"p2"_s);
    state.togglePlaySelection(u"p1"_s);
    state.togglePlaySelection(u"p3"_s);
    state.togglePlaySelection(u"p1"_s);
    EXPECT_EQ(state.selectedPlayIds, (QStringList{u"p2"_s, u"p3"_s}));
    // These are the folders checked in edit mode, kept apart from selectedGroupId, the folder
    // being shown. Both hold g here, yet only this one is cleared on leaving.
    state.selectedGroupIds = {u"g"_s};
    state.toggleTagForDelete(u"B"_s);

    state.toggleEditMode();
    // Leaving keeps the folder and the filter and clears the three selections.
    EXPECT_FALSE(state.isEditMode);
    EXPECT_TRUE(state.selectedPlayIds.isEmpty());
    EXPECT_TRUE(state.selectedGroupIds.isEmpty());
    EXPECT_TRUE(state.selectedTagsForDelete.isEmpty());
    EXPECT_EQ(state.selectedGroupId, std::optional<QString>(u"g"_s));
    EXPECT_EQ(state.selectedGroupName, u"Red Zone"_s);
    EXPECT_EQ(state.selectedTags, QStringList{u"A"_s});

    // Tag A is still in the filter from the start of the test, so this call removes it; the next
    // two toggles then build up A and B.
    state.toggleTagFilter(u"A"_s);
    EXPECT_TRUE(state.selectedTags.isEmpty());
    state.toggleTagFilter(u"A"_s);
    state.toggleTagFilter(u"B"_s);
    state.toggleTagForDelete(u"A"_s);
    // A deleted tag must leave the active filter as well as the delete selection: the filter goes
    // from A, B to B, and the selection from A to empty.
    state.tagsDeleted({u"A"_s});
    EXPECT_EQ(state.selectedTags, QStringList{u"B"_s});
    EXPECT_TRUE(state.selectedTagsForDelete.isEmpty());

    state.showAllPlays();
    EXPECT_FALSE(state.selectedGroupId.has_value());
    EXPECT_EQ(state.selectedGroupName, u"All Plays"_s);
}

TEST(PlaybookViewStateTest, EveryWayOutOfEditModeLeavesNothingChecked)
{
    // Returns a new state by value on each call, so one way out cannot pass because an earlier one
    // had already cleared the selections.
    const auto checkedEverything = [] {
        PlaybookViewState state;
        state.showFolder(u"g"_s, u"Red Zone"_s);
        state.toggleTagFilter(u"A"_s);
        state.toggleEditMode();
        state.togglePlaySelection(u"p1"_s);
        // g2 is checked while g is the folder shown, so clearing the wrong one of the two fields
        // would fail a check below.
        state.selectedGroupIds = {u"g2"_s};
        state.toggleTagForDelete(u"B"_s);
        return state;
    };
    const struct {
        const char* way;
        // A plain function pointer, which a lambda converts to only while it captures nothing.
        void (*leave)(PlaybookViewState&);
    } ways[] = {
        {"Done", [](PlaybookViewState& s) { s.toggleEditMode(); }},
        {"a bulk action", [](PlaybookViewState& s) { s.leaveEditMode(); }},
        {"duplicating the checked plays", [](PlaybookViewState& s) { s.playsDuplicated(); }},
    };
    for (const auto& way : ways) {
        // The checks below are the same for each way out, so the trace is what tells a failure in
        // one from a failure in another.
        SCOPED_TRACE(way.way);
        PlaybookViewState state = checkedEverything();
        way.leave(state);
        EXPECT_FALSE(state.isEditMode);
        EXPECT_TRUE(state.selectedPlayIds.isEmpty());
        EXPECT_TRUE(state.selectedGroupIds.isEmpty());
        EXPECT_TRUE(state.selectedTagsForDelete.isEmpty());
        // What is not of edit mode stays.
        EXPECT_EQ(state.selectedGroupId, std::optional<QString>(u"g"_s));
        EXPECT_EQ(state.selectedTags, QStringList{u"A"_s});
    }
}

TEST(LastSyncedTextTest, EveryStateReadsAsTheLineSays)
{
    const LocalDateTime now = LocalDateTime::fromLocal(QDate(2026, 3, 2), QTime(12, 0));
    // Counts back from the same noon as now, so ago(59) is 11:59:01. The date and time are written
    // out twice and must change together, or the ages shift.
    const auto ago = [&](qint64 seconds) {
        return LocalDateTime::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(12, 0)).addSecs(-seconds));
    };
    const struct {
        // Fields a row leaves out keep SyncState's defaults, and the "Synced" rows need that
        // default to be online. A running sync wins over a last sync 5 seconds old. Ages round
        // down to the largest full unit: 59 s is "just now", 3599 s is 59m, and one second short
        // of a day is 23h.
        SyncState state;
        std::optional<QString> text;
    } cases[] = {
        {{.cloudSyncEnabled = false}, std::nullopt},
        {{.cloudSyncEnabled = true, .syncing = true, .lastSyncTime = ago(5)}, u"Syncing…"_s},
        {{.cloudSyncEnabled = true}, std::nullopt},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(59)}, u"Synced just now"_s},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(60)}, u"Synced 1m ago"_s},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(3599)}, u"Synced 59m ago"_s},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(3600)}, u"Synced 1h ago"_s},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(24 * 3600 - 1)}, u"Synced 23h ago"_s},
        {{.cloudSyncEnabled = true, .lastSyncTime = ago(24 * 3600)}, u"Synced 1d ago"_s},
        {{.cloudSyncEnabled = true, .online = false}, u"Offline"_s},
        {{.cloudSyncEnabled = true, .online = false, .pendingEdits = 1}, u"Offline — 1 edit pending"_s},
        {{.cloudSyncEnabled = true, .online = false, .pendingEdits = 3}, u"Offline — 3 edits pending"_s},
    };
    for (const auto& c : cases) {
        // The "(nothing)" text serves the failure message only; the comparison is between
        // optionals, so nullopt and an empty string would not be equal.
        EXPECT_EQ(lastSyncedText(c.state, now), c.text) << c.text.value_or(u"(nothing)"_s).toStdString();
    }
}
