#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/models/call_sheet/call_sheet_edits.h>
#include <app/models/call_sheet/color_concept.h>
#include <app/models/call_sheet/slot_entry.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the call-sheet editor asks of the coach; the screen answers with its sheets and dialogs,
// tests with fakes. Every answer may come after the screen is gone.
class CallSheetEditorPrompts : public ScreenPrompts {
public:
    // The editor's menu (CommandMenuPrompt::kind).
    static constexpr const char* kEditorMenu = "callSheetEditorMenu";

    // The slot sheet on `entry` (none: an empty slot) offering the concepts of `colorKey`; nothing
    // when it was dismissed.
    virtual QCoro::Task<std::optional<call_sheet_edits::SlotEditResult>> editSlot(std::optional<SlotEntry> entry,
                                                                                QList<ColorConcept> colorKey) = 0;
    // A dialog titled `title` with one field holding `initialText`; the text trimmed on "Save" or
    // Enter, nothing on "Cancel" or a dismissal.
    virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString initialText) = 0;
    // The colour-key editor on `colorKey`; the edited list on "Done", nothing when left otherwise.
    virtual QCoro::Task<std::optional<QList<ColorConcept>>> editColorKey(QList<ColorConcept> colorKey) = 0;
};
