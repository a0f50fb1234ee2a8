#include "telestrator_painter.h"

#include <app/render/png_band_encoder.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kFallbackAnnotationColor = 0xFFFFEB3B;
// Normalised coordinates are held to this range, so that a stored 1e300 cannot reach the
// rasteriser as a coordinate of astronomic size.
constexpr double kLowestCoordinate = -1.0;
constexpr double kHighestCoordinate = 2.0;
// Frame widths that draw strokes at their own width.
constexpr double kComposeReferenceWidth = 360.0;
// The PNG writer's quality for exported frames, which it turns into zlib level 2: against the
// default level 6 it codes a 1080p frame with strokes some 1.3 x (smooth) to 3 x (camera grain)
// faster for files about a fifth larger. The same level for the band encoder.
constexpr int kExportPngQuality = 79;
constexpr int kExportPngLevel = 2;

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

using ScaledPoints = QVarLengthArray<QPointF, 256>;

// The stroke's points with finite coordinates, held to the range and scaled to the surface.
void scaledPoints(const AnnotationStroke& stroke, QSizeF size, ScaledPoints& out)
{
    out.clear();
    const QList<double>& values = stroke.points;
    out.reserve(values.size() / 2);
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
        const double x = values.at(i);
        const double y = values.at(i + 1);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        out.append(QPointF(std::clamp(x, kLowestCoordinate, kHighestCoordinate) * size.width(),
                           std::clamp(y, kLowestCoordinate, kHighestCoordinate) * size.height()));
    }
}

enum class StrokeTool { pen, arrow, line, circle, none };

StrokeTool toolOf(const QString& name)
{
    if (name == "pen"_L1) {
        return StrokeTool::pen;
    }
    if (name == "arrow"_L1) {
        return StrokeTool::arrow;
    }
    if (name == "line"_L1) {
        return StrokeTool::line;
    }
    if (name == "circle"_L1) {
        return StrokeTool::circle;
    }
    return StrokeTool::none;
}

double arrowHeadLength(double width)
{
    return 2.0 * width + 10.0;
}

// Frames are painted in this many horizontal bands at most, one thread each.
constexpr int kComposeBands = 4;
// Bands are no lower than this; a smaller frame is painted on the calling thread alone.
constexpr int kComposeMinBandRows = 128;

// Paints the strokes over the whole frame. Wide anti-aliased strokes over a full-HD frame take as
// long as a fifth of its PNG encoding, so the frame is cut into horizontal bands painted at the
// same time: the calling thread paints the first, one short-lived thread ("TelestrationBand")
// each of the others, all joined before this returns. Each band's painter sees the whole frame's
// coordinates and clips to its own rows, so the picture is the one a single painter makes.
void paintStrokesInBands(QImage& frame, const QList<AnnotationStroke>& strokes, double widthScale)
{
    const QSizeF size = frame.size();
    const int bands = std::clamp(frame.height() / kComposeMinBandRows, 1,
                                 std::min(kComposeBands, std::max(1, QThread::idealThreadCount())));
    const int rowsPerBand = (frame.height() + bands - 1) / bands;
    uchar* bits = frame.bits();
    const qsizetype bytesPerLine = frame.bytesPerLine();
    const auto paintBand = [&](int band) {
        const int top = band * rowsPerBand;
        const int rows = std::min(rowsPerBand, frame.height() - top);
        if (rows <= 0) {
            return;
        }
        QImage part(bits + top * bytesPerLine, frame.width(), rows, bytesPerLine, frame.format());
        QPainter painter(&part);
        painter.translate(0, -top);
        const QRectF rowsPainted(0, top, frame.width(), rows);
        for (const AnnotationStroke& stroke : strokes) {
            // Outlining a wide stroke is most of its cost: a band leaves out the strokes that
            // cannot reach its rows.
            if (TelestratorPainter::paintedBounds(stroke, size, widthScale).intersects(rowsPainted)) {
                TelestratorPainter::paintStroke(painter, stroke, size, widthScale);
            }
        }
    };
    std::vector<std::unique_ptr<QThread>> helpers;
    for (int band = 1; band < bands; ++band) {
        std::unique_ptr<QThread> helper(QThread::create(paintBand, band));
        helper->setObjectName(u"TelestrationBand"_s);
        helper->start();
        helpers.push_back(std::move(helper));
    }
    paintBand(0);
    for (const std::unique_ptr<QThread>& helper : helpers) {
        helper->wait();
    }
}

} // namespace

quint32 annotationColor(const QString& text)
{
    QString rest = text;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        rest.remove(hash, 1);
    }
    if (rest.size() == 6) {
        rest.prepend(u"FF"_s);
    }
    if (rest.isEmpty() || rest.size() > 16 || !std::all_of(rest.cbegin(), rest.cend(), isHexDigit)) {
        return kFallbackAnnotationColor;
    }
    bool ok = false;
    const qulonglong value = rest.toULongLong(&ok, 16);
    return ok ? static_cast<quint32>(value & 0xFFFFFFFFULL) : kFallbackAnnotationColor;
}

std::pair<QPointF, QPointF> arrowHead(QPointF from, QPointF to, double length)
{
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double a = TelestratorPainter::kArrowHeadAngle;
    return {to - length * QPointF(std::cos(angle - a), std::sin(angle - a)),
            to - length * QPointF(std::cos(angle + a), std::sin(angle + a))};
}

QRectF circleRect(QPointF a, QPointF b, QSizeF size)
{
    return QRectF(QPointF(a.x() * size.width(), a.y() * size.height()),
                  QPointF(b.x() * size.width(), b.y() * size.height()))
        .normalized();
}

TelestratorPainter::TelestratorPainter(QList<AnnotationStroke> strokes, std::shared_ptr<const AnnotationStroke> live)
    : m_strokes(std::move(strokes)), m_live(std::move(live))
{
}

void TelestratorPainter::paint(QPainter& painter, QSizeF size) const
{
    for (const AnnotationStroke& stroke : m_strokes) {
        paintStroke(painter, stroke, size);
    }
    if (m_live) {
        paintStroke(painter, *m_live, size);
    }
}

bool TelestratorPainter::shouldRepaint(const TelestratorPainter& previous) const
{
    return !m_strokes.isSharedWith(previous.m_strokes) || m_live != previous.m_live;
}

double TelestratorPainter::paintedWidth(double width)
{
    if (!std::isfinite(width) || width <= 0.0) {
        return kDefaultWidth;
    }
    return std::min(width, kMaxWidth);
}

void TelestratorPainter::paintStroke(QPainter& painter, const AnnotationStroke& stroke, QSizeF size, double widthScale)
{
    const StrokeTool tool = toolOf(stroke.tool);
    if (tool == StrokeTool::none || stroke.points.size() < 2) {
        return;
    }
    ScaledPoints points;
    scaledPoints(stroke, size, points);
    if (points.isEmpty()) {
        return;
    }
    const double scale = std::isfinite(widthScale) && widthScale > 0.0 ? widthScale : 1.0;
    const double width = paintedWidth(stroke.width) * scale;
    const QColor color = QColor::fromRgba(annotationColor(stroke.color));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF first = points.first();
    const QPointF last = points.last();
    switch (tool) {
    case StrokeTool::pen:
        if (points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(first, width / 2.0, width / 2.0);
        } else {
            painter.drawPolyline(points.constData(), static_cast<int>(points.size()));
        }
        break;
    case StrokeTool::line:
        painter.drawLine(first, last);
        break;
    case StrokeTool::arrow: {
        painter.drawLine(first, last);
        const auto [left, right] = arrowHead(first, last, arrowHeadLength(width));
        painter.drawLine(last, left);
        painter.drawLine(last, right);
        break;
    }
    case StrokeTool::circle:
        painter.drawEllipse(QRectF(first, last).normalized());
        break;
    case StrokeTool::none:
        break;
    }
    painter.restore();
}

QRectF TelestratorPainter::paintedBounds(const AnnotationStroke& stroke, QSizeF size, double widthScale)
{
    const StrokeTool tool = toolOf(stroke.tool);
    if (tool == StrokeTool::none) {
        return {};
    }
    ScaledPoints points;
    scaledPoints(stroke, size, points);
    if (points.isEmpty()) {
        return {};
    }
    double left = points.first().x();
    double right = left;
    double top = points.first().y();
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const double scale = std::isfinite(widthScale) && widthScale > 0.0 ? widthScale : 1.0;
    const double width = paintedWidth(stroke.width) * scale;
    // Half the width on every side, plus the arrow's head and a pixel of anti-aliasing.
    double margin = width / 2.0 + 1.0;
    if (tool == StrokeTool::arrow) {
        margin += arrowHeadLength(width);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
}

AnnotatedFramePng composeAnnotatedFrame(const QByteArray& encodedImage, const QList<AnnotationStroke>& strokes)
{
    QBuffer input;
    input.setData(encodedImage);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    QImage frame = reader.read();
    if (frame.isNull()) {
        const QString error = reader.errorString();
        return {{}, error.isEmpty() ? u"Unknown image format"_s : error};
    }
    // The strokes go straight onto the decoded frame: JPEG frames decode to a format the painter
    // draws on, and no second image of the frame's size is made.
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied) {
        frame.convertTo(frame.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    paintStrokesInBands(frame, strokes, frame.width() / kComposeReferenceWidth);
    // An opaque frame is encoded in bands at once; a frame with alpha goes through Qt's writer.
    const QByteArray banded = png_band_encoder::encodeOpaque(frame, kExportPngLevel);
    if (!banded.isEmpty()) {
        return {banded, {}};
    }
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    writer.setQuality(kExportPngQuality);
    if (!writer.write(frame) || png.isEmpty()) {
        return {{}, u"PNG encode failed"_s};
    }
    return {png, {}};
}
