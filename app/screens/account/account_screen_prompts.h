#pragma once

#include <app/controllers/account/account_prompts.h>
#include <app/widgets/confirm_dialog_prompts.h>

#include <QPointer>

class AccountController;
class QWidget;

// The account page's dialogs and sheets, over the page they belong to, in its dark look: the
// questions of AccountController's flows.
class AccountScreenPrompts : public AccountPrompts {
public:
    AccountScreenPrompts(QWidget* screen, AccountController* controller);

    // Confirmations are the kit's dialogs; the page lists no menu of commands.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<QAction*> chooseLinkMethod(CommandMenuPrompt prompt) override;
    QCoro::Task<void> showLinkEmailDialog() override;
    QCoro::Task<std::optional<QString>> askPassword(QString email) override;
    QCoro::Task<bool> joinTeam() override;

private:
    QPointer<QWidget> m_screen;
    QPointer<AccountController> m_controller;
    ConfirmDialogPrompts m_confirmations;
};
