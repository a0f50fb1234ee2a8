/*
 * Draws strokes into a cached image and copies the exposed part of it on each paint. setStrokes
 * and resizeEvent only mark the cache stale; paintEvent rebuilds it when next needed.
 */
#include "annotation_overlay.h"

#include "fill_parent.h"

#include <app/render/telestrator_painter.h>

#include <QPaintEvent>
#include <QPainter>

AnnotationOverlay::AnnotationOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("annotation-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    keepFillingParent(this);
}

void AnnotationOverlay::setStrokes(const QList<AnnotationStroke>& strokes)
{
    // Compares storage, not contents: an equal list built separately still causes a redraw.
    if (strokes.isSharedWith(m_strokes)) {
        return;
    }
    m_strokes = strokes;
    m_pictureStale = true;
    update();
}

void AnnotationOverlay::resizeEvent(QResizeEvent* /*event*/)
{
    m_pictureStale = true;
}

void AnnotationOverlay::paintEvent(QPaintEvent* event)
{
    if (m_strokes.isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (m_pictureStale) {
        m_picture = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter picturePainter(&m_picture);
        TelestratorPainter(m_strokes, nullptr).paint(picturePainter, size());
        m_pictureStale = false;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    // The source rectangle is in image pixels: at ratio 2, a 100x50 area at (10, 20) reads 200x100
    // pixels from (20, 40).
    painter.drawImage(area, m_picture, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}
