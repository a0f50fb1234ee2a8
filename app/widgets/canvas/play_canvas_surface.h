#pragma once

#include <QWidget>

class PlayCanvasController;
class PlayProvider;

// The element layer of the canvas, laid over the field inside its border: it paints, above the
// field, the play's name (when shown), the routes with the stroke in progress, the selection
// rectangle, the players, the text labels, the defense shapes and the watermark, and it hands its
// mouse events to the controller. Its size is the canvas' W x H; pointer positions on it are canvas
// pixels. The floating editors are its children, above everything it paints.
//
// The pointer shape is the arrow at all times. When the surface loses the pointer in the middle of
// a gesture (the window is deactivated, the surface is hidden), the gesture ends as a release would
// end it, so a stroke or a drag never stays half-open.
class PlayCanvasSurface : public QWidget {
    Q_OBJECT
public:
    PlayCanvasSurface(PlayProvider& provider, PlayCanvasController& controller, QWidget* parent = nullptr);

    // Draw the play's name even when the play does not ask for it.
    void setForceShowName(bool force);
    bool forceShowName() const { return m_forceShowName; }

    // Paints every layer of the open play onto a painter whose origin is the surface's top-left.
    void paintLayers(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintName(QPainter& painter, const QString& name) const;

    PlayProvider& m_provider;
    PlayCanvasController& m_controller;
    bool m_forceShowName = false;
};
