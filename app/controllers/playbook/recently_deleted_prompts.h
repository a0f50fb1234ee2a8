#pragma once

#include <app/controllers/screen_prompts.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// The trash screen's questions: confirmations that stay open while the confirmed change is written.
class RecentlyDeletedPrompts {
public:
    // The dialogs (the `kind` of confirmWhileWriting).
    static constexpr const char* kPermanentDeleteDialog = "permanentDeleteDialog";
    static constexpr const char* kEmptyTrashDialog = "emptyTrashDialog";

    virtual ~RecentlyDeletedPrompts() = default;

    // Asks; on the action the dialog stays open, its action busy, while `write` runs. `write`
    // answers true when the change is stored (the dialog closes) or false when it failed (the flow
    // has shown why; the dialog stays for another try or Cancel). Answers true once a write was
    // stored and the dialog closed; false for Cancel or a dismissal, even while a write still runs.
    virtual QCoro::Task<bool> confirmWhileWriting(QString kind, ConfirmPrompt prompt,
                                                  std::function<QCoro::Task<bool>()> write) = 0;
};
