#pragma once

#include <app/controllers/account/account_prompts.h>

#include <QPointer>

class AccountController;
class QWidget;

// The account page's dialogs and sheets, over the page they belong to, in its dark look: the
// questions of AccountController's flows.
class AccountScreenPrompts : public AccountPrompts {
public:
    AccountScreenPrompts(QWidget* screen, AccountController* controller);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    // The page lists no menu of commands.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<QAction*> chooseLinkMethod(CommandMenuPrompt prompt) override;
    QCoro::Task<void> showLinkEmailDialog() override;
    QCoro::Task<std::optional<QString>> askPassword(QString email) override;
    QCoro::Task<bool> joinTeam() override;

private:
    QPointer<QWidget> m_screen;
    QPointer<AccountController> m_controller;
};
