#pragma once

#include <app/models/app_mode.h>
#include <app/models/play.h>
#include <app/models/playbook_tabs.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppTopBar;
class PlayProvider;
class PlaybookTabCard;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

// The screen shape shared by the formations and the defenses tab of one playbook (flag or
// tackle): a top bar with the title and an add action, and a grid of cards (4 columns in windows
// wider than 600 pixels, else 2; cells 1.1 times as wide as high, 16 apart) or, with nothing to
// show, an empty state that offers to create the first one.
//
// The screen keeps no state of its own: it reads its mode's list of PlayProvider, refreshes when
// the store's library changes, and changes the playbook only through the store. A card opens its
// item in the designer; its bin asks before the item goes into the mode's trash; on the
// formations tab its star makes the formation the mode's default, or clears the default when it
// already is.
class PlaybookTabScreen : public QWidget {
    Q_OBJECT
public:
    PlaybookTabKind kind() const { return m_kind; }
    bool isTackle() const { return m_mode == AppMode::tackle; }

    // What is shown now: the items of the tab, in the store's order, and the default formation.
    QList<Play> items() const;
    std::optional<QString> defaultFormationId() const;
    int columnCount() const { return m_columns; }
    bool showsEmptyState() const;

    // Views, for tests and pictures.
    AppTopBar* topBar() const { return m_topBar; }
    QList<PlaybookTabCard*> cards() const;
    PlaybookTabCard* cardFor(const QString& playId) const;
    QLabel* emptyTitleLabel() const { return m_emptyTitle; }

    // The coach's actions.
    void openItem(const Play& play);
    void createItem();
    void toggleStar(const Play& play);
    QCoro::Task<void> confirmDelete(Play play);

protected:
    PlaybookTabScreen(PlaybookTabKind kind, AppMode mode, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void refresh();
    void pushDesigner();
    void deleteItem(const Play& play);

    PlaybookTabKind m_kind;
    AppMode m_mode;
    QPointer<PlayProvider> m_store;
    bool m_attached = false;
    int m_columns = playbook_tabs::kNarrowColumns;

    AppTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
};
