/*
 * Serves plays as list rows keyed by id, with a selected mark looked up in a separate id set on
 * each read. Replacing that set changes the marks without touching the plays.
 */
#include "playbook_plays_model.h"

PlaybookPlaysModel::PlaybookPlaysModel(QObject* parent)
    : KeyedListModel<Play>([](const Play& play) { return play.id; }, std::equal_to<Play>(), parent)
{
}

QVariant PlaybookPlaysModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, which the upper bound alone would let through to at().
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Play& play = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return play.name;
    case IdRole:
        return play.id;
    case SelectedRole:
        return m_selected.contains(play.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaybookPlaysModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {SelectedRole, "selected"}};
}

bool PlaybookPlaysModel::isSelected(int row) const
{
    return m_selected.contains(at(row).id);
}

void PlaybookPlaysModel::setSelectedIds(const QStringList& ids)
{
    // Repeated ids collapse here. Going from a, b to b, c, data() already answers for b, c when
    // the report runs.
    QSet<QString> next(ids.cbegin(), ids.cend());
    const QSet<QString> before = std::exchange(m_selected, next);
    reportMembershipChanges(before, next, SelectedRole);
}
