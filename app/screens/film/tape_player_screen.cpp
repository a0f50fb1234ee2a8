/*
 * Plays one tape inside a widget that stays inert until it is first shown. The constructor builds
 * the pages, and attach() then gathers the services, creates the controller and wires it to them.
 * From there control goes one way: taps, the play button, the slider and the keys call the
 * controller, and its signals bring refresh() or refreshPosition() back to copy its state into the
 * widgets. The widgets hold no playback state of their own, so a change belongs in the controller
 * first. The controller uses objects this screen owns, which makes the order of teardown matter.
 */
#include <app/screens/film/tape_player_screen.h>

#include <app/screens/film/film_player_hookup.h>

#include <app/controllers/detached_task.h>
#include <app/providers/display_keep_awake.h>
#include <app/providers/provider_registry.h>
#include <app/providers/film_scope.h>
#include <app/services/film_service.h>
#include <app/services/firebase_service.h>
#include <app/services/watch_session_recorder.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/film/annotation_overlay.h>
#include <app/widgets/film/film_player_view.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/video_surface.h>

#include <platform/cloud_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// QSlider counts in whole numbers, so the controller's progress from 0 to 1 is spread over this
// many steps: 0.25 is step 250. Both directions of the conversion must use the same constant.
constexpr int kScrubSteps = 1000;
constexpr int kBigPlaySize = 96;
constexpr double kVideoMaxHeight = 0.8;

} // namespace

// The stage: the title card or the film, with the section label and the big play icon over it; a
// tap where the film's gesture layer does not take it toggles playing.
class TapeStage : public QWidget {
public:
    // Reparenting makes the stage the owner of all three widgets, wherever they were created. The
    // label and the icon let the mouse through, so a tap on them lands on whatever lies beneath.
    TapeStage(QWidget* pages, QLabel* label, QLabel* bigPlay, QWidget* parent)
        : QWidget(parent), m_pages(pages), m_label(label), m_bigPlay(bigPlay)
    {
        pages->setParent(this);
        label->setParent(this);
        bigPlay->setParent(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        bigPlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
    }

    std::function<void()> onTap;

    // No layout manages these children, so this must run after a resize and also after the label's
    // text changes. In a stage of 800 by 450, a label 30 high goes to y = 450 - 30 - 12 = 408, and
    // an icon 96 square goes to (352, 177). The raises keep both above the pages.
    void place()
    {
        m_pages->setGeometry(rect());
        m_label->adjustSize();
        m_label->move(12, height() - m_label->height() - 12);
        m_label->raise();
        m_bigPlay->adjustSize();
        m_bigPlay->move((width() - m_bigPlay->width()) / 2, (height() - m_bigPlay->height()) / 2);
        m_bigPlay->raise();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    // QWidget ignores a press by default, which would pass it to the parent. Accepting it makes
    // the stage receive the matching release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must still be inside the stage, so pressing and then dragging out cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }

private:
    QWidget* m_pages;
    QLabel* m_label;
    QLabel* m_bigPlay;
};

// The backend is not set here; when it is empty, attach() takes it from the film scope around the
// screen.
TapePlayerScreen::Dependencies TapePlayerScreen::applicationDependencies(QWidget* context)
{
    const FilmPlayerHookup hookup = FilmPlayerHookup::fromKit(context);
    Dependencies dependencies;
    dependencies.makePlayer = hookup.makePlayer;
    dependencies.lifecycle = hookup.lifecycle;
    dependencies.recentSessions = hookup.recentSessions;
    dependencies.keepWrite = hookup.keepWrite;
    return dependencies;
}

TapePlayerScreen::TapePlayerScreen(QString teamId, FilmTape tape, int startSection, Dependencies dependencies,
                                   QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_tape(std::move(tape)), m_startSection(startSection),
      m_dependencies(std::move(dependencies))
{
    setObjectName(u"TapePlayerScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* content = FilmDarkTheme::blackContent();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(m_tape.displayTitle(), content);
    m_topBar->setBackVisible(true);
    m_counter = filmTextLabel(QString(), 14, false, 0.8, m_topBar);
    m_counter->setObjectName(u"tape-counter"_s);
    m_counter->setContentsMargins(8, 0, 16, 0);
    m_topBar->addAction(m_counter);
    column->addWidget(m_topBar);

    // Three pages share the body: the error text, the spinner and the content. refresh() picks one
    // of them.
    m_body = new QStackedWidget(content);
    m_body->setObjectName(u"tape-player-body"_s);
    m_error = filmTextLabel(QString(), 16, false, 0.8, m_body);
    m_error->setObjectName(u"tape-player-error"_s);
    m_body->addWidget(m_error);
    m_spinner = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_spinner);

    m_content = new QWidget(m_body);
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 8);
    contentColumn->setSpacing(4);

    // The stage's pages: the title card, or the film (waiting, a message, or the video).
    m_stagePages = new QStackedWidget();
    m_titleCard = new QWidget(m_stagePages);
    m_titleCard->setObjectName(u"tape-title-card"_s);
    auto* card = new QVBoxLayout(m_titleCard);
    card->addStretch();
    m_titleHeading = filmTextLabel(QString(), 16, false, 0.7, m_titleCard);
    m_titleHeading->setObjectName(u"tape-title-heading"_s);
    card->addWidget(m_titleHeading);
    m_titleText = filmTextLabel(QString(), 34, true, 1.0, m_titleCard);
    m_titleText->setObjectName(u"tape-title-text"_s);
    card->addWidget(m_titleText);
    card->addStretch();
    m_stagePages->addWidget(m_titleCard);

    FilmPlayerView::Options view;
    view.key = u"tape-film"_s;
    view.maxHeightFraction = kVideoMaxHeight;
    // The film's gestures act on its playback session.
    view.gestures = HoldToSpeed::Options{};
    m_view = new FilmPlayerView(std::move(view), m_stagePages);
    m_view->gestureLayer()->setObjectName(u"tape-hold"_s);
    m_view->surface()->setObjectName(u"tape-surface"_s);
    // As a child of the surface, the overlay moves with the video and is drawn in the surface's
    // own coordinates.
    m_overlay = new AnnotationOverlay(m_view->surface());
    m_overlay->hide();
    m_stagePages->addWidget(m_view);

    m_sectionLabel = filmTextLabel(QString(), 13, false, 0.85, nullptr);
    m_sectionLabel->setObjectName(u"tape-section-label"_s);
    m_sectionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without wrapping, adjustSize() in place() gives the box the natural width of its text.
    m_sectionLabel->setWordWrap(false);
    m_sectionLabel->setStyleSheet(u"QLabel { background: rgba(0, 0, 0, 140); border-radius: 6px; padding: 4px 8px; }"_s);
    m_bigPlay = new QLabel();
    m_bigPlay->setObjectName(u"tape-big-play"_s);
    m_bigPlay->setPixmap(MaterialIcons::pixmap(u"play_circle"_s, AppTheme::withOpacity(Qt::white, 0.85), kBigPlaySize));
    // The pages, the label and the icon were created without a parent; the stage takes ownership
    // of them here.
    m_stage = new TapeStage(m_stagePages, m_sectionLabel, m_bigPlay, m_content);
    m_stage->setObjectName(u"tape-stage"_s);
    // The controller does not exist before attach(), so this handler and the two connected below
    // check for it.
    m_stage->onTap = [this] {
        if (m_controller) {
            m_controller->togglePlay();
        }
    };
    contentColumn->addWidget(m_stage, 1);

    auto* transport = new QHBoxLayout();
    transport->setContentsMargins(8, 0, 16, 0);
    transport->setSpacing(8);
    m_playPause = new AppIconButton(u"play_arrow"_s, u"Play"_s, m_content);
    m_playPause->setObjectName(u"tape-play-pause"_s);
    transport->addWidget(m_playPause);
    m_scrub = new QSlider(Qt::Horizontal, m_content);
    m_scrub->setObjectName(u"tape-scrub"_s);
    m_scrub->setRange(0, kScrubSteps);
    // A focused slider would use the arrow keys itself. Without focus, it leaves the keyboard to
    // the screen's key commands.
    m_scrub->setFocusPolicy(Qt::NoFocus);
    transport->addWidget(m_scrub, 1);
    m_time = filmTextLabel(QString(), 13, false, 0.8, m_content);
    m_time->setObjectName(u"tape-time"_s);
    transport->addWidget(m_time);
    contentColumn->addLayout(transport);
    m_playName = filmTextLabel(QString(), 14, true, 0.9, m_content);
    m_playName->setObjectName(u"tape-play-name"_s);
    contentColumn->addWidget(m_playName);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, content);

    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->togglePlay();
        }
    });
    // Step 250 asks the controller for 0.25. valueChanged also fires when code sets the value,
    // which is why refreshPosition() blocks the slider's signals.
    connect(m_scrub, &QSlider::valueChanged, this, [this](int value) {
        if (m_controller) {
            m_controller->scrub(static_cast<double>(value) / kScrubSteps);
        }
    });
    // A stacked widget starts on the first page added, here the empty error text, so the spinner
    // is chosen explicitly.
    m_body->setCurrentWidget(m_spinner);
}

TapePlayerScreen::~TapePlayerScreen()
{
    // The controller flushes the watch time and releases its players before the services go.
    delete m_controller;
    m_controller = nullptr;
    // The controller's playing callback holds a plain pointer to this object, so it may go only
    // after the controller. Left to its parent, the controller would be deleted in the QWidget
    // destructor, when this member is already gone.
    m_awake.reset();
}

void TapePlayerScreen::showEvent(QShowEvent* event)
{
    // The registry and scope lookups in attach() start from this widget, so they wait until it is
    // being shown.
    QWidget::showEvent(event);
    attach();
}

void TapePlayerScreen::attach()
{
    // A show event arrives each time the screen reappears; only the first may create a controller.
    if (m_controller != nullptr) {
        return;
    }
    TapePlayerController::Dependencies dependencies;
    dependencies.teamId = m_teamId;
    dependencies.tape = m_tape;
    dependencies.startSection = m_startSection;
    // Standing alone (tests), the screen has no registry: no cloud, no keep-awake.
    const bool inApplication = ProviderRegistry::of(this) != nullptr;
    platform::CloudApp* cloud = FilmPlayerHookup::cloudApp(this);
    // An injected backend wins. Otherwise the film scope is asked, but only when there is a cloud
    // app; with neither, the backend stays as default constructed.
    if (m_dependencies.backend) {
        dependencies.backend = *m_dependencies.backend;
    } else if (FilmScope* scope = cloud != nullptr ? FilmScope::of(this) : nullptr) {
        dependencies.backend = TapePlayerController::Backend::from(scope->films());
    }
    // This hookup serves only to make the recorder, so it needs just the recent sessions; the
    // other injected parts go straight to the controller.
    FilmPlayerHookup hookup;
    hookup.recentSessions = m_dependencies.recentSessions;
    dependencies.recorder = hookup.makeRecorder(cloud);
    dependencies.makePlayer = m_dependencies.makePlayer;
    dependencies.lifecycle = m_dependencies.lifecycle;
    dependencies.keepWrite = m_dependencies.keepWrite;
    // Without a registry or this provider the callback stays unset, and playing has no effect on
    // the display.
    if (DisplayKeepAwake* awake = inApplication ? ProviderRegistry::lookup<DisplayKeepAwake>(this) : nullptr) {
        m_awake = std::make_unique<DisplayKeepAwakeHold>(awake);
        DisplayKeepAwakeHold* hold = m_awake.get();
        dependencies.onPlayingChanged = [hold](bool playing) { hold->set(playing); };
    }
    QPointer<TapePlayerScreen> self(this);
    // This tells whether the screen object still exists, not whether it is visible: a hidden
    // screen still answers true.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new TapePlayerController(std::move(dependencies), this);
    m_view->bind(m_controller->session());
    new CommandShortcutScope(this, m_controller->keyCommands(), CommandShortcutScope::DisabledKeys::take);
    // The signals are connected before start(), so that changes it reports at once are not lost.
    // The refresh() after it draws the current state even if nothing was signalled.
    connect(m_controller, &TapePlayerController::stateChanged, this, &TapePlayerScreen::refresh);
    connect(m_controller, &TapePlayerController::positionChanged, this, &TapePlayerScreen::refreshPosition);
    bindScreenMessages(this, m_controller);
    m_controller->start();
    refresh();
    setFocus();
}

// The order of the checks decides the page: an error wins over everything, a missing current item
// means the spinner, and only then is the content filled in. The early returns leave the content
// widgets with their former values, which is harmless while their page is hidden.
void TapePlayerScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    m_counter->setText(m_controller->items().isEmpty() ? QString() : m_controller->counterText());
    if (!m_controller->errorText().isEmpty()) {
        m_error->setText(m_controller->errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    const TapeTimelineItem* item = m_controller->currentItem();
    if (item == nullptr) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    m_body->setCurrentWidget(m_content);
    if (m_controller->isTitleCard()) {
        m_titleHeading->setText(m_controller->titleCardHeading());
        m_titleText->setText(m_controller->titleCardTitle());
        m_stagePages->setCurrentWidget(m_titleCard);
    } else {
        m_view->setErrorText(m_controller->stageText());
        m_stagePages->setCurrentWidget(m_view);
    }
    VideoSurface* surface = m_view->surface();
    const std::optional<FilmAnnotation>& shown = m_controller->shownAnnotation();
    if (shown) {
        m_overlay->setStrokes(shown->strokes);
        // The overlay is in no layout, so its size is copied from the surface each time an
        // annotation is shown.
        m_overlay->setGeometry(surface->rect());
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->hide();
    }
    const bool playing = m_controller->isPlaying();
    m_sectionLabel->setText(m_controller->sectionLabel());
    m_bigPlay->setVisible(!playing);
    // The label's text has just changed, so its box must be measured and placed again.
    m_stage->place();
    m_playPause->setIconName(playing ? u"pause"_s : u"play_arrow"_s);
    m_playPause->setToolTip(playing ? u"Pause"_s : u"Play"_s);
    m_scrub->setEnabled(m_controller->canScrub());
    m_playName->setText(m_controller->playName());
    // A hidden label takes no room in the column, so a play without a name leaves no blank row.
    m_playName->setVisible(!m_playName->text().isEmpty());
    refreshPosition();
}

// The lighter path for position changes: it touches only the slider and the time, while refresh()
// ends by calling it too.
void TapePlayerScreen::refreshPosition()
{
    if (m_controller == nullptr) {
        return;
    }
    // While the user drags the handle, playback must not pull it away.
    if (!m_scrub->isSliderDown()) {
        // Without the blocker, setValue() would fire valueChanged and send the rounded position
        // back to the controller as a scrub. A progress of 0.3337 becomes step 334, which would
        // ask for 0.334.
        const QSignalBlocker quiet(m_scrub);
        m_scrub->setValue(static_cast<int>(std::lround(m_controller->progress() * kScrubSteps)));
    }
    m_time->setText(m_controller->timeText());
    m_time->setVisible(!m_time->text().isEmpty());
}
