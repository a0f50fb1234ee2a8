#pragma once

#include <app/models/play_group.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FolderTile;
class PlaybookFoldersModel;
class HoldReorderListener;
#include <app/utils/timer_source.h>

// The sidebar's folder list: one FolderTile per row of its model (PlaybookFoldersModel: the folders
// in the coach's saved order), each with its look, count, the shown-folder highlight and, in edit
// mode, its check box. Tiles follow the model row by row: a new folder gets a tile, a gone one
// loses it, a moved one moves, and a changed one is updated in place. Holding a folder lifts it after
// 500 ms; held still for 1 s it asks for the folder menu (menuRequested) and can then be dragged;
// the drop reports the ids of all folders in their new order (orderChanged). Works in and out of
// edit mode. Nothing is shown when there are no folders.
class PlaybookFolderList : public QWidget {
    Q_OBJECT
public:
    explicit PlaybookFolderList(QWidget* parent = nullptr);

    void setModel(PlaybookFoldersModel* model);
    void setEditMode(bool editMode);
    // The folders as the list shows them now.
    QList<PlayGroup> folders() const;
    FolderTile* tileFor(const QString& groupId) const;
    HoldReorderListener* reorderList() const { return m_list; }
    // Whether a move during the hold drags the folder at once (else it ends the hold, and the drag
    // needs the full hold first).
    void setDragStartsAtOnce(bool atOnce);
    // Replaces the timer of the hold (tests drive a manual one).
    void setTimerSource(std::unique_ptr<TimerSource> timer);

signals:
    // A tap outside edit mode: show the folder.
    void folderTapped(const QString& groupId);
    // A tap or a check-box change in edit mode.
    void folderCheckToggled(const QString& groupId);
    // A hold of one second: open the folder menu for it (the tile has settled).
    void menuRequested(const PlayGroup& group, QPoint globalPosition);
    // The held folder started moving: a menu opened for the hold should close.
    void dragStarted();
    // A drop: the ids of all folders in the new order.
    void orderChanged(const QStringList& groupIds);

private:
    // Puts a tile for every row in the model's order, reusing the tiles of folders still listed.
    void syncTiles();
    void updateTile(FolderTile* tile, int row) const;
    FolderTile* makeTile(const QString& groupId);

    QPointer<PlaybookFoldersModel> m_model;
    HoldReorderListener* m_list = nullptr;
    bool m_editMode = false;
};
