#pragma once

#include <app/models/player.h>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where and how large a player's marker is drawn on the canvas.
//
// A marker is scaled by s: 1 for flag plays, canvasHeight / 50 * 2.3 / 60.8 for tackle plays (a
// tackle oval is 2.3 fiftieths of the canvas height wide). Unscaled, a circle or square is 52.9
// across (square corners 4), an oval 60.8 x 45 and a diamond a 52.9 square turned 45 degrees. The
// outline is 4 s wide (a diamond's 2 s unless highlighted) and lies inside the marker; the label is
// 14 s (12 s on a diamond). The layout box is the unscaled size centred on the position.
struct PlayerMarkerGeometry {
    PlayerShape shape = PlayerShape::circle;
    double scale = 1.0;
    QPointF centre;
    // The unrotated marker, centred on `centre`.
    QRectF markerRect;
    QRectF layoutBox;
    double cornerRadius = 0.0;
    double outlineWidth = 4.0;
    double labelPixelSize = 14.0;
    // 45 for a diamond, else 0.
    double rotationDegrees = 0.0;

    static double markerScale(bool isTackle, double canvasHeight);
    // `highlighted`: the player is selected or multi-selected.
    static PlayerMarkerGeometry compute(const Player& player, bool isTackle, bool highlighted, QSizeF canvas);

    // The marker's outline in canvas pixels (the diamond turned).
    QPainterPath outlinePath() const;
    // The path the outline is stroked along: the outline moved inward by half its width.
    QPainterPath strokePath() const;
};
