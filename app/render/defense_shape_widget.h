#pragma once

#include <app/models/defense_shape.h>
#include <app/render/play_element_view.h>

#include <QRectF>
#include <QSizeF>

#include <functional>

class BoxShadowCache;
class SpriteCache;

// A defensive symbol or zone on the canvas: a box of `size` x `size` (a zone: `zoneWidth` x
// `zoneHeight`, each falling back to `size`) centred on the shape's position, in which ShapePainter
// draws the shape in its remapped colour with its label. Selected, the box gets a yellow border 2
// wide and a yellow glow (green when multi-selected), and the shape is drawn inside the border.
class DefenseShapeWidget final : public PlayElementView {
public:
    struct Inputs {
        DefenseShape defenseShape;
        bool isSelected = false;
        bool isMultiSelected = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        bool ignorePointer = false;
        std::function<void(QPointF)> onDragUpdate;
        std::function<void()> onDragEnd;
        double canvasWidth = 0.0;
        double canvasHeight = 0.0;
        // The repainting view's cache of shape pictures (SpriteCache); without one the shape is
        // drawn afresh on every paint.
        SpriteCache* sprites = nullptr;
        // The same view's cache of glow pictures; without one the glow is made afresh on every
        // paint.
        BoxShadowCache* shadows = nullptr;
    };

    explicit DefenseShapeWidget(Inputs inputs);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The box width and height of a shape.
    static QSizeF boxSize(const DefenseShape& shape);
    static QRectF boxRect(const DefenseShape& shape, QSizeF canvas);

    QString elementId() const override { return m_inputs.defenseShape.id; }
    bool ignoresPointer() const override { return m_inputs.ignorePointer; }
    QRectF paintBounds() const override;
    bool hitTest(QPointF canvasPoint) const override;
    void paint(QPainter& painter) const override;

protected:
    Common common() const override;
    QRectF layoutBox() const override;
    QPointF dragAnchor() const override { return layoutBox().center(); }

private:
    Inputs m_inputs;
};
