#pragma once

#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_template.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of editing a call sheet, apart from any screen: each edit answers the new sheet and
// exactly what has to be written for it, or none when the edit changes nothing (and so writes
// nothing). Positions are those of the template the sheet was made from (CallSheetKeys).
namespace call_sheet_edits {

// What a slot sheet closed with: a play (with its concept), or "clear the slot".
struct SlotEditResult {
    QString playName;
    std::optional<QString> conceptId;
    bool clear = false;

    static SlotEditResult cleared() { return {QString(), std::nullopt, true}; }
    friend bool operator==(const SlotEditResult&, const SlotEditResult&) = default;
};

// The entry a slot holds after `result`: none for a cleared slot or a blank play (trimmed), else
// the trimmed play and its concept, keeping the called flag of `previous`.
std::optional<SlotEntry> entryAfterEdit(const std::optional<SlotEntry>& previous, const SlotEditResult& result);

// The sheet with the slot set to `entry`; an entry whose play is blank clears the slot.
CallSheet withSlot(const CallSheet& sheet, const QString& slotKey, const std::optional<SlotEntry>& entry);

// The entry with its called flag flipped; none for an empty slot (it cannot be marked called).
std::optional<SlotEntry> toggledCalled(const CallSheet& sheet, const QString& slotKey);

// A change of a group's slot count: the new count, the slots it drops (the last one when a slot
// is removed) and the sheet after it. Stored as one update (count and deletions together).
struct SlotCountChange {
    QString groupKey;
    int count = 0;
    QStringList droppedSlotKeys;
    CallSheet sheet;
};

// One slot more in group (c, g); none once the group holds kMaxSlotsPerGroup slots.
std::optional<SlotCountChange> addSlot(const CallSheet& sheet, int column, int group, int templateCount);
// One slot less (the last, whose play is dropped); none when the group shows one slot.
std::optional<SlotCountChange> removeSlot(const CallSheet& sheet, int column, int group, int templateCount);
// Whether group (c, g) may gain or lose a slot.
bool canAddSlot(const CallSheet& sheet, int column, int group, int templateCount);
bool canRemoveSlot(const CallSheet& sheet, int column, int group, int templateCount);

// A move of one slot within its group: the sheet after it and the change set of one update
// (slot key -> the new entry, or none for a slot emptied by the move).
struct Reorder {
    CallSheet sheet;
    QMap<QString, std::optional<SlotEntry>> changes;
};

// Moves slot `oldIndex` of group (c, g), of `count` slots, to `newIndex` as a reorderable list
// gives it (counted before the moved slot is taken out). None when nothing changes (the same
// place, or one empty slot over another).
std::optional<Reorder> reorder(const CallSheet& sheet, int column, int group, int count, int oldIndex, int newIndex);

// The template a sheet's layout makes: every column with its effective title, type and called
// column, every group with its effective label and slot count. No slots or concepts.
QList<TemplateColumn> templateColumnsOf(const CallSheet& sheet, const CallSheetTemplate& sheetTemplate);

// The name of the built-in template the sheet was made from, else "Custom" (team templates too).
QString templateLabel(const CallSheet& sheet);
// A sheet card's second line: the week ("Week 3", when the trimmed week is not empty) and the
// template label, joined with " · ".
QString cardSubtitle(const CallSheet& sheet);

// The id of a concept added at `nowMs`: "c" and the milliseconds, raised by one until no concept
// of `concepts` has it.
QString newConceptId(qint64 nowMs, const QList<ColorConcept>& concepts);
// The concept that "Add concept" appends to `concepts`: "New concept" in the palette's next colour
// (the palette starting again after twelve).
ColorConcept newConcept(qint64 nowMs, const QList<ColorConcept>& concepts);

} // namespace call_sheet_edits
