#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/models/play.h>

#include <QList>
#include <QString>

#include <optional>

class SavePlayController;

// The answers to "Unsaved Changes": "Save", "Discard", or "Cancel" (also a dismissal).
enum class UnsavedChangesAnswer { save, discard, cancel };

// The defense stamp sheet: the mode's defenses (taken when the sheet opens), whether the open play
// has defenders (then "Clear Defense" is offered) and the defense stamped on it last.
struct DefenseStampPrompt {
    QList<Play> defenses;
    bool hasDefenders = false;
    std::optional<QString> stampedId;
};

// What the coach chose in the defense stamp sheet: "Clear Defense", or one of its defenses.
struct DefenseStampChoice {
    bool clear = false;
    QString defenseId;
};

// The designer's questions beyond confirmations and menus (PlayDesignerController's flows).
class PlayDesignerPrompts : public ScreenPrompts {
public:
    // The menus of the designer (CommandMenuPrompt::kind): the formation menu under its button
    // (anchorId "formationMenu"), and the context menu of a play of the wide layout's list, at the
    // pointer.
    static constexpr const char* kFormationMenu = "formationMenuPopup";
    static constexpr const char* kPlayContextMenu = "playContextMenu";

    virtual QCoro::Task<UnsavedChangesAnswer> askUnsavedChanges() = 0;
    // "Play Name", the field holding the current name, selected: the text as typed, or nothing when
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> askPlayName(QString currentName) = 0;
    // The save dialog over `save`, answered when the dialog has closed (saved or cancelled).
    virtual QCoro::Task<void> showSaveDialog(SavePlayController* save) = 0;
    // The field settings sheet of the open play; it changes the play through the controller while
    // it is open and answers when it is dismissed.
    virtual QCoro::Task<void> showFieldSettings() = 0;
    virtual QCoro::Task<std::optional<DefenseStampChoice>> chooseDefenseStamp(DefenseStampPrompt prompt) = 0;
};
