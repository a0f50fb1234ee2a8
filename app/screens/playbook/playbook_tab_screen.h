#pragma once

#include <app/models/app_mode.h>
#include <app/models/play.h>
#include <app/models/playbook_tabs.h>

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class AppTopBar;
class ConfirmDialogPrompts;
class ModelRowWidgets;
class PlaybookTabCard;
class PlaybookTabController;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

// The screen shape shared by the formations and the defenses tab of one playbook (flag or
// tackle): a top bar with the title and an add action, and a grid of cards (4 columns in windows
// wider than 600 pixels, else 2; cells 1.1 times as wide as high, 16 apart) or, with nothing to
// show, an empty state that offers to create the first one.
//
// The screen lays out, binds and paints; what it shows and does is its PlaybookTabController's,
// made when the screen is first shown (the play store is found then). The cards follow the
// controller's model row by row; the add action and the empty state's button run its "newItem";
// a card opens its item, its bin asks before the item goes into the mode's trash, and on the
// formations tab its star makes the formation the mode's default, or clears the default when it
// already is.
class PlaybookTabScreen : public QWidget {
    Q_OBJECT
public:
    ~PlaybookTabScreen() override;

    PlaybookTabKind kind() const { return m_kind; }
    AppMode mode() const { return m_mode; }
    // Null until the screen is first shown.
    PlaybookTabController* controller() const { return m_controller; }

    // What is shown now: the items of the tab, in the store's order, and the default formation.
    QList<Play> items() const;
    std::optional<QString> defaultFormationId() const;
    int columnCount() const { return m_columns; }
    bool showsEmptyState() const;

    // Views, for tests and pictures.
    AppTopBar* topBar() const { return m_topBar; }
    // The cards in the grid's order.
    QList<PlaybookTabCard*> cards() const;
    PlaybookTabCard* cardFor(const QString& playId) const;
    QLabel* emptyTitleLabel() const { return m_emptyTitle; }

protected:
    PlaybookTabScreen(PlaybookTabKind kind, AppMode mode, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    QWidget* makeCard(int row);
    void updateCard(QWidget* card, int row) const;
    void placeCards(const QList<QWidget*>& cards);
    void onEmptyStateChanged();
    void runOnCard(const QString& itemId, const QString& commandName);
    void pushDesigner();

    const PlaybookTabKind m_kind;
    const AppMode m_mode;
    PlaybookTabController* m_controller = nullptr;
    std::unique_ptr<ConfirmDialogPrompts> m_prompts;
    ModelRowWidgets* m_cards = nullptr;
    int m_columns = playbook_tabs::kNarrowColumns;

    AppTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QWidget* m_addButton = nullptr;
    QWidget* m_emptyCreate = nullptr;
};
