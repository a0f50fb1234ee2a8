#pragma once

#include <app/models/play_enums.h>

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <optional>

class QPainterPath;

// Geometry of route strokes, shared by the canvas' route painter and the thumbnail painter, which
// call it with their own lengths: dash runs, squiggle waves, the shortened end of an arrowed
// segment, arrow heads and block bars. All lengths are in pixels of the surface painted on.
//
// A run goes from a to b with length d, unit direction u = (b - a) / d and unit normal
// n = (-u.y, u.x) (for a run to the right, n points down the screen). The angle of a run is the
// direction of b - a (0 for a run of length 0).

// Painters pass `visible`, the surface they paint on grown by their pen's reach: a run that
// reaches far beyond it (a damaged play can hold points far outside 0..1) is laid out from a as
// always, but only the dashes and waves that reach into `visible` are made, so the work stays
// bounded by the surface. An invalid `visible` lays out the whole run.

// The part of the run from a to b that lies inside `rect`; none when the run misses it.
std::optional<QLineF> runInside(QPointF a, QPointF b, const QRectF& rect);

// The dashes of a dashed run: from a, alternately a dash of `dashLength` and a gap of `gapLength`,
// each cut at b. A run of length 0 has no dashes.
QList<QLineF> dashRuns(QPointF a, QPointF b, double dashLength, double gapLength, const QRectF& visible = QRectF());

// How many whole waves of `waveLength` fit into a run of `length` (0 for a short run).
qint64 squiggleWaveCount(double length, double waveLength);

// Continues `path` (whose current point is a) with the waves of a squiggly run to b: N waves of
// period d / N, each a quadratic curve with control point P((k + 0.25) / N) + amplitude * n to
// P((k + 0.5) / N), then one with control point P((k + 0.75) / N) - amplitude * n to
// P((k + 1) / N), where P(t) = a + t (b - a). With no whole wave the run is a straight line.
// Waves wholly outside `visible` are replaced by the straight centre line, which lies outside it.
void appendSquiggle(QPainterPath& path, QPointF a, QPointF b, double waveLength, double amplitude,
                    const QRectF& visible = QRectF());

// Where an arrowed segment's stroke stops so that the head is not drawn over a round line end: a
// segment longer than `headLength` ends short of b by min(headLength, 0.8 d); a shorter one is
// drawn to b.
QPointF arrowDrawnEnd(QPointF a, QPointF b, double headLength);

// The stretch of each segment of a route (corners `points`, segment i from points[i] to
// points[i + 1], its end mark tips[i]) that is stroked beneath arrow heads `headLength` long, so
// that the stroke's round end never buries a head's point. An arrowed segment longer than the head
// stops as arrowDrawnEnd has it. A shorter one (the last piece of a smoothed curve usually is) lies
// under its own head: the stroke then stops min(headLength, 0.8 L) short of the tip measured along
// the route, L being the length back to the route's start or to the previous end mark, so the
// segments it reaches are shortened or left out (none). When L is no longer than the head, the
// segments are stroked whole. Segments without a tip entry (tips shorter than the route) have
// none.
QList<std::optional<QLineF>> strokedRunsBeforeArrows(const QList<QPointF>& points, const QList<LineTip>& tips, double headLength);

// An arrow head with its tip at b and its base centred on b - length * u, `halfWidth` to each side
// along the normal.
QPolygonF arrowHeadByBase(QPointF a, QPointF b, double length, double halfWidth);

// An arrow head with its tip at b and its sides of length `side` at `halfAngleDegrees` either side
// of the run: the corners b, b - side (cos(t - h), sin(t - h)) and b - side (cos(t + h), sin(t + h)).
QPolygonF arrowHeadBySides(QPointF a, QPointF b, double side, double halfAngleDegrees);

// A block bar across the end of a run: from b + h (cos f, sin f) to b - h (cos f, sin f) with f the
// run's angle plus 90 degrees.
QLineF blockBar(QPointF a, QPointF b, double halfLength);
