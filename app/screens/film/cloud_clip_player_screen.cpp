/*
 * Builds a dark clip player screen and connects its widgets to a CloudClipPlayerController. The
 * widgets are made in the constructor, but the controller waits for the first show, since the
 * player kit and the film services are looked up through the widget and a newly made screen may
 * not be in its window yet. From then on presses, swipes and shortcuts go to the controller, and
 * its stateChanged signal comes back through refresh, which copies the new state into the widgets.
 * Until attach has run the controller is null, so the swipe handler and refresh test it first.
 */
#include <app/screens/film/cloud_clip_player_screen.h>

#include <app/providers/film_scope.h>
#include <app/services/film_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/theme/film_dark_theme.h>
#include <app/utils/timer_source.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_player_view.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/hold_to_speed.h>

#include <platform/clock.h>
#include <platform/cloud_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double kClipVideoMaxHeight = 0.45;
constexpr int kClipPlayPauseSize = 64;
constexpr int kClipPlayPauseIconSize = 40;

} // namespace

CloudClipPlayerScreen::CloudClipPlayerScreen(QList<CloudClip> clips, int index, QWidget* parent)
    : CloudClipPlayerScreen(std::move(clips), index, Dependencies{}, parent)
{
}

// Dependencies owns the gesture timer through a unique_ptr, so it can't be copied and has to be
// moved in.
CloudClipPlayerScreen::CloudClipPlayerScreen(QList<CloudClip> clips, int index, Dependencies dependencies,
                                             QWidget* parent)
    : QWidget(parent), m_clips(std::move(clips)), m_index(index), m_dependencies(std::move(dependencies))
{
    setObjectName(u"CloudClipPlayerScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    build();
}

// The controller is a child of the screen, so Qt would delete it anyway, but only in the base
// destructor, after members such as m_dependencies are gone. Deleting it here comes earlier and
// also takes it off the child list, so it isn't deleted twice.
CloudClipPlayerScreen::~CloudClipPlayerScreen()
{
    // The controller flushes the watch time and releases its player before the services go.
    delete m_controller;
    m_controller = nullptr;
}

void CloudClipPlayerScreen::build()
{
    auto* content = FilmDarkTheme::blackContent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(QString(), content);
    m_topBar->setBackVisible(true);
    m_counter = filmTextLabel(QString(), 14, false, 0.8, m_topBar);
    m_counter->setObjectName(u"clip-player-counter"_s);
    m_counter->setContentsMargins(8, 0, 16, 0);
    m_topBar->addAction(m_counter);
    column->addWidget(m_topBar);

    // The video area takes the swipes over all it shows: the message, the wait, the video.
    FilmPlayerView::Options view;
    view.key = u"clip-player"_s;
    view.maxHeightFraction = kClipVideoMaxHeight;
    // The handler reads m_controller at the time of the swipe, because the view is built before
    // the controller exists. A swipe before the first show does nothing.
    view.gestures.onSwipe = [this](double velocityX) {
        if (m_controller) {
            m_controller->swipe(velocityX);
        }
    };
    view.gestureClock = m_dependencies.gestureClock;
    // This empties m_dependencies.gestureTimer, so build can run only once for a screen.
    view.gestureTimer = std::move(m_dependencies.gestureTimer);
    m_view = new FilmPlayerView(std::move(view), content);
    m_area = m_view->gestureLayer();
    m_error = m_view->errorLabel();
    column->addWidget(m_view, 1);

    m_positionRow = new QWidget(content);
    m_positionRow->setObjectName(u"clip-player-position-row"_s);
    auto* positionLayout = new QHBoxLayout(m_positionRow);
    positionLayout->setContentsMargins(16, 8, 16, 0);
    positionLayout->setSpacing(12);
    // The labels and the slider are made by the view but laid out in this screen's own row, so
    // refresh can hide them together.
    m_position = m_view->positionLabel();
    positionLayout->addWidget(m_position);
    m_slider = m_view->slider();
    positionLayout->addWidget(m_slider, 1);
    m_duration = m_view->durationLabel();
    positionLayout->addWidget(m_duration);
    column->addWidget(m_positionRow);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 4, 16, 16);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_previousClip = new AppIconButton(u"skip_previous"_s, u"Previous clip"_s, content);
    m_previousClip->setObjectName(u"clip-player-previous-clip"_s);
    m_previousFrame = new AppIconButton(u"chevron_left"_s, u"Previous frame"_s, content);
    m_previousFrame->setObjectName(u"clip-player-previous-frame"_s);
    m_playPause = m_view->playPauseButton(u"clip-player-play-pause"_s);
    m_playPause->setButtonSize(kClipPlayPauseSize);
    m_playPause->setIconSize(kClipPlayPauseIconSize);
    m_nextFrame = new AppIconButton(u"chevron_right"_s, u"Next frame"_s, content);
    m_nextFrame->setObjectName(u"clip-player-next-frame"_s);
    m_nextClip = new AppIconButton(u"skip_next"_s, u"Next clip"_s, content);
    m_nextClip->setObjectName(u"clip-player-next-clip"_s);
    for (AppIconButton* button : {m_previousClip, m_previousFrame, m_playPause, m_nextFrame, m_nextClip}) {
        // A click on a button then leaves the keyboard focus on the screen, where attach puts it,
        // so the arrow keys and Space don't end up with a button.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    FilmDarkTheme::wrapScreen(this, content);
}

// Qt sends this on each show, also when the screen comes back after being hidden; attach returns
// at once after the first.
void CloudClipPlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void CloudClipPlayerScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    // A hookup that was passed in wins. Otherwise the kit is looked up, and the hookup comes back
    // empty when there is none.
    const FilmPlayerHookup players =
        m_dependencies.players ? *m_dependencies.players : FilmPlayerHookup::fromKit(this);
    platform::CloudApp* cloud = FilmPlayerHookup::cloudApp(this);
    CloudClipPlayerController::Dependencies dependencies;
    dependencies.clips = m_clips;
    dependencies.index = m_index;
    // A given backend comes first. The window's film services are tried only when there is a cloud
    // app; failing both, the backend keeps its default value.
    if (m_dependencies.backend) {
        dependencies.backend = *m_dependencies.backend;
    } else if (FilmScope* scope = cloud != nullptr ? FilmScope::of(this) : nullptr) {
        dependencies.backend = CloudClipPlayerController::Backend::from(scope->films());
    }
    // Without a cloud app this is null, and the controller gets no recorder.
    dependencies.recorder = players.makeRecorder(cloud);
    dependencies.makePlayer = players.makePlayer;
    dependencies.keepWrite = players.keepWrite;
    // The weak pointer lets the callback answer false after the screen is destroyed, where a
    // captured this would dangle. It tells whether the screen still exists, not whether it is
    // visible.
    QPointer<CloudClipPlayerScreen> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new CloudClipPlayerController(std::move(dependencies), this);
    new CommandShortcutScope(this, m_controller->keyCommands(), CommandShortcutScope::DisabledKeys::take);
    bindCommand(m_previousClip, m_controller->command(u"previousClip"_s));
    bindCommand(m_nextClip, m_controller->command(u"nextClip"_s));
    m_view->bind(m_controller->session());
    bindCommand(m_previousFrame, m_controller->command(u"previousFrame"_s));
    bindCommand(m_nextFrame, m_controller->command(u"nextFrame"_s));
    // The connection is made before start, so changes that start signals reach the widgets. The
    // refresh after it fills them in even if start signals nothing.
    connect(m_controller, &CloudClipPlayerController::stateChanged, this, &CloudClipPlayerScreen::refresh);
    bindScreenMessages(this, m_controller);
    m_controller->start();
    refresh();
    setFocus();
}

QString CloudClipPlayerScreen::videoPage() const
{
    return m_view->page();
}

void CloudClipPlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_topBar->setTitle(m_controller->title());
    m_counter->setText(m_controller->counterText());
    // An empty counter is hidden so that its margins of 8 and 16 pixels take no room in the bar.
    m_counter->setVisible(!m_counter->text().isEmpty());
    m_view->setErrorText(m_controller->errorText());
    m_positionRow->setVisible(m_controller->player() != nullptr);
}
