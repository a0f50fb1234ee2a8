/*
 * Adds to the plays model a role that compares each row's id with one stored default id when it is
 * read.
 */
#include "playbook_tab_items_model.h"

#include <utility>

PlaybookTabItemsModel::PlaybookTabItemsModel(QObject* parent) : PlaybookPlaysModel(parent) {}

QVariant PlaybookTabItemsModel::data(const QModelIndex& index, int role) const
{
    if (role == DefaultRole && index.isValid() && index.row() < rowCount()) {
        return isDefault(index.row());
    }
    return PlaybookPlaysModel::data(index, role);
}

QHash<int, QByteArray> PlaybookTabItemsModel::roleNames() const
{
    QHash<int, QByteArray> names = PlaybookPlaysModel::roleNames();
    names.insert(DefaultRole, "isDefault");
    return names;
}

bool PlaybookTabItemsModel::isDefault(int row) const
{
    // An empty m_default equals no id, so without a default no row is marked.
    return m_default == at(row).id;
}

void PlaybookTabItemsModel::setDefaultId(const std::optional<QString>& id)
{
    // The new id is in place before the report, because a view may read the role as soon as it is
    // told.
    const std::optional<QString> before = std::exchange(m_default, id);
    reportMembershipChanges(before, id, DefaultRole);
}
