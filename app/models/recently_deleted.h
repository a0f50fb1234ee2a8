#pragma once

#include <app/models/deleted_item.h>

#include <QColor>
#include <QList>
#include <QString>

// What the recently-deleted screen shows and what a restore does, decided without a window.
//
// Rows follow the trash's own order (new entries at its end). The days-left line counts whole days
// since the deletion as DeletedItem::daysRemaining does: the difference in microseconds divided by
// a day, so crossing midnight alone does not use up a day.
namespace recently_deleted {

// Below this many days left the days-left line turns orange.
constexpr int kUrgentBelowDays = 8;
// Orange, shade 400.
constexpr QRgb kUrgentColor = 0xFFFFA726;
// The restore button's icon: green.
constexpr QRgb kRestoreColor = 0xFF4CAF50;

// "Will be deleted soon" below 1 day; else "1 day remaining", "12 days remaining".
QString daysLeftText(int daysRemaining);
// The days-left line is orange (kUrgentColor) below kUrgentBelowDays, else in the theme's
// secondary text colour.
bool isUrgent(int daysRemaining);

// The icon and its colour for an entry's type: play a football, folder a folder, formation a grid,
// all grey 400 (0xFFBDBDBD); defenseTemplate an orange 300 shield (0xFFFFB74D); defense a red 400
// shield (0xFFEF5350).
struct TypeLook {
    QString iconName; // a Material icon name
    QColor color;

    bool operator==(const TypeLook&) const = default;
};
TypeLook typeLook(DeletedItemType type);

// One card of the list.
struct Row {
    QString entryId;
    QString title;    // DeletedItem::displayName
    QString subtitle; // daysLeftText
    bool urgent = false;
    TypeLook look;

    bool operator==(const Row&) const = default;
};
QList<Row> rows(const QList<DeletedItem>& trash, const LocalDateTime& now);

// Where a restore puts an entry's payload back, by its type: plays and defenses into the mode's play
// list, folders into its folders, defense templates into its templates. An entry of the legacy
// type formation, or one whose payload is missing, has nothing to restore (none): such an entry is
// kept, since dropping it would report as restored something that never came back.
enum class RestoreTarget { plays, folders, defenseTemplates, none };
RestoreTarget restoreTarget(const DeletedItem& entry);

// What a restore came to.
enum class RestoreOutcome {
    restored,         // the payload is back in its list and the entry left the trash
    nothingToRestore, // RestoreTarget::none: nothing changed, the entry stays
    notFound,         // no entry has the identifier: nothing changed
};

// The screen's texts.
QString restoredMessage(const QString& displayName);         // "<name> restored"
QString nothingToRestoreMessage(const QString& displayName); // "<name> has nothing to restore"
QString permanentDeleteMessage(const QString& displayName);
QString emptyTrashMessage(qsizetype count); // "items" whatever the count

} // namespace recently_deleted
