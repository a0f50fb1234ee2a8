/*
 * Puts the questions of the call-sheet editor on screen as coroutines that finish when the user
 * has answered. The screen and the menu button are held through QPointer, which turns null when
 * the widget is destroyed. confirm, editSlot, promptText and editColorKey test the screen first
 * and answer false or nullopt when it is gone, so a caller reads a vanished screen as a refusal.
 */
#include "call_sheet_editor_dialogs.h"

#include <app/screens/call_sheet/slot_edit_sheet.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/call_sheet/color_key_editor.h>
#include <app/widgets/command_binding.h>

#include <QLineEdit>

using namespace Qt::StringLiterals;

CallSheetEditorDialogs::CallSheetEditorDialogs(QWidget* screen, QWidget* menuAnchor)
    : m_screen(screen), m_menuAnchor(menuAnchor)
{
}

QCoro::Task<bool> CallSheetEditorDialogs::confirm(ConfirmPrompt prompt)
{
    if (!m_screen) {
        co_return false;
    }
    co_return co_await AppDialog::ask(m_screen, std::move(prompt));
}

QCoro::Task<QAction*> CallSheetEditorDialogs::chooseCommand(CommandMenuPrompt prompt)
{
    co_return co_await chooseFromMenu(m_screen, std::move(prompt), m_menuAnchor, {});
}

QCoro::Task<std::optional<call_sheet_edits::SlotEditResult>> CallSheetEditorDialogs::editSlot(
    std::optional<SlotEntry> entry, QList<ColorConcept> colorKey)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    co_return co_await SlotEditSheet::open(m_screen, std::move(entry), std::move(colorKey));
}

// An invalid answer gives nullopt, while a saved blank text gives an empty string, so callers can
// tell cancelling from clearing: "  Red zone " comes back as "Red zone", "   " as an engaged empty
// string.
QCoro::Task<std::optional<QString>> CallSheetEditorDialogs::promptText(QString title, QString initialText)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    auto* dialog = new AppDialog(title);
    dialog->setObjectName(u"promptTextDialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"promptTextField"_s);
    field->setText(initialText);
    field->lineEdit()->selectAll();
    dialog->setContent(field);
    dialog->setActionText(u"Save"_s);
    dialog->setResultProvider([field] { return QVariant(field->text().trimmed()); });
    const QVariant answer = co_await dialog->open(m_screen);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

QCoro::Task<std::optional<QList<ColorConcept>>> CallSheetEditorDialogs::editColorKey(QList<ColorConcept> colorKey)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    co_return co_await ColorKeyEditor::show(m_screen, std::move(colorKey));
}
