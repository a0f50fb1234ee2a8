/*
 * Builds the fixed call sheet layouts once and looks them up by id. Small helpers turn lists of
 * labels into columns, makeTemplates assembles the columns into templates, and a function-local
 * static keeps the resulting list. A second static indexes copies of that list by id, and
 * resolveTemplate asks this index before it searches the team's own templates. Sheets refer to a
 * layout by template id and address their slots by column and group position, so reordering,
 * inserting or removing columns or groups here shifts what existing sheets show.
 */
#include "builtin_templates.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace builtin_templates {

namespace {

// A column whose every group has `slotCount` slots.
TemplateColumn columnOf(const QString& title, CallSheetColumnType type, bool hasCalledColumn, const QStringList& labels,
                        int slotCount)
{
    // Starts with no groups; the loop appends one per label in the order given, and that order
    // becomes the group index used in a sheet's position keys.
    TemplateColumn column{title, type, hasCalledColumn, {}};
    for (const QString& label : labels) {
        column.groups.append(TemplateGroup{label, slotCount});
    }
    return column;
}

// Three slots per group unless the caller says otherwise: eleven labels make a column of 33 slots.
// A coach's own count on the sheet takes precedence over this number.
TemplateColumn buckets(const QString& title, bool called, const QStringList& labels, int slotCount = 3)
{
    return columnOf(title, CallSheetColumnType::buckets, called, labels, slotCount);
}

// A situation group always has one slot.
TemplateColumn situations(const QString& title, const QStringList& labels)
{
    return columnOf(title, CallSheetColumnType::situations, false, labels, 1);
}

// A script is a single group holding the whole numbered run, so the slot count here is the length
// of the script, not a size per label.
TemplateColumn script(const QString& title, const QString& label, int slotCount)
{
    return columnOf(title, CallSheetColumnType::script, false, {label}, slotCount);
}

// The columns are taken by value and moved on, so the brace lists in makeTemplates are not copied
// a second time. The empty third field marks a template that belongs to no team.
CallSheetTemplate builtIn(const QString& id, const QString& name, QList<TemplateColumn> columns)
{
    return CallSheetTemplate{id, name, std::nullopt, std::move(columns), defaultColorKey()};
}

// Names for the bare bool that buckets takes, so that a call shows whether the column has the
// called marker.
constexpr bool kCalled = true;
constexpr bool kUncalled = false;

// Shared by two templates: option_1 uses all 21 labels and option_2 the first 14. A label inserted
// among the first 14 therefore changes option_2 as well, pushing its last one out, and moves the
// later groups in both.
const QStringList& optionOneSituations()
{
    static const QStringList labels{
        u"1st down"_s,         u"Game on line!"_s,   u"1st & 20"_s,        u"2nd & short"_s,    u"2-minute drill"_s,
        u"2nd & medium"_s,     u"Red zone (20 in)"_s, u"2nd & long"_s,     u"Red zone (6-10)"_s, u"3rd & short"_s,
        u"Red zone (3-5)"_s,   u"3rd & medium"_s,    u"3rd & long"_s,      u"Goal line (1-2)"_s, u"2-point play"_s,
        u"Cover 2 beaters"_s,  u"2-man beaters"_s,   u"Cover 3 beaters"_s, u"Cover 1 beaters"_s, u"Cover 4 beaters"_s,
        u"Everything beaters"_s};
    return labels;
}

// The order of the appends is the display order. Ids are what sheets store as templateId, so an id
// has to stay as it is once sheets use it, while the name beside it is only shown.
QList<CallSheetTemplate> makeTemplates()
{
    QList<CallSheetTemplate> templates;
    // Four columns with 33 run slots, 33 pass slots, 21 situations and a script of seven, 94 slots
    // in all. The same label may stand in several columns, since keys go by position: "Trips +" is
    // group 1 of column 0 and group 2 of column 1.
    templates.append(builtIn(
        u"option_1"_s, u"Option 1"_s,
        {buckets(u"Run game"_s, kCalled,
                 {u"Spread"_s, u"Trips +"_s, u"Bunch +/-"_s, u"Deuce +"_s, u"Trey +"_s, u"FIB"_s, u"Special formation"_s,
                  u"Special personnel"_s, u"1-word plays"_s, u"Special plays"_s, u"Double moves"_s}),
         buckets(u"Pass game"_s, kCalled,
                 {u"Spread"_s, u"Spread +/-"_s, u"Trips +"_s, u"Bunch +/-"_s, u"Deuce +"_s, u"Trey +"_s, u"Empty"_s,
                  u"FIB"_s, u"Screen"_s, u"Shots"_s, u"Moving pocket"_s}),
         situations(u"Situations"_s, optionOneSituations()), script(u"First 7 / script"_s, u"Script"_s, 7)}));
    // The situations stop after "Goal line (1-2)": mid(0, 14) leaves out "2-point play" and the
    // six beaters that end the shared list.
    templates.append(builtIn(
        u"option_2"_s, u"Option 2"_s,
        {buckets(u"Run game"_s, kCalled,
                 {u"Spread"_s, u"Trips +"_s, u"Bunch"_s, u"Deuce +"_s, u"Trey +"_s, u"FIB"_s, u"Screen game"_s,
                  u"Special personnel"_s, u"1-word plays"_s, u"Shots"_s, u"Moving pocket"_s}),
         buckets(u"Pass game"_s, kCalled,
                 {u"Spread +/-"_s, u"Trips +"_s, u"Bunch +/-"_s, u"Deuce +"_s, u"Trey +"_s, u"Empty"_s,
                  u"Special formation"_s, u"FIB"_s}),
         situations(u"Situations"_s, optionOneSituations().mid(0, 14)), script(u"First 7"_s, u"First 7"_s, 7)}));
    // Its bucket columns carry no called marker, and there is no script. The three situations are
    // written out here, so changes to the shared list do not reach them.
    templates.append(builtIn(
        u"option_3"_s, u"Option 3 (concepts)"_s,
        {buckets(u"Run concepts"_s, kUncalled,
                 {u"Inside zone"_s, u"Outside zone"_s, u"Power"_s, u"Counter"_s, u"Jet sweeps"_s,
                  u"Reverse/misdirection"_s, u"Boot pass"_s, u"1st & 2nd downs"_s, u"Shot plays/double moves"_s}),
         buckets(u"Quick / Screen / Drop"_s, kUncalled, {u"Quick game"_s, u"Screens"_s, u"Drop back"_s}),
         buckets(u"Pass formations"_s, kUncalled,
                 {u"Spread"_s, u"Trips"_s, u"Trey"_s, u"Deuce"_s, u"Empty"_s, u"1-word plays"_s}),
         situations(u"Situations"_s, {u"3rd & long"_s, u"3rd & medium"_s, u"3rd & short"_s})}));
    // Has bucket columns only. The third-down labels are ordinary pass groups here, so each gets
    // three adjustable slots where a situations column would give it one.
    templates.append(builtIn(
        u"option_4"_s, u"Option 4 (front/coverage)"_s,
        {buckets(u"Run game"_s, kCalled,
                 {u"Spread +/-"_s, u"Trips +"_s, u"Deuce +"_s, u"Trey +"_s, u"FIB"_s, u"Drive starters (1st & 2nd)"_s,
                  u"Goal line"_s, u"2-minute offense"_s}),
         buckets(u"Pass game"_s, kCalled,
                 {u"Spread +/-"_s, u"Trips +"_s, u"Deuce +"_s, u"Trey +"_s, u"Empty"_s, u"FIB"_s, u"3rd & short"_s,
                  u"3rd & medium"_s, u"3rd & long"_s})}));
    // Seven columns, with the single situations column in sixth place, between two bucket columns.
    // Anything added before it moves the column index of both "Situations" and "Extras".
    templates.append(builtIn(
        u"option_5"_s, u"Option 5 (master)"_s,
        {buckets(u"Run concepts"_s, kUncalled,
                 {u"IZ"_s, u"OZ"_s, u"Power"_s, u"Counter"_s, u"Iso"_s, u"Jet sweeps"_s, u"Reverse/misdirection"_s,
                  u"Boot pass"_s, u"1st & 2nd downs"_s}),
         buckets(u"Quick / Screen"_s, kUncalled, {u"Quick game"_s, u"Screens"_s}),
         buckets(u"Pass formations"_s, kUncalled,
                 {u"Spread"_s, u"Trips"_s, u"3x1 (11P) +/-"_s, u"2x2 (1P) +/-"_s, u"Empty +"_s}),
         buckets(u"Drop / Shots"_s, kUncalled, {u"Drop back"_s, u"Shot/double move"_s, u"Deep shots"_s}),
         buckets(u"Coverage beaters"_s, kUncalled,
                 {u"Man beaters"_s, u"4 beaters"_s, u"3 beaters"_s, u"2 beaters"_s, u"Blitz beaters"_s}),
         situations(u"Situations"_s,
                    {u"2-minute offense"_s, u"3rd & long"_s, u"3rd & medium"_s, u"3rd & short"_s, u"NASCAR"_s,
                     u"Goal line (-4)"_s, u"2-point plays"_s}),
         buckets(u"Extras"_s, kUncalled,
                 {u"vs 40 front"_s, u"vs 30 front"_s, u"For players"_s, u"Match-ups"_s, u"First 10"_s})}));
    // Puts three one-slot situation columns ahead of the concepts. The last column is the longest
    // of the built-ins, with 28 groups of three, so 84 slots by default.
    templates.append(builtIn(
        u"option_6"_s, u"Option 6 (situation-first)"_s,
        {situations(u"Situations"_s,
                    {u"P&10"_s, u"1st downs"_s, u"2nd & short"_s, u"2nd & medium"_s, u"2nd & long"_s, u"3rd & short"_s,
                     u"3rd & medium"_s, u"3rd & long"_s, u"3rd & XL"_s}),
         situations(u"Red zone / special"_s,
                    {u"High red zone"_s, u"Low red zone"_s, u"Goal line"_s, u"2-point play"_s, u"Game on the line"_s,
                     u"Specials"_s, u"Kill the clock"_s, u"MOFO-open"_s, u"MOFO-pressed"_s, u"MOFC"_s, u"Man"_s,
                     u"Heavy pressure"_s, u"Gameplan specific"_s}),
         situations(u"Game flow"_s,
                    {u"Opening drive"_s, u"2-minute drill"_s, u"Tendency breakers"_s, u"Player 1"_s, u"Player 2"_s,
                     u"Backed up"_s, u"Formation package 1"_s, u"Formation package 2"_s, u"Formation package 3"_s}),
         buckets(u"Concepts"_s, kUncalled,
                 {u"Duo"_s, u"Outside zone"_s, u"Inside zone"_s, u"Jet sweep"_s, u"Power"_s, u"Counter"_s,
                  u"Sprint draw"_s, u"Draw"_s, u"Sneak"_s, u"Moving pocket"_s, u"Screens"_s, u"Stick"_s,
                  u"Slot fade"_s, u"Spacing"_s, u"High-low-flow"_s, u"Hoss"_s, u"Under/Slade"_s, u"Snag"_s,
                  u"Drive"_s, u"Verts"_s, u"Bow"_s, u"Curl"_s, u"Flood"_s, u"Weak flood"_s, u"Mills"_s, u"Mesh"_s,
                  u"Shot plays"_s, u"Trick"_s})}));
    // The coverage beaters have a situations column of their own, giving six single slots next to
    // the thirteen of "Situations".
    templates.append(builtIn(
        u"option_7"_s, u"Option 7 (lite)"_s,
        {buckets(u"Run game"_s, kCalled, {u"Spread"_s, u"Trips +"_s, u"Deuce +"_s, u"Trey +"_s, u"Empty"_s}),
         buckets(u"Pass game"_s, kCalled,
                 {u"Spread +/-"_s, u"Trips +"_s, u"Bunch"_s, u"Deuce +"_s, u"Trey +"_s, u"Empty"_s, u"Special"_s}),
         situations(u"Situations"_s,
                    {u"P&10"_s, u"1st down"_s, u"1st & 20"_s, u"2nd downs"_s, u"3rd & short"_s, u"3rd & medium"_s,
                     u"3rd & long"_s, u"Game on line!"_s, u"Red zone (20 in)"_s, u"Red zone (6-10)"_s,
                     u"Red zone (3-5)"_s, u"Goal line (1-2)"_s, u"2-minute drill"_s}),
         situations(u"Beaters"_s,
                    {u"Cover 7 beaters"_s, u"3-match beaters"_s, u"Cover 4 beaters"_s, u"2-man beaters"_s,
                     u"Cover 1 beaters"_s, u"Everything beaters"_s})}));
    // "Packages" is the one built-in bucket column that overrides the default of three, with four
    // slots per package. "Front" is a situations column with a single label and so offers exactly
    // one slot.
    templates.append(builtIn(
        u"option_8"_s, u"Option 8 (packages)"_s,
        {situations(u"Front"_s, {u"Base"_s}),
         buckets(u"Packages"_s, kUncalled, {u"Package 1"_s, u"Package 2"_s, u"Package 3"_s}, 4),
         script(u"First 10"_s, u"First 10"_s, 10),
         situations(u"Situations"_s,
                    {u"2nd & short"_s, u"2nd & long"_s, u"3rd & short"_s, u"3rd & medium"_s, u"3rd & long"_s,
                     u"Get [athlete 1] the ball"_s, u"Get [athlete 2] the ball"_s, u"Game on the line"_s})}));
    // A small starting point with one column of each type: one bucket group of three slots, three
    // single-slot situations and a script of five.
    templates.append(builtIn(u"blank"_s, u"Blank custom"_s,
                             {buckets(u"Plays"_s, kCalled, {u"Group 1"_s}),
                              situations(u"Situations"_s, {u"1st down"_s, u"3rd & short"_s, u"Red zone"_s}),
                              script(u"Script"_s, u"Script"_s, 5)}));
    return templates;
}

} // namespace

const QList<CallSheetTemplate>& kBuiltInTemplateList()
{
    // Initialised on the first call, which C++ makes thread-safe. Callers get a reference to this
    // one list and must copy it before changing anything.
    static const QList<CallSheetTemplate> templates = makeTemplates();
    return templates;
}

const QHash<QString, CallSheetTemplate>& kBuiltInTemplates()
{
    // Built from the list, so a template added in makeTemplates is found here without further
    // work. A repeated id would replace the earlier entry in the map while both stayed in the
    // list. The hash has no useful order, so displays need the list instead.
    static const QHash<QString, CallSheetTemplate> byId = [] {
        QHash<QString, CallSheetTemplate> map;
        for (const CallSheetTemplate& item : kBuiltInTemplateList()) {
            map.insert(item.id, item);
        }
        return map;
    }();
    return byId;
}

std::optional<CallSheetTemplate> resolveTemplate(const QString& id, const QList<CallSheetTemplate>& teamTemplates)
{
    // Both calls return the same static hash, which makes the iterator comparison below valid.
    const auto builtIn = kBuiltInTemplates().constFind(id);
    if (builtIn != kBuiltInTemplates().cend()) {
        return *builtIn;
    }
    // Runs only for ids that are not built in. The result is a copy, so it stays valid after the
    // caller's list is gone.
    for (const CallSheetTemplate& item : teamTemplates) {
        if (item.id == id) {
            return item;
        }
    }
    return std::nullopt;
}

} // namespace builtin_templates
