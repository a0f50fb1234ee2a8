/*
 * Checks the functions that work out an edit to a call sheet: moving plays, changing slot counts,
 * setting or clearing a slot, marking plays called, and making templates and colour concepts. The
 * helpers build a small sheet whose plays sit in group 0/0, and each test compares the returned
 * result with expected values. An edit that is refused or changes nothing comes back as an empty
 * optional. The sheet's stored slot count is optional, so several calls also pass the template's
 * count to fall back on.
 */
#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/models/call_sheet/slot_count.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using call_sheet_edits::SlotEditResult;

namespace {

SlotEntry play(const QString& name, bool called = false, std::optional<QString> conceptId = std::nullopt)
{
    return SlotEntry{name, std::move(conceptId), called};
}

// A sheet whose group 0/0 holds `entries` from slot 0 on (an empty text leaves the slot empty).
CallSheet sheetWith(const QStringList& entries, std::optional<int> storedCount = std::nullopt)
{
    // Slot keys are column/group/slot, so the list index becomes the last part. With A, an empty
    // text and C, only 0/0/0 and 0/0/2 are stored; the gap does not shift later plays.
    CallSheet sheet;
    sheet.id = u"s1"_s;
    sheet.templateId = u"option_1"_s;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isEmpty()) {
            sheet.slotEntries.insert(u"0/0/"_s + QString::number(i), play(entries.at(i)));
        }
    }
    // Without a stored count the map gets no entry at all, which is what makes the edit functions
    // use the template count passed to them.
    if (storedCount) {
        sheet.slotCounts.insert(u"0/0"_s, *storedCount);
    }
    return sheet;
}

// A missing key yields a default entry with an empty name, so empty slots compare equal to
// QString(). An entry stored with an empty name would look the same here, which is why the reorder
// test checks the deleted keys too.
QStringList groupPlays(const CallSheet& sheet, int count)
{
    QStringList plays;
    for (int i = 0; i < count; ++i) {
        plays.append(sheet.slotEntries.value(u"0/0/"_s + QString::number(i)).playName);
    }
    return plays;
}

TEST(CallSheetEdits, ReorderWritesOnlyTheSlotsThatChangeInOneChangeSet)
{
    // `to` is a gap between slots, counted before the play is taken out, so 3 means after the last
    // of three. Moving A from 0 to 3 in A, B, empty gives B, empty, A: slots 0 and 2 are set and
    // slot 1 is deleted. Moving 0 to 2 lands in slot 1, since taking the play out closes one
    // place.
    const struct {
        const char* name;
        QStringList before;
        int from;
        int to;
        QStringList after;
        QStringList setKeys;
        QStringList deletedKeys;
    } cases[] = {
        {"first to the end", {u"A"_s, u"B"_s, QString()}, 0, 3, {u"B"_s, QString(), u"A"_s}, {u"0/0/0"_s, u"0/0/2"_s},
         {u"0/0/1"_s}},
        {"last to the front", {u"A"_s, u"B"_s, u"C"_s}, 2, 0, {u"C"_s, u"A"_s, u"B"_s},
         {u"0/0/0"_s, u"0/0/1"_s, u"0/0/2"_s}, {}},
        {"down by one", {u"A"_s, u"B"_s, u"C"_s}, 0, 2, {u"B"_s, u"A"_s, u"C"_s}, {u"0/0/0"_s, u"0/0/1"_s}, {}},
        {"a play over an empty slot", {u"A"_s, QString(), QString()}, 0, 2, {QString(), u"A"_s, QString()},
         {u"0/0/1"_s}, {u"0/0/0"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<call_sheet_edits::Reorder> move =
            call_sheet_edits::reorder(sheetWith(c.before), 0, 0, 3, c.from, c.to);
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(groupPlays(move->sheet, 3), c.after);
        QStringList set;
        QStringList deleted;
        // A change with a value sets its key and one without deletes it. The lists are compared in
        // order, so the changes have to iterate by ascending key.
        for (auto it = move->changes.cbegin(); it != move->changes.cend(); ++it) {
            (it.value() ? set : deleted).append(it.key());
        }
        EXPECT_EQ(set, c.setKeys);
        EXPECT_EQ(deleted, c.deletedKeys);
    }
}

TEST(CallSheetEdits, AMoveThatChangesNothingWritesNothing)
{
    // Gaps 1 and 2 are the two edges of slot 1, so both leave B where it is. Index 4 lies outside
    // a group of three, and swapping empty slots alters no stored entry.
    const struct {
        const char* name;
        QStringList before;
        int from;
        int to;
    } cases[] = {
        {"empty over empty", {u"A"_s, QString(), QString()}, 1, 3},
        {"onto itself", {u"A"_s, u"B"_s, QString()}, 1, 1},
        {"just below itself", {u"A"_s, u"B"_s, QString()}, 1, 2},
        {"out of the group", {u"A"_s, u"B"_s, QString()}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(call_sheet_edits::reorder(sheetWith(c.before), 0, 0, 3, c.from, c.to).has_value());
    }
}

TEST(CallSheetEdits, SlotCountsChangeByOneWithinTheirLimits)
{
    // Removing from four slots whose last holds a play: count 3, that play dropped, one change.
    const std::optional<call_sheet_edits::SlotCountChange> removed =
        call_sheet_edits::removeSlot(sheetWith({u"A"_s, QString(), QString(), u"D"_s}, 4), 0, 0, 3);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->groupKey, u"0/0"_s);
    EXPECT_EQ(removed->count, 3);
    // The stored count of 4 wins over the template's 3; otherwise the new count would be 2. The
    // dropped key is reported as well as removed from the copy, so a caller can tell which stored
    // entry goes with the slot.
    EXPECT_EQ(removed->droppedSlotKeys, QStringList{u"0/0/3"_s});
    EXPECT_FALSE(removed->sheet.slotEntries.contains(u"0/0/3"_s));
    EXPECT_EQ(removed->sheet.slotCounts.value(u"0/0"_s), 3);

    // Adding to a group without a stored count stores the template's count plus one.
    const std::optional<call_sheet_edits::SlotCountChange> added = call_sheet_edits::addSlot(sheetWith({}), 0, 0, 3);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->count, 4);
    EXPECT_TRUE(added->droppedSlotKeys.isEmpty());

    // The stored count decides when there is one: stored 1 with template 3 still cannot shrink. A
    // group keeps at least one slot and at most kMaxSlotsPerGroup.
    const struct {
        const char* name;
        std::optional<int> stored;
        int templateCount;
        bool canAdd;
        bool canRemove;
    } limits[] = {
        {"one slot from the template", std::nullopt, 1, true, false},
        {"a stored single slot", 1, 3, true, false},
        {"two slots", 2, 1, true, true},
        {"at the limit", kMaxSlotsPerGroup, 1, false, true},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.name);
        const CallSheet sheet = sheetWith({}, c.stored);
        EXPECT_EQ(call_sheet_edits::canAddSlot(sheet, 0, 0, c.templateCount), c.canAdd);
        EXPECT_EQ(call_sheet_edits::canRemoveSlot(sheet, 0, 0, c.templateCount), c.canRemove);
        // The edit itself must refuse exactly where the can-query says no, so the two cannot drift
        // apart.
        EXPECT_EQ(call_sheet_edits::addSlot(sheet, 0, 0, c.templateCount).has_value(), c.canAdd);
        EXPECT_EQ(call_sheet_edits::removeSlot(sheet, 0, 0, c.templateCount).has_value(), c.canRemove);
    }
}

TEST(CallSheetEdits, SlotSheetResultsSetOrClearTheSlotKeepingItsCalledFlag)
{
    // The called flag comes from the previous entry, while name and concept come from the result.
    // Renaming the called Power to Counter without a concept therefore keeps the flag but loses
    // "run". Names are trimmed, and one of blanks only clears the slot just as an explicit removal
    // does.
    const std::optional<SlotEntry> calledPlay = play(u"Power"_s, true, u"run"_s);
    const struct {
        const char* name;
        std::optional<SlotEntry> previous;
        SlotEditResult result;
        std::optional<SlotEntry> expected;
    } cases[] = {
        {"a new play", std::nullopt, {u"  Mesh "_s, u"quick"_s, false}, play(u"Mesh"_s, false, u"quick"_s)},
        {"a renamed called play", calledPlay, {u"Counter"_s, std::nullopt, false}, play(u"Counter"_s, true)},
        {"only blanks", calledPlay, {u"   "_s, u"run"_s, false}, std::nullopt},
        {"remove", calledPlay, SlotEditResult::cleared(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SlotEntry> entry = call_sheet_edits::entryAfterEdit(c.previous, c.result);
        EXPECT_EQ(entry, c.expected);
        // The sheet starts with a play in 0/0/0, so a missing key afterwards shows that an empty
        // entry erases the slot instead of leaving it alone.
        const CallSheet after = call_sheet_edits::withSlot(sheetWith({u"Power"_s}), u"0/0/0"_s, entry);
        EXPECT_EQ(after.slotEntries.contains(u"0/0/0"_s), c.expected.has_value());
    }
}

TEST(CallSheetEdits, OnlyFilledSlotsCanBeMarkedCalled)
{
    const CallSheet sheet = sheetWith({u"Power"_s, QString()});
    ASSERT_TRUE(call_sheet_edits::toggledCalled(sheet, u"0/0/0"_s).has_value());
    EXPECT_TRUE(call_sheet_edits::toggledCalled(sheet, u"0/0/0"_s)->called);
    EXPECT_FALSE(call_sheet_edits::toggledCalled(sheet, u"0/0/1"_s).has_value());
    // A stored entry whose name is only blanks counts as empty, the same as a slot with no entry.
    CallSheet blank = sheet;
    blank.slotEntries.insert(u"0/0/1"_s, play(u"  "_s));
    EXPECT_FALSE(call_sheet_edits::toggledCalled(blank, u"0/0/1"_s).has_value());
}

TEST(CallSheetEdits, CardSubtitlesJoinTheWeekAndTheTemplateLabel)
{
    // A numeric week gets the "Week" prefix and other text stands as it is; a blank week drops the
    // separator too. The blanks around 7 are kept, hence the double spaces. An id that names no
    // built-in template is labelled Custom.
    const struct {
        const char* templateId;
        const char* week;
        const char* subtitle;
    } cases[] = {
        {"option_2", "3", "Week 3 · Option 2"},
        {"option_6", "  ", "Option 6 (situation-first)"},
        {"abc123", "5", "Week 5 · Custom"},
        {"blank", "Playoffs", "Playoffs · Blank custom"},
        {"option_1", " 7 ", "Week  7  · Option 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        CallSheet sheet;
        sheet.templateId = QString::fromUtf8(c.templateId);
        sheet.week = QString::fromUtf8(c.week);
        EXPECT_EQ(call_sheet_edits::cardSubtitle(sheet), QString::fromUtf8(c.subtitle));
    }
}

TEST(CallSheetEdits, ATemplateFromASheetTakesItsEditedLabelsAndCountsButNoPlays)
{
    CallSheet sheet = sheetWith({u"A"_s});
    sheet.overrides.insert(u"col/0"_s, u"Runs"_s);
    sheet.overrides.insert(u"0/1"_s, u"Trips right"_s);
    sheet.slotCounts.insert(u"0/1"_s, 4);
    const CallSheetTemplate option1 = *builtin_templates::resolveTemplate(u"option_1"_s);
    const QList<TemplateColumn> columns = call_sheet_edits::templateColumnsOf(sheet, option1);
    ASSERT_EQ(columns.size(), option1.columns.size());
    EXPECT_EQ(columns.at(0).title, u"Runs"_s);
    EXPECT_EQ(columns.at(0).groups.at(1).label, u"Trips right"_s);
    EXPECT_EQ(columns.at(0).groups.at(1).slotCount, 4);
    // Group 0 holds play A but has no override or count, so equality with the template's group
    // shows that the play left no trace.
    EXPECT_EQ(columns.at(0).groups.at(0), option1.columns.at(0).groups.at(0));
    EXPECT_EQ(columns.at(2).type, CallSheetColumnType::situations);
    EXPECT_TRUE(columns.at(0).hasCalledColumn);
    EXPECT_EQ(columns.at(1).title, option1.columns.at(1).title);
}

TEST(CallSheetEdits, NewConceptsGetUniqueIdsAndThePalettesNextColour)
{
    // The default key has six concepts, so the next one takes the seventh colour.
    QList<ColorConcept> key = defaultColorKey();
    const ColorConcept seventh = call_sheet_edits::newConcept(1700000000000, key);
    EXPECT_EQ(seventh.id, u"c1700000000000"_s);
    EXPECT_EQ(seventh.label, u"New concept"_s);
    EXPECT_EQ(seventh.colorValue, 0xFFAD1457u);
    key.append(seventh);
    // A second concept in the same millisecond gets the next free id.
    const ColorConcept eighth = call_sheet_edits::newConcept(1700000000000, key);
    EXPECT_EQ(eighth.id, u"c1700000000001"_s);
    key.append(eighth);
    // With ids ending in 001 and 002 taken, asking for 001 has to step over both and end at 003.
    key.append(ColorConcept{u"c1700000000002"_s, u"x"_s, 0});
    EXPECT_EQ(call_sheet_edits::newConceptId(1700000000001, key), u"c1700000000003"_s);
    // Colours go by the number of concepts already in the key. At twelve the palette starts over
    // with its first colour, whatever colours the entries hold.
    while (key.size() < 12) {
        key.append(call_sheet_edits::newConcept(1, key));
    }
    EXPECT_EQ(call_sheet_edits::newConcept(1, key).colorValue, 0xFF2E7D32u);
}

} // namespace
