#pragma once

#include <QPointer>
#include <QWidget>

class AppButton;
class PlaybookController;
class PlaybookFolderList;
class PlaybookListTile;
class QLabel;
class QScrollArea;

// The wide playbook layout's sidebar (280 pixels): the heading "Folders", in edit mode with checked
// folders the bar "N selected" with "Delete", and a scrolling list of All Plays (with its count),
// the entries Formations, Defenses, Game Mode, Call Sheets and Film Room, the folders in the
// coach's order (PlaybookFolderList) and "New Folder". Every entry is bound to its controller's
// command; the folders follow the controller's folders model; the rest follows stateChanged(). A
// folder just made with "New Folder" takes the keyboard focus (scrolled into view).
class PlaybookSidebar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybookSidebar(PlaybookController* controller, QWidget* parent = nullptr);

    PlaybookFolderList* folderList() const { return m_folders; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyThemeColors();
    void focusFolder(const QString& groupId);

    QPointer<PlaybookController> m_controller;
    QWidget* m_deletionBar = nullptr;
    QLabel* m_deletionCount = nullptr;
    AppButton* m_deletionButton = nullptr;
    PlaybookListTile* m_allPlays = nullptr;
    QScrollArea* m_scroll = nullptr;
    PlaybookFolderList* m_folders = nullptr;
    QWidget* m_foldersDivider = nullptr;
    PlaybookListTile* m_newFolder = nullptr;
};
