#pragma once

#include <app/controllers/screen_prompts.h>

#include <QPointer>
#include <QWidget>

// The questions of a screen whose flows ask only for confirmations: each is an AppDialog over the
// screen ("Cancel" and the action). Such a screen opens no menus: chooseCommand answers nothing.
class ConfirmDialogPrompts : public ScreenPrompts {
public:
    explicit ConfirmDialogPrompts(QWidget* screen);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;

private:
    QPointer<QWidget> m_screen;
};
