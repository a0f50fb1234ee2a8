/*
 * Maps cuts, marker times and the play position through the collapsed timeline to fractions of its
 * visible duration, and from there to pixel rectangles. layoutCutTimeline builds a whole layout
 * from its arguments alone and keeps no state between calls. sameCutTimelineBody then compares two
 * such layouts while leaving out the playhead, which shows whether a picture of the strip's body
 * still fits.
 */
#include "cut_timeline_layout.h"

#include <algorithm>

CutTimelineLayout layoutCutTimeline(const CollapsedTimeline& timeline, const QList<FilmCut>& cuts,
                                    const QList<double>& markerTimes, double positionSec, qsizetype selectedIndex,
                                    double width, double height)
{
    using L = CutTimelineLayout;
    L layout;
    layout.width = width;
    layout.height = height;
    layout.track = QRectF(0, L::kTrackInset, width, std::max(0.0, height - 2 * L::kTrackInset));
    const double v = timeline.visibleDuration();
    if (v > 0) {
        layout.blocks.reserve(cuts.size());
        for (qsizetype i = 0; i < cuts.size(); ++i) {
            const FilmCut& cut = cuts.at(i);
            const double start = timeline.toCollapsed(cut.startSec);
            const double left = std::clamp(start / v, 0.0, 1.0);
            double w = std::clamp((timeline.toCollapsed(cut.endSec) - start) / v, 0.0, 1.0);
            // The floor comes before the cut at the right edge. With left at 0.995, a raw width of
            // 0.001 grows to 0.008 and is then shortened to 0.005.
            w = std::max(w, L::kMinBlockFraction);
            if (left + w > 1) {
                w = 1 - left;
            }
            const bool selected = i == selectedIndex;
            const double inset = selected ? L::kSelectedInset : L::kBlockInset;
            // std::clamp needs its low bound not to exceed its high one, so the high bound is
            // itself at least 2 px, even on a strip 1 px wide.
            const double blockWidth = std::clamp(w * width, L::kMinBlockPx, std::max(L::kMinBlockPx, width));
            layout.blocks.append(L::Block{QStringLiteral("strip-play-") + cut.id,
                                          QRectF(left * width, inset, blockWidth, std::max(0.0, height - 2 * inset)),
                                          selected});
        }
        layout.markers.reserve(markerTimes.size());
        for (double time : markerTimes) {
            const double f = std::clamp(timeline.toCollapsed(time) / v, 0.0, 1.0);
            layout.markers.append(QRectF(f * width - 5, 0, L::kMarkerSize, L::kMarkerSize));
        }
    }
    // Without a visible duration there is nothing to divide by, so the playhead rests at the left
    // edge.
    const double x = v > 0 ? std::clamp(timeline.toCollapsed(positionSec) / v, 0.0, 1.0) * width : 0.0;
    // Taking 1 off centres the 2 px line on x, except at the start, where x = 0 would give -1 and
    // is held at 0.
    layout.playhead = QRectF(std::clamp(x - 1, 0.0, std::max(0.0, width)), L::kPlayheadInset, L::kPlayheadWidth,
                             std::max(0.0, height - 2 * L::kPlayheadInset));
    return layout;
}

bool sameCutTimelineBody(const CutTimelineLayout& a, const CutTimelineLayout& b)
{
    // The equal block counts checked here are what lets the loop below index both lists with one
    // i.
    if (a.width != b.width || a.height != b.height || a.track != b.track || a.markers != b.markers
        || a.blocks.size() != b.blocks.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.blocks.size(); ++i) {
        if (a.blocks.at(i).rect != b.blocks.at(i).rect || a.blocks.at(i).selected != b.blocks.at(i).selected) {
            return false;
        }
    }
    return true;
}
