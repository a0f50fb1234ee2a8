/*
 * Walks the user through the designer one step at a time, dimming the window, cutting a hole
 * around the control in question and placing a text card beside it. next() and prev() change the
 * step index, rebuild the card and call _updateTargetRect(), which measures the control two event
 * loop turns later and retries until it has a visible area. The measured rectangle then drives the
 * card's position, the painted hole and the widget mask that lets clicks through. Changes in the
 * play provider can advance a step by themselves. A generation counter, raised at each new
 * measurement, makes callbacks queued for an earlier one do nothing.
 */
#include "tutorial_overlay.h"

#include <app/providers/play_provider.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/theme/theme_follower.h>
#include <app/utils/qt_timer_source.h>
#include <app/widgets/app_button.h>
#include <app/widgets/linear_progress_indicator.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kTutorialDimOpacity = 0.75;
constexpr int kTutorialHoleRadius = 12;

// The card behind the tutorial's texts: the theme's tutorial card colour at 95 %, corners of
// radius 12, a thin border and a soft shadow.
class TutorialCardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is 3 smaller than the widget on each side, which leaves room for the shadow.
        // _buildTooltip() adds the same 3 to the layout margins, so both numbers must change
        // together.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        // Three translucent rectangles make the soft shadow. Each is grown by i and moved 2 down,
        // and where they overlap the shade gets deeper, so it is darkest close to the card and
        // fades outwards.
        for (int i = 3; i > 0; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 18));
            painter.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
        }
        // The colours are read at paint time, so a repaint is enough for the frame to take on
        // another theme.
        const AppColorRoles::Tutorial& colors = AppTheme::of(this).roles.tutorial;
        QColor fill = colors.card;
        fill.setAlphaF(0.95);
        painter.setBrush(fill);
        painter.setPen(QPen(colors.cardBorder, 1.0));
        painter.drawRoundedRect(box, 12, 12);
    }
};

// The text cut to at most `maxLines` lines of `width`, the last one ending in an ellipsis when
// the text goes on.
QString tutorialElidedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QString prepared = text;
    // QTextLayout breaks at the Unicode line separator and not at a plain newline, so the
    // paragraph breaks have to be converted first.
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), because the next line starts where
        // this one ends.
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last line allowed is taken up to the end of its paragraph and not just to its
            // wrap point, so that eliding can fill the whole width. The text counts as cut when
            // the layout has another line or when a further paragraph follows.
            QString rest = prepared.mid(line.textStart());
            const bool more = layout.createLine().isValid();
            QString first = rest.section(QChar::LineSeparator, 0, 0);
            const bool cut = more || first.size() < rest.size();
            first = first.trimmed();
            // The ellipsis is added by hand when text was cut, because elidedText() returns a
            // string that fits unchanged and a short last line would otherwise look like the end
            // of the text.
            lines.append(cut ? QFontMetrics(font).elidedText(first + u" …"_s, Qt::ElideRight, width)
                             : QFontMetrics(font).elidedText(first, Qt::ElideRight, width));
            break;
        }
        // The line's text length includes the separator that ended it, so that is removed before
        // the lines are joined with newlines.
        lines.append(prepared.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

// A style sheet that sets only the text colour.
QString textColorSheet(const QColor& color)
{
    // Setting nothing but the colour leaves the label the font it got from setFont().
    return u"color: "_s + color.name() + u';';
}

// Returns a label showing the icon in its accent colour on a disc of the same colour at 15 %. The
// label belongs to `parent`.
QLabel* tutorialIconCircle(const QString& iconName, const QColor& accent, int circle, int icon, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(circle, circle);
    // The pixmap has twice the pixels in each direction and a device pixel ratio of 2, so it stays
    // sharp on dense screens while the drawing below uses plain label coordinates.
    QPixmap pixmap(circle * 2, circle * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, circle, circle));
    // Centres the icon in the disc: a circle of 44 with an icon of 22 gives an inset of 11 on
    // every side.
    const qreal inset = (circle - icon) / 2.0;
    MaterialIcons::paint(&painter, QRectF(inset, inset, icon, icon), iconName, accent);
    // Painting has to end before the pixmap is handed to the label, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    label->setPixmap(pixmap);
    return label;
}

} // namespace

TutorialOverlay::TutorialOverlay(PlayProvider& plays, TutorialKeys* keys, std::function<void()> onFinish,
                                 QWidget* parent)
    : TutorialOverlay(plays, keys, std::move(onFinish), Options{}, parent)
{
}

// The order matters: the steps must exist before the first card is built, the geometry must be set
// before it because the card's layout depends on the window size, and the fade must exist before
// start() runs it.
TutorialOverlay::TutorialOverlay(PlayProvider& plays, TutorialKeys* keys, std::function<void()> onFinish,
                                 Options options, QWidget* parent)
    : QWidget(parent), m_plays(plays), m_keys(keys), m_onFinish(std::move(onFinish)), m_options(std::move(options))
{
    setObjectName(u"TutorialOverlay"_s);
    // A caller can supply its own timer for the retries; without one the Qt timer is used.
    if (!m_options.retryTimer) {
        m_options.retryTimer = std::make_unique<QtTimerSource>();
    }
    // The steps' accents and the card's colours come from the theme: a new theme rebuilds the card
    // shown (the first run only builds the steps; the card is built below).
    ThemeFollower::follow(this, [this](const AppTheme& theme) {
        m_steps = buildSteps(theme.roles.tutorial);
        // During the closing fade the card is left as it is, and on the first run there is no card
        // yet.
        if (m_card != nullptr && !m_finishing) {
            _buildTooltip();
        }
    });
    m_fade = new QVariantAnimation(this);
    m_fade->setEasingCurve(QEasingCurve::InQuad);
    m_fade->setDuration(m_options.fadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOpacity(value.toReal()); });
    // Any change in the provider may complete the current step, so the step's test is run again
    // each time.
    connect(&m_plays, &PlayProvider::changed, this, [this] { _checkAutoAdvance(); });
    if (m_keys) {
        connect(m_keys, &TutorialKeys::viewChanged, this, [this](TutorialKeys::Anchor anchor) {
            const Step& step = m_steps.at(m_currentStep);
            // Keys that the current step neither points at nor lets clicks through to are ignored,
            // as they don't affect the hole.
            if (step.target == anchor || step.alsoThrough.contains(anchor)) {
                _remeasureSoon();
            }
        });
    }
    if (parent != nullptr) {
        setGeometry(parent->rect());
    }
    _buildTooltip();
    start();
}

TutorialOverlay::~TutorialOverlay() = default;

// Builds the list of steps with their texts, target, icon, accent, mode, baseline, completion test
// and further click-through areas. It is static and keeps no state, so a theme change can simply
// build the list again while the step index stays valid.
QList<TutorialOverlay::Step> TutorialOverlay::buildSteps(const AppColorRoles::Tutorial& colors)
{
    using Anchor = TutorialKeys::Anchor;
    // Makes a test that holds while the wanted tool is the current one, so a step asking for a
    // tool that is already chosen completes at once.
    const auto tool = [](EditorTool wanted) {
        return [wanted](const PlayProvider& plays, int) { return plays.currentTool() == wanted; };
    };
    // Makes a test that holds once the play has more items than when the tutorial started. With 11
    // players at the start, the baseline is 11 and the first player added makes 12, which
    // completes the step; without a current play the test fails.
    const auto more = [](auto count) {
        return [count](const PlayProvider& plays, int baseline) {
            return plays.currentPlay() && count(*plays.currentPlay()) > baseline;
        };
    };
    const StepMode blocking = StepMode::blocking;
    const StepMode interactive = StepMode::interactive;
    // The order is part of the logic: _onStepEnter() refers to the player selection step by its
    // index 3, and kStepCount must equal the number of entries, since next(), the progress bar and
    // the counter rely on it. An interactive step with an empty test, such as the one for editing
    // the label, is left through its Next button.
    return {
        {u"Welcome to Gridwright!"_s,
         u"Let's create your first play together. This guide will walk you through every tool step by step."_s,
         std::nullopt, u"sports_football"_s, colors.welcomeStep, blocking, Counted::nothing, {}},
        {u"Step 1: Select the Player Tool"_s, u"Click the Player tool to start adding players to the field."_s,
         Anchor::player, u"person_add"_s, colors.playerStep, interactive, Counted::nothing, tool(EditorTool::addPlayer)},
        {u"Step 2: Place a Player"_s, u"Tap anywhere on the field to place a player. Try adding a few!"_s,
         Anchor::canvas, u"touch_app"_s, colors.playerStep, interactive, Counted::players,
         more([](const Play& play) { return play.players.size(); })},
        {u"Step 3: Select a Player"_s, u"Tap a player on the field to select it."_s, Anchor::canvas, u"touch_app"_s,
         colors.selectionStep, interactive, Counted::nothing,
         [](const PlayProvider& plays, int) { return plays.selectedPlayerId().has_value(); }},
        {u"Step 4: Edit the Label"_s,
         u"Click \"Edit Label\" to change the player's position label (QB, WR, C, etc.). You can also change the player color.\n\nClick Next when you're done."_s,
         Anchor::editLabel, u"label"_s, colors.selectionStep, interactive, Counted::nothing, {}, {Anchor::options}},
        {u"Step 5: Select the Route Tool"_s, u"Click the Route tool to start drawing routes."_s, Anchor::route,
         u"gesture"_s, colors.routeStep, interactive, Counted::nothing, tool(EditorTool::drawRoute)},
        {u"Step 6: Draw a Route"_s,
         u"Click and drag from a player to draw a route. Try both Freehand and Straight modes from the toolbar. You can change the line style (solid, dashed, squiggly) and tip (arrow, block)."_s,
         Anchor::canvas, u"gesture"_s, colors.routeStep, interactive, Counted::routes,
         more([](const Play& play) { return play.routes.size(); }), {Anchor::options}},
        {u"Route Styles & Tips"_s,
         u"When the Route tool is active, the toolbar shows options for:\n\n• Mode: Freehand (curves) or Straight (sharp cuts)\n• Style: Solid, Dashed, or Squiggly lines\n• Tip: Arrow, Block, or None\n\nYou can also click a route segment to change its style individually."_s,
         std::nullopt, u"palette"_s, colors.selectionStep, blocking, Counted::nothing, {}},
        {u"Step 7: Select the Defense Tool"_s, u"Click the Defense tool to add defensive shapes."_s, Anchor::defense,
         u"shield"_s, colors.defenseStep, interactive, Counted::nothing, tool(EditorTool::addDefense)},
        {u"Step 8: Place Defense Shapes"_s,
         u"Tap the field to place a defense marker. Use the toolbar to switch between shapes: Triangle, Circle, Square, X, or Zone.\n\nZones create coverage areas you can resize."_s,
         Anchor::canvas, u"shield"_s, colors.defenseStep, interactive, Counted::defenseShapes,
         more([](const Play& play) { return play.defenseShapes.size(); }), {Anchor::options}},
        {u"Step 9: Select the Text Tool"_s, u"Click the Text tool to add labels to the field."_s, Anchor::text,
         u"text_fields"_s, colors.textStep, interactive, Counted::nothing, tool(EditorTool::addText)},
        {u"Step 10: Add a Text Label"_s,
         u"Tap the field and type a label — play names, notes, or instructions. Drag to reposition."_s,
         Anchor::canvas, u"text_fields"_s, colors.textStep, interactive, Counted::textLabels,
         more([](const Play& play) { return play.textLabels.size(); })},
        {u"Formations"_s,
         u"To save a formation:\n\n1. Hold Shift and click multiple players, or drag a box to select them\n2. A \"Formation\" bar will appear at the bottom\n3. Enter a name and click Save\n\nYou can then reuse your formation in any new play from the Formations menu."_s,
         std::nullopt, u"grid_4x4"_s, colors.formationStep, blocking, Counted::nothing, {}},
        {u"Defense Templates"_s,
         u"To save a defense template:\n\n1. Hold Shift and click multiple defense shapes\n2. A \"Defense Template\" bar will appear\n3. Enter a name and click Save\n\nReuse your saved defenses from the Defense menu in the sidebar."_s,
         std::nullopt, u"shield"_s, colors.templateStep, blocking, Counted::nothing, {}},
        {u"Undo & Redo"_s,
         u"Made a mistake? Use Ctrl+Z to undo or Ctrl+Y to redo. You can also use these buttons."_s, Anchor::undo,
         u"undo"_s, colors.undoStep, blocking, Counted::nothing, {}},
        {u"Save Your Play"_s,
         u"Don't forget to save! Click Save to store your play in the playbook. You can organize plays into folders and sync to the cloud."_s,
         Anchor::save, u"save"_s, colors.saveStep, blocking, Counted::nothing, {}},
        {u"You're Ready!"_s,
         u"You now know all the tools. Revisit this guide anytime from the ? button in your playbook.\n\nGood luck, and go make some winning plays!"_s,
         std::nullopt, u"check_circle"_s, colors.finish, blocking, Counted::nothing, {}},
    };
}

// Chooses the layout from the window size alone. A width of 901 is wide; at 900 or less the longer
// side decides, so 800 by 600 is landscape, and a square window counts as portrait.
TutorialOverlay::CardLayout TutorialOverlay::cardLayoutFor(QSize window)
{
    if (window.width() > 900) {
        return CardLayout::wide;
    }
    return window.width() > window.height() ? CardLayout::landscape : CardLayout::portrait;
}

// Both _buildTooltip() and cardPosition() take the width from here, so the position is worked out
// for the card that is really shown.
int TutorialOverlay::cardWidth(CardLayout layout)
{
    switch (layout) {
    case CardLayout::wide: return 340;
    case CardLayout::landscape: return 200;
    case CardLayout::portrait: return 220;
    }
    return 220;
}

// Places the card beside its target, or in the middle of the window when there is none. The result
// is in overlay coordinates, and the clamping at the end applies to every layout.
QPoint TutorialOverlay::cardPosition(QSize window, const std::optional<QRect>& target, int cardHeight, int topInset,
                                     int bottomInset)
{
    const CardLayout layout = cardLayoutFor(window);
    const int W = window.width();
    const int H = window.height();
    const int w = cardWidth(layout);
    int left = 0;
    int top = 0;
    if (!target) {
        left = (W - w) / 2;
        top = (H - cardHeight) / 2;
    } else {
        const QRect& r = *target;
        // A target counts as big when both sides exceed 150, as the canvas usually does. A long
        // flat toolbar, say 1000 by 40, is not big.
        const bool big = r.width() > 150 && r.height() > 150;
        const int cx = r.left() + r.width() / 2;
        const int cy = r.top() + r.height() / 2;
        const int right = r.left() + r.width();
        const int bottom = r.top() + r.height();
        switch (layout) {
        case CardLayout::wide:
            if (big) {
                // There is seldom room beside a big target, so the card goes inside it unless the
                // left side is free. With a target starting at 280 the card sits at 296, inside;
                // with one starting at 400 it sits at 400 - 340 - 16 = 44, outside.
                top = r.top() + 16;
                left = r.left() > w + 16 ? r.left() - w - 16 : r.left() + 16;
            } else if (W - right > w + 16) {
                // The right side is tried first, then the left. In a window 1200 wide, a target 40
                // by 40 at (100, 300) ends at 140, so the card goes to left 156 and top 320 - 120
                // = 200.
                left = right + 16;
                top = cy - 120;
            } else if (r.left() > w + 16) {
                left = r.left() - w - 16;
                top = cy - 120;
            } else {
                // With no room on either side the card goes below the target if its height fits
                // there, otherwise above it, centred on the target and kept 16 from the sides.
                top = H - bottom > cardHeight + 16 ? bottom + 12 : r.top() - 12 - cardHeight;
                left = std::clamp(cx - w / 2, 16, std::max(16, W - w - 16));
            }
            break;
        case CardLayout::landscape:
            if (big) {
                left = W - w - 8;
                top = topInset + 8;
            } else {
                left = 8;
                top = cy - 60;
            }
            break;
        case CardLayout::portrait:
            left = (W - w) / 2;
            // Over a big target the card starts 200 above the bottom, and one taller than 196 is
            // moved up by the clamp below. For a small target it goes to the top.
            top = big ? H - 200 - bottomInset : topInset + 8;
            break;
        }
    }
    // The whole card stays inside the window, 4 from its top and bottom (past the insets) and 8 from
    // its sides. In a window too small for that the card keeps to the top left, where its buttons
    // stay usable.
    top = std::clamp(top, topInset + 4, std::max(topInset + 4, H - bottomInset - 4 - cardHeight));
    left = std::clamp(left, 8, std::max(8, W - w - 8));
    return {left, top};
}

// The target grown by kHoleMargin, or nothing while no target is measured. Painting and mask both
// start from this rectangle, so the visible hole and the clickable one stay aligned.
std::optional<QRect> TutorialOverlay::holeRect() const
{
    if (!m_targetRect) {
        return std::nullopt;
    }
    return m_targetRect->adjusted(-kHoleMargin, -kHoleMargin, kHoleMargin, kHoleMargin);
}

// The counts come from the start of the tutorial and not from the start of the step, so items
// added during earlier steps count too.
int TutorialOverlay::baseline(Counted counted) const
{
    switch (counted) {
    case Counted::nothing: return 0;
    case Counted::players: return m_initialPlayerCount;
    case Counted::routes: return m_initialRouteCount;
    case Counted::defenseShapes: return m_initialDefenseCount;
    case Counted::textLabels: return m_initialTextCount;
    }
    return 0;
}

// Runs the action once control is back in the event loop. With this object as the context, a
// pending action is dropped if the overlay is destroyed first.
void TutorialOverlay::afterFrame(std::function<void()> action)
{
    QTimer::singleShot(0, this, std::move(action));
}

void TutorialOverlay::start()
{
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
    // The counts are taken one turn later, together with the first measurement. Without a current
    // play they keep their initial values.
    afterFrame([this] {
        if (const std::optional<Play>& play = m_plays.currentPlay()) {
            m_initialPlayerCount = static_cast<int>(play->players.size());
            m_initialRouteCount = static_cast<int>(play->routes.size());
            m_initialTextCount = static_cast<int>(play->textLabels.size());
            m_initialDefenseCount = static_cast<int>(play->defenseShapes.size());
        }
        _updateTargetRect();
    });
}

// Advances one step, or finishes from the last one. The index changes first because everything
// called after it reads the current step, and the final check lets a step that is already
// fulfilled pass without further input.
void TutorialOverlay::next()
{
    if (m_finishing) {
        return;
    }
    if (m_currentStep >= kStepCount - 1) {
        finish();
        return;
    }
    ++m_currentStep;
    _onStepEnter(m_currentStep);
    _buildTooltip();
    _updateTargetRect();
    _checkAutoAdvance();
}

// Goes back one step without calling _onStepEnter(), so the tool in use stays as it is. The step's
// test is run here as well.
void TutorialOverlay::prev()
{
    if (m_finishing || m_currentStep == 0) {
        return;
    }
    --m_currentStep;
    _buildTooltip();
    _updateTargetRect();
    _checkAutoAdvance();
}

// Starts the closing fade, whichever way the tutorial ends. From here m_finishing blocks step
// changes, measuring and retries, and onFinish is called when the fade has run out.
void TutorialOverlay::finish()
{
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    m_options.retryTimer->stop();
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // The duration shrinks with the opacity reached, so closing during the opening fade takes no
    // longer than it should: at opacity 0.5 it lasts half of fadeMs.
    m_fade->setDuration(static_cast<int>(m_options.fadeMs * m_opacity));
    connect(m_fade, &QAbstractAnimation::finished, this, [this] {
        // Makes sure that the callback runs at most once.
        if (m_finished) {
            return;
        }
        m_finished = true;
        // The callback may remove this overlay.
        const std::function<void()> onFinish = m_onFinish;
        if (onFinish) {
            onFinish();
        }
    });
    m_fade->start();
}

void TutorialOverlay::_onStepEnter(int index)
{
    // The player selection step needs the select tool, because the step before it leaves the user
    // with the tool for adding players.
    if (index == 3) {
        m_plays.setTool(EditorTool::select);
    }
}

// Schedules a move to the next step when the current one is interactive and its test holds. It can
// be called as often as the provider changes, since m_advanceScheduledFor keeps a second move from
// being queued for the same step.
void TutorialOverlay::_checkAutoAdvance()
{
    if (m_finishing) {
        return;
    }
    const Step& step = m_steps.at(m_currentStep);
    if (step.mode != StepMode::interactive || !step.completionTest || m_advanceScheduledFor == m_currentStep) {
        return;
    }
    if (!step.completionTest(m_plays, baseline(step.counted))) {
        return;
    }
    const int index = m_currentStep;
    m_advanceScheduledFor = index;
    // The move waits for the next turn so that the card isn't rebuilt in the middle of the
    // provider's change signal. If the user has changed step by then, the index no longer matches
    // and nothing happens.
    afterFrame([this, index] {
        m_advanceScheduledFor = -1;
        if (m_currentStep == index) {
            next();
        }
    });
}

// Drops the old target at once, so the card is centred and the hole is gone until the new target
// is measured. Raising the generation and stopping the timer cancels whatever was still under way.
void TutorialOverlay::_updateTargetRect()
{
    const int generation = ++m_measureGeneration;
    m_options.retryTimer->stop();
    m_targetRect.reset();
    m_passRects.clear();
    updateMask();
    placeCard();
    update();
    const std::optional<TutorialKeys::Anchor> target = m_steps.at(m_currentStep).target;
    if (!target) {
        return;
    }
    const TutorialKeys::Anchor anchor = *target;
    // The first turn scrolls the control into view and the second measures it, since its position
    // is right only after the scrolling has taken effect.
    afterFrame([this, anchor, generation] {
        if (m_measureGeneration != generation) {
            return;
        }
        bringIntoView(anchor);
        afterFrame([this, anchor, generation] { _measureAndSetTarget(anchor, generation); });
    });
}

// Scrolls the nearest enclosing scroll area; a view outside any scroll area is left where it is.
void TutorialOverlay::bringIntoView(TutorialKeys::Anchor anchor)
{
    QWidget* view = m_keys ? m_keys->view(anchor) : nullptr;
    if (view == nullptr) {
        return;
    }
    for (QWidget* parent = view->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            // Half the spare height as the margin brings the view to the middle where the scroll
            // range allows it: a viewport of 600 and a view of 40 give 280. A view taller than the
            // viewport gets 0.
            scroll->ensureWidgetVisible(view, 0, std::max(0, (scroll->viewport()->height() - view->height()) / 2));
            return;
        }
    }
}

// Sets the target once the view is shown, has a size and isn't fully clipped by its parents; until
// then it hands over to _retryFindTarget().
void TutorialOverlay::_measureAndSetTarget(TutorialKeys::Anchor anchor, int generation)
{
    if (m_measureGeneration != generation || m_finishing) {
        return;
    }
    QWidget* view = m_keys ? m_keys->view(anchor) : nullptr;
    if (view == nullptr || !view->isVisible() || view->width() <= 0 || view->height() <= 0) {
        _retryFindTarget(anchor, generation);
        return;
    }
    const QRect shown = visibleRectOf(view);
    if (shown.isEmpty()) {
        _retryFindTarget(anchor, generation);
        return;
    }
    m_targetRect = shown;
    _measurePassRects();
    updateMask();
    placeCard();
    update();
}

// Clips the view to each parent in turn on the way up to the overlay's parent, moving the
// rectangle into that parent's coordinates at each level. A control half scrolled away therefore
// yields its visible half, and a view that isn't below the overlay's parent yields an empty
// rectangle.
QRect TutorialOverlay::visibleRectOf(const QWidget* view) const
{
    const QWidget* top = parentWidget() != nullptr ? parentWidget() : window();
    QRect shown = view->rect();
    const QWidget* at = view;
    for (; at != nullptr && at != top; at = at->parentWidget()) {
        shown = shown.intersected(at->rect()).translated(at->pos());
    }
    if (at == nullptr) {
        return {};
    }
    shown = shown.intersected(top->rect());
    return parentWidget() != nullptr ? shown.translated(-pos()) : shown;
}

// Collects the further areas that stay usable during the step, such as the options panel while
// drawing a route. A missing or hidden one is skipped without a retry, as the step works without
// it.
void TutorialOverlay::_measurePassRects()
{
    m_passRects.clear();
    for (const TutorialKeys::Anchor anchor : m_steps.at(m_currentStep).alsoThrough) {
        const QWidget* view = m_keys ? m_keys->view(anchor) : nullptr;
        if (view == nullptr || !view->isVisible()) {
            continue;
        }
        const QRect shown = visibleRectOf(view);
        if (!shown.isEmpty()) {
            m_passRects.append(shown.adjusted(-kPassMargin, -kPassMargin, kPassMargin, kPassMargin));
        }
    }
}

// Measures again after a key has moved. A toolbar that rebuilds its controls moves several keys in
// a row, and the flag merges these into one measurement. The old hole stays in place meanwhile, so
// it doesn't flicker.
void TutorialOverlay::_remeasureSoon()
{
    if (m_remeasureScheduled || m_finishing) {
        return;
    }
    m_remeasureScheduled = true;
    const int generation = m_measureGeneration;
    // Two turns, as for a new step: the new controls are laid out on the first.
    afterFrame([this, generation] {
        afterFrame([this, generation] {
            m_remeasureScheduled = false;
            const std::optional<TutorialKeys::Anchor> target = m_steps.at(m_currentStep).target;
            // If the step has changed since, the generation differs and the new step's own
            // measurement takes over.
            if (m_measureGeneration == generation && target) {
                _measureAndSetTarget(*target, generation);
            }
        });
    });
}

void TutorialOverlay::_retryFindTarget(TutorialKeys::Anchor anchor, int generation)
{
    if (m_measureGeneration != generation || m_finishing) {
        return;
    }
    // Scrolling is repeated on each attempt, because the view may have been created or laid out
    // since the last one. The attempts end when the view is found, the step changes or the
    // tutorial finishes.
    m_options.retryTimer->start(kRetryMs, [this, anchor, generation] {
        if (m_measureGeneration != generation || m_finishing) {
            return;
        }
        bringIntoView(anchor);
        afterFrame([this, anchor, generation] { _measureAndSetTarget(anchor, generation); });
    });
}

void TutorialOverlay::_buildTooltip()
{
    delete m_card;
    const Step& step = m_steps.at(m_currentStep);
    const CardLayout layout = cardLayoutFor(size());
    const bool wide = layout == CardLayout::wide;
    const int width = cardWidth(layout);
    const int margin = wide ? 20 : 10;

    auto* card = new TutorialCardFrame(this);
    card->setObjectName(u"tutorialCard"_s);
    card->setFixedWidth(width);
    auto* column = new QVBoxLayout(card);
    // The extra 3 makes up for the inset at which TutorialCardFrame paints its box.
    column->setContentsMargins(margin + 3, margin + 3, margin + 3, margin + 3);
    column->setSpacing(wide ? 10 : 6);

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(wide ? 17 : 13);
    auto* title = new QLabel(step.title, card);
    title->setObjectName(u"tutorialTitle"_s);
    title->setFont(titleFont);
    title->setWordWrap(true);
    const AppColorRoles::Tutorial& colors = AppTheme::of(this).roles.tutorial;
    title->setStyleSheet(textColorSheet(colors.title));
    if (wide) {
        column->addWidget(tutorialIconCircle(step.iconName, step.accent, 44, 22, card), 0, Qt::AlignHCenter);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
    } else {
        auto* header = new QHBoxLayout();
        header->setSpacing(8);
        header->addWidget(tutorialIconCircle(step.iconName, step.accent, 28, 16, card), 0, Qt::AlignVCenter);
        header->addWidget(title, 1);
        column->addLayout(header);
    }

    QFont bodyFont = font();
    bodyFont.setPixelSize(wide ? 13 : 11);
    auto* body = new QLabel(card);
    body->setObjectName(u"tutorialBody"_s);
    body->setFont(bodyFont);
    body->setStyleSheet(textColorSheet(colors.body));
    if (wide) {
        body->setText(step.body);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignHCenter);
    } else {
        // The text must be cut to the width inside the margins: 220 - 2 * 13 = 194 in portrait and
        // 200 - 26 = 174 in landscape. The full text remains available as the tooltip.
        const int innerWidth = width - 2 * (margin + 3);
        body->setText(tutorialElidedLines(step.body, bodyFont, innerWidth, layout == CardLayout::landscape ? 4 : 6));
        body->setToolTip(step.body);
    }
    column->addWidget(body);

    auto* progress = new LinearProgressIndicator(card);
    progress->setObjectName(u"tutorialProgress"_s);
    // The cast keeps this from being an integer division, which would give 0 until the last step.
    // The step shown counts as reached, so the bar is full on the last one.
    progress->setValue(static_cast<qreal>(m_currentStep + 1) / kStepCount);
    progress->setFixedHeight(3);
    progress->setColor(colors.action);
    column->addWidget(progress);

    QFont smallFont = font();
    smallFont.setPixelSize(11);
    auto* counter = new QLabel(QString::number(m_currentStep + 1) + u" / "_s + QString::number(kStepCount), card);
    counter->setObjectName(u"tutorialCounter"_s);
    counter->setFont(smallFont);
    counter->setStyleSheet(textColorSheet(colors.mutedText));
    column->addWidget(counter);

    if (step.mode == StepMode::interactive) {
        auto* chip = new QLabel(card);
        chip->setObjectName(u"tutorialHint"_s);
        chip->setFont(smallFont);
        chip->setText(wide ? u"Try it now — click the highlighted area"_s : u"Tap the highlighted area"_s);
        chip->setStyleSheet(u"color: %1; background: rgba(%2,%3,%4,0.18); border-radius: 8px; padding: 3px 6px;"_s
                                .arg(colors.hintText.name())
                                .arg(colors.action.red())
                                .arg(colors.action.green())
                                .arg(colors.action.blue()));
        auto* chipRow = new QHBoxLayout();
        chipRow->setSpacing(4);
        chipRow->addWidget(tutorialIconCircle(u"touch_app"_s, colors.action, 18, 14, card));
        chipRow->addWidget(chip, 1);
        column->addLayout(chipRow);
    }

    // A step that completes through its test has no Back or Next, and the user moves on by doing
    // what it asks. Steps without a test need the buttons, even when they are interactive.
    if (step.mode == StepMode::blocking || !step.completionTest) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        if (m_currentStep == 0) {
            row->addSpacing(40);
        } else {
            auto* back = new AppButton(u"Back"_s, AppButton::Variant::text, card);
            back->setObjectName(u"tutorialBack"_s);
            back->setCustomColors(Qt::transparent, colors.backText);
            connect(back, &QAbstractButton::clicked, this, &TutorialOverlay::prev);
            row->addWidget(back);
        }
        row->addStretch(1);
        const bool last = m_currentStep == kStepCount - 1;
        auto* forward = new AppButton(last ? u"Get Started"_s : u"Next"_s, AppButton::Variant::filled, card);
        forward->setObjectName(u"tutorialNext"_s);
        forward->setCustomColors(last ? colors.finish : colors.action, colors.onAction);
        connect(forward, &QAbstractButton::clicked, this, &TutorialOverlay::next);
        row->addWidget(forward);
        column->addLayout(row);
    }

    auto* skip = new AppButton(u"Skip tutorial"_s, AppButton::Variant::text, card);
    skip->setObjectName(u"tutorialSkip"_s);
    skip->setCustomColors(Qt::transparent, colors.mutedText);
    connect(skip, &QAbstractButton::clicked, this, &TutorialOverlay::finish);
    column->addWidget(skip, 0, Qt::AlignHCenter);

    // The card is a child widget, so the opacity set in paintEvent() doesn't reach it and it needs
    // an effect of its own. Starting from m_opacity keeps a card built during a fade in step with
    // the dimming.
    auto* effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(m_opacity);
    card->setGraphicsEffect(effect);
    m_card = card;
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    card->show();
    placeCard();
}

// Sizes the card for its text and moves it to the place that suits the current target. Call it
// after any change to the card, the target or the window size; it updates the mask too, because
// the card's rectangle is part of it.
void TutorialOverlay::placeCard()
{
    if (m_card == nullptr) {
        return;
    }
    // The wrapped texts need the height their width gives them.
    QLayout* layout = m_card->layout();
    const int width = m_card->width();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    m_card->resize(width, height);
    m_card->move(cardPosition(size(), m_targetRect, height));
    updateMask();
}

// Shapes the widget so that the pointer reaches the designer through the hole during interactive
// steps. In blocking steps, or with no target, the region stays empty and the mask is removed, so
// the overlay covers everything even where a hole is painted.
void TutorialOverlay::updateMask()
{
    const std::optional<QRect> hole = holeRect();
    const Step& step = m_steps.at(m_currentStep);
    QRegion region;
    if (hole && step.mode == StepMode::interactive) {
        // The hole lets the pointer through to the designer; the card above it still answers.
        region = QRegion(rect());
        // The opening is 3 smaller than the painted hole on each side, so that the inner half of
        // the 2.5 wide frame, which is centred on the edge, isn't cut off.
        region -= QRegion(hole->adjusted(3, 3, -3, -3), QRegion::Rectangle);
        for (const QRect& pass : m_passRects) {
            region -= QRegion(pass, QRegion::Rectangle);
        }
        if (m_card != nullptr) {
            region += m_card->geometry();
        }
    }
    // Without a mask mask() returns an empty region, so this also covers the blocking steps and
    // saves repainting the whole designer for nothing.
    if (region == mask()) {
        return;
    }
    if (region.isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
    // What lay under the old mask is painted afresh, so that no dimmed pixels stay in the hole: a
    // parent's update does not reach children that paint themselves opaquely.
    if (QWidget* parent = parentWidget()) {
        parent->update();
        const QList<QWidget*> beneath = parent->findChildren<QWidget*>();
        for (QWidget* widget : beneath) {
            // The overlay and its own children are left out; they aren't beneath the mask.
            if (widget != this && !isAncestorOf(widget) && widget->isVisible()) {
                widget->update();
            }
        }
    }
}

// Called for each value of the fade; the dimming and the card have to be changed separately.
void TutorialOverlay::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    if (m_card != nullptr) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect())) {
            effect->setOpacity(opacity);
        }
    }
    update();
}

void TutorialOverlay::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath dim;
    dim.addRect(rect());
    const std::optional<QRect> hole = holeRect();
    QPainterPath holePath;
    if (hole) {
        holePath.addRoundedRect(QRectF(*hole), kTutorialHoleRadius, kTutorialHoleRadius);
        for (const QRect& pass : m_passRects) {
            QPainterPath passPath;
            passPath.addRoundedRect(QRectF(pass), kTutorialHoleRadius / 2.0, kTutorialHoleRadius / 2.0);
            // Uniting the areas first gives one outline around them where they overlap, instead of
            // frames crossing each other.
            holePath = holePath.united(passPath);
        }
        // The hole is left unpainted rather than painted clear, so the designer below shows
        // through at full brightness.
        dim = dim.subtracted(holePath);
    }
    QColor dimColor = AppTheme::of(this).colors.scrim;
    dimColor.setAlphaF(kTutorialDimOpacity);
    painter.fillPath(dim, dimColor);
    if (hole) {
        QColor frame = AppTheme::of(this).roles.tutorial.holeFrame;
        frame.setAlphaF(0.6);
        painter.setPen(QPen(frame, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(holePath);
    }
}

void TutorialOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize now = size();
    const bool remeasure = m_lastSize && std::abs(now.width() - m_lastSize->width()) > kRemeasureWidthChange;
    // The first resize has no earlier size to compare with and therefore builds the card. Later
    // the card is rebuilt just when the layout changes, because its width, fonts and text cut
    // depend on it; otherwise moving it is enough.
    const bool layoutChanged = !m_lastSize || cardLayoutFor(*m_lastSize) != cardLayoutFor(now);
    m_lastSize = now;
    if (layoutChanged) {
        _buildTooltip();
    } else {
        placeCard();
    }
    if (remeasure) {
        // The measurement is put off by a turn so that the designer's own layout can follow the
        // new width first.
        afterFrame([this] { _updateTargetRect(); });
    }
}

void TutorialOverlay::mousePressEvent(QMouseEvent* event)
{
    // QWidget ignores mouse events by default, which would pass them on to the parent. Accepting
    // them keeps clicks on the dimmed area away from the designer; clicks in a masked hole don't
    // arrive here at all.
    event->accept();
}

void TutorialOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TutorialOverlay::wheelEvent(QWheelEvent* event)
{
    // Keeps the wheel from reaching the parent, so what lies beneath doesn't move away from the
    // measured hole.
    event->accept();
}
