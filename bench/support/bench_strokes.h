#pragma once

#include <app/models/film/annotation_stroke.h>

#include <QList>

namespace bench_strokes {

// `count` strokes cycling through the tools, colours and the six widths. Pen strokes are smooth
// curves of `points` points, as a hand draws them and simplifyPoints keeps them (at least 0.004
// apart), each spanning about a third of the picture; the other tools have their two points.
QList<AnnotationStroke> sampleStrokes(int count, int points, bool penOnly);

} // namespace bench_strokes
