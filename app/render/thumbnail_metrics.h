#pragma once

// Sizes of a play thumbnail painted W pixels wide, scaled by s = W / 500 from the reference width
// of 500 and held within fixed floors and ceilings so that tiny and huge thumbnails stay legible.
struct ThumbnailMetrics {
    double scale = 1.0;
    // Player marker radius clamp(14.95 s, 2.3, 14.95) and outline clamp(4 s, 0.5, 4).
    double playerRadius = 14.95;
    double playerOutline = 4.0;
    // Arrow side and the shortening of an arrowed segment, clamp(10 s, 5, 15).
    double arrowSide = 10.0;
    // Half length of a block bar, clamp(7 s, 3, 10).
    double blockHalfLength = 7.0;
    // Dashes of 7.5 s with gaps of 5 s; squiggle waves of at least 10 s with amplitude 3 s.
    double dashLength = 7.5;
    double gapLength = 5.0;
    double waveLength = 10.0;
    double waveAmplitude = 3.0;
    // Outline of defensive shapes, clamp(1.5 s, 0.5, 2.5).
    double shapeOutline = 1.5;

    static ThumbnailMetrics forWidth(double width);

    // Route width clamp(strokeWidth * 1.7 * s, 1, 8); no tackle factor.
    double routeWidth(double strokeWidth) const;
    // Radius of a defensive shape of `size`, clamp(size * s * 0.5, 4, 20).
    double shapeRadius(double size) const;
    // Half-axis of a zone of extent `extent`, clamp(extent * s * 0.5, 6, 40).
    double zoneHalfAxis(double extent) const;
    // Text size of a label of `fontSize`, clamp(fontSize * s, 6, 20).
    double textSize(double fontSize) const;
};
