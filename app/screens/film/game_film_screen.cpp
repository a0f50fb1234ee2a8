/*
 * Builds and runs the screen on which a team watches, cuts and draws on the film of one game. The
 * constructor lays out the pages without a controller; the first showEvent() calls attach(), which
 * gathers the services, makes the GameFilmController, binds the buttons to its commands and starts
 * it. Input goes to the controller, and its stateChanged comes back through refresh(), which sets
 * the widgets from the controller's state, while positionChanged runs the much lighter
 * refreshPosition(). Sheets and menus run as detached coroutines, and those that report back first
 * check through a QPointer that their receiver still exists.
 */
#include "game_film_screen.h"
#include <app/screens/film/tape_player_screen.h>

#include <app/controllers/film/game_cuts_model.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/game_film_rules.h>
#include <app/navigation/navigator.h>
#include <app/screens/film/film_game_screen.h>
#include <app/providers/auth_provider.h>
#include <app/providers/film_scope.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/firebase_service.h>
#include <app/services/team_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/screens/film/game_film_screen_prompts.h>
#include <app/render/telestrator_painter.h>
#include <app/widgets/desktop_share_service.h>
#include <app/widgets/film/add_to_tape_sheet.h>
#include <app/widgets/film/annotation_overlay.h>
#include <app/widgets/film/cut_edit_bars.h>
#include <app/widgets/film/cut_list_view.h>
#include <app/widgets/film/game_film_edit_sheets.h>
#include <app/widgets/film/side_and_red_zone_controls.h>
#include <app/widgets/film/tags_sheet.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/teach_tape_chooser.h>
#include <app/widgets/film/telestrator_toolbar.h>
#include <app/widgets/film/trim_sheet.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/film_shortcuts_sheet.h>
#include <app/widgets/film/film_player_view.h>
#include <app/widgets/film/game_upload_sheet.h>
#include <app/widgets/film/game_viewers_sheet.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/upload_progress_rows.h>
#include <app/widgets/film/video_surface.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/view_task.h>

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kOpenFailed[] = u"Couldn't open: ";

// A spinner centred between two stretches. A height of 0 or less leaves the box free to fill the
// room it is given, as the waiting page does.
QWidget* spinnerBox(int height, QWidget* parent)
{
    auto* box = new QWidget(parent);
    if (height > 0) {
        box->setFixedHeight(height);
    }
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator(40, 4.0, box), 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

// A line that has only its colour: placeLayout() gives it its thickness, 1 wide between panes side
// by side and 1 high between stacked ones. A plain QWidget paints its palette's window colour only
// with autoFillBackground on.
QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::withOpacity(Qt::white, 0.12));
    line->setPalette(palette);
    return line;
}

} // namespace

// Builds the widgets only. The controller comes with attach(), so the handlers connected here test
// m_controller first, and buttons whose state depends on the role or the film start hidden until a
// refresh shows them.
GameFilmScreen::GameFilmScreen(Game game, QString teamId, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_game(std::move(game)), m_teamId(std::move(teamId)), m_dependencies(std::move(dependencies))
{
    setObjectName(u"GameFilmScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(m_game.title(), m_content);
    m_topBar->setBackVisible(true);
    m_draw = new AppIconButton(u"draw"_s, u"Draw on this frame"_s, m_topBar);
    m_draw->setObjectName(u"draw-frame"_s);
    // refreshEditing() shows this button once an editor has a ready film in a player and is not
    // drawing already.
    m_draw->hide();
    m_topBar->addAction(m_draw);
    m_whoWatched = new AppIconButton(u"visibility"_s, u"Who watched"_s, m_topBar);
    m_whoWatched->setObjectName(u"who-watched"_s);
    m_help = new AppIconButton(u"keyboard"_s, u"Keyboard shortcuts"_s, m_topBar);
    m_help->setObjectName(u"shortcuts-help"_s);
    m_clips = new AppIconButton(u"video_library"_s, u"Plays (clips)"_s, m_topBar);
    m_clips->setObjectName(u"game-clips"_s);
    m_menu = new AppIconButton(u"more_vert"_s, u"Game menu"_s, m_topBar);
    m_menu->setObjectName(u"game-menu"_s);
    m_menu->hide();
    for (AppIconButton* action : {m_whoWatched, m_help, m_clips, m_menu}) {
        m_topBar->addAction(action);
    }
    column->addWidget(m_topBar);
    m_sideControls = new SideAndRedZoneControls(
        std::nullopt, false, false,
        [this](std::optional<QString> side) {
            if (m_controller) {
                m_controller->setCurrentSide(side);
            }
        },
        [this] {
            if (m_controller) {
                m_controller->toggleSticky();
            }
        },
        m_content);
    // No layout holds this control once it moves to the bar: refreshEditing() sizes it, places it
    // by hand and decides when it shows.
    m_sideControls->hide();
    // Beside the title in the bar: the bar keeps its actions on the right.
    m_sideControls->setParent(m_topBar);

    m_body = new QStackedWidget(m_content);
    m_body->setObjectName(u"game-film-body"_s);
    m_waiting = spinnerBox(0, m_body);
    m_body->addWidget(m_waiting);
    m_filmError = filmTextLabel(QString::fromUtf16(GameFilmController::kFilmFailed), 15, false, 0.7, m_body);
    m_filmError->setObjectName(u"game-film-error"_s);
    m_body->addWidget(m_filmError);
    // The page order matters here: refresh() reaches the upload page by its index 2, so exactly
    // the waiting and error pages must be added ahead of it. The other pages are reached through
    // their pointers.
    m_body->addWidget(buildUploadView(m_body));
    m_body->addWidget(buildProcessingView(m_body));
    m_body->addWidget(buildPlayerView(m_body));
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, m_content);

    connect(m_help, &QAbstractButton::clicked, this, [this] {
        // Before attach() there are no commands, and the sheet opens with an empty list of keys.
        const QList<QAction*> keys = m_controller != nullptr ? m_controller->keyCommands() : QList<QAction*>();
        detachViewTask(this, showFilmShortcutsSheet(this, keys), QString::fromUtf16(kOpenFailed));
    });
    connect(m_menu, &QAbstractButton::clicked, this, &GameFilmScreen::openGameMenu);
    connect(m_draw, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->startDrawing();
        }
    });
}

// C++ destroys the members after this body and the QObject base deletes the children only after
// that. The controller is a child, so left to the base it would outlive m_prompts and the screen's
// hold on the film and team services, which it may still use while it closes.
GameFilmScreen::~GameFilmScreen()
{
    // The controller closes its streams, its recorder and its player before the services go.
    delete m_controller;
    // Handlers that still run while the child widgets are torn down find null here and do nothing.
    m_controller = nullptr;
}

// A scrolling page with the upload rows on top and the "no film yet" part below. The button's
// command is bound in attach(), and the line's text, which differs between editors and viewers, is
// set by refresh().
QWidget* GameFilmScreen::buildUploadView(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(u"game-film-upload-view"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new UploadProgressRows(m_game.id, std::nullopt, nullptr, page));
    // The empty-state part is a widget of its own, apart from the rows above it, so that refresh()
    // can hide it during an upload and leave the rows in view.
    m_uploadView = new QWidget(page);
    auto* empty = new QVBoxLayout(m_uploadView);
    empty->addSpacing(32);
    auto* icon = new QLabel(m_uploadView);
    icon->setPixmap(MaterialIcons::pixmap(u"movie"_s, AppTheme::withOpacity(Qt::white, 0.4), 72));
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    m_uploadTitle = filmTextLabel(u"No game film yet"_s, 20, true, 0.9, m_uploadView);
    m_uploadTitle->setObjectName(u"game-film-upload-title"_s);
    empty->addWidget(m_uploadTitle);
    m_uploadLine = filmTextLabel(QString(), 14, false, 0.6, m_uploadView);
    m_uploadLine->setObjectName(u"game-film-upload-line"_s);
    empty->addWidget(m_uploadLine);
    m_uploadButton = new AppButton(u"Upload game film"_s, AppButton::Variant::filled, m_uploadView);
    m_uploadButton->setObjectName(u"game-film-upload"_s);
    empty->addWidget(m_uploadButton, 0, Qt::AlignHCenter);
    column->addWidget(m_uploadView);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

// One page for two cases, a film still being processed and one that failed. The labels start empty
// because refresh() picks the texts, and it shows the spinner in the first case and, for editors,
// the Remove button in the second.
QWidget* GameFilmScreen::buildProcessingView(QWidget* parent)
{
    m_processingView = new QWidget(parent);
    m_processingView->setObjectName(u"game-film-processing-view"_s);
    auto* column = new QVBoxLayout(m_processingView);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch();
    m_processingSpinner = new CircularProgressIndicator(40, 4.0, m_processingView);
    column->addWidget(m_processingSpinner, 0, Qt::AlignHCenter);
    m_processingTitle = filmTextLabel(QString(), 17, true, 0.9, m_processingView);
    m_processingTitle->setObjectName(u"game-film-processing-title"_s);
    column->addWidget(m_processingTitle);
    m_processingLine = filmTextLabel(QString(), 14, false, 0.6, m_processingView);
    m_processingLine->setObjectName(u"game-film-processing-line"_s);
    column->addWidget(m_processingLine);
    m_processingRemove = new AppButton(u"Remove"_s, AppButton::Variant::outlined, m_processingView);
    m_processingRemove->setObjectName(u"game-film-processing-remove"_s);
    column->addWidget(m_processingRemove, 0, Qt::AlignHCenter);
    column->addStretch();
    return m_processingView;
}

// Lays out the player and its controls in the left pane and the list of cuts in the other. The
// film's view must be made before buildControls() runs, because the transport row takes its play
// button from it. The panes' direction, widths and stretch are only a starting point;
// placeLayout() sets them for the width at hand.
QWidget* GameFilmScreen::buildPlayerView(QWidget* parent)
{
    m_playerView = new QWidget(parent);
    m_playerView->setObjectName(u"game-film-player-view"_s);
    m_panes = new QBoxLayout(QBoxLayout::LeftToRight, m_playerView);
    m_panes->setContentsMargins(0, 0, 0, 0);
    m_panes->setSpacing(0);

    m_leftPane = new QWidget(m_playerView);
    auto* left = new QVBoxLayout(m_leftPane);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    // The player's area is the video's box from the first frame on, while the film loads and when
    // it fails too, so that nothing below it moves when the film comes.
    m_playerArea = new QStackedWidget(m_leftPane);
    m_playerMessageBox = new QWidget(m_playerArea);
    auto* message = new QVBoxLayout(m_playerMessageBox);
    message->addStretch();
    m_playerMessage = filmTextLabel(QString::fromUtf16(GameFilmController::kLoadFailed), 14, false, 0.8, m_playerMessageBox);
    m_playerMessage->setObjectName(u"game-film-load-error"_s);
    message->addWidget(m_playerMessage);
    m_retry = new AppButton(u"Try again"_s, AppButton::Variant::outlined, m_playerMessageBox);
    m_retry->setObjectName(u"game-film-retry"_s);
    message->addWidget(m_retry, 0, Qt::AlignHCenter);
    message->addStretch();
    m_playerArea->addWidget(m_playerMessageBox);

    // The film's view (a progress indicator until the film has loaded, then the video), with the
    // saved drawing and the drawing canvas over the video, under hold-to-speed.
    FilmPlayerView::Options view;
    view.key = u"game-film"_s;
    // The starting value only: placeLayout() sets the fraction again, 0.62 side by side and 0.45
    // stacked.
    view.maxHeightFraction = 0.62;
    view.layered = true;
    HoldToSpeed::Options hold;
    // Speed, jump, tap and swipe are ignored while drawing, so that the frame under the strokes
    // stays put.
    hold.onSpeed = [this](double speed) {
        if (m_controller && !m_controller->isDrawing()) {
            m_controller->holdSpeed(speed);
        }
    };
    // The release passes even while drawing, unlike the other gestures, so that a hold begun
    // before the drawing started still ends and the film does not stay at the held speed.
    hold.onRelease = [this] {
        if (m_controller) {
            m_controller->holdRelease();
        }
    };
    hold.onJumpBack = [this](double seconds) {
        if (m_controller && !m_controller->isDrawing()) {
            m_controller->jumpBack(seconds);
        }
    };
    hold.onTap = [this](QPointF) {
        if (m_controller && !m_controller->isDrawing()) {
            m_controller->togglePlay();
        }
    };
    hold.onSwipe = [this](double velocityX) {
        // A drawing belongs to its frame: no swipe moves the film under it.
        if (!m_controller || m_controller->isDrawing()) {
            return;
        }
        // Swiping right goes back a cut and swiping left goes on to the next. The speed must
        // exceed 200 either way, so that a slow drag does nothing: 350 steps back, -350 steps on,
        // and 150 or exactly 200 is ignored.
        if (velocityX > 200.0) {
            m_controller->stepCut(-1);
        } else if (velocityX < -200.0) {
            m_controller->stepCut(1);
        }
    };
    view.gestures = std::move(hold);
    m_view = new FilmPlayerView(std::move(view), m_playerArea);
    m_view->gestureLayer()->setObjectName(u"game-film-hold"_s);
    QWidget* layers = m_view->layers();
    // The saved drawing is only looked at, so it can be the surface's child and let the mouse
    // through with it. No layout sizes it; refresh() gives it the surface's rectangle when it
    // shows a drawing.
    m_overlay = new AnnotationOverlay(m_view->surface());
    m_overlay->hide();
    // Drawn over the video, but not as the surface's children: the surface lets the mouse through
    // to what lies under it, and would take its children's clicks along.
    m_canvas = new TelestratorCanvas(layers);
    m_canvas->setObjectName(u"game-film-canvas"_s);
    // A finished stroke goes to the controller, which keeps the drawing. refreshEditing() then
    // hands the strokes back to the canvas, so undo and clear need no path of their own to it.
    m_canvas->setOnStroke([this](const AnnotationStroke& stroke) {
        if (m_controller) {
            m_controller->telestration()->addStroke(stroke);
        }
    });
    // Round buttons over the drawing, on a backing of their own that any frame leaves visible.
    m_editDrawing = new AppIconButton(u"edit"_s, u"Edit drawing"_s, layers);
    m_editDrawing->setObjectName(u"edit-drawing"_s);
    m_editDrawing->setVariant(AppIconButton::Variant::overFilm);
    m_editDrawing->hide();
    m_exportFrame = new AppIconButton(u"ios_share"_s, u"Export frame"_s, layers);
    m_exportFrame->setObjectName(u"export-frame"_s);
    m_exportFrame->setVariant(AppIconButton::Variant::overFilm);
    m_exportFrame->hide();
    connect(m_editDrawing, &QAbstractButton::clicked, this, [this] {
        // The shown drawing is read at the click and passed on, so that this drawing opens for
        // editing; the bar's draw button calls startDrawing() with none.
        if (m_controller && m_controller->shownAnnotation()) {
            m_controller->startDrawing(*m_controller->shownAnnotation());
        }
    });
    connect(m_exportFrame, &QAbstractButton::clicked, this, [this] {
        if (m_controller && m_controller->shownAnnotation()) {
            m_controller->telestration()->exportFrame(*m_controller->shownAnnotation());
        }
    });
    m_view->addLayer(m_canvas);
    m_canvas->hide();
    m_playerArea->addWidget(m_view);
    // A stacked widget shows the first page it is given, here the message box, so the film's view
    // has to be chosen explicitly.
    m_playerArea->setCurrentWidget(m_view);
    left->addWidget(m_playerArea);

    auto* controlsScroll = new QScrollArea(m_leftPane);
    controlsScroll->setWidgetResizable(true);
    controlsScroll->setFrameShape(QFrame::NoFrame);
    m_controlsStack = new QStackedWidget(controlsScroll);
    // refreshEditing() switches this stack by index: page 0 holds the normal controls and page 1
    // the drawing toolbar. The toolbar is made without its delete button and is replaced when an
    // existing drawing is edited.
    m_controlsStack->addWidget(buildControls(m_controlsStack));
    m_controlsStack->addWidget(makeToolbar(false));
    controlsScroll->setWidget(m_controlsStack);
    left->addWidget(controlsScroll, 1);
    m_panes->addWidget(m_leftPane, 1);
    // The player's height depends on this pane's width, so eventFilter() watches its resize events
    // and fits the player's area each time.
    m_leftPane->installEventFilter(this);

    m_divider = divider(m_playerView);
    m_panes->addWidget(m_divider);

    m_listPane = new QWidget(m_playerView);
    m_listPane->setObjectName(u"game-film-list"_s);
    auto* listColumn = new QVBoxLayout(m_listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_listMessage = filmTextLabel(QString(), 14, false, 0.6, m_listPane);
    m_listMessage->setObjectName(u"game-film-list-message"_s);
    m_listMessage->setContentsMargins(24, 32, 24, 32);
    listColumn->addWidget(m_listMessage);
    // Keeps the message at the top until the rows' view takes the room.
    listColumn->addStretch();
    m_panes->addWidget(m_listPane);
    return m_playerView;
}

// Builds the controls page from top to bottom: viewer buttons, filter chips, timeline, edit bars
// and transport row. Most buttons start without icon or text, since attach() binds them to
// commands. It uses m_view, which must exist by then.
QWidget* GameFilmScreen::buildControls(QWidget* parent)
{
    auto* controls = new QWidget(parent);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    // The two buttons sit in one widget so that refresh() shows or hides them together: they are
    // for members who cannot edit.
    m_viewerButtons = new QWidget(controls);
    auto* viewers = new QHBoxLayout(m_viewerButtons);
    viewers->setContentsMargins(0, 0, 0, 0);
    m_teachTape = new AppButton(QString(), AppButton::Variant::tonal, m_viewerButtons);
    m_teachTape->setObjectName(u"watch-teach-tape"_s);
    m_rawFilm = new AppButton(QString(), AppButton::Variant::outlined, m_viewerButtons);
    m_rawFilm->setObjectName(u"watch-raw-film"_s);
    viewers->addWidget(m_teachTape);
    viewers->addWidget(m_rawFilm);
    viewers->addStretch();
    m_viewerButtons->hide();
    column->addWidget(m_viewerButtons);

    m_chipsContent = new QWidget();
    auto* chipsLayout = new QHBoxLayout(m_chipsContent);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(6);
    m_chips = new HorizontalScrollRow(m_chipsContent, Qt::AlignLeft, controls);
    m_chips->setObjectName(u"game-film-chips"_s);
    // The row has a fixed height and stays hidden until refreshChips() finds a side or a tag to
    // filter by, so a game without either gives it no room.
    m_chips->setFixedHeight(40);
    m_chips->hide();
    column->addWidget(m_chips);

    // The strip only reports what the user does on it. Its position comes back from the controller
    // through refreshPosition(), and its cuts and markers through refresh().
    CutTimeline::Callbacks strip;
    strip.onMarkerTap = [this](double seconds) {
        if (m_controller) {
            m_controller->jumpToAnnotation(seconds);
        }
    };
    strip.onPlayCut = [this](qsizetype index) {
        if (m_controller) {
            m_controller->playCut(index);
        }
    };
    strip.onSeek = [this](double seconds) {
        if (m_controller) {
            m_controller->seek(seconds);
        }
    };
    strip.onScrubEnd = [this] {
        if (m_controller) {
            m_controller->endScrub();
        }
    };
    m_timeline = new CutTimeline(std::move(strip), controls);
    m_timeline->setObjectName(u"game-film-timeline"_s);
    column->addWidget(m_timeline);

    m_editBars = new CutEditBars(controls);
    m_editBars->hide();
    connect(m_editBars, &CutEditBars::renameRequested, this, &GameFilmScreen::renameSelected);
    connect(m_editBars, &CutEditBars::tagsRequested, this, &GameFilmScreen::tagsForSelected);
    connect(m_editBars, &CutEditBars::trimRequested, this, &GameFilmScreen::trimSelected);
    connect(m_editBars, &CutEditBars::deleteRequested, this, [this] {
        // The selection is read when the button is pressed, not when the bars were last drawn, and
        // nothing happens if no cut is selected by then.
        if (const std::optional<FilmCut> cut = m_controller->selectedCut()) {
            m_controller->deleteCut(*cut);
        }
    });
    connect(m_editBars, &CutEditBars::flagToggled, this, [this] {
        if (const std::optional<FilmCut> cut = m_controller->selectedCut()) {
            m_controller->toggleFlag(*cut);
        }
        // Runs whether or not a cut was selected, so that the bars at once show the flag as the
        // selected cut's tags have it and not as the press left it.
        refreshEditing();
    });
    connect(m_editBars, &CutEditBars::downRequested, this, &GameFilmScreen::pickDownForSelected);
    column->addWidget(m_editBars);

    auto* transport = new QHBoxLayout();
    transport->setSpacing(4);
    m_previous = new AppIconButton(QString(), QString(), controls);
    m_previous->setObjectName(u"previous-cut"_s);
    // The film's view makes the play button, so it follows the same session as the video; here it
    // only moves into the transport row and gets a larger size.
    m_play = m_view->playPauseButton(u"play-pause"_s);
    m_play->setParent(controls);
    m_play->setButtonSize(48);
    m_play->setIconSize(32);
    m_next = new AppIconButton(QString(), QString(), controls);
    m_next->setObjectName(u"next-cut"_s);
    m_playAll = new AppIconButton(QString(), QString(), controls);
    m_playAll->setObjectName(u"play-all"_s);
    m_timeText = filmTextLabel(u"00:00 / 00:00"_s, 13, false, 0.8, controls);
    m_timeText->setObjectName(u"game-film-time"_s);
    // Without this the label could break the time over two lines when the row gets narrow.
    m_timeText->setWordWrap(false);
    transport->addWidget(m_previous);
    transport->addWidget(m_play);
    transport->addWidget(m_next);
    transport->addWidget(m_playAll);
    transport->addSpacing(8);
    transport->addWidget(m_timeText);
    transport->addStretch();
    m_undo = new AppIconButton(QString(), QString(), controls);
    m_undo->setObjectName(u"undo-cut"_s);
    m_split = new AppIconButton(QString(), QString(), controls);
    m_split->setObjectName(u"split-button"_s);
    transport->addWidget(m_undo);
    transport->addWidget(m_split);
    column->addLayout(transport);
    column->addStretch();
    return controls;
}

// Names the page on show. The upload page is the last case because no member points to it:
// m_uploadView is only a part inside it.
QString GameFilmScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    if (page == m_filmError) {
        return u"filmError"_s;
    }
    if (page == m_playerView) {
        return u"player"_s;
    }
    if (page == m_processingView) {
        return u"processing"_s;
    }
    if (page == m_waiting) {
        return u"waiting"_s;
    }
    return u"upload"_s;
}

// Reads the layout from the panes' direction, which placeLayout() sets. Until that has run the
// answer is true, as buildPlayerView() starts with the panes side by side.
bool GameFilmScreen::isDesktopLayout() const
{
    return m_panes->direction() == QBoxLayout::LeftToRight;
}

// The controller is made here and not in the constructor because the providers are looked up from
// this widget, which needs its place in the window first. A later show finds the controller there
// and only takes the focus again, which the keyboard commands need.
void GameFilmScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    setFocus();
}

QWidget* GameFilmScreen::playerArea() const
{
    return m_playerArea;
}

// Only listens: the event still goes to the base class, and the pane gets its resize as usual.
bool GameFilmScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The left pane's width sets the video's box at once, before the pane is painted.
    if (watched == m_leftPane && event->type() == QEvent::Resize) {
        fitPlayerArea();
    }
    return QWidget::eventFilter(watched, event);
}

// The layout is chosen at once, but the pane still has its old width at this point, so the player
// is fitted again from the event queue. A fit made here alone could use a width that no longer
// holds.
void GameFilmScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayout();
    // The panes take their widths on the next layout pass.
    QMetaObject::invokeMethod(this, &GameFilmScreen::fitPlayerArea, Qt::QueuedConnection);
}

// Chooses between panes side by side and panes stacked, by the width of the body. Each branch
// undoes the size limits the other one set, because the window can cross kDesktopWidth in either
// direction any number of times.
void GameFilmScreen::placeLayout()
{
    // Before the first layout pass the body has no width of its own, and the screen's width stands
    // in for it.
    const int width = m_body->width() > 0 ? m_body->width() : this->width();
    const bool desktop = width >= kDesktopWidth;
    // The object name follows the layout, so a lookup by either name finds this view only while
    // that layout is in use.
    m_playerView->setObjectName(desktop ? u"game-desktop-layout"_s : u"game-film-player-view"_s);
    m_panes->setDirection(desktop ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (desktop) {
        // setFixedSize() sets the minimum height to the maximum as well, so both are opened again
        // right after it; otherwise the divider would demand an endless height.
        m_divider->setFixedSize(1, QWIDGETSIZE_MAX);
        m_divider->setMinimumHeight(0);
        m_divider->setMaximumHeight(QWIDGETSIZE_MAX);
        // The list gets 36 percent of the width within limits: a body 1200 wide gives 432, while
        // 1500 gives 540, which is held to 480.
        m_listPane->setFixedWidth(std::clamp(static_cast<int>(width * 0.36), 320, 480));
        m_listPane->setMinimumHeight(0);
        // Side by side the film takes the width the list leaves. Stacked, the stretch is the other
        // way round: the film's pane keeps the height it asks for and the list takes the rest.
        m_panes->setStretchFactor(m_leftPane, 1);
        m_panes->setStretchFactor(m_listPane, 0);
    } else {
        m_divider->setMinimumWidth(0);
        m_divider->setMaximumWidth(QWIDGETSIZE_MAX);
        m_divider->setFixedHeight(1);
        m_listPane->setMinimumWidth(0);
        m_listPane->setMaximumWidth(QWIDGETSIZE_MAX);
        m_panes->setStretchFactor(m_leftPane, 0);
        m_panes->setStretchFactor(m_listPane, 1);
    }
    // A stacked player gets a smaller share of the height, so that the list of cuts below it keeps
    // room.
    const double fraction = desktop ? 0.62 : 0.45;
    m_view->setMaxHeightFraction(fraction);
}

VideoSurface* GameFilmScreen::surface() const
{
    return m_view->surface();
}

HoldToSpeed* GameFilmScreen::holdToSpeed() const
{
    return m_view->gestureLayer();
}

// Makes the controller once and wires it to the widgets. The order counts: services and overrides
// go into the dependencies, then the controller is made, then its prompts, bindings, list and
// signals are set, and only then is it started. A second call returns at once.
void GameFilmScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    GameFilmController::Dependencies dependencies;
    dependencies.game = m_game;
    dependencies.teamId = m_teamId;
    AuthProvider* auth = ProviderRegistry::lookup<AuthProvider>(this);
    // Each lookup depends on the one before it. Without a signed-in app service or a film scope
    // the film services stay null, the controller is still made, and the methods here that need
    // m_films return without opening anything.
    platform::CloudApp* cloud = auth != nullptr ? auth->service().cloudApp() : nullptr;
    FilmScope* scope = cloud != nullptr ? FilmScope::of(this) : nullptr;
    if (scope != nullptr && scope->films()) {
        // Held as shared pointers, so that a sheet's coroutine can take its own copy and go on
        // using the service after the screen has closed.
        m_films = scope->films();
        m_teams = scope->teams();
        dependencies.games = scope->games();
        dependencies.cuts = scope->cuts();
        dependencies.drawings = scope->drawings();
        dependencies.tapes = scope->tapes();
        dependencies.watch = scope->watch();
        dependencies.playback = scope->playback();
        dependencies.teams = m_teams;
        WatchSessionRecorder::Options watch;
        watch.app = cloud;
        watch.recent = m_dependencies.recentSessions;
        dependencies.recorder = std::make_unique<WatchSessionRecorder>(std::move(watch));
    }
    // A playback service given with the screen replaces the scope's, so this has to come after the
    // scope's was set.
    if (m_dependencies.playback) {
        dependencies.playback = m_dependencies.playback;
    }
    dependencies.uploads = ProviderRegistry::lookup<FilmUploadManager>(this);
    // Cuts are linked to the plays of the coach's playbook of the game's mode.
    if (PlayProvider* plays = ProviderRegistry::lookup<PlayProvider>(this)) {
        // A mode name that matches no AppMode falls back to the flag playbook.
        dependencies.playbook = &plays->library(enumFromName<AppMode>(m_game.mode).value_or(AppMode::flag));
    }
    dependencies.makePlayer = m_dependencies.makePlayer;
    dependencies.lifecycle = m_dependencies.lifecycle;
    dependencies.keepWrite = m_dependencies.keepWrite;
    m_share = m_dependencies.share;
    // When no share service is given, one is made with its dialogs over this window.
    if (!m_share) {
        m_share = std::make_shared<DesktopShareService>(std::make_unique<DesktopShareDialogs>(window()));
    }
    dependencies.share = m_share;
    dependencies.compose = &composeAnnotatedFrame;
    QPointer<GameFilmScreen> self(this);
    // Answers whether the screen still exists, not whether it can be seen: a screen hidden under
    // another still gives true. The QPointer keeps the question valid after the screen is gone.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new GameFilmController(std::move(dependencies), this);
    // The questions open over the screen's dark content, so that they take its look; a row's menu
    // opens under the row's menu button.
    m_prompts = std::make_unique<GameFilmScreenPrompts>(m_content, [self](const CommandMenuPrompt& prompt) -> QWidget* {
        // The list of cuts is made further down, so a prompt may in principle come before it; no
        // anchor is returned then, as when the screen is gone.
        if (!self || self->m_cutList == nullptr) {
            return nullptr;
        }
        return self->m_cutList->menuAnchor(prompt.anchorId);
    });
    // The prompts are set before start(), so that the controller can ask its questions from its
    // first step on. The screen keeps owning them.
    m_controller->setPrompts(m_prompts.get());
    m_controller->setPlayLinkPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);

    bindCommand(m_whoWatched, m_controller->command(u"whoWatched"_s));
    // With CommandVisibility::ignore the command does not decide whether the button shows. The
    // retry button appears with its message page, and the teach tape and raw film buttons with the
    // box around them.
    bindCommand(m_clips, m_controller->command(u"clips"_s), CommandVisibility::ignore);
    bindCommand(m_retry, m_controller->command(u"retryLoad"_s), CommandVisibility::ignore);
    bindCommand(m_uploadButton, m_controller->command(u"upload"_s));
    bindCommand(m_processingRemove, m_controller->command(u"removeFilm"_s));
    bindCommand(m_teachTape, m_controller->command(u"watchTeachTape"_s), CommandVisibility::ignore);
    bindCommand(m_rawFilm, m_controller->command(u"watchRawFilm"_s), CommandVisibility::ignore);
    bindCommand(m_previous, m_controller->command(u"previousCut"_s));
    m_view->bind(m_controller->session());
    bindCommand(m_next, m_controller->command(u"nextCut"_s));
    bindCommand(m_playAll, m_controller->command(u"playAll"_s));
    bindCommand(m_split, m_controller->command(u"split"_s));
    bindCommand(m_undo, m_controller->command(u"undoCut"_s));

    m_cutList = new CutListView(m_controller->cutsModel(), m_listPane);
    auto* listColumn = static_cast<QVBoxLayout*>(m_listPane->layout());
    // The list pane holds the message at 0 and a stretch at 1. The stretch is taken out and
    // deleted, since takeAt() passes ownership, and the list takes its place with the stretch
    // factor; left in, it would share the height with the rows. Adding another item to the pane
    // changes this index.
    delete listColumn->takeAt(1);
    listColumn->addWidget(m_cutList, 1);
    QPointer<GameFilmController> controller(m_controller);
    connect(m_cutList, &CutListView::rowActivated, this, [controller](int row) {
        if (controller) {
            controller->playCut(row);
        }
    });
    connect(m_cutList, &CutListView::menuRequested, this, &GameFilmScreen::openRowMenu);
    // The keys run the commands (the role and drawing enable and show them).
    new CommandShortcutScope(this, m_controller->keyCommands(), CommandShortcutScope::DisabledKeys::take);

    // The signals are connected before start(), so that no change made while starting is missed.
    connect(m_controller, &GameFilmController::stateChanged, this, &GameFilmScreen::refresh);
    connect(m_controller, &GameFilmController::positionChanged, this, &GameFilmScreen::refreshPosition);
    connect(m_controller, &GameFilmController::viewersRequested, this, &GameFilmScreen::openViewers);
    connect(m_controller, &GameFilmController::teachTapeRequested, this, &GameFilmScreen::openTeachTape);
    connect(m_controller, &GameFilmController::clipsRequested, this, &GameFilmScreen::openClips);
    connect(m_controller, &GameFilmController::uploadRequested, this, &GameFilmScreen::openUpload);
    connect(m_controller, &GameFilmController::addToTapeRequested, this, &GameFilmScreen::addToTape);
    m_controller->start();
    // Starting need not emit a change, so the first state is drawn by hand. The layout follows, as
    // no resize may come after this show.
    refresh();
    placeLayout();
}

// Brings the whole screen in line with the controller. It runs on each stateChanged, so it reads
// the state afresh, keeps none of its own and must give the same result when called twice.
void GameFilmScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    using Body = GameFilmController::Body;
    const Body body = m_controller->body();
    const bool editor = m_controller->isEditor();
    const std::optional<FilmVideo> video = m_controller->video();
    switch (body) {
    case Body::waiting:
        m_body->setCurrentWidget(m_waiting);
        break;
    case Body::filmError:
        m_body->setCurrentWidget(m_filmError);
        break;
    case Body::upload:
        // Index 2 is the upload page, by the order of the pages in the constructor.
        m_body->setCurrentWidget(m_body->widget(2));
        // While an upload of this game runs, its progress row speaks for itself and the "no film
        // yet" part would contradict it.
        m_uploadView->setVisible(!m_controller->uploadJob().has_value());
        m_uploadLine->setText(editor ? u"Upload the full game once — every coach on the team can then cut and tag it together."_s
                                     : u"Your coaches haven't uploaded this game yet."_s);
        m_uploadButton->setVisible(editor);
        break;
    case Body::processing: {
        m_body->setCurrentWidget(m_processingView);
        // Only the errored status counts as failed; with any other the page says that the video is
        // still being processed.
        const bool failed = video && video->status == FilmVideoStatus::errored;
        m_processingSpinner->setVisible(!failed);
        m_processingTitle->setText(failed ? u"The video service couldn't process this file."_s
                                          : u"Uploaded — the video service is processing the game."_s);
        m_processingLine->setText(failed ? u"Remove it and upload again."_s
                                         : u"This usually takes a few minutes for a full game. You can leave — it'll be here when it's ready."_s);
        // Removing makes sense only for a film that failed, and only editors are offered it.
        m_processingRemove->setVisible(failed && editor);
        break;
    }
    case Body::player:
        m_body->setCurrentWidget(m_playerView);
        break;
    }
    // Both entries of the menu are for editors and concern a film that exists.
    m_menu->setVisible(video.has_value() && editor);

    using Phase = GameFilmController::PlayerPhase;
    const Phase phase = m_controller->playerPhase();
    // Only the failed phase swaps the video for the message. In the other phases the view stays,
    // as it shows the loading itself.
    if (phase == Phase::failed) {
        m_playerArea->setCurrentWidget(m_playerMessageBox);
        m_playerMessage->setText(m_controller->playerError());
    } else {
        // The view follows the session: a progress indicator until the film has loaded.
        m_playerArea->setCurrentWidget(m_view);
        m_view->refresh();
    }
    fitPlayerArea();
    // A saved drawing shows over its frame only while nobody is drawing; during a drawing the
    // canvas shows the strokes, and both together would double them.
    const std::optional<FilmAnnotation>& shown = m_controller->shownAnnotation();
    if (shown && !m_controller->isDrawing()) {
        m_overlay->setStrokes(shown->strokes);
        m_overlay->setGeometry(m_view->surface()->rect());
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->hide();
    }

    // Until the member is loaded the role is not known, and isEditor() alone could show the
    // viewers' buttons to an editor for a moment.
    m_viewerButtons->setVisible(m_controller->isMemberLoaded() && !editor);
    refreshEditing();
    refreshChips();
    QList<double> markers;
    // The timeline gets only the times of the drawings, in seconds; a tap on a marker sends that
    // time back to jumpToAnnotation().
    for (const FilmAnnotation& annotation : m_controller->annotations()) {
        markers.append(annotation.timeSec);
    }
    m_timeline->setContent(markers, m_controller->visibleCuts(), m_controller->selectedIndex(), m_controller->collapsed());
    refreshList();
    refreshPosition();
}

void GameFilmScreen::fitPlayerArea()
{
    // The stack does not pass the box's height for its width on: the area takes it itself, in
    // every phase of the player.
    const int width = std::max(1, m_leftPane->width());
    // Both values are kept at 1 or more, because a pane not yet laid out may have no width and
    // heightForWidth() may give no usable height.
    m_playerArea->setFixedHeight(std::max(1, m_view->heightForWidth(width)));
}

// Rebuilds the filter chips, but only when something they show has changed. refresh() runs often,
// and building them anew each time would replace a chip while the user is pressing it.
void GameFilmScreen::refreshChips()
{
    const QStringList sides = m_controller->sideChips();
    const QStringList tags = m_controller->tagChips();
    const QString clear = m_controller->clearText();
    // The key holds everything the row shows: sides, tags, the clear text, one digit for each tag
    // and side that tells whether it filters, and the tags' labels. With side A, tags x and y, and
    // x switched on, it reads A | x y | clear text, 1 0 for the tags, 0 for the side, then the two
    // labels. Something new shown on a chip must be added here, or the old chips stay.
    QStringList keyParts = sides + QStringList{u"|"_s} + tags + QStringList{u"|"_s, clear};
    for (const QString& tag : tags) {
        keyParts.append(m_controller->tagFilter().contains(tag) ? u"1"_s : u"0"_s);
    }
    for (const QString& side : sides) {
        keyParts.append(m_controller->sideFilter().contains(side) ? u"1"_s : u"0"_s);
    }
    for (const QString& tag : tags) {
        keyParts.append(gameFilmTagLabel(tag, m_controller->tagLabels()));
    }
    const QString key = keyParts.join(u'\x1f');
    // Set before the early return, so that the row's visibility is right even if the chips stay as
    // they are.
    m_chips->setVisible(!sides.isEmpty() || !tags.isEmpty());
    if (key == m_chipsKey) {
        return;
    }
    m_chipsKey = key;
    auto* layout = static_cast<QHBoxLayout*>(m_chipsContent->layout());
    // takeAt() hands over the layout item but not its widget, so both are disposed of. The closing
    // stretch is an item without a widget.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != nullptr) {
            // Deleted later and not at once, because a chip's own click can lead here through the
            // controller's stateChanged, and the chip must live until its click handler returns.
            item->widget()->deleteLater();
        }
        delete item;
    }
    QPointer<GameFilmController> controller(m_controller);
    for (const QString& side : sides) {
        auto* chip = new AppChip(side, AppChip::Variant::filter, m_chipsContent);
        chip->setObjectName(u"side-chip-"_s + side);
        chip->setCheckable(true);
        // The controller's filter decides the check mark. A click also toggles the chip itself,
        // but the changed filter alters the key and the row is built again from the controller.
        chip->setChecked(m_controller->sideFilter().contains(side));
        connect(chip, &QAbstractButton::clicked, this, [controller, side] {
            if (controller) {
                controller->toggleSideFilter(side);
            }
        });
        layout->addWidget(chip);
    }
    for (const QString& tag : tags) {
        auto* chip = new AppChip(gameFilmTagLabel(tag, m_controller->tagLabels()), AppChip::Variant::filter, m_chipsContent);
        chip->setObjectName(u"tag-chip-"_s + tag);
        chip->setCheckable(true);
        chip->setChecked(m_controller->tagFilter().contains(tag));
        connect(chip, &QAbstractButton::clicked, this, [controller, tag] {
            if (controller) {
                controller->toggleTag(tag);
            }
        });
        layout->addWidget(chip);
    }
    // An empty text means that there is nothing to clear, and the button is left out.
    if (!clear.isEmpty()) {
        auto* button = new AppButton(clear, AppButton::Variant::text, m_chipsContent);
        button->setObjectName(u"clear-filters"_s);
        connect(button, &QAbstractButton::clicked, this, [controller] {
            if (controller) {
                controller->clearFilters();
            }
        });
        layout->addWidget(button);
    }
    layout->addStretch();
}

// Updates only what moves with the film. It runs on each positionChanged during playback, where a
// full refresh() would be far too much work.
void GameFilmScreen::refreshPosition()
{
    if (m_controller == nullptr) {
        return;
    }
    m_timeline->setPositionSec(m_controller->positionSec());
    m_timeText->setText(m_controller->timeText());
}

// The text depends on how many cuts there are at all, how many pass the filters, and whether the
// user may edit. An empty text hides the label, so that the rows start at the top.
void GameFilmScreen::refreshList()
{
    const QString empty = cutListEmptyText(m_controller->liveCuts().size(), m_controller->visibleCuts().size(),
                                           m_controller->isEditor());
    m_listMessage->setText(empty);
    m_listMessage->setVisible(!empty.isEmpty());
}

// The menu is built anew at each opening, so its texts and its enabled state are those of the
// moment. The remove entry mirrors the removeFilm command and is left out when that command is
// hidden.
void GameFilmScreen::openGameMenu()
{
    if (m_controller == nullptr) {
        return;
    }
    auto* menu = new PopupMenu();
    menu->setObjectName(u"game-film-menu"_s);
    menu->addItem(u"show-deleted"_s, m_controller->showDeletedText(), u"restore_from_trash"_s);
    QAction* remove = m_controller->command(u"removeFilm"_s);
    if (remove != nullptr && remove->isVisible()) {
        PopupMenu::Item item;
        item.id = u"remove-film"_s;
        item.text = remove->text();
        item.iconName = u"delete"_s;
        item.enabled = remove->isEnabled();
        item.destructive = true;
        menu->addItem(item);
    }
    menu->setAnchor(m_menu);
    detachViewTask(this, chooseFromGameMenu(menu, m_controller), QString::fromUtf16(kOpenFailed));
}

// The pointers are taken by value as QPointers because the coroutine outlives the call that starts
// it: the menu stays open as long as the user likes, and the screen may close meanwhile.
QCoro::Task<void> GameFilmScreen::chooseFromGameMenu(QPointer<PopupMenu> menu, QPointer<GameFilmController> controller)
{
    QPointer<GameFilmScreen> self(this);
    const QVariant chosen = co_await menu->open(this);
    // Nothing may touch the screen or the controller after the wait until this test has passed. A
    // menu closed without a choice falls through both branches below.
    if (!self || !controller) {
        co_return;
    }
    if (chosen.toString() == u"show-deleted"_s) {
        co_await showDeletedPlaysSheet(this, controller);
    } else if (chosen.toString() == u"remove-film"_s) {
        // Triggering the command takes the same path as the Remove button on the processing page.
        // trigger() does nothing if the action has been disabled since the menu opened.
        if (QAction* remove = controller->command(u"removeFilm"_s)) {
            remove->trigger();
        }
    }
}

// The viewers' data comes from the film and team services, so without them there is nothing to
// open.
void GameFilmScreen::openViewers()
{
    if (!m_films) {
        return;
    }
    detachViewTask(this,
                   showGameViewersSheet(this, m_controller->liveCuts(), m_films->watch(), *m_teams,
                                        m_game, m_teamId),
                   QString::fromUtf16(kOpenFailed));
}

// With no tape for the game nothing happens, a single tape plays at once, and two or more are
// offered in a chooser first.
void GameFilmScreen::openTeachTape()
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    const QList<FilmTape> tapes = m_controller->tapesForGame();
    if (tapes.size() == 1) {
        pushTapePlayer(tapes.first());
    } else if (tapes.size() > 1) {
        detachViewTask(this, chooseAndOpenTeachTape(tapes), QString::fromUtf16(kOpenFailed));
    }
}

// The chooser gives no value when it is dismissed. The screen is checked before the tape is
// pushed, since it may have closed while the chooser was open.
QCoro::Task<void> GameFilmScreen::chooseAndOpenTeachTape(QList<FilmTape> tapes)
{
    QPointer<GameFilmScreen> self(this);
    const QPointer<QWidget> over(this);
    const std::optional<FilmTape> chosen = co_await chooseTeachTape(over, std::move(tapes));
    if (self && chosen) {
        self->pushTapePlayer(*chosen);
    }
}

// The tape's screen gets the same player factory, lifecycle, recent sessions and write keeper as
// this one, so that both behave alike wherever they were opened from.
void GameFilmScreen::pushTapePlayer(const FilmTape& tape)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    TapePlayerScreen::Dependencies players;
    players.makePlayer = m_dependencies.makePlayer;
    players.lifecycle = m_dependencies.lifecycle;
    players.recentSessions = m_dependencies.recentSessions;
    players.keepWrite = m_dependencies.keepWrite;
    auto* page = new TapePlayerScreen(m_teamId, tape, 0, std::move(players));
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kOpenFailed));
}

void GameFilmScreen::openClips()
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // Its "Game film" button opens this game's film screen again, with the same players.
    FilmGameScreen::OpenGameFilm openGameFilm = [game = m_game, teamId = m_teamId,
                                                 dependencies = m_dependencies](QWidget* from) {
        // The navigator is looked up from the widget that asks and not from this screen, which may
        // be gone by then. For the same reason the lambda holds copies of the game, the team and
        // the dependencies.
        if (QPointer<Navigator> to = Navigator::of(from)) {
            detachViewTask(from, to->push(new GameFilmScreen(game, teamId, dependencies)), QString::fromUtf16(kOpenFailed));
        }
    };
    auto* page = new FilmGameScreen(m_game, m_teamId, std::move(openGameFilm));
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kOpenFailed));
}

// The coroutine is a lambda without captures that takes all it needs as parameters. Parameters are
// copied into the coroutine's frame, while captures would stay in the lambda object, which is
// destroyed at the end of this statement when the sheet has only just opened. The sheets below are
// opened in the same way.
void GameFilmScreen::openUpload()
{
    detachViewTask(this,
                   [](QPointer<QWidget> context, Game game, QString teamId) -> QCoro::Task<void> {
                       if (context) {
                           co_await showGameUploadSheet(context, std::move(game), std::move(teamId));
                       }
                   }(QPointer<QWidget>(this), m_game, m_teamId),
                   u"Couldn't start the upload: "_s);
}

// ---- Editing ----

void GameFilmScreen::refreshEditing()
{
    // Sets all that depends on the role, on drawing and on the selected cut: the bar's controls,
    // the toolbar and canvas, the buttons over a drawing, and the edit bars. refresh() calls it,
    // and so does the flag button.
    const bool editor = m_controller->isEditor();
    const bool drawing = m_controller->isDrawing();
    const std::optional<FilmVideo> video = m_controller->video();
    const bool ready = video && video->status == FilmVideoStatus::ready;
    const bool hasPlayer = m_controller->player() != nullptr;

    // Drawing needs a frame to draw on, so a ready video alone is not enough: the player must
    // exist too.
    m_draw->setVisible(ready && hasPlayer && editor && !drawing);
    // The window's width decides and not the screen's. At 420 and above the control has its full
    // size.
    const bool compact = window()->width() < 420;
    if (compact != m_sideControlsCompact) {
        // The control takes its size once; a narrower window gets a compact one.
        m_sideControlsCompact = compact;
        auto* replaced = new SideAndRedZoneControls(
            std::nullopt, false, compact,
            [this](std::optional<QString> side) { m_controller->setCurrentSide(side); },
            [this] { m_controller->toggleSticky(); }, m_topBar);
        // The new control starts without a side and with the red zone off; the lines below set
        // both from the controller, so the exchange loses nothing. The old one goes later, as this
        // can run from one of its own callbacks.
        m_sideControls->deleteLater();
        m_sideControls = replaced;
    }
    m_sideControls->setSide(m_controller->currentSide());
    m_sideControls->setRedZoneOn(m_controller->stickyTags().contains(u"red_zone"_s));
    const bool showSides = ready && editor && !drawing;
    m_sideControls->setVisible(showSides);
    if (showSides) {
        // No layout sizes the control, and its height and width are needed for the placing below.
        m_sideControls->adjustSize();
        // Just after the title's text, never past the middle of the bar.
        const QLabel* title = m_topBar->findChild<QLabel*>(u"topBarTitle"_s);
        // The label may be wider than its text, so the end of the text is measured from its left
        // margin and the font. Without the label the game's title is measured from an assumed
        // start at 56.
        const int titleEnd = title != nullptr ? title->x() + title->contentsMargins().left()
                                                    + QFontMetrics(title->font()).horizontalAdvance(title->text())
                                              : 56 + m_topBar->fontMetrics().horizontalAdvance(m_game.title());
        // In a bar 800 wide, a title ending at 230 puts the control at 246, while one ending at
        // 500 gives min(400, 516) = 400, so a long title runs under the control.
        const int x = std::min(m_topBar->width() / 2, titleEnd + 16);
        m_sideControls->move(x, (m_topBar->height() - m_sideControls->height()) / 2);
        m_sideControls->raise();
    }

    // The toolbar offers "Delete annotation" only while a saved drawing is being edited.
    const bool withDelete = m_controller->telestration()->drawing().editing.has_value();
    // The toolbar gets its delete callback when it is made, so a change means a new toolbar.
    // Outside a drawing the old one stays, as it is not seen.
    if (drawing && m_toolbarWithDelete != withDelete) {
        // makeToolbar() overwrites m_toolbar, so the old one is remembered first. The new toolbar
        // is added at index 2 and moves to 1 when the old one is removed, where the switch by
        // index below expects it.
        QWidget* old = m_toolbar;
        m_controlsStack->addWidget(makeToolbar(withDelete));
        m_controlsStack->removeWidget(old);
        old->deleteLater();
    }
    m_controlsStack->setCurrentIndex(drawing ? 1 : 0);
    const TelestrationController::Drawing& state = m_controller->telestration()->drawing();
    // Toolbar and canvas get the same tool, colour and width from the controller, so a choice made
    // on the toolbar reaches the canvas only by way of the controller's state.
    if (drawing) {
        m_toolbar->setTool(state.tool);
        m_toolbar->setColor(state.color);
        m_toolbar->setStrokeWidth(state.width);
        m_toolbar->setCanUndo(!state.strokes.isEmpty());
        m_toolbar->setSaving(state.saving);
        m_canvas->setTool(state.tool);
        m_canvas->setColor(state.color);
        m_canvas->setStrokeWidth(state.width);
        m_canvas->setStrokes(state.strokes);
        m_canvas->show();
        m_canvas->raise();
    } else {
        m_canvas->hide();
    }
    // Editing and exporting concern the saved drawing on show, so the buttons go away as soon as a
    // drawing is in progress, and viewers do not get them.
    const bool overDrawing = m_controller->shownAnnotation().has_value() && !drawing && editor;
    m_editDrawing->setVisible(overDrawing);
    m_exportFrame->setVisible(overDrawing);
    if (overDrawing) {
        m_exportFrame->setIconName(m_controller->telestration()->isExporting() ? u"hourglass_empty"_s : u"ios_share"_s);
        // The buttons are placed by hand from the right edge, 4 apart: over a layer 640 wide with
        // buttons 40 wide, export stands at 596 and edit at 552. Edit is placed from export's
        // position and so must come second.
        m_exportFrame->move(m_exportFrame->parentWidget()->width() - m_exportFrame->width() - 4, 4);
        m_editDrawing->move(m_exportFrame->x() - m_editDrawing->width() - 4, 4);
        m_editDrawing->raise();
        m_exportFrame->raise();
    }

    const std::optional<FilmCut> cut = m_controller->selectedCut();
    CutEditBars::State bars;
    bars.selected = cut.has_value();
    if (cut) {
        bars.title = m_controller->selectionTitle();
        bars.flagged = cut->tags.contains(u"flag"_s);
        bars.gained = cut->tags.contains(u"first_down_gained"_s);
        // A pinned down wins over one that follows from the tags; with neither the kind is empty.
        // With no cut selected the flags and the kind keep their defaults.
        bars.downKind = cut->downPinned ? u"pinned"_s : downFromTags(cut->tags) ? u"derived"_s : QString();
    }
    bars.downText = m_controller->downChipText();
    m_editBars->setState(bars);
    m_editBars->setVisible(editor);
}

void GameFilmScreen::openRowMenu(const QString& cutId)
{
    detachViewTask(this, m_controller->openRowMenu(cutId), QString::fromUtf16(kOpenFailed));
}

// The coroutine holds its own share of the film service, so that it stays alive until the sheet
// has closed, even if the screen closes first.
void GameFilmScreen::addToTape(QStringList cutIds)
{
    if (cutIds.isEmpty() || !m_films) {
        return;
    }
    QPointer<GameFilmController> controller(m_controller);
    detachViewTask(this,
                   [](QPointer<QWidget> context, QPointer<GameFilmController> owner, QStringList ids,
                      std::shared_ptr<FilmService> films, QString teamId) -> QCoro::Task<void> {
                       if (!context) {
                           co_return;
                       }
                       QCoro::Task<std::optional<QString>> sheet =
                           showAddToTapeSheet(context, ids, films->tapes(), teamId);
                       const std::optional<QString> tape = co_await std::move(sheet);
                       // The controller is told in either case: the tape is empty when the sheet
                       // was closed without one, and the number is that of the cuts offered.
                       if (owner) {
                           owner->addedToTape(static_cast<int>(ids.size()), tape);
                       }
                   }(QPointer<QWidget>(this), controller, cutIds, m_films, m_teamId),
                   QString::fromUtf16(kOpenFailed));
}

// The cut and its number are copied before the dialog opens, so the new name goes to the cut it
// was opened for, even if another is selected meanwhile.
void GameFilmScreen::renameSelected()
{
    const std::optional<FilmCut> cut = m_controller->selectedCut();
    if (!cut) {
        return;
    }
    detachViewTask(this,
                   [](QPointer<QWidget> context, QPointer<GameFilmController> controller, FilmCut target,
                      int number) -> QCoro::Task<void> {
                       QCoro::Task<std::optional<QString>> dialog =
                           showRenamePlayDialog(context, target.displayName(number));
                       const std::optional<QString> text = co_await std::move(dialog);
                       // A dismissed dialog gives no value and changes nothing, which is different
                       // from an empty text: that one is passed on to the controller.
                       if (text && controller) {
                           controller->renameCut(target, number, *text);
                       }
                   }(QPointer<QWidget>(this), QPointer<GameFilmController>(m_controller), *cut,
                     m_controller->selectedNumber()),
                   QString::fromUtf16(kOpenFailed));
}

// The sheet works on the cuts service directly, and the controller only learns that it has closed.
// It needs the film services, so nothing opens without them.
void GameFilmScreen::tagsForSelected()
{
    const std::optional<FilmCut> cut = m_controller->selectedCut();
    if (!cut || !m_films) {
        return;
    }
    detachViewTask(this,
                   [](QPointer<QWidget> context, QPointer<GameFilmController> controller, FilmCut target, int number,
                      QString teamId, std::shared_ptr<FilmService> films) -> QCoro::Task<void> {
                       QCoro::Task<void> sheet = showTagsSheet(context, target, number, teamId, films->cuts());
                       co_await std::move(sheet);
                       if (controller) {
                           controller->tagsSheetClosed();
                       }
                   }(QPointer<QWidget>(this), QPointer<GameFilmController>(m_controller), *cut,
                     m_controller->selectedNumber(), m_teamId, m_films),
                   QString::fromUtf16(kOpenFailed));
}

// Opens the trim sheet for the selected cut, with previews running on this screen's player. The
// controller is told before the sheet opens and again when it has closed.
void GameFilmScreen::trimSelected()
{
    const std::optional<FilmCut> cut = m_controller->selectedCut();
    // The order of the two tests matters: beginTrimSheet() is asked only when there is a cut, so
    // the controller is not put into trimming without a sheet to follow. If it refuses, nothing
    // opens.
    if (!cut || !m_controller->beginTrimSheet()) {
        return;
    }
    QPointer<GameFilmController> controller(m_controller);
    TrimSheet::Callbacks callbacks;
    callbacks.onPreviewStart = [controller](double start) {
        if (controller) {
            controller->previewTrimStart(start);
        }
    };
    callbacks.onPreviewEnd = [controller](double start, double end) {
        if (controller) {
            controller->previewTrimEnd(start, end);
        }
    };
    const QString cutId = cut->id;
    // This lambda is no coroutine itself, it only returns the controller's task. With the
    // controller gone it therefore throws at the call and not when the task is awaited, so that a
    // save that cannot happen is not taken for a finished one.
    callbacks.onSave = [controller, cutId](double start, double end) -> QCoro::Task<void> {
        if (!controller) {
            throw std::runtime_error("the screen is closed");
        }
        return controller->saveTrim(cutId, start, end);
    };
    detachViewTask(this,
                   [](QPointer<QWidget> context, QPointer<GameFilmController> owner, FilmCut target, int number,
                      double duration, TrimSheet::Callbacks sheetCallbacks) -> QCoro::Task<void> {
                       QCoro::Task<void> sheet = showTrimSheet(context, target, number, duration, sheetCallbacks);
                       co_await std::move(sheet);
                       if (owner) {
                           owner->trimSheetClosed();
                       }
                   }(QPointer<QWidget>(this), controller, *cut, m_controller->selectedNumber(),
                     m_controller->durationSec(), std::move(callbacks)),
                   QString::fromUtf16(kOpenFailed));
}

// The sheet's contents are worked out before it opens and copied into the coroutine, so they do
// not change while it is open.
void GameFilmScreen::pickDownForSelected()
{
    const std::optional<FilmCut> cut = m_controller->selectedCut();
    if (!cut) {
        return;
    }
    const GameFilmController::SideAndDownSheet sheet =
        m_controller->sideAndDownSheet(*cut, m_controller->selectedNumber());
    SideAndDownSheetData data{sheet.title, sheet.side, sheet.pinned, sheet.autoSubtitle};
    detachViewTask(this,
                   [](QPointer<QWidget> context, QPointer<GameFilmController> controller, FilmCut target,
                      SideAndDownSheetData shown) -> QCoro::Task<void> {
                       QCoro::Task<std::optional<SideAndDownChoice>> open = showSideAndDownSheet(context, shown);
                       const std::optional<SideAndDownChoice> choice = co_await std::move(open);
                       if (!choice || !controller) {
                           co_return;
                       }
                       // Side and down are alternatives, and a chosen side is looked at first.
                       // sideChosen says that a side was picked, so the value of the side itself
                       // is passed on unchecked.
                       if (choice->sideChosen) {
                           controller->setSide(target, choice->side);
                       } else if (choice->down) {
                           controller->pinDown(target, *choice->down);
                       }
                   }(QPointer<QWidget>(this), QPointer<GameFilmController>(m_controller), *cut, std::move(data)),
                   QString::fromUtf16(kOpenFailed));
}

// Makes a toolbar whose callbacks go to the controller's telestration, and records it in m_toolbar
// together with its kind, which refreshEditing() compares. It does not add the toolbar to the
// stack: the caller does, since the place in the stack matters.
TelestratorToolbar* GameFilmScreen::makeToolbar(bool withDelete)
{
    TelestratorToolbar::Callbacks tools;
    tools.onTool = [this](const QString& tool) { m_controller->telestration()->setTool(tool); };
    tools.onColor = [this](const QString& color) { m_controller->telestration()->setColor(color); };
    tools.onWidth = [this](double width) { m_controller->telestration()->setWidth(width); };
    tools.onUndo = [this] { m_controller->telestration()->undoStroke(); };
    tools.onClear = [this] { m_controller->telestration()->clearStrokes(); };
    tools.onSave = [this] { m_controller->telestration()->save(); };
    tools.onCancel = [this] { m_controller->telestration()->cancel(); };
    // The callback is left unset for a new drawing, which has nothing saved to delete.
    if (withDelete) {
        tools.onDelete = [this] { m_controller->telestration()->deleteEditing(); };
    }
    m_toolbar = new TelestratorToolbar(std::move(tools), m_controlsStack);
    m_toolbarWithDelete = withDelete;
    return m_toolbar;
}
