/*
 * Serves the trash rows to a view: data() maps each role to one field of recently_deleted::Row,
 * and roleNames() gives those same roles their names, so a new role needs an entry in both.
 */
#include "recently_deleted_model.h"

// Rows are matched by entryId and then compared whole, so the same id with a different subtitle is
// a changed row, not a removal and an insertion.
RecentlyDeletedModel::RecentlyDeletedModel(QObject* parent)
    : KeyedListModel<recently_deleted::Row>([](const recently_deleted::Row& row) { return row.entryId; },
                                            std::equal_to<recently_deleted::Row>(), parent)
{
}

QVariant RecentlyDeletedModel::data(const QModelIndex& index, int role) const
{
    // With 3 rows, row 3 is refused here before at() is reached.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const recently_deleted::Row& row = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case IdRole:
        return row.entryId;
    case SubtitleRole:
        return row.subtitle;
    case UrgentRole:
        return row.urgent;
    case IconNameRole:
        return row.look.iconName;
    case IconColorRole:
        return row.look.color;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentlyDeletedModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"},       {IdRole, "id"},
            {SubtitleRole, "subtitle"},       {UrgentRole, "urgent"},
            {IconNameRole, "iconName"},       {IconColorRole, "iconColor"}};
}
