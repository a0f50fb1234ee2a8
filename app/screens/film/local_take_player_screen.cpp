/*
 * Lays out the whole page in the constructor but creates the controller only when first shown,
 * since the player factory and the keep-awake service may have to come from the providers around
 * the widget. attach() gathers the path, the factory and the callbacks, binds the view to the
 * controller's session and starts it. Afterwards each stateChanged leads to refresh(), which sets
 * the error text and decides whether the transport row is seen.
 */
#include <app/screens/film/local_take_player_screen.h>

#include <app/controllers/film/local_take_player_controller.h>
#include <app/providers/display_keep_awake.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/provider_registry.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_badge.h>
#include <app/widgets/film/film_player_view.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double kLocalVideoMaxHeight = 0.85;

} // namespace

LocalTakePlayerScreen::LocalTakePlayerScreen(QString path, QString title, platform::VideoPlayerFactory makePlayer,
                                             QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_title(std::move(title)), m_makePlayer(std::move(makePlayer))
{
    setObjectName(u"LocalTakePlayerScreen"_s);
    auto* content = FilmDarkTheme::blackContent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new AppTopBar(m_title, content);
    topBar->setBackVisible(true);
    auto* badge = new FilmBadge(topBar);
    badge->setObjectName(u"local-take-badge"_s);
    badge->setText(u"Local · not uploaded yet"_s);
    badge->setStyleSheet(u"color: black; background: #FFC107;"_s);
    topBar->addAction(badge);
    column->addWidget(topBar);

    FilmPlayerView::Options view;
    view.key = u"local-take"_s;
    view.maxHeightFraction = kLocalVideoMaxHeight;
    // A tap on the video plays or pauses it.
    view.gestures.onTap = [this](QPointF) {
        if (m_controller) {
            m_controller->togglePlay();
        }
    };
    m_view = new FilmPlayerView(std::move(view), content);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 0, 16, 8);
    row->addWidget(m_view->playPauseButton(u"local-take-play-pause"_s));
    row->addWidget(m_view->slider(), 1);
    row->addWidget(m_view->timeLabel());
    // The view makes the button, slider and time label, but they are placed in a widget of their
    // own so that refresh() can hide them together.
    m_transport = new QWidget(content);
    m_transport->setLayout(row);
    column->addWidget(m_view, 1);
    column->addWidget(m_transport);

    FilmDarkTheme::wrapScreen(this, content);
}

// The controller goes first because its onPlayingChanged callback keeps a raw pointer to the hold
// in m_awake. Left to Qt's parent ownership, it would be destroyed only after the members, and a
// late call would reach a freed hold.
LocalTakePlayerScreen::~LocalTakePlayerScreen()
{
    delete m_controller;
    m_controller = nullptr;
    m_awake.reset();
}

void LocalTakePlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// Does its work once; showing the screen again keeps the same controller.
void LocalTakePlayerScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    LocalTakePlayerController::Dependencies dependencies;
    dependencies.path = m_path;
    dependencies.makePlayer = m_makePlayer;
    if (ProviderRegistry::of(this) != nullptr) {
        // A factory passed to the constructor wins, and the kit is asked only when there is none.
        if (!dependencies.makePlayer) {
            if (FilmPlayerKit* kit = ProviderRegistry::lookup<FilmPlayerKit>(this)) {
                dependencies.makePlayer = kit->makePlayer();
            }
        }
        if (DisplayKeepAwake* awake = ProviderRegistry::lookup<DisplayKeepAwake>(this)) {
            m_awake = std::make_unique<DisplayKeepAwakeHold>(awake);
            DisplayKeepAwakeHold* hold = m_awake.get();
            dependencies.onPlayingChanged = [hold](bool playing) { hold->set(playing); };
        }
    }
    QPointer<LocalTakePlayerScreen> self(this);
    // True for as long as the screen object exists, even while it is hidden.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new LocalTakePlayerController(std::move(dependencies), this);
    bindScreenMessages(this, m_controller);
    m_view->bind(m_controller->session());
    connect(m_controller, &LocalTakePlayerController::stateChanged, this, &LocalTakePlayerScreen::refresh);
    // Started after the binding and the connection, so that state changes during the start already
    // reach the view and refresh().
    m_controller->start();
    refresh();
}

void LocalTakePlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_view->setErrorText(m_controller->errorText());
    // The controls need both a player and an empty error text: before a player exists, or after a
    // failure, the row is hidden.
    m_transport->setVisible(m_controller->errorText().isEmpty() && m_controller->player() != nullptr);
}
