/*
 * Turns the canvas's gestures into calls to the callbacks in the view's inputs. A drag remembers
 * where the pointer took hold, proposes positions from that and forgets it at the end; the element
 * itself is not moved here.
 */
#include "play_element_view.h"

#include <app/render/play_render_style.h>

#include <algorithm>

void PlayElementView::call(const std::function<void()>* callback)
{
    // An empty std::function would throw when called, so both the pointer and its target are
    // checked.
    if (callback != nullptr && *callback) {
        (*callback)();
    }
}

void PlayElementView::tap()
{
    if (!ignoresPointer()) {
        call(common().onTap);
    }
}

void PlayElementView::longPress()
{
    if (!ignoresPointer()) {
        call(common().onLongPress);
    }
}

void PlayElementView::dragStart(QPointF pointer)
{
    if (ignoresPointer()) {
        return;
    }
    m_dragging = true;
    m_dragOrigin = layoutBox().topLeft();
    // Keeps the anchor from jumping to the pointer. With the anchor at (100, 50) and a grab at
    // (110, 55), a pointer at (210, 105) on a 400 x 200 canvas proposes (0.5, 0.5).
    m_grabOffset = pointer - dragAnchor();
}

void PlayElementView::dragUpdate(QPointF pointer)
{
    const Common inputs = common();
    if (!m_dragging || inputs.canvasWidth <= 0.0 || inputs.canvasHeight <= 0.0) {
        return;
    }
    const QPointF anchor = pointer - m_grabOffset;
    const QPointF proposed(std::clamp(anchor.x() / inputs.canvasWidth, 0.0, 1.0),
                           std::clamp(anchor.y() / inputs.canvasHeight, 0.0, 1.0));
    if (inputs.onDragUpdate != nullptr && *inputs.onDragUpdate) {
        (*inputs.onDragUpdate)(proposed);
    }
}

void PlayElementView::dragEnd()
{
    if (!m_dragging) {
        return;
    }
    // Cleared before the callback, which therefore already sees isDragging() false.
    m_dragging = false;
    m_dragOrigin = QPointF();
    m_grabOffset = QPointF();
    call(common().onDragEnd);
}

std::optional<QRgb> PlayElementView::highlightColor(bool isSelected, bool isMultiSelected)
{
    if (isSelected) {
        return kSelectionYellow;
    }
    if (isMultiSelected) {
        return kMultiSelectionGreen;
    }
    return std::nullopt;
}

BoxShadow PlayElementView::selectionGlow(QRgb highlight)
{
    return BoxShadow{colorAtOpacity(highlight, 0.5), QPointF(), 8.0, 2.0};
}
