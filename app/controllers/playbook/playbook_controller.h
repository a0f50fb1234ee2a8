#pragma once

#include <app/controllers/screen_controller.h>
#include <app/controllers/screen_prompts.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/playbook_flavor.h>
#include <app/models/playbook_view_state.h>
#include <app/providers/mode_playbook.h>

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppModeProvider;
class FolderOrderService;
class PlaybookFoldersModel;
class PlaybookPlaysModel;
class PlaybookPrompts;
class PlaybookTagsModel;
class QAction;

// Where a playbook screen sends the coach (PlaybookController::navigationRequested).
struct PlaybookRoute {
    enum class Destination {
        designer,      // the designer on the open play (ModePlaybook::open or createNew… ran first)
        tutorial,      // the designer with the first-run tutorial
        account,
        formations,
        defenses,
        gameMode,
        otherMode,     // the other mode's playbook, replacing this one
        callSheets,    // the team's call-sheet list
        filmRoom,
        filmClips,
        exportPdf,
        printPlaybook,
    };
    Destination destination = Destination::designer;
    // The designer's folder (a new play goes into it when saved).
    std::optional<QString> groupId;
    // The play whose film clips open (filmClips).
    std::optional<Play> play;

    bool operator==(const PlaybookRoute&) const = default;
};
Q_DECLARE_METATYPE(PlaybookRoute)

// The flag or the tackle playbook screen without its widgets: what the library screen shows (the
// grid's plays, the sidebar's folders, the tag row, the header's texts), the coach's commands
// and the flows behind them. What differs between the modes is the PlaybookFlavor; every read and
// write of the library goes through the mode's ModePlaybook.
//
// State: a PlaybookViewState (folder shown, edit mode and its selections, search, tag filter),
// made when the screen opens and dropped when it closes, and whether the window is wide. Every
// change of it or of the library updates the three models row by row and emits stateChanged();
// the screen's header reads the texts below.
//
// Commands (QActions, named for lookups): "toggleEdit", "openSearch", "closeSearch", "clearSearch",
// "newItem", "newPlay", "switchMode", "showMore", "showFolders", "openAccount", "duplicateSelected",
// "deleteSelected", "deleteSelectedTags", "deleteSelectedFolders", "newFolder", "showAllPlays",
// "openFormations", "openDefenses", "enterGameMode", "openCallSheets", "openFilmRoom", "help",
// "exportPdf", "print"; on the play a menu was opened for (openPlayMenu): "editPlay",
// "duplicatePlay", "addToFolder", "filmClips", "deletePlay"; on the folder a menu was opened for
// (openFolderMenu): "editFolderTitle", "addPlaysToFolder", "deleteFolder".
//
// Library operations are all or nothing in the store; a flow shows a failure as its message
// ("Couldn't delete: " and the error) and keeps the checks, so the coach can try again.
class PlaybookController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<ModePlaybook> library;
        // The folder order kept in the user's cloud settings; null without a cloud.
        std::shared_ptr<FolderOrderService> folderOrder;
        // Whether the first-run tutorial was completed; none skips the check.
        std::function<QCoro::Task<bool>()> tutorialCompleted;
        QPointer<AppModeProvider> modes;
    };

    PlaybookController(PlaybookFlavor flavor, Dependencies dependencies, QObject* parent = nullptr);
    ~PlaybookController() override;

    // The screen's dialogs, menus and sheets; the screen sets them before opening.
    void setPrompts(PlaybookPrompts* prompts) { m_prompts = prompts; }

    // The screen opened: the first-run tutorial when it was never completed, then the saved
    // folder order.
    QCoro::Task<void> open();

    const PlaybookFlavor& flavor() const { return m_flavor; }
    const PlaybookViewState& state() const { return m_state; }
    ModePlaybook* library() const { return m_library; }

    PlaybookPlaysModel* plays() const { return m_plays; }
    PlaybookFoldersModel* folders() const { return m_folders; }
    PlaybookTagsModel* tags() const { return m_tags; }
    // The plays the grid shows now.
    const QList<Play>& shownPlays() const;

    // ---- Layout and header ----

    // The window's width decides the layout (playbook_library::isWideLayout).
    void setWindowWidth(int width);
    bool isWideLayout() const { return m_wide; }
    // "All Plays" or the folder's name as it was when it was opened.
    const QString& title() const { return m_state.selectedGroupName; }
    // "3 items", or "2 selected" while plays are checked in edit mode (isCountASelection).
    QString countText() const;
    bool isCountASelection() const;
    bool showsEmptyState() const;
    QString emptyStateText() const;
    // The count of All Plays (plays of the mode).
    qsizetype allPlaysCount() const;
    // The count beside "All Plays"; empty while the book is still being read.
    QString allPlaysCountText() const;
    bool isDuplicating() const { return m_duplicating; }

    // ---- What the coach does (the commands run these too) ----

    void toggleEditMode();
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void showAllPlays();
    void showFolder(const QString& groupId);
    // A tap on a card: opens the play, or checks it in edit mode.
    void tapPlay(const QString& playId);
    void openPlay(const Play& play);
    void createNewPlay();
    void toggleTagFilter(const QString& name);
    void toggleTagForDelete(const QString& name);
    // A tap on a folder of the sidebar: shows it, or checks it in edit mode.
    void tapFolder(const QString& groupId);
    void toggleFolderCheck(const QString& groupId);
    // A tag chip dragged to a new place (list-reorder convention).
    void moveTag(int oldIndex, int newIndex);
    // The sidebar's folders dropped in a new order: stored first, then shown.
    void reorderFolders(const QStringList& groupIds);

    // Opens the card menu (a context menu at `at`, else the options sheet) for the play; the
    // play commands act on it.
    void openPlayMenu(const QString& playId, std::optional<QPoint> at);
    // Opens the folder menu for the folder (held in the sidebar) at `at`.
    void openFolderMenu(const QString& groupId, QPoint at);

    // The flows, awaited by tests; the commands start them detached.
    QCoro::Task<void> duplicatePlay(QString playId);
    QCoro::Task<void> duplicateSelectedPlays();
    QCoro::Task<void> deleteSelectedPlays();
    QCoro::Task<void> deletePlay(QString playId);
    QCoro::Task<void> deleteSelectedTags();
    QCoro::Task<void> deleteSelectedFolders();
    QCoro::Task<void> deleteFolder(QString groupId);
    QCoro::Task<void> createFolder();
    QCoro::Task<void> renameFolder(QString groupId);
    QCoro::Task<void> addPlaysToFolder(QString groupId);
    QCoro::Task<void> chooseFolderFor(QString playId);

signals:
    // The header's texts, edit mode, search or layout changed.
    void stateChanged();
    void navigationRequested(const PlaybookRoute& route);
    // "newFolder" made this folder (listed by now); the screen gives it the keyboard focus.
    void folderCreated(const QString& groupId);

private:
    // No plays shown yet because the book is still being read.
    bool _isWaitingForPlays() const;
    void _makeCommands();
    QAction* _command(const QString& name, const QString& text, const QString& iconName,
                      std::function<void()> run);
    void _onLibraryChanged();
    // Updates the models from the library and the view state, then the commands, then tells.
    void _refresh();
    void _refreshCommands();
    void _navigate(PlaybookRoute::Destination destination, std::optional<QString> groupId = std::nullopt);
    void _startCreating();
    void _leaveEditModeAfterBulkAction();
    std::optional<Play> _play(const QString& playId) const;
    std::optional<PlayGroup> _group(const QString& groupId) const;
    QList<PlayGroup> _orderedGroups() const;
    QCoro::Task<void> _loadFolderOrder();
    QCoro::Task<void> _saveFolderOrder(QStringList groupIds);
    QCoro::Task<bool> _confirmDeletion(QString title, QString message);
    QCoro::Task<void> _showFolderDrawer();

    const PlaybookFlavor m_flavor;
    QPointer<ModePlaybook> m_library;
    std::shared_ptr<FolderOrderService> m_folderOrder;
    std::function<QCoro::Task<bool>()> m_tutorialCompleted;
    QPointer<AppModeProvider> m_modes;
    PlaybookPrompts* m_prompts = nullptr;

    PlaybookViewState m_state;
    bool m_wide = false;
    bool m_duplicating = false;
    // The play and the folder whose menu is open.
    QString m_menuPlayId;
    QString m_menuFolderId;

    PlaybookPlaysModel* m_plays;
    PlaybookFoldersModel* m_folders;
    PlaybookTagsModel* m_tags;
};
