/*
 * Computes the results of editing a call sheet without touching the sheet passed in. Each edit
 * copies the maps it needs, changes the copies and returns a new sheet through copyWith, or
 * returns none when there is nothing to do. Slot count changes and reorders also report which keys
 * they affected, next to the new sheet. The remaining functions merge a sheet with its template
 * for display and make new colour concepts.
 */
#include "call_sheet_edits.h"

#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/slot_count.h>
#include <app/models/call_sheet/template_column.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace call_sheet_edits {

namespace {

// Treats a stored but empty entry like a missing one, so the edits below drop such entries instead
// of writing them back.
bool isFilledEntry(const std::optional<SlotEntry>& entry)
{
    return entry && !entry->isEmpty();
}

std::optional<SlotEntry> editEntryAt(const CallSheet& sheet, const QString& slotKey)
{
    const auto it = sheet.slotEntries.constFind(slotKey);
    return it != sheet.slotEntries.cend() ? std::optional<SlotEntry>(*it) : std::nullopt;
}

std::optional<SlotCountChange> countChange(const CallSheet& sheet, int column, int group, int count,
                                           QStringList dropped)
{
    QMap<QString, int> counts = sheet.slotCounts;
    const QString groupKey = CallSheetKeys::group(column, group);
    counts.insert(groupKey, count);
    QMap<QString, SlotEntry> entries = sheet.slotEntries;
    // Has to run before dropped is moved into the change below.
    for (const QString& key : dropped) {
        entries.remove(key);
    }
    SlotCountChange change;
    change.groupKey = groupKey;
    change.count = count;
    change.droppedSlotKeys = std::move(dropped);
    // Entries and counts go into one copy, so no sheet exists with the new count and the dropped
    // plays still in it.
    change.sheet = sheet.copyWith({.slotEntries = std::move(entries), .slotCounts = std::move(counts)});
    return change;
}

} // namespace

std::optional<SlotEntry> entryAfterEdit(const std::optional<SlotEntry>& previous, const SlotEditResult& result)
{
    const QString playName = result.playName.trimmed();
    if (result.clear || playName.isEmpty()) {
        return std::nullopt;
    }
    // The called mark survives a change of play or concept; a slot that was empty before starts
    // uncalled.
    return SlotEntry{playName, result.conceptId, previous ? previous->called : false};
}

CallSheet withSlot(const CallSheet& sheet, const QString& slotKey, const std::optional<SlotEntry>& entry)
{
    QMap<QString, SlotEntry> entries = sheet.slotEntries;
    if (isFilledEntry(entry)) {
        entries.insert(slotKey, *entry);
    } else {
        // Clearing removes the key altogether, so no blank entry is left in the map.
        entries.remove(slotKey);
    }
    return sheet.copyWith({.slotEntries = std::move(entries)});
}

std::optional<SlotEntry> toggledCalled(const CallSheet& sheet, const QString& slotKey)
{
    const std::optional<SlotEntry> entry = editEntryAt(sheet, slotKey);
    if (!isFilledEntry(entry)) {
        return std::nullopt;
    }
    // Returns only the new entry; the sheet changes when the caller passes it to withSlot.
    return entry->copyWith(!entry->called);
}

bool canAddSlot(const CallSheet& sheet, int column, int group, int templateCount)
{
    return sheet.effectiveSlotCount(column, group, templateCount) < kMaxSlotsPerGroup;
}

bool canRemoveSlot(const CallSheet& sheet, int column, int group, int templateCount)
{
    // One slot always remains, matching the lower bound that effectiveSlotCount clamps to.
    return sheet.effectiveSlotCount(column, group, templateCount) >= 2;
}

std::optional<SlotCountChange> addSlot(const CallSheet& sheet, int column, int group, int templateCount)
{
    if (!canAddSlot(sheet, column, group, templateCount)) {
        return std::nullopt;
    }
    return countChange(sheet, column, group, sheet.effectiveSlotCount(column, group, templateCount) + 1, {});
}

std::optional<SlotCountChange> removeSlot(const CallSheet& sheet, int column, int group, int templateCount)
{
    if (!canRemoveSlot(sheet, column, group, templateCount)) {
        return std::nullopt;
    }
    const int count = sheet.effectiveSlotCount(column, group, templateCount);
    // The last slot goes, whatever it holds: with a count of 3, index 2 is dropped and 2 is stored
    // as the count.
    return countChange(sheet, column, group, count - 1, {CallSheetKeys::slot(column, group, count - 1)});
}

std::optional<Reorder> reorder(const CallSheet& sheet, int column, int group, int count, int oldIndex, int newIndex)
{
    // newIndex is a gap in the list before the move, so taking out an earlier item shifts it down
    // by one. For A B C D, moving 0 to 3 becomes 2 and gives B C A D; moving 0 to 1 becomes 0 and
    // is no move.
    if (newIndex > oldIndex) {
        --newIndex;
    }
    if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count) {
        return std::nullopt;
    }
    QList<std::optional<SlotEntry>> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(editEntryAt(sheet, CallSheetKeys::slot(column, group, i)));
    }
    // Whole entries move, so concept and called mark travel with the play. Empty slots hold places
    // too.
    list.insert(newIndex, list.takeAt(oldIndex));

    Reorder result;
    QMap<QString, SlotEntry> entries = sheet.slotEntries;
    for (int i = 0; i < count; ++i) {
        const QString key = CallSheetKeys::slot(column, group, i);
        // Compared with the original sheet, not with the map being changed, so only slots whose
        // content really differs are reported.
        const std::optional<SlotEntry> before = editEntryAt(sheet, key);
        if (isFilledEntry(list.at(i))) {
            entries.insert(key, *list.at(i));
            if (before != list.at(i)) {
                result.changes.insert(key, list.at(i));
            }
        } else {
            entries.remove(key);
            if (before) {
                // A change without an entry tells the caller that this slot is now empty.
                result.changes.insert(key, std::nullopt);
            }
        }
    }
    // Possible even for a valid move, for example when two equal plays or two missing entries swap
    // places.
    if (result.changes.isEmpty()) {
        return std::nullopt;
    }
    result.sheet = sheet.copyWith({.slotEntries = std::move(entries)});
    return result;
}

QList<TemplateColumn> templateColumnsOf(const CallSheet& sheet, const CallSheetTemplate& sheetTemplate)
{
    QList<TemplateColumn> columns;
    for (int c = 0; c < sheetTemplate.columns.size(); ++c) {
        const TemplateColumn& source = sheetTemplate.columns.at(c);
        TemplateColumn column;
        // The source indices c and g must be used here, as the overrides and counts are keyed by
        // them.
        column.title = sheet.columnTitle(c, source);
        column.type = source.type;
        column.hasCalledColumn = source.hasCalledColumn;
        for (int g = 0; g < source.groups.size(); ++g) {
            const TemplateGroup& group = source.groups.at(g);
            column.groups.append(TemplateGroup{sheet.groupLabel(c, g, group), sheet.groupSlotCount(c, g, group)});
        }
        columns.append(std::move(column));
    }
    return columns;
}

QString templateLabel(const CallSheet& sheet)
{
    // No team templates are passed, so a sheet made from one is labelled "Custom", as is one with
    // an unknown id.
    const std::optional<CallSheetTemplate> builtIn = builtin_templates::resolveTemplate(sheet.templateId);
    return builtIn ? builtIn->name : u"Custom"_s;
}

QString cardSubtitle(const CallSheet& sheet)
{
    QStringList parts;
    const QString week = sheet.listWeekText();
    if (!week.isEmpty()) {
        parts.append(week);
    }
    parts.append(templateLabel(sheet));
    return parts.join(u" · "_s);
}

QString newConceptId(qint64 nowMs, const QList<ColorConcept>& concepts)
{
    QSet<QString> taken;
    for (const ColorConcept& concept_ : concepts) {
        taken.insert(concept_.id);
    }
    qint64 stamp = nowMs;
    QString id = u"c"_s + QString::number(stamp);
    // Counts up past ids in use: at 1000, with "c1000" and "c1001" taken, the result is "c1002".
    while (taken.contains(id)) {
        id = u"c"_s + QString::number(++stamp);
    }
    return id;
}

ColorConcept newConcept(qint64 nowMs, const QList<ColorConcept>& concepts)
{
    // Picks by the number of concepts and starts over at the end of the palette. After a deletion
    // the colour may repeat one still in use.
    const auto colour = conceptPalette.at(std::size_t(concepts.size()) % conceptPalette.size());
    return ColorConcept{newConceptId(nowMs, concepts), u"New concept"_s, colour};
}

} // namespace call_sheet_edits
