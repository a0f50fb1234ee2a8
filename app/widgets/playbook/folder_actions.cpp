/*
 * Runs the folder commands as coroutines: each puts a question to the user, suspends until it is
 * answered, and then passes the answer to the playbook by folder or play id. A question closed
 * without an answer ends the command with the playbook unchanged. The playbook's return values are
 * discarded, so a finished command means that the change was requested, not that its outcome is
 * known.
 */
#include "folder_actions.h"

#include <app/widgets/app_dialog.h>
#include <app/widgets/playbook/add_plays_sheet.h>
#include <app/widgets/playbook/folder_name_dialog.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/transient_message_host.h>

#include <QWidget>

using namespace Qt::StringLiterals;

// For a folder named Red Zone this gives: Delete "Red Zone"? Plays inside will not be deleted.
QString FolderActions::deleteFolderMessage(const QString& folderName)
{
    return u"Delete \""_s + folderName + u"\"? Plays inside will not be deleted."_s;
}

QString FolderActions::deleteFoldersMessage(qsizetype count)
{
    return u"Are you sure you want to delete "_s + QString::number(count) +
           u" folder(s)? The plays inside will not be deleted."_s;
}

QString FolderActions::allPlaysInFolderMessage()
{
    return u"All plays are already in this folder"_s;
}

QCoro::Task<QString> FolderActions::showFolderMenu(QWidget* context, QPointer<QWidget> tile, QPoint pointerInWindow)
{
    auto* menu = new PopupMenu();
    menu->setObjectName(u"folderMenu"_s);
    // Standard 48-pixel rows, corners of radius 12.
    menu->setLook(PopupMenu::Look{.cornerRadius = 12});
    // The ids are what the caller gets back and must compare with kEdit, kAdd and kDelete; the
    // texts can change freely.
    menu->addItem({.id = QString::fromLatin1(kEdit), .text = u"Edit Title"_s, .iconName = u"mode_edit_outline"_s});
    menu->addItem({.id = QString::fromLatin1(kAdd), .text = u"Add Plays"_s, .iconName = u"add_circle_outline"_s});
    menu->addItem({.id = QString::fromLatin1(kDelete),
                   .text = u"Delete"_s,
                   .iconName = u"delete"_s,
                   .destructive = true,
                   .separatorBefore = true});
    // The tile may have been destroyed or scrolled into hiding before the menu is built; the
    // QPointer is then null or the tile not visible, and the pointer position serves instead.
    if (tile && tile->isVisible()) {
        menu->setAnchor(tile);
    } else {
        menu->setPosition(pointerInWindow);
    }
    const QVariant chosen = co_await menu->open(context);
    co_return chosen.isValid() ? chosen.toString() : QString();
}

QCoro::Task<void> FolderActions::createFolder(QWidget* context, ModePlaybook& playbook)
{
    const std::optional<QString> name = co_await FolderNameDialog::askNewFolder(context);
    // A name that arrives here is not empty, because the dialog refuses to accept an empty one. It
    // may consist of blanks.
    if (name) {
        (void)playbook.createGroup(*name);
    }
}

// The group is taken by value, so the coroutine holds its own copy of the id and name while the
// dialog is open, whatever happens to the caller's object.
QCoro::Task<void> FolderActions::editFolderTitle(QWidget* context, ModePlaybook& playbook, PlayGroup group)
{
    const std::optional<QString> name = co_await FolderNameDialog::askFolderTitle(context, group.name);
    if (name) {
        (void)playbook.renameGroup(group.id, *name);
    }
}

QCoro::Task<void> FolderActions::addPlays(QWidget* context, ModePlaybook& playbook, PlayGroup group)
{
        const QList<Play> candidates = AddPlaysSheet::candidatesFor(playbook.plays(), group);
    // With nothing left to add, a short message takes the place of an empty sheet.
    if (candidates.isEmpty()) {
        TransientMessageHost::showFor(context, allPlaysInFolderMessage());
        co_return;
    }
    const std::optional<QStringList> chosen = co_await AddPlaysSheet::ask(context, candidates);
    if (!chosen) {
        co_return;
    }
    // The plays are added one by one in the order in which they were ticked.
    for (const QString& playId : *chosen) {
        (void)playbook.addToGroup(playId, group.id);
    }
}

QCoro::Task<bool> FolderActions::confirmDeleteFolder(QWidget* context, ModePlaybook& playbook, PlayGroup group)
{
    const bool confirmed =
        co_await AppDialog::ask(context, u"Delete Folder"_s, deleteFolderMessage(group.name), u"Delete"_s, true);
    if (!confirmed) {
        co_return false;
    }
    (void)playbook.deleteGroup(group.id);
    // True tells the caller that the user confirmed and the deletion was requested.
    co_return true;
}

// One confirmation covers the whole list, and its text gives the number of ids passed in. The list
// is a copy, so a selection cleared by the caller during the wait does not change what is deleted.
QCoro::Task<bool> FolderActions::deleteFolders(QWidget* context, ModePlaybook& playbook, QStringList groupIds)
{
    const bool confirmed = co_await AppDialog::ask(context, u"Delete Folders"_s, deleteFoldersMessage(groupIds.size()),
                                                   u"Delete"_s, true);
    if (!confirmed) {
        co_return false;
    }
    for (const QString& id : groupIds) {
        (void)playbook.deleteGroup(id);
    }
    co_return true;
}
