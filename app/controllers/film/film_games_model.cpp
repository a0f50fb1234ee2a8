/*
 * Serves games as list rows: the base class holds them keyed by id, and the code here turns a row
 * and a role into the text the view draws.
 */
#include "film_games_model.h"

#include <app/models/film/film_room_texts.h>

using namespace Qt::StringLiterals;

namespace {

// Given to the base class to compare two games, so a field newly drawn by data() has to be
// compared here too.
bool sameGameCard(const Game& a, const Game& b)
{
    return a.id == b.id && a.opponent == b.opponent && a.week == b.week && a.season == b.season;
}

} // namespace

FilmGamesModel::FilmGamesModel(QObject* parent)
    : KeyedListModel<Game>([](const Game& game) { return game.id; }, sameGameCard, parent)
{
}

QVariant FilmGamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Game& game = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return game.title();
    case IdRole:
        return game.id;
    case SubtitleRole:
        return film_room_texts::gameCardSubtitle(game);
    default:
        return {};
    }
}

QHash<int, QByteArray> FilmGamesModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"}, {IdRole, "gameId"}, {SubtitleRole, "subtitle"}};
}
