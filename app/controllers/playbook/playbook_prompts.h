#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/models/play.h>
#include <app/models/play_group.h>

#include <QStringList>

// The playbook screens' questions beyond confirmations and menus.
class PlaybookPrompts : public ScreenPrompts {
public:
    // The menus and sheets of the playbook screens (CommandMenuPrompt::kind).
    static constexpr const char* kOverflowMenu = "overflowMenu";
    static constexpr const char* kCreateNewSheet = "createNewSheet";
    static constexpr const char* kPlayContextMenu = "playContextMenu";
    static constexpr const char* kPlayOptionsSheet = "playOptionsSheet";
    static constexpr const char* kFolderMenu = "folderMenu";

    // "Add to Folder": the folders in stored order, each marked when it holds the play; answers the
    // folder picked (to add the play to, or take it out of), or nothing.
    virtual QCoro::Task<std::optional<QString>> chooseFolderFor(Play play, QList<PlayGroup> groups) = 0;
    // "New Folder": the name typed, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askNewFolderName() = 0;
    // "Edit Folder Title": the trimmed new name, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askFolderTitle(QString currentName) = 0;
    // "Add Plays": the plays checked, in checking order, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> choosePlaysToAdd(QList<Play> candidates) = 0;
    // The folder drawer of the narrow layout: the coach's choice there runs the controller's
    // commands and calls (All Plays, a folder, New Folder, ...) before it answers.
    virtual QCoro::Task<void> showFolderDrawer() = 0;
};
