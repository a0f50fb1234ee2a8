/*
 * Plays a list of clips one after another, with previous, play/pause and next buttons under the
 * video. The constructor arranges the widgets, and the first show event calls attach(), which
 * fills in the dependencies, creates the controller and binds the buttons and the video view to
 * it. After that stateChanged refreshes the error text, caption and time label, while
 * positionChanged touches only the time label.
 */
#include <app/screens/film/playlist_player_screen.h>

#include <app/controllers/film/playlist_player_controller.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/provider_registry.h>
#include <app/providers/film_scope.h>
#include <app/services/film_service.h>
#include <app/theme/film_dark_theme.h>
#include <app/utils/timer_source.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_player_view.h>
#include <app/widgets/film/film_text_label.h>


#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Fills in only the player factory, which stays empty when no kit is found from `context`.
// playback is left null, and that makes attach() take it from the window's FilmScope.
PlaylistPlayerScreen::Dependencies PlaylistPlayerScreen::applicationDependencies(QWidget* context)
{
    Dependencies dependencies;
    if (FilmPlayerKit* kit = ProviderRegistry::lookup<FilmPlayerKit>(context)) {
        dependencies.makePlayer = kit->makePlayer();
    }
    return dependencies;
}

PlaylistPlayerScreen::PlaylistPlayerScreen(QString title, QList<CloudClip> clips, int startIndex,
                                           Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_clips(std::move(clips)), m_startIndex(startIndex),
      m_dependencies(std::move(dependencies))
{
    setObjectName(u"PlaylistPlayerScreen"_s);
    auto* content = FilmDarkTheme::blackContent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);

    auto* topBar = new AppTopBar(m_title, content);
    topBar->setBackVisible(true);
    column->addWidget(topBar);
    // Shares the spare height with the stretch at the end of the column, which keeps the video,
    // caption and controls together in the middle.
    column->addStretch(1);

    FilmPlayerView::Options view;
    view.key = u"reel-player"_s;
    view.maxHeightFraction = kVideoMaxHeight;
    m_view = new FilmPlayerView(std::move(view), content);
    column->addWidget(m_view);

    m_caption = filmTextLabel(QString(), 14, false, 0.85, content);
    m_caption->setObjectName(u"reel-player-caption"_s);
    column->addWidget(m_caption);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(16);
    controls->addStretch(1);
    m_previous = new AppIconButton(u"skip_previous"_s, u"Previous clip"_s, content);
    m_previous->setObjectName(u"reel-player-previous"_s);
    controls->addWidget(m_previous);
    // This button and the time label below come from the video view and are only placed in this
    // row. They have no bindCommand() in attach(); the view is bound to the controller's session
    // instead.
    m_playPause = m_view->playPauseButton(u"reel-player-play"_s);
    m_playPause->setButtonSize(64);
    m_playPause->setIconSize(40);
    controls->addWidget(m_playPause);
    m_next = new AppIconButton(u"skip_next"_s, u"Next clip"_s, content);
    m_next->setObjectName(u"reel-player-next"_s);
    controls->addWidget(m_next);
    m_time = m_view->timeLabel();
    controls->addWidget(m_time);
    controls->addStretch(1);
    column->addLayout(controls);
    column->addStretch(1);

    FilmDarkTheme::wrapScreen(this, content);
}

// ~QWidget would delete the controller only after this class's members, among them the shared
// playback service, have been destroyed.
PlaylistPlayerScreen::~PlaylistPlayerScreen()
{
    // The controller releases its player before the services go.
    delete m_controller;
    m_controller = nullptr;
}

// Show events can repeat; attach() does its work only while there is no controller.
void PlaylistPlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void PlaylistPlayerScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    PlaylistPlayerController::Dependencies dependencies;
    dependencies.title = m_title;
    dependencies.clips = m_clips;
    dependencies.startIndex = m_startIndex;
    dependencies.makePlayer = m_dependencies.makePlayer;
    dependencies.playback = m_dependencies.playback;
    // A service handed in by the caller wins over the scope's. If there is neither, playback stays
    // null and the controller is created anyway.
    if (dependencies.playback == nullptr) {
        if (FilmScope* scope = FilmScope::of(this)) {
            dependencies.playback = scope->playback();
        }
    }
    // Answers true as long as the screen object exists, even while it is hidden or covered by
    // another page. The guarded pointer lets a copy of the callback that outlives the screen
    // answer false instead of reading a dead object.
    QPointer<PlaylistPlayerScreen> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new PlaylistPlayerController(std::move(dependencies), this);
    bindScreenMessages(this, m_controller);
    bindCommand(m_previous, m_controller->command(u"previous"_s));
    m_view->bind(m_controller->session());
    bindCommand(m_next, m_controller->command(u"next"_s));
    connect(m_controller, &PlaylistPlayerController::stateChanged, this, &PlaylistPlayerScreen::refresh);
    connect(m_controller, &PlaylistPlayerController::positionChanged, this, &PlaylistPlayerScreen::refreshTime);
    // Comes after the bindings and connections, so what start() emits reaches the view and this
    // screen; refresh() then draws the resulting state.
    m_controller->start();
    refresh();
}

// The error text is set on each refresh, so an earlier error is replaced by the controller's
// current text. With no clips the caption is hidden, not left as a blank line.
void PlaylistPlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_view->setErrorText(m_controller->errorText());
    m_caption->setText(m_controller->caption());
    m_caption->setVisible(!m_controller->clips().isEmpty());
    refreshTime();
}

// Changes only the label's visibility, which follows whether the controller has a player at the
// moment; the label belongs to the view, and no text is set here.
void PlaylistPlayerScreen::refreshTime()
{
    if (m_controller == nullptr) {
        return;
    }
    m_time->setVisible(m_controller->player() != nullptr);
}
