/*
 * Serves a fixed list of play rows to an item view and moves a "current" mark over it. The mark
 * starts at -1, so no row is current before the first setCurrent.
 */
#include <app/controllers/film/plays_player_rows_model.h>

using namespace Qt::StringLiterals;

PlaysPlayerRowsModel::PlaysPlayerRowsModel(QList<PlayRow> rows, QObject* parent)
    : QAbstractListModel(parent), m_rows(std::move(rows))
{
}

int PlaysPlayerRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PlaysPlayerRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const PlayRow& row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return QString(u"plays-player-row-"_s + QString::number(index.row()));
    case Qt::DisplayRole:
    case NameRole:
        return row.name();
    case GameTitleRole:
        return row.game.title();
    case CurrentRole:
        return index.row() == m_current;
    default:
        return {};
    }
}

void PlaysPlayerRowsModel::setCurrent(int row)
{
    if (row == m_current) {
        return;
    }
    const int previous = m_current;
    m_current = row;
    // Either end of the move can lie outside the list: a first move from -1 to 0 repaints row 0
    // alone.
    for (const int changed : {previous, row}) {
        if (changed >= 0 && changed < m_rows.size()) {
            emit dataChanged(index(changed), index(changed), {CurrentRole});
        }
    }
}
