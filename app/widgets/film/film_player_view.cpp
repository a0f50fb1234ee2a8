/*
 * Shows a playback session's video with its loading and error pages, and hands out the matching
 * controls. The view starts without a session on the spinner; binding one connects its state and
 * position signals to two refresh methods. The state refresh picks the page, the player and the
 * aspect ratio, then runs the position refresh, which updates the slider and the time labels.
 * Controls are created when a screen first asks for them and are children of the view until a
 * layout elsewhere takes them, so the refresh code has to expect any of them to be missing.
 */
#include <app/widgets/film/film_player_view.h>

#include <app/controllers/film/film_playback_session.h>
#include <app/utils/qt_timer_source.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/video_surface.h>

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// For a screen that wants no gestures. With the flag off, the constructor also leaves the default
// handlers unset.
HoldToSpeed::Options FilmPlayerView::disabledGestures()
{
    HoldToSpeed::Options gestures;
    gestures.enabled = false;
    return gestures;
}

FilmPlayerView::FilmPlayerView(Options options, QWidget* parent) : QWidget(parent), m_key(std::move(options.key))
{
    setObjectName(m_key + u"-view"_s);
    // No layout of its own: the height follows the video box (heightForWidth), and the gesture
    // layer fills the view (resizeEvent).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() just for widgets whose policy says so; without this the view
    // would not get the height its video box works out.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_stage = new QStackedWidget();
    m_stage->setObjectName(m_key + u"-stage"_s);
    m_error = filmTextLabel(QString(), 16, false, 0.8, m_stage);
    m_error->setObjectName(m_key + u"-error"_s);
    m_stage->addWidget(m_error);
    m_spinner = CircularProgressIndicator::centredPage(m_stage);
    m_stage->addWidget(m_spinner);
    m_surface = new VideoSurface();
    m_surface->setObjectName(m_key + u"-surface"_s);
    QWidget* boxed = m_surface;
    if (options.layered) {
        m_layers = new QWidget();
        m_layers->setObjectName(m_key + u"-layers"_s);
        auto* stack = new QStackedLayout(m_layers);
        // Shows all pages of the stack at once, so that layers can lie over the video instead of
        // replacing it.
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->addWidget(m_surface);
        stack->setCurrentWidget(m_surface);
        boxed = m_layers;
    }
    m_videoPage = new QWidget(m_stage);
    auto* centred = new QVBoxLayout(m_videoPage);
    centred->setContentsMargins(0, 0, 0, 0);
    m_videoBox = new FilmVideoBox(FilmVideoBox::kDefaultAspect, boxed, options.maxHeightFraction, m_videoPage);
    // Equal stretches above and below keep the video in the middle when the page is taller than
    // the box.
    centred->addStretch(1);
    centred->addWidget(m_videoBox);
    centred->addStretch(1);
    m_stage->addWidget(m_videoPage);
    m_stage->setCurrentWidget(m_spinner);
    // The defaults look up the session when a gesture happens, not now, because none is bound yet
    // during construction. Until then they do nothing.
    if (options.gestures.enabled) {
        // What a screen leaves unsaid acts on the session: hold to speed, let go, jump back, and
        // a tap plays or pauses.
        HoldToSpeed::Options& gestures = options.gestures;
        if (!gestures.onSpeed) {
            gestures.onSpeed = [this](double speed) {
                if (m_session != nullptr) {
                    m_session->holdSpeed(speed);
                }
            };
        }
        if (!gestures.onRelease) {
            gestures.onRelease = [this] {
                if (m_session != nullptr) {
                    m_session->holdRelease();
                }
            };
        }
        if (!gestures.onJumpBack) {
            gestures.onJumpBack = [this](double seconds) {
                if (m_session != nullptr) {
                    m_session->jumpBack(seconds);
                }
            };
        }
        if (!gestures.onTap) {
            gestures.onTap = [this](QPointF) {
                if (m_session != nullptr) {
                    m_session->togglePlay();
                }
            };
        }
    }
    // A given clock is held by reference and must outlive the gesture layer, whereas the timer is
    // handed over. A timer passed without a clock is not used.
    if (options.gestureClock != nullptr) {
        std::unique_ptr<TimerSource> timer = std::move(options.gestureTimer);
        if (!timer) {
            timer = std::make_unique<QtTimerSource>();
        }
        m_gestures = new HoldToSpeed(std::move(options.gestures), m_stage, *options.gestureClock, std::move(timer), this);
    } else {
        m_gestures = new HoldToSpeed(std::move(options.gestures), m_stage, this);
    }
    m_gestures->setObjectName(m_key + u"-video"_s);
}

void FilmPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_gestures->setGeometry(rect());
}

FilmPlayerView::~FilmPlayerView() = default;

void FilmPlayerView::bind(FilmPlaybackSession* session)
{
    // A view keeps its first session: later calls are ignored, which also prevents connecting the
    // signals twice. A null session leaves the view unbound, so a real one can still follow.
    if (m_session != nullptr || session == nullptr) {
        return;
    }
    m_session = session;
    // Buttons made before the session existed get their command now. The guarded pointers skip
    // those deleted in the meantime.
    for (const QPointer<AppIconButton>& button : std::as_const(m_unboundPlayPause)) {
        if (button != nullptr) {
            bindCommand(button.data(), session->playPauseCommand());
        }
    }
    m_unboundPlayPause.clear();
    connect(session, &FilmPlaybackSession::stateChanged, this, &FilmPlayerView::refresh);
    connect(session, &FilmPlaybackSession::positionChanged, this, &FilmPlayerView::refreshPosition);
    // The surface lets go of its player before the refresh, so that it does not go on using one
    // that belonged to the destroyed session.
    connect(session, &QObject::destroyed, this, [this] {
        m_surface->setPlayer(nullptr);
        refresh();
    });
    // The session may already have a player, and no signal would announce that again.
    refresh();
}

// An empty text removes the error and brings back the spinner or the video, whichever the session
// calls for.
void FilmPlayerView::setErrorText(const QString& text)
{
    if (text != m_errorText) {
        m_errorText = text;
        refresh();
    }
}

void FilmPlayerView::addLayer(QWidget* layer)
{
    // Without the layered option there is no stack to add to, and the layer stays with the caller.
    if (m_layers == nullptr || layer == nullptr) {
        return;
    }
    auto* stack = static_cast<QStackedLayout*>(m_layers->layout());
    stack->addWidget(layer);
    // The video stays the current page: a layer shows while it is visible.
    stack->setCurrentWidget(m_surface);
}

void FilmPlayerView::setMaxHeightFraction(double fraction)
{
    if (m_videoBox->maxHeightFraction() == fraction) {
        return;
    }
    // A box keeps its fraction for life: a new one takes the video over.
    auto* centred = static_cast<QVBoxLayout*>(m_videoPage->layout());
    FilmVideoBox* old = m_videoBox;
    // The new box starts with the old one's aspect and child, so the picture keeps its shape and
    // surface; it must be built before the old box is deleted.
    m_videoBox = new FilmVideoBox(old->aspect(), old->child(), fraction, m_videoPage);
    centred->replaceWidget(old, m_videoBox);
    delete old;
    // Another fraction can mean another height for the same width, so the parent layout has to ask
    // again.
    updateGeometry();
}

// Each call makes a new button, unlike the slider and the labels, which are created once and then
// returned again. The icon and tooltip given here serve until a command is bound.
AppIconButton* FilmPlayerView::playPauseButton(const QString& objectName)
{
    auto* button = new AppIconButton(u"play_arrow"_s, u"Play"_s, this);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    if (m_session != nullptr) {
        bindCommand(button, m_session->playPauseCommand());
    } else {
        m_unboundPlayPause.append(button);
    }
    return button;
}

QSlider* FilmPlayerView::slider()
{
    if (m_slider == nullptr) {
        m_slider = new QSlider(Qt::Horizontal, this);
        m_slider->setObjectName(m_key + u"-slider"_s);
        m_slider->setFocusPolicy(Qt::NoFocus);
        m_slider->setRange(0, 1);
        // Changes made by the user seek, including those during a drag. The view's own updates
        // block the slider's signals and so do not come through here.
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
            if (m_session != nullptr) {
                m_session->seekToMs(value);
            }
        });
        // Fills the new control at once; in a paused film the next position signal could be long
        // in coming.
        refreshPosition();
    }
    return m_slider;
}

QLabel* FilmPlayerView::makeTimeLabel(const QString& suffix)
{
    QLabel* label = filmTextLabel(QString(), 13, false, 0.8, this);
    label->setObjectName(m_key + suffix);
    return label;
}

QLabel* FilmPlayerView::timeLabel()
{
    if (m_time == nullptr) {
        m_time = makeTimeLabel(u"-time"_s);
        refreshPosition();
    }
    return m_time;
}

QLabel* FilmPlayerView::positionLabel()
{
    if (m_position == nullptr) {
        m_position = makeTimeLabel(u"-position"_s);
        refreshPosition();
    }
    return m_position;
}

QLabel* FilmPlayerView::durationLabel()
{
    if (m_duration == nullptr) {
        m_duration = makeTimeLabel(u"-duration"_s);
        refreshPosition();
    }
    return m_duration;
}

// The video box alone decides the height, as the gesture layer simply covers whatever size the
// view gets.
int FilmPlayerView::heightForWidth(int width) const
{
    return m_videoBox->heightForWidth(width);
}

QSize FilmPlayerView::sizeHint() const
{
    return m_videoBox->sizeHint();
}

QString FilmPlayerView::page() const
{
    QWidget* current = m_stage->currentWidget();
    return current == m_error ? u"error"_s : current == m_spinner ? u"loading"_s : u"video"_s;
}

// An error text wins over everything, then a missing player shows the spinner, and otherwise the
// video shows. The player is attached before that choice, so the surface is up to date even behind
// an error.
void FilmPlayerView::refresh()
{
    platform::VideoPlayer* player = m_session != nullptr ? m_session->player() : nullptr;
    if (m_surface->player() != player) {
        m_surface->setPlayer(player);
    }
    if (!m_errorText.isEmpty()) {
        m_error->setText(m_errorText);
        m_stage->setCurrentWidget(m_error);
    } else if (player == nullptr) {
        m_stage->setCurrentWidget(m_spinner);
    } else {
        const double aspect = m_session->aspect(FilmVideoBox::kDefaultAspect);
        // The layout is disturbed just when the shape really changes, since this runs at every
        // state change of the session.
        if (aspect != m_videoBox->aspect()) {
            m_videoBox->setAspect(aspect);
            updateGeometry();
        }
        // The gesture zones lie at the sides of the picture, not of the view.
        m_gestures->setAspectRatio(aspect);
        m_stage->setCurrentWidget(m_videoPage);
    }
    refreshPosition();
}

void FilmPlayerView::refreshPosition()
{
    const bool hasPlayer = m_session != nullptr && m_session->player() != nullptr;
    // While the user holds the handle the slider is left alone, or playback would pull it away
    // from the pointer. The labels below go on updating.
    if (m_slider != nullptr && !m_slider->isSliderDown()) {
        // Without the blocker, each reported position would come back through valueChanged as a
        // seek to that same position.
        const QSignalBlocker quiet(m_slider);
        // The range goes first because a slider clamps its value: 5000 set while the range is
        // still 0 to 1 would end up as 1.
        m_slider->setRange(0, hasPlayer ? m_session->sliderMaximum() : 1);
        m_slider->setValue(hasPlayer ? m_session->sliderValue() : 0);
    }
    const QString position = hasPlayer ? m_session->positionText() : QString();
    const QString duration = hasPlayer ? m_session->durationText() : QString();
    if (m_time != nullptr) {
        // Without a player the text is empty, so that no lone slash is shown.
        m_time->setText(hasPlayer ? position + u" / "_s + duration : QString());
    }
    if (m_position != nullptr) {
        m_position->setText(position);
    }
    if (m_duration != nullptr) {
        m_duration->setText(duration);
    }
    m_surface->update();
}
