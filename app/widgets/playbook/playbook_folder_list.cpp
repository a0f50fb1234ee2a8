#include "playbook_folder_list.h"

#include <app/models/folder_look.h>
#include <app/models/list_reorder.h>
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

    connect(m_list, &HoldReorderListener::holdCompleted, this, [this](int index, QPoint globalPosition) {
        if (index >= 0 && index < m_groups.size()) {
            emit menuRequested(m_groups.at(index), globalPosition);
        }
    });
    connect(m_list, &HoldReorderListener::dragStarted, this, &PlaybookFolderList::dragStarted);
    connect(m_list, &HoldReorderListener::reordered, this, [this](int oldIndex, int newIndex) {
        m_groups = list_reorder::moved(m_groups, oldIndex, newIndex);
        QStringList ids;
        for (const PlayGroup& group : m_groups) {
            ids.append(group.id);
        }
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

void PlaybookFolderList::setFolders(const QList<PlayGroup>& orderedGroups, const std::optional<QString>& shownGroupId,
                                    bool editMode, const QSet<QString>& checkedGroupIds)
{
    m_groups = orderedGroups;
    m_editMode = editMode;
    QList<QWidget*> tiles;
    for (const PlayGroup& group : m_groups) {
        auto* tile = new FolderTile(group.id, group.name);
        const FolderLook look = FolderLook::forName(group.name);
        tile->setIcon(look.iconName, look.color);
        tile->setCount(group.playIds.size());
        tile->setSelectedFolder(shownGroupId == group.id);
        tile->setEditMode(editMode, checkedGroupIds.contains(group.id));
        const QString id = group.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] {
            if (m_editMode) {
                emit folderCheckToggled(id);
            } else {
                emit folderTapped(id);
            }
        });
        tiles.append(tile);
    }
    m_list->setItems(tiles);
    setVisible(!m_groups.isEmpty());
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
