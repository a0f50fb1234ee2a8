#pragma once

#include <app/controllers/film/cloud_storage_prompts.h>

#include <QPointer>
#include <QWidget>

#include <functional>

// The cloud storage tab's questions as the kit's dialogs and menus over the tab: the delete
// question (an AppDialog "storageDeleteDialog" whose action is keyed "storage-delete-confirm"),
// the rename dialog ("renameFilmDialog": its field starts with the title and is focused; Enter or
// "Save" answers the text, empty included) and the menus (placed under `anchorFor`'s widget when
// it gives one, else at the prompt's point).
class CloudStorageDialogs : public CloudStoragePrompts {
public:
    using AnchorFor = std::function<QWidget*(const CommandMenuPrompt& prompt)>;

    CloudStorageDialogs(QWidget* tab, AnchorFor anchorFor);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> askFilmTitle(QString currentTitle, QString hint) override;
    QCoro::Task<bool> confirmDelete(ConfirmPrompt prompt) override;

private:
    QPointer<QWidget> m_tab;
    AnchorFor m_anchorFor;
};
