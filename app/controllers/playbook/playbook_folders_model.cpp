/*
 * Serves folders as list rows and answers two marks kept beside them: one shown id and a set of
 * checked ids. Marks are matched by folder id at read time, so they hold no row numbers that a
 * reorder could make stale.
 */
#include "playbook_folders_model.h"

PlaybookFoldersModel::PlaybookFoldersModel(QObject* parent)
    : KeyedListModel<PlayGroup>([](const PlayGroup& group) { return group.id; }, std::equal_to<PlayGroup>(), parent)
{
}

QVariant PlaybookFoldersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const PlayGroup& group = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return group.name;
    case IdRole:
        return group.id;
    case CountRole:
        return static_cast<int>(group.playIds.size());
    case ShownRole:
        return m_shown == group.id;
    case CheckedRole:
        return m_checked.contains(group.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaybookFoldersModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {CountRole, "count"}, {ShownRole, "shown"}, {CheckedRole, "checked"}};
}

bool PlaybookFoldersModel::isShown(int row) const
{
    // With no folder shown the optional is empty and equals no id. The row isn't range-checked
    // here as in data(), so it must be below rowCount().
    return m_shown == at(row).id;
}

bool PlaybookFoldersModel::isChecked(int row) const
{
    return m_checked.contains(at(row).id);
}

void PlaybookFoldersModel::setShownId(const std::optional<QString>& id)
{
    // Stored before the report, so a view reading data() in response gets the new folder.
    const std::optional<QString> before = std::exchange(m_shown, id);
    reportMembershipChanges(before, id, ShownRole);
}

void PlaybookFoldersModel::setCheckedIds(const QStringList& ids)
{
    QSet<QString> next(ids.cbegin(), ids.cend());
    const QSet<QString> before = std::exchange(m_checked, next);
    reportMembershipChanges(before, next, CheckedRole);
}
