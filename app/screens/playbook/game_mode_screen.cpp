/*
 * Lays out game mode's sidebar, header, tag row and play grid, and keeps them in step with a
 * controller. The constructor builds the views alone; the first show event runs attach(), which
 * makes the controller and connects commands, models and signals. From then on clicks and typed
 * text go to the controller, and its stateChanged signal makes onStateChanged() copy the state
 * back into the widgets. Its navigationRequested signal ends in navigate(), the one place where
 * this screen pops itself or opens the designer. Methods that can run before the first show check
 * for a null controller.
 */
#include "game_mode_screen.h"

#include <app/controllers/playbook/game_mode_controller.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/models/folder_look.h>
#include <app/models/playbook_library.h>
#include <app/navigation/navigator.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/play_designer_screen.h>
#include <app/screens/playbook/game_mode_screen_prompts.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/kit_button.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/model_row_widgets.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/game_mode_heading.h>
#include <app/widgets/playbook/playbook_divider.h>
#include <app/widgets/view_task.h>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGameSidebarWidth = 280;
// Window width from which the title is drawn larger: 24 pixels at 400, 18 pixels at 399.
constexpr int kGameTallTitleWidth = 400;
// The sidebar's list: the heading, All Plays and the divider come before the folders.
constexpr int kGameFirstFolderIndex = 3;
const QString kGameOpenFailed = u"Couldn't open: "_s;

// A filter chip of the tag row: outlined, or filled orange with white text while selected.
class GameTagChip : public KitButton {
public:
    // The tag's name is both the caption and the end of the object name, so a tag "Red" is found
    // as gameTag_Red.
    explicit GameTagChip(const QString& name, QWidget* parent = nullptr) : KitButton(parent)
    {
        setText(name);
        setObjectName(u"gameTag_"_s + name);
        setCursor(Qt::PointingHandCursor);
    }
    bool isSelectedTag() const { return m_selected; }
    void setSelectedTag(bool selected)
    {
        // The selection is passed in again on row updates even when it is the same, so a repaint
        // is asked for only on a real change.
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }
    QSize sizeHint() const override
    {
        // The text is centred, so the extra 32 leaves 16 pixels on each side: a name 50 pixels
        // wide gives a chip of 82 by 32.
        return {fontMetrics().horizontalAdvance(text()) + 32, 32};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        const AppTheme& theme = AppTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, which
        // keeps the line sharp and inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (m_selected) {
            painter.fillPath(shape, theme.roles.gameMode);
        } else {
            // No brush is set on the painter, so drawPath() strokes the outline and leaves the
            // inside unfilled.
            painter.setPen(theme.colors.outline);
            painter.drawPath(shape);
        }
        // Set in both cases, because the outline branch leaves the pen in the outline colour.
        painter.setPen(m_selected ? theme.roles.onGameMode : theme.colors.onSurface);
        painter.drawText(rect(), Qt::AlignCenter, text());
        kit_paint::paintFocusRing(painter, this, QRectF(rect()), 8);
    }

private:
    bool m_selected = false;
};

QLabel* gameIconLabel(const QString& iconName, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(iconName, color, size));
    label->setFixedSize(size, size);
    return label;
}

// Puts the widget at `index` of the box layout unless it is there already.
void placeInBox(QBoxLayout* layout, int index, QWidget* widget)
{
    // indexOf() gives -1 for a widget the layout doesn't hold yet, so new widgets and moved ones
    // take the same path. The widget is taken out first so that `index` counts the others only:
    // one moved from 5 to 3 pushes the former 3 and 4 to 4 and 5. Callers place from front to
    // back, so the places already filled stay right.
    if (layout->indexOf(widget) != index) {
        layout->removeWidget(widget);
        layout->insertWidget(index, widget);
    }
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    widget->show();
}

} // namespace

int GameModeScreen::gridColumns() const
{
    return m_playGrid->columnCount();
}

int GameModeScreen::columnsForWidth(int availableWidth)
{
    return playbook_library::gridColumnCount(availableWidth);
}

QCoro::Task<void> GameModeScreen::enter(QWidget* context, QPointer<ModePlaybook> library)
{
    // The context can be destroyed while the coroutine waits for the set-up, so it is watched
    // through a QPointer and not used directly afterwards.
    QPointer<QWidget> guard(context);
    // Lives in the coroutine's frame, so it stays valid for the whole of the awaited call that
    // uses it.
    GameModeScreenPrompts prompts(context);
    const std::optional<QSet<QString>> excluded = co_await GameModeController::chooseFoldersLeftOut(library, &prompts);
    // Looked up after the wait and through the guard: a context that has gone gives a null
    // navigator, which ends the flow below.
    Navigator* navigator = guard ? Navigator::of(guard) : nullptr;
    // No value stops here, but an empty set is a value: game mode then opens with no folder left
    // out.
    if (!excluded || navigator == nullptr) {
        co_return;
    }
    // The push is detached and not awaited, so enter() finishes without waiting for the pushed
    // screen to close.
    detachViewTask(guard.data(), navigator->push(new GameModeScreen(*excluded), {QString::fromLatin1(kRouteName), QVariant()}),
                   kGameOpenFailed);
}

// Only builds the widgets and keeps the left-out folder ids for attach(). No data is read here,
// since the play store can be looked up only once the screen sits in a window.
GameModeScreen::GameModeScreen(QSet<QString> excludedGroupIds, QWidget* parent)
    : QWidget(parent), m_excluded(std::move(excludedGroupIds))
{
    setObjectName(u"GameModeScreen"_s);
    setAutoFillBackground(true);
    const AppTheme& theme = AppTheme::of(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Must come before the row is filled, because it creates the m_sidebar added below.
    buildSidebar();
    m_sidebarLine = new PlaybookDivider(Qt::Vertical, this);
    row->addWidget(m_sidebar);
    row->addWidget(m_sidebarLine);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(main, 1);
    buildHeader(column);

    // Tag row.
    auto* tagScroll = new QScrollArea(main);
    tagScroll->setObjectName(u"gameTagRow"_s);
    tagScroll->setFrameShape(QFrame::NoFrame);
    tagScroll->setWidgetResizable(true);
    tagScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagScroll->setFixedHeight(48);
    m_tagChips = new QWidget();
    auto* chips = new QHBoxLayout(m_tagChips);
    // The stretch stays behind the chips, which placeTagChips() inserts from index 0, and so holds
    // them to the left.
    chips->addStretch(1);
    tagScroll->setWidget(m_tagChips);
    m_tagRow = tagScroll;
    // Hidden until onStateChanged() finds at least one tag.
    m_tagRow->setVisible(false);
    column->addWidget(m_tagRow);

    // Body: the grid, or the empty state.
    m_body = new QStackedWidget(main);
    // A view over the plays: cards only for the rows on screen, whatever the book's size.
    m_playGrid = new PlaybookGrid(m_body);
    m_playGrid->setObjectName(u"gamePlayGrid"_s);
    m_playGrid->onTap = [this](const Play& play) {
        // The handler is set before a controller exists, so it checks for one at each tap.
        if (m_controller != nullptr) {
            m_controller->openPlay(play.id);
        }
    };
    // A game card is the play's name, "Untitled" when it has none, above its thumbnail.
    m_playGrid->onCardBound = [](PlaybookPlayCard* card) {
        card->setTagShown(false);
        card->setEmptyNameText(u"Untitled"_s);
    };
    // The grid is page 0 and the empty state page 1. onStateChanged() and showsEmptyState() count
    // on this order.
    m_body->addWidget(m_playGrid);
    auto* empty = new QWidget(m_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = gameIconLabel(u"sports_football"_s, theme.colors.onSurfaceVariant, 64, empty);
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(u"gameEmptyText"_s);
    m_emptyText->setFont(theme.text.titleMedium);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);

    // Comes last because it sets the visibility of the sidebar, its line and the menu button,
    // which must all exist by now.
    applyLayout();
}

// Defined here, where GameModeScreenPrompts is a complete type, as the unique_ptr member needs
// that to delete it; the header only declares the class.
GameModeScreen::~GameModeScreen() = default;

void GameModeScreen::buildSidebar()
{
    const AppTheme& theme = AppTheme::of(this);
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(u"gameSidebar"_s);
    m_sidebar->setFixedWidth(kGameSidebarWidth);
    // The order in which widgets are added here is what kGameFirstFolderIndex relies on: heading
    // 0, All Plays 1, divider 2. Folder tiles go in from 3 on, ahead of the stretch, which keeps
    // the list at the top. Adding a widget before the divider means raising that constant.
    m_sidebarList = new QVBoxLayout(m_sidebar);
    m_sidebarList->setContentsMargins(8, 8, 8, 8);
    m_sidebarList->setSpacing(2);
    auto* heading = new GameModeHeading(u"gameExit"_s, m_sidebar);
    heading->setContentsMargins(8, 0, 0, 0);
    m_sidebarList->addWidget(heading);
    m_allPlaysTile = new FolderTile(QString(), u"All Plays"_s, m_sidebar);
    m_allPlaysTile->setIcon(u"collections"_s, theme.colors.primary);
    m_sidebarList->addWidget(m_allPlaysTile);
    m_folderDivider = new PlaybookDivider(Qt::Horizontal, m_sidebar);
    m_folderDivider->setVisible(false);
    m_sidebarList->addWidget(m_folderDivider);
    m_sidebarList->addStretch(1);
}

void GameModeScreen::buildHeader(QVBoxLayout* column)
{
    const AppTheme& theme = AppTheme::of(this);
    // The title row, or the search bar.
    m_header = new QStackedWidget(this);
    // Page 0 of the header is this title row and page 1 the search bar; onStateChanged() picks
    // between them by index.
    auto* titleRow = new QWidget(m_header);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(8, 8, 8, 8);
    m_menuButton = new AppIconButton(u"menu"_s, u"Folders"_s, titleRow);
    m_menuButton->setObjectName(u"gameMenuButton"_s);
    titleLayout->addWidget(m_menuButton);
    titleLayout->addWidget(gameIconLabel(u"sports_football"_s, theme.colors.primary, 28, titleRow));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    m_titleLabel = new QLabel(titleRow);
    m_titleLabel->setObjectName(u"gameTitle"_s);
    // Lets the label become narrower than its text, so a long title doesn't force the window
    // wider. onStateChanged() shortens the text to the width the label gets.
    m_titleLabel->setMinimumWidth(1);
    m_countLabel = new QLabel(titleRow);
    m_countLabel->setObjectName(u"gameCount"_s);
    titles->addWidget(m_titleLabel);
    titles->addWidget(m_countLabel);
    titleLayout->addLayout(titles, 1);
    m_searchButton = new AppIconButton(u"search"_s, u"Search plays"_s, titleRow);
    m_searchButton->setObjectName(u"gameSearchButton"_s);
    titleLayout->addWidget(m_searchButton);
    m_header->addWidget(titleRow);

    auto* searchRow = new QWidget(m_header);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    m_searchField = new AppTextField(QString(), searchRow);
    m_searchField->setHint(u"Search plays..."_s);
    m_searchField->setLeadingIcon(u"search"_s);
    m_searchClear = new AppIconButton(u"clear"_s, u"Clear"_s, searchRow);
    m_searchClear->setObjectName(u"gameSearchClear"_s);
    m_searchClose = new AppIconButton(u"search_off"_s, u"Close search"_s, searchRow);
    m_searchClose->setObjectName(u"gameSearchClose"_s);
    searchLayout->addWidget(m_searchField, 1);
    searchLayout->addWidget(m_searchClear);
    searchLayout->addWidget(m_searchClose);
    m_header->addWidget(searchRow);
    // With Maximum the header never grows past its size hint, so spare height goes to the body.
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_header);
}

void GameModeScreen::attach()
{
    // Every show event calls this method. Leaving early keeps the first controller, with its
    // selection and search, when the screen is hidden and shown again.
    if (m_controller != nullptr) {
        return;
    }
    // The store is found through the window the screen is shown in.
    QPointer<ModePlaybook> library;
    // When no store is found `library` stays null, and the controller is made with that null
    // pointer.
    if (PlayProvider* store = ProviderRegistry::lookup<PlayProvider>(this)) {
        library = &store->library(AppMode::flag);
    }
    // The screen is the QObject parent and so owns the controller; m_controller is a plain pointer
    // to it.
    m_controller = new GameModeController(library, m_excluded, this);
    m_prompts = std::make_unique<GameModeScreenPrompts>(this);
    // The controller gets a bare pointer, while the screen keeps the ownership in m_prompts.
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    // Needs m_controller, since each command is fetched from it by name.
    bindCommands();
    connect(m_controller, &GameModeController::stateChanged, this, &GameModeScreen::onStateChanged);
    connect(m_controller, &GameModeController::navigationRequested, this, &GameModeScreen::navigate);

    // `make` gives a tile only what stays fixed for its folder, the id and the click. Name, icon,
    // count and selection are filled in by `update`, and `place` puts the tiles into the sidebar's
    // layout.
    m_folderTiles = new ModelRowWidgets(
        m_controller->folders(), PlaybookFoldersModel::IdRole,
        {.make =
             [this](int row) -> QWidget* {
                 // The click handler keeps the id and not the row, because a row number would mean
                 // another folder once the rows move.
                 const QString id = m_controller->folders()->at(row).id;
                 auto* tile = new FolderTile(id, QString(), m_sidebar);
                 connect(tile, &QAbstractButton::clicked, m_controller, [this, id] { m_controller->showFolder(id); });
                 return tile;
             },
         .update =
             [this](QWidget* widget, int row) {
                 // The cast holds because `make` above creates nothing but FolderTile widgets.
                 auto* tile = static_cast<FolderTile*>(widget);
                 const PlayGroup& group = m_controller->folders()->at(row);
                 const FolderLook look = FolderLook::forName(group.name);
                 tile->setName(group.name);
                 tile->setIcon(look.iconName, look.color);
                 tile->setCount(group.playIds.size());
                 tile->setSelectedFolder(m_controller->folders()->isShown(row));
             },
         .place = [this](const QList<QWidget*>& tiles) { placeFolderTiles(tiles); }},
        this);
    // Works as the folder tiles do, but a tag is known by its name, which is fixed when the chip
    // is made, so `update` has only the selection to set.
    m_tagChipWidgets = new ModelRowWidgets(
        m_controller->tags(), Qt::DisplayRole,
        {.make =
             [this](int row) -> QWidget* {
                 const QString name = m_controller->tags()->at(row).name;
                 auto* chip = new GameTagChip(name, m_tagChips);
                 connect(chip, &QAbstractButton::clicked, m_controller, [this, name] { m_controller->toggleTag(name); });
                 return chip;
             },
         .update =
             [this](QWidget* chip, int row) {
                 static_cast<GameTagChip*>(chip)->setSelectedTag(m_controller->tags()->isApplied(row));
             },
         .place = [this](const QList<QWidget*>& chips) { placeTagChips(chips); }},
        this);
    m_playGrid->setModel(m_controller->plays());
    // The controller needs the real width before the first state is copied, as isWideLayout() asks
    // it from now on.
    m_controller->setWindowWidth(width());
    // Copies the starting state by hand, since anything signalled while the controller was being
    // built came before the connection above.
    onStateChanged();
}

void GameModeScreen::bindCommands()
{
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_menuButton, command(u"showFolders"_s));
    bindCommand(m_searchButton, command(u"openSearch"_s));
    bindCommand(m_searchClear, command(u"clearSearch"_s));
    bindCommand(m_searchClose, command(u"closeSearch"_s));
    // The exit button is found by the object name that buildSidebar() hands to the heading, so the
    // two strings must stay the same.
    bindCommand(m_sidebar->findChild<AppButton*>(u"gameExit"_s), command(u"exit"_s));
    connect(m_allPlaysTile, &QAbstractButton::clicked, command(u"showAllPlays"_s), &QAction::trigger);
    // A second listener on the command that opens the search: it moves the keyboard focus, which
    // is the view's own concern, into the field.
    connect(command(u"openSearch"_s), &QAction::triggered, this, [this] { m_searchField->setFocus(); });
    // The field's text is the search; closing the search empties the field.
    connect(m_searchField, &AppTextField::textChanged, m_controller, &GameModeController::setSearchText);
    new CommandShortcutScope(this, m_controller->commands());
}

void GameModeScreen::onStateChanged()
{
    // A resize can arrive before the first show, when there is no state to copy yet.
    if (m_controller == nullptr) {
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    QFont titleFont = theme.text.headlineSmall;
    titleFont.setPixelSize(width() >= kGameTallTitleWidth ? 24 : 18);
    titleFont.setBold(true);
    const QString& title = m_controller->title();
    m_titleLabel->setFont(titleFont);
    // The text is cut with the metrics of the font just set, to the label's present width, so this
    // must run again after each resize. The lower bound of 40 pixels covers a label that is still
    // tiny: at a width of 1 the title is cut for 40.
    m_titleLabel->setText(QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, std::max(40, m_titleLabel->width())));
    // Keeps the whole title within reach when the label shows a shortened one.
    m_titleLabel->setToolTip(title);
    m_countLabel->setText(m_controller->countText());
    m_header->setCurrentIndex(m_controller->isSearchOpen() ? 1 : 0);
    // The field's textChanged signal goes to setSearchText(), which can lead back here. Writing
    // only a text that differs ends that circle, and still empties the field when the controller
    // clears the search.
    if (m_searchField->text() != m_controller->searchText()) {
        m_searchField->setText(m_controller->searchText());
    }
    m_emptyText->setText(m_controller->emptyStateText());
    m_body->setCurrentIndex(m_controller->showsEmptyState() ? 1 : 0);
    m_allPlaysTile->setCount(m_controller->allPlaysCount());
    // No selected group means that all plays are shown.
    m_allPlaysTile->setSelectedFolder(!m_controller->selectedGroupId());
    m_folderDivider->setVisible(m_controller->folders()->rowCount() > 0);
    m_tagRow->setVisible(m_controller->tags()->rowCount() > 0);
}

// ---- What the controller holds ----

std::optional<QString> GameModeScreen::selectedGroupId() const
{
    // Before the first show there is no selection, which reads the same as All Plays.
    return m_controller != nullptr ? m_controller->selectedGroupId() : std::nullopt;
}

QSet<QString> GameModeScreen::selectedTagNames() const
{
    return m_controller != nullptr ? m_controller->selectedTagNames() : QSet<QString>();
}

bool GameModeScreen::isWideLayout() const
{
    // Without a controller the widget's own width decides, so the constructor can already choose a
    // layout.
    return m_controller != nullptr ? m_controller->isWideLayout() : playbook_library::isWideLayout(width());
}

bool GameModeScreen::isSearchOpen() const
{
    return m_controller != nullptr && m_controller->isSearchOpen();
}

QList<Play> GameModeScreen::filteredPlays() const
{
    return m_controller != nullptr ? m_controller->shownPlays() : QList<Play>();
}

QStringList GameModeScreen::availableTagNames() const
{
    return m_controller != nullptr ? m_controller->availableTagNames() : QStringList();
}

bool GameModeScreen::showsEmptyState() const
{
    // Reads the page on display, so it is as fresh as the last onStateChanged(). Before the first
    // show the stack is on page 0 and the answer is false.
    return m_body->currentIndex() == 1;
}

QCoro::Task<void> GameModeScreen::showDrawer()
{
    if (m_controller != nullptr) {
        co_await m_controller->showFolderDrawer();
    }
}

// ---- Layout ----

void GameModeScreen::placeFolderTiles(const QList<QWidget*>& tiles)
{
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        // Tile 0 goes to index 3 and tile 2 to index 5, straight after the divider.
        placeInBox(m_sidebarList, kGameFirstFolderIndex + static_cast<int>(i), tiles.at(i));
    }
}

void GameModeScreen::placeTagChips(const QList<QWidget*>& chips)
{
    // The constructor gives m_tagChips a QHBoxLayout, which is a QBoxLayout, so the cast holds.
    auto* layout = static_cast<QBoxLayout*>(m_tagChips->layout());
    for (qsizetype i = 0; i < chips.size(); ++i) {
        placeInBox(layout, static_cast<int>(i), chips.at(i));
    }
}

void GameModeScreen::applyLayout()
{
    const bool wide = isWideLayout();
    m_sidebar->setVisible(wide);
    m_sidebarLine->setVisible(wide);
    // Sets the menu button only while there is no controller. Once bindCommands() has tied the
    // button to the showFolders command, its visibility is no longer decided here.
    if (m_controller == nullptr) {
        m_menuButton->setVisible(!wide);
    }
}

void GameModeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_controller != nullptr) {
        // The width goes to the controller first, because applyLayout() asks the controller
        // whether the layout is wide and would otherwise get the answer for the old size.
        m_controller->setWindowWidth(width());
    }
    applyLayout();
    // Needed even when the controller's state is unchanged: the title's font size and its
    // shortening depend on the width.
    onStateChanged();
}

void GameModeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on show and not in the constructor, as the store is looked up through the widget's
    // window.
    attach();
    // On the first show attach() has already copied the state; on later ones attach() returns at
    // once and this call does the refresh.
    onStateChanged();
}

// ---- Navigation ----

void GameModeScreen::navigate(const GameModeRoute& route)
{
    // Looked up at each request and not stored; outside a navigator the request is dropped.
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    if (route.destination == GameModeRoute::Destination::exit) {
        navigator->pop();
        return;
    }
    // Every destination other than exit ends here and opens the designer with the route's group
    // id. The push is detached, so this method returns without waiting for the designer to close.
    detachViewTask(this, navigator->push(new PlayDesignerScreen(false, true, route.groupId, AppMode::flag), {}, PageTransition::slide),
                   kGameOpenFailed);
}
