#pragma once

#include <app/models/play_tag.h>
#include <app/widgets/app_dialog.h>

#include <QList>
#include <QPointer>

#include <optional>

class AppButton;
class FolderChoiceRow;
class QLabel;
class RebuildingView;
class SavePlayController;
class TagOrderRow;

// The dialog in which the designer commits the play being edited: "Save " and the kind word
// ("Play", "Formation" or "Defense"), the bold line "<kind>: <name>" ("Untitled" with no play
// loaded), then, except for a defense, the tags and the folders, and the actions "Cancel" and
// "Save".
//
// The dialog shows a SavePlayController and hands it what the coach does; the controller keeps the
// applied tags and the folder chosen, and saves.
//
// Tags: "Tags", the tag order as chips (applied ones marked; a click toggles, at most 5 applied;
// dragging or Ctrl+Left/Right reorders the global order at once), an "Add tag" button that opens
// the new-tag sheet (disabled with the tooltip "Max 5 tags" when 5 are applied) and "<n>/5
// applied". Folders: "Select a Play Group (optional):", then the folders of the designer's mode
// (each with "<n> plays"; choosing the chosen one clears the choice) and "Create New Group", or the
// box "No play groups yet" with "Create Group". It shows the tag order and folders as they change.
//
// Save saves the play (see SavePlayController; closing the dialog while it waits for another save
// cancels). Only a save that wrote the play closes the dialog and says "Play saved successfully"
// ("Formation saved successfully" for a formation) on green; a save that fails, or cannot run (no
// play, game mode), keeps the dialog open with "Couldn't save: " and the reason.
class SavePlayDialog : public AppDialog {
    Q_OBJECT
public:
    explicit SavePlayDialog(SavePlayController& controller, QWidget* parent = nullptr);

    bool isFormation() const;
    bool isDefense() const;

    // The dialog's state: the applied tags and the chosen folder.
    const QList<PlayTag>& tags() const;
    const std::optional<QString>& selectedGroupId() const;
    bool isSaving() const;

    QLabel* nameLine() const { return m_nameLine; }
    AppButton* addTagButton() const { return m_addTag; }
    QLabel* appliedLabel() const { return m_applied; }
    QLabel* errorLabel() const { return m_error; }
    // The chip row, or null when the tag order is empty (or for a defense).
    TagOrderRow* tagRow() const;
    // The folder rows shown, "Create New Group" last; empty when the box for no folders shows.
    QList<FolderChoiceRow*> folderRows() const;
    // The "Create Group" button of the box shown when there are no folders, else null.
    AppButton* createGroupButton() const;

    // Save: see above.
    QCoro::Task<void> save();

    SavePlayController* controller() const;

protected:
    // A new theme (also the one the dialog finds when it opens) recolours the texts.
    void changeEvent(QEvent* event) override;

private:
    void applyThemeColors();
    void refresh();
    void updateTabOrder();
    QWidget* buildTagRow();
    QWidget* buildFolders();
    QCoro::Task<void> _addTag();
    QCoro::Task<void> createFolder();

    QPointer<SavePlayController> m_save;

    QLabel* m_nameLine = nullptr;
    RebuildingView* m_tagSection = nullptr;
    AppButton* m_addTag = nullptr;
    QLabel* m_applied = nullptr;
    RebuildingView* m_folderSection = nullptr;
    QLabel* m_error = nullptr;
    // Captions in the surface's text colour.
    QList<QLabel*> m_captions;
};
