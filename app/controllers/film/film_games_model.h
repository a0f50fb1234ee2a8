#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/film/game.h>

#include <QHash>
#include <QObject>

// The games of a film room's grid, newest first, keyed by game id: the title (Qt::DisplayRole)
// and the small line of week and season under it.
class FilmGamesModel : public KeyedListModel<Game> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
    };

    explicit FilmGamesModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
