#pragma once

#include <app/render/box_shadow.h>

#include <QPointF>
#include <QRgb>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// One element of a play on the canvas (a player, a text label or a defensive shape): a light item
// that the canvas widget paints, hit-tests and feeds with the gestures it recognises. Items keep no
// play data of their own: the canvas builds them from the play on every change and passes their
// selection state and callbacks; a drag only proposes positions through `onDragUpdate`.
//
// The canvas keeps an item across rebuilds (matched by element identifier) and hands it new inputs
// with setInputs, so that a drag in progress and a pending double tap survive the rebuild.
//
// Pointer positions are in canvas pixels. A drag proposes the element's position (its anchor: the
// centre of a player or shape, the top-left of a label) moved by the pointer's displacement since
// the drag started, normalised by the canvas size and clamped to 0..1.
class PlayElementView {
public:
    virtual ~PlayElementView() = default;

    virtual QString elementId() const = 0;
    // True while the item lets every pointer event through to the canvas.
    virtual bool ignoresPointer() const = 0;
    // Everything the item paints, shadows and glows included (for partial repaints).
    virtual QRectF paintBounds() const = 0;
    // Whether a pointer at `canvasPoint` takes hold of the item.
    virtual bool hitTest(QPointF canvasPoint) const = 0;
    virtual void paint(QPainter& painter) const = 0;

    // Gestures recognised by the canvas. They do nothing while the item ignores the pointer.
    virtual void tap();
    virtual void longPress();
    void dragStart(QPointF pointer);
    void dragUpdate(QPointF pointer);
    void dragEnd();
    bool isDragging() const { return m_dragging; }

    // The drag state: the view's top-left in canvas pixels when the drag started and where the
    // pointer took hold of it, relative to its anchor. Both are zero outside a drag.
    QPointF dragOrigin() const { return m_dragOrigin; }
    QPointF grabOffset() const { return m_grabOffset; }

protected:
    // The shared inputs of every element view.
    struct Common {
        bool isSelected = false;
        bool isMultiSelected = false;
        bool ignorePointer = false;
        double canvasWidth = 0.0;
        double canvasHeight = 0.0;
        const std::function<void()>* onTap = nullptr;
        const std::function<void()>* onLongPress = nullptr;
        const std::function<void(QPointF)>* onDragUpdate = nullptr;
        const std::function<void()>* onDragEnd = nullptr;
    };
    virtual Common common() const = 0;
    // The view's box and its drag anchor in canvas pixels.
    virtual QRectF layoutBox() const = 0;
    virtual QPointF dragAnchor() const = 0;

    template <typename Inputs>
    static Common commonOf(const Inputs& inputs)
    {
        return {inputs.isSelected,   inputs.isMultiSelected, inputs.ignorePointer,   inputs.canvasWidth, inputs.canvasHeight,
                &inputs.onTap,       &inputs.onLongPress,    &inputs.onDragUpdate, &inputs.onDragEnd};
    }

    // Yellow when selected (it wins), green when multi-selected, else nothing.
    static std::optional<QRgb> highlightColor(bool isSelected, bool isMultiSelected);
    // The glow around a selected label or shape box: the highlight colour at 0.5, spread 2, blur 8.
    static BoxShadow selectionGlow(QRgb highlight);

    static void call(const std::function<void()>* callback);

private:
    bool m_dragging = false;
    QPointF m_dragOrigin;
    QPointF m_grabOffset;
};
