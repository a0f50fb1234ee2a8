/*
 * Turns the lines of the storage list, group headings and films alike, into the roles a view
 * reads. The base list gets two functions, one telling which line an entry is and one telling
 * whether its content is unchanged; data() then answers one field of the entry at a row.
 */
#include "cloud_storage_model.h"

using cloud_storage::Entry;

CloudStorageModel::CloudStorageModel(QObject* parent)
    : KeyedListModel<Entry>([](const Entry& entry) { return entry.key(); },
                            [](const Entry& a, const Entry& b) { return a.sameAs(b); }, parent)
{
}

QVariant CloudStorageModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end yields an empty QVariant, so at() is reached with an
    // existing row.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Entry& entry = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.title;
    case KeyRole:
        return entry.key();
    case VideoIdRole:
        return entry.film.id;
    case IsHeadingRole:
        return entry.kind == Entry::Kind::heading;
    case DetailRole:
        return entry.detail;
    case IconNameRole:
        return entry.icon.iconName;
    case IconColorRole:
        return entry.icon.color;
    default:
        return {};
    }
}

QHash<int, QByteArray> CloudStorageModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"},        {KeyRole, "key"},        {VideoIdRole, "videoId"},
            {IsHeadingRole, "isHeading"},      {DetailRole, "detail"},  {IconNameRole, "iconName"},
            {IconColorRole, "iconColor"}};
}
