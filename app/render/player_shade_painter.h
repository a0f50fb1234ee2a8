#pragma once

#include <app/models/player.h>

#include <QRectF>

class QPainter;

// A player's leverage shade: over the whole marker (label and outline included), clipped to the
// marker's outline, the left or right half of the marker's rectangle in shade grey. Circles and
// ovals clip to the ellipse inscribed in the rectangle, squares to the rectangle with corners of
// radius 4 (at every scale); a diamond shows no shade.
struct PlayerShadePainter {
    PlayerShade shade = PlayerShade::none;
    PlayerShape shape = PlayerShape::circle;

    void paint(QPainter& painter, const QRectF& markerRect) const;
    bool shouldRepaint(const PlayerShadePainter& previous) const
    {
        return shade != previous.shade || shape != previous.shape;
    }
};
