#pragma once

#include <app/models/film/annotation_stroke.h>

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

// The surface a coach draws on over film. It fills its parent (lay it over the video surface as a
// child of the video's layer) and captures the mouse as its one pointer: the left button draws,
// any other button pressed meanwhile is ignored. Positions are normalised to 0..1 of the canvas
// and held to its edges, so a pointer dragged outside draws along the edge.
//
// While drawing, the canvas holds the live stroke: with "pen" every position is appended, with
// the other tools the stroke is the press position and the current one. A move repaints only the
// area the live stroke changed, over a cached picture of the finished strokes; the owner hears
// nothing until the stroke is finished. Releasing the left button ends the stroke, and so does
// losing it without a release (the window deactivated, the canvas hidden, a move that arrives
// without the left button): the finished points ("pen" strokes thinned by simplifyPoints) go to
// onStroke with the current tool, colour and width when they hold a point.
//
// The canvas keeps no finished strokes of its own: the owner adds each emitted stroke to the list
// it passes back with setStrokes.
class TelestratorCanvas : public QWidget {
    Q_OBJECT
public:
    using OnStroke = std::function<void(const AnnotationStroke& stroke)>;

    explicit TelestratorCanvas(QWidget* parent = nullptr);

    void setStrokes(const QList<AnnotationStroke>& strokes);
    const QList<AnnotationStroke>& strokes() const { return m_strokes; }
    void setTool(const QString& tool) { m_tool = tool; }
    void setColor(const QString& color) { m_color = color; }
    void setStrokeWidth(double width) { m_width = width; }
    QString tool() const { return m_tool; }
    QString color() const { return m_color; }
    // The stroke width (QWidget's width() stays the widget's).
    double strokeWidth() const { return m_width; }
    void setOnStroke(OnStroke onStroke) { m_onStroke = std::move(onStroke); }

    bool isDrawing() const { return m_drawing; }
    // The stroke being drawn; none while idle.
    const std::shared_ptr<const AnnotationStroke>& live() const { return m_live; }

    // A position in the canvas, normalised and held to 0..1.
    QPointF normalised(QPointF position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void publishLive();
    void finish();

    QList<AnnotationStroke> m_strokes;
    QString m_tool = QStringLiteral("pen");
    QString m_color = QStringLiteral("#FFEB3B");
    double m_width = 4.0;
    OnStroke m_onStroke;

    bool m_drawing = false;
    QList<double> m_points;
    std::shared_ptr<const AnnotationStroke> m_live;
    // The finished strokes at the canvas's size, painted again only when they or the size change.
    QImage m_finishedLayer;
    bool m_finishedLayerStale = true;
};
