#pragma once

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>

#include <QList>
#include <QRectF>
#include <QRgb>
#include <QString>

// Where the cut strip under the game film draws what, at a width and height (44 px on the film
// screens), in collapsed time over the whole width. The strip does not clip: the 2 px floor of a
// block at the right edge may reach past it.
//
// - Track: the strip with 12 px off the top and the bottom, white at 12 %, corner radius 4.
// - Blocks, one per cut in list order, keyed "strip-play-" + the cut's id: left at
//   toCollapsed(start) / V of the width; width (toCollapsed(end) − toCollapsed(start)) / V, at
//   least 0.008 of the strip and 2 px, shortened to end at the right edge. The selected block is
//   inset 8 px from the top and the bottom (primary colour, white border 2 px), the others 12 px
//   (primary at 55 %); corner radius 3. None while V is 0.
// - Markers, one per annotation time: an 8 × 8 square (corner radius 1) in 0xFFFFEB3B turned by
//   0.785398 rad about its centre, its left edge at f × width − 5 and its top at the strip's top.
//   None while V is 0.
// - Playhead: a line 2 px wide in 0xFFFF5252 from 4 px below the top to 4 px above the bottom,
//   its left edge at clamp(x − 1, 0, width), x being the position's place (0 while V is 0).
struct CutTimelineLayout {
    static constexpr double kTrackInset = 12.0;
    static constexpr double kSelectedInset = 8.0;
    static constexpr double kBlockInset = 12.0;
    static constexpr double kBlockRadius = 3.0;
    static constexpr double kTrackRadius = 4.0;
    static constexpr double kMinBlockFraction = 0.008;
    static constexpr double kMinBlockPx = 2.0;
    static constexpr double kMarkerSize = 8.0;
    static constexpr double kMarkerRadius = 1.0;
    static constexpr double kMarkerAngleRad = 0.785398;
    static constexpr double kPlayheadWidth = 2.0;
    static constexpr double kPlayheadInset = 4.0;
    static constexpr QRgb kMarkerColor = 0xFFFFEB3B;
    static constexpr QRgb kPlayheadColor = 0xFFFF5252;

    struct Block {
        QString key;
        QRectF rect;
        bool selected = false;
    };

    double width = 0.0;
    double height = 0.0;
    QRectF track;
    QList<Block> blocks;
    // The unturned squares; the painter turns each about its centre.
    QList<QRectF> markers;
    QRectF playhead;
};

// Whether two layouts draw the same strip apart from the playhead: same size, track, blocks (place
// and selection) and markers. A renamed or retagged play changes none of these.
bool sameCutTimelineBody(const CutTimelineLayout& a, const CutTimelineLayout& b);

CutTimelineLayout layoutCutTimeline(const CollapsedTimeline& timeline, const QList<FilmCut>& cuts,
                                    const QList<double>& markerTimes, double positionSec, qsizetype selectedIndex,
                                    double width, double height);
