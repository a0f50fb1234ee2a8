#pragma once

#include <app/models/field_level.h>

#include <QChar>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// What the field painter draws on a surface W x H, as plain geometry: the end bands (or end zone),
// yard lines, hash ticks, the yard numbers of a tackle field and the dashed line of scrimmage.
//
// The field is ten bands of height B = H / 10. A flag field (no level) has sideline ticks only and
// 4.0-wide lines; a tackle field adds its level's inner hash ticks, yard numbers and 4.8-wide lines.
struct FieldGeometry {
    // One digit of a yard number, laid out alone: centred on `anchor` and turned by `angleDegrees`
    // (a positive angle turns the x axis toward the y axis, which points down).
    struct Digit {
        QChar digit;
        QPointF anchor;
        double angleDegrees = 0.0;
    };

    // The whole top band in the end-zone colour when the end zone is on, else 0.8 of it in the
    // end-band colour.
    QRectF topBand;
    bool topBandIsEndZone = false;
    QRectF bottomBand;
    QList<QLineF> yardLines;
    QList<QLineF> hashTicks;
    double lineWidth = 4.0;
    QList<Digit> yardDigits;
    double numberPixelSize = 0.0;
    // Dashes of the line of scrimmage at 0.55 H; empty when it is not shown.
    QList<QLineF> scrimmageDashes;
    double scrimmageWidth = 2.5;

    static FieldGeometry compute(QSizeF size, std::optional<FieldLevel> fieldLevel, bool endZoneEnabled,
                                 bool showLineOfScrimmage);

    // Fractions of the width of the inner hash marks of a level: nfl 0.442 / 0.558, college
    // 0.375 / 0.625, highSchool 0.333 / 0.667.
    static std::pair<double, double> hashPositions(FieldLevel level);
    // Fractions of the width of the yard numbers: nfl 0.22 / 0.78, college and highSchool 0.15 / 0.85.
    static std::pair<double, double> numberPositions(FieldLevel level);
};
