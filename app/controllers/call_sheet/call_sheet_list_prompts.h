#pragma once

#include <app/controllers/screen_prompts.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the call-sheet list asks of the coach: the delete question, a card's options
// (CommandMenuPrompt::kind kSheetOptions, anchorId the sheet id) and the new-sheet sheet.
class CallSheetListPrompts : public ScreenPrompts {
public:
    static constexpr const char* kSheetOptions = "callSheetOptions";

    // The new-sheet sheet for the team; the new sheet's id once created, nothing when closed
    // without one.
    virtual QCoro::Task<std::optional<QString>> newCallSheet(QString teamId) = 0;
};
