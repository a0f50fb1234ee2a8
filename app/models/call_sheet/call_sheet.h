#pragma once

#include <app/models/call_sheet/color_concept.h>
#include <app/models/call_sheet/slot_entry.h>
#include <app/models/film/document_read_result.h>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct TemplateColumn;
struct TemplateGroup;

// A coach's game-day grid of plays (document teams/{teamId}/callSheets/{id}). It stores only what
// the coach filled in and changed: the plays in the slots, the colour key, per-group slot counts
// and edited titles and labels, all under the position keys of CallSheetKeys. The layout itself
// is the template's (templateId), never copied into the sheet, so a sheet is only meaningful with
// the template it was made from. A value: every change makes a copy (copyWith).
struct CallSheet {
    QString id;
    QString teamId;
    QString templateId;
    QString name;
    QString opponent;
    // Free text, usually a week number.
    QString week;
    // The playbook mode: "flag" or "tackle".
    QString mode = QStringLiteral("flag");
    // Slot key -> entry: the stored "slots" (`slots` itself is a Qt keyword).
    QMap<QString, SlotEntry> slotEntries;
    QList<ColorConcept> colorKey;
    // Group key -> the coach's slot count (1..kMaxSlotsPerGroup).
    QMap<QString, int> slotCounts;
    // Column title key -> column title; group key -> group label.
    QMap<QString, QString> overrides;
    // The database's times, in local time.
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // The fields copyWith may replace.
    struct Changes {
        std::optional<QString> opponent;
        std::optional<QString> week;
        std::optional<QMap<QString, SlotEntry>> slotEntries;
        std::optional<QList<ColorConcept>> colorKey;
        std::optional<QMap<QString, int>> slotCounts;
        std::optional<QMap<QString, QString>> overrides;
    };
    // A copy with the given fields replaced; id, team, template, name, mode and times are kept.
    CallSheet copyWith(const Changes& changes) const;

    // The trimmed name; else "vs " and the trimmed opponent; else "Call Sheet".
    QString title() const;
    // The sheet's count for the group when it has one, else `templateDefault`; within
    // 1..kMaxSlotsPerGroup either way.
    int effectiveSlotCount(int column, int group, int templateDefault) const;
    // The first concept of the colour key with this id; none for none or an unknown id.
    std::optional<ColorConcept> conceptById(const std::optional<QString>& conceptId) const;

    // What the editor and the printout show for column c and its groups: the override when
    // there is one (an empty override shows empty), else the template's text; the slot count as
    // effectiveSlotCount gives it.
    QString columnTitle(int column, const TemplateColumn& templateColumn) const;
    QString groupLabel(int column, int group, const TemplateGroup& templateGroup) const;
    int groupSlotCount(int column, int group, const TemplateGroup& templateGroup) const;

    // The week as the sheet list shows it: weekLabel of the week as stored, when the trimmed week
    // is not empty; else empty.
    QString listWeekText() const;
    // The week as the printout shows it: weekLabel of the trimmed week, when that is not empty;
    // else empty.
    QString printedWeekText() const;

    // The stored fields: "teamId", "templateId", "name", "opponent", "week", "mode", "slots",
    // "colorKey", "slotCounts", "overrides" (neither the id nor the times).
    QVariantMap toMap() const;
    static const QStringList& mapKeys();

    // Reads a sheet's document (an absent field takes its default; "mode" absent or empty reads
    // "flag"; an empty colour key reads as the default key; slot counts as readSlotCount takes
    // them, a count that is not finite being left out; a null override reads as empty text).
    // A value of another kind fails the read naming the field ("slots", "slots.0/1/2",
    // "slotCounts.0/1", "colorKey[2].color").
    static DocumentReadResult<CallSheet> fromDoc(const QString& id, const QVariantMap& data);
};
