/*
 * Turns trash entries into the rows of a list and decides where a restore sends each entry. rows()
 * takes the days left from the entry once and derives both the line and its urgency from them,
 * then adds the look of the entry's type. restoreTarget() only names a destination; it moves
 * nothing. The rest composes messages.
 */
#include "recently_deleted.h"

using namespace Qt::StringLiterals;

namespace recently_deleted {

namespace {

// Written as alpha, red, green, blue; the leading FF makes the colours opaque.
constexpr QRgb kTrashGrey400 = 0xFFBDBDBD;
constexpr QRgb kTrashOrange300 = 0xFFFFB74D;
constexpr QRgb kTrashRed400 = 0xFFEF5350;

} // namespace

QString daysLeftText(int daysRemaining)
{
    // Covers 0 and negative counts, so an overdue entry never shows a number such as "-2 days".
    if (daysRemaining < 1) {
        return u"Will be deleted soon"_s;
    }
    return QString::number(daysRemaining) + (daysRemaining == 1 ? u" day"_s : u" days"_s) + u" remaining"_s;
}

bool isUrgent(int daysRemaining)
{
    // 7 days left is urgent, 8 is not.
    return daysRemaining < kUrgentBelowDays;
}

TypeLook typeLook(DeletedItemType type)
{
    // Without a default label, a compiler can warn when a new type isn't handled here. The return
    // after the switch serves values outside the enumerators.
    switch (type) {
    case DeletedItemType::play:
        return {u"sports_football"_s, QColor::fromRgba(kTrashGrey400)};
    case DeletedItemType::folder:
        return {u"folder"_s, QColor::fromRgba(kTrashGrey400)};
    case DeletedItemType::formation:
        return {u"grid_on"_s, QColor::fromRgba(kTrashGrey400)};
    case DeletedItemType::defenseTemplate:
        return {u"shield"_s, QColor::fromRgba(kTrashOrange300)};
    case DeletedItemType::defense:
        return {u"shield"_s, QColor::fromRgba(kTrashRed400)};
    }
    return {u"sports_football"_s, QColor::fromRgba(kTrashGrey400)};
}

QList<Row> rows(const QList<DeletedItem>& trash, const LocalDateTime& now)
{
    QList<Row> result;
    result.reserve(trash.size());
    for (const DeletedItem& entry : trash) {
        // Both the text and the urgent flag use this one number, so they can't disagree within a
        // row.
        const int days = entry.daysRemaining(now);
        result.append(Row{.entryId = entry.id,
                          .title = entry.displayName(),
                          .subtitle = daysLeftText(days),
                          .urgent = isUrgent(days),
                          .look = typeLook(entry.type)});
    }
    return result;
}

RestoreTarget restoreTarget(const DeletedItem& entry)
{
    switch (entry.type) {
    case DeletedItemType::play:
    case DeletedItemType::defense:
        // A deleted defense carries its payload in the same field as a play, so both cases test it
        // and share a destination.
        return entry.play ? RestoreTarget::plays : RestoreTarget::none;
    case DeletedItemType::folder:
        return entry.folder ? RestoreTarget::folders : RestoreTarget::none;
    case DeletedItemType::defenseTemplate:
        return entry.defenseTemplate ? RestoreTarget::defenseTemplates : RestoreTarget::none;
    case DeletedItemType::formation:
        // Returned without looking at the payload, so a formation entry has no target even if it
        // holds one.
        return RestoreTarget::none;
    }
    return RestoreTarget::none;
}

QString restoredMessage(const QString& displayName)
{
    return displayName + u" restored"_s;
}

QString nothingToRestoreMessage(const QString& displayName)
{
    return displayName + u" has nothing to restore"_s;
}

QString permanentDeleteMessage(const QString& displayName)
{
    return u"Are you sure you want to permanently delete \""_s + displayName + u"\"? This action cannot be undone."_s;
}

QString emptyTrashMessage(qsizetype count)
{
    // The count is inserted as it is, so one entry gives "all 1 items".
    return u"Are you sure you want to permanently delete all "_s + QString::number(count)
           + u" items? This action cannot be undone."_s;
}

} // namespace recently_deleted
