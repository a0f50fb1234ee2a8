/*
 * Serves plays to views along with a mark that is kept by id beside the list, so changing marks
 * leaves the items untouched.
 */
#include "marked_plays_model.h"

#include <functional>
#include <utility>

MarkedPlaysModel::MarkedPlaysModel(QByteArray markedRoleName, QObject* parent)
    : KeyedListModel<Play>([](const Play& play) { return play.id; }, std::equal_to<Play>(), parent),
      m_markedRoleName(std::move(markedRoleName))
{
}

QVariant MarkedPlaysModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Play& play = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return play.name;
    case IdRole:
        return play.id;
    case MarkedRole:
        return m_marked.contains(play.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkedPlaysModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {MarkedRole, m_markedRoleName}};
}

bool MarkedPlaysModel::isMarked(int row) const
{
    return m_marked.contains(at(row).id);
}

void MarkedPlaysModel::setMarkedIds(QSet<QString> ids)
{
    // The new marks are in place before any row is reported, since views answer dataChanged by
    // calling data(), which reads m_marked. Going from {a, b} to {b, c} reports a and c, not b.
    const QSet<QString> before = std::exchange(m_marked, std::move(ids));
    reportMembershipChanges(before, m_marked, MarkedRole);
}
