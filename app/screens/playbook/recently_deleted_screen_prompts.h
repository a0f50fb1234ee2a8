#pragma once

#include <app/controllers/playbook/recently_deleted_prompts.h>

#include <QPointer>
#include <QWidget>

// The trash screen's dialogs, over the screen: the questions of RecentlyDeletedController's flows.
class RecentlyDeletedScreenPrompts : public RecentlyDeletedPrompts {
public:
    explicit RecentlyDeletedScreenPrompts(QWidget* screen);

    QCoro::Task<bool> confirmWhileWriting(QString kind, ConfirmPrompt prompt,
                                          std::function<QCoro::Task<bool>()> write) override;

private:
    QPointer<QWidget> m_screen;
};
