#include "playbook_screen.h"

#include <app/models/app_mode.h>
#include <app/models/playbook_library.h>
#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/models/folder_look.h>
#include <app/screens/playbook/defenses_tab_screen.h>
#include <app/screens/playbook/formations_tab_screen.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/services/folder_order_service.h>
#include <app/widgets/playbook/folder_actions.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/playbook_folder_list.h>
#include <app/widgets/popup_menu.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/designer/tag_order_row.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/last_synced_indicator.h>
#include <app/widgets/placeholder_page.h>
#include <app/widgets/playbook/account_button.h>
#include <app/widgets/playbook/playbook_divider.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/playbook/tag_check_chip.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/transient_message_host.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTagStripHeight = 40;
constexpr int kConflictNoticeMs = 5000;
constexpr int kModeSwitchNoticeMs = 2000;
constexpr int kTitleTallWindowWidth = 400;
constexpr QRgb kRedAccent = 0xFFFF5252;

const QString kConflictNotice = u"Some offline edits were updated by changes from another device."_s;

QWidget* horizontalDivider(QWidget* parent)
{
    return new PlaybookDivider(Qt::Horizontal, parent);
}

AppIconButton* headerIconButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new AppIconButton(icon, tooltip, parent);
    button->setObjectName(name);
    return button;
}

// The failure text of an operation that threw.
QString failureText(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// A scrolling column for the sidebar's and the drawer's lists.
QScrollArea* scrollingList(QWidget* parent, QVBoxLayout** listLayout, const QString& name)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    *listLayout = new QVBoxLayout(list);
    (*listLayout)->setContentsMargins(4, 4, 4, 4);
    (*listLayout)->setSpacing(0);
    scroll->setWidget(list);
    // The list lies on the panel's colour (setWidget turns filling on).
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaybookScreen(PlaybookFlavor::flag(), parent) {}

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
    m_sidebar = new RebuildingView(m_sidebarArea);
    sidebarLayout->addWidget(m_sidebar);
    outer->addWidget(m_sidebarArea);
    m_sidebarLine = new PlaybookDivider(Qt::Vertical, this);
    outer->addWidget(m_sidebarLine);

    auto* main = new QWidget(this);
    main->setObjectName(u"playbookMain"_s);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    outer->addWidget(main, 1);

    m_headerStack = new QStackedWidget(main);
    m_headerStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    buildHeader(main);
    mainLayout->addWidget(m_headerStack);

    m_tagStrip = new QWidget(main);
    m_tagStrip->setObjectName(u"tagStrip"_s);
    m_tagStrip->setFixedHeight(kTagStripHeight);
    auto* stripLayout = new QVBoxLayout(m_tagStrip);
    stripLayout->setContentsMargins(12, 0, 12, 1);
    m_tagRow = new RebuildingView(m_tagStrip);
    stripLayout->addWidget(m_tagRow);
    mainLayout->addWidget(m_tagStrip);
    auto* stripLine = horizontalDivider(main);
    stripLine->setObjectName(u"tagStripBorder"_s);
    mainLayout->addWidget(stripLine);

    m_content = new QStackedWidget(main);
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
    m_emptyCreate = new AppButton(m_flavor.emptyButtonText, AppButton::Variant::filled, m_emptyState);
    m_emptyCreate->setObjectName(u"emptyCreateNew"_s);
    m_emptyCreate->setIconName(u"add"_s);
    connect(m_emptyCreate, &AppButton::clicked, this, [this] { startCreating(); });
    emptyLayout->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_emptyState);
    mainLayout->addWidget(m_content, 1);

    m_grid->onTap = [this](const Play& play) {
        if (m_state.isEditMode) {
            m_state.togglePlaySelection(play.id);
            m_grid->setSelectedIds(m_state.selectedPlayIds);
            refreshHeader();
        } else {
            openPlay(play);
        }
    };
    m_grid->onLongPress = [this](const Play& play) { (void)showPlayOptions(play); };
    m_grid->onSecondaryTap = [this](const Play& play, QPoint global) { (void)showPlayContextMenu(play, global); };

    applyThemeColors();
    applyLayout();
}

PlaybookScreen::~PlaybookScreen() = default;

ModePlaybook& PlaybookScreen::playbook() const
{
    return m_store->library(m_flavor.mode);
}

void PlaybookScreen::buildHeader(QWidget* main)
{
    const AppTheme& fonts = AppTheme::light();

    m_headerRow = new QWidget(m_headerStack);
    m_headerRow->setObjectName(u"headerRow"_s);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(8, 8, 8, 4);
    row->setSpacing(4);
    m_menuButton = headerIconButton(u"menu"_s, u"Folders"_s, u"menuButton"_s, m_headerRow);
    connect(m_menuButton, &AppIconButton::clicked, this, [this] { (void)showSidebarDrawer(); });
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
    connect(m_editButton, &AppButton::clicked, this, [this] { toggleEditMode(); });
    titleLine->addWidget(m_editButton, 0);
    titleLine->addStretch(1);
    titleColumn->addLayout(titleLine);
    m_count = new QLabel(titleBlock);
    m_count->setObjectName(u"playCount"_s);
    m_count->setFont(fonts.text.bodySmall);
    titleColumn->addWidget(m_count);
    m_syncLine = new LastSyncedIndicator(nullptr, platform::Clock::system(), titleBlock);
    titleColumn->addWidget(m_syncLine);
    row->addWidget(titleBlock, 1);

    // The header's actions, each at the top of the row, in reading order.
    const auto action = [&](const QString& icon, const QString& tooltip, const QString& name, auto&& onClick) {
        AppIconButton* button = headerIconButton(icon, tooltip, name, m_headerRow);
        connect(button, &AppIconButton::clicked, this, onClick);
        row->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    m_duplicateSelected = action(u"content_copy"_s, u"Duplicate Selected"_s, u"duplicateSelected"_s,
                                 [this] { (void)duplicateSelectedPlays(); });
    m_deleteSelected =
        action(u"delete"_s, u"Delete Selected"_s, u"deleteSelected"_s, [this] { (void)deleteSelectedPlays(); });
    m_searchButton = action(u"search"_s, u"Search"_s, u"searchButton"_s, [this] { openSearch(); });
    m_addButton = action(u"add"_s, m_flavor.addTooltip, u"newItemButton"_s, [this] { startCreating(); });
    m_modeButton =
        action(u"sports_football"_s, m_flavor.modeSwitchTooltip, u"modeSwitchButton"_s, [this] { switchMode(); });
    m_moreButton = action(u"more_vert"_s, u"More"_s, u"overflowButton"_s, [this] { (void)showOverflowMenu(); });
    m_account = new AccountButton(nullptr, m_headerRow);
    row->addWidget(m_account, 0, Qt::AlignTop);
    m_headerStack->addWidget(m_headerRow);

    m_searchBar = new QWidget(m_headerStack);
    m_searchBar->setObjectName(u"searchBar"_s);
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(8, 8, 8, 8);
    search->setSpacing(4);
    m_searchClose = headerIconButton(u"close"_s, u"Close search"_s, u"searchClose"_s, m_searchBar);
    connect(m_searchClose, &AppIconButton::clicked, this, [this] { closeSearch(); });
    search->addWidget(m_searchClose);
    m_searchField = new AppTextField(QString(), m_searchBar);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setHint(m_flavor.searchHint);
    connect(m_searchField, &AppTextField::textChanged, this, [this](const QString& text) { setSearchText(text); });
    search->addWidget(m_searchField, 1);
    m_searchClear = headerIconButton(u"clear"_s, u"Clear search"_s, u"searchClear"_s, m_searchBar);
    connect(m_searchClear, &AppIconButton::clicked, this, [this] {
        m_searchField->setText(QString());
        setSearchText(QString());
        m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
    search->addWidget(m_searchClear);
    m_searchAccount = new AccountButton(nullptr, m_searchBar);
    search->addWidget(m_searchAccount);
    m_headerStack->addWidget(m_searchBar);
    Q_UNUSED(main)
}

// ---- Lifecycle ----

void PlaybookScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void PlaybookScreen::attach()
{
    if (m_attached) {
        return;
    }
    m_attached = true;
    m_store = ProviderRegistry::lookup<PlayProvider>(this);
    m_settings = ProviderRegistry::lookup<SettingsProvider>(this);
    m_auth = ProviderRegistry::lookup<AuthProvider>(this);
    if (m_store) {
        // The library only: drawing in the designer does not touch this screen.
        connect(m_store, &PlayProvider::libraryChanged, this, [this] { onLibraryChanged(); });
    }
    if (m_settings) {
        // The cards' thumbnails follow the display settings.
        connect(m_settings, &SettingsProvider::changed, m_grid->viewport(), qOverload<>(&QWidget::update));
    }
    auto* headerLayout = static_cast<QBoxLayout*>(m_headerRow->layout());
    const int accountIndex = headerLayout->indexOf(m_account);
    delete m_account;
    m_account = new AccountButton(m_auth, m_headerRow);
    connect(m_account, &AccountButton::clicked, this, [this] { (void)Navigator::of(this)->pushNamed(u"/account"_s); });
    headerLayout->insertWidget(accountIndex, m_account, 0, Qt::AlignTop);
    auto* searchLayout = static_cast<QBoxLayout*>(m_searchBar->layout());
    delete m_searchAccount;
    m_searchAccount = new AccountButton(m_auth, m_searchBar);
    connect(m_searchAccount, &AccountButton::clicked, this,
            [this] { (void)Navigator::of(this)->pushNamed(u"/account"_s); });
    searchLayout->addWidget(m_searchAccount);
    auto* titleColumn = static_cast<QBoxLayout*>(m_syncLine->parentWidget()->layout());
    delete m_syncLine;
    m_syncLine = new LastSyncedIndicator(m_store, platform::Clock::system(), m_title->parentWidget());
    titleColumn->addWidget(m_syncLine);

    refresh();
    (void)checkFirstLaunch();
}

QCoro::Task<void> PlaybookScreen::checkFirstLaunch()
{
    QPointer<PlaybookScreen> self(this);
    if (m_settings && m_flavor.hasTutorial) {
        const bool completed = co_await m_settings->tutorialCompleted();
        if (!self) {
            co_return;
        }
        if (!completed) {
            startTutorial();
        }
    }
    co_await loadFolderOrder();
}

QCoro::Task<void> PlaybookScreen::loadFolderOrder()
{
    QPointer<PlaybookScreen> self(this);
    if (!m_store || m_store->firebaseService() == nullptr) {
        co_return;
    }
    const FolderOrderService folders(*m_store->firebaseService()->cloudApp());
    std::optional<QStringList> order = co_await folders.loadOrder(m_flavor.mode == AppMode::tackle);
    if (!self) {
        co_return;
    }
    m_state.folderOrder = std::move(order);
    rebuildSidebar();
}

void PlaybookScreen::onLibraryChanged()
{
    if (m_store && m_store->hasConflict()) {
        // Clearing notifies again and finds the flag off, so the notice shows once.
        m_store->clearConflictFlag();
        TransientMessageHost::showFor(this, kConflictNotice, kConflictNoticeMs);
    }
    refresh();
}

void PlaybookScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    refreshHeader();
}

void PlaybookScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
}

void PlaybookScreen::applyLayout()
{
    const bool wide = playbook_library::isWideLayout(width());
    const bool changed = wide != m_wide || !m_sidebarArea->isVisibleTo(this) != !wide;
    m_wide = wide;
    m_sidebarArea->setVisible(wide);
    m_sidebarLine->setVisible(wide);
    m_menuButton->setVisible(!wide);
    QFont titleFont = AppTheme::light().text.headlineSmall;
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(width() >= kTitleTallWindowWidth ? 28 : 20);
    m_title->setFont(titleFont);
    if (changed && wide) {
        rebuildSidebar();
    }
}

void PlaybookScreen::applyThemeColors()
{
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    m_addButton->setIconColor(c.primary);
    m_duplicateSelected->setIconColor(c.primary);
    m_deleteSelected->setIconColor(c.error);
    m_emptyIcon->setPixmap(MaterialIcons::pixmap(u"sports_football"_s, c.onSurfaceVariant, 72, devicePixelRatioF()));
    refreshHeader();
}

// ---- What is shown ----

QList<Play> PlaybookScreen::filteredPlays() const
{
    if (!m_store) {
        return {};
    }
    ModePlaybook& book = playbook();
    return playbook_library::filterPlays(book.plays(), book.groups(), m_state.selectedGroupId,
                                         m_state.searchQuery, m_state.selectedTags);
}

bool PlaybookScreen::showsEmptyState() const
{
    return m_content->currentWidget() == m_emptyState;
}

void PlaybookScreen::refresh()
{
    refreshGrid();
    refreshHeader();
    rebuildTagRow();
    rebuildSidebar();
}

void PlaybookScreen::refreshGrid()
{
    const QList<Play> shown = filteredPlays();
    m_grid->setEditMode(m_state.isEditMode);
    m_grid->setSelectedIds(m_state.selectedPlayIds);
    m_grid->setPlays(shown);
    m_emptyText->setText(m_flavor.emptyStateText(m_state.selectedGroupId.has_value()));
    m_content->setCurrentWidget(shown.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_grid));
}

void PlaybookScreen::refreshHeader()
{
    const ColorScheme& c = AppTheme::of(this).colors;
    m_headerStack->setCurrentWidget(m_state.isSearching ? m_searchBar : m_headerRow);
    // One line, cut with an ellipsis where the title block has no more room.
    const int titleRoom = std::max(40, m_title->parentWidget()->width() - m_editButton->sizeHint().width() - 12);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_state.selectedGroupName, Qt::ElideRight, titleRoom));
    m_title->setToolTip(m_state.selectedGroupName);
    m_editButton->setText(m_state.isEditMode ? u"Done"_s : u"Edit"_s);
    m_editButton->setFixedWidth(m_editButton->sizeHint().width());
    const bool bulk = m_state.isEditMode && !m_state.selectedPlayIds.isEmpty();
    QPalette countPalette = m_count->palette();
    if (bulk) {
        m_count->setText(playbook_library::selectedCountText(m_state.selectedPlayIds.size()));
        countPalette.setColor(QPalette::WindowText, c.primary);
    } else {
        m_count->setText(playbook_library::itemCountText(m_grid->plays().size()));
        countPalette.setColor(QPalette::WindowText, AppTheme::withOpacity(c.onSurface, 0.6));
    }
    m_count->setPalette(countPalette);
    m_duplicateSelected->setVisible(bulk);
    m_deleteSelected->setVisible(bulk);
    m_duplicateSelected->setEnabled(!m_duplicating);
    m_deleteSelected->setEnabled(!m_duplicating);
    for (QWidget* normal : {static_cast<QWidget*>(m_searchButton), static_cast<QWidget*>(m_addButton),
                            static_cast<QWidget*>(m_modeButton), static_cast<QWidget*>(m_moreButton)}) {
        normal->setVisible(!bulk);
    }
    m_searchClear->setVisible(!m_state.searchQuery.isEmpty());
}

void PlaybookScreen::rebuildTagRow()
{
    const QList<PlayTag> order = m_store ? m_store->tagOrder() : QList<PlayTag>();
    m_tagStrip->setVisible(!order.isEmpty());
    if (QWidget* border = findChild<PlaybookDivider*>(u"tagStripBorder"_s)) {
        border->setVisible(!order.isEmpty());
    }
    if (order.isEmpty()) {
        m_tagRow->setContent(new QWidget());
        return;
    }
    m_tagRow->setContent(m_state.isEditMode ? buildTagEditRow() : buildTagChips());
}

QWidget* PlaybookScreen::buildTagChips()
{
    const QList<PlayTag> order = m_store->tagOrder();
    QList<PlayTag> applied;
    for (const PlayTag& tag : order) {
        if (m_state.selectedTags.contains(tag.name)) {
            applied.append(tag);
        }
    }
    auto* chips = new TagOrderRow(order, applied);
    chips->setChipSpacing(6);
    connect(chips, &TagOrderRow::toggleRequested, this, [this, order](int index) {
        if (index >= 0 && index < order.size()) {
            toggleTagFilter(order.at(index).name);
        }
    });
    connect(chips, &TagOrderRow::moveRequested, this, [this](int oldIndex, int newIndex) {
        if (m_store) {
            (void)m_store->reorderTags(oldIndex, newIndex);
        }
    });
    auto* row = new HorizontalScrollRow(chips, Qt::AlignLeft | Qt::AlignVCenter);
    row->setObjectName(u"tagFilterRow"_s);
    return row;
}

QWidget* PlaybookScreen::buildTagEditRow()
{
    auto* content = new QWidget();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    for (const PlayTag& tag : m_store->tagOrder()) {
        auto* chip = new TagCheckChip(tag, m_state.selectedTagsForDelete.contains(tag.name), content);
        const QString name = tag.name;
        connect(chip, &TagCheckChip::clicked, this, [this, name] { toggleTagForDelete(name); });
        layout->addWidget(chip);
    }
    if (!m_state.selectedTagsForDelete.isEmpty()) {
        auto* remove = new AppButton(playbook_library::deleteTagsButtonText(m_state.selectedTagsForDelete.size()),
                                     AppButton::Variant::text, content);
        remove->setObjectName(u"deleteTagsButton"_s);
        remove->setIconName(u"delete"_s);
        QPalette red = remove->palette();
        red.setColor(QPalette::ButtonText, QColor::fromRgba(kRedAccent));
        remove->setPalette(red);
        remove->setDestructive(true);
        connect(remove, &AppButton::clicked, this, [this] { (void)deleteSelectedTags(); });
        layout->addWidget(remove);
    }
    auto* row = new HorizontalScrollRow(content, Qt::AlignLeft | Qt::AlignVCenter);
    row->setObjectName(u"tagEditRow"_s);
    return row;
}

QWidget* PlaybookScreen::buildSidebarContent()
{
    const ColorScheme& c = AppTheme::of(this).colors;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    auto* heading = new QLabel(u"Folders"_s, content);
    QFont headingFont = AppTheme::light().text.titleLarge;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    heading->setContentsMargins(16, 4, 16, 8);
    column->addWidget(heading);
    if (m_state.isEditMode && !m_state.selectedGroupIds.isEmpty()) {
        auto* bar = new QWidget(content);
        bar->setObjectName(u"folderDeletionBar"_s);
        bar->setAutoFillBackground(true);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Window, c.errorContainer);
        barPalette.setColor(QPalette::WindowText, c.onErrorContainer);
        bar->setPalette(barPalette);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 4, 8, 4);
        auto* selected = new QLabel(QString::number(m_state.selectedGroupIds.size()) + u" selected"_s, bar);
        selected->setObjectName(u"folderDeletionCount"_s);
        barRow->addWidget(selected, 1);
        auto* remove = new AppButton(u"Delete"_s, AppButton::Variant::text, bar);
        remove->setObjectName(u"folderDeletionDelete"_s);
        remove->setIconName(u"delete"_s);
        remove->setCustomColors(Qt::transparent, c.onErrorContainer);
        connect(remove, &AppButton::clicked, this, [this] { (void)deleteSelectedGroups(); });
        barRow->addWidget(remove);
        column->addWidget(bar);
    }
    column->addWidget(horizontalDivider(content));

    QVBoxLayout* list = nullptr;
    column->addWidget(scrollingList(content, &list, u"sidebarList"_s), 1);

    auto* all = new PlaybookListTile(u"collections"_s, u"All Plays"_s, content);
    all->setObjectName(u"sidebarAllPlays"_s);
    all->setTrailingText(QString::number(m_store ? playbook().plays().size() : 0));
    all->setHighlighted(!m_state.selectedGroupId);
    connect(all, &PlaybookListTile::clicked, this, [this] {
        if (!m_state.isEditMode) {
            showAllPlays();
        }
    });
    list->addWidget(all);
    list->addWidget(horizontalDivider(content));

    const struct {
        QString icon;
        QString title;
        QString name;
        std::function<void()> action;
    } entries[] = {
        {u"grid_view"_s, u"Formations"_s, u"sidebarFormations"_s, [this] { openFormations(); }},
        {u"shield"_s, u"Defenses"_s, u"sidebarDefenses"_s, [this] { openDefenses(); }},
        {u"sports_football"_s, u"Game Mode"_s, u"sidebarGameMode"_s, [this] { (void)enterGameMode(); }},
        {u"dashboard"_s, u"Call Sheets"_s, u"sidebarCallSheets"_s, [this] { pushPlaceholder(u"Call Sheets"_s, u"CallSheetListScreen"_s); }},
        {u"video_library"_s, u"Film Room"_s, u"sidebarFilmRoom"_s, [this] { pushPlaceholder(u"Film Room"_s, u"FilmRoomScreen"_s); }},
    };
    bool first = true;
    for (const auto& entry : entries) {
        if (entry.name == u"sidebarGameMode"_s && !m_flavor.hasGameMode) {
            continue;
        }
        if (!first && m_flavor.dividesSidebarEntries) {
            list->addWidget(horizontalDivider(content));
        }
        first = false;
        auto* tile = new PlaybookListTile(entry.icon, entry.title, content);
        tile->setObjectName(entry.name);
        connect(tile, &PlaybookListTile::clicked, this, entry.action);
        list->addWidget(tile);
    }
    list->addWidget(horizontalDivider(content));

    const QList<PlayGroup> groups = orderedGroups();
    auto* folders = new PlaybookFolderList(content);
    folders->setDragStartsAtOnce(!m_flavor.folderDragNeedsHold);
    folders->setFolders(groups, m_state.selectedGroupId, m_state.isEditMode,
                        QSet<QString>(m_state.selectedGroupIds.cbegin(), m_state.selectedGroupIds.cend()));
    connect(folders, &PlaybookFolderList::folderTapped, this, &PlaybookScreen::showFolder);
    connect(folders, &PlaybookFolderList::folderCheckToggled, this, &PlaybookScreen::toggleGroupSelection);
    connect(folders, &PlaybookFolderList::menuRequested, this,
            [this](const PlayGroup& group, QPoint globalPosition) { (void)showFolderActionSheet(group, globalPosition); });
    connect(folders, &PlaybookFolderList::dragStarted, this, [this] {
        // The held folder moves: the menu its hold opened gives way to the drag.
        if (auto* menu = window()->findChild<PopupMenu*>(u"folderMenu"_s); menu != nullptr && !menu->isLeaving()) {
            menu->finish();
        }
    });
    connect(folders, &PlaybookFolderList::orderChanged, this,
            [this](const QStringList& ids) { (void)reorderFolders(ids); });
    m_folderList = folders;
    list->addWidget(folders);
    if (!groups.isEmpty()) {
        list->addWidget(horizontalDivider(content));
    }
    if (!m_state.isEditMode) {
        auto* add = new PlaybookListTile(u"add_circle_outline"_s, u"New Folder"_s, content);
        add->setObjectName(u"sidebarNewFolder"_s);
        add->setAccentColors(c.primary, c.primary);
        connect(add, &PlaybookListTile::clicked, this, [this] { (void)createFolder(); });
        list->addWidget(add);
    }
    list->addStretch(1);
    return content;
}

void PlaybookScreen::rebuildSidebar()
{
    if (!m_wide) {
        return;
    }
    m_sidebar->setContent(buildSidebarContent());
}

// ---- Actions ----

void PlaybookScreen::toggleEditMode()
{
    m_state.toggleEditMode();
    m_searchField->setText(QString());
    refresh();
}

void PlaybookScreen::openSearch()
{
    m_state.openSearch();
    refreshHeader();
    m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PlaybookScreen::closeSearch()
{
    m_state.closeSearch();
    m_searchField->setText(QString());
    refreshGrid();
    refreshHeader();
}

void PlaybookScreen::setSearchText(const QString& text)
{
    if (text == m_state.searchQuery) {
        return;
    }
    m_state.searchQuery = text;
    refreshGrid();
    refreshHeader();
}

void PlaybookScreen::showAllPlays()
{
    m_state.showAllPlays();
    refresh();
}

void PlaybookScreen::showFolder(const QString& groupId)
{
    if (!m_store) {
        return;
    }
    for (const PlayGroup& group : playbook().groups()) {
        if (group.id == groupId) {
            m_state.showFolder(group.id, group.name);
            refresh();
            return;
        }
    }
}

PlaybookFolderList* PlaybookScreen::folderList() const
{
    return m_folderList;
}

QList<PlayGroup> PlaybookScreen::orderedGroups() const
{
    if (!m_store) {
        return {};
    }
    return FolderOrderService::applyOrder(playbook().groups(), m_state.folderOrder);
}

void PlaybookScreen::toggleGroupSelection(const QString& groupId)
{
    if (!m_state.selectedGroupIds.removeOne(groupId)) {
        m_state.selectedGroupIds.append(groupId);
    }
    rebuildSidebar();
}

QCoro::Task<void> PlaybookScreen::createFolder()
{
    co_await FolderActions::createFolder(this, playbook());
}

QCoro::Task<void> PlaybookScreen::enterGameMode()
{
    co_await GameModeScreen::enter(this, m_store);
}

QCoro::Task<void> PlaybookScreen::reorderFolders(QStringList groupIds)
{
    // The screen takes the new order at once; the stored order follows (nobody signed in, or a
    // failed write, leaves it in effect for the life of the screen).
    m_state.folderOrder = groupIds;
    QTimer::singleShot(0, this, [this] { rebuildSidebar(); });
    if (!m_store || m_store->firebaseService() == nullptr) {
        co_return;
    }
    const FolderOrderService folders(*m_store->firebaseService()->cloudApp());
    co_await folders.saveOrder(groupIds, m_flavor.mode == AppMode::tackle);
}

QCoro::Task<void> PlaybookScreen::showFolderActionSheet(PlayGroup group, QPoint globalPosition)
{
    QPointer<PlaybookScreen> self(this);
    QPointer<QWidget> tile = m_folderList ? static_cast<QWidget*>(m_folderList->tileFor(group.id)) : nullptr;
    const QString choice = co_await FolderActions::showFolderMenu(this, tile, window()->mapFromGlobal(globalPosition));
    if (!self || choice.isEmpty()) {
        co_return;
    }
    if (choice == QLatin1StringView(FolderActions::kEdit)) {
        co_await FolderActions::editFolderTitle(this, playbook(), group);
    } else if (choice == QLatin1StringView(FolderActions::kAdd)) {
        co_await FolderActions::addPlays(this, playbook(), group);
    } else if (choice == QLatin1StringView(FolderActions::kDelete)) {
        const bool deleted = co_await FolderActions::confirmDeleteFolder(this, playbook(), group);
        if (self && deleted && m_state.selectedGroupId == group.id) {
            showAllPlays();
        }
    }
}

QCoro::Task<void> PlaybookScreen::deleteSelectedGroups()
{
    if (!m_flavor.confirmsCheckedFolderDeletion) {
        // Without asking: the checked folders go, edit mode is left and All Plays is shown,
        // whichever folder was shown.
        ModePlaybook& book = playbook();
        for (const QString& id : m_state.selectedGroupIds) {
            (void)book.deleteGroup(id);
        }
        m_state.leaveEditMode();
        showAllPlays();
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    const bool deleted = co_await FolderActions::deleteFolders(this, playbook(), m_state.selectedGroupIds);
    if (!self || !deleted) {
        co_return;
    }
    m_state.selectedGroupIds.clear();
    const QList<PlayGroup> groups = playbook().groups();
    const bool shownGone = m_state.selectedGroupId &&
                           std::none_of(groups.cbegin(), groups.cend(),
                                        [this](const PlayGroup& g) { return g.id == *m_state.selectedGroupId; });
    if (shownGone) {
        showAllPlays();
    } else {
        refresh();
    }
}

void PlaybookScreen::toggleTagFilter(const QString& name)
{
    m_state.toggleTagFilter(name);
    rebuildTagRow();
    refreshGrid();
    refreshHeader();
}

void PlaybookScreen::toggleTagForDelete(const QString& name)
{
    m_state.toggleTagForDelete(name);
    rebuildTagRow();
}

void PlaybookScreen::pushPlaceholder(const QString& title, const QString& objectName)
{
    if (Navigator* navigator = Navigator::of(this)) {
        auto* page = new PlaceholderPage(title, u"Coming soon"_s);
        page->setObjectName(objectName);
        (void)navigator->push(page);
    }
}

void PlaybookScreen::pushDesigner(bool startTutorial, const std::optional<QString>& groupId)
{
    if (Navigator* navigator = Navigator::of(this)) {
        DesignerRouteArguments arguments;
        arguments.startTutorial = startTutorial;
        arguments.groupId = groupId;
        arguments.isTackle = m_flavor.mode == AppMode::tackle;
        // Plays open for editing with a horizontal slide; the tutorial comes on a standard route.
        (void)navigator->pushNamed(QString::fromLatin1(DesignerRouteArguments::kRouteName), arguments.toVariant(),
                                   startTutorial ? PageTransition::standard : PageTransition::slide);
    }
}

void PlaybookScreen::startTutorial()
{
    pushDesigner(true, std::nullopt);
}

void PlaybookScreen::openPlay(const Play& play)
{
    if (!m_store) {
        return;
    }
    playbook().open(play);
    pushDesigner(false, m_flavor.designerGetsShownFolder ? m_state.selectedGroupId : std::nullopt);
}

void PlaybookScreen::createNewPlay()
{
    if (!m_store) {
        return;
    }
    playbook().createNewPlay();
    pushDesigner(false, std::nullopt);
}

void PlaybookScreen::startCreating()
{
    if (m_flavor.addOpensCreateSheet) {
        (void)showNewItemMenu();
    } else {
        createNewPlay();
    }
}

void PlaybookScreen::showComingSoon()
{
    TransientMessageHost::showFor(this, u"Tackle play creation coming soon — stay tuned!"_s, kModeSwitchNoticeMs);
}

void PlaybookScreen::openFormations()
{
    if (Navigator* navigator = Navigator::of(this)) {
        (void)navigator->push(new FormationsTabScreen(m_flavor.mode));
    }
}

void PlaybookScreen::openDefenses()
{
    if (Navigator* navigator = Navigator::of(this)) {
        (void)navigator->push(new DefensesTabScreen(m_flavor.mode));
    }
}

void PlaybookScreen::leaveEditModeAfterBulkAction()
{
    if (m_flavor.bulkActionsLeaveEditMode) {
        m_state.leaveEditMode();
    }
}

void PlaybookScreen::switchMode()
{
    if (m_modes.isNull()) {
        m_modes = ProviderRegistry::lookup<AppModeProvider>(this);
    }
    if (m_modes) {
        m_modes->setMode(m_flavor.otherMode);
    }
    TransientMessageHost::showFor(this, m_flavor.modeSwitchNotice, kModeSwitchNoticeMs);
    if (Navigator* navigator = Navigator::of(this)) {
        QWidget* other = m_flavor.otherMode == AppMode::tackle ? static_cast<QWidget*>(new TacklePlaybookScreen())
                                                               : new PlaybookScreen();
        (void)navigator->pushReplacement(other);
    }
}

QCoro::Task<void> PlaybookScreen::duplicatePlay(QString playId)
{
    QPointer<PlaybookScreen> self(this);
    if (!m_store) {
        co_return;
    }
    if (!m_flavor.announcesDuplicates) {
        (void)playbook().duplicatePlay(playId);
        co_return;
    }
    try {
        const std::optional<QString> copy = co_await playbook().duplicatePlay(playId);
        if (self && copy) {
            TransientMessageHost::showFor(self, u"Play duplicated"_s);
        }
    } catch (const std::exception& error) {
        if (self) {
            TransientMessageHost::showFor(self, u"Couldn't duplicate: "_s + failureText(error));
        }
    }
}

QCoro::Task<void> PlaybookScreen::duplicateSelectedPlays()
{
    if (!m_store || m_duplicating || m_state.selectedPlayIds.isEmpty()) {
        co_return;
    }
    if (!m_flavor.announcesDuplicates) {
        // The copies are only started, in checking order; the grid shows them as they are stored.
        ModePlaybook& book = playbook();
        for (const QString& id : m_state.selectedPlayIds) {
            (void)book.duplicatePlay(id);
        }
        m_state.playsDuplicated();
        refresh();
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    QPointer<PlayProvider> store = m_store;
    const QStringList ids = m_state.selectedPlayIds;
    m_duplicating = true;
    refreshHeader();
    qsizetype made = 0;
    std::optional<QString> failure;
    for (const QString& id : ids) {
        if (!store) {
            break;
        }
        try {
            if (co_await store->library(m_flavor.mode).duplicatePlay(id)) {
                ++made;
            }
        } catch (const std::exception& error) {
            failure = failureText(error);
            break;
        }
    }
    if (!self) {
        co_return;
    }
    m_duplicating = false;
    if (failure) {
        // What was checked stays checked, so that the coach can try again.
        refreshHeader();
        TransientMessageHost::showFor(this, u"Couldn't duplicate: "_s + *failure);
        co_return;
    }
    m_state.playsDuplicated();
    refresh();
    TransientMessageHost::showFor(this, playbook_library::playsDuplicatedMessage(made));
}

QCoro::Task<void> PlaybookScreen::deleteSelectedPlays()
{
    if (!m_store || m_state.selectedPlayIds.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    if (m_flavor.confirmsPlayDeletion) {
        const bool confirmed = co_await AppDialog::ask(
            this, u"Delete Plays"_s, playbook_library::deletePlaysMessage(m_state.selectedPlayIds.size()), u"Delete"_s,
            true);
        if (!self || !confirmed || !m_store) {
            co_return;
        }
    }
    const QStringList ids = m_state.selectedPlayIds;
    m_state.selectedPlayIds.clear();
    ModePlaybook& book = playbook();
    for (const QString& id : ids) {
        (void)book.deletePlay(id);
    }
    leaveEditModeAfterBulkAction();
    refresh();
}

QCoro::Task<void> PlaybookScreen::deleteSelectedTags()
{
    const QStringList names = m_state.selectedTagsForDelete;
    if (!m_store || names.isEmpty()) {
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    const bool confirmed = co_await AppDialog::ask(this, playbook_library::deleteTagsTitle(names.size()),
                                                   u"This removes the tag from every play that uses it. This can't be undone."_s,
                                                   u"Delete"_s, true);
    if (!self || !confirmed || !m_store) {
        co_return;
    }
    QPointer<PlayProvider> store = m_store;
    for (const QString& name : names) {
        try {
            co_await store->deleteTag(name);
        } catch (const std::exception& error) {
            if (!self) {
                co_return;
            }
            // The selections stay; only tags that are gone from the order leave them.
            QStringList gone;
            const QList<PlayTag> order = store ? store->tagOrder() : QList<PlayTag>();
            for (const QString& checked : names) {
                if (std::none_of(order.cbegin(), order.cend(), [&](const PlayTag& tag) { return tag.name == checked; })) {
                    gone.append(checked);
                }
            }
            for (const QString& each : gone) {
                m_state.selectedTagsForDelete.removeAll(each);
                m_state.selectedTags.removeAll(each);
            }
            refresh();
            TransientMessageHost::showFor(this, u"Couldn't delete: "_s + failureText(error));
            co_return;
        }
        if (!self || !store) {
            co_return;
        }
    }
    m_state.tagsDeleted(names);
    refresh();
}

QCoro::Task<void> PlaybookScreen::confirmDeletePlay(Play play)
{
    QPointer<PlaybookScreen> self(this);
    if (m_flavor.confirmsPlayDeletion) {
        const bool confirmed = co_await AppDialog::ask(this, u"Delete Play"_s,
                                                       playbook_library::deletePlayMessage(play.name), u"Delete"_s, true);
        if (!self || !confirmed) {
            co_return;
        }
    }
    (void)playbook().deletePlay(play.id);
}

QCoro::Task<void> PlaybookScreen::showAddToGroupDialog(Play play)
{
    if (!m_store) {
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    const ColorScheme& c = AppTheme::of(this).colors;
    auto* dialog = new AppDialog(u"Add to Folder"_s);
    dialog->setObjectName(u"addToFolderDialog"_s);
    dialog->setCancelVisible(false);
    dialog->setActionText(u"Close"_s);
    // In stored order, not the sidebar's saved order.
    const QList<PlayGroup> groups = playbook().groups();
    if (groups.isEmpty()) {
        dialog->setMessage(u"No folders available. Create a folder first."_s);
    } else {
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const PlayGroup& group : groups) {
            const bool holds = group.playIds.contains(play.id);
            auto* row = new PlaybookListTile(holds ? u"check_box"_s : u"check_box_outline_blank"_s, group.name, list);
            row->setObjectName(u"folderRow_"_s + group.id);
            row->setAccentColors(holds ? c.primary : c.onSurfaceVariant, QColor());
            const QString id = group.id;
            QObject::connect(row, &PlaybookListTile::clicked, dialog, [dialog, id] { dialog->finish(QVariant(id)); });
            rows->addWidget(row);
        }
        dialog->setContent(list);
    }
    const QVariant chosen = co_await dialog->open(this);
    if (!self || !m_store || chosen.typeId() != QMetaType::QString) {
        co_return;
    }
    const QString groupId = chosen.toString();
    ModePlaybook& book = playbook();
    for (const PlayGroup& group : book.groups()) {
        if (group.id == groupId) {
            if (group.playIds.contains(play.id)) {
                (void)book.removeFromGroup(play.id, groupId);
            } else {
                (void)book.addToGroup(play.id, groupId);
            }
            break;
        }
    }
}

QCoro::Task<void> PlaybookScreen::showPlayContextMenu(Play play, QPoint globalPosition)
{
    if (m_state.isEditMode) {
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    auto* menu = new PopupMenu();
    menu->setObjectName(u"playContextMenu"_s);
    menu->setLook(PopupMenu::Look::compact());
    menu->addItem(u"edit"_s, m_flavor.contextEditText, u"edit"_s);
    menu->addItem(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s);
    menu->addItem(u"folder"_s, u"Add to Folder"_s, u"folder_copy"_s);
    menu->addItem(PopupMenu::Item{u"delete"_s, u"Delete"_s, u"delete"_s, true, true, false});
    menu->setPosition(window()->mapFromGlobal(globalPosition));
    const QVariant chosen = co_await menu->open(this);
    if (!self) {
        co_return;
    }
    const QString id = chosen.toString();
    if (id == u"edit"_s) {
        openPlay(play);
    } else if (id == u"duplicate"_s) {
        co_await duplicatePlay(play.id);
    } else if (id == u"folder"_s) {
        co_await showAddToGroupDialog(play);
    } else if (id == u"delete"_s) {
        co_await confirmDeletePlay(play);
    }
}

QCoro::Task<void> PlaybookScreen::showPlayOptions(Play play)
{
    if (m_state.isEditMode) {
        co_return;
    }
    QPointer<PlaybookScreen> self(this);
    const ColorScheme& c = AppTheme::of(this).colors;
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"playOptionsSheet"_s);
    sheet->setPanelRadii(20, 20, 0, 0);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* name = new QLabel(content);
    QFont nameFont = AppTheme::light().text.titleMedium;
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    name->setContentsMargins(20, 4, 20, 12);
    name->setText(name->fontMetrics().elidedText(play.name, Qt::ElideRight, 560));
    column->addWidget(name);
    column->addWidget(horizontalDivider(content));
    const struct {
        QString id;
        QString icon;
        QString title;
        QColor accent;
    } entries[] = {
        {u"edit"_s, u"edit"_s, m_flavor.optionsEditText, c.primary},
        {u"folder"_s, u"folder_copy"_s, u"Add to Folder"_s, QColor()},
        {u"clips"_s, u"video_library"_s, u"Film clips"_s, QColor()},
        {u"duplicate"_s, u"content_copy"_s, u"Duplicate"_s, QColor()},
        {u"delete"_s, u"delete"_s, u"Delete"_s, c.error},
    };
    for (const auto& entry : entries) {
        if (entry.id == u"clips"_s && !m_flavor.offersFilmClips) {
            continue;
        }
        auto* tile = new PlaybookListTile(entry.icon, entry.title, content);
        tile->setObjectName(u"option_"_s + entry.id);
        tile->setAccentColors(entry.accent, entry.id == u"delete"_s ? c.error : QColor());
        const QString id = entry.id;
        QObject::connect(tile, &PlaybookListTile::clicked, sheet, [sheet, id] { sheet->finish(QVariant(id)); });
        column->addWidget(tile);
    }
    sheet->setContent(content);
    const QVariant chosen = co_await sheet->open(this);
    if (!self) {
        co_return;
    }
    const QString id = chosen.toString();
    if (id == u"edit"_s) {
        openPlay(play);
    } else if (id == u"folder"_s) {
        co_await showAddToGroupDialog(play);
    } else if (id == u"clips"_s) {
        pushPlaceholder(u"Film clips"_s, u"PlayClipsScreen"_s);
    } else if (id == u"duplicate"_s) {
        co_await duplicatePlay(play.id);
    } else if (id == u"delete"_s) {
        co_await confirmDeletePlay(play);
    }
}

QCoro::Task<void> PlaybookScreen::showNewItemMenu()
{
    QPointer<PlaybookScreen> self(this);
    const ColorScheme& c = AppTheme::of(this).colors;
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"createNewSheet"_s);
    sheet->setPanelRadii(20, 20, 0, 0);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    auto* heading = new QLabel(u"Create New"_s, content);
    QFont headingFont = AppTheme::light().text.titleLarge;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    heading->setContentsMargins(20, 4, 20, 12);
    column->addWidget(heading);
    column->addWidget(horizontalDivider(content));
    auto* newPlay = new PlaybookListTile(u"sports_football"_s, u"New Play"_s, content);
    newPlay->setObjectName(u"createNewPlay"_s);
    newPlay->setSubtitle(u"Create a blank play with default formation"_s);
    newPlay->setAccentColors(c.primary, QColor());
    QObject::connect(newPlay, &PlaybookListTile::clicked, sheet, [sheet] { sheet->finish(QVariant(u"play"_s)); });
    column->addWidget(newPlay);
    sheet->setContent(content);
    const QVariant chosen = co_await sheet->open(this);
    if (self && chosen.toString() == u"play"_s) {
        createNewPlay();
    }
}

QCoro::Task<void> PlaybookScreen::showOverflowMenu()
{
    QPointer<PlaybookScreen> self(this);
    auto* menu = new PopupMenu();
    menu->setObjectName(u"overflowMenu"_s);
    menu->addItem(u"help"_s, u"Help"_s, u"help_outline"_s);
    menu->addItem(u"pdf"_s, u"Export PDF"_s, u"picture_as_pdf"_s);
    menu->addItem(u"print"_s, u"Print"_s, u"print"_s);
    menu->setAnchor(m_moreButton);
    const QVariant chosen = co_await menu->open(this);
    if (!self) {
        co_return;
    }
    const QString id = chosen.toString();
    if (id == u"help"_s) {
        if (m_flavor.hasTutorial) {
            startTutorial();
        } else {
            showComingSoon();
        }
    } else if (id == u"pdf"_s) {
        pushPlaceholder(u"Export PDF"_s, u"PdfExportSheet"_s);
    } else if (id == u"print"_s) {
        pushPlaceholder(u"Print Playbook"_s, u"PrintPlaybookScreen"_s);
    }
}

QCoro::Task<void> PlaybookScreen::showSidebarDrawer()
{
    QPointer<PlaybookScreen> self(this);
    const ColorScheme& c = AppTheme::of(this).colors;
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"folderDrawer"_s);
    sheet->setPanelRadii(20, 20, 0, 0);
    sheet->setSnapFractions({0.3, 0.6, 0.9});
    sheet->setCurrentSnap(1);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headingRow = new QHBoxLayout();
    headingRow->setContentsMargins(20, 0, 12, 8);
    auto* heading = new QLabel(u"Folders"_s, content);
    QFont headingFont = AppTheme::light().text.titleLarge;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    headingRow->addWidget(heading, 1);
    auto* edit = new AppButton(u"Edit"_s, AppButton::Variant::text, content);
    edit->setObjectName(u"drawerEdit"_s);
    QObject::connect(edit, &AppButton::clicked, sheet, [sheet] { sheet->finish(QVariant(u"edit"_s)); });
    headingRow->addWidget(edit);
    column->addLayout(headingRow);
    column->addWidget(horizontalDivider(content));
    QVBoxLayout* list = nullptr;
    column->addWidget(scrollingList(content, &list, u"drawerList"_s), 1);

    const auto addEntry = [&](const QString& icon, const QString& title, const QString& id, const QString& trailing,
                              bool highlighted) {
        auto* tile = new PlaybookListTile(icon, title, content);
        tile->setObjectName(u"drawer_"_s + id);
        tile->setTrailingText(trailing);
        tile->setHighlighted(highlighted);
        QObject::connect(tile, &PlaybookListTile::clicked, sheet, [sheet, id] { sheet->finish(QVariant(id)); });
        list->addWidget(tile);
        return tile;
    };
    addEntry(u"collections"_s, u"All Plays"_s, u"all"_s, QString::number(playbook().plays().size()), !m_state.selectedGroupId);
    // In stored order; the drawer neither reorders folders nor offers their gestures.
    const QList<PlayGroup> groups = playbook().groups();
    for (const PlayGroup& group : groups) {
        const FolderLook look = FolderLook::forName(group.name);
        PlaybookListTile* row = addEntry(look.iconName, group.name, u"folder:"_s + group.id,
                                         QString::number(group.playIds.size()), m_state.selectedGroupId == group.id);
        row->setAccentColors(look.color, QColor());
    }
    list->addWidget(horizontalDivider(content));
    addEntry(u"grid_view"_s, u"Formations"_s, u"formations"_s, QString(), false);
    if (m_flavor.dividesSidebarEntries) {
        list->addWidget(horizontalDivider(content));
    }
    addEntry(u"shield"_s, u"Defenses"_s, u"defenses"_s, QString(), false);
    if (m_flavor.hasGameMode) {
        addEntry(u"sports_football"_s, u"Game Mode"_s, u"gameMode"_s, QString(), false);
    }
    list->addWidget(horizontalDivider(content));
    PlaybookListTile* add = addEntry(u"add_circle_outline"_s, u"New Folder"_s, u"newFolder"_s, QString(), false);
    add->setAccentColors(c.primary, c.primary);
    list->addStretch(1);
    sheet->setContent(content);

    const QVariant chosen = co_await sheet->open(this);
    if (!self) {
        co_return;
    }
    const QString id = chosen.toString();
    if (id == u"edit"_s) {
        toggleEditMode();
    } else if (id == u"all"_s) {
        showAllPlays();
    } else if (id.startsWith(u"folder:"_s)) {
        showFolder(id.mid(7));
    } else if (id == u"formations"_s) {
        openFormations();
    } else if (id == u"defenses"_s) {
        openDefenses();
    } else if (id == u"gameMode"_s) {
        co_await enterGameMode();
    } else if (id == u"newFolder"_s) {
        co_await createFolder();
    }
}
