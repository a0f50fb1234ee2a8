#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/playbook_flavor.h>
#include <app/models/playbook_view_state.h>
#include <app/providers/mode_playbook.h>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AccountButton;
class AppButton;
class AppIconButton;
class AppModeProvider;
class AppTextField;
class AuthProvider;
class LastSyncedIndicator;
class PlayProvider;
class PlaybookFolderList;
class PlaybookGrid;
class QLabel;
class QStackedWidget;
class RebuildingView;
class SettingsProvider;

// The library of a playbook: where a coach finds, organises and opens the plays of one mode. This
// class is the flag playbook; TacklePlaybookScreen is the same screen on the tackle half of the
// store. What differs between the two (texts, confirmations, entries, the folder drag) is held by
// the screen's PlaybookFlavor, and every read and write of the store goes through the ModePlaybook
// of its mode.
//
// The screen keeps no playbook data: it reads PlayProvider, refreshes whenever the store's
// library changes, and changes the playbook only through the store's operations. Its own state is
// a PlaybookViewState (folder shown, edit mode and its selections, search, tag filter), made when
// it opens and dropped when it closes; which plays it shows and how the counts read are decided
// by playbook_library.
//
// Windows wider than 600 pixels get the wide layout (a 280-pixel sidebar, a 1-pixel line, the main
// content); others the narrow one (the main content with a menu button that opens the folders
// drawer). The main content is the header bar (title, counts, sync line and actions, or the search
// bar), the tag row, and the grid of play cards or the empty state.
//
// Entry points that belong to screens still to be built (call sheets, film room, film clips,
// printing, PDF export) open placeholder pages named after them.
class PlaybookScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaybookScreen(QWidget* parent = nullptr);
    ~PlaybookScreen() override;

    const PlaybookFlavor& flavor() const { return m_flavor; }

    const PlaybookViewState& viewState() const { return m_state; }
    bool isWideLayout() const { return m_wide; }
    // The plays the grid shows now.
    QList<Play> filteredPlays() const;

    // Views, for tests and pictures.
    PlaybookGrid* grid() const { return m_grid; }
    QWidget* sidebar() const { return m_sidebarArea; }
    QWidget* tagStrip() const { return m_tagStrip; }
    RebuildingView* tagRow() const { return m_tagRow; }
    AppTextField* searchField() const { return m_searchField; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyStateLabel() const { return m_emptyText; }
    bool showsEmptyState() const;

    // The user's actions, as the header, the sidebar, the drawer and the cards start them.
    void toggleEditMode();
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void showAllPlays();
    void showFolder(const QString& groupId);
    void toggleTagFilter(const QString& name);
    void toggleTagForDelete(const QString& name);
    void openPlay(const Play& play);
    QCoro::Task<void> duplicatePlay(QString playId);
    QCoro::Task<void> duplicateSelectedPlays();
    QCoro::Task<void> deleteSelectedPlays();
    QCoro::Task<void> deleteSelectedTags();
    QCoro::Task<void> confirmDeletePlay(Play play);
    QCoro::Task<void> showAddToGroupDialog(Play play);
    QCoro::Task<void> showPlayContextMenu(Play play, QPoint globalPosition);
    QCoro::Task<void> showPlayOptions(Play play);
    QCoro::Task<void> showNewItemMenu();
    QCoro::Task<void> showSidebarDrawer();
    QCoro::Task<void> showOverflowMenu();
    void createNewPlay();
    // Folders: edit-mode checks, the folder menu and its actions, bulk deletion, the saved order.
    void toggleGroupSelection(const QString& groupId);
    QCoro::Task<void> showFolderActionSheet(PlayGroup group, QPoint globalPosition);
    QCoro::Task<void> deleteSelectedGroups();
    QCoro::Task<void> reorderFolders(QStringList groupIds);
    QCoro::Task<void> createFolder();
    QCoro::Task<void> enterGameMode();
    QList<PlayGroup> orderedGroups() const;
    PlaybookFolderList* folderList() const;
    // Sets the other mode, tells so and replaces this screen with the other mode's playbook.
    void switchMode();
    void startTutorial();

protected:
    PlaybookScreen(PlaybookFlavor flavor, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void buildHeader(QWidget* header);
    void onLibraryChanged();
    void refresh();
    void refreshHeader();
    void refreshGrid();
    void rebuildTagRow();
    void rebuildSidebar();
    void applyLayout();
    void applyThemeColors();
    QWidget* buildTagChips();
    QWidget* buildTagEditRow();
    QWidget* buildSidebarContent();
    void pushPlaceholder(const QString& title, const QString& objectName);
    void pushDesigner(bool startTutorial, const std::optional<QString>& groupId);
    QCoro::Task<void> checkFirstLaunch();
    QCoro::Task<void> loadFolderOrder();
    ModePlaybook& playbook() const;
    void startCreating();
    void openFormations();
    void openDefenses();
    void showComingSoon();
    void leaveEditModeAfterBulkAction();

    const PlaybookFlavor m_flavor;
    QPointer<PlayProvider> m_store;
    QPointer<SettingsProvider> m_settings;
    QPointer<AuthProvider> m_auth;
    QPointer<AppModeProvider> m_modes;
    PlaybookViewState m_state;
    bool m_attached = false;
    bool m_wide = false;
    bool m_duplicating = false;

    QWidget* m_sidebarArea = nullptr;
    RebuildingView* m_sidebar = nullptr;
    QWidget* m_sidebarLine = nullptr;
    QStackedWidget* m_headerStack = nullptr;
    QWidget* m_headerRow = nullptr;
    QWidget* m_searchBar = nullptr;
    AppIconButton* m_menuButton = nullptr;
    QLabel* m_title = nullptr;
    AppButton* m_editButton = nullptr;
    QLabel* m_count = nullptr;
    LastSyncedIndicator* m_syncLine = nullptr;
    AppIconButton* m_duplicateSelected = nullptr;
    AppIconButton* m_deleteSelected = nullptr;
    AppIconButton* m_searchButton = nullptr;
    AppIconButton* m_addButton = nullptr;
    AppIconButton* m_modeButton = nullptr;
    AppIconButton* m_moreButton = nullptr;
    AccountButton* m_account = nullptr;
    AccountButton* m_searchAccount = nullptr;
    AppIconButton* m_searchClose = nullptr;
    AppIconButton* m_searchClear = nullptr;
    AppTextField* m_searchField = nullptr;
    QWidget* m_tagStrip = nullptr;
    RebuildingView* m_tagRow = nullptr;
    QStackedWidget* m_content = nullptr;
    PlaybookGrid* m_grid = nullptr;
    QPointer<PlaybookFolderList> m_folderList;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyIcon = nullptr;
    AppButton* m_emptyCreate = nullptr;
};
