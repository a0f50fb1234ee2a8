/*
 * Keeps a column of folder tiles in step with a model and turns gestures on them into signals.
 * Structural model changes run syncTiles, which reuses tiles by folder id and gives the ordered
 * list to the HoldReorderListener; data changes and edit mode update tiles in place. The
 * listener's items are the one record of the tiles, so lookups and order are read from there. A
 * drop is announced to the owner and not written to the model here.
 */
#include "playbook_folder_list.h"

#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/models/folder_look.h>
#include <app/widgets/hold_reorder_listener.h>
#include <app/widgets/playbook/folder_tile.h>

#include <QVBoxLayout>

PlaybookFolderList::PlaybookFolderList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("folderList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new HoldReorderListener(this);
    column->addWidget(m_list);
    // Stays hidden until syncTiles finds at least one row.
    setVisible(false);

    connect(m_list, &HoldReorderListener::holdCompleted, this, [this](int index, QPoint globalPosition) {
        // The index comes from the tiles, so it is checked against the model, which may be gone or
        // shorter by now.
        if (m_model && index >= 0 && index < m_model->rowCount()) {
            emit menuRequested(m_model->at(index), globalPosition);
        }
    });
    connect(m_list, &HoldReorderListener::dragStarted, this, &PlaybookFolderList::dragStarted);
    connect(m_list, &HoldReorderListener::reordered, this, [this](int oldIndex, int newIndex) {
        // The listener has moved the tile already; the ids in their new order go to the owner,
        // and the model's answer (the new order, or the old one again) places the tiles for good.
        QStringList ids;
        // The items are set from syncTiles alone, whose tiles come from makeTile, so the cast to
        // FolderTile holds.
        for (QWidget* item : m_list->items()) {
            ids.append(static_cast<FolderTile*>(item)->groupId());
        }
        Q_UNUSED(oldIndex)
        Q_UNUSED(newIndex)
        emit orderChanged(ids);
    });
}

void PlaybookFolderList::setDragStartsAtOnce(bool atOnce)
{
    m_list->setDragStart(atOnce ? HoldReorderListener::DragStart::atOnce : HoldReorderListener::DragStart::afterHold);
}

void PlaybookFolderList::setTimerSource(std::unique_ptr<TimerSource> timer)
{
    m_list->setTimerSource(std::move(timer));
}

void PlaybookFolderList::setModel(PlaybookFoldersModel* model)
{
    // Otherwise the former model's signals would go on updating tiles from the new model's rows.
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { syncTiles(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { syncTiles(); });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { syncTiles(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { syncTiles(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { syncTiles(); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    // Tiles are found by id and not by position, because after a drop the tile
                    // order can differ from the model's until the model answers.
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                        if (FolderTile* tile = tileFor(m_model->at(row).id)) {
                            updateTile(tile, row);
                        }
                    }
                });
    }
    syncTiles();
}

void PlaybookFolderList::setEditMode(bool editMode)
{
    if (editMode == m_editMode) {
        return;
    }
    m_editMode = editMode;
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        if (FolderTile* tile = tileFor(m_model->at(row).id)) {
            updateTile(tile, row);
        }
    }
}

QList<PlayGroup> PlaybookFolderList::folders() const
{
    QList<PlayGroup> shown;
    for (QWidget* item : m_list->items()) {
        const QString id = static_cast<FolderTile*>(item)->groupId();
        // The order is that of the tiles, so a drop shows here before the model has taken it over.
        // A tile whose folder the model no longer has gets row -1 and is skipped.
        const int row = m_model ? m_model->rowOf(id) : -1;
        if (row >= 0) {
            shown.append(m_model->at(row));
        }
    }
    return shown;
}

FolderTile* PlaybookFolderList::makeTile(const QString& groupId)
{
    auto* tile = new FolderTile(groupId, QString());
    // The mode is read at the time of the click, so switching edit mode needs no new connections.
    connect(tile, &QAbstractButton::clicked, this, [this, groupId] {
        if (m_editMode) {
            emit folderCheckToggled(groupId);
        } else {
            emit folderTapped(groupId);
        }
    });
    return tile;
}

void PlaybookFolderList::updateTile(FolderTile* tile, int row) const
{
    const PlayGroup& group = m_model->at(row);
    tile->setName(group.name);
    // The look is derived from the name, so a rename can change the icon and colour too.
    const FolderLook look = FolderLook::forName(group.name);
    tile->setIcon(look.iconName, look.color);
    tile->setCount(group.playIds.size());
    tile->setSelectedFolder(m_model->isShown(row));
    tile->setEditMode(m_editMode, m_model->isChecked(row));
}

void PlaybookFolderList::syncTiles()
{
    const int count = m_model ? m_model->rowCount() : 0;
    QList<QWidget*> tiles;
    tiles.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QString& id = m_model->at(row).id;
        // Reusing the tile of a known id keeps its widget and connections; one is created just for
        // an id that has none.
        FolderTile* tile = tileFor(id);
        if (tile == nullptr) {
            tile = makeTile(id);
        }
        updateTile(tile, row);
        tiles.append(tile);
    }
    // The lists are compared by tile pointer and order. If the model accepts a drop, the tiles
    // already match and are left alone; if it answers with the old order, the lists differ and
    // setItems puts the tiles back.
    if (tiles != m_list->items()) {
        m_list->setItems(tiles);
    }
    setVisible(count > 0);
    updateGeometry();
}

FolderTile* PlaybookFolderList::tileFor(const QString& groupId) const
{
    for (QWidget* item : m_list->items()) {
        auto* tile = static_cast<FolderTile*>(item);
        if (tile->groupId() == groupId) {
            return tile;
        }
    }
    return nullptr;
}
