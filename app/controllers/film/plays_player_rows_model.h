#pragma once

#include <app/models/film/play_row.h>

#include <QAbstractListModel>
#include <QList>

// The plays player's list: every row it was opened with, in playing order, the current one marked.
// The rows never change; a move repaints the two rows whose mark changed.
class PlaysPlayerRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // "plays-player-row-" + the row's index
        NameRole,                   // FilmCut::displayName with the row's number
        GameTitleRole,
        CurrentRole, // bool
    };

    explicit PlaysPlayerRowsModel(QList<PlayRow> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int current() const { return m_current; }
    void setCurrent(int row);

private:
    QList<PlayRow> m_rows;
    int m_current = -1;
};
