#pragma once

// Sizes of a play diagram printed H points high, as multiples of the scale unit g = H / 300 held
// within fixed ranges (a diagram 300 points high draws at g = 1). In points.
struct DiagramMetrics {
    double g = 1.0;
    // Player marker radius clamp(10.35 g, 2.3, 12), outline clamp(1.5 g, 0.3, 1.5).
    double playerRadius = 10.35;
    double playerOutline = 1.5;
    // Player label size clamp(0.85 r, 2.5, 10) for the marker radius r.
    double playerLabelSize = 8.7975;
    // Arrow head side clamp(8 g, 2.5, 8), which also shortens an arrowed segment.
    double arrowSize = 8.0;
    // Half length of a block bar, clamp(5 g, 2, 6).
    double blockHalfLength = 5.0;
    // Dashes of 7.5 g with gaps of 5 g; squiggle waves of 10 g with amplitude 3 g.
    double dashLength = 7.5;
    double gapLength = 5.0;
    double waveLength = 10.0;
    double waveAmplitude = 3.0;
    // Outline of defensive shapes, clamp(1.5 g, 0.3, 1.2).
    double shapeOutline = 1.2;

    // A height that is not a finite number draws at g = 0 (every size at its floor).
    static DiagramMetrics forHeight(double height);

    // A size below that is not a finite number (a damaged play) counts as 100.

    // Route width clamp(strokeWidth * 1.7 * g, 0.4, 4); no tackle factor.
    double routeWidth(double strokeWidth) const;
    // Half size of a defensive shape of `size`, clamp(size * g * 0.5, 2, 10).
    double shapeHalfSize(double size) const;
    // Radius of a zone of extent `extent` (its width or height), clamp(extent * g * 0.5, 3, 18).
    double zoneRadius(double extent) const;
    // Text size of a label of `fontSize`, clamp(fontSize * g, 2.5, 8).
    double textSize(double fontSize) const;
};
