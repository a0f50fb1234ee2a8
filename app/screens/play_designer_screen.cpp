/*
 * Builds the play designer's widgets and connects them to a controller that decides what happens.
 * The first show event finds the providers, creates the controller and builds one of three layouts
 * for the current size; the play itself is opened on a later pass of the event loop. After that, a
 * resize that changes the layout kind, or the tutorial starting or ending, throws away the whole
 * body widget and builds a new one. Everything inside the body is therefore short-lived, while the
 * controller, the options and the tutorial overlay sit outside it. Leaving goes through the
 * controller too, which answers the back guard and the window filter and sends routes back to be
 * carried out.
 */
#include "play_designer_screen.h"

#include <app/controllers/designer/play_designer_controller.h>
#include <app/models/app_mode.h>
#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/designer/play_designer_screen_prompts.h>
#include <app/theme/app_theme.h>
#include <app/theme/theme_follower.h>
#include <app/widgets/canvas/play_canvas.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/designer/designer_bars.h>
#include <app/widgets/designer/designer_play_list.h>
#include <app/widgets/designer/editor_toolbar.h>
#include <app/widgets/designer/editor_toolbar_vertical.h>
#include <app/widgets/designer/play_notes_drawer.h>
#include <app/widgets/designer/tutorial_overlay.h>
#include <app/widgets/view_task.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Width divided by height, so a canvas 255 pixels wide is 200 high.
constexpr double kCanvasAspect = 1.275;
constexpr int kCanvasCornerRadius = 8;
constexpr int kLandscapeToolbarWidth = 160;
constexpr int kWideToolbarWidth = 100;
constexpr int kSidebarWidth = 180;

const QString kDesignerOpenFailed = u"Couldn't open: "_s;
const QString kDesignerFlowFailed = u"Couldn't save: "_s;

// Holds the canvas centred in the space it is given, at the canvas' aspect ratio, inside a margin,
// clipped to rounded corners.
class DesignerCanvasFrame : public QWidget {
public:
    // Reparenting gives the frame ownership of the canvas, so deleting the frame deletes the
    // canvas. No layout manages the canvas; resizeEvent places it by hand.
    DesignerCanvasFrame(QWidget* canvas, int margin, QWidget* parent) : QWidget(parent), m_canvas(canvas), m_margin(margin)
    {
        setObjectName(u"canvasFrame"_s);
        canvas->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(80, 60);
    }

protected:
    // Fits the largest box of the fixed aspect ratio inside the margin. Width is tried first, and
    // height takes over when the result is too tall. With a margin of 8 and a frame of 416 by 216,
    // the area is 400 by 200; full width would need a height of 314, so the height becomes 200 and
    // the width 255, placed 72 pixels in from the area's left edge.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
        int width = area.width();
        int height = static_cast<int>(std::lround(width / kCanvasAspect));
        if (height > area.height()) {
            height = area.height();
            width = static_cast<int>(std::lround(height * kCanvasAspect));
        }
        const QRect box(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                        height);
        m_canvas->setGeometry(box);
        // The mask is in the canvas' own coordinates, hence the origin at 0, 0. It has a fixed
        // shape, so it must be rebuilt with each new size or it would cut off a canvas that has
        // grown.
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, width, height), kCanvasCornerRadius, kCanvasCornerRadius);
        m_canvas->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }

private:
    QWidget* m_canvas;
    int m_margin;
};

QWidget* designerDivider(QWidget* parent, bool vertical = false)
{
    auto* line = new QWidget(parent);
    // A plain widget does not paint its palette's Window colour by itself; without this the line
    // would not show.
    line->setAutoFillBackground(true);
    ThemeFollower::setPaletteColor(line, QPalette::Window, [](const AppTheme& t) { return t.colors.outlineVariant; });
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

// Removes the margins and spacing so that bars, dividers and canvas meet edge to edge. Returns the
// layout it was given, so a call can wrap its construction.
QBoxLayout* designerBodyLayout(QBoxLayout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// Only records the options and installs an empty layout. Provider lookup waits for attach(),
// because it starts from the screen's place in the widget tree.
PlayDesignerScreen::PlayDesignerScreen(bool startTutorial, bool gameMode, std::optional<QString> groupId, AppMode mode,
                                       QWidget* parent)
    : QWidget(parent), m_options{startTutorial, gameMode, std::move(groupId), mode}
{
    setObjectName(u"PlayDesignerScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    designerBodyLayout(new QVBoxLayout(this));
}

// Members are destroyed before the QWidget base deletes its children, so without these deletes
// m_keys would be gone while the overlay and toolbars still existed. Both pointers may be null if
// the screen was never shown.
PlayDesignerScreen::~PlayDesignerScreen()
{
    // The toolbars and the overlay hold the keys and the controller; the views go first.
    delete m_overlay;
    delete m_body;
}

// The screen is returned without a parent, so the caller must take ownership.
PlayDesignerScreen* PlayDesignerScreen::fromRouteArguments(const QVariant& arguments)
{
    const DesignerRouteArguments read = DesignerRouteArguments::fromVariant(arguments);
    return new PlayDesignerScreen(read.startTutorial, read.gameMode, read.groupId, read.mode);
}

// ---- Opening ----

void PlayDesignerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void PlayDesignerScreen::attach()
{
    // Show events can come many times, but the controller and its connections must be made once.
    // If no play provider is found below, the controller stays null and the next show tries again.
    if (m_controller != nullptr) {
        return;
    }
    m_plays = ProviderRegistry::lookup<PlayProvider>(this);
    if (m_plays == nullptr) {
        return;
    }
    m_settings = ProviderRegistry::lookup<SettingsProvider>(this);
    // Signing in is optional here: without an AuthProvider in the registry m_auth stays null, and
    // the bars are built with that null.
    if (ProviderRegistry* registry = ProviderRegistry::of(this)) {
        if (registry->has<AuthProvider>()) {
            m_auth = registry->get<AuthProvider>();
        }
    }
    PlayDesignerController::Dependencies dependencies;
    dependencies.editor = &m_plays->editor();
    dependencies.library = &m_plays->library(m_options.mode);
    dependencies.settings = m_settings;
    m_controller = new PlayDesignerController(m_options, std::move(dependencies), this);
    m_prompts = std::make_unique<PlayDesignerScreenPrompts>(this, m_controller);
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    connect(m_controller, &PlayDesignerController::stateChanged, this, &PlayDesignerScreen::onStateChanged);
    connect(m_controller, &PlayDesignerController::navigationRequested, this, &PlayDesignerScreen::navigate);
    new CommandShortcutScope(this, m_controller->commands());
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->setWillPopGuard(this, [this] { return m_controller->confirmLeavingPlay(); });
    }
    // The window is remembered because eventFilter compares against it and navigate() closes it.
    // The QPointer turns null if the window is destroyed first.
    m_window = window();
    m_window->installEventFilter(this);

    // Resizes that arrived before the controller existed were skipped, so the layout kind must be
    // worked out here before the first build.
    m_layout = DesignerRules::layoutFor(size());
    rebuildLayout();
    // A zero timer runs once control returns to the event loop, after this show event has been
    // handled. With the screen as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_controller->open();
        setFocus(Qt::OtherFocusReason);
    });
}

bool PlayDesignerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The order of the tests matters: requestWindowClose() may ask a question, so it runs only for
    // a close event of the guarded window. When it returns false the event is ignored and
    // consumed, and the window stays open; when it returns true the event goes on as usual.
    if (event->type() == QEvent::Close && watched == m_window && m_controller != nullptr &&
        !m_controller->requestWindowClose()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlayDesignerScreen::onStateChanged()
{
    // The controller signals other changes here as well, and showTutorial() rebuilds the whole
    // body, so it runs only when the tutorial flag really differs.
    if (m_controller->isTutorialShown() != m_tutorialShown) {
        showTutorial(m_controller->isTutorialShown());
    }
}

void PlayDesignerScreen::showTutorial(bool shown)
{
    m_tutorialShown = shown;
    // The overlay holds a pointer to the keys, so it goes before they are replaced or reset.
    delete m_overlay;
    m_overlay = nullptr;
    if (shown) {
        m_keys = std::make_unique<TutorialKeys>();
    } else {
        m_keys.reset();
    }
    // The toolbars and the Save control take (or drop) their anchors with a new layout.
    rebuildLayout();
    if (shown) {
        // The overlay's callback may outlive the controller, so it holds a guarded pointer and
        // does nothing once the controller is gone.
        QPointer<PlayDesignerController> controller = m_controller;
        m_overlay = new TutorialOverlay(*m_plays, m_keys.get(),
                                        [controller] {
                                            if (controller) {
                                                controller->detach(controller->completeTutorial(), kDesignerFlowFailed);
                                            }
                                        },
                                        this);
        // The overlay is not in the screen's layout; it is sized here and again in resizeEvent().
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    }
}

void PlayDesignerScreen::navigate(const PlayDesignerRoute& route)
{
    // Closing the window needs no navigator, so it is handled before the lookup that can return
    // early.
    if (route.destination == PlayDesignerRoute::Destination::closeWindow) {
        // The play is saved or its edits dropped, so the window's filter lets it close now.
        if (m_window) {
            m_window->close();
        }
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    switch (route.destination) {
    case PlayDesignerRoute::Destination::back:
        navigator->removeRoute(this);
        break;
    case PlayDesignerRoute::Destination::account:
        // Not when another page came over the designer while the question was open.
        if (isVisible()) {
            detachViewTask(this, navigator->pushNamed(u"/account"_s), kDesignerOpenFailed);
        }
        break;
    case PlayDesignerRoute::Destination::closeWindow:
        break;
    }
}

// ---- Layout ----

void PlayDesignerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_overlay != nullptr) {
        m_overlay->setGeometry(rect());
    }
    if (m_controller == nullptr) {
        return;
    }
    const Layout wanted = DesignerRules::layoutFor(size());
    // Within one kind the Qt layouts stretch by themselves. Rebuilding only on a change of kind
    // keeps the canvas, drawer and toolbar alive while the window is dragged.
    if (wanted != m_layout) {
        m_layout = wanted;
        rebuildLayout();
    }
}

// Replaces the body with a fresh one for m_layout. Needs m_plays and m_controller to be set, since
// the builders dereference both.
void PlayDesignerScreen::rebuildLayout()
{
    // Deleting the body also deletes a focused widget inside it. The screen then takes the focus,
    // so that keys still reach it. If the focus was elsewhere, or on the screen itself, it is left
    // alone.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusInside = focused != nullptr && isAncestorOf(focused);
    // These point into the body about to be deleted. Clearing them keeps the accessors from
    // returning dead widgets, and leaves the list and sidebar null in layouts that do not build
    // them.
    m_canvas = nullptr;
    m_notes = nullptr;
    m_toolbar = nullptr;
    m_playList = nullptr;
    m_sidebar = nullptr;
    delete m_body;
    switch (m_layout) {
    case Layout::portrait: m_body = buildPortraitLayout(); break;
    case Layout::landscape: m_body = buildLandscapeLayout(); break;
    case Layout::wide: m_body = buildWideLayout(); break;
    }
    m_body->setParent(this);
    layout()->addWidget(m_body);
    // A newly added child is stacked on top of its siblings, so the new body would cover the
    // tutorial.
    if (m_overlay != nullptr) {
        m_overlay->raise();
    }
    if (focusInside) {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* PlayDesignerScreen::canvasFrame(int margin, bool forceShowName)
{
    m_canvas = new PlayCanvas(*m_plays, m_settings.data());
    m_canvas->setObjectName(u"playCanvas"_s);
    m_canvas->setForceShowName(forceShowName);
    // Keys exist only while the tutorial is shown; each rebuild makes a new canvas, so the anchor
    // is attached again.
    if (m_keys) {
        m_keys->attach(TutorialKeys::Anchor::canvas, m_canvas);
    }
    return new DesignerCanvasFrame(m_canvas, margin, nullptr);
}

// Stacks everything in one column. Only the canvas frame has a stretch factor, so it takes the
// height that the bars, drawer and toolbar leave.
QWidget* PlayDesignerScreen::buildPortraitLayout()
{
    DesignerBars bars(*m_controller, m_auth, m_keys.get(), AppTheme::of(this));
    auto* body = new QWidget();
    body->setObjectName(u"portraitLayout"_s);
    QBoxLayout* column = designerBodyLayout(new QVBoxLayout(body));
    column->addWidget(bars.portraitAppBar());
    column->addWidget(bars.showNameBar());
    column->addWidget(canvasFrame(8, false), 1);
    m_notes = new PlayNotesDrawer(m_plays->editor(), m_options.mode);
    column->addWidget(m_notes);
    m_toolbar = new EditorToolbar(*m_controller, m_keys.get());
    column->addWidget(m_toolbar);
    return body;
}

// Puts the toolbar beside a column of bars, canvas and drawer. At a width of 800 the toolbar keeps
// 160 and the column gets 640. In tackle mode the formation bar is left out and the canvas is told
// to show the play's name.
QWidget* PlayDesignerScreen::buildLandscapeLayout()
{
    DesignerBars bars(*m_controller, m_auth, m_keys.get(), AppTheme::of(this));
    auto* body = new QWidget();
    body->setObjectName(u"landscapeLayout"_s);
    QBoxLayout* row = designerBodyLayout(new QHBoxLayout(body));
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(bars.landscapeTopBar());
    if (m_options.mode != AppMode::tackle) {
        column->addWidget(bars.formationBar());
    }
    column->addWidget(canvasFrame(4, m_options.mode == AppMode::tackle), 1);
    m_notes = new PlayNotesDrawer(m_plays->editor(), m_options.mode);
    column->addWidget(m_notes);
    row->addLayout(column, 1);
    m_toolbar = new EditorToolbarVertical(*m_controller, true, m_keys.get());
    m_toolbar->setFixedWidth(kLandscapeToolbarWidth);
    row->addWidget(m_toolbar);
    return body;
}

// Places an optional sidebar, the main column and a narrower toolbar side by side. At a width of
// 1200 the column gets 919 (1200 less 180, 1 and 100), or 1100 in tackle mode, which has no
// sidebar or divider.
QWidget* PlayDesignerScreen::buildWideLayout()
{
    DesignerBars bars(*m_controller, m_auth, m_keys.get(), AppTheme::of(this));
    auto* body = new QWidget();
    body->setObjectName(u"wideLayout"_s);
    QBoxLayout* row = designerBodyLayout(new QHBoxLayout(body));
    if (m_options.mode != AppMode::tackle) {
        m_sidebar = new QWidget(body);
        m_sidebar->setObjectName(u"sidebar"_s);
        m_sidebar->setFixedWidth(kSidebarWidth);
        auto* side = new QVBoxLayout(m_sidebar);
        side->setContentsMargins(0, 4, 0, 0);
        side->setSpacing(0);
        side->addWidget(bars.sidebarMenu());
        side->addWidget(designerDivider(m_sidebar));
        m_playList = new DesignerPlayList(m_sidebar);
        m_playList->setModel(m_controller->playList());
        // Only the play's id is passed on; the controller opens the play as a detached task, and
        // the text given is the prefix for a failure message.
        connect(m_playList, &DesignerPlayList::playActivated, this, [this](const Play& play) {
            m_controller->detach(m_controller->openListedPlay(play.id), kDesignerFlowFailed);
        });
        connect(m_playList, &DesignerPlayList::contextMenuRequested, this, [this](const Play& play, QPoint windowPoint) {
            // The list reports the point in window coordinates, while the menu is given a position
            // on the screen.
            m_controller->openListedPlayMenu(play.id, window()->mapToGlobal(windowPoint));
        });
        side->addWidget(m_playList, 1);
        row->addWidget(m_sidebar);
        row->addWidget(designerDivider(body, true));
    }
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(bars.wideTopBar());
    column->addWidget(canvasFrame(8, false), 1);
    m_notes = new PlayNotesDrawer(m_plays->editor(), m_options.mode);
    column->addWidget(m_notes);
    row->addLayout(column, 1);
    m_toolbar = new EditorToolbarVertical(*m_controller, false, m_keys.get());
    m_toolbar->setFixedWidth(kWideToolbarWidth);
    row->addWidget(m_toolbar);
    return body;
}
