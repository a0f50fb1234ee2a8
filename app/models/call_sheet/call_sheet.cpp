/*
 * Converts a call sheet to and from its stored document and answers what to show for it. Reading
 * passes one DocumentReader through all fields; the three map readers stop at their first bad
 * entry and report it under a path such as "slots.0/1/2", and finish turns the reader's state into
 * the result. For display, the sheet's own values are looked up by position key and the template's
 * are used where no key exists. That makes a missing key different from one stored with an empty
 * value.
 */
#include "call_sheet.h"

#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/slot_count.h>
#include <app/models/call_sheet/template_column.h>
#include <app/models/call_sheet/template_group.h>
#include <app/models/film/document_reader.h>
#include <app/models/week_label.h>

using namespace Qt::StringLiterals;

namespace {

// The map under `key`: absent or null reads as empty, another kind fails the read.
QVariantMap mapField(DocumentReader& reader, QLatin1StringView key)
{
    // A failed read also yields an empty map, so the loops below have nothing to do after it.
    return reader.optionalMap(key).value_or(QVariantMap());
}

QMap<QString, SlotEntry> readSlots(DocumentReader& reader)
{
    QMap<QString, SlotEntry> entries;
    const QVariantMap stored = mapField(reader, "slots"_L1);
    for (auto it = stored.cbegin(); it != stored.cend() && !reader.failed(); ++it) {
        // The key's path is made only for a failure.
        if (!DocumentReader::isMap(it.value())) {
            reader.fail(u"slots."_s + it.key(), DocumentReader::wrongKind(it.value(), u"a map"_s));
            break;
        }
        DocumentReadResult<SlotEntry> entry = SlotEntry::fromMap(it.value().toMap());
        if (!entry.ok()) {
            // The entry reports its error relative to itself; under puts the slot's path in front
            // so that the message names the place in the sheet.
            reader.adopt(entry.error().under(u"slots."_s + it.key()));
            break;
        }
        entries.insert(it.key(), std::move(entry).value());
    }
    return entries;
}

QMap<QString, int> readSlotCounts(DocumentReader& reader)
{
    QMap<QString, int> counts;
    const QVariantMap stored = mapField(reader, "slotCounts"_L1);
    for (auto it = stored.cbegin(); it != stored.cend() && !reader.failed(); ++it) {
        // A null count is skipped, so the group falls back to the template's number.
        if (DocumentReader::isAbsent(it.value())) {
            continue;
        }
        const SlotCountRead count = readSlotCount(it.value());
        if (!count.ok) {
            // Three outcomes: a count that cannot be read fails the document, a usable one is
            // stored, and one read as ok but without a number is left out silently.
            reader.fail(u"slotCounts."_s + it.key(), count.reason);
        } else if (count.count) {
            counts.insert(it.key(), *count.count);
        }
    }
    return counts;
}

QMap<QString, QString> readOverrides(DocumentReader& reader)
{
    QMap<QString, QString> overrides;
    const QVariantMap stored = mapField(reader, "overrides"_L1);
    for (auto it = stored.cbegin(); it != stored.cend() && !reader.failed(); ++it) {
        if (DocumentReader::isAbsent(it.value())) {
            // The key is kept with empty text on purpose of the lookup: groupLabel and columnTitle
            // then find an override and show nothing, where a dropped key would bring back the
            // template's text.
            overrides.insert(it.key(), QString());
            continue;
        }
        QString reason;
        if (const std::optional<QString> text = DocumentReader::textOf(it.value(), &reason)) {
            overrides.insert(it.key(), *text);
        } else {
            reader.fail(u"overrides."_s + it.key(), reason);
        }
    }
    return overrides;
}

std::optional<QDateTime> localTime(const std::optional<platform::Timestamp>& stored)
{
    return stored ? std::optional(stored->toDateTime()) : std::nullopt;
}

} // namespace

CallSheet CallSheet::copyWith(const Changes& changes) const
{
    // An unset field keeps the current value, while a set but empty one replaces it: passing an
    // empty slotEntries map clears all slots.
    CallSheet copy = *this;
    if (changes.opponent) {
        copy.opponent = *changes.opponent;
    }
    if (changes.week) {
        copy.week = *changes.week;
    }
    if (changes.slotEntries) {
        copy.slotEntries = *changes.slotEntries;
    }
    if (changes.colorKey) {
        copy.colorKey = *changes.colorKey;
    }
    if (changes.slotCounts) {
        copy.slotCounts = *changes.slotCounts;
    }
    if (changes.overrides) {
        copy.overrides = *changes.overrides;
    }
    return copy;
}

QString CallSheet::title() const
{
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty()) {
        return trimmedName;
    }
    const QString trimmedOpponent = opponent.trimmed();
    if (!trimmedOpponent.isEmpty()) {
        return u"vs "_s + trimmedOpponent;
    }
    return u"Call Sheet"_s;
}

int CallSheet::effectiveSlotCount(int column, int group, int templateDefault) const
{
    const auto it = slotCounts.constFind(CallSheetKeys::group(column, group));
    // Clamps after choosing, so an out-of-range number from either the sheet or the template is
    // brought into range. With no stored count and a template default of 3 the answer is 3.
    return clampSlotCount(it != slotCounts.cend() ? *it : templateDefault);
}

std::optional<ColorConcept> CallSheet::conceptById(const std::optional<QString>& conceptId) const
{
    if (!conceptId) {
        return std::nullopt;
    }
    for (const ColorConcept& item : colorKey) {
        if (item.id == *conceptId) {
            return item;
        }
    }
    return std::nullopt;
}

QString CallSheet::columnTitle(int column, const TemplateColumn& templateColumn) const
{
    // The second argument of value is used only when the key is missing, so an empty override wins
    // over the template's title.
    return overrides.value(CallSheetKeys::columnTitle(column), templateColumn.title);
}

QString CallSheet::groupLabel(int column, int group, const TemplateGroup& templateGroup) const
{
    // Uses the same group key as slotCounts, but in a separate map, so a label and a count can be
    // overridden independently.
    return overrides.value(CallSheetKeys::group(column, group), templateGroup.label);
}

int CallSheet::groupSlotCount(int column, int group, const TemplateGroup& templateGroup) const
{
    return effectiveSlotCount(column, group, templateGroup.slotCount);
}

QString CallSheet::listWeekText() const
{
    // Only the emptiness test trims; weekLabel receives the text with its surrounding spaces,
    // unlike in printedWeekText.
    return week.trimmed().isEmpty() ? QString() : weekLabel(week);
}

QString CallSheet::printedWeekText() const
{
    const QString trimmed = week.trimmed();
    return trimmed.isEmpty() ? QString() : weekLabel(trimmed);
}

QVariantMap CallSheet::toMap() const
{
    QVariantMap slotMaps;
    for (auto it = slotEntries.cbegin(); it != slotEntries.cend(); ++it) {
        slotMaps.insert(it.key(), it.value().toMap());
    }
    QVariantMap countMap;
    for (auto it = slotCounts.cbegin(); it != slotCounts.cend(); ++it) {
        // Stored as a 64-bit integer variant, not as int.
        countMap.insert(it.key(), qint64(it.value()));
    }
    QVariantMap overrideMap;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        overrideMap.insert(it.key(), it.value());
    }
    return {{u"teamId"_s, teamId},      {u"templateId"_s, templateId},         {u"name"_s, name},
            {u"opponent"_s, opponent},  {u"week"_s, week},                     {u"mode"_s, mode},
            {u"slots"_s, slotMaps},     {u"colorKey"_s, colorKeyToList(colorKey)}, {u"slotCounts"_s, countMap},
            {u"overrides"_s, overrideMap}};
}

// Must list the same keys as toMap; a field added there has to be added here and in fromDoc too.
const QStringList& CallSheet::mapKeys()
{
    static const QStringList keys{u"teamId"_s, u"templateId"_s, u"name"_s,     u"opponent"_s,   u"week"_s,
                                  u"mode"_s,   u"slots"_s,      u"colorKey"_s, u"slotCounts"_s, u"overrides"_s};
    return keys;
}

DocumentReadResult<CallSheet> CallSheet::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    CallSheet sheet;
    // The id comes from the caller, since the stored fields do not contain it.
    sheet.id = id;
    sheet.teamId = reader.text("teamId"_L1);
    sheet.templateId = reader.text("templateId"_L1);
    sheet.name = reader.text("name"_L1);
    sheet.opponent = reader.text("opponent"_L1);
    sheet.week = reader.text("week"_L1);
    const QString mode = reader.text("mode"_L1);
    // Only empty text is replaced; any other mode is kept as stored, without a check against the
    // known names.
    sheet.mode = mode.isEmpty() ? u"flag"_s : mode;
    sheet.slotEntries = readSlots(reader);
    sheet.colorKey = readColorKey(reader);
    sheet.slotCounts = readSlotCounts(reader);
    sheet.overrides = readOverrides(reader);
    sheet.createdAt = localTime(reader.timestamp("createdAt"_L1));
    sheet.updatedAt = localTime(reader.timestamp("updatedAt"_L1));
    // Nothing above returns early on a failure, so the sheet may be partly filled here; finish
    // must be the only way out.
    return reader.finish(std::move(sheet));
}
