#include "pdf_canvas.h"

#include <app/render/pdf/pdf_font.h>

#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// PDF's default miter limit.
constexpr double kMiterLimit = 10.0;
// Everything is drawn in hundredths of a point under one matching scale (the painter's only
// transform, besides the origin), and path points are rounded to whole hundredths: QPdfWriter
// writes a number with nine decimals unless it is whole, and writes the graphics state again at
// every change of transform. This halves the size of a drawing, and the time spent formatting and
// compressing it, at a precision of 1/100 point (0.0035 mm).
constexpr double kUnitsPerPoint = 100.0;

// `path` (page space, y up) in the painter's units: hundredths of a point, y down, whole.
QPainterPath inHundredths(const QPainterPath& path)
{
    QPainterPath scaled = path;
    scaled.setFillRule(Qt::WindingFill);
    for (int i = 0; i < scaled.elementCount(); ++i) {
        const QPainterPath::Element e = scaled.elementAt(i);
        scaled.setElementPositionAt(i, std::round(e.x * kUnitsPerPoint), std::round(-e.y * kUnitsPerPoint));
    }
    return scaled;
}

bool isImage(const QPainter& painter)
{
    return painter.device() != nullptr && painter.device()->devType() == QInternal::Image;
}

bool hasCurves(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isCurveTo()) {
            return true;
        }
    }
    return false;
}

// `path` (the painter's units) with its curves flattened into lines that stay within a quarter of
// a device pixel of them, for stroking on an image: Qt's stroker offsets every curve of a stroked
// path piece by piece, which costs a sheet of squiggly routes several times what stroking lines
// does. Qt flattens a curve until its control points lie within half a unit of its chord; the path
// is flattened in units of half a pixel.
QPainterPath flattenedForRaster(const QPainterPath& path, const QTransform& toDevice)
{
    const double unit = 0.5 / std::max(std::sqrt(std::abs(toDevice.determinant())), 1e-9);
    const QTransform down = QTransform::fromScale(1.0 / unit, 1.0 / unit);
    const QTransform up = QTransform::fromScale(unit, unit);
    QPainterPath flat;
    flat.setFillRule(path.fillRule());
    for (const QPolygonF& line : path.toSubpathPolygons(down)) {
        flat.addPolygon(up.map(line));
        if (line.size() > 2 && line.first() == line.last()) {
            flat.closeSubpath();
        }
    }
    return flat;
}

// A point of page space (y up) in the painter's units.
QPointF inHundredths(QPointF point)
{
    return QPointF(point.x() * kUnitsPerPoint, -point.y() * kUnitsPerPoint);
}

} // namespace

PdfCanvas::PdfCanvas(QPainter& painter, QSizeF pageSize) : m_painter(painter), m_pageSize(pageSize)
{
    if (isImage(m_painter)) {
        const QRect window = m_painter.window();
        const double pixelsPerPoint = window.width() > 0 ? static_cast<double>(m_painter.viewport().width()) / window.width() : 0.0;
        m_minLineWidth = pixelsPerPoint > 0.0 ? 1.0 / pixelsPerPoint : 0.0;
    }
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
    return QPointF(m_state.origin.x() + point.x(), m_pageSize.height() - m_state.origin.y() - point.y());
}

void PdfCanvas::useTransform()
{
    constexpr double unit = 1.0 / kUnitsPerPoint;
    const QTransform transform(unit, 0.0, 0.0, unit, m_state.origin.x(), m_pageSize.height() - m_state.origin.y());
    // Every change of the painter's state is written to the page; an unchanged one is not set.
    if (m_painter.worldTransform() != transform) {
        m_painter.setWorldTransform(transform);
    }
}

void PdfCanvas::translate(double dx, double dy)
{
    m_state.origin += QPointF(dx, dy);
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
    setLineDash({on, off}, 0.0);
}

void PdfCanvas::setLineDash(const QList<double>& pattern, double phase)
{
    const bool usable = !pattern.isEmpty() && pattern.size() % 2 == 0
                        && std::all_of(pattern.cbegin(), pattern.cend(), [](double length) { return std::isfinite(length) && length > 0.0; });
    m_state.dash = usable ? pattern : QList<double>();
    m_state.dashPhase = usable && std::isfinite(phase) ? phase : 0.0;
}

void PdfCanvas::setSolidLine()
{
    m_state.dash.clear();
    m_state.dashPhase = 0.0;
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
        if (m_painter.pen().style() != Qt::NoPen) {
            m_painter.setPen(Qt::NoPen);
        }
        return;
    }
    const double width = std::max(m_state.lineWidth, m_minLineWidth);
    QPen pen(withOpacity(m_state.stroke), width * kUnitsPerPoint, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    if (!m_state.dash.isEmpty() && width > 0.0) {
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        pattern.reserve(m_state.dash.size());
        for (const double length : m_state.dash) {
            pattern.append(length / width);
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(m_state.dashPhase / width);
    }
    if (m_painter.pen() != pen) {
        m_painter.setPen(pen);
    }
}

void PdfCanvas::applyTextPen()
{
    // Text is painted in the pen's colour.
    const QPen pen(withOpacity(m_state.fill));
    if (m_painter.pen() != pen) {
        m_painter.setPen(pen);
    }
}

void PdfCanvas::applyBrush(bool fill)
{
    const QBrush brush = fill ? QBrush(withOpacity(m_state.fill)) : QBrush(Qt::NoBrush);
    if (m_painter.brush() != brush) {
        m_painter.setBrush(brush);
    }
}

void PdfCanvas::drawPath(const QPainterPath& path, bool fill, bool stroke)
{
    applyPen(stroke);
    applyBrush(fill);
    useTransform();
    const QPainterPath device = inHundredths(path);
    if (!stroke || !hasCurves(device) || !isImage(m_painter)) {
        m_painter.drawPath(device);
        return;
    }
    // On an image: the fill as it is, then the outline stroked along lines.
    const QPen pen = m_painter.pen();
    const QBrush brush = m_painter.brush();
    if (fill) {
        m_painter.setPen(Qt::NoPen);
        m_painter.drawPath(device);
        m_painter.setPen(pen);
    }
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(flattenedForRaster(device, m_painter.combinedTransform()));
    m_painter.setBrush(brush);
}

void PdfCanvas::fillPath(const QPainterPath& path)
{
    drawPath(path, true, false);
}

void PdfCanvas::strokePath(const QPainterPath& path)
{
    drawPath(path, false, true);
}

void PdfCanvas::fillAndStrokePath(const QPainterPath& path)
{
    drawPath(path, true, true);
}

void PdfCanvas::clipPath(const QPainterPath& path)
{
    useTransform();
    m_painter.setClipPath(inHundredths(path), Qt::IntersectClip);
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
    const QList<QGlyphRun> runs = font.glyphRuns(text, size * kUnitsPerPoint);
    if (runs.isEmpty()) {
        return;
    }
    applyTextPen();
    useTransform();
    const QPointF origin = inHundredths(baselineStart);
    for (const QGlyphRun& run : runs) {
        m_painter.drawGlyphRun(origin, run);
    }
}

void PdfCanvas::drawTexts(const PdfFont& font, double size, const QList<PlacedText>& texts)
{
    // One run per face, its glyphs placed wherever their texts stand.
    QList<QGlyphRun> merged;
    for (const PlacedText& placed : texts) {
        const QPointF origin = inHundredths(placed.baselineStart);
        for (const QGlyphRun& run : font.glyphRuns(placed.text, size * kUnitsPerPoint)) {
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions) {
                position += origin;
            }
            const auto same = std::find_if(merged.begin(), merged.end(), [&run](const QGlyphRun& m) { return m.rawFont() == run.rawFont(); });
            if (same == merged.end()) {
                QGlyphRun moved = run;
                moved.setPositions(positions);
                merged.append(moved);
            } else {
                same->setGlyphIndexes(same->glyphIndexes() + run.glyphIndexes());
                same->setPositions(same->positions() + positions);
            }
        }
    }
    if (merged.isEmpty()) {
        return;
    }
    applyTextPen();
    useTransform();
    for (const QGlyphRun& run : merged) {
        m_painter.drawGlyphRun(QPointF(), run);
    }
}

void PdfCanvas::drawImage(const QImage& image, const QRectF& rect)
{
    const double opacity = m_painter.opacity();
    m_painter.setOpacity(opacity * m_state.opacity);
    useTransform();
    const QPointF topLeft = inHundredths(QPointF(rect.x(), rect.y() + rect.height()));
    m_painter.drawImage(QRectF(topLeft, rect.size() * kUnitsPerPoint), image);
    m_painter.setOpacity(opacity);
}

QImage PdfCanvas::pageImage(QSizeF pageSize, QSize pixels, const std::function<void(PdfCanvas&)>& draw)
{
    if (pixels.isEmpty() || pageSize.isEmpty()) {
        return QImage();
    }
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The page's points, y down, as on the PDF writer's device: the view maps them onto the image,
    // under the transforms the canvas sets.
    painter.setWindow(QRectF(QPointF(), pageSize).toAlignedRect());
    painter.setViewport(QRect(QPoint(), pixels));
    {
        PdfCanvas canvas(painter, pageSize);
        draw(canvas);
    }
    painter.end();
    return image;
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
