/*
 * Computes the field's bands, lines, ticks and digit anchors for a surface size, without drawing
 * or keeping anything. compute measures heights in bands of a tenth of the surface and, when a
 * level is given, takes the columns of numbers and inner ticks from numberPositions and
 * hashPositions. Line widths and scrimmage dashes are fixed lengths, while the rest scales with
 * the surface.
 */
#include "field_geometry.h"

namespace {

constexpr int kBands = 10;
constexpr int kTicksPerBand = 4;
constexpr double kSidelineTick = 0.03;
// Half a length: an inner tick reaches this far to both sides of its column, which makes it as
// long as a sideline tick.
constexpr double kInnerTickHalf = 0.015;
constexpr double kScrimmageY = 0.55;
constexpr double kScrimmageDash = 10.0;
// The period counts the dash too, so 10 are drawn and 5 left open.
constexpr double kScrimmagePeriod = 15.0;

} // namespace

std::pair<double, double> FieldGeometry::hashPositions(FieldLevel level)
{
    switch (level) {
    case FieldLevel::nfl: return {0.442, 0.558};
    case FieldLevel::college: return {0.375, 0.625};
    case FieldLevel::highSchool: return {0.333, 0.667};
    }
    return {0.333, 0.667};
}

std::pair<double, double> FieldGeometry::numberPositions(FieldLevel level)
{
    return level == FieldLevel::nfl ? std::pair{0.22, 0.78} : std::pair{0.15, 0.85};
}

FieldGeometry FieldGeometry::compute(QSizeF size, std::optional<FieldLevel> fieldLevel, bool endZoneEnabled,
                                     bool showLineOfScrimmage)
{
    const double w = size.width();
    const double h = size.height();
    const double band = h / kBands;
    FieldGeometry field;

    field.topBandIsEndZone = endZoneEnabled;
    field.topBand = QRectF(0, 0, w, endZoneEnabled ? band : 0.8 * band);
    // This band keeps 0.8 of its height whether or not the end zone is on. At h = 500 it starts at
    // 460.
    field.bottomBand = QRectF(QPointF(0, h - 0.8 * band), QPointF(w, h));
    field.lineWidth = fieldLevel ? 4.8 : 4.0;

    if (fieldLevel) {
        field.numberPixelSize = 0.53 * band;
        // The distance of each digit from its yard line. A band of 50 gives digits of 26.5 and a
        // gap of about 17.2.
        const double gap = 0.65 * field.numberPixelSize;
        const auto [left, right] = numberPositions(*fieldLevel);
        const std::pair<int, const char*> numbers[] = {{2, "50"}, {4, "40"}, {6, "30"}, {8, "20"}};
        for (const auto& [line, text] : numbers) {
            const double y = line * band;
            const QChar first = QLatin1Char(text[0]);
            const QChar second = QLatin1Char(text[1]);
            // Left digits are turned by 90 degrees and read downwards, so the first one sits above
            // the line. Right digits are turned the other way and read upwards, so the first one
            // sits below.
            field.yardDigits.append({first, QPointF(left * w, y - gap), 90.0});
            field.yardDigits.append({second, QPointF(left * w, y + gap), 90.0});
            field.yardDigits.append({second, QPointF(right * w, y - gap), -90.0});
            field.yardDigits.append({first, QPointF(right * w, y + gap), -90.0});
        }
    }

    // Starts at 1 and stops before 10, so the nine lines lie between bands and none on the outer
    // edge.
    for (int i = 1; i < kBands; ++i) {
        field.yardLines.append(QLineF(0, i * band, w, i * band));
    }

    for (int i = 0; i < kBands; ++i) {
        for (int j = 1; j <= kTicksPerBand; ++j) {
            // Ticks stand at fifths of a band. In a band of 50 that is 10, 20, 30 and 40 from its
            // top, so none falls on a yard line.
            const double y = i * band + j * band / 5.0;
            field.hashTicks.append(QLineF(0, y, kSidelineTick * w, y));
            field.hashTicks.append(QLineF((1.0 - kSidelineTick) * w, y, w, y));
            if (fieldLevel) {
                const auto [left, right] = hashPositions(*fieldLevel);
                field.hashTicks.append(QLineF((left - kInnerTickHalf) * w, y, (left + kInnerTickHalf) * w, y));
                field.hashTicks.append(QLineF((right - kInnerTickHalf) * w, y, (right + kInnerTickHalf) * w, y));
            }
        }
    }

    if (showLineOfScrimmage) {
        const double y = kScrimmageY * h;
        // A dash is kept at full length even if it starts near the right edge: at w = 95 the last
        // one runs from 90 to 100, so clipping is left to the caller.
        for (double x = 0; x < w; x += kScrimmagePeriod) {
            field.scrimmageDashes.append(QLineF(x, y, x + kScrimmageDash, y));
        }
    }
    return field;
}
