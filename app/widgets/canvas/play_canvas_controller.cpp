/*
 * Turns recognised pointer gestures into editing calls on the provider. A press fixes a target,
 * either one element view or the canvas, and the tap, long press or drag that follows goes to that
 * target. View gestures come back through the element callbacks with a kind and an identifier,
 * while canvas gestures are resolved by hit tests on the open play. Hit tests mostly take pixels,
 * whereas the provider is given points normalised to the canvas size. Views are looked up again by
 * identifier at each step, because any provider call may have marked them stale.
 */
#include "play_canvas_controller.h"

#include <app/providers/play_provider.h>
#include <app/render/canvas_hit_test.h>
#include <app/render/stroke_axis_snap.h>

#include <QLineF>

// Both callback sets are built while members are still being initialised. This works because their
// lambdas store just `this` and read no member until a gesture arrives.
PlayCanvasController::PlayCanvasController(PlayProvider& provider, const platform::Clock& clock,
                                           std::unique_ptr<TimerSource> longPressTimer, int longPressMs)
    : m_provider(provider),
      m_clock(clock),
      m_elements(clock, elementCallbacks()),
      m_recognizer(std::move(longPressTimer), longPressMs, recognizerHandlers())
{
}

PlayCanvasController::~PlayCanvasController() = default;

// Binds the recognizer to this object's address, so the controller must stay where it was built.
// The designated initialisers have to follow the declaration order of Handlers. `longPress` is the
// one handler whose result goes back to the recognizer: true means the press has been used up.
CanvasGestureRecognizer::Handlers PlayCanvasController::recognizerHandlers()
{
    return {.down = [this](QPointF p) { onDown(p); },
            .tap = [this](QPointF p, Qt::KeyboardModifiers m) { onTap(p, m); },
            .longPress = [this](QPointF p) { return onLongPress(p); },
            .secondaryTap = [this](QPointF p) { secondaryTap(p); },
            .dragStart = [this](QPointF p) { onDragStart(p); },
            .dragUpdate = [this](QPointF p) { onDragUpdate(p); },
            .dragEnd = [this] { onDragEnd(); },
            .hover = [this](QPointF p) { hover(p); }};
}

PlayCanvasElements::Callbacks PlayCanvasController::elementCallbacks()
{
    // A view reports a tap without keyboard modifiers, so the callback adds those that onTap()
    // parked in m_tapModifiers.
    return {.tap = [this](Kind kind, const QString& id) { elementTap(kind, id, m_tapModifiers); },
            .longPress = [this](Kind kind, const QString& id) { elementLongPress(kind, id); },
            .playerDoubleTap = [this](const QString& id) { elementDoubleTap(id); },
            .dragUpdate = [this](Kind kind, const QString& id, QPointF q) { elementDragUpdate(kind, id, q); },
            .dragEnd = [this](Kind, const QString&) { elementDragEnd(); }};
}

void PlayCanvasController::setCanvasSize(QSizeF size)
{
    // An unchanged size leaves the views alone; a new one makes them stale, since each view holds
    // the canvas width and height in its inputs.
    if (size != m_canvas) {
        m_canvas = size;
        m_stale = true;
    }
}

const PlayCanvasElements& PlayCanvasController::elements()
{
    if (m_stale) {
        // Cleared before the sync, so that an invalidation raised while it runs is kept for the
        // next call instead of being overwritten.
        m_stale = false;
        // The drawing mode is copied into every view's inputs here, so a change of tool needs an
        // invalidate() just as a change of the play does.
        m_elements.sync(m_provider, m_canvas, isRouteDrawingMode());
    }
    return m_elements;
}

bool PlayCanvasController::hasPlay() const
{
    return m_provider.currentPlay().has_value();
}

bool PlayCanvasController::isFormation() const
{
    // hasPlay() must come first: the optional is dereferenced right after it.
    return hasPlay() && CanvasHitTest::isFormation(*m_provider.currentPlay());
}

bool PlayCanvasController::isRouteDrawingMode() const
{
    return hasPlay() && !isFormation() && m_provider.currentTool() == EditorTool::drawRoute;
}

// Maps a pixel to fractions of the canvas: on a 400 x 200 canvas, (100, 50) becomes (0.25, 0.25).
// The canvas must not be empty, as this divides by its sides. Nothing is clamped, so x = -40 gives
// -0.1; strokes and rectangles that may leave the canvas use StrokeAxisSnap::clampedNormalised
// instead.
QPointF PlayCanvasController::normalised(QPointF pixel) const
{
    return QPointF(pixel.x() / m_canvas.width(), pixel.y() / m_canvas.height());
}

// ---- Pointer input ----

void PlayCanvasController::pointerPress(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // An empty canvas is refused along with a missing play because later steps divide by its
    // sides.
    if (!hasPlay() || m_canvas.isEmpty()) {
        return;
    }
    m_recognizer.press(position, button, modifiers);
}

void PlayCanvasController::pointerMove(QPointF position, Qt::MouseButtons buttons)
{
    if (!hasPlay() || m_canvas.isEmpty()) {
        // A gesture whose play went away ends here.
        m_recognizer.cancel();
        return;
    }
    m_recognizer.move(position, buttons);
}

void PlayCanvasController::pointerRelease(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (!hasPlay() || m_canvas.isEmpty()) {
        m_recognizer.cancel();
        return;
    }
    m_recognizer.release(position, button, modifiers);
}

void PlayCanvasController::pointerCancel()
{
    m_recognizer.cancel();
}

// Finds the target's view afresh, rebuilding stale views first, instead of keeping a pointer from
// the press that a rebuild could leave dangling. Returns null for the canvas and for an element
// that has left the play, so callers must check.
PlayElementView* PlayCanvasController::targetView()
{
    if (m_target.isCanvas) {
        return nullptr;
    }
    return elements().find(m_target.kind, m_target.id);
}

// Settles the owner of the whole gesture at press time; later moves over other elements do not
// change it. The press position is remembered just for canvas presses, which keeps presses on
// elements out of the double-tap test.
void PlayCanvasController::onDown(QPointF position)
{
    m_target = Target{};
    if (!isRouteDrawingMode()) {
        if (const auto found = elements().viewAt(position)) {
            m_target = Target{false, found->kind, found->id};
            return;
        }
    }
    tapDown(position);
}

void PlayCanvasController::onTap(QPointF, Qt::KeyboardModifiers modifiers)
{
    if (m_target.isCanvas) {
        tap();
        return;
    }
    if (PlayElementView* view = targetView()) {
        // Set for the duration of view->tap() and cleared afterwards, so that Shift from this tap
        // cannot leak into a later callback.
        m_tapModifiers = modifiers;
        view->tap();
        m_tapModifiers = Qt::NoModifier;
    }
}

bool PlayCanvasController::onLongPress(QPointF)
{
    if (m_target.isCanvas) {
        // The canvas has no long press: the press may still end as a tap or become a drag.
        return false;
    }
    if (PlayElementView* view = targetView()) {
        view->longPress();
    }
    // The press counts as used even when the view has vanished, so it does not go on to act as a
    // tap on something that is gone.
    return true;
}

void PlayCanvasController::onDragStart(QPointF position)
{
    if (m_target.isCanvas) {
        panStart(position);
    } else if (PlayElementView* view = targetView()) {
        view->dragStart(position);
    }
}

void PlayCanvasController::onDragUpdate(QPointF position)
{
    if (m_target.isCanvas) {
        panUpdate(position);
    } else if (PlayElementView* view = targetView()) {
        view->dragUpdate(position);
    }
}

void PlayCanvasController::onDragEnd()
{
    if (m_target.isCanvas) {
        panEnd();
        return;
    }
    // The isDragging() test also covers a view that exists but was never told of a drag start, for
    // example one created during the gesture.
    if (PlayElementView* view = targetView(); view != nullptr && view->isDragging()) {
        view->dragEnd();
    } else {
        // The element left the play during the drag: the group drag still ends.
        elementDragEnd();
    }
}

// ---- The canvas' gesture handlers ----

void PlayCanvasController::tapDown(QPointF pixel)
{
    m_lastTapDownPosition = pixel;
}

// Acts at the position of the press, not of the release. With a first tap at 1000 ms, a second at
// 1300 ms still makes a pair and one at 1301 ms does not; a distance of exactly 30 px is already
// too far.
void PlayCanvasController::tap()
{
    if (!m_lastTapDownPosition || !hasPlay()) {
        return;
    }
    const QPointF t = *m_lastTapDownPosition;
    const qint64 now = m_clock.monotonicMs();
    if (!isFormation() && m_lastTapTime && m_lastTapPosition && now - *m_lastTapTime <= kDoubleTapMs
        && QLineF(t, *m_lastTapPosition).length() < kDoubleTapDistancePx) {
        if (const auto hit = CanvasHitTest::segmentPick(m_provider.currentPlay()->routes, t, m_canvas)) {
            // Forgetting the first tap makes a third quick tap start a new pair. When no segment
            // is near, the memory is kept and the tap goes on as an ordinary one, which may itself
            // be the first half of the next pair.
            m_lastTapTime.reset();
            m_lastTapPosition.reset();
            m_provider.selectSegment(hit->id, hit->segmentIndex, normalised(t));
            return;
        }
    }
    m_lastTapTime = now;
    m_lastTapPosition = t;
    handleTap(t);
}

void PlayCanvasController::handleTap(QPointF pixel)
{
    // Shading is ended whatever the tool. The play is checked again afterwards because it is
    // dereferenced further down.
    m_provider.clearShading();
    if (!hasPlay()) {
        return;
    }
    const QPointF p = normalised(pixel);
    switch (m_provider.currentTool()) {
    case EditorTool::select:
        elementPick(pixel, p);
        return;
    case EditorTool::addPlayer:
        m_provider.addPlayer(p);
        return;
    case EditorTool::drawRoute:
        // Strokes come from drags, so a tap with this tool adds nothing.
        return;
    case EditorTool::addText:
        if (m_textRequest) {
            m_textRequest(p);
        }
        // The tool goes back to select as soon as the handler returns, and also when no handler is
        // set.
        m_provider.setTool(EditorTool::select);
        return;
    case EditorTool::addDefense:
        // A formation takes no defense shapes; the tap is ignored there and the tool stays as it
        // was.
        if (!isFormation()) {
            m_provider.addDefenseShape(p);
            m_provider.setTool(EditorTool::select);
        }
        return;
    case EditorTool::eraser:
        eraserPick(pixel);
        return;
    }
}

// Takes the same spot twice: pixels for the hit test and the normalised point for the provider,
// which receives it with segment and route selections. A tap on nothing clears the selection.
void PlayCanvasController::elementPick(QPointF pixel, QPointF point)
{
    using HitKind = CanvasHitTest::Kind;
    const std::optional<CanvasHitTest::Hit> hit = CanvasHitTest::elementPick(*m_provider.currentPlay(), pixel, m_canvas);
    if (!hit) {
        m_provider.clearSelection();
        return;
    }
    switch (hit->kind) {
    case HitKind::player:
        m_provider.selectPlayer(hit->id);
        return;
    case HitKind::segment:
        m_provider.selectSegment(hit->id, hit->segmentIndex, point);
        return;
    case HitKind::routePoint:
        m_provider.selectRoute(hit->id, point);
        return;
    case HitKind::text:
        m_provider.selectText(hit->id);
        return;
    case HitKind::defense:
        m_provider.selectDefense(hit->id);
        return;
    }
}

void PlayCanvasController::eraserPick(QPointF pixel)
{
    using HitKind = CanvasHitTest::Kind;
    const std::optional<CanvasHitTest::Hit> hit = CanvasHitTest::eraserPick(*m_provider.currentPlay(), pixel, m_canvas);
    if (!hit) {
        return;
    }
    switch (hit->kind) {
    case HitKind::player:
        m_provider.deletePlayer(hit->id);
        return;
    case HitKind::segment:
    // Hitting a segment or a route point removes the whole route, not just that part.
    case HitKind::routePoint:
        m_provider.deleteRoute(hit->id);
        return;
    case HitKind::text:
        m_provider.deleteText(hit->id);
        return;
    case HitKind::defense:
        m_provider.deleteDefenseShape(hit->id);
        return;
    }
}

// Selects a route segment whatever the current tool. The pick works on the normalised point,
// unlike the left-button picks, and a miss leaves the selection as it is.
void PlayCanvasController::secondaryTap(QPointF pixel)
{
    if (!hasPlay() || isFormation() || m_canvas.isEmpty()) {
        return;
    }
    const QPointF p = normalised(pixel);
    if (const auto hit = CanvasHitTest::secondarySegmentPick(m_provider.currentPlay()->routes, p)) {
        m_provider.selectSegment(hit->id, hit->segmentIndex, p);
    }
}

void PlayCanvasController::panStart(QPointF pixel)
{
    if (!hasPlay()) {
        return;
    }
    const QPointF p = normalised(pixel);
    if (m_provider.currentTool() == EditorTool::select) {
        // The old selection goes first, so the rectangle starts from nothing selected.
        m_provider.clearSelection();
        m_provider.startBoxSelection(p);
    } else if (isRouteDrawingMode() && !m_provider.isDrawing()) {
        m_provider.startDrawing(p);
    }
}

// Feeds the rectangle or the stroke. Freehand stores every point; straight mode moves a cursor
// snapped against the last corner and stores a new corner once the cursor is at least kCornerStep
// away. Clamping keeps a drag that leaves the canvas on its edge.
void PlayCanvasController::panUpdate(QPointF pixel)
{
    const QPointF q = StrokeAxisSnap::clampedNormalised(pixel, m_canvas.width(), m_canvas.height());
    if (m_provider.isBoxSelecting()) {
        m_provider.updateBoxSelection(q);
        return;
    }
    if (!isRouteDrawingMode() || !m_provider.isDrawing()) {
        return;
    }
    if (m_provider.selectedDrawMode() == DrawMode::freehand) {
        m_provider.addDrawingPoint(q);
        return;
    }
    const QList<QPointF>& points = m_provider.drawingPoints();
    if (points.isEmpty()) {
        m_provider.addDrawingPoint(q);
        return;
    }
    // Copied by value, because addDrawingPoint() below may change the list it comes from.
    const QPointF last = points.constLast();
    const QPointF c = StrokeAxisSnap::snap(q, last);
    m_provider.updateCursorPosition(c);
    if (StrokeAxisSnap::distance(c, last) >= StrokeAxisSnap::kCornerStep) {
        m_provider.addDrawingPoint(c);
    }
}

// Closes the rectangle or the stroke. In straight mode the cursor may lie beyond the last stored
// corner, so it is snapped once more and stored if it is at least kFinalCornerStep away; otherwise
// that tail is dropped. This must happen before the cursor is cleared and the stroke confirmed.
void PlayCanvasController::panEnd()
{
    if (m_provider.isBoxSelecting()) {
        m_provider.endBoxSelection();
        return;
    }
    const bool drawing = isRouteDrawingMode() && m_provider.isDrawing();
    if (drawing && m_provider.selectedDrawMode() == DrawMode::straight && m_provider.cursorPosition()
        && !m_provider.drawingPoints().isEmpty()) {
        const QPointF last = m_provider.drawingPoints().constLast();
        const QPointF c = StrokeAxisSnap::snap(*m_provider.cursorPosition(), last);
        if (StrokeAxisSnap::distance(c, last) >= StrokeAxisSnap::kFinalCornerStep) {
            m_provider.addDrawingPoint(c);
        }
    }
    m_provider.updateCursorPosition(std::nullopt);
    if (drawing) {
        m_provider.confirmDrawing();
    }
}

void PlayCanvasController::hover(QPointF pixel)
{
    // A preview point makes sense only while a stroke is open; clamping needs a canvas with an
    // area.
    if (!isRouteDrawingMode() || !m_provider.isDrawing() || m_canvas.isEmpty()) {
        return;
    }
    m_provider.updatePreviewPoint(StrokeAxisSnap::clampedNormalised(pixel, m_canvas.width(), m_canvas.height()));
}

// ---- The element views' gestures ----

void PlayCanvasController::elementTap(Kind kind, const QString& id, Qt::KeyboardModifiers modifiers)
{
    m_provider.clearShading();
    const EditorTool tool = m_provider.currentTool();
    if (tool == EditorTool::eraser) {
        switch (kind) {
        case Kind::player:
            m_provider.deletePlayer(id);
            return;
        case Kind::text:
            m_provider.deleteText(id);
            return;
        case Kind::defense:
            m_provider.deleteDefenseShape(id);
            return;
        }
    }
    // Shift extends the selection with the select tool alone; with other tools it is ignored and
    // the element is selected by itself.
    if (tool == EditorTool::select && modifiers.testFlag(Qt::ShiftModifier)) {
        toggle(kind, id);
        return;
    }
    switch (kind) {
    case Kind::player:
        m_provider.selectPlayer(id);
        return;
    case Kind::text:
        m_provider.selectText(id);
        return;
    case Kind::defense:
        m_provider.selectDefense(id);
        return;
    }
}

void PlayCanvasController::elementLongPress(Kind kind, const QString& id)
{
    toggle(kind, id);
}

void PlayCanvasController::toggle(Kind kind, const QString& id)
{
    switch (kind) {
    case Kind::player:
        m_provider.togglePlayerSelection(id);
        return;
    case Kind::text:
        m_provider.toggleTextSelection(id);
        return;
    case Kind::defense:
        m_provider.toggleDefenseSelection(id);
        return;
    }
}

void PlayCanvasController::elementDoubleTap(const QString& playerId)
{
    m_provider.startShadingPlayer(playerId);
}

std::optional<QPointF> PlayCanvasController::elementPosition(Kind kind, const QString& id) const
{
    const std::optional<Play>& play = m_provider.currentPlay();
    if (!play) {
        return std::nullopt;
    }
    // One search serves the three lists, whose items all have an `id` and a `position`. An unknown
    // identifier gives an empty result.
    const auto find = [&id](const auto& items) -> std::optional<QPointF> {
        for (const auto& item : items) {
            if (item.id == id) {
                return item.position;
            }
        }
        return std::nullopt;
    };
    switch (kind) {
    case Kind::player:
        return find(play->players);
    case Kind::text:
        return find(play->textLabels);
    case Kind::defense:
        return find(play->defenseShapes);
    }
    return std::nullopt;
}

// Moves the whole multi-selection when the dragged element belongs to it, otherwise just that
// element.
void PlayCanvasController::elementDragUpdate(Kind kind, const QString& id, QPointF proposed)
{
    bool inSet = false;
    switch (kind) {
    case Kind::player:
        inSet = m_provider.isPlayerMultiSelected(id);
        break;
    case Kind::text:
        inSet = m_provider.isTextMultiSelected(id);
        break;
    case Kind::defense:
        inSet = m_provider.isDefenseMultiSelected(id);
        break;
    }
    if (inSet && m_provider.hasMultiSelection()) {
        if (!m_provider.isGroupDragging()) {
            const std::optional<QPointF> current = elementPosition(kind, id);
            if (!current) {
                return;
            }
            // The group drag opens at the element's present position, not the proposed one. For an
            // element at x = 0.50 dragged to 0.55, the provider gets 0.50 as the start and then
            // 0.55 as the first update, so the first step is not lost.
            m_provider.startGroupDrag(*current);
        }
        m_provider.updateGroupDrag(proposed);
        return;
    }
    switch (kind) {
    case Kind::player:
        m_provider.updatePlayerPosition(id, proposed);
        return;
    case Kind::text:
        m_provider.updateTextPosition(id, proposed);
        return;
    case Kind::defense:
        m_provider.updateDefensePosition(id, proposed);
        return;
    }
}

// Single-element drags have nothing to close. The check also lets onDragEnd() call this when the
// view is gone.
void PlayCanvasController::elementDragEnd()
{
    if (m_provider.isGroupDragging()) {
        m_provider.endGroupDrag();
    }
}
