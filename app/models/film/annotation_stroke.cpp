/*
 * Converts drawing strokes to and from document maps and thins freshly drawn ones. Points travel
 * as one flat list of x, y values, so each step here works on pairs and has a rule for a trailing
 * odd value. Writing and thinning drop points that are not finite and carry on, whereas reading
 * reports a bad point as a failure.
 */
#include "annotation_stroke.h"

#include <app/models/film/document_reader.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double kMinPointDistance = 0.004;

bool isKnownTool(const QString& tool)
{
    return tool == "pen"_L1 || tool == "arrow"_L1 || tool == "line"_L1 || tool == "circle"_L1;
}

bool allFinite(const QList<double>& values)
{
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// The complete pairs whose coordinates are both finite, then a finite trailing odd value.
QList<double> finitePoints(const QList<double>& points)
{
    QList<double> kept;
    kept.reserve(points.size());
    qsizetype i = 0;
    // A pair is dropped whole if either half is not finite; dropping one value would shift each
    // later x into a y place. From 0.1, NaN, 0.3, 0.4 only 0.3, 0.4 remain.
    for (; i + 1 < points.size(); i += 2) {
        if (std::isfinite(points.at(i)) && std::isfinite(points.at(i + 1))) {
            kept.append(points.at(i));
            kept.append(points.at(i + 1));
        }
    }
    // After the loop `i` stands at the odd value, if there is one. Keeping it preserves the odd
    // length that simplifyPoints tests.
    if (i < points.size() && std::isfinite(points.at(i))) {
        kept.append(points.at(i));
    }
    return kept;
}

} // namespace

QVariantMap AnnotationStroke::toMap() const
{
    // The usual list of finite values is used as it is; a filtered one is built only when needed.
    const QList<double> written = allFinite(points) ? points : finitePoints(points);
    QVariantList values;
    values.reserve(written.size());
    for (const double value : written) {
        values.append(value);
    }
    return {{u"tool"_s, tool},
            {u"color"_s, color},
            {u"width"_s, std::isfinite(width) ? width : 4.0},
            {u"points"_s, values}};
}

DocumentReadResult<AnnotationStroke> AnnotationStroke::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    AnnotationStroke stroke;
    const QVariant tool = reader.value("tool"_L1);
    // An unknown tool is not a failure: the stroke keeps its default, "pen".
    if (DocumentReader::isText(tool) && isKnownTool(tool.toString())) {
        stroke.tool = tool.toString();
    }
    stroke.color = reader.text("color"_L1, u"#FFEB3B"_s);
    stroke.width = reader.real("width"_L1, 4.0);
    const QVariantList values = reader.list("points"_L1);
    stroke.points.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        QString reason;
        const std::optional<double> value = DocumentReader::realOf(values.at(i), &reason);
        if (!value) {
            // The failure names the entry by its index, such as points[3], and reading stops at
            // the first one.
            reader.fail(u"points["_s + QString::number(i) + u']', reason);
            break;
        }
        stroke.points.append(*value);
    }
    return reader.finish(std::move(stroke));
}

QList<double> simplifyPoints(const QList<double>& drawn)
{
    // This must come before the distances are measured. If the first point held NaN, each distance
    // to it would be NaN, the comparison would be false and the points after it would be lost.
    const QList<double> points = allFinite(drawn) ? drawn : finitePoints(drawn);
    // Fewer than five values make at most two complete points, so there is nothing between the
    // ends to thin.
    if (points.size() < 5) {
        return points;
    }
    const qsizetype pairs = points.size() / 2;
    const bool keepLast = points.size() % 2 == 0;
    QList<double> kept;
    kept.reserve(pairs * 2);
    double lastX = points.at(0);
    double lastY = points.at(1);
    kept.append(lastX);
    kept.append(lastY);
    for (qsizetype p = 1; p < pairs; ++p) {
        const double x = points.at(2 * p);
        const double y = points.at(2 * p + 1);
        const bool isLast = p == pairs - 1;
        // The distance is measured from the last kept point, not the last drawn one, so slow
        // movement adds up. With x at 0, 0.003, 0.006 and 0.007 on a level line, 0.003 is dropped,
        // 0.006 is kept, and 0.007 is kept only because it is the last.
        if ((isLast && keepLast) || std::hypot(x - lastX, y - lastY) >= kMinPointDistance) {
            kept.append(x);
            kept.append(y);
            lastX = x;
            lastY = y;
        }
    }
    return kept;
}
