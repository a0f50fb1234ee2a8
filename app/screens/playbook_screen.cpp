/*
 * Shows a playbook library as sidebar, header, tag strip and play grid, for the mode its flavor
 * names. The constructor builds bare widgets; the first show runs attach, which finds the
 * providers, makes the controller and binds the widgets to it. From then on input goes to the
 * controller as commands or calls, and its stateChanged signal leads back to onStateChanged, which
 * repaints from the controller's state. Requests to go elsewhere arrive as routes in navigate.
 * Code that can run before the first show has to cope with a null m_controller.
 */
#include "playbook_screen.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/playbook_controller.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_prompts.h>
#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/models/app_mode.h>
#include <app/models/playbook_library.h>
#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/call_sheet/call_sheet_list_screen.h>
#include <app/screens/film/film_room_screen.h>
#include <app/screens/print_playbook_screen.h>
#include <app/screens/film/play_clips_screen.h>
#include <app/screens/playbook/defenses_tab_screen.h>
#include <app/screens/playbook/formations_tab_screen.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/screens/playbook/playbook_screen_prompts.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/services/folder_order_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/desktop_print_dialogs.h>
#include <app/widgets/desktop_print_service.h>
#include <app/widgets/shared_print_service.h>
#include <app/widgets/last_synced_indicator.h>
#include <app/widgets/playbook/account_button.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/pdf_export_sheet.h>
#include <app/widgets/playbook/playbook_divider.h>
#include <app/widgets/playbook/playbook_folder_list.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/playbook/playbook_sidebar.h>
#include <app/widgets/playbook/playbook_tag_strip.h>
#include <app/widgets/view_task.h>

#include <platform/clock.h>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Width in pixels from which the title gets its larger font.
constexpr int kTitleTallWindowWidth = 400;

// Prefixes handed to detachViewTask with each detached task, to introduce the error when one
// fails.
const QString kOpenFailed = u"Couldn't open: "_s;
const QString kPrintFailed = u"Couldn't print: "_s;

// Makes a button with empty strings and just an object name; bindHeader later ties it to its
// command.
AppIconButton* headerIconButton(const QString& name, QWidget* parent)
{
    auto* button = new AppIconButton(QString(), QString(), parent);
    button->setObjectName(name);
    return button;
}

// Whether the first-run tutorial was completed; a settings store that is gone asks for nothing.
QCoro::Task<bool> tutorialCompletedOf(QPointer<SettingsProvider> settings)
{
    // The pointer comes in by value, so the coroutine keeps its own guarded copy and sees null if
    // the provider was destroyed before the call.
    if (!settings) {
        co_return true;
    }
    co_return co_await settings->tutorialCompleted();
}

} // namespace

// Without a flavor the screen is the flag playbook; navigate relies on this when it switches away
// from tackle.
PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaybookScreen(PlaybookFlavor::flag(), parent) {}

// Makes each widget that needs no provider. The sidebar, the tag strip, the sync line and the
// account buttons are missing until attach, so m_sidebarArea and m_tagArea start as empty holders
// with a layout ready. The flavor argument is moved from in the initializer list, so the body must
// read m_flavor.
PlaybookScreen::PlaybookScreen(PlaybookFlavor flavor, QWidget* parent) : QWidget(parent), m_flavor(std::move(flavor))
{
    setObjectName(u"PlaybookScreen"_s);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_sidebarArea = new QWidget(this);
    m_sidebarArea->setObjectName(u"playbookSidebar"_s);
    m_sidebarArea->setFixedWidth(playbook_library::kSidebarWidth);
    auto* sidebarLayout = new QVBoxLayout(m_sidebarArea);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_sidebarArea);
    m_sidebarLine = new PlaybookDivider(Qt::Vertical, this);
    outer->addWidget(m_sidebarLine);

    m_main = new QWidget(this);
    m_main->setObjectName(u"playbookMain"_s);
    auto* mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    outer->addWidget(m_main, 1);

    m_headerStack = new QStackedWidget(m_main);
    // Maximum keeps the header from growing past its size hint, which leaves the spare height to
    // m_content, added below with stretch 1.
    m_headerStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    buildHeader();
    mainLayout->addWidget(m_headerStack);

    m_tagArea = new QWidget(m_main);
    auto* tagLayout = new QVBoxLayout(m_tagArea);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until onStateChanged finds at least one tag; otherwise an empty band would show above
    // the grid.
    m_tagArea->setVisible(false);
    mainLayout->addWidget(m_tagArea);
    m_tagStripBorder = new PlaybookDivider(Qt::Horizontal, m_main);
    m_tagStripBorder->setObjectName(u"tagStripBorder"_s);
    m_tagStripBorder->setVisible(false);
    mainLayout->addWidget(m_tagStripBorder);

    m_content = new QStackedWidget(m_main);
    m_grid = new PlaybookGrid(m_content);
    m_content->addWidget(m_grid);
    m_emptyState = new QWidget(m_content);
    m_emptyState->setObjectName(u"emptyState"_s);
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    m_emptyIcon = new QLabel(m_emptyState);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_emptyState);
    m_emptyText->setObjectName(u"emptyStateText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(AppTheme::light().text.titleMedium);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addSpacing(16);
    // The label comes from the flavor, so each mode can word its own invitation; the click is
    // connected in bindHeader, once there is a command to trigger.
    m_emptyCreate = new AppButton(m_flavor.emptyButtonText, AppButton::Variant::filled, m_emptyState);
    m_emptyCreate->setObjectName(u"emptyCreateNew"_s);
    m_emptyCreate->setIconName(u"add"_s);
    emptyLayout->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_emptyState);
    mainLayout->addWidget(m_content, 1);

    // This also calls onStateChanged, which returns at once because there is no controller yet.
    applyThemeColors();
    applyLayout();
}

// Destroying m_prompts needs the complete PlaybookScreenPrompts type, which this source includes,
// so the destructor is defined here.
PlaybookScreen::~PlaybookScreen() = default;

void PlaybookScreen::buildHeader()
{
    // Read for its fonts alone; colors come from AppTheme::of(this) in applyThemeColors and
    // onStateChanged, so they follow the theme in use.
    const AppTheme& fonts = AppTheme::light();

    // The header has two pages, the title row and the search bar, and onStateChanged picks one
    // from isSearching. Both keep a QHBoxLayout, because attach casts their layouts back to
    // QBoxLayout to append the account buttons.
    m_headerRow = new QWidget(m_headerStack);
    m_headerRow->setObjectName(u"headerRow"_s);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(8, 8, 8, 4);
    row->setSpacing(4);
    m_menuButton = headerIconButton(u"menuButton"_s, m_headerRow);
    row->addWidget(m_menuButton, 0, Qt::AlignTop);

    auto* titleBlock = new QWidget(m_headerRow);
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(4, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(4);
    m_title = new QLabel(titleBlock);
    m_title->setObjectName(u"playbookTitle"_s);
    titleLine->addWidget(m_title, 0);
    m_editButton = new AppButton(u"Edit"_s, AppButton::Variant::text, titleBlock);
    m_editButton->setObjectName(u"editButton"_s);
    m_editButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleLine->addWidget(m_editButton, 0);
    // The stretch takes the leftover width, so Edit sits right after the title and isn't pushed to
    // the far end.
    titleLine->addStretch(1);
    titleColumn->addLayout(titleLine);
    m_count = new QLabel(titleBlock);
    m_count->setObjectName(u"playCount"_s);
    m_count->setFont(fonts.text.bodySmall);
    titleColumn->addWidget(m_count);
    // The title block is the one item in the row with a stretch factor, so extra width goes to it
    // and the action buttons stay together at the end.
    row->addWidget(titleBlock, 1);

    // The header's actions, each at the top of the row, in reading order.
    for (AppIconButton** button : {&m_duplicateSelected, &m_deleteSelected, &m_searchButton, &m_addButton,
                                   &m_modeButton, &m_moreButton}) {
        *button = new AppIconButton(QString(), QString(), m_headerRow);
        // Buttons land in the row in the order of the list above, so reordering that list reorders
        // the header. The loop goes through the addresses of the members, which is how it fills
        // them in.
        row->addWidget(*button, 0, Qt::AlignTop);
    }
    m_duplicateSelected->setObjectName(u"duplicateSelected"_s);
    m_deleteSelected->setObjectName(u"deleteSelected"_s);
    m_searchButton->setObjectName(u"searchButton"_s);
    m_addButton->setObjectName(u"newItemButton"_s);
    m_modeButton->setObjectName(u"modeSwitchButton"_s);
    m_moreButton->setObjectName(u"overflowButton"_s);
    m_headerStack->addWidget(m_headerRow);

    m_searchBar = new QWidget(m_headerStack);
    m_searchBar->setObjectName(u"searchBar"_s);
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(8, 8, 8, 8);
    search->setSpacing(4);
    m_searchClose = headerIconButton(u"searchClose"_s, m_searchBar);
    search->addWidget(m_searchClose);
    m_searchField = new AppTextField(QString(), m_searchBar);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setHint(m_flavor.searchHint);
    search->addWidget(m_searchField, 1);
    m_searchClear = headerIconButton(u"searchClear"_s, m_searchBar);
    search->addWidget(m_searchClear);
    m_headerStack->addWidget(m_searchBar);
}

// ---- Lifecycle ----

void PlaybookScreen::showEvent(QShowEvent* event)
{
    // Show events recur whenever the screen is shown again; attach does its work on the first and
    // returns early on the others.
    QWidget::showEvent(event);
    attach();
}

// Connects the screen to its data, in an order that matters: providers, controller, prompts, the
// widgets that need the controller, header bindings, first paint, and opening the library last. It
// waits for the first show because the lookups start from this widget, which by then has its place
// in the window.
void PlaybookScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    m_store = ProviderRegistry::lookup<PlayProvider>(this);
    QPointer<SettingsProvider> settings = ProviderRegistry::lookup<SettingsProvider>(this);
    QPointer<AuthProvider> auth = ProviderRegistry::lookup<AuthProvider>(this);

    PlaybookController::Dependencies dependencies;
    if (m_store) {
        // Points at the store's own library for this mode, so the controller works on the shared
        // data and not on a copy.
        dependencies.library = &m_store->library(m_flavor.mode);
        if (FirebaseService* cloud = m_store->firebaseService()) {
            // Without a store or a cloud service, folderOrder stays unset.
            dependencies.folderOrder = std::make_shared<FolderOrderService>(*cloud->cloudApp());
        }
    }
    if (settings) {
        // The lambda captures a QPointer, so the controller may call it after the settings
        // provider is gone; the answer is then "completed" and no dangling pointer is read.
        dependencies.tutorialCompleted = [settings] { return tutorialCompletedOf(settings); };
        // The cards' thumbnails follow the display settings.
        connect(settings, &SettingsProvider::changed, m_grid->viewport(), qOverload<>(&QWidget::update));
    }
    dependencies.modes = ProviderRegistry::lookup<AppModeProvider>(this);
    // A child of the screen, so Qt deletes it along with the screen. From this line on the null
    // checks on m_controller pass, though m_tagStrip is still null until further down.
    m_controller = new PlaybookController(m_flavor, std::move(dependencies), this);
    // The callback picks the widget a menu opens from: the overflow button, the tile of the folder
    // named by anchorId, or null for other menus. The casts give each return the same type, which
    // a lambda without a declared return type requires.
    m_prompts = std::make_unique<PlaybookScreenPrompts>(this, m_controller, [this](const CommandMenuPrompt& prompt) {
        if (prompt.kind == QLatin1StringView(PlaybookPrompts::kOverflowMenu)) {
            return static_cast<QWidget*>(m_moreButton);
        }
        if (prompt.kind == QLatin1StringView(PlaybookPrompts::kFolderMenu) && folderList() != nullptr) {
            return static_cast<QWidget*>(folderList()->tileFor(prompt.anchorId));
        }
        return static_cast<QWidget*>(nullptr);
    });
    // The controller gets a raw pointer; the screen keeps ownership through m_prompts.
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    connect(m_controller, &PlaybookController::stateChanged, this, [this] { onStateChanged(); });
    connect(m_controller, &PlaybookController::navigationRequested, this, &PlaybookScreen::navigate);

    m_sidebar = new PlaybookSidebar(m_controller, m_sidebarArea);
    m_sidebarArea->layout()->addWidget(m_sidebar);
    // The strip reads the controller's tag model directly, while its taps, checks and moves come
    // back as signals, so the filter and the order are changed in the controller.
    m_tagStrip = new PlaybookTagStrip(m_controller->tags(), m_controller->command(u"deleteSelectedTags"_s), m_tagArea);
    m_tagArea->layout()->addWidget(m_tagStrip);
    connect(m_tagStrip, &PlaybookTagStrip::toggleRequested, m_controller, &PlaybookController::toggleTagFilter);
    connect(m_tagStrip, &PlaybookTagStrip::checkRequested, m_controller, &PlaybookController::toggleTagForDelete);
    connect(m_tagStrip, &PlaybookTagStrip::moveRequested, m_controller, &PlaybookController::moveTag);

    m_grid->setModel(m_controller->plays());
    // The callbacks pass the play's id, not the Play itself, leaving the controller to find the
    // entry.
    m_grid->onTap = [this](const Play& play) { m_controller->tapPlay(play.id); };
    m_grid->onLongPress = [this](const Play& play) { m_controller->openPlayMenu(play.id, std::nullopt); };
    // A secondary click brings its global position along; a long press passes nullopt because it
    // has no point to offer.
    m_grid->onSecondaryTap = [this](const Play& play, QPoint global) { m_controller->openPlayMenu(play.id, global); };

    bindHeader();
    // The cast holds because buildHeader gave the title block a QVBoxLayout; a layout that isn't a
    // QBoxLayout would make it undefined behavior.
    auto* titleColumn = static_cast<QBoxLayout*>(m_title->parentWidget()->layout());
    m_syncLine = new LastSyncedIndicator(m_store, platform::Clock::system(), m_title->parentWidget());
    titleColumn->addWidget(m_syncLine);
    auto* headerLayout = static_cast<QBoxLayout*>(m_headerRow->layout());
    // Each header page needs an account button of its own, since a widget can have one parent and
    // the pages are never shown together. Both trigger the same action.
    m_account = new AccountButton(auth, m_headerRow);
    headerLayout->addWidget(m_account, 0, Qt::AlignTop);
    m_searchAccount = new AccountButton(auth, m_searchBar);
    static_cast<QBoxLayout*>(m_searchBar->layout())->addWidget(m_searchAccount);
    QAction* account = m_controller->command(u"openAccount"_s);
    for (AccountButton* button : {m_account, m_searchAccount}) {
        connect(button, &AccountButton::clicked, account, &QAction::trigger);
    }
    new CommandShortcutScope(this, m_controller->commands());

    // Resizes before this point had no controller to tell, so the current width is handed over
    // now. It must come after the tag strip is made, because a state change here would run
    // onStateChanged, which uses m_tagStrip.
    m_controller->setWindowWidth(width());
    applyThemeColors();
    onStateChanged();
    // Started last, so that whatever opening changes or asks finds the bindings and prompts in
    // place.
    detachViewTask(this, m_controller->open(), kOpenFailed);
}

void PlaybookScreen::bindHeader()
{
    // Captures just the screen pointer, so the Escape handler below can keep a copy of it after
    // this function returns.
    const auto command = [this](const QString& name) { return m_controller->command(name); };
    bindCommand(m_menuButton, command(u"showFolders"_s));
    bindCommand(m_editButton, command(u"toggleEdit"_s));
    bindCommand(m_duplicateSelected, command(u"duplicateSelected"_s));
    bindCommand(m_deleteSelected, command(u"deleteSelected"_s));
    bindCommand(m_searchButton, command(u"openSearch"_s));
    bindCommand(m_addButton, command(u"newItem"_s));
    bindCommand(m_modeButton, command(u"switchMode"_s));
    bindCommand(m_moreButton, command(u"showMore"_s));
    bindCommand(m_searchClose, command(u"closeSearch"_s));
    bindCommand(m_searchClear, command(u"clearSearch"_s));
    // Runs the same command as the header's add button, so both ways of creating an item behave
    // alike.
    connect(m_emptyCreate, &AppButton::clicked, command(u"newItem"_s), &QAction::trigger);

    // The field's text is the search; the controller's search empties the field when it closes.
    connect(m_searchField, &AppTextField::textChanged, m_controller, &PlaybookController::setSearchText);
    // Connected to the action and not to the button, so a keyboard shortcut that triggers it moves
    // the focus too.
    connect(command(u"openSearch"_s), &QAction::triggered, this,
            [this] { m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason); });
    connect(command(u"clearSearch"_s), &QAction::triggered, this,
            [this] { m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason); });
    // Escape in the field leaves the search (closing it empties it) and gives the keyboard back to
    // the grid: its first play, ringed as focus reached from the keyboard, or the screen while
    // there is no play to show.
    connect(m_searchField, &AppTextField::escapePressed, this, [this, command] {
        // Closing comes first: trigger() runs directly connected handlers before it returns, so
        // the cards are read after the search has ended.
        command(u"closeSearch"_s)->trigger();
        const QList<PlaybookPlayCard*> cards = m_grid->visibleCards();
        if (m_content->currentWidget() == m_grid && !cards.isEmpty()) {
            cards.first()->setFocus(Qt::ShortcutFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void PlaybookScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_controller != nullptr) {
        // The controller learns the new width before onStateChanged reads its state below. The
        // repaint is needed even if the state is the same, because the room for the title depends
        // on the width.
        m_controller->setWindowWidth(width());
    }
    applyLayout();
    onStateChanged();
}

void PlaybookScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icon colors and the empty-state pixmap are set by hand, so a palette change doesn't reach
    // them by itself. The palette that onStateChanged sets belongs to the count label, so it
    // doesn't send this event back to the screen.
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
}

void PlaybookScreen::applyLayout()
{
    // A wide window shows the sidebar and its line; a narrow one hides them and offers the folders
    // through the menu button.
    const bool wide = playbook_library::isWideLayout(width());
    m_sidebarArea->setVisible(wide);
    m_sidebarLine->setVisible(wide);
    // Applies just before attach; afterwards the button is bound to the showFolders command and is
    // left alone here.
    if (m_controller == nullptr) {
        m_menuButton->setVisible(!wide);
    }
    QFont titleFont = AppTheme::light().text.headlineSmall;
    titleFont.setWeight(QFont::Bold);
    // At width 400 the title is 28 pixels high, at 399 it is 20.
    titleFont.setPixelSize(width() >= kTitleTallWindowWidth ? 28 : 20);
    m_title->setFont(titleFont);
}

void PlaybookScreen::applyThemeColors()
{
    const ColorScheme& c = AppTheme::of(this).colors;
    m_addButton->setIconColor(c.primary);
    m_duplicateSelected->setIconColor(c.primary);
    m_deleteSelected->setIconColor(c.error);
    // The color is baked into the pixmap, so it is rendered again on each theme change, at the
    // screen's pixel ratio to stay sharp.
    m_emptyIcon->setPixmap(MaterialIcons::pixmap(u"sports_football"_s, c.onSurfaceVariant, 72, devicePixelRatioF()));
    // The count label's color depends on both theme and state, so it is repainted from there.
    onStateChanged();
}

// ---- What is shown ----

PlaybookViewState PlaybookScreen::viewState() const
{
    // Before the first show there is no controller, so callers get a default state; the getters
    // below answer with empty lists in the same way.
    return m_controller != nullptr ? m_controller->state() : PlaybookViewState();
}

bool PlaybookScreen::isWideLayout() const
{
    // Until there is a controller the answer comes from the widget's own width, by the same rule
    // that applyLayout uses.
    return m_controller != nullptr ? m_controller->isWideLayout() : playbook_library::isWideLayout(width());
}

QList<Play> PlaybookScreen::filteredPlays() const
{
    return m_controller != nullptr ? m_controller->shownPlays() : QList<Play>();
}

QList<PlayGroup> PlaybookScreen::orderedGroups() const
{
    return m_controller != nullptr ? m_controller->folders()->items() : QList<PlayGroup>();
}

QWidget* PlaybookScreen::tagStrip() const
{
    return m_tagStrip;
}

PlaybookFolderList* PlaybookScreen::folderList() const
{
    // Null until attach has made the sidebar, so callers have to check it.
    return m_sidebar != nullptr ? m_sidebar->folderList() : nullptr;
}

bool PlaybookScreen::showsEmptyState() const
{
    return m_content->currentWidget() == m_emptyState;
}

// Repaints the screen from the controller's current state. It can run at any time and repeatedly:
// it sets every value outright and doesn't build on what was shown before.
void PlaybookScreen::onStateChanged()
{
    if (m_controller == nullptr) {
        return;
    }
    const PlaybookViewState& state = m_controller->state();
    const ColorScheme& c = AppTheme::of(this).colors;
    m_headerStack->setCurrentWidget(state.isSearching ? m_searchBar : m_headerRow);
    // Two cases empty the field: the search has closed, or it is still open but its query was
    // cleared. The check for remaining text avoids writing to a field that is already empty, and
    // text being typed is left alone because the query is then not empty.
    if (!state.isSearching && !m_searchField->text().isEmpty()) {
        m_searchField->setText(QString());
    } else if (state.isSearching && state.searchQuery.isEmpty() && !m_searchField->text().isEmpty()) {
        m_searchField->setText(QString());
    }
    // One line, cut with an ellipsis where the title block has no more room.
    m_editButton->setFixedWidth(m_editButton->sizeHint().width());
    // With a title block 300 wide and an Edit button 60 wide, the title gets 300 - 60 - 12 = 228
    // pixels. The floor of 40 covers blocks that are still tiny, where the subtraction could go
    // negative.
    const int titleRoom = std::max(40, m_title->parentWidget()->width() - m_editButton->sizeHint().width() - 12);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_controller->title(), Qt::ElideRight, titleRoom));
    // Holds the full title, since the label may show a shortened one.
    m_title->setToolTip(m_controller->title());
    m_count->setText(m_controller->countText());
    // Starts from the label's own palette and changes one role: primary while the count is of
    // selected items, a faded text color otherwise.
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, m_controller->isCountASelection()
                                                    ? c.primary
                                                    : AppTheme::withOpacity(c.onSurface, 0.6));
    m_count->setPalette(countPalette);

    // The strip and its border appear and vanish together, so no stray line is left when the last
    // tag goes.
    const bool hasTags = m_controller->tags()->rowCount() > 0;
    m_tagArea->setVisible(hasTags);
    m_tagStripBorder->setVisible(hasTags);
    m_tagStrip->setEditMode(state.isEditMode);
    m_grid->setEditMode(state.isEditMode);
    m_emptyText->setText(m_controller->emptyStateText());
    // The cast gives both branches the common type QWidget*, which the conditional operator needs.
    // showsEmptyState reads its answer back from this choice.
    m_content->setCurrentWidget(m_controller->showsEmptyState() ? m_emptyState : static_cast<QWidget*>(m_grid));
}

// ---- Navigation ----

void PlaybookScreen::navigate(const PlaybookRoute& route)
{
    using Destination = PlaybookRoute::Destination;
    // Looked up for each request; a screen outside a navigator ignores the route.
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    // There is no default branch, so a compiler that checks enum switches can point out a
    // destination added later without a case.
    switch (route.destination) {
    case Destination::designer:
        // Passes on the route's folder, if it has one; the tutorial below goes without.
        pushDesigner(false, route.groupId);
        break;
    case Destination::tutorial:
        pushDesigner(true, std::nullopt);
        break;
    case Destination::account:
        detachViewTask(this, navigator->pushNamed(u"/account"_s), kOpenFailed);
        break;
    case Destination::formations:
        detachViewTask(this, navigator->push(new FormationsTabScreen(m_flavor.mode)), kOpenFailed);
        break;
    case Destination::defenses:
        detachViewTask(this, navigator->push(new DefensesTabScreen(m_flavor.mode)), kOpenFailed);
        break;
    case Destination::gameMode:
        // Game mode is handed the library the controller already works on.
        detachViewTask(this, GameModeScreen::enter(this, m_controller->library()), kOpenFailed);
        break;
    case Destination::otherMode: {
        // The flavor names its counterpart: tackle opens the tackle playbook, otherwise the
        // default constructor gives the flag one.
        QWidget* other = m_flavor.otherMode == AppMode::tackle ? static_cast<QWidget*>(new TacklePlaybookScreen())
                                                               : new PlaybookScreen();
        // Replaces this screen, so switching back and forth doesn't pile playbooks up on the
        // navigator.
        detachViewTask(this, navigator->pushReplacement(other), kOpenFailed);
        break;
    }
    // The braces give print a scope of its own; without them the jump to a later case would cross
    // its initialization, which C++ forbids.
    case Destination::callSheets: {
        // The window's one print service (the registry keeps it as long as the window); a screen
        // shown without one prints through a desktop service of its own.
        std::shared_ptr<PrintService> print;
        if (SharedPrintService* shared = ProviderRegistry::lookup<SharedPrintService>(this)) {
            // The deleter does nothing because the service belongs to the shared holder; an
            // ordinary shared_ptr would delete it when the call sheets close.
            print = std::shared_ptr<PrintService>(&shared->service(), [](PrintService*) {});
        } else {
            // Here the pointer does own the service, which lives as long as something holds a
            // copy.
            print = std::make_shared<DesktopPrintService>(std::make_unique<DesktopPrintDialogs>(window()));
        }
        detachViewTask(this, navigator->push(new CallSheetListScreen(QString(enumName(m_flavor.mode)), std::move(print))),
                       kOpenFailed);
        break;
    }
    case Destination::filmRoom:
        detachViewTask(this, navigator->push(new FilmRoomScreen(QString(enumName(m_flavor.mode)))), kOpenFailed);
        break;
    case Destination::filmClips:
        // The play is optional in a route, and there are no clips to show without one.
        if (route.play) {
            detachViewTask(this,
                           navigator->push(new PlayClipsScreen(*route.play, std::nullopt, QString(enumName(m_flavor.mode)))),
                           kOpenFailed);
        }
        break;
    case Destination::exportPdf:
        // The flag tells the export whether this is the tackle playbook.
        detachViewTask(this, showPdfExportModal(this, m_flavor.mode == AppMode::tackle), kPrintFailed);
        break;
    case Destination::printPlaybook:
        detachViewTask(this, navigator->push(new PrintPlaybookScreen()), kOpenFailed);
        break;
    }
}

// Opens the designer through its named route, packing the arguments into a QVariant. Both the
// designer and the tutorial destinations come through here, differing in the tutorial flag, the
// folder and the transition.
void PlaybookScreen::pushDesigner(bool startTutorial, const std::optional<QString>& groupId)
{
    if (Navigator* navigator = Navigator::of(this)) {
        DesignerRouteArguments arguments;
        arguments.startTutorial = startTutorial;
        arguments.groupId = groupId;
        // The designer is told this screen's mode, so it needn't depend on the mode in use
        // elsewhere.
        arguments.mode = m_flavor.mode;
        // Plays open for editing with a horizontal slide; the tutorial comes on a standard route.
        detachViewTask(this,
                       navigator->pushNamed(QString::fromLatin1(DesignerRouteArguments::kRouteName),
                                            arguments.toVariant(),
                                            startTutorial ? PageTransition::standard : PageTransition::slide),
                       kOpenFailed);
    }
}
