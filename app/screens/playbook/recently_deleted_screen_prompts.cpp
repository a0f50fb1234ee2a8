#include "recently_deleted_screen_prompts.h"

#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/view_task.h>

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Keeps the dialog's action busy while the change is written, then closes the dialog when it was
// stored, or lets the coach try again or cancel when it was not; a dialog closed meanwhile stays
// closed.
QCoro::Task<void> finishWhenWritten(QPointer<AppDialog> dialog, QCoro::Task<bool> write)
{
    if (dialog) {
        dialog->actionButton()->setBusy(true);
    }
    const bool written = co_await std::move(write);
    if (!dialog || dialog->isLeaving()) {
        co_return;
    }
    if (written) {
        dialog->finish(true);
    } else {
        dialog->actionButton()->setBusy(false);
    }
}

} // namespace

RecentlyDeletedScreenPrompts::RecentlyDeletedScreenPrompts(QWidget* screen) : m_screen(screen) {}

QCoro::Task<bool> RecentlyDeletedScreenPrompts::confirmWhileWriting(QString kind, ConfirmPrompt prompt,
                                                                    std::function<QCoro::Task<bool>()> write)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return false;
    }
    auto* dialog = new AppDialog(prompt.title, prompt.message);
    dialog->setObjectName(kind);
    dialog->setActionText(prompt.actionText);
    dialog->setDestructive(prompt.destructive);
    QPointer<AppDialog> dialogRef(dialog);
    dialog->setAcceptGuard([screen, dialogRef, write] {
        if (screen && dialogRef && !dialogRef->actionButton()->isBusy()) {
            // The write reports its own failure; this text only covers what it cannot catch.
            detachViewTask(screen.data(), finishWhenWritten(dialogRef, write()), u"Couldn't delete: "_s);
        }
        // The dialog stays open until the change is written.
        return false;
    });
    const QVariant answer = co_await dialog->open(screen);
    co_return answer.isValid();
}
