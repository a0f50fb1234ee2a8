// PlayEditor: the stroke in progress and the route it becomes.

#include "play_editor.h"

#include <app/utils/stroke_simplifier.h>

#include <platform/uuid_source.h>

#include <cmath>

// Sets the fields of the stroke in progress back to idle without notifying; cancelDrawing() adds
// the notification. The cursor position is left alone, because it is tracked whether or not a
// stroke is running.
void PlayEditor::_resetStroke()
{
    m_isDrawing = false;
    m_drawingPoints.clear();
    m_previewPoint.reset();
}

void PlayEditor::startDrawing(QPointF position)
{
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    m_isDrawing = true;
    // Assigns a new list instead of appending, so a start in the middle of a stroke drops the
    // points collected so far.
    m_drawingPoints = {position};
    m_previewPoint.reset();
    _notify();
}

void PlayEditor::addDrawingPoint(QPointF position)
{
    if (!m_isDrawing || !_isFinite(position)) {
        return;
    }
    m_drawingPoints.append(position);
    _notify();
}

// An empty optional passes the check and clears the stored cursor position; a non-finite point
// leaves the last one in place.
void PlayEditor::updateCursorPosition(std::optional<QPointF> position)
{
    if (position && !_isFinite(*position)) {
        return;
    }
    m_cursorPosition = position;
    _notify();
}

void PlayEditor::updatePreviewPoint(QPointF position)
{
    if (!m_isDrawing || m_drawingPoints.isEmpty() || !_isFinite(position)) {
        return;
    }
    // Kept apart from m_drawingPoints, which is all that endDrawing() reads, so the preview never
    // becomes part of a route.
    m_previewPoint = position;
    _notify();
}

void PlayEditor::cancelDrawing()
{
    _resetStroke();
    _notify();
}

void PlayEditor::endDrawing(const std::optional<QString>& playerId)
{
    if (!m_isDrawing || !m_currentPlay || m_drawingPoints.size() < 2) {
        // Too short for a route: nothing is stored and no undo step is left.
        cancelDrawing();
        return;
    }
    // Has to run before the append, so that the saved state is the play without the new route.
    _saveStateForUndo();
    QList<QPointF> points;
    if (m_selectedDrawMode == DrawMode::straight) {
        points = _simplifyFreehandPoints(m_drawingPoints, StrokeSimplifier::kStraightTolerance);
    } else {
        // Simplifying comes first: Chaikin smoothing cuts corners by adding points, and a later
        // simplification would take many of them out again. Straight routes skip the smoothing and
        // keep their corners.
        points = _smoothWithChaikin(_simplifyFreehandPoints(m_drawingPoints, StrokeSimplifier::kFreehandTolerance));
    }
    // An empty playerId stands for a route without a player; _deleteMultiSelected() relies on
    // this.
    m_currentPlay->routes.append(PlayRoute{.id = m_uuids.newUuid(),
                                           .playerId = playerId.value_or(QString()),
                                           .points = std::move(points),
                                           .color = m_selectedColor,
                                           .lineStyle = m_selectedLineStyle,
                                           .lineTip = m_selectedLineTip,
                                           .strokeWidth = kRouteStrokeWidth,
                                           .segmentStyles = std::nullopt,
                                           .segmentTips = std::nullopt,
                                           .segmentColors = std::nullopt});
    cancelDrawing();
}

void PlayEditor::confirmDrawing()
{
    // The size check also keeps constFirst() below from reading an empty list.
    if (!m_isDrawing || !m_currentPlay || m_drawingPoints.size() < 2) {
        cancelDrawing();
        return;
    }
    // The route belongs to the player nearest to where the stroke began, not to where it ended.
    endDrawing(nearestPlayerId(m_drawingPoints.constFirst()));
}

std::optional<QString> PlayEditor::nearestPlayerId(QPointF point, double maxDistance) const
{
    if (!m_currentPlay) {
        return std::nullopt;
    }
    std::optional<QString> nearest;
    // The limit itself is excluded: with maxDistance 0.25 a player exactly 0.25 away is not found.
    // One at 0.125 is, and from then on a later player must be nearer than 0.125.
    double nearestDistance = maxDistance;
    for (const Player& player : m_currentPlay->players) {
        const double distance = std::hypot(player.position.x() - point.x(), player.position.y() - point.y());
        // Only strictly nearer replaces: the first of equal distances wins.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = player.id;
        }
    }
    return nearest;
}

QList<QPointF> PlayEditor::_simplifyFreehandPoints(const QList<QPointF>& points, double tolerance)
{
    return StrokeSimplifier::simplify(points, tolerance);
}

QList<QPointF> PlayEditor::_rdpSimplify(const QList<QPointF>& points, qsizetype first, qsizetype last, double tolerance)
{
    return StrokeSimplifier::simplifyRange(points, first, last, tolerance);
}

double PlayEditor::_perpendicularDistance(QPointF point, QPointF segmentStart, QPointF segmentEnd)
{
    return StrokeSimplifier::perpendicularDistance(point, segmentStart, segmentEnd);
}

QList<QPointF> PlayEditor::_smoothWithChaikin(const QList<QPointF>& points)
{
    return StrokeSimplifier::smoothWithChaikin(points);
}
