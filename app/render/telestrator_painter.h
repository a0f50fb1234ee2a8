#pragma once

#include <app/models/film/annotated_frame.h>
#include <app/models/film/annotation_stroke.h>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <utility>

class QPainter;

// The colour of a stroke's colour text: the first "#" removed, "FF" (opaque) put in front of a
// six-digit rest, and the rest read as hexadecimal, whose low 32 bits are alpha, red, green and
// blue ("#F44336" gives 0xFFF44336, "#80F44336" keeps its 0x80 alpha). A text that is not 1 to 16
// hexadecimal digits gives opaque yellow 0xFFFFEB3B.
quint32 annotationColor(const QString& text);

// The two ends of an arrow head at `to`, each side `length` long and leaning π/7 (25.7°) from the
// shaft from `from`; on pixel positions. A shaft of no length points to the right.
std::pair<QPointF, QPointF> arrowHead(QPointF from, QPointF to, double length);

// The rectangle spanned by two normalised points on a surface of `size`, whatever their order.
QRectF circleRect(QPointF a, QPointF b, QSizeF size);

// Paints drawings over film at any size: the finished strokes in list order, then the live one
// on top. Points are normalised to the surface; widths are logical pixels, times `widthScale`.
//
// Each stroke: colour annotationColor, round ends and corners, anti-aliased outline of its width.
// "pen" is a polyline through its points, a filled dot of diameter `width` for one point; "line"
// joins the first and the last point; "arrow" is that line with a head of length 2 × width + 10
// at the last point; "circle" is the ellipse inside circleRect of the first and the last point.
// Another tool, or a stroke without points, paints nothing.
//
// Strokes read from documents are outside input, so painting never trusts them: a point with a
// coordinate that is not finite is skipped, coordinates are held to -1..2 of the surface, a width
// that is not a finite positive number paints at 4 and no width paints wider than 64.
class TelestratorPainter {
public:
    static constexpr double kDefaultWidth = 4.0;
    static constexpr double kMaxWidth = 64.0;
    static constexpr double kArrowHeadAngle = 0.4487989505128276; // π/7

    TelestratorPainter() = default;
    TelestratorPainter(QList<AnnotationStroke> strokes, std::shared_ptr<const AnnotationStroke> live);

    const QList<AnnotationStroke>& strokes() const { return m_strokes; }
    const std::shared_ptr<const AnnotationStroke>& live() const { return m_live; }

    void paint(QPainter& painter, QSizeF size) const;
    // True when `previous` held another strokes list or another live stroke (by identity).
    bool shouldRepaint(const TelestratorPainter& previous) const;

    static void paintStroke(QPainter& painter, const AnnotationStroke& stroke, QSizeF size, double widthScale = 1.0);
    // The width a stroke paints at before scaling: 4 for a width that is not a finite positive
    // number, at most 64.
    static double paintedWidth(double width);
    // The area a stroke's paint may cover on a surface of `size`, its width included; empty when
    // it paints nothing.
    static QRectF paintedBounds(const AnnotationStroke& stroke, QSizeF size, double widthScale = 1.0);

private:
    QList<AnnotationStroke> m_strokes;
    std::shared_ptr<const AnnotationStroke> m_live;
};

// The frame image (any format the image readers know) with the strokes painted over it at its
// own pixel size, each stroke's width times the frame's width / 360, encoded as PNG at a fast zlib
// level (the user waits for the export; a file a fifth larger costs nothing noticeable). An image
// that does not decode answers the decoder's error; an encoder that gives nothing "PNG encode
// failed".
AnnotatedFramePng composeAnnotatedFrame(const QByteArray& encodedImage, const QList<AnnotationStroke>& strokes);
