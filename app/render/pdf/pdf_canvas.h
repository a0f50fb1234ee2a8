#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QSize>
#include <QStringView>

#include <functional>

class PdfFont;
class QImage;
class QPainter;

// The page graphics of the PDF writer on a QPainter of a QPdfWriter at 72 dpi (a device unit is a
// point).
//
// Page space is the PDF's: points, origin at the bottom left, y up. Every position handed in is in
// page space and is mapped to the painter's (y down) at the end: (x, y) -> (x, page height - y).
// Rectangles are given by their lower-left corner, width and height: QRectF(x, y, w, h) covers
// x..x+w and y..y+h of the page. Text stands upright with the start of its baseline at the given
// point. Path points are written to the nearest 1/100 point.
//
// The graphics state is the PDF's: fill colour, stroke colour, line width, dash pattern, opacity,
// clipping path and the origin that translate() moves, saved and restored as a whole. Colours are
// painted at their own opacity times the state's. Lines have flat caps and miter joins (miter
// limit 10), as PDF's defaults; a dash pattern is in points, as PDF's. Paths fill by the non-zero
// rule.
//
// The same drawing can be made on a painter of an image (a page shown on screen) whose window is
// the page in points and whose viewport is the image (pageImage()). It is then shown as PDF viewers
// show a page: no line is drawn thinner than a pixel; and curved paths are stroked along lines
// finer than a quarter of a pixel, several times faster than Qt strokes curves, for no difference
// that shows.
class PdfCanvas {
public:
    PdfCanvas(QPainter& painter, QSizeF pageSize);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    QSizeF pageSize() const { return m_pageSize; }
    // Where a point of the current origin's space lands on the painter.
    QPointF toDevice(QPointF point) const;

    void saveState();
    // Restores the state of the matching saveState; without one, nothing happens.
    void restoreState();

    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setLineWidth(double width);
    // A dash pattern of `on` points drawn and `off` points left out; setSolidLine ends it.
    void setLineDash(double on, double off);
    // A dash pattern of alternate lengths drawn and left out (an even number of them, each
    // positive), entered `phase` points into the pattern where a path starts.
    void setLineDash(const QList<double>& pattern, double phase);
    void setSolidLine();
    // Moves the origin of what follows by (dx, dy). Drawings made relative to their own origin are
    // written the same wherever they stand, which keeps repeated drawings small once compressed.
    void translate(double dx, double dy);
    // Opacity 0..1 applied to every fill, stroke, text and image after it.
    void setOpacity(double opacity);

    void fillPath(const QPainterPath& path);
    void strokePath(const QPainterPath& path);
    void fillAndStrokePath(const QPainterPath& path);
    // Intersects the clipping path with `path` until the state is restored.
    void clipPath(const QPainterPath& path);

    void fillRect(const QRectF& rect);
    void strokeRect(const QRectF& rect);
    void strokeLine(QPointF from, QPointF to);

    // The one-line text (PdfFont::oneLine) in `font` at `size` in the fill colour.
    void drawText(const PdfFont& font, double size, QPointF baselineStart, QStringView text);
    // Several texts in one font, size and colour, written as one piece of text (as many drawText
    // calls would draw them, in a fraction of the file).
    struct PlacedText {
        QPointF baselineStart;
        QString text;
    };
    void drawTexts(const PdfFont& font, double size, const QList<PlacedText>& texts);
    // The image stretched over `rect`. The same image (by QImage::cacheKey) is stored once in the
    // document however often it is drawn.
    void drawImage(const QImage& image, const QRectF& rect);

    // A page of `pageSize` points drawn by `draw` on white at `pixels` (the page stretched over
    // them), antialiased as a PDF viewer shows it: the same drawing calls as the PDF's, for showing
    // a page on screen without writing or reading a PDF. A null image for an empty size.
    static QImage pageImage(QSizeF pageSize, QSize pixels, const std::function<void(PdfCanvas&)>& draw);

    // Path helpers in page space.
    static QPainterPath rectPath(const QRectF& rect);
    static QPainterPath ellipsePath(QPointF centre, double radiusX, double radiusY);

private:
    struct State {
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        double lineWidth = 1.0;
        QList<double> dash;
        double dashPhase = 0.0;
        double opacity = 1.0;
        QPointF origin;
    };

    QColor withOpacity(const QColor& color) const;
    void applyPen(bool stroke);
    void applyBrush(bool fill);
    void applyTextPen();
    void drawPath(const QPainterPath& path, bool fill, bool stroke);
    // Sets the painter's transform for the current origin.
    void useTransform();

    QPainter& m_painter;
    QSizeF m_pageSize;
    // The thinnest line drawn, in points: a pixel on an image, else none.
    double m_minLineWidth = 0.0;
    State m_state;
    QList<State> m_saved;
};
