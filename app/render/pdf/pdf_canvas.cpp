#include "pdf_canvas.h"

#include <app/render/pdf/pdf_font.h>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace {
// PDF's default miter limit.
constexpr double kMiterLimit = 10.0;
} // namespace

PdfCanvas::PdfCanvas(QPainter& painter, QSizeF pageSize) : m_painter(painter), m_pageSize(pageSize)
{
    m_painter.save();
}

PdfCanvas::~PdfCanvas()
{
    while (!m_saved.isEmpty()) {
        restoreState();
    }
    m_painter.restore();
}

QPointF PdfCanvas::toDevice(QPointF point) const
{
    return QPointF(point.x(), m_pageSize.height() - point.y());
}

QPainterPath PdfCanvas::toDevice(const QPainterPath& path) const
{
    return QTransform(1.0, 0.0, 0.0, -1.0, 0.0, m_pageSize.height()).map(path);
}

void PdfCanvas::saveState()
{
    m_saved.append(m_state);
    m_painter.save();
}

void PdfCanvas::restoreState()
{
    if (m_saved.isEmpty()) {
        return;
    }
    m_state = m_saved.takeLast();
    m_painter.restore();
}

void PdfCanvas::setFillColor(const QColor& color)
{
    m_state.fill = color;
}

void PdfCanvas::setStrokeColor(const QColor& color)
{
    m_state.stroke = color;
}

void PdfCanvas::setLineWidth(double width)
{
    m_state.lineWidth = std::max(width, 0.0);
}

void PdfCanvas::setLineDash(double on, double off)
{
    m_state.dash = std::pair{on, off};
}

void PdfCanvas::setSolidLine()
{
    m_state.dash.reset();
}

void PdfCanvas::setOpacity(double opacity)
{
    m_state.opacity = std::clamp(opacity, 0.0, 1.0);
}

QColor PdfCanvas::withOpacity(const QColor& color) const
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * m_state.opacity));
    return result;
}

void PdfCanvas::applyPen(bool stroke)
{
    if (!stroke) {
        m_painter.setPen(Qt::NoPen);
        return;
    }
    QPen pen(withOpacity(m_state.stroke), m_state.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    if (m_state.dash && m_state.lineWidth > 0.0) {
        // Qt counts dashes in pen widths.
        pen.setDashPattern({m_state.dash->first / m_state.lineWidth, m_state.dash->second / m_state.lineWidth});
    }
    m_painter.setPen(pen);
}

void PdfCanvas::applyBrush(bool fill)
{
    m_painter.setBrush(fill ? QBrush(withOpacity(m_state.fill)) : QBrush(Qt::NoBrush));
}

void PdfCanvas::fillPath(const QPainterPath& path)
{
    applyPen(false);
    applyBrush(true);
    QPainterPath mapped = toDevice(path);
    mapped.setFillRule(Qt::WindingFill);
    m_painter.drawPath(mapped);
}

void PdfCanvas::strokePath(const QPainterPath& path)
{
    applyPen(true);
    applyBrush(false);
    m_painter.drawPath(toDevice(path));
}

void PdfCanvas::fillAndStrokePath(const QPainterPath& path)
{
    applyPen(true);
    applyBrush(true);
    QPainterPath mapped = toDevice(path);
    mapped.setFillRule(Qt::WindingFill);
    m_painter.drawPath(mapped);
}

void PdfCanvas::clipPath(const QPainterPath& path)
{
    QPainterPath mapped = toDevice(path);
    mapped.setFillRule(Qt::WindingFill);
    m_painter.setClipPath(mapped, Qt::IntersectClip);
}

void PdfCanvas::fillRect(const QRectF& rect)
{
    fillPath(rectPath(rect));
}

void PdfCanvas::strokeRect(const QRectF& rect)
{
    strokePath(rectPath(rect));
}

void PdfCanvas::strokeLine(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    strokePath(path);
}

void PdfCanvas::drawText(const PdfFont& font, double size, QPointF baselineStart, QStringView text)
{
    const QList<QGlyphRun> runs = font.glyphRuns(text, size);
    if (runs.isEmpty()) {
        return;
    }
    m_painter.setPen(withOpacity(m_state.fill));
    const QPointF origin = toDevice(baselineStart);
    for (const QGlyphRun& run : runs) {
        m_painter.drawGlyphRun(origin, run);
    }
}

void PdfCanvas::drawImage(const QImage& image, const QRectF& rect)
{
    const double opacity = m_painter.opacity();
    m_painter.setOpacity(opacity * m_state.opacity);
    m_painter.drawImage(QRectF(rect.x(), m_pageSize.height() - rect.y() - rect.height(), rect.width(), rect.height()), image);
    m_painter.setOpacity(opacity);
}

QPainterPath PdfCanvas::rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath PdfCanvas::ellipsePath(QPointF centre, double radiusX, double radiusY)
{
    QPainterPath path;
    path.addEllipse(centre, radiusX, radiusY);
    return path;
}
