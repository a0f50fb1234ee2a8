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

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlaysPerCard = 8;
constexpr int kColumns = 4;
constexpr double kPageWidth = 612.0;
constexpr double kFirstCardTop = 756.0;
constexpr double kCardGap = 18.0;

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
    return {0.333, 0.667};
}

HashColumns numberColumns(FieldLevel level)
{
    return level == FieldLevel::nfl ? HashColumns{0.22, 0.78} : HashColumns{0.15, 0.85};
}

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

void drawTicks(PdfCanvas& canvas, const Play& play, const QRectF& r, double tenth)
{
    const double tick = 0.03 * r.width();
    const HashColumns hashes = hashColumns(play.fieldLevel);
    QPainterPath ticks;
    const auto addTick = [&ticks](double from, double to, double y) {
        ticks.moveTo(from, y);
        ticks.lineTo(to, y);
    };
    for (int i = 0; i <= 9; ++i) {
        for (int j = 1; j <= 4; ++j) {
            const double y = r.y() + tenth * (10 - i - j / 5.0);
            addTick(r.x(), r.x() + tick, y);
            addTick(r.x() + 0.97 * r.width(), r.x() + r.width(), y);
            if (play.isTackle) {
                for (const double at : {hashes.a, hashes.b}) {
                    const double centre = r.x() + at * r.width();
                    addTick(centre - tick / 2.0, centre + tick / 2.0, y);
                }
            }
        }
    }
    canvas.setStrokeColor(grey(0.776));
    canvas.setLineWidth(play.isTackle ? 1.2 : 0.5);
    canvas.strokePath(ticks);
}

void drawYardNumbers(PdfCanvas& canvas, const Play& play, const PdfFont& font, const QRectF& r, double tenth)
{
    struct Band {
        int band;
        const char16_t* digits;
    };
    static constexpr std::array<Band, 4> kBands{{{2, u"50"}, {4, u"40"}, {6, u"30"}, {8, u"20"}}};
    const double size = 0.3 * tenth;
    const HashColumns columns = numberColumns(play.fieldLevel);
    canvas.setFillColor(grey(0.4, 0.2));
    for (const auto& [band, digits] : kBands) {
        const double u = r.y() + tenth * (10 - band);
        const QStringView first(digits, 1);
        const QStringView second(digits + 1, 1);
        for (const double at : {columns.a, columns.b}) {
            const double centre = r.x() + at * r.width();
            canvas.drawText(font, size, QPointF(centre - font.advanceWidth(second) * size / 2.0, u + 0.4 * size), second);
            canvas.drawText(font, size, QPointF(centre - font.advanceWidth(first) * size / 2.0, u - 0.9 * size), first);
        }
    }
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

// Adds one segment in its style to `path`; only the dashes and waves that reach `visible` are made.
void addSegment(QPainterPath& path, QPointF from, QPointF to, LineStyle style, const DiagramMetrics& m, const QRectF& visible)
{
    switch (style) {
    case LineStyle::solid:
        path.moveTo(from);
        path.lineTo(to);
        return;
    case LineStyle::dashed:
        for (const QLineF& dash : dashRuns(from, to, m.dashLength, m.gapLength, visible)) {
            path.moveTo(dash.p1());
            path.lineTo(dash.p2());
        }
        return;
    case LineStyle::squiggly:
        if (QLineF(from, to).length() < 1.0) {
            return;
        }
        path.moveTo(from);
        appendSquiggle(path, from, to, m.waveLength, m.waveAmplitude, visible);
        return;
    }
}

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
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const RouteSegmentLook look = RouteSegmentLook::of(route, i);
        const QPointF a = points.at(i);
        const QPointF b = points.at(i + 1);
        const QPointF end = look.tip == LineTip::arrow ? arrowDrawnEnd(a, b, m.arrowSize) : b;
        canvas.setStrokeColor(look.color);
        QPainterPath segment;
        addSegment(segment, a, end, look.style, m, visible);
        segment = withinBox(segment, visible);
        if (!segment.isEmpty()) {
            canvas.strokePath(segment);
        }
        if (!visible.contains(b)) {
            continue;
        }
        if (look.tip == LineTip::arrow) {
            QPainterPath head;
            head.addPolygon(arrowHeadBySides(a, b, m.arrowSize, 30.0));
            head.closeSubpath();
            canvas.setFillColor(look.color);
            canvas.fillPath(head);
        } else if (look.tip == LineTip::block) {
            const QLineF bar = blockBar(a, b, m.blockHalfLength);
            canvas.strokeLine(bar.p1(), bar.p2());
        }
    }
}

// Whether a mark of half extent `reach` around `centre` can show in the diagram.
bool reaches(QPointF centre, double reach, const QRectF& r)
{
    return isFinite(centre) && r.adjusted(-reach, -reach, reach, reach).contains(centre);
}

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
        canvas.setFillColor(colorAtOpacity(color, 0.3));
        canvas.fillAndStrokePath(PdfCanvas::ellipsePath(c, rx, ry));
        return;
    }
}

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
    canvas.setFillColor(PlaybookPdfService::isLight(fill) ? Qt::black : Qt::white);
    canvas.drawText(font, size, QPointF(c.x() - width * size / 2.0, c.y() - ascent * size / 2.0 + 0.1 * size), player.label);
}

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

struct Cell {
    const Play* play = nullptr;
    int number = 0;
    double left = 0.0;
    double top = 0.0;
};

void drawCell(PdfCanvas& canvas, const Cell& cell, const PdfFonts& fonts, const PlaybookPdfService::PageLayout& layout,
              const PlaybookPdfService::SheetOptions& options)
{
    const Play& play = *cell.play;
    const double x = cell.left;
    const double yt = cell.top;
    const double headerBottom = yt - layout.headerHeight;
    const PdfFont& bold = fonts.helveticaBold();

    QColor textColor = Qt::black;
    if (options.highlightTag && !play.tags.isEmpty()) {
        const QColor fill = displayColor(play.tags.first().color);
        canvas.setFillColor(fill);
        canvas.fillRect(QRectF(x, headerBottom, layout.cellWidth, layout.headerHeight));
        textColor = PlaybookPdfService::isLight(fill) ? Qt::black : Qt::white;
    }
    if (options.showNumbers || options.showNames) {
        const double fs = layout.fontSize;
        const double baseline = headerBottom + (layout.headerHeight - 0.72 * fs) / 2.0;
        double pen = x + 2.0;
        canvas.setFillColor(textColor);
        if (options.showNumbers) {
            const QString number = QString::number(cell.number);
            canvas.drawText(bold, fs, QPointF(pen, baseline), number);
            const double separator = pen + bold.advanceWidth(number) * fs + 2.0;
            const double middle = headerBottom + layout.headerHeight / 2.0;
            canvas.setStrokeColor(textColor);
            canvas.setLineWidth(0.5);
            canvas.strokeLine(QPointF(separator, middle - 0.55 * fs), QPointF(separator, middle + 0.55 * fs));
            pen = separator + 2.5;
        }
        const double right = x + layout.cellWidth - 2.0;
        if (options.showNames && pen < right) {
            const QString name = PlaybookPdfService::truncateToFit(play.name, bold, fs, right - pen);
            if (!name.isEmpty()) {
                canvas.drawText(bold, fs, QPointF(pen, baseline), name);
            }
        }
    }
    PlaybookPdfService::drawDiagram(canvas, play, bold, fonts.helvetica(),
                                    QRectF(x, yt - layout.rowHeight, layout.cellWidth, layout.diagramHeight));
}

void drawCard(PdfCanvas& canvas, const QList<Play>& plays, qsizetype first, double top, const PdfFonts& fonts,
              const PlaybookPdfService::PageLayout& layout, const PlaybookPdfService::SheetOptions& options)
{
    canvas.setStrokeColor(grey(0.5));
    canvas.setLineWidth(0.5);
    canvas.strokeRect(QRectF(layout.left, top - layout.cardHeight, layout.cardWidth, layout.cardHeight));

    QPainterPath inner;
    for (int i = 1; i < kColumns; ++i) {
        inner.moveTo(layout.left + i * layout.cellWidth, top);
        inner.lineTo(layout.left + i * layout.cellWidth, top - layout.cardHeight);
    }
    inner.moveTo(layout.left, top - layout.rowHeight);
    inner.lineTo(layout.left + layout.cardWidth, top - layout.rowHeight);
    canvas.setStrokeColor(grey(0.75));
    canvas.setLineWidth(0.3);
    canvas.strokePath(inner);

    for (qsizetype i = 0; i < kPlaysPerCard && first + i < plays.size(); ++i) {
        const Cell cell{&plays.at(first + i), static_cast<int>(first + i + 1),
                        layout.left + static_cast<double>(i % kColumns) * layout.cellWidth,
                        top - static_cast<double>(i / kColumns) * layout.rowHeight};
        canvas.setStrokeColor(grey(0.82));
        canvas.setLineWidth(0.3);
        canvas.strokeLine(QPointF(cell.left, cell.top - layout.headerHeight),
                          QPointF(cell.left + layout.cellWidth, cell.top - layout.headerHeight));
        drawCell(canvas, cell, fonts, layout, options);
    }
}

} // namespace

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
    layout.copies = percent >= 100.0 ? 3 : 4;
    layout.fontSize = std::clamp(6.0 * s, 3.0, 6.0);
    return layout;
}

PdfResult PlaybookPdfService::buildPlaybookPdf(const PdfFonts& fonts, const QList<Play>& plays, const SheetOptions& options)
{
    const double percent = std::isfinite(options.sizePercent) ? std::clamp(options.sizePercent, 25.0, 100.0) : 100.0;
    const PageLayout layout = PageLayout::forPercent(percent);
    PdfDocument document;
    const qsizetype pages = std::max<qsizetype>(1, (plays.size() + kPlaysPerCard - 1) / kPlaysPerCard);
    for (qsizetype page = 0; page < pages; ++page) {
        PdfCanvas& canvas = document.newPage();
        for (int copy = 0; copy < layout.copies; ++copy) {
            const double top = kFirstCardTop - copy * (kCardGap + layout.cardHeight);
            drawCard(canvas, plays, page * kPlaysPerCard, top, fonts, layout, options);
            if (copy + 1 < layout.copies) {
                const double y = top - layout.cardHeight - 9.0;
                canvas.setStrokeColor(grey(0.65));
                canvas.setLineWidth(0.5);
                canvas.setLineDash(4.0, 4.0);
                canvas.strokeLine(QPointF(layout.left - 12.0, y), QPointF(layout.left + layout.cardWidth + 12.0, y));
                canvas.setSolidLine();
            }
        }
    }
    return document.finish();
}

void PlaybookPdfService::drawDiagram(PdfCanvas& canvas, const Play& play, const PdfFont& markerFont, const PdfFont& labelFont,
                                     const QRectF& rect)
{
    const DiagramMetrics metrics = DiagramMetrics::forHeight(rect.height());
    const double tenth = rect.height() / 10.0;
    canvas.saveState();
    canvas.setFillColor(grey(0.878));
    canvas.fillRect(rect);
    if (play.isTackle) {
        drawEndZoneBands(canvas, play, rect, tenth);
    }
    drawYardLines(canvas, rect, tenth);
    drawTicks(canvas, play, rect, tenth);
    if (play.isTackle) {
        drawYardNumbers(canvas, play, markerFont, rect, tenth);
    }
    canvas.clipPath(PdfCanvas::rectPath(rect));
    for (const PlayRoute& route : play.routes) {
        drawRoute(canvas, route, rect, metrics);
    }
    for (const DefenseShape& shape : play.defenseShapes) {
        drawDefenseShape(canvas, shape, rect, metrics);
    }
    for (const Player& player : play.players) {
        drawPlayer(canvas, player, markerFont, rect, metrics);
    }
    for (const TextLabel& label : play.textLabels) {
        drawTextLabel(canvas, label, labelFont, rect, metrics);
    }
    canvas.restoreState();
}

QPointF PlaybookPdfService::diagramPoint(QPointF playPoint, const QRectF& rect)
{
    return QPointF(rect.x() + playPoint.x() * rect.width(), rect.y() + (1.0 - playPoint.y()) * rect.height());
}

QString PlaybookPdfService::truncateToFit(QStringView text, const PdfFont& font, double size, double maxWidth)
{
    const QString line = PdfFont::oneLine(text);
    if (font.advanceWidth(line) * size <= maxWidth) {
        return line;
    }
    // Where each proper prefix ends, by whole characters (a surrogate pair is one).
    QList<qsizetype> ends{0};
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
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
