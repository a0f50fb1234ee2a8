#pragma once

#include <app/models/play_group.h>
#include <app/providers/mode_playbook.h>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QWidget;

// The playbook's folder operations as a coach starts them from the folder list: each asks in its
// dialog or sheet over the context's screen and then changes the folders of the given mode's
// playbook only through the store (not awaited; the list shows the result when the store's
// library changes). Every step after a wait checks that the context and the store still exist.
class FolderActions {
public:
    // The folder menu's choices.
    static constexpr const char* kEdit = "edit";
    static constexpr const char* kAdd = "add";
    static constexpr const char* kDelete = "delete";

    static QString deleteFolderMessage(const QString& folderName);
    static QString deleteFoldersMessage(qsizetype count);
    static QString allPlaysInFolderMessage();

    // The folder menu ("Edit Title", "Add Plays", a divider, "Delete" in the error colour), anchored
    // to the folder's tile when it is on screen, else at `pointer` (window coordinates). Answers the
    // choice, or an empty text when it is closed without one.
    static QCoro::Task<QString> showFolderMenu(QWidget* context, QPointer<QWidget> tile, QPoint pointerInWindow);
    // "New Folder" → a new folder with the name as typed.
    static QCoro::Task<void> createFolder(QWidget* context, ModePlaybook& playbook);
    // "Edit Folder Title" → the folder renamed to the trimmed name.
    static QCoro::Task<void> editFolderTitle(QWidget* context, ModePlaybook& playbook, PlayGroup group);
    // The Add Plays sheet of the folder, or the message "All plays are already in this folder" when
    // every play is in it → each checked play added to the folder, in checking order.
    static QCoro::Task<void> addPlays(QWidget* context, ModePlaybook& playbook, PlayGroup group);
    // "Delete Folder" → the folder moved to the trash; answers whether it was deleted.
    static QCoro::Task<bool> confirmDeleteFolder(QWidget* context, ModePlaybook& playbook, PlayGroup group);
    // "Delete Folders" for the checked folders → each moved to the trash, in checking order;
    // answers whether they were deleted.
    static QCoro::Task<bool> deleteFolders(QWidget* context, ModePlaybook& playbook, QStringList groupIds);
};
