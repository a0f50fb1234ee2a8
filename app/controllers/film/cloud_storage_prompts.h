#pragma once

#include <app/controllers/screen_prompts.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The cloud storage tab's questions beyond its menus: the delete question (its action keyed
// "storage-delete-confirm") and the rename dialog.
class CloudStoragePrompts : public ScreenPrompts {
public:
    // The menus (CommandMenuPrompt::kind): a film's row menu (anchorId: the video id) and the menu
    // beside the asset count.
    static constexpr const char* kRowMenu = "storageRowMenu";
    static constexpr const char* kStorageMenu = "storageMenu";

    // "Rename film": a field holding `currentTitle` (possibly empty) with `hint` shown while it is
    // empty. Answers the text as typed (possibly empty) on "Save" or Enter; nothing on "Cancel" or
    // a dismissal.
    virtual QCoro::Task<std::optional<QString>> askFilmTitle(QString currentTitle, QString hint) = 0;
    // The delete question; answers true for its action only.
    virtual QCoro::Task<bool> confirmDelete(ConfirmPrompt prompt) = 0;
};
