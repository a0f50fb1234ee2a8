#pragma once

#include <app/models/film/game.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// The plays tab's game picker as a list: "All games" first (no game), then one entry per game in
// the order of the games stream, labelled by Game::title. Its rows change only when a game's
// identifier or title does, so that an open picker keeps its place while other fields change.
class PlaysGamePickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { GameIdRole = Qt::UserRole + 1 };

    explicit PlaysGamePickerModel(QObject* parent = nullptr);

    void setGames(const QList<Game>& games);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The row of the chosen game (0, "All games", for none or for a game not listed).
    int rowOf(const std::optional<QString>& gameId) const;
    // The game of a row; none for "All games" or a row out of range.
    std::optional<QString> gameAt(int row) const;

private:
    struct Entry {
        QString id;
        QString title;
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> m_games;
};
