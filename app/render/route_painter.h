#pragma once

#include <app/models/play_enums.h>
#include <app/models/play_route.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Paints every route of the play being edited at canvas size: per-segment colours, line styles and
// end marks, the highlight of selected routes and of the selected segment, the route being drawn
// and, in straight drawing mode, the guide from the last drawn point to the pointer.
//
// Route points are normalised to 0..1 and drawn at (x * W, y * H). A saved route is
// `strokeWidth` * f * 1.7 wide and the route being drawn 4 * f * 1.7, where f is 0.75 for tackle
// plays and 1 for flag plays. Play colours pass through remapPlayColor; the guide uses
// `selectedColor` as it is. Dashes (12 on, 16 off) and squiggles (waves of at least 15 px,
// amplitude 5) are laid out per segment, so they restart at every point of a route.
//
// The painter holds its inputs only and paints onto any QPainter (widget, image, printer).
struct RoutePainter {
    QList<PlayRoute> routes;
    std::optional<QString> selectedRouteId;
    std::optional<int> selectedSegmentIndex;
    QSet<QString> multiSelectedRouteIds;
    // The route being drawn and the pointer; present only while drawing.
    std::optional<QList<QPointF>> drawingPoints;
    std::optional<QPointF> cursorPosition;
    QColor selectedColor;
    LineStyle lineStyle = LineStyle::solid;
    DrawMode drawMode = DrawMode::freehand;
    bool isTackle = false;

    void paint(QPainter& painter, QSizeF size) const;

    // False only when nothing this painter draws from differs from `previous`. The route lists are
    // compared by identity (shared data), everything else by value.
    bool shouldRepaint(const RoutePainter& previous) const;

    // The painted width of a saved route of `strokeWidth`.
    static double routeWidth(double strokeWidth, bool isTackle);
    // The width of the route being drawn: 6.8 for flag, 5.1 for tackle.
    static double drawingWidth(bool isTackle);
    // How far an arrowed segment of a route of painted width `width` stops short of its end point
    // and how long its head is: 4.5 * width.
    static double arrowLength(double width) { return 4.5 * width; }

private:
    void paintRoute(QPainter& painter, QSizeF size, const PlayRoute& route, bool isSelected,
                    std::optional<int> selectedSegment) const;
    void paintDrawing(QPainter& painter, QSizeF size) const;
    void paintGuide(QPainter& painter, QSizeF size) const;
};
