/*
 * Builds its page in two stages. The constructor lays out a top bar above a stack with two pages,
 * the card grid and the empty state, without any data; the first show then makes the controller
 * and connects it through attach(). After that the controller drives the view: its item model has
 * cards made, updated and placed, and its empty-state signal picks the page. Clicks travel the
 * other way, as named commands that the controller runs on its current item. Until attach() has
 * run there is no controller and no card list, so code reachable earlier checks for null.
 */
#include "playbook_tab_screen.h"

#include <app/controllers/playbook/playbook_tab_controller.h>
#include <app/controllers/playbook/playbook_tab_items_model.h>
#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/theme/theme_follower.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/confirm_dialog_prompts.h>
#include <app/widgets/model_row_widgets.h>
#include <app/widgets/playbook/playbook_tab_card.h>
#include <app/widgets/view_task.h>

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabEmptyIconSize = 72;

const QString kTabOpenFailed = u"Couldn't open: "_s;

} // namespace

PlaybookTabScreen::PlaybookTabScreen(PlaybookTabKind kind, AppMode mode, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_mode(mode)
{
    // A plain child widget paints no background of its own, so without this whatever lies beneath
    // the screen would show through.
    setAutoFillBackground(true);
    const playbook_tabs::TabTexts texts = playbook_tabs::textsFor(kind);
    const AppTheme& theme = AppTheme::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(texts.title, this);
    m_topBar->setBackVisible(true);
    auto* add = new AppIconButton(u"add"_s, texts.addTooltip);
    add->setObjectName(u"tabAddButton"_s);
    // The button does nothing until attach() binds it to a command. The member is a plain QWidget
    // pointer that attach() casts back to AppIconButton, so a change of class here must be made
    // there too.
    m_addButton = add;
    m_topBar->addAction(add);
    column->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    m_gridScroll = new QScrollArea(m_body);
    m_gridScroll->setObjectName(u"tabGrid"_s);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    // Lets the grid take the width of the viewport. The horizontal scroll bar is off, so a part of
    // the grid wider than the viewport would have no bar to reach it by.
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget();
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(playbook_tabs::kGridGap, playbook_tabs::kGridGap, playbook_tabs::kGridGap,
                             playbook_tabs::kGridGap);
    grid->setSpacing(playbook_tabs::kGridGap);
    // The scroll area takes ownership of the grid, which was made without a parent. Its layout is
    // already set, as QScrollArea requires before this call.
    m_gridScroll->setWidget(m_grid);
    m_body->addWidget(m_gridScroll);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(u"tabEmptyState"_s);
    auto* empty = new QVBoxLayout(m_empty);
    // This stretch and the equal one at the end share the spare height, which keeps the icon,
    // texts and button centred vertically.
    empty->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setObjectName(u"tabEmptyIcon"_s);
    // In the colour of the theme the tab is shown in, not the one it was built under.
    ThemeFollower::follow(icon, [icon, iconName = texts.iconName](const AppTheme& shown) {
        icon->setPixmap(MaterialIcons::pixmap(iconName, shown.colors.onSurfaceVariant, kTabEmptyIconSize));
    });
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addSpacing(12);
    m_emptyTitle = new QLabel(texts.emptyTitle, m_empty);
    m_emptyTitle->setObjectName(u"tabEmptyTitle"_s);
    m_emptyTitle->setFont(theme.text.titleMedium);
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(texts.emptyHint, m_empty);
    hint->setObjectName(u"tabEmptyHint"_s);
    hint->setFont(theme.text.bodyMedium);
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    empty->addSpacing(16);
    auto* create = new AppButton(texts.addTooltip, AppButton::Variant::filled, m_empty);
    create->setObjectName(u"tabEmptyCreate"_s);
    create->setIconName(u"add"_s);
    m_emptyCreate = create;
    empty->addWidget(create, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);
}

PlaybookTabScreen::~PlaybookTabScreen() = default;

// A show event comes again after the screen was hidden, but attach() returns at once when the
// controller exists.
void PlaybookTabScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// Waits for the first show because the store is looked up from this widget. The order matters: the
// controller must exist before its commands are bound and before its model is handed to the row
// widgets.
void PlaybookTabScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    // Stays null when no store is found; the controller is then still made, with a null library.
    QPointer<ModePlaybook> library;
    if (PlayProvider* store = ProviderRegistry::lookup<PlayProvider>(this)) {
        library = &store->library(m_mode);
    }
    m_controller = new PlaybookTabController(m_kind, library, this);
    m_prompts = std::make_unique<ConfirmDialogPrompts>(this);
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    // The top bar's button and the empty page's button share this one action, so both start the
    // same command.
    QAction* newItem = m_controller->command(u"newItem"_s);
    bindCommand(static_cast<AppIconButton*>(m_addButton), newItem);
    bindCommand(static_cast<AppButton*>(m_emptyCreate), newItem, CommandVisibility::ignore);
    new CommandShortcutScope(this, m_controller->commands());
    connect(m_controller, &PlaybookTabController::designerRequested, this, &PlaybookTabScreen::pushDesigner);
    connect(m_controller, &PlaybookTabController::emptyStateChanged, this, &PlaybookTabScreen::onEmptyStateChanged);

    // Measured on the whole window, not on this widget, as in resizeEvent(). It is set ahead of
    // the row widgets because placeCards() divides by it.
    m_columns = playbook_tabs::columnCount(window()->width());
    m_cards = new ModelRowWidgets(m_controller->items(), PlaybookTabItemsModel::IdRole,
                                  {.make = [this](int row) { return makeCard(row); },
                                   .update = [this](QWidget* card, int row) { updateCard(card, row); },
                                   .place = [this](const QList<QWidget*>& cards) { placeCards(cards); }},
                                  this);
    // The connection above reports later changes, so the page for the starting state is chosen by
    // hand.
    onEmptyStateChanged();
}

void PlaybookTabScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards follow the width through the grid; only a change of columns places them again.
    const int columns = playbook_tabs::columnCount(window()->width());
    // A resize can arrive before the first show, when there are no cards; attach() then measures
    // the width itself. Going from 2 to 4 columns moves the card at index 3 from row 1, column 1
    // to row 0, column 3.
    if (m_cards != nullptr && columns != m_columns) {
        m_columns = columns;
        placeCards(m_cards->widgets());
    }
}

QList<Play> PlaybookTabScreen::items() const
{
    return m_controller != nullptr ? m_controller->items()->items() : QList<Play>();
}

std::optional<QString> PlaybookTabScreen::defaultFormationId() const
{
    return m_controller != nullptr ? m_controller->defaultFormationId() : std::nullopt;
}

// Reads the page on display, not the controller. Before the first show it is false, since the grid
// was added to the stack first and so became its current page.
bool PlaybookTabScreen::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

QList<PlaybookTabCard*> PlaybookTabScreen::cards() const
{
    QList<PlaybookTabCard*> shown;
    if (m_cards != nullptr) {
        for (QWidget* card : m_cards->widgets()) {
            // The cast holds because makeCard() is the source of these widgets and makes nothing
            // but PlaybookTabCard.
            shown.append(static_cast<PlaybookTabCard*>(card));
        }
    }
    return shown;
}

PlaybookTabCard* PlaybookTabScreen::cardFor(const QString& playId) const
{
    return m_cards != nullptr ? static_cast<PlaybookTabCard*>(m_cards->widgetFor(playId)) : nullptr;
}

QWidget* PlaybookTabScreen::makeCard(int row)
{
    const Play& play = m_controller->items()->at(row);
    const auto star = m_kind == PlaybookTabKind::formations ? PlaybookTabCard::Star::offered : PlaybookTabCard::Star::none;
    auto* card = new PlaybookTabCard(play, star, m_grid);
    // The handlers keep a copy of the id instead of the row, because a row number can come to mean
    // another play when items are added or removed.
    const QString id = play.id;
    connect(card, &PlaybookTabCard::opened, this, [this, id] { runOnCard(id, u"openItem"_s); });
    connect(card, &PlaybookTabCard::starToggled, this, [this, id] { runOnCard(id, u"toggleDefault"_s); });
    connect(card, &PlaybookTabCard::deleteRequested, this, [this, id] { runOnCard(id, u"deleteItem"_s); });
    return card;
}

void PlaybookTabScreen::updateCard(QWidget* widget, int row) const
{
    auto* card = static_cast<PlaybookTabCard*>(widget);
    const PlaybookTabItemsModel* model = m_controller->items();
    card->setPlay(model->at(row));
    // A card without a star button is given false, and the model is not asked.
    card->setDefault(card->starButton() != nullptr && model->isDefault(row));
}

void PlaybookTabScreen::placeCards(const QList<QWidget*>& cards)
{
    auto* layout = static_cast<QGridLayout*>(m_grid->layout());
    // Taking the cards out first, without deleting them, means none shares a cell with a card that
    // has yet to move.
    for (QWidget* card : cards) {
        layout->removeWidget(card);
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // Fills row by row: with 4 columns, the card at index 5 lands in row 1, column 1.
        layout->addWidget(cards.at(i), static_cast<int>(i / m_columns), static_cast<int>(i % m_columns));
        cards.at(i)->show();
    }
    // Runs over the wide layout's columns even when fewer are in use: after narrowing from 4 to 2,
    // columns 2 and 3 must drop to 0 or they would keep a share of the width while empty.
    for (int c = 0; c < playbook_tabs::kWideColumns; ++c) {
        layout->setColumnStretch(c, c < m_columns ? 1 : 0);
    }
    // Rounds up: 5 cards in 4 columns give (5 + 3) / 4 = 2 rows, numbered 0 and 1. Row 2, just
    // below them, gets the stretch and pushes the cards to the top. With no cards it is row 0.
    const int rows = static_cast<int>((cards.size() + m_columns - 1) / m_columns);
    // A grid layout's row count does not shrink when widgets leave, so a stretch set for an
    // earlier, different number of rows has to be cleared.
    for (int r = 0; r < layout->rowCount(); ++r) {
        layout->setRowStretch(r, r == rows ? 1 : 0);
    }
    // The row below the cards may lie beyond the current row count, where the loop does not reach
    // it.
    layout->setRowStretch(rows, 1);
}

void PlaybookTabScreen::onEmptyStateChanged()
{
    m_body->setCurrentWidget(m_controller->showsEmptyState() ? m_empty : static_cast<QWidget*>(m_gridScroll));
}

// The command takes no argument, so the item is made current first. Whether the command is enabled
// is checked after that, to see the state that goes with this item. An unknown name or a disabled
// command does nothing.
void PlaybookTabScreen::runOnCard(const QString& itemId, const QString& commandName)
{
    m_controller->setCurrentItem(itemId);
    if (QAction* command = m_controller->command(commandName); command != nullptr && command->isEnabled()) {
        command->trigger();
    }
}

void PlaybookTabScreen::pushDesigner()
{
    // With no navigator found from this widget, the request is dropped silently. The arguments are
    // given the mode but no item.
    if (Navigator* navigator = Navigator::of(this)) {
        DesignerRouteArguments arguments;
        arguments.mode = m_mode;
        detachViewTask(this, navigator->pushNamed(QString::fromLatin1(DesignerRouteArguments::kRouteName), arguments.toVariant()),
                       kTabOpenFailed);
    }
}
