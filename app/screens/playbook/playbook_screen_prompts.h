#pragma once

#include <app/controllers/playbook/playbook_prompts.h>

#include <QPointer>

#include <functional>

class PlaybookController;
class QWidget;

// The playbook screens' dialogs, menus and sheets, over the screen they belong to: the questions
// of PlaybookController's flows. Menus are placed where the screen says (`anchorFor`: the button
// or tile a menu hangs from, or null to place it at the pointer).
class PlaybookScreenPrompts : public PlaybookPrompts {
public:
    using AnchorFor = std::function<QWidget*(const CommandMenuPrompt& prompt)>;

    PlaybookScreenPrompts(QWidget* screen, PlaybookController* controller, AnchorFor anchorFor);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> chooseFolderFor(Play play, QList<PlayGroup> groups) override;
    QCoro::Task<std::optional<QString>> askNewFolderName() override;
    QCoro::Task<std::optional<QString>> askFolderTitle(QString currentName) override;
    QCoro::Task<std::optional<QStringList>> choosePlaysToAdd(QList<Play> candidates) override;
    QCoro::Task<void> showFolderDrawer() override;

private:
    QCoro::Task<QAction*> _chooseFromMenu(CommandMenuPrompt prompt);
    QCoro::Task<QAction*> _chooseFromSheet(CommandMenuPrompt prompt);

    QPointer<QWidget> m_screen;
    QPointer<PlaybookController> m_controller;
    AnchorFor m_anchorFor;
};
