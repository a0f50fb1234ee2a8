#pragma once

#include <app/models/text_label.h>
#include <app/render/play_element_view.h>

#include <QRectF>
#include <QSizeF>

#include <functional>

class BoxShadowCache;
class QPaintDevice;

// Free text on the canvas: the label's text in bold at its font size and stored colour (never
// remapped), in a box with inner margins of 8 left and right and 4 top and bottom and corners of
// radius 4, its top-left at the label's position. The box is white at 0.8 with a light grey border
// 1 wide; selected it is yellow at 0.3 with a yellow border 2 wide and a glow, multi-selected the
// same in green.
class TextLabelWidget final : public PlayElementView {
public:
    struct Inputs {
        TextLabel textLabel;
        bool isSelected = false;
        bool isMultiSelected = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        bool ignorePointer = false;
        std::function<void(QPointF)> onDragUpdate;
        std::function<void()> onDragEnd;
        double canvasWidth = 0.0;
        double canvasHeight = 0.0;
        // The repainting view's cache of glow pictures; without one the glow is made afresh on
        // every paint.
        BoxShadowCache* shadows = nullptr;
    };

    explicit TextLabelWidget(Inputs inputs);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The label's box in canvas pixels, measured with the font as `device` renders it (null: the
    // screen).
    static QRectF boxRect(const TextLabel& label, QSizeF canvas, const QPaintDevice* device = nullptr);

    QString elementId() const override { return m_inputs.textLabel.id; }
    bool ignoresPointer() const override { return m_inputs.ignorePointer; }
    QRectF paintBounds() const override;
    bool hitTest(QPointF canvasPoint) const override;
    void paint(QPainter& painter) const override;

protected:
    Common common() const override;
    QRectF layoutBox() const override;
    QPointF dragAnchor() const override { return layoutBox().topLeft(); }

private:
    Inputs m_inputs;
};
