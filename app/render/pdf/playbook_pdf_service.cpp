/*
 * Lays out plays as a printable sheet of small cards and paints it as PDF drawing commands. The
 * entry points build a WristbandSheet, which works out the page layout once and paints a page card
 * by card; each cell paints its header and hands the rest to drawDiagram, which layers field,
 * routes, defense shapes, players and text labels. Positions are in points with y growing upward,
 * while play positions are fractions with y growing downward, and diagramPoint converts between
 * them. The helpers share one canvas, whose colours, line width and dash pattern stay set until
 * changed, so the order of the calls matters.
 */
#include "playbook_pdf_service.h"

#include <app/render/pdf/diagram_metrics.h>
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_font.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/play_render_style.h>
#include <app/render/route_geometry.h>
#include <app/render/route_segment_look.h>
#include <app/render/tag_fg_color.h>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Eight plays in four columns make two rows. PageLayout::forPercent divides the card by a literal
// 4 and 2, so these two constants and those divisors have to change together.
constexpr int kPlaysPerCard = 8;
constexpr int kColumns = 4;
constexpr double kPageWidth = 612.0;
// Height of the first card's top edge; further copies go down from here, since y grows upward.
constexpr double kFirstCardTop = 756.0;
constexpr double kCardGap = 18.0;

// Level 0 is black and 1 is white, the same value going to red, green and blue.
QColor grey(double level, double opacity = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            static_cast<float>(opacity));
}

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// ---- The field --------------------------------------------------------------------------------

struct HashColumns {
    // Both columns are fractions of the field's width from its left edge, and each pair used here
    // is symmetric: its two values add up to 1.
    double a;
    double b;
};

HashColumns hashColumns(FieldLevel level)
{
    switch (level) {
    case FieldLevel::nfl: return {0.442, 0.558};
    case FieldLevel::college: return {0.375, 0.625};
    case FieldLevel::highSchool: return {0.333, 0.667};
    }
    // Reached only by a value outside the enumerators, which then gets the high school columns.
    return {0.333, 0.667};
}

HashColumns numberColumns(FieldLevel level)
{
    return level == FieldLevel::nfl ? HashColumns{0.22, 0.78} : HashColumns{0.15, 0.85};
}

// The band at the top is a full tenth high and darker when the play's end zone is on, else 0.8 of
// a tenth and pale. The band at the bottom is the pale one in both cases.
void drawEndZoneBands(PdfCanvas& canvas, const Play& play, const QRectF& r, double tenth)
{
    const double top = r.y() + r.height();
    if (play.endZoneEnabled) {
        canvas.setFillColor(grey(0.5, 0.38));
        canvas.fillRect(QRectF(r.x(), top - tenth, r.width(), tenth));
    } else {
        canvas.setFillColor(grey(0.5, 0.2));
        canvas.fillRect(QRectF(r.x(), top - 0.8 * tenth, r.width(), 0.8 * tenth));
    }
    canvas.setFillColor(grey(0.5, 0.2));
    canvas.fillRect(QRectF(r.x(), r.y(), r.width(), 0.8 * tenth));
}

// Nine lines at the inner tenths; the top and bottom edges of the field get none. They go into one
// path, so a single stroke paints them.
void drawYardLines(PdfCanvas& canvas, const QRectF& r, double tenth)
{
    QPainterPath lines;
    for (int i = 1; i <= 9; ++i) {
        const double y = r.y() + tenth * (10 - i);
        lines.moveTo(r.x(), y);
        lines.lineTo(r.x() + r.width(), y);
    }
    canvas.setStrokeColor(grey(0.776));
    canvas.setLineWidth(0.3);
    canvas.strokePath(lines);
}

// Tick rows lie at y = Y + T (10 - i - j / 5) for i = 0..9 and j = 1..4: four rows between each
// pair of yard lines. A column of ticks (each a line `thickness` wide from x - length / 2 to
// x + length / 2) is drawn as one stroke down the field, `length` wide, dashed so that its dashes
// are the ticks: the same marks in a fraction of the drawing.
void addTickColumn(QPainterPath& columns, double x, const QRectF& r)
{
    columns.moveTo(x, r.y() + r.height());
    columns.lineTo(x, r.y());
}

// Paints the short marks between the yard lines: a column along each side and, for a tackle play,
// two more at the hash columns with thicker ticks. The columns are dashed strokes where the ticks
// leave a gap between them, else separate lines.
void drawTicks(PdfCanvas& canvas, const Play& play, const QRectF& r, double tenth)
{
    const double length = 0.03 * r.width();
    const double thickness = play.isTackle ? 1.2 : 0.5;
    const double step = tenth / 5.0;
    // Written as negated comparisons so that a NaN size is turned away too, along with zero and
    // negative ones.
    if (!(length > 0.0) || !(step > 0.0)) {
        return;
    }
    // The side columns are centred half a tick inside the edges, so their outer ends touch the
    // edges without crossing them.
    QList<double> centres{r.x() + length / 2.0, r.x() + r.width() - length / 2.0};
    if (play.isTackle) {
        const HashColumns hashes = hashColumns(play.fieldLevel);
        centres.append({r.x() + hashes.a * r.width(), r.x() + hashes.b * r.width()});
    }
    canvas.setStrokeColor(grey(0.776));
    // The dash needs a positive gap. In a card at 100 percent the diagram is 66.24 high, so a step
    // is 1.3248 and tackle ticks of 1.2 leave 0.1248; at 90 percent the step is 1.192 and they
    // take the other branch.
    if (step > thickness) {
        QPainterPath columns;
        for (const double x : centres) {
            addTickColumn(columns, x, r);
        }
        // From the top: a tick centred every step, four to a tenth, none on the yard lines.
        const double gap = step - thickness;
        canvas.setLineWidth(length);
        // The pattern's four dashes and gaps add up to five steps, one tenth, so it repeats from
        // yard line to yard line. The offset starts the stroke inside the long last gap, with step
        // - thickness / 2 still to run; the first dash is then centred exactly one step below the
        // top edge.
        canvas.setLineDash({thickness, gap, thickness, gap, thickness, gap, thickness, gap + step}, tenth - step + thickness / 2.0);
        canvas.strokePath(columns);
        // The dash is canvas state, so it is cleared before the next stroke of the diagram.
        canvas.setSolidLine();
        return;
    }
    // Ticks as thick as their spacing or thicker (a tiny diagram) run together: drawn one by one.
    QPainterPath ticks;
    for (int i = 0; i <= 9; ++i) {
        for (int j = 1; j <= 4; ++j) {
            const double y = r.y() + tenth * (10 - i - j / 5.0);
            for (const double x : centres) {
                ticks.moveTo(x - length / 2.0, y);
                ticks.lineTo(x + length / 2.0, y);
            }
        }
    }
    canvas.setLineWidth(thickness);
    canvas.strokePath(ticks);
}

// Sets the two digits of each yard number upright, one on either side of its yard line: for "50"
// at the second line the 0 stands above and the 5 below. Each digit is centred on its own width,
// so digits of unequal width still share a column's axis.
void drawYardNumbers(PdfCanvas& canvas, const Play& play, const PdfFont& font, const QRectF& r, double tenth)
{
    struct Band {
        int band;
        const char16_t* number;
    };
    // Band counts tenths down from the top edge. Each number must have two characters, as both are
    // read by index below.
    static constexpr std::array<Band, 4> kBands{{{2, u"50"}, {4, u"40"}, {6, u"30"}, {8, u"20"}}};
    const double size = 0.3 * tenth;
    const HashColumns columns = numberColumns(play.fieldLevel);
    QList<PdfCanvas::PlacedText> digits;
    for (const auto& [band, number] : kBands) {
        const double u = r.y() + tenth * (10 - band);
        const QString first{QChar(number[0])};
        const QString second{QChar(number[1])};
        for (const double at : {columns.a, columns.b}) {
            const double centre = r.x() + at * r.width();
            digits.append({QPointF(centre - font.advanceWidth(second) * size / 2.0, u + 0.4 * size), second});
            digits.append({QPointF(centre - font.advanceWidth(first) * size / 2.0, u - 0.9 * size), first});
        }
    }
    canvas.setFillColor(grey(0.4, 0.2));
    canvas.drawTexts(font, size, digits);
}

// ---- Play elements ----------------------------------------------------------------------------

// `path` with its straight runs cut to `box`. The route kit makes curves only where they reach the
// box, but its straight runs may end a billion points away; QPdfWriter cannot write such numbers
// (they wrap), and a reader drops paths that hold them.
QPainterPath withinBox(const QPainterPath& path, const QRectF& box)
{
    QPainterPath bounded;
    QPointF current;
    std::optional<QPointF> pen;
    const auto moveIfNeeded = [&](QPointF to) {
        if (pen != to) {
            bounded.moveTo(to);
        }
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Only remembered: the move is written once something is drawn from here, so a run
            // wholly outside the box leaves no empty subpath behind.
            current = e;
            break;
        case QPainterPath::LineToElement:
            if (const std::optional<QLineF> run = runInside(current, e, box)) {
                moveIfNeeded(run->p1());
                bounded.lineTo(run->p2());
                pen = run->p2();
            }
            current = e;
            break;
        // Qt stores a cubic as three elements: this one with the first control point, then two
        // data elements with the second control point and the end. The index skips those two
        // afterwards.
        case QPainterPath::CurveToElement: {
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF end = path.elementAt(i + 2);
            moveIfNeeded(current);
            bounded.cubicTo(e, c2, end);
            pen = end;
            current = end;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return bounded;
}

// Strokes of one route at one width, gathered while their colour stays the same and opaque: such
// strokes cover the page exactly as strokes of their own do, and one path is written far shorter.
class StrokeBatch {
public:
    explicit StrokeBatch(PdfCanvas& canvas) : m_canvas(canvas) {}
    // Paints what is still gathered when the batch goes out of scope. The canvas must outlive the
    // batch and still have the route's width and a solid line at that moment, since flush sets
    // only the colour.
    ~StrokeBatch() { flush(); }
    StrokeBatch(const StrokeBatch&) = delete;
    StrokeBatch& operator=(const StrokeBatch&) = delete;

    void add(const QPainterPath& path, const QColor& color)
    {
        if (path.isEmpty()) {
            return;
        }
        if (color != m_color) {
            // The gathered strokes belong to the old colour, so they are painted before m_color
            // changes.
            flush();
            m_color = color;
        }
        m_path.addPath(path);
        // A translucent stroke is painted at once: where two of them overlap the colours must
        // build up, whereas within a single stroked path an overlap is painted once.
        if (color.alpha() != 255) {
            flush();
        }
    }

    void flush()
    {
        if (!m_path.isEmpty()) {
            m_canvas.setStrokeColor(m_color);
            m_canvas.strokePath(m_path);
            m_path.clear();
        }
    }

private:
    PdfCanvas& m_canvas;
    QPainterPath m_path;
    QColor m_color;
};

// Draws one segment in its style; only what reaches `visible` is made: the part of a line inside
// it, the waves that reach it. Solid and squiggly segments join the batch; a dashed one, whose
// pattern starts at its own first point, is stroked on its own.
void drawSegment(PdfCanvas& canvas, StrokeBatch& batch, QPointF from, QPointF to, LineStyle style, const QColor& color,
                 const DiagramMetrics& m, const QRectF& visible)
{
    QPainterPath path;
    switch (style) {
    case LineStyle::solid:
        path.moveTo(from);
        path.lineTo(to);
        break;
    case LineStyle::dashed: {
        // A dash or gap of zero or less draws nothing; this also keeps a zero period out of the
        // fmod below.
        const std::optional<QLineF> inside = runInside(from, to, visible);
        if (!inside || m.dashLength <= 0.0 || m.gapLength <= 0.0) {
            return;
        }
        // Earlier segments are painted now; left in the batch they would come out later and cover
        // this one.
        batch.flush();
        // The pattern runs from `from` wherever the drawn part begins.
        const double phase = std::fmod(QLineF(from, inside->p1()).length(), m.dashLength + m.gapLength);
        canvas.setStrokeColor(color);
        canvas.setLineDash({m.dashLength, m.gapLength}, phase);
        canvas.strokeLine(inside->p1(), inside->p2());
        canvas.setSolidLine();
        return;
    }
    case LineStyle::squiggly:
        // A squiggle shorter than one unit is left out altogether, not replaced by a straight
        // line.
        if (QLineF(from, to).length() < 1.0) {
            return;
        }
        path.moveTo(from);
        appendSquiggle(path, from, to, m.waveLength, m.waveAmplitude, visible);
        break;
    }
    batch.add(withinBox(path, visible), color);
}

// Paints a route segment by segment, taking style, colour and tip for each from RouteSegmentLook,
// so one route may change its look along the way. A route with fewer than two points is skipped,
// and a single point that is not finite drops the whole route.
void drawRoute(PdfCanvas& canvas, const PlayRoute& route, const QRectF& r, const DiagramMetrics& m)
{
    if (route.points.size() < 2) {
        return;
    }
    QList<QPointF> points;
    points.reserve(route.points.size());
    for (const QPointF& p : route.points) {
        points.append(PlaybookPdfService::diagramPoint(p, r));
        if (!isFinite(points.last())) {
            return;
        }
    }
    const double width = m.routeWidth(route.strokeWidth);
    // Everything of the route that can show inside the diagram lies within this box.
    const double reach = width + std::max({m.arrowSize, m.blockHalfLength, m.waveAmplitude}) + 1.0;
    const QRectF visible = r.adjusted(-reach, -reach, reach, reach);
    canvas.setLineWidth(width);
    canvas.setSolidLine();
    // Declared after the width and the solid line are set, because its strokes are painted with
    // whatever the canvas holds when it flushes, at the latest when this function returns.
    StrokeBatch batch(canvas);
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const RouteSegmentLook look = RouteSegmentLook::of(route, i);
        const QPointF a = points.at(i);
        const QPointF b = points.at(i + 1);
        // An arrow's line ends at the point arrowDrawnEnd gives, while its head is built from the
        // segment's full end b.
        const QPointF end = look.tip == LineTip::arrow ? arrowDrawnEnd(a, b, m.arrowSize) : b;
        drawSegment(canvas, batch, a, end, look.style, look.color, m, visible);
        // The tip sits at b, so it is skipped when b lies beyond the margin, though part of the
        // line may have been drawn.
        if (!visible.contains(b)) {
            continue;
        }
        if (look.tip == LineTip::arrow) {
            // The line goes down first so that the filled head lies over it.
            batch.flush();
            QPainterPath head;
            head.addPolygon(arrowHeadBySides(a, b, m.arrowSize, 30.0));
            head.closeSubpath();
            canvas.setFillColor(look.color);
            canvas.fillPath(head);
        } else if (look.tip == LineTip::block) {
            const QLineF bar = blockBar(a, b, m.blockHalfLength);
            QPainterPath path(bar.p1());
            path.lineTo(bar.p2());
            // The bar has the route's width and the segment's colour, so it can share the batch
            // with the line it ends.
            batch.add(path, look.color);
        }
    }
}

// Whether a mark of half extent `reach` around `centre` can show in the diagram.
bool reaches(QPointF centre, double reach, const QRectF& r)
{
    return isFinite(centre) && r.adjusted(-reach, -reach, reach, reach).contains(centre);
}

// Paints one defense mark around its position. A zone takes its own width and height, each falling
// back to the shape's size when unset; the other types use one half size. The visibility test
// takes the largest of the three extents whatever the type, so it may let an unseen mark through
// but does not drop one that shows.
void drawDefenseShape(PdfCanvas& canvas, const DefenseShape& shape, const QRectF& r, const DiagramMetrics& m)
{
    const QPointF c = PlaybookPdfService::diagramPoint(shape.position, r);
    const double s = m.shapeHalfSize(shape.size);
    const double rx = m.zoneRadius(shape.zoneWidth.value_or(shape.size));
    const double ry = m.zoneRadius(shape.zoneHeight.value_or(shape.size));
    if (!reaches(c, std::max({s, rx, ry}) + m.shapeOutline, r)) {
        return;
    }
    const QColor color = remapPlayColor(shape.color);
    canvas.setStrokeColor(color);
    canvas.setLineWidth(m.shapeOutline);
    QPainterPath path;
    switch (shape.shapeType) {
    case ShapeType::circle:
        canvas.strokePath(PdfCanvas::ellipsePath(c, s, s));
        return;
    case ShapeType::triangle:
        // The apex is s above the centre and the base 0.7 s below it, as y grows upward.
        path.moveTo(c.x(), c.y() + s);
        path.lineTo(c.x() + s, c.y() - 0.7 * s);
        path.lineTo(c.x() - s, c.y() - 0.7 * s);
        path.closeSubpath();
        canvas.strokePath(path);
        return;
    case ShapeType::square:
        canvas.strokeRect(QRectF(c.x() - s, c.y() - s, 2.0 * s, 2.0 * s));
        return;
    case ShapeType::x:
        path.moveTo(c.x() - s, c.y() + s);
        path.lineTo(c.x() + s, c.y() - s);
        path.moveTo(c.x() + s, c.y() + s);
        path.lineTo(c.x() - s, c.y() - s);
        canvas.strokePath(path);
        return;
    case ShapeType::zone:
        // Only the fill is thinned to 0.3; the outline keeps the shape's full colour.
        canvas.setFillColor(colorAtOpacity(color, 0.3));
        canvas.fillAndStrokePath(PdfCanvas::ellipsePath(c, rx, ry));
        return;
    }
}

// Paints a player's marker and, if there is one, its label centred on it. The visibility test uses
// the oval's half width, 1.351 radii, the widest of the markers, for the other shapes as well.
void drawPlayer(PdfCanvas& canvas, const Player& player, const PdfFont& font, const QRectF& r, const DiagramMetrics& m)
{
    const QPointF c = PlaybookPdfService::diagramPoint(player.position, r);
    const double radius = m.playerRadius;
    if (!reaches(c, 1.351 * radius + m.playerOutline, r)) {
        return;
    }
    const QColor fill = remapPlayColor(player.color);
    canvas.setFillColor(fill);
    canvas.setStrokeColor(Qt::black);
    canvas.setLineWidth(m.playerOutline);
    switch (player.shape) {
    case PlayerShape::square:
        canvas.fillAndStrokePath(PdfCanvas::rectPath(QRectF(c.x() - radius, c.y() - radius, 2.0 * radius, 2.0 * radius)));
        break;
    case PlayerShape::oval:
        canvas.fillAndStrokePath(PdfCanvas::ellipsePath(c, 1.351 * radius, radius));
        break;
    case PlayerShape::circle:
    case PlayerShape::diamond:
        canvas.fillAndStrokePath(PdfCanvas::ellipsePath(c, radius, radius));
        break;
    }
    if (player.label.isEmpty()) {
        return;
    }
    const double size = m.playerLabelSize;
    const double width = font.advanceWidth(player.label);
    const double ascent = font.textAscent(player.label);
    // Black or white is chosen from the remapped fill that was painted, not from the player's
    // stored colour.
    canvas.setFillColor(PlaybookPdfService::isLight(fill) ? Qt::black : Qt::white);
    // The label is centred by its own tallest glyph and then raised by a tenth of its size. At
    // size 5 with a text ascent of 0.7 the baseline is 1.75 - 0.5 = 1.25 below the centre.
    canvas.drawText(font, size, QPointF(c.x() - width * size / 2.0, c.y() - ascent * size / 2.0 + 0.1 * size), player.label);
}

// The label's position is the left end of its baseline. The text is skipped only if its whole box,
// from descender to ascender, misses the diagram; one that crosses the edge is drawn and cut by
// the clip that drawDiagram sets.
void drawTextLabel(PdfCanvas& canvas, const TextLabel& label, const PdfFont& font, const QRectF& r, const DiagramMetrics& m)
{
    if (label.text.isEmpty()) {
        return;
    }
    const QPointF at = PlaybookPdfService::diagramPoint(label.position, r);
    const double size = m.textSize(label.fontSize);
    const QRectF box(at.x(), at.y() - font.descent() * size, font.advanceWidth(label.text) * size, (font.ascent() + font.descent()) * size);
    if (!isFinite(at) || !box.intersects(r)) {
        return;
    }
    canvas.setFillColor(label.color);
    canvas.drawText(font, size, at, label.text);
}

// ---- The wristband sheet ----------------------------------------------------------------------
//
// Everything is drawn relative to its own corner (a card's top left, a cell's top left, a
// diagram's bottom left), so that the copies of a card are written alike but for where they stand;
// each cell's copies follow one another, so that the compressor meets each repetition while the
// first is still in its window.

// A cell of the card whose top-left corner is the origin: play number `number`.
void drawCell(PdfCanvas& canvas, const Play& play, int number, const PdfFonts& fonts, const PlaybookPdfService::PageLayout& layout,
              const PlaybookPdfService::SheetOptions& options)
{
    // The origin is the cell's top edge and y grows upward, so everything in the cell has a
    // negative y: the header lies between -headerHeight and 0, the diagram below it.
    const double headerBottom = -layout.headerHeight;
    const PdfFont& bold = fonts.helveticaBold();

    canvas.setStrokeColor(grey(0.82));
    canvas.setLineWidth(0.3);
    canvas.strokeLine(QPointF(0.0, headerBottom), QPointF(layout.cellWidth, headerBottom));

    QColor textColor = Qt::black;
    if (options.highlightTag && !play.tags.isEmpty()) {
        const QColor fill = displayColor(play.tags.first().color);
        canvas.setFillColor(fill);
        canvas.fillRect(QRectF(0.0, headerBottom, layout.cellWidth, layout.headerHeight));
        textColor = PlaybookPdfService::isLight(fill) ? Qt::black : Qt::white;
    }
    if (options.showNumbers || options.showNames) {
        const double fs = layout.fontSize;
        // Centres capitals in the header, taking their height as 0.72 of the font size. At 100
        // percent that is (12.96 - 4.32) / 2 = 4.32 above the header's bottom.
        const double baseline = headerBottom + (layout.headerHeight - 0.72 * fs) / 2.0;
        double pen = 2.0;
        canvas.setFillColor(textColor);
        if (options.showNumbers) {
            const QString text = QString::number(number);
            canvas.drawText(bold, fs, QPointF(pen, baseline), text);
            // The separator stands 2 points after the number and the name starts 2.5 after that,
            // so a longer number leaves the name less room. Without a number the name starts at
            // the cell's 2 point margin.
            const double separator = pen + bold.advanceWidth(text) * fs + 2.0;
            const double middle = headerBottom + layout.headerHeight / 2.0;
            canvas.setStrokeColor(textColor);
            canvas.setLineWidth(0.5);
            canvas.strokeLine(QPointF(separator, middle - 0.55 * fs), QPointF(separator, middle + 0.55 * fs));
            pen = separator + 2.5;
        }
        const double right = layout.cellWidth - 2.0;
        if (options.showNames && pen < right) {
            const QString name = PlaybookPdfService::truncateToFit(play.name, bold, fs, right - pen);
            // The name comes back empty when not even the dots fit, and then nothing is drawn.
            if (!name.isEmpty()) {
                canvas.drawText(bold, fs, QPointF(pen, baseline), name);
            }
        }
    }
    // The diagram starts at the cell's bottom, and its height ends it exactly at the header's
    // lower edge.
    PlaybookPdfService::drawDiagram(canvas, play, bold, fonts.helvetica(),
                                    QRectF(0.0, -layout.rowHeight, layout.cellWidth, layout.diagramHeight));
}

// The border and inner lines of the card whose top-left corner is the origin.
void drawCardGrid(PdfCanvas& canvas, const PlaybookPdfService::PageLayout& layout)
{
    canvas.setStrokeColor(grey(0.5));
    canvas.setLineWidth(0.5);
    canvas.strokeRect(QRectF(0.0, -layout.cardHeight, layout.cardWidth, layout.cardHeight));

    QPainterPath inner;
    // Three vertical lines part the four columns, at 81, 162 and 243 points on a card at 100
    // percent; the one horizontal line below parts the two rows.
    for (int i = 1; i < kColumns; ++i) {
        inner.moveTo(i * layout.cellWidth, 0.0);
        inner.lineTo(i * layout.cellWidth, -layout.cardHeight);
    }
    inner.moveTo(0.0, -layout.rowHeight);
    inner.lineTo(layout.cardWidth, -layout.rowHeight);
    canvas.setStrokeColor(grey(0.75));
    canvas.setLineWidth(0.3);
    canvas.strokePath(inner);
}

// The wristband sheet of some plays: its pages, each drawn on its own.
class WristbandSheet {
public:
    WristbandSheet(const QList<Play>& plays, const PlaybookPdfService::SheetOptions& options)
        : m_plays(plays), m_options(options),
          m_layout(PlaybookPdfService::PageLayout::forPercent(std::isfinite(options.sizePercent) ? std::clamp(options.sizePercent, 25.0, 100.0)
                                                                                                 : 100.0))
    {
        for (int copy = 0; copy < m_layout.copies; ++copy) {
            m_tops.append(kFirstCardTop - copy * (kCardGap + m_layout.cardHeight));
        }
    }

    // One page per eight plays, one when there are none.
    static qsizetype pageCount(const QList<Play>& plays) { return std::max<qsizetype>(1, (plays.size() + kPlaysPerCard - 1) / kPlaysPerCard); }
    qsizetype pageCount() const { return pageCount(m_plays); }

    // Page `page`: the card grids with cut lines between the copies, then the page's plays in
    // every copy.
    void drawPage(PdfCanvas& canvas, qsizetype page, const PdfFonts& fonts) const
    {
        for (qsizetype copy = 0; copy < m_tops.size(); ++copy) {
            canvas.saveState();
            canvas.translate(m_layout.left, m_tops.at(copy));
            drawCardGrid(canvas, m_layout);
            canvas.restoreState();
            if (copy + 1 < m_tops.size()) {
                // 9 is half of kCardGap, which puts the cut line midway between two copies; a
                // changed gap needs a changed offset here.
                const double y = m_tops.at(copy) - m_layout.cardHeight - 9.0;
                canvas.setStrokeColor(grey(0.65));
                canvas.setLineWidth(0.5);
                canvas.setLineDash(4.0, 4.0);
                canvas.strokeLine(QPointF(m_layout.left - 12.0, y), QPointF(m_layout.left + m_layout.cardWidth + 12.0, y));
                canvas.setSolidLine();
            }
        }
        for (qsizetype i = 0; i < kPlaysPerCard && page * kPlaysPerCard + i < m_plays.size(); ++i) {
            const qsizetype index = page * kPlaysPerCard + i;
            for (const double top : m_tops) {
                canvas.saveState();
                // Column and row come from whole-number arithmetic done before the cast. The
                // thirteenth play has index 12, so on page 1 it is i = 4: column 0, row 1, and it
                // is numbered 13, as numbering runs on across pages.
                canvas.translate(m_layout.left + static_cast<double>(i % kColumns) * m_layout.cellWidth,
                                 top - static_cast<double>(i / kColumns) * m_layout.rowHeight);
                drawCell(canvas, m_plays.at(index), static_cast<int>(index + 1), fonts, m_layout, m_options);
                // Undoes the translation, so the next cell is again placed from the page's origin.
                canvas.restoreState();
            }
        }
    }

private:
    // A reference, not a copy: the list must outlive the sheet and stay unchanged while pages are
    // drawn.
    const QList<Play>& m_plays;
    PlaybookPdfService::SheetOptions m_options;
    PlaybookPdfService::PageLayout m_layout;
    QList<double> m_tops;
};

} // namespace

// Scales the card and its parts by the percentage and centres it across the page: 50 percent gives
// a card 162 wide with its left edge at (612 - 162) / 2 = 225. The range is not checked here;
// WristbandSheet clamps it to 25 to 100 first.
PlaybookPdfService::PageLayout PlaybookPdfService::PageLayout::forPercent(double percent)
{
    const double s = percent / 100.0;
    PageLayout layout;
    layout.cardWidth = 324.0 * s;
    layout.cardHeight = 158.4 * s;
    layout.left = (kPageWidth - layout.cardWidth) / 2.0;
    layout.cellWidth = layout.cardWidth / 4.0;
    layout.rowHeight = layout.cardHeight / 2.0;
    layout.headerHeight = 12.96 * s;
    layout.diagramHeight = layout.rowHeight - layout.headerHeight;
    // Full size gets three copies and anything smaller four. At 99 percent the fourth card's top
    // is at 231.552 and its bottom at 74.736, still on the page.
    layout.copies = percent >= 100.0 ? 3 : 4;
    // The font stops shrinking at 3, which it reaches at 50 percent, while the header keeps
    // shrinking below that.
    layout.fontSize = std::clamp(6.0 * s, 3.0, 6.0);
    return layout;
}

PdfResult PlaybookPdfService::buildPlaybookPdf(const PdfFonts& fonts, const QList<Play>& plays, const SheetOptions& options)
{
    const WristbandSheet sheet(plays, options);
    PdfDocument document;
    for (qsizetype page = 0; page < sheet.pageCount(); ++page) {
        sheet.drawPage(document.newPage(), page, fonts);
    }
    return document.finish();
}

// Builds the same document as buildPlaybookPdf but gives the event loop a turn before each page
// after the first. The arguments are taken by value so that they live in the coroutine across its
// pauses; the sheet refers to `plays` throughout.
QCoro::Task<std::optional<PdfResult>> PlaybookPdfService::buildPlaybookPdfInTurns(PdfFonts fonts, QList<Play> plays, SheetOptions options,
                                                                                  std::function<bool()> wanted)
{
    const WristbandSheet sheet(plays, options);
    PdfDocument document;
    for (qsizetype page = 0; page < sheet.pageCount(); ++page) {
        if (page > 0) {
            // The window paints and takes input between pages.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        // Asked after the pause, so a change of mind during it stops the work before another page
        // is drawn. An empty `wanted` lets the build run to its end; a refusal gives no result at
        // all, which differs from a PdfResult that reports a failure.
        if (wanted && !wanted()) {
            co_return std::nullopt;
        }
        sheet.drawPage(document.newPage(), page, fonts);
    }
    std::optional<PdfResult> result = document.finish();
    co_return result;
}

int PlaybookPdfService::sheetPageCount(const QList<Play>& plays)
{
    return static_cast<int>(WristbandSheet::pageCount(plays));
}

// Paints one page, counted from 0, on a canvas the caller supplies. A page outside the sheet draws
// nothing; without any plays, page 0 is still valid and shows the empty grids.
void PlaybookPdfService::drawSheetPage(PdfCanvas& canvas, const PdfFonts& fonts, const QList<Play>& plays, const SheetOptions& options,
                                       int page)
{
    if (page >= 0 && page < sheetPageCount(plays)) {
        WristbandSheet(plays, options).drawPage(canvas, page, fonts);
    }
}

void PlaybookPdfService::drawDiagram(PdfCanvas& canvas, const Play& play, const PdfFont& markerFont, const PdfFont& labelFont,
                                     const QRectF& rect)
{
    // The metrics follow the diagram's height alone, so marks keep their proportions whatever its
    // width.
    const DiagramMetrics metrics = DiagramMetrics::forHeight(rect.height());
    const double tenth = rect.height() / 10.0;
    canvas.saveState();
    // Drawn from the rectangle's own corner: the same play is written alike wherever it stands.
    canvas.translate(rect.x(), rect.y());
    const QRectF local(0.0, 0.0, rect.width(), rect.height());
    canvas.setFillColor(grey(0.878));
    canvas.fillRect(local);
    if (play.isTackle) {
        drawEndZoneBands(canvas, play, local, tenth);
    }
    drawYardLines(canvas, local, tenth);
    drawTicks(canvas, play, local, tenth);
    if (play.isTackle) {
        drawYardNumbers(canvas, play, markerFont, local, tenth);
    }
    // Set after the field, whose marks are laid out from the rectangle itself; the play's elements
    // may lie partly outside and are cut here. The clip lasts until restoreState.
    canvas.clipPath(PdfCanvas::rectPath(local));
    // Later layers cover earlier ones: routes lie under defense shapes, those under players, and
    // text labels on top.
    for (const PlayRoute& route : play.routes) {
        drawRoute(canvas, route, local, metrics);
    }
    for (const DefenseShape& shape : play.defenseShapes) {
        drawDefenseShape(canvas, shape, local, metrics);
    }
    for (const Player& player : play.players) {
        drawPlayer(canvas, player, markerFont, local, metrics);
    }
    for (const TextLabel& label : play.textLabels) {
        drawTextLabel(canvas, label, labelFont, local, metrics);
    }
    canvas.restoreState();
}

// Turns a play position into canvas coordinates and flips y: in an 81 by 66.24 rectangle at the
// origin, (0.5, 0.25) becomes (40.5, 49.68). Nothing is clamped, so fractions outside 0 to 1 land
// outside the rectangle and values that are not finite pass through; callers test for both.
QPointF PlaybookPdfService::diagramPoint(QPointF playPoint, const QRectF& rect)
{
    return QPointF(rect.x() + playPoint.x() * rect.width(), rect.y() + (1.0 - playPoint.y()) * rect.height());
}

// Returns the text as one line if it fits, else its longest prefix that fits together with three
// dots, which may be the dots alone, or an empty string if even those are too wide.
QString PlaybookPdfService::truncateToFit(QStringView text, const PdfFont& font, double size, double maxWidth)
{
    const QString line = PdfFont::oneLine(text);
    if (font.advanceWidth(line) * size <= maxWidth) {
        return line;
    }
    // Where each proper prefix ends, by whole characters (a surrogate pair is one).
    QList<qsizetype> ends{0};
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        // No end is recorded between the halves of a surrogate pair, so a cut cannot leave half a
        // character.
        if (!(line.at(i).isHighSurrogate() && line.at(i + 1).isLowSurrogate())) {
            ends.append(i + 1);
        }
    }
    const QString dots = u"..."_s;
    const auto fits = [&](qsizetype k) {
        const QString candidate = line.left(ends.at(k)) + dots;
        return font.advanceWidth(candidate) * size <= maxWidth;
    };
    if (!fits(0)) {
        return QString();
    }
    // Widths grow with the prefix, so the longest prefix that fits is found by halving.
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    while (low < high) {
        // Rounded up so that the range shrinks each time; rounded down, low = 3 and high = 4 would
        // give 3 again without end. Take ten characters 3 wide, dots 4.5 wide together and room
        // for 20: from 0 to 9, 5 fits at 19.5, 7 fails at 25.5 and 6 at 22.5, which leaves five
        // characters and the dots.
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(mid)) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return line.left(ends.at(low)) + dots;
}

bool PlaybookPdfService::isLight(const QColor& color)
{
    return isLightTagFill(color);
}
