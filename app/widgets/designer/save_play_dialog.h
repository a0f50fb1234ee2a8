#pragma once

#include <app/models/play_tag.h>
#include <app/widgets/app_dialog.h>

#include <QList>
#include <QPointer>

#include <optional>

class AppButton;
class FolderChoiceRow;
class PlayProvider;
class QLabel;
class RebuildingView;
class TagOrderRow;

// The dialog in which the designer commits the play being edited: "Save " and the kind word
// ("Play", "Formation" or "Defense"), the bold line "<kind>: <name>" ("Untitled" with no play
// loaded), then, except for a defense, the tags and the folders, and the actions "Cancel" and
// "Save".
//
// Tags: "Tags", the tag order as chips (applied ones marked; a click toggles, at most 5 applied;
// dragging or Ctrl+Left/Right reorders the global order at once), an "Add tag" button that opens
// the new-tag sheet (disabled with the tooltip "Max 5 tags" when 5 are applied) and "<n>/5
// applied". Folders: "Select a Play Group (optional):", then the flag or tackle folders (each with
// "<n> plays"; choosing the chosen one clears the choice) and "Create New Group", or the box "No
// play groups yet" with "Create Group". The dialog keeps its own copy of the tags (taken when it
// opens) and the folder choice (none at first); it shows the store's tag order and folders as they
// change.
//
// Save applies the tags and saves the play. A save already running writes the play as it stood when
// it began, so the dialog waits for it (closing the dialog meanwhile cancels) and then saves again. Only a save that wrote the play
// closes the dialog, files the play in the chosen folder (not waited for) and says "Play saved
// successfully" ("Formation saved successfully" for a formation) on green; a save that fails, or
// cannot run (no play, game mode), keeps the dialog open with "Couldn't save: " and the reason.
class SavePlayDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr QRgb kSuccessGreen = 0xFF4CAF50;

    SavePlayDialog(PlayProvider& provider, bool isFormation, bool isDefense, bool isTackle, QWidget* parent = nullptr);

    bool isFormation() const { return m_isFormation; }
    bool isDefense() const { return m_isDefense; }
    bool isTackle() const { return m_isTackle; }

    // The dialog's state: the applied tags and the chosen folder.
    const QList<PlayTag>& tags() const { return m_tags; }
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    bool isSaving() const { return m_saving; }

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

protected:
    // A new theme (also the one the dialog finds when it opens) recolours the texts.
    void changeEvent(QEvent* event) override;

private:
    void applyThemeColors();
    void onPlayChanged();
    void refresh();
    void updateTabOrder();
    QWidget* buildTagRow();
    QWidget* buildFolders();
    void toggleTag(int index);
    void chooseFolder(const QString& groupId);
    void setSaving(bool saving);
    void showError(const QString& reason);
    QCoro::Task<void> _addTag();
    QCoro::Task<void> createFolder();

    PlayProvider& m_provider;
    bool m_isFormation;
    bool m_isDefense;
    bool m_isTackle;
    QList<PlayTag> m_tags;
    std::optional<QString> m_selectedGroupId;
    bool m_saving = false;

    QLabel* m_nameLine = nullptr;
    RebuildingView* m_tagSection = nullptr;
    AppButton* m_addTag = nullptr;
    QLabel* m_applied = nullptr;
    RebuildingView* m_folderSection = nullptr;
    QLabel* m_error = nullptr;
    // Captions in the surface's text colour.
    QList<QLabel*> m_captions;
};
