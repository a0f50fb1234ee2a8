/*
 * Serves the tags as rows and answers the applied and checked roles by looking a tag's name up in
 * two independent sets.
 */
#include "playbook_tags_model.h"

// The name is the key, the same string that both sets hold, which ties a filter or a check to its
// row.
PlaybookTagsModel::PlaybookTagsModel(QObject* parent)
    : KeyedListModel<PlayTag>([](const PlayTag& tag) { return tag.name; }, std::equal_to<PlayTag>(), parent)
{
}

QVariant PlaybookTagsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const PlayTag& tag = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return tag.name;
    case ColorRole:
        return static_cast<int>(tag.color);
    case AppliedRole:
        return m_applied.contains(tag.name);
    case CheckedRole:
        return m_checked.contains(tag.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaybookTagsModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {ColorRole, "color"}, {AppliedRole, "applied"}, {CheckedRole, "checked"}};
}

bool PlaybookTagsModel::isApplied(int row) const
{
    return m_applied.contains(at(row).name);
}

bool PlaybookTagsModel::isChecked(int row) const
{
    return m_checked.contains(at(row).name);
}

void PlaybookTagsModel::setAppliedNames(const QStringList& names)
{
    // As a set, the names lose their order and duplicates. Going from A, B to B, C changes the
    // membership of A and C, while B stays as it was.
    QSet<QString> next(names.cbegin(), names.cend());
    const QSet<QString> before = std::exchange(m_applied, next);
    reportMembershipChanges(before, next, AppliedRole);
}

void PlaybookTagsModel::setCheckedNames(const QStringList& names)
{
    QSet<QString> next(names.cbegin(), names.cend());
    // Swapped in before the report, so a view that reads the role in answer gets the new state.
    const QSet<QString> before = std::exchange(m_checked, next);
    reportMembershipChanges(before, next, CheckedRole);
}
