/*
 * Turns the list of games into picker rows, with a fixed "All games" row at 0 and game i at row i
 * + 1. The model stores just id and title, and compares those to decide whether an update needs a
 * reset. rowOf() and gameAt() convert between rows and game ids with the same offset of one.
 */
#include "plays_game_picker_model.h"

using namespace Qt::StringLiterals;

PlaysGamePickerModel::PlaysGamePickerModel(QObject* parent) : QAbstractListModel(parent) {}

void PlaysGamePickerModel::setGames(const QList<Game>& games)
{
    QList<Entry> entries;
    entries.reserve(games.size());
    for (const Game& game : games) {
        entries.append(Entry{game.id, game.title()});
    }
    // Without this early return each update would reset the model, even when nothing the picker
    // shows had changed.
    if (entries == m_games) {
        return;
    }
    beginResetModel();
    m_games = std::move(entries);
    endResetModel();
}

int PlaysGamePickerModel::rowCount(const QModelIndex& parent) const
{
    // Three games give four rows. A valid parent has no children, as the list is flat.
    return parent.isValid() ? 0 : int(m_games.size()) + 1;
}

QVariant PlaysGamePickerModel::data(const QModelIndex& index, int role) const
{
    // A row equal to the number of games is valid, being the last game: with three games, row 3
    // reads m_games.at(2).
    if (!index.isValid() || index.row() < 0 || index.row() > m_games.size()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row == 0 ? u"All games"_s : m_games.at(row - 1).title;
    case GameIdRole:
        // "All games" has an invalid QVariant as its id, which keeps it distinct from every listed
        // game.
        return row == 0 ? QVariant() : QVariant(m_games.at(row - 1).id);
    default:
        return {};
    }
}

int PlaysGamePickerModel::rowOf(const std::optional<QString>& gameId) const
{
    if (!gameId) {
        return 0;
    }
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        if (m_games.at(i).id == *gameId) {
            return int(i) + 1;
        }
    }
    return 0;
}

std::optional<QString> PlaysGamePickerModel::gameAt(int row) const
{
    if (row <= 0 || row > m_games.size()) {
        return std::nullopt;
    }
    return m_games.at(row - 1).id;
}
