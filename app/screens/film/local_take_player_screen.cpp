#include <app/screens/film/local_take_player_screen.h>

#include <app/controllers/film/local_take_player_controller.h>
#include <app/providers/display_keep_awake.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/provider_registry.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_badge.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/video_surface.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double kLocalVideoMaxHeight = 0.85;

// The video: a tap plays or pauses it.
class TappableSurface : public VideoSurface {
public:
    using VideoSurface::VideoSurface;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onTap) {
            onTap();
        }
    }
};

} // namespace

LocalTakePlayerScreen::LocalTakePlayerScreen(QString path, QString title, platform::VideoPlayerFactory makePlayer,
                                             QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_title(std::move(title)), m_makePlayer(std::move(makePlayer))
{
    setObjectName(u"LocalTakePlayerScreen"_s);
    auto* content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette black = content->palette();
    black.setColor(QPalette::Window, Qt::black);
    content->setPalette(black);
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

    m_body = new QStackedWidget(content);
    m_error = filmTextLabel(QString(), 15, false, 0.8, m_body);
    m_error->setObjectName(u"local-take-error"_s);
    m_body->addWidget(m_error);
    m_spinner = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_spinner);

    m_playerView = new QWidget(m_body);
    auto* view = new QVBoxLayout(m_playerView);
    view->setContentsMargins(0, 0, 0, 8);
    auto* surface = new TappableSurface();
    surface->setObjectName(u"local-take-surface"_s);
    surface->onTap = [this] {
        if (m_controller) {
            m_controller->togglePlay();
        }
    };
    m_surface = surface;
    m_videoBox = new FilmVideoBox(FilmVideoBox::kDefaultAspect, m_surface, kLocalVideoMaxHeight, m_playerView);
    view->addStretch();
    view->addWidget(m_videoBox);
    view->addStretch();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 0, 16, 0);
    m_playPause = new AppIconButton(u"play_arrow"_s, u"Play"_s, m_playerView);
    m_playPause->setObjectName(u"local-take-play-pause"_s);
    row->addWidget(m_playPause);
    m_slider = new QSlider(Qt::Horizontal, m_playerView);
    m_slider->setObjectName(u"local-take-slider"_s);
    m_slider->setRange(0, 1);
    row->addWidget(m_slider, 1);
    m_time = filmTextLabel(QString(), 13, false, 0.8, m_playerView);
    m_time->setObjectName(u"local-take-time"_s);
    row->addWidget(m_time);
    view->addLayout(row);
    m_body->addWidget(m_playerView);
    m_body->setCurrentWidget(m_spinner);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, content);

    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->togglePlay();
        }
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_controller) {
            m_controller->seekMs(value);
        }
    });
}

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

void LocalTakePlayerScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    LocalTakePlayerController::Dependencies dependencies;
    dependencies.path = m_path;
    dependencies.makePlayer = m_makePlayer;
    if (ProviderRegistry::of(this) != nullptr) {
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
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new LocalTakePlayerController(std::move(dependencies), this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &LocalTakePlayerController::stateChanged, this, &LocalTakePlayerScreen::refresh);
    m_controller->start();
    refresh();
}

void LocalTakePlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    if (!m_controller->errorText().isEmpty()) {
        m_error->setText(m_controller->errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    platform::VideoPlayer* player = m_controller->player();
    if (player == nullptr) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    m_body->setCurrentWidget(m_playerView);
    if (m_surface->player() != player) {
        m_surface->setPlayer(player);
    }
    m_videoBox->setAspect(m_controller->aspect());
    const bool playing = m_controller->isPlaying();
    m_playPause->setIconName(playing ? u"pause"_s : u"play_arrow"_s);
    m_playPause->setToolTip(playing ? u"Pause"_s : u"Play"_s);
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(0, m_controller->sliderMaximum());
        m_slider->setValue(m_controller->sliderValue());
    }
    m_time->setText(m_controller->timeText());
    m_surface->update();
}
