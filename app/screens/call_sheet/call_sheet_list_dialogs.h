#pragma once

#include <app/controllers/call_sheet/call_sheet_list_prompts.h>

#include <QPointer>
#include <QWidget>

#include <memory>

class CallSheetService;

// The call-sheet list's questions as the screen asks them: the delete dialog, a card's options as
// a bottom sheet (rows "duplicate" and "delete"), and the new-sheet sheet.
class CallSheetListDialogs : public CallSheetListPrompts {
public:
    CallSheetListDialogs(QWidget* screen, QString mode, std::shared_ptr<CallSheetService> service);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> newCallSheet(QString teamId) override;

private:
    QPointer<QWidget> m_screen;
    QString m_mode;
    std::shared_ptr<CallSheetService> m_service;
};
