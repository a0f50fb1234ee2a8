/*
 * Puts the questions of the call-sheet list on screen and hands back the answers, with confirm and
 * newCallSheet taking a destroyed screen as a refusal.
 */
#include "call_sheet_list_dialogs.h"

#include <app/screens/call_sheet/new_call_sheet_sheet.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/command_binding.h>

using namespace Qt::StringLiterals;

CallSheetListDialogs::CallSheetListDialogs(QWidget* screen, QString mode, std::shared_ptr<CallSheetService> service)
    : m_screen(screen), m_mode(std::move(mode)), m_service(std::move(service))
{
}

QCoro::Task<bool> CallSheetListDialogs::confirm(ConfirmPrompt prompt)
{
    if (!m_screen) {
        co_return false;
    }
    co_return co_await AppDialog::ask(m_screen, std::move(prompt));
}

QCoro::Task<QAction*> CallSheetListDialogs::chooseCommand(CommandMenuPrompt prompt)
{
    co_return co_await chooseFromSheet(m_screen, std::move(prompt));
}

QCoro::Task<std::optional<QString>> CallSheetListDialogs::newCallSheet(QString teamId)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    // The mode and the service are copied, not moved, since the same object can be asked for
    // another new sheet.
    co_return co_await NewCallSheetSheet::open(m_screen, std::move(teamId), m_mode, m_service);
}
