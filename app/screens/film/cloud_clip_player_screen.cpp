#include <app/screens/film/cloud_clip_player_screen.h>

#include <app/services/film_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/theme/film_dark_theme.h>
#include <app/utils/qt_timer_source.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_shortcut_scope.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/video_surface.h>

#include <platform/clock.h>
#include <platform/cloud_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double kClipVideoMaxHeight = 0.45;
constexpr int kClipPlayPauseSize = 64;
constexpr int kClipPlayPauseIconSize = 40;

} // namespace

struct CloudClipPlayerScreen::Services {
    explicit Services(platform::CloudApp& cloud) : films(cloud) {}

    FilmService films;
};

CloudClipPlayerScreen::CloudClipPlayerScreen(QList<CloudClip> clips, int index, QWidget* parent)
    : CloudClipPlayerScreen(std::move(clips), index, Dependencies{}, parent)
{
}

CloudClipPlayerScreen::CloudClipPlayerScreen(QList<CloudClip> clips, int index, Dependencies dependencies,
                                             QWidget* parent)
    : QWidget(parent), m_clips(std::move(clips)), m_index(index), m_dependencies(std::move(dependencies))
{
    setObjectName(u"CloudClipPlayerScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    build();
}

CloudClipPlayerScreen::~CloudClipPlayerScreen()
{
    // The controller flushes the watch time and releases its player before the services go.
    delete m_controller;
    m_controller = nullptr;
}

void CloudClipPlayerScreen::build()
{
    auto* content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette black = content->palette();
    black.setColor(QPalette::Window, Qt::black);
    content->setPalette(black);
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
    m_videoPages = new QStackedWidget();
    m_error = filmTextLabel(QString(), 16, false, 0.8, m_videoPages);
    m_error->setObjectName(u"clip-player-error"_s);
    m_videoPages->addWidget(m_error);
    m_spinner = CircularProgressIndicator::centredPage(m_videoPages);
    m_videoPages->addWidget(m_spinner);
    auto* videoPage = new QWidget(m_videoPages);
    auto* videoColumn = new QVBoxLayout(videoPage);
    videoColumn->setContentsMargins(0, 0, 0, 0);
    m_surface = new VideoSurface();
    m_surface->setObjectName(u"clip-player-surface"_s);
    m_videoBox = new FilmVideoBox(FilmVideoBox::kDefaultAspect, m_surface, kClipVideoMaxHeight, videoPage);
    videoColumn->addStretch(1);
    videoColumn->addWidget(m_videoBox);
    videoColumn->addStretch(1);
    m_videoPages->addWidget(videoPage);
    HoldToSpeed::Options gestures;
    gestures.enabled = false;
    gestures.onSwipe = [this](double velocityX) {
        if (m_controller) {
            m_controller->swipe(velocityX);
        }
    };
    if (m_dependencies.gestureClock != nullptr) {
        std::unique_ptr<TimerSource> timer = std::move(m_dependencies.gestureTimer);
        if (!timer) {
            timer = std::make_unique<QtTimerSource>();
        }
        m_area = new HoldToSpeed(std::move(gestures), m_videoPages, *m_dependencies.gestureClock, std::move(timer),
                                 content);
    } else {
        m_area = new HoldToSpeed(std::move(gestures), m_videoPages, content);
    }
    m_area->setObjectName(u"clip-player-video"_s);
    column->addWidget(m_area, 1);

    m_positionRow = new QWidget(content);
    m_positionRow->setObjectName(u"clip-player-position-row"_s);
    auto* positionLayout = new QHBoxLayout(m_positionRow);
    positionLayout->setContentsMargins(16, 8, 16, 0);
    positionLayout->setSpacing(12);
    m_position = filmTextLabel(QString(), 13, false, 0.8, m_positionRow);
    m_position->setObjectName(u"clip-player-position"_s);
    positionLayout->addWidget(m_position);
    m_slider = new QSlider(Qt::Horizontal, m_positionRow);
    m_slider->setObjectName(u"clip-player-slider"_s);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setRange(0, 1);
    positionLayout->addWidget(m_slider, 1);
    m_duration = filmTextLabel(QString(), 13, false, 0.8, m_positionRow);
    m_duration->setObjectName(u"clip-player-duration"_s);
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
    m_playPause = new AppIconButton(u"play_arrow"_s, u"Play"_s, content);
    m_playPause->setObjectName(u"clip-player-play-pause"_s);
    m_playPause->setButtonSize(kClipPlayPauseSize);
    m_playPause->setIconSize(kClipPlayPauseIconSize);
    m_nextFrame = new AppIconButton(u"chevron_right"_s, u"Next frame"_s, content);
    m_nextFrame->setObjectName(u"clip-player-next-frame"_s);
    m_nextClip = new AppIconButton(u"skip_next"_s, u"Next clip"_s, content);
    m_nextClip->setObjectName(u"clip-player-next-clip"_s);
    for (AppIconButton* button : {m_previousClip, m_previousFrame, m_playPause, m_nextFrame, m_nextClip}) {
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    FilmDarkTheme::wrapScreen(this, content);

    connect(m_previousClip, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->move(-1);
        }
    });
    connect(m_nextClip, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->move(1);
        }
    });
    connect(m_previousFrame, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->frameStep(-1);
        }
    });
    connect(m_nextFrame, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->frameStep(1);
        }
    });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->togglePlay();
        }
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_controller) {
            m_controller->seekToMs(value);
        }
    });
    m_videoPages->setCurrentWidget(m_spinner);
}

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
    const FilmPlayerHookup players =
        m_dependencies.players ? *m_dependencies.players : FilmPlayerHookup::fromKit(this);
    platform::CloudApp* cloud = FilmPlayerHookup::cloudApp(this);
    CloudClipPlayerController::Dependencies dependencies;
    dependencies.clips = m_clips;
    dependencies.index = m_index;
    if (m_dependencies.backend) {
        dependencies.backend = *m_dependencies.backend;
    } else if (cloud != nullptr) {
        m_services = std::make_shared<Services>(*cloud);
        dependencies.backend = CloudClipPlayerController::Backend::from(m_services->films);
        dependencies.servicesOwner = m_services;
    }
    dependencies.recorder = players.makeRecorder(cloud);
    dependencies.makePlayer = players.makePlayer;
    dependencies.keepWrite = players.keepWrite;
    QPointer<CloudClipPlayerScreen> self(this);
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new CloudClipPlayerController(std::move(dependencies), this);
    m_shortcuts = new FilmShortcutScope(this, m_controller->shortcuts());
    connect(m_controller, &CloudClipPlayerController::stateChanged, this, &CloudClipPlayerScreen::refresh);
    connect(m_controller, &CloudClipPlayerController::positionChanged, this,
            &CloudClipPlayerScreen::refreshPosition);
    bindScreenMessages(this, m_controller);
    m_controller->start();
    refresh();
    setFocus();
}

QString CloudClipPlayerScreen::videoPage() const
{
    QWidget* current = m_videoPages->currentWidget();
    return current == m_error ? u"error"_s : current == m_spinner ? u"loading"_s : u"video"_s;
}

void CloudClipPlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_topBar->setTitle(m_controller->title());
    m_counter->setText(m_controller->counterText());
    m_counter->setVisible(!m_counter->text().isEmpty());
    platform::VideoPlayer* player = m_controller->player();
    if (!m_controller->errorText().isEmpty()) {
        m_error->setText(m_controller->errorText());
        m_videoPages->setCurrentWidget(m_error);
    } else if (player == nullptr) {
        m_videoPages->setCurrentWidget(m_spinner);
    } else {
        m_videoPages->setCurrentIndex(2);
    }
    if (m_surface->player() != player) {
        m_surface->setPlayer(player);
    }
    if (player != nullptr && player->videoSize().isValid() && player->videoSize().height() > 0) {
        m_videoBox->setAspect(static_cast<double>(player->videoSize().width()) / player->videoSize().height());
    }
    m_positionRow->setVisible(player != nullptr);
    m_previousClip->setEnabled(m_controller->canGoPrevious());
    m_nextClip->setEnabled(m_controller->canGoNext());
    m_previousFrame->setEnabled(player != nullptr);
    m_nextFrame->setEnabled(player != nullptr);
    m_playPause->setEnabled(player != nullptr);
    refreshPosition();
}

void CloudClipPlayerScreen::refreshPosition()
{
    if (m_controller == nullptr) {
        return;
    }
    const bool playing = m_controller->isPlaying();
    m_playPause->setIconName(playing ? u"pause"_s : u"play_arrow"_s);
    m_playPause->setToolTip(playing ? u"Pause"_s : u"Play"_s);
    if (m_controller->player() != nullptr) {
        m_position->setText(m_controller->positionText());
        m_duration->setText(m_controller->durationText());
        if (!m_slider->isSliderDown()) {
            const QSignalBlocker quiet(m_slider);
            m_slider->setRange(0, m_controller->sliderMaximum());
            m_slider->setValue(m_controller->sliderValue());
        }
    }
    m_surface->update();
}
