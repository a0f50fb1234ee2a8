#pragma once

#include <app/models/play.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppIconButton;
class AppTextField;
class PlayProvider;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The read-only browser of the flag playbook for the sideline: the flag plays (of type play) as
// large thumbnails, narrowed by folder, tags and a name search, each opening in the designer's
// game mode. It changes nothing in the playbook.
//
// The folders left out for this game (`excludedGroupIds`, from the set-up dialog) are not listed,
// and a play shows only when no folder lists it or a kept folder does (game_mode_library decides).
// Windows wider than 600 pixels get a 280-pixel sidebar with the folders and "Exit"; narrower ones
// get a menu button that opens the folder drawer. The screen reads PlayProvider and refreshes when
// its library changes; selection, tags and search live as long as the screen.
class GameModeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRouteName = "/game-mode";

    explicit GameModeScreen(QSet<QString> excludedGroupIds, QWidget* parent = nullptr);
    ~GameModeScreen() override;

    const QSet<QString>& excludedGroupIds() const { return m_excluded; }
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    const QString& selectionTitle() const { return m_title; }
    const QSet<QString>& selectedTagNames() const { return m_selectedTags; }
    bool isWideLayout() const { return m_wide; }
    bool isSearchOpen() const { return m_searchOpen; }
    // The plays the grid shows now, and the tag names of the tag row.
    QList<Play> filteredPlays() const;
    QStringList availableTagNames() const;
    int gridColumns() const { return m_columns; }

    // The coach's actions.
    void selectAllPlays();
    void selectFolder(const QString& groupId);
    void toggleTag(const QString& name);
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void openPlay(const Play& play);
    QCoro::Task<void> showDrawer();
    void exit();

    // Views, for tests and pictures.
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* emptyStateLabel() const { return m_emptyText; }
    bool showsEmptyState() const;
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* tagRow() const { return m_tagRow; }
    AppTextField* searchField() const { return m_searchField; }

    static int columnsForWidth(int availableWidth);

    // The playbook's way in: the set-up dialog (none with no folders), then this screen on a page
    // route with the folders left out; Cancel opens nothing.
    static QCoro::Task<void> enter(QWidget* context, QPointer<PlayProvider> store);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attach();
    void refresh();
    void rebuildSidebar();
    void rebuildTags();
    void rebuildGrid();
    void applyLayout();
    QList<Play> flagPlays() const;

    QSet<QString> m_excluded;
    QPointer<PlayProvider> m_store;
    std::optional<QString> m_selectedGroupId;
    QString m_title;
    QSet<QString> m_selectedTags;
    bool m_searchOpen = false;
    QString m_search;
    bool m_wide = false;
    int m_columns = 2;

    QWidget* m_sidebar = nullptr;
    QVBoxLayout* m_sidebarList = nullptr;
    QWidget* m_sidebarLine = nullptr;
    QStackedWidget* m_header = nullptr;
    AppIconButton* m_menuButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    AppTextField* m_searchField = nullptr;
    AppIconButton* m_searchClear = nullptr;
    QWidget* m_tagRow = nullptr;
    QWidget* m_tagChips = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_emptyText = nullptr;
};
