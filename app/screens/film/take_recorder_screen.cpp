/*
 * Records takes over a film or over an intro's title card, with drawing and slow motion on the
 * stage, and then previews each take for retaking or keeping. The constructor builds the widgets;
 * the first show runs attach(), which completes the dependencies, creates the controller and
 * starts it. Buttons and gestures call the controller or its stage, whose signals return to
 * refresh() for the whole state and refreshPosition() for the timeline. The top row and the
 * preview lie outside the layouts, so place() sizes and stacks them. close() takes effect once: it
 * disposes of the controller and then removes the route.
 */
#include <app/screens/film/take_recorder_screen.h>

#include <app/screens/film/film_player_hookup.h>

#include <app/controllers/detached_task.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_record_host.h>
#include <app/providers/provider_registry.h>
#include <app/providers/film_scope.h>
#include <app/services/film_service.h>
#include <app/services/firebase_service.h>
#include <app/services/local_takes.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/film_status_colors.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/confirm_dialog_prompts.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/video_surface.h>
#include <app/widgets/transient_message_host.h>


#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The slider counts in whole steps, while the stage works with its own minimum and maximum. Over a
// range of 40, one step is 0.04.
constexpr int kSliderSteps = 1000;
constexpr int kRecordDiameter = 64;
constexpr int kDotDiameter = 26;
// A keep failure that can be tried again stays until the coach acts on it.
constexpr int kPersistingMs = 24 * 60 * 60 * 1000;

// `tool` is the identifier given to the telestration and compared with its current tool; the other
// two are for display.
struct ToolLook {
    const char16_t* tool;
    const char16_t* icon;
    const char16_t* tooltip;
};
// The order counts: buildBottomBar() makes one button per entry, and refresh() matches button i
// with entry i.
constexpr ToolLook kRecorderTools[] = {
    {u"pen", u"edit", u"Pen"},
    {u"arrow", u"north_east", u"Arrow"},
    {u"line", u"horizontal_rule", u"Line"},
    {u"circle", u"radio_button_unchecked", u"Circle"},
};

// The record button and the recording banner both take their red from here, so they cannot drift
// apart.
QColor recordRed()
{
    return film_status_colors::failed();
}

} // namespace

// The round record button: a record dot (white on red), a stop square (red on white) while
// recording, or a small spinner while a take starts or stops.
class TakeRecorderRecordButton : public QAbstractButton {
public:
    enum class Look { record, stop, busy };

    explicit TakeRecorderRecordButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(kRecordDiameter, kRecordDiameter);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        m_spinner = new CircularProgressIndicator(28, 3.0, this);
        // Centres the 28 pixel spinner in the 64 pixel button: (64 - 28) / 2 puts it at 18, 18.
        m_spinner->move((kRecordDiameter - 28) / 2, (kRecordDiameter - 28) / 2);
        m_spinner->hide();
    }

    // The spinner is a child widget and the other marks are painted, so a change of look needs
    // both the visibility switch and a repaint. The busy look keeps the "Record" tooltip.
    void setLook(Look look)
    {
        m_look = look;
        m_spinner->setVisible(look == Look::busy);
        setToolTip(look == Look::stop ? u"Stop recording"_s : u"Record"_s);
        update();
    }
    Look look() const { return m_look; }

protected:
    // Draws everything itself, including the disabled state, which would otherwise not show: a
    // disabled button is painted at 0.45 opacity. In the busy look the circle stays red and gets
    // no mark, leaving the middle to the spinner.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 3 pixel outline straddles the circle's edge by 1.5 on either side. The inset of 2
        // keeps it inside the widget, with a circle 60 pixels wide in the 64 pixel button.
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        const qreal fade = isEnabled() ? 1.0 : 0.45;
        painter.setOpacity(fade);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(m_look == Look::stop ? QColor(Qt::white) : recordRed());
        painter.drawEllipse(circle);
        painter.setPen(Qt::NoPen);
        const QPointF centre = circle.center();
        if (m_look == Look::stop) {
            painter.setBrush(recordRed());
            // A 22 pixel square: going back 11 from the centre on both axes gives its top left
            // corner. The dot below, with radius 11, has the same width.
            painter.drawRoundedRect(QRectF(centre - QPointF(11, 11), QSizeF(22, 22)), 4, 4);
        } else if (m_look == Look::record) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(centre, 11, 11);
        }
    }

private:
    Look m_look = Look::record;
    CircularProgressIndicator* m_spinner = nullptr;
};

// A drawing colour to choose, ringed while chosen.
class TakeRecorderColorDot : public QAbstractButton {
public:
    TakeRecorderColorDot(QString color, QWidget* parent) : QAbstractButton(parent), m_color(std::move(color))
    {
        // The extra 6 pixels make room for the ring, so choosing a dot does not change its size or
        // move its neighbours.
        setFixedSize(kDotDiameter + 6, kDotDiameter + 6);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_color);
    }
    const QString& color() const { return m_color; }

protected:
    // In the 32 pixel widget the dot is 24 wide and the ring's line runs on a circle 30 wide. With
    // its 2 pixel pen the ring covers radius 14 to 16, which leaves a gap of 2 around the dot's
    // radius of 12.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(recorderDotColor(m_color)));
        painter.drawEllipse(dot);
        if (isChecked()) {
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_color;
};

// The top row's ground: a shade that darkens whatever film lies under the item's name and the
// badges, strongest at the top edge and gone at the row's bottom, so that white text reads on any
// picture.
class TakeRecorderTopShade : public QWidget {
public:
    static constexpr qreal kTopAlpha = 0.78;
    static constexpr qreal kMiddleAlpha = 0.55;

    explicit TakeRecorderTopShade(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient follows the widget's present height. In a row 100 pixels high the alpha is
        // 0.78 at the top, 0.55 at 60, about 0.28 at 80 and 0 at the bottom edge.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, kTopAlpha));
        shade.setColorAt(0.6, QColor::fromRgbF(0, 0, 0, kMiddleAlpha));
        shade.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0));
        painter.fillRect(rect(), shade);
    }
};

// Only the stage and the bottom bar go into the column. The top row and the preview are plain
// children of the content that float above it, so the film keeps its room beneath them. The
// dependencies are just stored here; attach() completes a copy of them.
TakeRecorderScreen::TakeRecorderScreen(TakeRecorderController::Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(std::move(dependencies))
{
    setObjectName(u"TakeRecorderScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_content = new QWidget();
    m_content->setAutoFillBackground(true);
    QPalette black = m_content->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_content->setPalette(black);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildStage(m_content);
    column->addWidget(m_stagePages, 1);
    m_bottomBar = buildBottomBar(m_content);
    column->addWidget(m_bottomBar);
    m_topRow = buildTopRow(m_content);
    m_preview = buildPreview(m_content);
    m_preview->hide();
    // No layout manages the top row and the preview, so the filter watches for the content's
    // resizes and calls place().
    m_content->installEventFilter(this);

    FilmDarkTheme::wrapScreen(this, m_content);
    m_prompts = std::make_unique<ConfirmDialogPrompts>(this);
}

// The controller holds a plain pointer to m_prompts. As a child object it would be deleted by
// QObject after the members are gone, so it is deleted here while the prompts still exist.
TakeRecorderScreen::~TakeRecorderScreen()
{
    // The controller empties the capture-ended slot, stops the session and releases its players
    // before the surfaces and services go.
    delete m_controller;
    m_controller = nullptr;
}

// Builds the stack's four pages: error, title card for an intro, spinner, and the film with its
// drawing layer. refresh() decides which one shows. The stack's object name is also what attach()
// gives the controller as the stage to capture.
void TakeRecorderScreen::buildStage(QWidget* parent)
{
    m_stagePages = new QStackedWidget(parent);
    m_stagePages->setObjectName(u"rec-stage"_s);
    m_stageError = filmTextLabel(QString(), 16, false, 0.85, m_stagePages);
    m_stageError->setObjectName(u"rec-stage-error"_s);
    m_stagePages->addWidget(m_stageError);

    m_titleCard = new QWidget(m_stagePages);
    m_titleCard->setObjectName(u"rec-title-card"_s);
    auto* card = new QVBoxLayout(m_titleCard);
    card->addStretch();
    m_titleHeading = filmTextLabel(QString(), 14, false, 0.7, m_titleCard);
    m_titleHeading->setObjectName(u"rec-title-heading"_s);
    QFont spaced = m_titleHeading->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    spaced.setCapitalization(QFont::AllUppercase);
    m_titleHeading->setFont(spaced);
    card->addWidget(m_titleHeading);
    m_titleText = filmTextLabel(QString(), 40, true, 1.0, m_titleCard);
    m_titleText->setObjectName(u"rec-title-text"_s);
    card->addWidget(m_titleText);
    card->addSpacing(16);
    card->addWidget(filmTextLabel(QString::fromUtf16(TakeRecorderStage::kIntroCaption), 16, false, 0.75, m_titleCard));
    card->addStretch();
    m_stagePages->addWidget(m_titleCard);

    m_stageSpinner = CircularProgressIndicator::centredPage(m_stagePages);
    m_stagePages->addWidget(m_stageSpinner);

    auto* video = new QWidget();
    auto* videoLayout = new QStackedLayout(video);
    videoLayout->setStackingMode(QStackedLayout::StackAll);
    m_surface = new VideoSurface(video);
    m_surface->setObjectName(u"rec-surface"_s);
    m_canvas = new TelestratorCanvas(video);
    m_canvas->setObjectName(u"rec-canvas"_s);
    m_canvas->setStrokeWidth(TakeRecorderStage::kStrokeWidth);
    // The stroke goes to the stage's telestration, which holds the drawing. The canvas gets the
    // full list of strokes back in refresh(), so Undo and Clear need no canvas code of their own.
    m_canvas->setOnStroke([this](const AnnotationStroke& stroke) {
        if (m_controller) {
            m_controller->stage().telestration()->addStroke(stroke);
        }
    });
    videoLayout->addWidget(m_surface);
    videoLayout->addWidget(m_canvas);
    // In StackAll mode the current widget is the one on top, and that is the surface, as it was
    // added first. Without this call the film would cover the drawing.
    m_canvas->raise();
    // The film takes all the room the stage has.
    m_videoBox = new FilmVideoBox(FilmVideoBox::kDefaultAspect, video, 1.0);
    HoldToSpeed::Options hold;
    // Slow motion: at 0.5, four seconds of film take eight, and at 0.25 they take sixteen. The
    // callbacks below pass the speed, the release and the jump on to the stage and change no
    // player themselves.
    hold.speeds = {0.5, 0.25};
    hold.opaque = true;
    hold.holdDelayMs = 250;
    hold.onSpeed = [this](double speed) {
        if (m_controller) {
            m_controller->stage().holdSpeed(speed);
        }
    };
    hold.onRelease = [this] {
        if (m_controller) {
            m_controller->stage().holdRelease();
        }
    };
    hold.onJumpBack = [this](double seconds) {
        if (m_controller) {
            m_controller->stage().jumpBack(seconds);
        }
    };
    m_hold = new HoldToSpeed(std::move(hold), m_videoBox, m_stagePages);
    m_hold->setObjectName(u"rec-hold"_s);
    m_stagePages->addWidget(m_hold);
}

// The play controls and the intro text are built side by side, and refresh() shows one or the
// other. Both have stretch 1, so whichever is visible fills the left and keeps Skip and Record at
// the right edge.
QWidget* TakeRecorderScreen::buildBottomBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"rec-bottom-bar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(12);

    m_playControls = new QWidget(bar);
    auto* controls = new QVBoxLayout(m_playControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);
    auto* timeline = new QHBoxLayout();
    timeline->setSpacing(8);
    m_playPause = new AppIconButton(u"play_arrow"_s, u"Play"_s, m_playControls);
    m_playPause->setObjectName(u"rec-play-pause"_s);
    // The controls in this bar refuse the focus so that it stays on the screen, where the keys are
    // handled.
    m_playPause->setFocusPolicy(Qt::NoFocus);
    timeline->addWidget(m_playPause);
    m_slider = new QSlider(Qt::Horizontal, m_playControls);
    m_slider->setObjectName(u"rec-slider"_s);
    m_slider->setRange(0, kSliderSteps);
    m_slider->setFocusPolicy(Qt::NoFocus);
    timeline->addWidget(m_slider, 1);
    m_elapsed = filmTextLabel(QString(), 13, false, 0.8, m_playControls);
    m_elapsed->setObjectName(u"rec-elapsed"_s);
    timeline->addWidget(m_elapsed);
    controls->addLayout(timeline);

    auto* tools = new QHBoxLayout();
    tools->setSpacing(4);
    for (const ToolLook& look : kRecorderTools) {
        const QString tool = QString::fromUtf16(look.tool);
        auto* button = new AppIconButton(QString::fromUtf16(look.icon), QString::fromUtf16(look.tooltip), m_playControls);
        button->setObjectName(u"rec-tool-"_s + tool);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The click only tells the telestration which tool is wanted. Which button is checked
        // follows from the telestration's current tool in refresh().
        connect(button, &QAbstractButton::clicked, this, [this, tool] {
            if (m_controller) {
                m_controller->stage().telestration()->setTool(tool);
            }
        });
        m_tools.append(button);
        tools->addWidget(button);
    }
    tools->addSpacing(12);
    for (const QString& color : recorderDrawingColors()) {
        auto* dot = new TakeRecorderColorDot(color, m_playControls);
        // The first character of the colour text is left out of the object name.
        dot->setObjectName(u"rec-color-"_s + color.mid(1));
        connect(dot, &QAbstractButton::clicked, this, [this, color] {
            if (m_controller) {
                m_controller->stage().telestration()->setColor(color);
            }
        });
        m_dots.append(dot);
        tools->addWidget(dot);
    }
    tools->addSpacing(12);
    m_undo = new AppButton(u"Undo stroke"_s, AppButton::Variant::text, m_playControls);
    m_undo->setObjectName(u"rec-undo"_s);
    m_undo->setFocusPolicy(Qt::NoFocus);
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->stage().telestration()->undoStroke();
        }
    });
    tools->addWidget(m_undo);
    m_clear = new AppButton(u"Clear drawing"_s, AppButton::Variant::text, m_playControls);
    m_clear->setObjectName(u"rec-clear"_s);
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->stage().telestration()->clearStrokes();
        }
    });
    tools->addWidget(m_clear);
    tools->addStretch();
    controls->addLayout(tools);
    row->addWidget(m_playControls, 1);

    m_introText = filmTextLabel(u"Section intro — no play, just you."_s, 15, false, 0.8, bar);
    m_introText->setObjectName(u"rec-intro-text"_s);
    m_introText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_introText, 1);

    m_skip = new AppButton(u"Skip"_s, AppButton::Variant::text, bar);
    m_skip->setObjectName(u"rec-skip"_s);
    m_skip->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_skip);
    m_record = new TakeRecorderRecordButton(bar);
    m_record->setObjectName(u"rec-button"_s);
    row->addWidget(m_record);

    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->stage().togglePlay();
        }
    });
    // Turns a step into a position on the stage's range: with a minimum of 2 and a maximum of 10,
    // step 250 seeks to 2 + 8 * 250 / 1000 = 4. This handler is for the user's moves;
    // refreshPosition() blocks the slider's signals while it sets the value.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_controller) {
            TakeRecorderStage& stage = m_controller->stage();
            stage.seek(stage.sliderMin() + (stage.sliderMax() - stage.sliderMin()) * value / kSliderSteps);
        }
    });
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->skip();
        }
    });
    // The same call goes out whether the button shows the dot or the square; the controller
    // decides what a press means. refresh() disables the button whenever canPressRecord() says no.
    connect(m_record, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->recordKey();
        }
    });
    return bar;
}

// This row has no place in the content's column. place() stretches it over the full width at its
// hinted height and raises it above the film, or above the preview while that is open.
QWidget* TakeRecorderScreen::buildTopRow(QWidget* parent)
{
    auto* top = new TakeRecorderTopShade(parent);
    top->setObjectName(u"rec-top-row"_s);
    auto* row = new QHBoxLayout(top);
    // The shade fades out below the texts.
    row->setContentsMargins(12, 12, 16, 28);
    row->setSpacing(12);
    m_close = new AppIconButton(u"close"_s, u"Close"_s, top);
    m_close->setObjectName(u"rec-close"_s);
    m_close->setVariant(AppIconButton::Variant::tonal);
    m_close->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_close, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_header = filmTextLabel(QString(), 17, true, 1.0, top);
    m_header->setObjectName(u"rec-header"_s);
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(m_header);
    m_sectionLabel = filmTextLabel(QString(), 13, false, 0.8, top);
    m_sectionLabel->setObjectName(u"rec-section-label"_s);
    m_sectionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The name and the section read on one line each, however narrow the layout first makes them.
    m_header->setWordWrap(false);
    m_sectionLabel->setWordWrap(false);
    texts->addWidget(m_sectionLabel);
    // The wording is fixed here. refresh() uses the controller's notice just to decide whether the
    // label shows.
    m_noMic = filmTextLabel(QString::fromUtf16(TakeRecorderController::kNoMicrophone), 13, false, 1.0, top);
    m_noMic->setObjectName(u"rec-no-mic"_s);
    m_noMic->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_noMic->setWordWrap(false);
    // The label brings its own dark ground, as it sits low in the row, where the shade is already
    // fading.
    m_noMic->setStyleSheet(u"QLabel { background: rgba(0, 0, 0, 160); border-radius: 6px; padding: 4px 8px; }"_s);
    texts->addWidget(m_noMic, 0, Qt::AlignLeft);
    row->addLayout(texts);
    row->addStretch();
    m_banner = filmTextLabel(u"● Recording"_s, 14, true, 1.0, top);
    m_banner->setObjectName(u"recording-banner"_s);
    m_banner->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 14px; padding: 4px 12px; }"_s.arg(
        recordRed().name()));
    row->addWidget(m_banner, 0, Qt::AlignTop);
    // A press only asks to close. The screen goes when the controller answers with closeRequested,
    // which attach() connects to close().
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->requestClose();
        }
    });
    return top;
}

// The preview covers the whole content, bottom bar included, so it paints an opaque black ground.
// Its top margin of 64 leaves space for the top row, which place() raises over it.
QWidget* TakeRecorderScreen::buildPreview(QWidget* parent)
{
    auto* preview = new QWidget(parent);
    preview->setObjectName(u"rec-preview"_s);
    preview->setAutoFillBackground(true);
    QPalette black = preview->palette();
    black.setColor(QPalette::Window, Qt::black);
    preview->setPalette(black);
    auto* column = new QVBoxLayout(preview);
    column->setContentsMargins(24, 64, 24, 16);
    column->setSpacing(12);
    auto* holder = new QWidget();
    auto* stack = new QStackedLayout(holder);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_previewSurface = new VideoSurface(holder);
    m_previewSurface->setObjectName(u"rec-preview-surface"_s);
    m_previewSpinner = CircularProgressIndicator::centredPage(holder);
    stack->addWidget(m_previewSurface);
    stack->addWidget(m_previewSpinner);
    m_previewBox = new FilmVideoBox(FilmVideoBox::kDefaultAspect, holder, 0.75, preview);
    // A mouse release goes to the widget under the pointer, which may be the surface or the box
    // around it, so both are watched.
    m_previewBox->installEventFilter(this);
    m_previewSurface->installEventFilter(this);
    column->addWidget(m_previewBox, 1);
    m_previewTitle = filmTextLabel(QString(), 18, true, 1.0, preview);
    m_previewTitle->setObjectName(u"rec-preview-title"_s);
    column->addWidget(m_previewTitle);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_retake = new AppButton(u"Retake"_s, AppButton::Variant::outlined, preview);
    m_retake->setObjectName(u"rec-retake"_s);
    m_retake->setIconName(u"replay"_s);
    m_retake->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_retake);
    // This text is a starting value; refresh() replaces it with the controller's keepText()
    // whenever the preview is up.
    m_keep = new AppButton(u"Keep · next"_s, AppButton::Variant::filled, preview);
    m_keep->setObjectName(u"rec-keep"_s);
    m_keep->setIconName(u"check"_s);
    m_keep->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_keep);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_retake, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->retake();
        }
    });
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->keep();
        }
    });
    return preview;
}

// attach() creates the controller on the first show and returns at once on later ones. place()
// still runs each time, because refresh() returns before placing anything while there is no
// controller or no item.
void TakeRecorderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    place();
}

// Serves three kinds of watched object: the content for resizes, the preview for taps, and the
// top-level window for being hidden or minimised. Only the preview's mouse releases are consumed;
// the other events go on to their widgets.
bool TakeRecorderScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize) {
        place();
    } else if ((watched == m_previewSurface || watched == m_previewBox) && event->type() == QEvent::MouseButtonRelease) {
        // A tap on the preview pauses or plays it.
        if (m_controller && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_controller->togglePlay();
        }
        // Releases of the other mouse buttons, and those without a controller, end here too,
        // though they toggle nothing.
        return true;
    } else if (watched == m_watchedWindow && m_controller
               && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide
                   || event->type() == QEvent::Show)) {
        const QWidget* window = m_watchedWindow;
        // Asks the window for its state instead of reading it from the event type, so minimising,
        // restoring, hiding and showing all share this one line.
        m_controller->setWindowHidden(window->isMinimized() || !window->isVisible());
    }
    return QWidget::eventFilter(watched, event);
}

// Sizes and stacks the two floating parts. The order of the raises matters: the preview goes above
// the stage and the bottom bar, and the top row then goes above the preview, so that its Close
// button is not covered.
void TakeRecorderScreen::place()
{
    m_topRow->setGeometry(0, 0, m_content->width(), m_topRow->sizeHint().height());
    m_topRow->raise();
    m_preview->setGeometry(m_content->rect());
    if (m_preview->isVisible()) {
        m_preview->raise();
        m_topRow->raise();
    }
}

// Creates the controller once, on the first show, and not again after close(). Whatever the caller
// supplied is kept, and only empty dependencies are filled in from the widgets and providers
// around the screen.
void TakeRecorderScreen::attach()
{
    if (m_controller != nullptr || m_closed) {
        return;
    }
    // A copy, so m_dependencies keeps what the caller gave and the looked-up services go to the
    // controller alone.
    TakeRecorderController::Dependencies dependencies = m_dependencies;
    const bool inApplication = ProviderRegistry::of(this) != nullptr;
    const FilmPlayerHookup hookup = FilmPlayerHookup::fromKit(this);
    if (!dependencies.makePlayer) {
        dependencies.makePlayer = hookup.makePlayer;
    }
    QPointer<FilmRecordHost> host = inApplication ? ProviderRegistry::lookup<FilmRecordHost>(this) : nullptr;
    // This has to follow the makePlayer step above, since the recorder gets the same player
    // factory, whether supplied or looked up. Without a record host the recorder stays empty.
    if (!dependencies.recorder && host) {
        FilmTakeRecorder::Dependencies client;
        client.messenger = host->messenger();
        client.makePlayer = dependencies.makePlayer;
        dependencies.recorder = std::make_shared<FilmTakeRecorder>(std::move(client));
    }
    if (!dependencies.hasMicrophone && host) {
        // The host is held by a guarded pointer and asked at each call. If it is gone by then, the
        // answer is true, as if a microphone were present.
        dependencies.hasMicrophone = [host] { return !host || host->hasMicrophone(); };
    }
    // The playback token function stands for the whole backend: if it is empty, the complete
    // backend is replaced by one built from the film scope. Upload manager and local takes may be
    // null there, when there is no provider registry or it has none.
    if (!dependencies.backend.playbackToken) {
        if (FilmScope* scope = FilmScope::of(this)) {
            QPointer<FilmUploadManager> uploads = inApplication ? ProviderRegistry::lookup<FilmUploadManager>(this) : nullptr;
            QPointer<LocalTakes> localTakes = inApplication ? ProviderRegistry::lookup<LocalTakes>(this) : nullptr;
            dependencies.backend = TakeRecorderController::Backend::from(
                scope->films(), uploads, localTakes);
        }
    }
    // Takes record the stage (the film, the drawing and the pointer), not the controls around it.
    dependencies.captureStage = m_stagePages->objectName();
    QPointer<TakeRecorderScreen> self(this);
    // Turns false as soon as close() has begun, even though the screen object may live on for a
    // while after that.
    dependencies.isShown = [self] { return !self.isNull() && !self->m_closed; };
    m_controller = new TakeRecorderController(std::move(dependencies), this);
    m_controller->setPrompts(m_prompts.get());
    new CommandShortcutScope(this, m_controller->keyCommands(), CommandShortcutScope::DisabledKeys::take);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &TakeRecorderController::stateChanged, this, &TakeRecorderScreen::refresh);
    connect(&m_controller->stage(), &TakeRecorderStage::positionChanged, this, &TakeRecorderScreen::refreshPosition);
    // Shows why keeping failed. If a retry is possible, the message gets a "Try again" action that
    // calls keep() once more and stays up for 86,400,000 milliseconds, a day; otherwise it goes
    // after the default time.
    connect(m_controller, &TakeRecorderController::keepFailed, this, [this](const TakeRecorderController::KeepFailure& failure) {
        TransientMessageHost* messages = TransientMessageHost::of(this);
        if (messages == nullptr) {
            return;
        }
        std::optional<TransientMessageHost::Action> action;
        if (failure.canRetry) {
            // The message belongs to the host and may outlast this screen, so the action holds a
            // guarded pointer and does nothing once the controller is gone.
            QPointer<TakeRecorderController> controller(m_controller);
            action = TransientMessageHost::Action{u"Try again"_s, [controller] {
                                                      if (controller) {
                                                          controller->keep();
                                                      }
                                                  }};
        }
        messages->showMessage(failure.text, failure.canRetry ? kPersistingMs : TransientMessageHost::kDefaultDurationMs,
                              action);
    });
    connect(m_controller, &TakeRecorderController::closeRequested, this, [this](bool result) { close(result); });
    if (Navigator* navigator = Navigator::of(this)) {
        // Escape must not pop the route directly, because that would go around close(), which
        // disposes of the controller before the route is removed.
        navigator->setPopOnEscape(this, false);
    }
    // The minimised state belongs to the top-level window, so that window is watched. A screen
    // that is itself the window gets no filter.
    if (QWidget* top = window(); top != nullptr && top != this) {
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    // Starts after the connections, the prompts and the window filter are in place, so signals
    // sent during the start are not missed. The refresh() call then shows the current state in any
    // case.
    m_controller->start();
    refresh();
    // Space and R work at once: the screen takes the focus now and again once the page has
    // settled (the navigator hands the focus to the page it shows).
    setFocus();
    // With the screen as its context, the call is dropped if the screen is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

// The flag is set before anything else, so a second close request arriving while the controller is
// being disposed of returns at once. The controller stops before the route is removed, and the
// result travels with the route's removal. The controller object itself is deleted in the
// destructor.
void TakeRecorderScreen::close(bool result)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_controller) {
        m_controller->dispose();
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->removeRoute(this, QVariant(result));
    }
}

// Copies the whole state of the controller and its stage into the widgets. It keeps nothing
// between calls, so it can run after any change. Without items it returns early, because what
// follows reads the current item.
void TakeRecorderScreen::refresh()
{
    if (m_controller == nullptr || m_controller->items().isEmpty()) {
        return;
    }
    using Phase = TakeRecorderController::Phase;
    const TakeRecorderController& c = *m_controller;
    const TakeRecorderStage& stage = c.stage();
    const Phase phase = c.phase();
    const bool intro = c.currentItem().isIntro();

    // The stage.
    platform::VideoPlayer* player = stage.player();
    // The order sets the priority. A load error hides everything else, and an intro comes before
    // the test for a player, since it shows its card and would otherwise sit on the spinner when
    // there is no player.
    if (stage.loadError()) {
        m_stageError->setText(*stage.loadError());
        m_stagePages->setCurrentWidget(m_stageError);
    } else if (intro) {
        m_titleHeading->setText(stage.titleHeading());
        m_titleText->setText(stage.titleText());
        m_stagePages->setCurrentWidget(m_titleCard);
    } else if (player == nullptr) {
        m_stagePages->setCurrentWidget(m_stageSpinner);
    } else {
        m_stagePages->setCurrentWidget(m_hold);
    }
    // Sets the player only when it differs, so frequent refreshes do not attach the same one
    // again. A null player is passed on too, which makes the surface let go of the old one.
    if (m_surface->player() != player) {
        m_surface->setPlayer(player);
    }
    double aspect = FilmVideoBox::kDefaultAspect;
    // A size of 0 by 0 counts as valid in Qt, so the height is tested as well before the division.
    // A film of 1920 by 1080 gives about 1.78; until a size is known the default aspect applies.
    if (player != nullptr && player->videoSize().isValid() && player->videoSize().height() > 0) {
        aspect = static_cast<double>(player->videoSize().width()) / player->videoSize().height();
    }
    m_videoBox->setAspect(aspect);
    // The gesture layer gets the same aspect as the box, so that both work with the same picture
    // shape.
    m_hold->setAspectRatio(aspect);
    m_canvas->setStrokes(stage.telestration()->strokes());
    m_canvas->setTool(stage.telestration()->drawing().tool);
    m_canvas->setColor(stage.telestration()->drawing().color);

    // The top row.
    m_close->setVisible(c.isCloseVisible());
    m_header->setText(c.headerText());
    m_sectionLabel->setText(c.sectionLabelText());
    m_banner->setVisible(phase == Phase::recording);
    // The notice is about the takes to come; the preview shows the one made.
    const QString notice = c.microphoneNotice();
    // Uploading counts as previewing, so the preview stays open, with its buttons disabled, while
    // the take is being kept.
    const bool previewing = phase == Phase::preview || phase == Phase::uploading;
    m_noMic->setVisible(!notice.isEmpty() && !previewing);

    // The bottom bar.
    m_bottomBar->setVisible(!previewing);
    m_playControls->setVisible(!intro);
    m_introText->setVisible(intro);
    const bool playing = stage.isPlaying();
    m_playPause->setIconName(playing ? u"pause"_s : u"play_arrow"_s);
    m_playPause->setToolTip(playing ? u"Pause"_s : u"Play"_s);
    m_playPause->setEnabled(player != nullptr);
    m_slider->setEnabled(player != nullptr);
    // Qt flips a checkable button on each click, even the one already chosen. Setting every button
    // from the telestration's tool restores the true choice; the dots below work the same way with
    // the colour.
    for (qsizetype i = 0; i < m_tools.size(); ++i) {
        m_tools.at(i)->setChecked(QString::fromUtf16(kRecorderTools[i].tool) == stage.telestration()->drawing().tool);
    }
    for (TakeRecorderColorDot* dot : m_dots) {
        dot->setChecked(dot->color() == stage.telestration()->drawing().color);
    }
    m_undo->setEnabled(!stage.telestration()->strokes().isEmpty());
    m_clear->setEnabled(!stage.telestration()->strokes().isEmpty());
    m_skip->setText(c.skipText());
    m_skip->setEnabled(c.canSkip());
    // Starting and stopping both show the spinner, recording shows the stop square, and the
    // remaining phases show the dot.
    m_record->setLook(phase == Phase::starting || phase == Phase::stopping ? TakeRecorderRecordButton::Look::busy
                      : phase == Phase::recording                           ? TakeRecorderRecordButton::Look::stop
                                                                            : TakeRecorderRecordButton::Look::record);
    m_record->setEnabled(c.canPressRecord());

    // The preview.
    m_preview->setVisible(previewing);
    if (previewing) {
        platform::VideoPlayer* take = c.previewPlayer();
        if (m_previewSurface->player() != take) {
            m_previewSurface->setPlayer(take);
        }
        // The spinner stays until the take's player reports Ready. Its video size is not used
        // before that either, so the box keeps the default aspect until then.
        const bool ready = take != nullptr && take->status() == platform::VideoPlayer::Status::Ready;
        m_previewSpinner->setVisible(!ready);
        double takeAspect = FilmVideoBox::kDefaultAspect;
        if (ready && take->videoSize().isValid() && take->videoSize().height() > 0) {
            takeAspect = static_cast<double>(take->videoSize().width()) / take->videoSize().height();
        }
        m_previewBox->setAspect(takeAspect);
        m_previewTitle->setText(c.previewTitle());
        m_keep->setText(c.keepText());
        // The busy mark and the two enabled flags split the phases: both buttons work in preview,
        // and during the upload Keep shows as busy and neither can be pressed again.
        m_keep->setBusy(phase == Phase::uploading);
        m_keep->setEnabled(phase == Phase::preview);
        m_retake->setEnabled(phase == Phase::preview);
        m_previewSurface->update();
    } else if (m_previewSurface->player() != nullptr) {
        m_previewSurface->setPlayer(nullptr);
    }
    // The microphone notice and the section label can change the top row's hinted height, and the
    // preview may just have opened, so sizes and stacking are worked out again.
    place();
    refreshPosition();
}

// The light update for a moving position: slider, elapsed time, play icon and film surface. It
// runs for each position change from the stage and at the end of refresh().
void TakeRecorderScreen::refreshPosition()
{
    if (m_controller == nullptr || m_controller->items().isEmpty()) {
        return;
    }
    const TakeRecorderStage& stage = m_controller->stage();
    // While the user holds the handle, the slider is left alone, so playback does not pull it away
    // from under the pointer.
    if (!m_slider->isSliderDown()) {
        // Without the blocker, setValue() would send valueChanged, and the handler from
        // buildBottomBar() would seek the film to the position it has just reported, rounded to a
        // step.
        const QSignalBlocker quiet(m_slider);
        const double span = stage.sliderMax() - stage.sliderMin();
        // The reverse of the slider handler's sum: with a range of 2 to 10 and a value of 4, the
        // fraction is 2 / 8 = 0.25, which gives step 250. An empty range puts the slider at 0
        // instead of dividing by zero.
        const double fraction = span > 0 ? (stage.sliderValue() - stage.sliderMin()) / span : 0.0;
        m_slider->setValue(static_cast<int>(std::lround(fraction * kSliderSteps)));
    }
    m_elapsed->setText(stage.elapsedText());
    const bool playing = stage.isPlaying();
    m_playPause->setIconName(playing ? u"pause"_s : u"play_arrow"_s);
    m_surface->update();
}
