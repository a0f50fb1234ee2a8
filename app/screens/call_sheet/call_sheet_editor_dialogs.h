#pragma once

#include <app/controllers/call_sheet/call_sheet_editor_prompts.h>

#include <QPointer>
#include <QWidget>

// The call-sheet editor's questions as the screen asks them: the menu under the app bar's menu
// button, the slot sheet, the text prompt ("Cancel" and "Save"; Enter saves) and the colour-key
// editor page.
class CallSheetEditorDialogs : public CallSheetEditorPrompts {
public:
    CallSheetEditorDialogs(QWidget* screen, QWidget* menuAnchor);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<call_sheet_edits::SlotEditResult>> editSlot(std::optional<SlotEntry> entry,
                                                                        QList<ColorConcept> colorKey) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString initialText) override;
    QCoro::Task<std::optional<QList<ColorConcept>>> editColorKey(QList<ColorConcept> colorKey) override;

private:
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_menuAnchor;
};
