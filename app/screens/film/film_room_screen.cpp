/*
 * Shows the film room: a top bar with four actions, tabs for games, plays and cloud storage, and a
 * floating add button. The constructor builds the widgets without data; the first showEvent calls
 * attach, which collects the services, creates the controller, connects it and starts it. From
 * then on each stateChanged runs refresh, which picks the page to show and has the team's views
 * placed, those of the plays and storage tabs only once their tab is opened. Routes from the
 * controller come back through navigate, which pushes the matching screen. The controller borrows
 * the screen's prompt objects and must be deleted before them.
 */
#include "film_room_screen.h"

#include <app/controllers/film/film_add_flows.h>
#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/pending_link_uploads_controller.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/provider_registry.h>
#include <app/providers/film_player_kit.h>
#include <app/screens/film/film_games_grid.h>
#include <app/screens/film/film_room_playbook_screen.h>
#include <app/screens/film/game_film_screen.h>
#include <app/screens/film/tape_editor_screen.h>
#include <app/screens/film/plays_player_screen.h>
#include <app/screens/film/tape_player_screen.h>
#include <app/screens/film/tapes_screen.h>
#include <app/screens/film/new_tape_banner.h>
#include <app/screens/film/playlists_screen.h>
#include <app/screens/film/team_screen.h>
#include <app/services/film_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/firebase_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/capped_scroll_area.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/confirm_dialog_prompts.h>
#include <app/widgets/film/cloud_storage_tab.h>
#include <app/widgets/film/film_add_dialogs.h>
#include <app/widgets/film/film_storage_bar.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/pending_link_uploads.h>
#include <app/widgets/film/plays_tab.h>
#include <app/widgets/film/upload_progress_rows.h>
#include <app/widgets/view_task.h>

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kFilmRoomOpenFailed[] = u"Couldn't open: ";
constexpr int kFilmRoomTabHeight = 44;
// The most of the games tab that the panels above the games take.
constexpr double kPanelsShare = 0.4;
// Used for both the label's fixed size and the drawn picture, so that the icon fills its label.
constexpr int kEmptyIconPx = 72;

// Both pointers are taken by value as QPointers, because the coroutine stays suspended while the
// team page is open and the film room may be destroyed meanwhile. The controller is therefore
// tested again after the wait, before it gets the page's result. The caller must pass a navigator
// that exists.
QCoro::Task<void> openTeamPage(QPointer<Navigator> navigator, QPointer<FilmRoomController> controller)
{
    std::optional<ResolvedTeam> team = controller ? controller->team() : std::nullopt;
    auto* page = new TeamScreen(std::move(team));
    const QVariant result = co_await navigator->push(page);
    if (controller) {
        controller->teamPageClosed(result);
    }
}

} // namespace

// Nothing here needs a service or the controller. The action buttons start without icon or caption
// and are bound to their commands in attach.
FilmRoomScreen::FilmRoomScreen(QString mode, QWidget* parent) : QWidget(parent), m_mode(std::move(mode))
{
    setObjectName(u"FilmRoomScreen"_s);
    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(u"Film Room"_s, m_content);
    m_topBar->setBackVisible(true);
    m_teamButton = new AppIconButton(QString(), QString(), m_topBar);
    m_teamButton->setObjectName(u"film-room-team"_s);
    m_tapesButton = new AppIconButton(QString(), QString(), m_topBar);
    m_tapesButton->setObjectName(u"film-room-tapes"_s);
    m_reelsButton = new AppIconButton(QString(), QString(), m_topBar);
    m_reelsButton->setObjectName(u"film-room-reels"_s);
    m_playbookButton = new AppIconButton(QString(), QString(), m_topBar);
    m_playbookButton->setObjectName(u"film-room-playbook"_s);
    for (AppIconButton* action : {m_teamButton, m_tapesButton, m_reelsButton, m_playbookButton}) {
        m_topBar->addAction(action);
    }
    column->addWidget(m_topBar);
    m_teamName = filmTextLabel(QString(), 12, false, 0.6, m_content);
    m_teamName->setObjectName(u"film-room-team-name"_s);
    m_teamName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_teamName->setWordWrap(false);
    m_teamName->setContentsMargins(56, 0, 16, 4);
    m_teamName->hide();
    column->addWidget(m_teamName);
    column->addWidget(buildBody(m_content), 1);

    FilmDarkTheme::wrapScreen(this, m_content);

    // The add button is in no layout: it floats over the content, placeAddButton sets its
    // geometry, and it must be raised to stay above the pages.
    m_add = new AppIconButton(u"add"_s, u"Add"_s, m_content);
    m_add->setObjectName(u"film-room-add"_s);
    m_add->setVariant(AppIconButton::Variant::filled);
    m_add->setButtonSize(56);
    m_add->hide();
}

// The controller is a child of the screen, but leaving it to QWidget's destructor would delete it
// after the members. The prompt objects it holds by plain pointer would be gone by then.
FilmRoomScreen::~FilmRoomScreen()
{
    // The controller's flows and streams end before the services they use.
    delete m_controller;
    m_controller = nullptr;
}

// Builds the three pages between which refresh chooses: the spinner while the team is being
// resolved, the message with its retry button when that failed, and the tabs otherwise.
QWidget* FilmRoomScreen::buildBody(QWidget* parent)
{
    m_body = new QStackedWidget(parent);
    m_body->setObjectName(u"film-room-body"_s);
    m_bodyLoading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_bodyLoading);

    m_bodyMessage = new QWidget(m_body);
    auto* message = new QVBoxLayout(m_bodyMessage);
    message->setContentsMargins(32, 32, 32, 32);
    message->addStretch();
    m_message = filmTextLabel(QString::fromUtf16(FilmRoomController::kOpenFailed), 15, false, 0.7, m_bodyMessage);
    m_message->setObjectName(u"film-room-message"_s);
    message->addWidget(m_message);
    m_retry = new AppButton(QString(), AppButton::Variant::outlined, m_bodyMessage);
    m_retry->setObjectName(u"film-room-retry"_s);
    message->addSpacing(12);
    message->addWidget(m_retry, 0, Qt::AlignHCenter);
    message->addStretch();
    m_body->addWidget(m_bodyMessage);

    m_bodyTabs = new QWidget(m_body);
    auto* tabsColumn = new QVBoxLayout(m_bodyTabs);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    m_tabs = new QTabBar(m_bodyTabs);
    m_tabs->setObjectName(u"film-room-tabs"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // The bar is laid out before its tabs exist; it keeps the height of a row of tabs.
    m_tabs->setFixedHeight(kFilmRoomTabHeight);
    {
        const ColorScheme& colors = AppTheme::dark().colors;
        m_tabs->setStyleSheet(
            u"QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
            u" padding: 10px 16px; color: %1; font-weight: 600; }"
            u" QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }"_s.arg(
                AppTheme::withOpacity(colors.onSurface, 0.7).name(QColor::HexArgb), colors.primary.name()));
    }
    tabsColumn->addWidget(m_tabs);
    m_tabPages = new QStackedWidget(m_bodyTabs);
    // The order in which pages are added is the tab order: games 0, plays 1, cloud storage 2. Tab
    // i shows page i, so the controller's tab titles must keep the same order.
    m_tabPages->addWidget(buildGamesTab(m_tabPages));
    // The plays tab's page; its view is placed once the team is known (placeStorageViews).
    m_playsSlot = new QWidget(m_tabPages);
    m_playsSlot->setObjectName(u"film-room-plays"_s);
    auto* playsLayout = new QVBoxLayout(m_playsSlot);
    playsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabPages->addWidget(m_playsSlot);
    // The cloud storage tab's page; its view is placed once the team is known (placeStorageViews).
    m_storageTabSlot = new QWidget(m_tabPages);
    m_storageTabSlot->setObjectName(u"film-room-storage-tab-slot"_s);
    auto* storageTabLayout = new QVBoxLayout(m_storageTabSlot);
    storageTabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabPages->addWidget(m_storageTabSlot);
    tabsColumn->addWidget(m_tabPages, 1);
    // The page's view is made before the page is turned to, so an opened tab doesn't first appear
    // empty. The range test also covers the index of -1 that a tab bar reports when it has no
    // current tab.
    connect(m_tabs, &QTabBar::currentChanged, m_tabPages, [this](int index) {
        if (index >= 0 && index < m_tabPages->count()) {
            placeTabPage(index);
            m_tabPages->setCurrentIndex(index);
        }
    });
    m_body->addWidget(m_bodyTabs);
    return m_body;
}

// Stacks the capped panels above the games area. The panels come first at their own height, and
// the games stack has the stretch, so it takes the height that is left.
QWidget* FilmRoomScreen::buildGamesTab(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(u"film-room-games-tab"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The panels above the games (uploads, the new-tape banner, the storage bar, uploads to file)
    // take at most a share of the tab and scroll beyond it, so that the games always get the rest.
    auto* panels = new QWidget();
    panels->setObjectName(u"film-room-panels"_s);
    auto* panelsColumn = new QVBoxLayout(panels);
    panelsColumn->setContentsMargins(0, 0, 0, 0);
    panelsColumn->setSpacing(0);
    // attach finds the panels column again through this widget's parent, and casts that parent's
    // layout to QVBoxLayout. The rows must therefore stay a direct child of panels, and panels
    // must keep a vertical box layout.
    m_uploadRows = new UploadProgressRows(std::nullopt, std::nullopt, nullptr, panels);
    m_uploadRows->setObjectName(u"film-room-uploads"_s);
    panelsColumn->addWidget(m_uploadRows);
    // The banner is made with the controller (attach), here.
    panelsColumn->addSpacing(0);
    // The storage bar's place; its view is placed once the team is known (placeStorageViews).
    m_storageBarSlot = new QWidget(panels);
    m_storageBarSlot->setObjectName(u"film-room-storage-bar-slot"_s);
    auto* storageBarLayout = new QVBoxLayout(m_storageBarSlot);
    storageBarLayout->setContentsMargins(12, 0, 12, 0);
    panelsColumn->addWidget(m_storageBarSlot);
    m_pendingUploads = new QWidget(panels);
    m_pendingUploads->setObjectName(u"film-room-pending-uploads"_s);
    auto* pendingLayout = new QVBoxLayout(m_pendingUploads);
    pendingLayout->setContentsMargins(12, 8, 12, 0);
    // Stays hidden until refresh learns from the controller that the user may edit.
    m_pendingUploads->hide();
    panelsColumn->addWidget(m_pendingUploads);
    // With a share of 0.4, a tab 600 pixels high gives the panels at most 240 and leaves the games
    // at least 360.
    m_panels = new CappedScrollArea(panels, page, kPanelsShare, page);
    m_panels->setObjectName(u"film-room-panels-scroll"_s);
    column->addWidget(m_panels);

    // Holds the spinner, the failure message and the empty page. The grid needs the controller, so
    // attach adds it as the fourth page.
    m_games = new QStackedWidget(page);
    m_gamesLoading = CircularProgressIndicator::centredPage(m_games);
    m_games->addWidget(m_gamesLoading);
    m_gamesMessage = filmTextLabel(QString::fromUtf16(FilmRoomController::kGamesFailed), 15, false, 0.7, m_games);
    m_gamesMessage->setObjectName(u"film-room-games-message"_s);
    m_games->addWidget(m_gamesMessage);
    m_gamesEmpty = new QWidget(m_games);
    auto* empty = new QVBoxLayout(m_gamesEmpty);
    empty->addStretch();
    // Its picture is drawn when the page is first shown: a glyph this large is drawn as a path,
    // which the grid's first frame need not wait for.
    m_emptyIcon = new QLabel(m_gamesEmpty);
    m_emptyIcon->setObjectName(u"film-room-empty-icon"_s);
    m_emptyIcon->setFixedSize(kEmptyIconPx, kEmptyIconPx);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = filmTextLabel(u"No games yet"_s, 20, true, 0.9, m_gamesEmpty);
    m_emptyTitle->setObjectName(u"film-room-empty-title"_s);
    empty->addWidget(m_emptyTitle);
    m_emptyLine = filmTextLabel(QString(), 14, false, 0.6, m_gamesEmpty);
    m_emptyLine->setObjectName(u"film-room-empty-line"_s);
    empty->addWidget(m_emptyLine);
    empty->addStretch();
    m_games->addWidget(m_gamesEmpty);
    column->addWidget(m_games, 1);
    return page;
}

// The services are looked up from the screen's place in the window, so this waits until the screen
// is shown there. Later shows call attach again, which then returns at once.
void FilmRoomScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void FilmRoomScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Puts the button 24 pixels from the right and bottom edges of the content. With content of 1000
// by 700 and a size hint of 56 by 56, its corner lands at 920, 620.
void FilmRoomScreen::placeAddButton()
{
    const QSize size = m_add->sizeHint();
    m_add->setGeometry(m_content->width() - size.width() - 24, m_content->height() - size.height() - 24, size.width(),
                       size.height());
    m_add->raise();
}

// Connects the screen to the application once. The order matters: services, then the controller,
// its prompts and connections, the widgets that need the controller, and only then its start.
void FilmRoomScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    FilmRoomController::Dependencies dependencies;
    dependencies.mode = m_mode;
    FilmScope* scope = FilmScope::of(this);
    // The scope's services are taken together or not at all. The upload manager and the image
    // loader come from the registry and don't depend on the scope.
    if (scope != nullptr && scope->films()) {
        m_films = scope->films();
        m_teams = scope->teams();
        dependencies.games = scope->games();
        dependencies.tapes = scope->tapes();
        dependencies.playback = scope->playback();
        dependencies.teams = m_teams;
        dependencies.cuts = scope->cuts();
    }
    dependencies.uploads = ProviderRegistry::lookup<FilmUploadManager>(this);
    dependencies.images = ProviderRegistry::lookup<CachedImageLoader>(this);
    // The callback holds a guarded pointer, so it can still be asked after the screen is gone. It
    // answers whether the screen object exists, so a screen that is hidden but alive counts as
    // shown.
    QPointer<FilmRoomScreen> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new FilmRoomController(std::move(dependencies), this);
    // The screen owns both prompt objects and the controller gets only plain pointers to them.
    // They must live as long as the controller does.
    m_prompts = std::make_unique<ConfirmDialogPrompts>(this);
    m_controller->setPrompts(m_prompts.get());
    m_addDialogs = std::make_unique<FilmAddDialogs>(this);
    m_controller->setAddPrompts(m_addDialogs.get());
    bindScreenMessages(this, m_controller);
    connect(m_controller->addFlows(), &FilmAddFlows::tapeEditorRequested, this,
            [this](const QString& teamId, const QString& tapeId) { openTapeEditor(teamId, tapeId); });

    bindCommand(m_teamButton, m_controller->command(u"openTeam"_s));
    bindCommand(m_tapesButton, m_controller->command(u"openTapes"_s));
    bindCommand(m_reelsButton, m_controller->command(u"openReels"_s));
    bindCommand(m_playbookButton, m_controller->command(u"openPlaybook"_s));
    bindCommand(m_add, m_controller->command(u"add"_s));
    bindCommand(m_retry, m_controller->command(u"retry"_s), CommandVisibility::ignore);

    m_banner = new NewTapeBanner(m_controller, m_uploadRows->parentWidget());
    auto* gamesColumn = static_cast<QVBoxLayout*>(m_uploadRows->parentWidget()->layout());
    auto* bannerBox = new QWidget(m_uploadRows->parentWidget());
    auto* bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(12, 8, 12, 0);
    bannerLayout->addWidget(m_banner);
    // Puts the banner's box right below the upload rows. The rows are at index 0, so the box goes
    // in at 1, above the storage bar's slot.
    gamesColumn->insertWidget(gamesColumn->indexOf(m_uploadRows) + 1, bannerBox);
    // The box has margins of its own, so it is removed along with the banner; otherwise an empty
    // strip would stay between the panels.
    connect(m_banner, &QObject::destroyed, bannerBox, &QObject::deleteLater);

    m_grid = new FilmGamesGrid(m_controller, m_games);
    m_games->addWidget(m_grid);

    connect(m_controller, &FilmRoomController::stateChanged, this, &FilmRoomScreen::refresh);
    connect(m_controller, &FilmRoomController::videoStatusesChanged, this,
            [this] { m_uploadRows->setVideoStatuses(m_controller->videoStatuses()); });
    connect(m_controller, &FilmRoomController::navigationRequested, this, &FilmRoomScreen::navigate);
    // Started only after the connections are made, so that a signal sent during the start isn't
    // missed. The refresh that follows shows the present state even if no signal came.
    m_controller->start();
    refresh();
    placeAddButton();
}

// Brings the whole screen in line with the controller's state. It runs on every stateChanged, so
// steps that would disturb the user, such as rebuilding tabs or views, are done only when
// something they depend on has changed. While the team is being resolved or has failed, it returns
// before touching the tabs.
void FilmRoomScreen::refresh()
{
    using TeamState = FilmRoomController::TeamState;
    using GamesState = FilmRoomController::GamesState;
    const TeamState teamState = m_controller->teamState();
    const QString teamName = m_controller->teamNameLine();
    // The 72 pixels are the label's left and right margins, 56 and 16. A screen 400 wide leaves
    // 328 for the name; one 150 wide would leave 78, so the floor of 100 applies.
    m_teamName->setText(m_teamName->fontMetrics().elidedText(teamName, Qt::ElideRight, qMax(100, width() - 72)));
    m_teamName->setVisible(!teamName.isEmpty());
    m_add->raise();

    if (teamState == TeamState::resolving) {
        m_body->setCurrentWidget(m_bodyLoading);
        return;
    }
    if (teamState == TeamState::failed) {
        m_body->setCurrentWidget(m_bodyMessage);
        return;
    }
    const QStringList titles = m_controller->tabTitles();
    QStringList current;
    for (int i = 0; i < m_tabs->count(); ++i) {
        current.append(m_tabs->tabText(i));
    }
    // The tabs are rebuilt only when their titles differ, which also covers the first time, when
    // the bar has none.
    if (current != titles) {
        // Removing and adding tabs changes the current index several times. With the signals
        // blocked, those steps neither turn pages nor create views, and so the page is set by hand
        // below.
        const QSignalBlocker block(m_tabs);
        const int kept = m_tabs->currentIndex();
        while (m_tabs->count() > 0) {
            m_tabs->removeTab(0);
        }
        for (const QString& title : titles) {
            m_tabs->addTab(title);
        }
        // Keeps the user's tab if its index still exists. Tab 1 of three stays at 1, tab 2 falls
        // back to 0 when only two titles remain, and the first build goes from -1 to 0.
        const int index = kept >= 0 && kept < titles.size() ? kept : 0;
        m_tabs->setCurrentIndex(index);
        m_tabPages->setCurrentIndex(index);
    }
    m_body->setCurrentWidget(m_bodyTabs);
    // Has to come before placeTabPage: on a change of team it empties the slots and clears the
    // flags, and placeTabPage then fills the page on view again. That call is also needed because
    // the blocked tab signal placed nothing.
    placeStorageViews();
    placeTabPage(m_tabPages->currentIndex());
    m_pendingUploads->setVisible(m_controller->canEdit());
    m_banner->refresh();

    switch (m_controller->gamesState()) {
    case GamesState::loading:
        m_games->setCurrentWidget(m_gamesLoading);
        break;
    case GamesState::failed:
        m_games->setCurrentWidget(m_gamesMessage);
        break;
    case GamesState::loaded:
        // Loaded games with no rows get the empty page, whose line depends on whether the user may
        // add a game.
        if (m_controller->gamesModel()->rowCount() == 0) {
            m_emptyLine->setText(m_controller->canEdit() ? u"Add a game, then upload film into it."_s
                                                         : u"Your coaches haven't added a game yet."_s);
            if (m_emptyIcon->pixmap().isNull()) {
                m_emptyIcon->setPixmap(
                    MaterialIcons::pixmap(u"video_library"_s, AppTheme::withOpacity(Qt::white, 0.4), kEmptyIconPx));
            }
            m_games->setCurrentWidget(m_gamesEmpty);
        } else {
            m_games->setCurrentWidget(m_grid);
        }
        break;
    }
}

// Creates the views that depend on the team, and replaces them when the team changes. The storage
// bar and the uploads to file are made here at once; the plays and storage tabs are only emptied,
// and placeTabPage fills them when they are opened.
void FilmRoomScreen::placeStorageViews()
{
    const std::optional<ResolvedTeam>& team = m_controller->team();
    // The key names what the present views were built for. Team t1 gives "t1", or "t1+recovery"
    // when recovery is offered, so a change in either rebuilds the views. An equal key leaves them
    // alone, which keeps their state through ordinary refreshes.
    const QString key = team ? team->teamId + (m_controller->offersRecovery() ? u"+recovery"_s : QString()) : QString();
    if (!team || !m_films || key == m_storageViewsKey) {
        return;
    }
    m_storageViewsKey = key;
    // The slots are about to be emptied, so both tabs must count as unplaced or they would stay
    // blank for the new team.
    m_playsPlaced = false;
    m_cloudStoragePlaced = false;
    for (QWidget* slot : {m_storageBarSlot, m_storageTabSlot, m_pendingUploads, m_playsSlot}) {
        // takeAt hands the layout item over to the caller, and deleting the item doesn't delete
        // its widget, so both are deleted. The loop ends when the layout is empty and takeAt
        // returns null.
        while (QLayoutItem* item = slot->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    auto* bar = new FilmStorageBar(m_films->watch(), team->teamId, m_storageBarSlot);
    bar->setObjectName(u"film-room-storage-bar"_s);
    m_storageBarSlot->layout()->addWidget(bar);
    if (m_controller->canEdit()) {
        PendingLinkUploadsController::Dependencies pending;
        pending.teamId = team->teamId;
        pending.mode = m_mode;
        // This shared pointer points at the games part but shares ownership of the whole film
        // service, so the service can't be freed while the uploads controller holds it.
        pending.games = std::shared_ptr<FilmGamesService>(m_films, &m_films->games());
        QPointer<FilmRoomScreen> shown(this);
        pending.isShown = [shown] { return !shown.isNull(); };
        auto* pendingController = new PendingLinkUploadsController(std::move(pending));
        pendingController->setPrompts(m_addDialogs.get());
        m_pendingUploads->layout()->addWidget(new PendingLinkUploads(pendingController, m_pendingUploads));
    }
}

// Makes the view of a tab the first time the tab is wanted. It is called both when the user
// changes tabs and from refresh, and the flags keep a second call from adding a second view. The
// games page matches neither slot, so nothing is done for it.
void FilmRoomScreen::placeTabPage(int index)
{
    if (m_storageViewsKey.isEmpty()) {
        return; // no team yet: the pages are made once it is known
    }
    QWidget* page = m_tabPages->widget(index);
    if (page == m_playsSlot && !m_playsPlaced) {
        placePlaysPage();
    } else if (page == m_storageTabSlot && !m_cloudStoragePlaced) {
        placeCloudStoragePage();
    }
}

void FilmRoomScreen::placePlaysPage()
{
    const std::optional<ResolvedTeam>& team = m_controller->team();
    if (!team || !m_films) {
        return;
    }
    // Set only after the checks have passed, so a call that came too early leaves the page to be
    // placed by a later one.
    m_playsPlaced = true;
    auto* plays = new PlaysTab(team->teamId, m_films, m_mode, m_controller->canEdit(), {}, m_playsSlot);
    m_playsSlot->layout()->addWidget(plays);
    // The team id is copied into the handler, so the player opens for the team this tab was built
    // for. An empty list of rows opens nothing.
    connect(plays, &PlaysTab::playerRequested, this,
            [this, teamId = team->teamId](const QList<PlayRow>& rows, int start) {
                QPointer<Navigator> navigator = Navigator::of(this);
                if (!navigator || rows.isEmpty()) {
                    return;
                }
                detachViewTask(this, navigator->push(new PlaysPlayerScreen(teamId, rows, start)),
                               QString::fromUtf16(kFilmRoomOpenFailed));
            });
}

// Fills the cloud storage tab and gives it its two actions, creating a game from a film and
// recovering missing film. Both run through the controller's add flows.
void FilmRoomScreen::placeCloudStoragePage()
{
    const std::optional<ResolvedTeam>& team = m_controller->team();
    if (!team || !m_films) {
        return;
    }
    m_cloudStoragePlaced = true;
    // The recovery entry for the own team only.
    CloudStorageTab::Options options;
    options.recovery = m_controller->offersRecovery() ? StorageRecovery::offered : StorageRecovery::hidden;
    // The tab's callbacks may outlive the flows, since the destructor deletes the controller while
    // the tab still stands. They test the guarded pointer first and do nothing once the flows are
    // gone.
    QPointer<FilmAddFlows> flows(m_controller->addFlows());
    const QString teamId = team->teamId;
    options.onCreateGame = [flows, teamId](const FilmVideo& film) {
        if (flows) {
            flows->detach(flows->createGame(teamId, film), u"Couldn't create the game: "_s);
        }
    };
    options.onRecover = [flows, teamId] {
        if (flows) {
            flows->detach(flows->recoverMissingFilm(teamId), u"Couldn't check the video service: "_s);
        }
    };
    auto* storage = new CloudStorageTab(*m_films, *m_teams, team->teamId, std::move(options),
                                        m_storageTabSlot);
    storage->setObjectName(u"film-room-cloud-storage"_s);
    m_storageTabSlot->layout()->addWidget(storage);
}

// Reached from the add flows' tapeEditorRequested signal. Without a navigator above the screen
// nothing is created or opened.
void FilmRoomScreen::openTapeEditor(const QString& teamId, const QString& tapeId)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    detachViewTask(this, navigator->push(new TapeEditorScreen(teamId, tapeId)), QString::fromUtf16(kFilmRoomOpenFailed));
}

// Names the page the games area shows. The grid is compared only when it exists, as it is null
// until attach has run; whatever isn't recognised is reported as loading.
QString FilmRoomScreen::gamesPage() const
{
    QWidget* page = m_games->currentWidget();
    if (page == m_gamesMessage) {
        return u"message"_s;
    }
    if (page == m_gamesEmpty) {
        return u"empty"_s;
    }
    if (page == m_grid && m_grid != nullptr) {
        return u"grid"_s;
    }
    return u"loading"_s;
}

// Gives the body's page by name in the same way, with the spinner as the remaining case.
QString FilmRoomScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_bodyMessage ? u"message"_s : page == m_bodyTabs ? u"tabs"_s : u"loading"_s;
}

// Turns a route from the controller into a pushed screen. A route lacking the team, tape or game
// its destination needs is dropped without a message; a failure while opening goes to
// detachViewTask with the shared prefix.
void FilmRoomScreen::navigate(const FilmRoomRoute& route)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    using Destination = FilmRoomRoute::Destination;
    const QString failure = QString::fromUtf16(kFilmRoomOpenFailed);
    switch (route.destination) {
    case Destination::team:
        // Goes through a coroutine of its own because the controller needs the result the team
        // page closes with. The other destinations push their page and ignore its result.
        detachViewTask(this, openTeamPage(navigator, m_controller), failure);
        break;
    case Destination::tapes:
        // The tapes screen needs both the team's id and whether the user may edit, so it can't
        // open before a team is known.
        if (!route.team) {
            return;
        }
        detachViewTask(this, navigator->push(new TapesScreen(route.team->teamId, route.team->canEdit())), failure);
        break;
    case Destination::reels:
        detachViewTask(this, navigator->push(new PlaylistsScreen(m_mode)), failure);
        break;
    case Destination::playbook:
        detachViewTask(this, navigator->push(new FilmRoomPlaybookScreen(m_mode)), failure);
        break;
    case Destination::tapePlayer: {
        if (!route.tape || !route.team) {
            return;
        }
        auto* page = new TapePlayerScreen(route.team->teamId, *route.tape, 0,
                                          TapePlayerScreen::applicationDependencies(this));
        detachViewTask(this, navigator->push(page), failure);
        break;
    }
    case Destination::game: {
        if (!route.game || !route.team) {
            return;
        }
        GameFilmScreen::Dependencies players;
        // The player parts come from the application's kit. Where no kit is registered, players
        // keeps its default values and the game screen is opened all the same.
        if (FilmPlayerKit* kit = ProviderRegistry::lookup<FilmPlayerKit>(this)) {
            players.makePlayer = kit->makePlayer();
            players.lifecycle = kit->lifecycle();
            players.recentSessions = kit->recentSessions();
            // The write keeper is called later, from the game screen, so it holds the kit by
            // guarded pointer. Once the kit is gone, writes are no longer handed on.
            QPointer<FilmPlayerKit> keeper(kit);
            players.keepWrite = [keeper](QCoro::Task<void> write) {
                if (keeper) {
                    keeper->keepWrite(std::move(write));
                }
            };
        }
        auto* page = new GameFilmScreen(*route.game, route.team->teamId, std::move(players));
        detachViewTask(this, navigator->push(page), failure);
        break;
    }
    }
}
