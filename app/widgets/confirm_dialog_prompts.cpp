/*
 * Passes a screen's yes-or-no questions to AppDialog, and answers no once the screen, held by a
 * weak pointer, is gone.
 */
#include "confirm_dialog_prompts.h"

#include <app/widgets/app_dialog.h>

ConfirmDialogPrompts::ConfirmDialogPrompts(QWidget* screen) : m_screen(screen) {}

QCoro::Task<bool> ConfirmDialogPrompts::confirm(ConfirmPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return false;
    }
    co_return co_await AppDialog::ask(screen, std::move(prompt));
}

QCoro::Task<QAction*> ConfirmDialogPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    Q_UNUSED(prompt)
    co_return nullptr;
}
