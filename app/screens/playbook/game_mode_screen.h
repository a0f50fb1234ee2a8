#pragma once

#include <app/models/play.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppIconButton;
class AppTextField;
class FolderTile;
class GameModeController;
class GameModeScreenPrompts;
class ModePlaybook;
class ModelRowWidgets;
class PlaybookGrid;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
struct GameModeRoute;

// The read-only browser of the flag playbook for the sideline: the flag plays (of type play) as
// large thumbnails, narrowed by folder, tags and a name search, each opening in the designer's
// game mode. It changes nothing in the playbook.
//
// The screen lays out, binds and paints; what it shows and does is its GameModeController's, made
// when the screen is first shown (the play store is found then) with the folders left out for this
// game (`excludedGroupIds`, from the set-up). The grid's cards, the sidebar's folder tiles and the
// tag chips follow the controller's models row by row; the buttons run its commands; the folder
// drawer is asked by GameModeScreenPrompts. Windows wider than 600 pixels get a 280-pixel sidebar
// with the folders and "Exit"; narrower ones get a menu button that opens the folder drawer.
class GameModeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRouteName = "/game-mode";

    explicit GameModeScreen(QSet<QString> excludedGroupIds, QWidget* parent = nullptr);
    ~GameModeScreen() override;

    // Null until the screen is first shown.
    GameModeController* controller() const { return m_controller; }

    // What the controller holds, for tests and pictures.
    const QSet<QString>& excludedGroupIds() const { return m_excluded; }
    std::optional<QString> selectedGroupId() const;
    QSet<QString> selectedTagNames() const;
    bool isWideLayout() const;
    bool isSearchOpen() const;
    // The plays the grid shows now, and the tag names of the tag row.
    QList<Play> filteredPlays() const;
    QStringList availableTagNames() const;
    int gridColumns() const;
    // The folder drawer of the narrow layout (the controller's flow).
    QCoro::Task<void> showDrawer();

    // Views, for tests and pictures.
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* emptyStateLabel() const { return m_emptyText; }
    bool showsEmptyState() const;
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* tagRow() const { return m_tagRow; }
    AppTextField* searchField() const { return m_searchField; }

    static int columnsForWidth(int availableWidth);

    // The playbook's way in: the set-up dialog over `context` (none with no folders), then this
    // screen on a page route with the folders left out; Cancel opens nothing.
    static QCoro::Task<void> enter(QWidget* context, QPointer<ModePlaybook> library);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildSidebar();
    void attach();
    void bindCommands();
    void onStateChanged();
    void applyLayout();
    void placeFolderTiles(const QList<QWidget*>& tiles);
    void placeTagChips(const QList<QWidget*>& chips);
    void navigate(const GameModeRoute& route);

    const QSet<QString> m_excluded;
    GameModeController* m_controller = nullptr;
    std::unique_ptr<GameModeScreenPrompts> m_prompts;
    ModelRowWidgets* m_folderTiles = nullptr;
    ModelRowWidgets* m_tagChipWidgets = nullptr;

    QWidget* m_sidebar = nullptr;
    QVBoxLayout* m_sidebarList = nullptr;
    FolderTile* m_allPlaysTile = nullptr;
    QWidget* m_folderDivider = nullptr;
    QWidget* m_sidebarLine = nullptr;
    QStackedWidget* m_header = nullptr;
    AppIconButton* m_menuButton = nullptr;
    AppIconButton* m_searchButton = nullptr;
    AppIconButton* m_searchClear = nullptr;
    AppIconButton* m_searchClose = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    AppTextField* m_searchField = nullptr;
    QWidget* m_tagRow = nullptr;
    QWidget* m_tagChips = nullptr;
    QStackedWidget* m_body = nullptr;
    PlaybookGrid* m_playGrid = nullptr;
    QLabel* m_emptyText = nullptr;
};
