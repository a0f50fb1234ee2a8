#pragma once

#include <app/controllers/designer/play_designer_prompts.h>

#include <QPointer>

class PlayDesignerController;
class QWidget;

// The designer's dialogs, menus and sheets over its screen: the questions of
// PlayDesignerController's flows. The formation menu hangs under the screen's "formationMenu"
// control; a list play's menu opens at the pointer.
class PlayDesignerScreenPrompts : public PlayDesignerPrompts {
public:
    PlayDesignerScreenPrompts(QWidget* screen, PlayDesignerController* controller);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<UnsavedChangesAnswer> askUnsavedChanges() override;
    QCoro::Task<std::optional<QString>> askPlayName(QString currentName) override;
    QCoro::Task<void> showSaveDialog(SavePlayController* save) override;
    QCoro::Task<void> showFieldSettings() override;
    QCoro::Task<std::optional<DefenseStampChoice>> chooseDefenseStamp(DefenseStampPrompt prompt) override;

private:
    QPointer<QWidget> m_screen;
    QPointer<PlayDesignerController> m_controller;
};
