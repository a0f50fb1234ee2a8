#pragma once

#include <app/models/player.h>
#include <app/render/play_element_view.h>
#include <app/render/player_marker_geometry.h>

#include <platform/clock.h>

#include <functional>
#include <optional>

class BoxShadowCache;

// A player's marker on the canvas: the shaped disc in the player's (remapped) colour with its
// outline, label, shadow or selection glow, and the leverage shade over it. Yellow outline and glow
// when selected, green when in the multi-selection (yellow wins), else a black outline and a soft
// drop shadow (ovals always keep their drop shadow).
//
// A tap calls onTap, except that the second tap within 300 ms on a shade-capable player of a tackle
// play (offensive line or center) calls onDoubleTap instead.
class PlayerWidget final : public PlayElementView {
public:
    struct Inputs {
        Player player;
        bool isSelected = false;
        bool isMultiSelected = false;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        std::function<void()> onDoubleTap;
        bool isTackle = false;
        bool ignorePointer = false;
        std::function<void(QPointF)> onDragUpdate;
        std::function<void()> onDragEnd;
        double canvasWidth = 0.0;
        double canvasHeight = 0.0;
        // The repainting view's cache of shadow pictures; without one the shadow is made afresh on
        // every paint.
        BoxShadowCache* shadows = nullptr;
    };

    explicit PlayerWidget(Inputs inputs, const platform::Clock& clock = platform::Clock::system());

    // New inputs from a rebuild; the drag and the pending double tap carry over.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    PlayerMarkerGeometry geometry() const;

    QString elementId() const override { return m_inputs.player.id; }
    bool ignoresPointer() const override { return m_inputs.ignorePointer; }
    QRectF paintBounds() const override;
    bool hitTest(QPointF canvasPoint) const override;
    void paint(QPainter& painter) const override;
    void tap() override;

    // The label colour on a marker fill: black when its relative luminance is above 0.5, else white.
    static QColor labelColorOn(const QColor& fill);
    static constexpr qint64 kDoubleTapMs = 300;

protected:
    Common common() const override;
    QRectF layoutBox() const override { return geometry().layoutBox; }
    QPointF dragAnchor() const override { return geometry().centre; }

private:
    bool isShadeCapable() const;

    Inputs m_inputs;
    const platform::Clock& m_clock;
    std::optional<qint64> m_lastTapTime;
};
