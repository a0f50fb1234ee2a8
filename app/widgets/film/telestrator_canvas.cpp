/*
 * Takes strokes drawn with the mouse and paints them over the finished ones. Points are a flat
 * list of x, y pairs, each a share of the widget's size from 0 to 1, so strokes keep their place
 * when it is resized. A press starts m_points, moves extend it and republish m_live, and finish()
 * hands the result to m_onStroke. The canvas does not add it to m_strokes itself: the stroke is
 * seen again once setStrokes() brings a list that has it.
 */
#include "telestrator_canvas.h"

#include "fill_parent.h"

#include <app/render/telestrator_painter.h>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

TelestratorCanvas::TelestratorCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"telestrator-canvas"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    keepFillingParent(this);
}

void TelestratorCanvas::setStrokes(const QList<AnnotationStroke>& strokes)
{
    // Compares the lists' shared data, not their contents: the same list handed in again costs
    // nothing, while an equal one built separately is painted anew.
    if (strokes.isSharedWith(m_strokes)) {
        return;
    }
    m_strokes = strokes;
    m_finishedLayerStale = true;
    update();
}

QPointF TelestratorCanvas::normalised(QPointF position) const
{
    if (width() <= 0 || height() <= 0) {
        return {0.0, 0.0};
    }
    // During a drag the mouse may leave the widget; the point then sticks to the edge. In a width
    // of 800, x = 400 gives 0.5 and x = -10 gives 0.
    return {std::clamp(position.x() / width(), 0.0, 1.0), std::clamp(position.y() / height(), 0.0, 1.0)};
}

void TelestratorCanvas::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_drawing || event->button() != Qt::LeftButton) {
        return;
    }
    m_drawing = true;
    // Moves without a button then still arrive, telling of a release that went elsewhere.
    setMouseTracking(true);
    const QPointF p = normalised(event->position());
    // A press without a move leaves this single point, two numbers.
    m_points = {p.x(), p.y()};
    publishLive();
}

void TelestratorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_drawing) {
        return;
    }
    // The release went elsewhere (a pop-up took the mouse): the stroke ended there.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        finish();
        return;
    }
    const QPointF p = normalised(event->position());
    if (m_tool == "pen"_L1) {
        m_points.append(p.x());
        m_points.append(p.y());
    } else {
        // Tools other than the pen keep just the start and the latest position, so four numbers at
        // most.
        m_points = {m_points.at(0), m_points.at(1), p.x(), p.y()};
    }
    publishLive();
}

void TelestratorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_drawing && event->button() == Qt::LeftButton) {
        finish();
    }
}

void TelestratorCanvas::hideEvent(QHideEvent* event)
{
    if (m_drawing) {
        finish();
    }
    QWidget::hideEvent(event);
}

bool TelestratorCanvas::event(QEvent* event)
{
    // When the window loses focus or the mouse is taken away, the release may never come; the
    // stroke is kept as drawn so far.
    if (m_drawing && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse)) {
        finish();
    }
    return QWidget::event(event);
}

void TelestratorCanvas::publishLive()
{
    AnnotationStroke stroke;
    stroke.tool = m_tool;
    stroke.color = m_color;
    stroke.width = m_width;
    stroke.points = m_points;
    auto next = std::make_shared<const AnnotationStroke>(std::move(stroke));

    // What changed: a pen's newest segment, or the whole of the old and the new stroke.
    QRectF changed;
    // A pen stroke only grows, so the last four numbers, its two newest points, bound all that
    // changed. The other tools move the whole shape, and without the old bounds its former place
    // would stay on screen.
    if (m_tool == "pen"_L1 && m_live && m_live->tool == m_tool && m_points.size() >= 4) {
        AnnotationStroke segment = *next;
        segment.points = m_points.mid(m_points.size() - 4);
        changed = TelestratorPainter::paintedBounds(segment, size());
    } else {
        changed = TelestratorPainter::paintedBounds(*next, size());
        if (m_live) {
            changed |= TelestratorPainter::paintedBounds(*m_live, size());
        }
    }
    m_live = std::move(next);
    update(changed.toAlignedRect());
}

void TelestratorCanvas::finish()
{
    // The state is cleared before m_onStroke is called at the end, so a callback that reaches back
    // into the canvas finds no stroke in progress.
    m_drawing = false;
    setMouseTracking(false);
    QList<double> points = m_tool == "pen"_L1 ? simplifyPoints(m_points) : m_points;
    m_points = {};
    if (m_live) {
        // The area is worked out while m_live still exists; it must be repainted to remove the
        // live stroke.
        update(TelestratorPainter::paintedBounds(*m_live, size()).toAlignedRect());
        m_live.reset();
    }
    if (points.size() < 2 || !m_onStroke) {
        return;
    }
    AnnotationStroke stroke;
    stroke.tool = m_tool;
    stroke.color = m_color;
    stroke.width = m_width;
    stroke.points = std::move(points);
    m_onStroke(stroke);
}

void TelestratorCanvas::resizeEvent(QResizeEvent* /*event*/)
{
    // The layer is made for one size and must be drawn again for another.
    m_finishedLayerStale = true;
}

void TelestratorCanvas::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    if (!m_strokes.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // Finished strokes are drawn into an image only when they or the size changed; each move
        // of a live stroke then just copies the part it touches.
        if (m_finishedLayerStale) {
            m_finishedLayer = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_finishedLayer.setDevicePixelRatio(ratio);
            m_finishedLayer.fill(Qt::transparent);
            QPainter layerPainter(&m_finishedLayer);
            TelestratorPainter(m_strokes, nullptr).paint(layerPainter, size());
            m_finishedLayerStale = false;
        }
        // The target is in widget units, the source in the layer's pixels: at ratio 2, a 50 x 50
        // area at (10, 10) is read from (20, 20) with size 100 x 100.
        painter.drawImage(area, m_finishedLayer, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }
    if (m_live) {
        // The live stroke is painted whole each time, so the clip confines it to the region due
        // for repainting.
        painter.setClipRegion(event->region());
        TelestratorPainter::paintStroke(painter, *m_live, size());
    }
}
