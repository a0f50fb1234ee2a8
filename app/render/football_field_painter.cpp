/*
 * Draws what FieldGeometry::compute yields for the size, in the palette colorsFor picks for the
 * mode. paint works from back to front: bands, digits, yard lines with ticks, then the scrimmage
 * dashes, so later parts cover earlier ones. It starts at the painter's origin, so a caller moves
 * the origin first, and it restores the painter's state at the end.
 */
#include "football_field_painter.h"

#include <app/render/field_geometry.h>
#include <app/render/play_render_style.h>

#include <QPainter>
#include <QPen>

namespace {

constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr QRgb kDarkGrey = 0xFF757575;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kDefaultLines = 0xFFC6C6C6;

// Relies on the font and pen already set by the caller, and measures with that font on the
// painter's own device so the box fits the drawn text.
void paintDigit(QPainter& painter, const FieldGeometry::Digit& digit)
{
    painter.save();
    // Moving before turning makes the digit spin about its own anchor. In the reverse order the
    // anchor itself would swing around the origin.
    painter.translate(digit.anchor);
    painter.rotate(digit.angleDegrees);
    const QString text(digit.digit);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    // The box is centred on the moved origin, and TextDontClip keeps parts of a glyph that reach
    // beyond it.
    painter.drawText(QRectF(-width / 2.0, -height / 2.0, width, height), Qt::AlignCenter | Qt::TextDontClip, text);
    painter.restore();
}

} // namespace

FootballFieldPainter::Colors FootballFieldPainter::colorsFor(FieldMode mode)
{
    switch (mode) {
    case FieldMode::defaultMode:
        // The colours are matched to the fields of Colors by position, so reordering that struct
        // means reordering all three lists here.
        return {colorAtOpacity(kGrey, 0.2), colorAtOpacity(kGrey, 0.38), QColor::fromRgba(kDefaultLines),
                colorAtOpacity(kDarkGrey, 0.2), colorAtOpacity(kOrange, 0.6)};
    case FieldMode::grass:
        return {colorAtOpacity(kWhite, 0.07), colorAtOpacity(kBlack, 0.25), QColor::fromRgba(kWhite),
                colorAtOpacity(kWhite, 0.18), colorAtOpacity(kOrange, 0.7)};
    case FieldMode::chalkboard:
        return {colorAtOpacity(kWhite, 0.07), colorAtOpacity(kWhite, 0.12), colorAtOpacity(kWhite, 0.65),
                colorAtOpacity(kWhite, 0.22), colorAtOpacity(kWhite, 0.5)};
    }
    // Only a value outside the enumerators gets here. The call ends in the first case, so it goes
    // one level deep.
    return colorsFor(FieldMode::defaultMode);
}

void FootballFieldPainter::paint(QPainter& painter, QSizeF size) const
{
    const FieldGeometry field = FieldGeometry::compute(size, fieldLevel, endZoneEnabled, showLineOfScrimmage);
    const Colors colors = colorsFor(fieldMode);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(field.topBand, field.topBandIsEndZone ? colors.endZone : colors.endBand);
    painter.fillRect(field.bottomBand, colors.endBand);

    // A field without a level has no digits and a pixel size of 0, so no font is requested for it.
    if (!field.yardDigits.isEmpty()) {
        painter.setFont(playFont(field.numberPixelSize, QFont::Black, painter.device()));
        painter.setPen(colors.yardNumbers);
        for (const FieldGeometry::Digit& digit : field.yardDigits) {
            paintDigit(painter, digit);
        }
    }

    painter.setPen(QPen(colors.lines, field.lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(field.yardLines);
    painter.drawLines(field.hashTicks);

    if (!field.scrimmageDashes.isEmpty()) {
        // Flat caps keep the gaps true: square caps at a width of 2.5 would lengthen each dash by
        // 1.25 at both ends and halve the gap of 5.
        painter.setPen(QPen(colors.lineOfScrimmage, field.scrimmageWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(field.scrimmageDashes);
    }
    painter.restore();
}

bool FootballFieldPainter::shouldRepaint(const FootballFieldPainter& previous) const
{
    // The size is not compared, as it is an argument of paint and not a field. A resize therefore
    // has to cause a repaint by other means.
    return showLineOfScrimmage != previous.showLineOfScrimmage || fieldLevel != previous.fieldLevel
           || endZoneEnabled != previous.endZoneEnabled || fieldMode != previous.fieldMode;
}
