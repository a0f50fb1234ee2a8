/*
 * Works out a player's marker from its normalised position, its shape and the canvas size. compute
 * fills in the numbers once, and the two path methods build outlines from them through one shared
 * helper, so that fill and stroke keep the same form. The rectangles stay unturned throughout; a
 * diamond's rotation is applied only when a path is made.
 */
#include "player_marker_geometry.h"

#include <QTransform>

#include <algorithm>

namespace {

constexpr double kRoundSide = 52.9;
constexpr double kOvalWidth = 60.8;
constexpr double kOvalHeight = 45.0;
constexpr double kSquareCorner = 4.0;

QPainterPath shapePath(PlayerShape shape, const QRectF& rect, double cornerRadius, QPointF centre, double rotation)
{
    QPainterPath path;
    switch (shape) {
    case PlayerShape::circle:
    case PlayerShape::oval:
        path.addEllipse(rect);
        return path;
    case PlayerShape::square:
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        return path;
    // Moves the centre to the origin, turns, and moves it back: Qt applies the last added step to
    // the points first. Without the translations the square would swing around the canvas corner.
    case PlayerShape::diamond: {
        path.addRect(rect);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(rotation);
        turn.translate(-centre.x(), -centre.y());
        return turn.map(path);
    }
    }
    return path;
}

} // namespace

double PlayerMarkerGeometry::markerScale(bool isTackle, double canvasHeight)
{
    // On a tackle canvas 500 high, 500 / 50 * 2.3 makes an oval 23 pixels wide, so s is about
    // 0.378. A height of zero or less falls back to 1, which keeps the marker from vanishing or
    // turning inside out.
    return isTackle && canvasHeight > 0.0 ? canvasHeight / 50.0 * 2.3 / kOvalWidth : 1.0;
}

PlayerMarkerGeometry PlayerMarkerGeometry::compute(const Player& player, bool isTackle, bool highlighted, QSizeF canvas)
{
    PlayerMarkerGeometry marker;
    marker.shape = player.shape;
    marker.scale = markerScale(isTackle, canvas.height());
    const double s = marker.scale;
    marker.centre = QPointF(player.position.x() * canvas.width(), player.position.y() * canvas.height());

    const QSizeF unscaled = player.shape == PlayerShape::oval ? QSizeF(kOvalWidth, kOvalHeight) : QSizeF(kRoundSide, kRoundSide);
    marker.layoutBox = QRectF(marker.centre - QPointF(unscaled.width() / 2.0, unscaled.height() / 2.0), unscaled);
    const QSizeF scaled = unscaled * s;
    marker.markerRect = QRectF(marker.centre - QPointF(scaled.width() / 2.0, scaled.height() / 2.0), scaled);

    marker.cornerRadius = player.shape == PlayerShape::square ? kSquareCorner * s : 0.0;
    marker.outlineWidth = player.shape == PlayerShape::diamond && !highlighted ? 2.0 * s : 4.0 * s;
    marker.labelPixelSize = (player.shape == PlayerShape::diamond ? 12.0 : 14.0) * s;
    // The turn widens the marker beyond markerRect: a 52.9 square spans about 74.8 from tip to
    // tip.
    marker.rotationDegrees = player.shape == PlayerShape::diamond ? 45.0 : 0.0;
    return marker;
}

QPainterPath PlayerMarkerGeometry::outlinePath() const
{
    return shapePath(shape, markerRect, cornerRadius, centre, rotationDegrees);
}

QPainterPath PlayerMarkerGeometry::strokePath() const
{
    // A pen straddles its path, so half its width is taken off every side: an outline of 4 on a
    // 52.9 circle runs along a 48.9 one and ends at the marker's edge. The diamond is shrunk
    // before it is turned, which keeps the inset square to its sides.
    const double inset = outlineWidth / 2.0;
    return shapePath(shape, markerRect.adjusted(inset, inset, -inset, -inset), std::max(cornerRadius - inset, 0.0), centre,
                     rotationDegrees);
}
