#pragma once

#include <app/models/film/document_read_result.h>

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

// One stroke of a drawing over the film. Points are x, y pairs in one list, each normalised to
// 0..1 of the video frame (x from the left, y from the top); the width is in logical pixels of the
// drawing surface. How each tool draws its points belongs to the telestration painter.
struct AnnotationStroke {
    // "pen", "arrow", "line" or "circle"; any other stored value reads as "pen".
    QString tool = QStringLiteral("pen");
    // "#" and six hex digits.
    QString color = QStringLiteral("#FFEB3B");
    double width = 4.0;
    QList<double> points;

    qsizetype pointCount() const { return points.size() / 2; }
    bool isEmpty() const { return pointCount() == 0; }
    // Only on strokes that are not empty.
    QPointF first() const { return {points.at(0), points.at(1)}; }
    QPointF last() const { return {points.at(points.size() - 2), points.at(points.size() - 1)}; }

    // Exactly {"tool", "color", "width", "points"}, the values as they are, except that a point
    // with a coordinate that is not a finite number is left out and a width that is not finite is
    // written as 4.0: a document never receives NaN or infinity (a drawing surface of no size
    // gives them when it normalises).
    QVariantMap toMap() const;
    // Every entry of "points" must be a finite number.
    static DocumentReadResult<AnnotationStroke> fromMap(const QVariantMap& map);
};

// Thins a freshly drawn stroke (x, y pairs in one list). Lists of fewer than 5 values come back
// unchanged. Otherwise the first point is kept, then each following point whose distance to the
// last kept point is at least 0.004; the last point of an even-length list is always kept, while a
// trailing odd value is dropped and the last complete point is then kept only when far enough.
// Points with a coordinate that is not a finite number are left out before anything else.
QList<double> simplifyPoints(const QList<double>& points);
