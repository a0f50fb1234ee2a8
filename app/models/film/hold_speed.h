#pragma once

#include <QList>
#include <QString>

// Geometry and texts of the hold-to-speed layer over a film player. The layer has two zones over
// its left and right edges: a press held in the right zone plays faster (or slower) while held,
// with the speed chosen by the pointer's distance from the right edge; a double tap in the left
// zone jumps back. On a letterboxed video a zone covers the black margin plus 12 % of the picture;
// on a video that fills the width, a quarter of it.

// The width of the picture inside a layer: the smaller of the layer's width and height ×
// aspectRatio when both are positive, else the layer's width.
double holdVideoWidth(double layerWidth, double layerHeight, double aspectRatio);

// The width of each zone; 0 when the layer has no width. A video width that is not positive or is
// wider than the layer counts as the layer's width.
double holdZoneWidth(double layerWidth, double videoWidth);

// The speed for a press at local x: 0 (no hold) in the left half and outside the right zone;
// otherwise the zone is cut into equal bands, the band next to the right edge giving the last
// entry of `speeds` and the innermost the first.
double holdSpeedForPosition(const QList<double>& speeds, double x, double layerWidth, double videoWidth);

// A whole speed as its integer followed by "x" ("2x"); any other as its shortest decimal text with
// a leading "0." shortened to "." ("1.5x", ".5x", ".25x").
QString speedLabel(double speed);

// The jump-back badge: "-", the whole seconds and "s" ("-5s", "-10s").
QString jumpBackLabel(double seconds);
