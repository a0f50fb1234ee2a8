#pragma once

#include <app/render/cut_timeline_layout.h>

#include <QColor>

class QPainter;

// Paints a laid-out cut strip from the painter's origin: track, blocks in list order, markers,
// then the playhead on top. `primary` is the theme's primary colour.
void paintCutTimeline(QPainter& painter, const CutTimelineLayout& layout, const QColor& primary);

// The strip without its playhead: what stays the same while the film plays, so a view can keep it
// as a picture and repaint only the playhead on each tick.
void paintCutTimelineBody(QPainter& painter, const CutTimelineLayout& layout, const QColor& primary);
void paintCutTimelinePlayhead(QPainter& painter, const CutTimelineLayout& layout);
