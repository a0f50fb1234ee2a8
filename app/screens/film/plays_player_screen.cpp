/*
 * Plays a list of rows one after the other on a dark page: the video, the play's name and game, a
 * transport row and the scrolling list. The constructor builds the widgets with nothing behind
 * them. The first show event creates the controller, ties it to the video view, the buttons, the
 * keys and the list, and then starts it. From there its signals lead to refresh() for the whole
 * state and refreshPosition() for the time, while buttons, swipes and row clicks call back into
 * it. Handlers made before the controller exists test the pointer first.
 */
#include <app/screens/film/plays_player_screen.h>

#include <app/controllers/detached_task.h>
#include <app/controllers/film/plays_player_rows_model.h>
#include <app/providers/film_scope.h>
#include <app/services/film_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_player_view.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/plays_player_list_row.h>
#include <app/widgets/film/video_surface.h>
#include <app/widgets/model_row_widgets.h>

#include <platform/clock.h>
#include <platform/cloud_app.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A fraction, not pixels; build() passes it to the video view as maxHeightFraction.
constexpr double kPlaysVideoMaxHeight = 0.5;
constexpr int kPlayPauseSize = 56;
constexpr int kPlayPauseIconSize = 36;

} // namespace

// With empty Dependencies, attach() looks up the players and the backend from the widgets around
// the screen.
PlaysPlayerScreen::PlaysPlayerScreen(QString teamId, QList<PlayRow> rows, int from, QWidget* parent)
    : PlaysPlayerScreen(std::move(teamId), std::move(rows), from, Dependencies{}, parent)
{
}

PlaysPlayerScreen::PlaysPlayerScreen(QString teamId, QList<PlayRow> rows, int from, Dependencies dependencies,
                                     QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_rows(std::move(rows)), m_from(from),
      m_dependencies(std::move(dependencies))
{
    setObjectName(u"PlaysPlayerScreen"_s);
    // The screen itself holds the keyboard focus. Its transport buttons and the list's scroll area
    // refuse it, so a click on them does not take the keys away from here.
    setFocusPolicy(Qt::StrongFocus);
    build();
}

// Both objects are children of the screen, and QObject would delete them only after this class's
// own members are gone. Deleting them here fixes the order: first the row widgets' keeper, which
// follows the controller's rows model, then the controller that supplies that model.
PlaysPlayerScreen::~PlaysPlayerScreen()
{
    // The controller flushes the watch time and releases its players before the services go.
    delete m_listRows;
    m_listRows = nullptr;
    delete m_controller;
    m_controller = nullptr;
}

void PlaysPlayerScreen::build()
{
    auto* content = FilmDarkTheme::blackContent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(u"Play all"_s, content);
    m_topBar->setBackVisible(true);
    m_counter = filmTextLabel(QString(), 14, false, 0.8, m_topBar);
    m_counter->setObjectName(u"plays-player-counter"_s);
    m_counter->setContentsMargins(8, 0, 16, 0);
    m_topBar->addAction(m_counter);
    column->addWidget(m_topBar);

    // Three pages share this stack, one shown at a time: error, spinner and content. refresh()
    // picks the page, and page() derives its name from whichever is current.
    m_body = new QStackedWidget(content);
    m_body->setObjectName(u"plays-player-body"_s);
    m_error = filmTextLabel(QString(), 16, false, 0.8, m_body);
    m_error->setObjectName(u"plays-player-error"_s);
    m_body->addWidget(m_error);
    m_spinner = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_spinner);

    m_content = new QWidget(m_body);
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);

    // The video area: waiting for the first player, then the video under its gesture layer.
    FilmPlayerView::Options view;
    view.key = u"plays-player-film"_s;
    view.maxHeightFraction = kPlaysVideoMaxHeight;
    // Hold, let go, jump back and a tap act on the playback session; a swipe steps a row.
    HoldToSpeed::Options hold;
    // The gesture layer exists from construction on, but the controller only from the first show,
    // so a swipe before that is dropped.
    hold.onSwipe = [this](double velocityX) {
        if (m_controller) {
            m_controller->swipe(velocityX);
        }
    };
    view.gestures = std::move(hold);
    view.gestureClock = m_dependencies.gestureClock;
    // The timer is a unique_ptr and moves into the view, which leaves m_dependencies.gestureTimer
    // empty. This is one reason why build() can run only once per screen.
    view.gestureTimer = std::move(m_dependencies.gestureTimer);
    m_view = new FilmPlayerView(std::move(view), m_content);
    m_view->setObjectName(u"plays-player-video"_s);
    m_view->gestureLayer()->setObjectName(u"plays-player-hold"_s);
    m_view->surface()->setObjectName(u"plays-player-surface"_s);
    contentColumn->addWidget(m_view);

    auto* details = new QVBoxLayout();
    details->setContentsMargins(16, 12, 16, 4);
    details->setSpacing(2);
    m_playName = filmTextLabel(QString(), 18, true, 1.0, m_content);
    m_playName->setObjectName(u"plays-player-name"_s);
    m_playName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    details->addWidget(m_playName);
    m_gameLine = filmTextLabel(QString(), 13, false, 0.7, m_content);
    m_gameLine->setObjectName(u"plays-player-game"_s);
    m_gameLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    details->addWidget(m_gameLine);
    contentColumn->addLayout(details);

    auto* transport = new QHBoxLayout();
    transport->setContentsMargins(8, 0, 16, 8);
    transport->setSpacing(8);
    m_previous = new AppIconButton(u"skip_previous"_s, u"Previous"_s, m_content);
    m_previous->setObjectName(u"plays-player-previous"_s);
    transport->addWidget(m_previous);
    // The view supplies this button itself, so attach() binds just Previous and Next to commands.
    m_playPause = m_view->playPauseButton(u"plays-player-play-pause"_s);
    m_playPause->setButtonSize(kPlayPauseSize);
    m_playPause->setIconSize(kPlayPauseIconSize);
    transport->addWidget(m_playPause);
    m_next = new AppIconButton(u"skip_next"_s, u"Next"_s, m_content);
    m_next->setObjectName(u"plays-player-next"_s);
    transport->addWidget(m_next);
    transport->addStretch(1);
    m_time = filmTextLabel(QString(), 14, false, 0.8, m_content);
    m_time->setObjectName(u"plays-player-time"_s);
    transport->addWidget(m_time);
    contentColumn->addLayout(transport);

    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"QFrame { background: rgba(255, 255, 255, 40); border: none; }"_s);
    contentColumn->addWidget(divider);

    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(u"plays-player-list"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Made without a parent, because setWidget() below hands it over to the scroll area.
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    // The stretch stays the last item: rows are inserted at indexes before it. It keeps a short
    // list at the top instead of spreading it over the height.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    contentColumn->addWidget(scroll, 2);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, content);

    // A focused Qt button takes Space as a press of itself, so focus on one of these would compete
    // with the screen's own keys.
    for (AppIconButton* button : {m_previous, m_playPause, m_next}) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    // A stacked widget starts on the page added first, here the error label with no text, so the
    // spinner has to be chosen explicitly.
    m_body->setCurrentWidget(m_spinner);
}

void PlaysPlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// Runs on each show, but does its work once. It waits for the first show because the players and
// the film scope are searched for starting from this widget, which needs its place in the window
// by then.
void PlaysPlayerScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    const FilmPlayerHookup players =
        m_dependencies.players ? *m_dependencies.players : FilmPlayerHookup::fromKit(this);
    platform::CloudApp* cloud = FilmPlayerHookup::cloudApp(this);
    PlaysPlayerController::Dependencies dependencies;
    dependencies.teamId = m_teamId;
    dependencies.rows = m_rows;
    dependencies.from = m_from;
    // A backend that was passed in wins. Otherwise the film scope is asked, but only when there is
    // a cloud app; with neither, the backend keeps its default value.
    if (m_dependencies.backend) {
        dependencies.backend = *m_dependencies.backend;
    } else if (FilmScope* scope = cloud != nullptr ? FilmScope::of(this) : nullptr) {
        dependencies.backend = PlaysPlayerController::Backend::from(scope->films());
    }
    dependencies.recorder = players.makeRecorder(cloud);
    dependencies.makePlayer = players.makePlayer;
    dependencies.lifecycle = players.lifecycle;
    dependencies.keepWrite = players.keepWrite;
    QPointer<PlaysPlayerScreen> self(this);
    // "Shown" here means that the screen object still exists, not that it is visible: the guarded
    // pointer turns null when the screen is destroyed.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new PlaysPlayerController(std::move(dependencies), this);
    m_view->bind(m_controller->session());
    bindCommand(m_previous, m_controller->command(u"previousPlay"_s));
    bindCommand(m_next, m_controller->command(u"nextPlay"_s));
    new CommandShortcutScope(this, m_controller->keyCommands(), CommandShortcutScope::DisabledKeys::take);
    connect(m_controller, &PlaysPlayerController::stateChanged, this, &PlaysPlayerScreen::refresh);
    connect(m_controller, &PlaysPlayerController::positionChanged, this, &PlaysPlayerScreen::refreshPosition);
    bindScreenMessages(this, m_controller);
    ModelRowWidgets::Hooks hooks;
    hooks.make = [this](int row) { return makeListRow(row); };
    hooks.update = [this](QWidget* widget, int row) { updateListRow(widget, row); };
    // Puts the row widgets into list order and moves only those out of place. With A, B in the
    // layout and B, A wanted, B is at 1 instead of 0 and is reinserted at 0; A is then already at
    // 1 and stays. A new widget has index -1, so it is simply inserted.
    hooks.place = [this](const QList<QWidget*>& widgets) {
        for (int i = 0; i < widgets.size(); ++i) {
            if (m_listLayout->indexOf(widgets.at(i)) != i) {
                m_listLayout->removeWidget(widgets.at(i));
                m_listLayout->insertWidget(i, widgets.at(i));
            }
        }
    };
    m_listRows = new ModelRowWidgets(m_controller->rowsModel(), PlaysPlayerRowsModel::KeyRole, std::move(hooks), this);
    // Starting comes after the connections and the list hooks, so that state changes during the
    // start reach them. The refresh() that follows shows the current state even if no signal came.
    m_controller->start();
    refresh();
    setFocus();
}

// The click handler does not capture the row number, since a widget can change place after it was
// made. It looks up the widget's present position instead: a widget now third in the list plays
// row 2.
QWidget* PlaysPlayerScreen::makeListRow(int row)
{
    auto* widget = new PlaysPlayerListRow(m_list);
    widget->setObjectName(m_controller->rowsModel()->index(row).data(PlaysPlayerRowsModel::KeyRole).toString());
    QPointer<PlaysPlayerListRow> guard(widget);
    connect(widget, &PlaysPlayerListRow::clicked, this, [this, guard] {
        if (!m_controller || !guard) {
            return;
        }
        const QList<QWidget*>& widgets = m_listRows->widgets();
        const auto found = std::find(widgets.begin(), widgets.end(), guard.data());
        if (found != widgets.end()) {
            m_controller->playRow(static_cast<int>(found - widgets.begin()));
        }
    });
    return widget;
}

// The cast holds because makeListRow() is the hook that creates these widgets, and it makes no
// other type.
void PlaysPlayerScreen::updateListRow(QWidget* widget, int row)
{
    auto* listRow = static_cast<PlaysPlayerListRow*>(widget);
    const QModelIndex index = m_controller->rowsModel()->index(row);
    listRow->setContent(index.data(PlaysPlayerRowsModel::NameRole).toString(),
                        index.data(PlaysPlayerRowsModel::GameTitleRole).toString(),
                        index.data(PlaysPlayerRowsModel::CurrentRole).toBool());
}

// In list order, so an index into the result is a row number. Empty until attach() has run.
QList<PlaysPlayerListRow*> PlaysPlayerScreen::listRows() const
{
    QList<PlaysPlayerListRow*> rows;
    if (m_listRows != nullptr) {
        for (QWidget* widget : m_listRows->widgets()) {
            rows.append(static_cast<PlaysPlayerListRow*>(widget));
        }
    }
    return rows;
}

HoldToSpeed* PlaysPlayerScreen::videoArea() const
{
    return m_view->gestureLayer();
}

QString PlaysPlayerScreen::page() const
{
    QWidget* current = m_body->currentWidget();
    return current == m_error ? u"error"_s : current == m_content ? u"content"_s : u"loading"_s;
}

// Chooses the page first and fills in the texts only for the content page. The counter is set
// before that choice, so it is up to date on the error and loading pages too.
void PlaysPlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_counter->setText(m_controller->counterText());
    // An error takes over the page only while no player has been shown yet. After that the content
    // stays up in spite of an error text.
    if (!m_controller->errorText().isEmpty() && !m_controller->hasShownPlayer()) {
        m_error->setText(m_controller->errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!m_controller->isLoaded()) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    m_body->setCurrentWidget(m_content);
    m_playName->setText(m_controller->playName());
    m_gameLine->setText(m_controller->gameLine());
    const int current = m_controller->index();
    const QList<PlaysPlayerListRow*> rows = listRows();
    // The index is tested against the widgets that exist, not against m_rows, so an index below
    // zero or past the last widget scrolls nothing.
    if (current >= 0 && current < rows.size()) {
        if (auto* scroll = m_content->findChild<QScrollArea*>(u"plays-player-list"_s)) {
            scroll->ensureWidgetVisible(rows.at(current), 0, 0);
        }
    }
    refreshPosition();
}

// Called for each position change and at the end of refresh(), so it touches just the time label,
// which is hidden while there is no current player.
void PlaysPlayerScreen::refreshPosition()
{
    if (m_controller == nullptr) {
        return;
    }
    m_time->setText(m_controller->timeText());
    m_time->setVisible(m_controller->currentPlayer() != nullptr);
}
