#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/playbook_flavor.h>
#include <app/models/playbook_view_state.h>

#include <QPointer>
#include <QWidget>

#include <memory>

class AccountButton;
class AppButton;
class AppIconButton;
class AppTextField;
class LastSyncedIndicator;
class PlayProvider;
class PlaybookController;
class PlaybookFolderList;
class PlaybookGrid;
class PlaybookScreenPrompts;
class PlaybookSidebar;
class PlaybookTagStrip;
struct PlaybookRoute;
class QLabel;
class QStackedWidget;

// The library of a playbook: where a coach finds, organises and opens the plays of one mode. This
// class is the flag playbook; TacklePlaybookScreen is the same screen on the tackle half of the
// store. The screen lays out, binds and paints; what it shows, the coach's commands and their
// flows are its PlaybookController's, made when the screen is first shown (the providers are found
// then): the grid, the sidebar's folders and the tag row follow the controller's models row by row,
// every button, menu entry and shortcut runs the controller's commands, and the controller's
// questions are asked by PlaybookScreenPrompts.
//
// Windows wider than 600 pixels get the wide layout (a 280-pixel sidebar, a 1-pixel line, the main
// content); others the narrow one (the main content with a menu button that opens the folders
// drawer). The main content is the header bar (title, counts, sync line and actions, or the search
// bar), the tag row, and the grid of play cards or the empty state.
class PlaybookScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaybookScreen(QWidget* parent = nullptr);
    ~PlaybookScreen() override;

    const PlaybookFlavor& flavor() const { return m_flavor; }
    // Null until the screen is first shown.
    PlaybookController* controller() const { return m_controller; }

    // What the controller holds, for tests and pictures.
    PlaybookViewState viewState() const;
    bool isWideLayout() const;
    QList<Play> filteredPlays() const;
    // The sidebar's folders in their order.
    QList<PlayGroup> orderedGroups() const;

    // Views, for tests and pictures.
    PlaybookGrid* grid() const { return m_grid; }
    QWidget* sidebar() const { return m_sidebarArea; }
    QWidget* tagStrip() const;
    AppTextField* searchField() const { return m_searchField; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyStateLabel() const { return m_emptyText; }
    bool showsEmptyState() const;
    PlaybookFolderList* folderList() const;

protected:
    PlaybookScreen(PlaybookFlavor flavor, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void buildHeader();
    void bindHeader();
    void onStateChanged();
    void applyLayout();
    void applyThemeColors();
    void navigate(const PlaybookRoute& route);
    void pushDesigner(bool startTutorial, const std::optional<QString>& groupId);

    const PlaybookFlavor m_flavor;
    QPointer<PlayProvider> m_store;
    PlaybookController* m_controller = nullptr;
    std::unique_ptr<PlaybookScreenPrompts> m_prompts;

    QWidget* m_main = nullptr;
    QWidget* m_sidebarArea = nullptr;
    PlaybookSidebar* m_sidebar = nullptr;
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
    QWidget* m_tagArea = nullptr;
    PlaybookTagStrip* m_tagStrip = nullptr;
    QWidget* m_tagStripBorder = nullptr;
    QStackedWidget* m_content = nullptr;
    PlaybookGrid* m_grid = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyIcon = nullptr;
    AppButton* m_emptyCreate = nullptr;
};
