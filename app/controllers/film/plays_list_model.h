#pragma once

#include <app/models/film/play_row.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

// The plays browser's list: the visible rows with a game header above the first row of each run
// of a game. Headers are not selectable. The model is replaced whole (one reset) whenever the
// visible rows change; a change of tag labels only repaints.
class PlaysListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "header" or "row"
        KeyRole,                     // "plays-game-header-" + game id, or "plays-row-" + cut id
        CutIdRole,
        TimeRole,
        SideChipRole,
        DownChipRole,
        TagChipsRole,
        VisibleIndexRole, // a row's index among the visible rows; -1 for a header
    };

    struct Entry {
        bool header = false;
        // The row's index in the visible rows (a header: the index of the row under it).
        int visibleIndex = 0;
    };

    explicit PlaysListModel(QObject* parent = nullptr);

    // Replaces the rows (one reset).
    void setRows(const QList<PlayRow>* rows, const QHash<QString, QString>* tagLabels);
    // The tag labels changed: every row repaints.
    void labelsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Entry& entry(int row) const { return m_entries.at(row); }

private:
    const QList<PlayRow>* m_rows = nullptr;
    const QHash<QString, QString>* m_labels = nullptr;
    QList<Entry> m_entries;
};
