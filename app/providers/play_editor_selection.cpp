// PlayEditor: single selection, multi-selection, the selection rectangle and the group drag.

#include "play_editor.h"

#include <QSet>

#include <algorithm>

namespace {

// Positions run from 0 to 1 on both axes, and each axis is limited by itself: (1.2, -0.1) becomes
// (1.0, 0.0).
QPointF clampedToSurface(QPointF point)
{
    return QPointF(std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0));
}

// Applies `change` to each element named in `ids`, in the order of `ids`; ids without an element
// are skipped.
template <typename T, typename Change>
void forEachNamed(QList<T>& items, const QStringList& ids, Change change)
{
    for (const QString& id : ids) {
        // Stops at the first element with the identifier. `change` gets a reference into the list,
        // so it may edit the element but must not add to or remove from the list.
        const auto found = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
        if (found != items.end()) {
            change(*found);
        }
    }
}

// Adds the identifier once, keeping the place of one already there.
void addOnce(QStringList& ids, const QString& id)
{
    // A duplicate would make hasMultiSelection() count one element twice, and _toggle(), which
    // removes a single entry, would leave the element selected.
    if (!ids.contains(id)) {
        ids.append(id);
    }
}

} // namespace

// ---- Single selection ----

void PlayEditor::_clearSelectionState()
{
    // Single and multi-selection go together. There is no notification here, so that callers can
    // set the new selection first and listeners hear of one change.
    m_selectedPlayerId.reset();
    m_selectedRouteId.reset();
    m_selectedTextId.reset();
    m_selectedDefenseId.reset();
    m_selectedSegmentIndex.reset();
    m_clickPosition.reset();
    m_multiSelectedPlayerIds.clear();
    m_multiSelectedRouteIds.clear();
    m_multiSelectedTextIds.clear();
    m_multiSelectedDefenseIds.clear();
}

void PlayEditor::clearSelection()
{
    _clearSelectionState();
    _notify();
}

void PlayEditor::selectPlayer(const QString& playerId)
{
    _clearSelectionState();
    // Stored even if the play has no such player; in that case only the current colour stays as it
    // was.
    m_selectedPlayerId = playerId;
    m_currentTool = EditorTool::select;
    // std::as_const picks the const overload, so a mere lookup does not detach the implicitly
    // shared list and copy it.
    if (const Player* player = m_currentPlay ? _findById(std::as_const(m_currentPlay->players), playerId) : nullptr) {
        m_selectedColor = player->color;
    }
    _notify();
}

void PlayEditor::selectRoute(const QString& routeId, std::optional<QPointF> clickPosition)
{
    // The work sits in _selectRoute(), which does not notify, so that selectSegment() can add its
    // index before the one notification.
    _selectRoute(routeId, clickPosition);
    _notify();
}

void PlayEditor::selectSegment(const QString& routeId, int segmentIndex, QPointF clickPosition)
{
    _selectRoute(routeId, clickPosition);
    // Must follow _selectRoute(), which clears the index. The value is not compared with the
    // number of segments in the route.
    m_selectedSegmentIndex = segmentIndex;
    _notify();
}

void PlayEditor::_selectRoute(const QString& routeId, std::optional<QPointF> clickPosition)
{
    _clearSelectionState();
    m_selectedRouteId = routeId;
    // A non-finite click does not stop the selection; the route is selected with no click
    // position, as the old one was cleared above.
    if (clickPosition && _isFinite(*clickPosition)) {
        m_clickPosition = clickPosition;
    }
    m_currentTool = EditorTool::select;
    // The route's own styles, also when one of its segments is picked.
    if (const PlayRoute* route = m_currentPlay ? _findById(std::as_const(m_currentPlay->routes), routeId) : nullptr) {
        m_selectedColor = route->color;
        m_selectedLineStyle = route->lineStyle;
        m_selectedLineTip = route->lineTip;
    }
}

void PlayEditor::selectText(const QString& labelId)
{
    _clearSelectionState();
    // No colour is read from the label, so m_selectedColor keeps its value.
    m_selectedTextId = labelId;
    m_currentTool = EditorTool::select;
    _notify();
}

void PlayEditor::selectDefense(const QString& shapeId)
{
    _clearSelectionState();
    m_selectedDefenseId = shapeId;
    m_currentTool = EditorTool::select;
    if (const DefenseShape* shape = m_currentPlay ? _findById(std::as_const(m_currentPlay->defenseShapes), shapeId) : nullptr) {
        m_selectedColor = shape->color;
    }
    _notify();
}

// ---- Multi-selection ----

void PlayEditor::_toggle(QStringList& ids, const QString& id)
{
    // removeOne() returns false if the identifier was not in the list, so one call both tests and
    // removes.
    if (!ids.removeOne(id)) {
        ids.append(id);
    }
    _notify();
}

// The toggles leave the single selection as it is, so both kinds can exist at once;
// deleteSelected() then goes by the multi-selection.
void PlayEditor::togglePlayerSelection(const QString& playerId) { _toggle(m_multiSelectedPlayerIds, playerId); }
void PlayEditor::toggleRouteSelection(const QString& routeId) { _toggle(m_multiSelectedRouteIds, routeId); }
void PlayEditor::toggleTextSelection(const QString& labelId) { _toggle(m_multiSelectedTextIds, labelId); }
void PlayEditor::toggleDefenseSelection(const QString& shapeId) { _toggle(m_multiSelectedDefenseIds, shapeId); }

// Empties the four lists only; a single selection stays, unlike in clearSelection().
void PlayEditor::clearMultiSelection()
{
    m_multiSelectedPlayerIds.clear();
    m_multiSelectedRouteIds.clear();
    m_multiSelectedTextIds.clear();
    m_multiSelectedDefenseIds.clear();
    _notify();
}

bool PlayEditor::hasMultiSelection() const
{
    // Counts elements over all kinds together: one player and one route give 2 and therefore true,
    // while a single toggled player gives false.
    return m_multiSelectedPlayerIds.size() + m_multiSelectedRouteIds.size() + m_multiSelectedTextIds.size() +
               m_multiSelectedDefenseIds.size() >
           1;
}

bool PlayEditor::hasMixedSelection() const
{
    // Counts kinds, not elements: three players alone give 1 and false, one player and one label
    // give 2 and true.
    const int nonEmpty = int(!m_multiSelectedPlayerIds.isEmpty()) + int(!m_multiSelectedRouteIds.isEmpty()) +
                         int(!m_multiSelectedTextIds.isEmpty()) + int(!m_multiSelectedDefenseIds.isEmpty());
    return nonEmpty >= 2;
}

bool PlayEditor::hasOnlyRoutesSelected() const
{
    // One route is enough here, whereas hasOnlyDefensesSelected() asks for at least two shapes.
    return !m_multiSelectedRouteIds.isEmpty() && m_multiSelectedPlayerIds.isEmpty() && m_multiSelectedTextIds.isEmpty() &&
           m_multiSelectedDefenseIds.isEmpty();
}

bool PlayEditor::hasOnlyDefensesSelected() const
{
    return m_multiSelectedDefenseIds.size() >= 2 && m_multiSelectedPlayerIds.isEmpty() &&
           m_multiSelectedRouteIds.isEmpty() && m_multiSelectedTextIds.isEmpty();
}

// Returns copies in the order of the play, not in the order of selection. Editing them does not
// change the play, and identifiers without a route add nothing.
QList<PlayRoute> PlayEditor::selectedRoutes() const
{
    QList<PlayRoute> routes;
    if (m_currentPlay) {
        for (const PlayRoute& route : m_currentPlay->routes) {
            if (m_multiSelectedRouteIds.contains(route.id)) {
                routes.append(route);
            }
        }
    }
    return routes;
}

QList<DefenseShape> PlayEditor::selectedDefenses() const
{
    QList<DefenseShape> shapes;
    if (m_currentPlay) {
        for (const DefenseShape& shape : m_currentPlay->defenseShapes) {
            if (m_multiSelectedDefenseIds.contains(shape.id)) {
                shapes.append(shape);
            }
        }
    }
    return shapes;
}

// ---- Group operations ----

void PlayEditor::updateSelectedWidgetsColor(const QColor& color)
{
    if (!m_currentPlay) {
        return;
    }
    // One saved state, taken before the first change, covers all four kinds, so a single undo
    // takes back the whole recolouring.
    _saveStateForUndo();
    forEachNamed(m_currentPlay->players, m_multiSelectedPlayerIds, [&](Player& player) { player.color = color; });
    forEachNamed(m_currentPlay->routes, m_multiSelectedRouteIds, [&](PlayRoute& route) { route.color = color; });
    forEachNamed(m_currentPlay->textLabels, m_multiSelectedTextIds, [&](TextLabel& label) { label.color = color; });
    forEachNamed(m_currentPlay->defenseShapes, m_multiSelectedDefenseIds, [&](DefenseShape& shape) { shape.color = color; });
    _notify();
}

void PlayEditor::updateSelectedRoutesStyle(LineStyle style)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    forEachNamed(m_currentPlay->routes, m_multiSelectedRouteIds, [&](PlayRoute& route) { route.lineStyle = style; });
    // Also becomes the current style, which endDrawing() gives to the next route drawn.
    m_selectedLineStyle = style;
    _notify();
}

void PlayEditor::updateSelectedRoutesTip(LineTip tip)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    forEachNamed(m_currentPlay->routes, m_multiSelectedRouteIds, [&](PlayRoute& route) { route.lineTip = tip; });
    m_selectedLineTip = tip;
    _notify();
}

void PlayEditor::deleteSelected()
{
    // hasMultiSelection() would not do here: it is false for a single multi-selected element,
    // which still has to be deleted.
    const bool multiEmpty = m_multiSelectedPlayerIds.isEmpty() && m_multiSelectedRouteIds.isEmpty() &&
                            m_multiSelectedTextIds.isEmpty() && m_multiSelectedDefenseIds.isEmpty();
    // The multi-selection takes precedence. Without one, the first single selection that is set is
    // deleted, and with nothing selected nothing happens.
    if (!multiEmpty) {
        _deleteMultiSelected();
    } else if (m_selectedPlayerId) {
        deletePlayer(*m_selectedPlayerId);
    } else if (m_selectedRouteId) {
        deleteRoute(*m_selectedRouteId);
    } else if (m_selectedTextId) {
        deleteText(*m_selectedTextId);
    } else if (m_selectedDefenseId) {
        deleteDefenseShape(*m_selectedDefenseId);
    }
}

void PlayEditor::_deleteMultiSelected()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    // The routes of a deleted player go with it, as when it is deleted alone: a route must not
    // point at a player that is gone.
    QSet<QString> removedPlayerIds;
    // Players go first, because the pass over the routes needs removedPlayerIds. The set is filled
    // from players really removed, so a selected identifier without a player takes no routes with
    // it.
    m_currentPlay->players.removeIf([&](const Player& player) {
        if (!m_multiSelectedPlayerIds.contains(player.id)) {
            return false;
        }
        // Routes without a player have an empty playerId. An empty identifier in the set would
        // match and delete all of them.
        if (!player.id.isEmpty()) {
            removedPlayerIds.insert(player.id);
        }
        return true;
    });
    m_currentPlay->routes.removeIf([&](const PlayRoute& route) {
        return m_multiSelectedRouteIds.contains(route.id) || removedPlayerIds.contains(route.playerId);
    });
    m_currentPlay->textLabels.removeIf([&](const TextLabel& label) { return m_multiSelectedTextIds.contains(label.id); });
    m_currentPlay->defenseShapes.removeIf(
        [&](const DefenseShape& shape) { return m_multiSelectedDefenseIds.contains(shape.id); });
    // The lists now name elements that are gone. A single selection is dropped as well, since its
    // element may be among them.
    _clearSelectionState();
    _notify();
}

// ---- Selection rectangle ----

void PlayEditor::startBoxSelection(QPointF position)
{
    if (!_isFinite(position)) {
        return;
    }
    m_isBoxSelecting = true;
    // Both corners start at the same point, so ending without a move tests a rectangle of zero
    // size. The existing multi-selection is not cleared: the rectangle adds to it.
    m_boxSelectionStart = position;
    m_boxSelectionEnd = position;
    _notify();
}

void PlayEditor::updateBoxSelection(QPointF position)
{
    if (!m_isBoxSelecting || !_isFinite(position)) {
        return;
    }
    m_boxSelectionEnd = position;
    _notify();
}

void PlayEditor::endBoxSelection()
{
    if (!m_isBoxSelecting || !m_boxSelectionStart || !m_boxSelectionEnd) {
        m_isBoxSelecting = false;
        return;
    }
    // The drag may run in any direction, so the corners are sorted per axis: from (0.8, 0.2) to
    // (0.3, 0.6) gives left 0.3, right 0.8, top 0.2 and bottom 0.6.
    const double left = std::min(m_boxSelectionStart->x(), m_boxSelectionEnd->x());
    const double right = std::max(m_boxSelectionStart->x(), m_boxSelectionEnd->x());
    const double top = std::min(m_boxSelectionStart->y(), m_boxSelectionEnd->y());
    const double bottom = std::max(m_boxSelectionStart->y(), m_boxSelectionEnd->y());
    // Bounds count as inside (QRectF::contains would drop points on a zero-width rectangle's edge).
    const auto inside = [&](QPointF point) {
        return point.x() >= left && point.x() <= right && point.y() >= top && point.y() <= bottom;
    };
    if (m_currentPlay) {
        for (const Player& player : m_currentPlay->players) {
            if (inside(player.position)) {
                addOnce(m_multiSelectedPlayerIds, player.id);
            }
        }
        for (const PlayRoute& route : m_currentPlay->routes) {
            // Tests the stored points, not the lines between them. A route from (0.1, 0.5) to
            // (0.9, 0.5) with no point in between is not picked by a rectangle reaching from 0.4
            // to 0.6 on both axes.
            if (std::any_of(route.points.cbegin(), route.points.cend(), inside)) {
                addOnce(m_multiSelectedRouteIds, route.id);
            }
        }
        for (const TextLabel& label : m_currentPlay->textLabels) {
            if (inside(label.position)) {
                addOnce(m_multiSelectedTextIds, label.id);
            }
        }
        for (const DefenseShape& shape : m_currentPlay->defenseShapes) {
            // Only the position counts; a shape whose drawn area merely reaches into the rectangle
            // is not picked.
            if (inside(shape.position)) {
                addOnce(m_multiSelectedDefenseIds, shape.id);
            }
        }
    }
    m_isBoxSelecting = false;
    m_boxSelectionStart.reset();
    m_boxSelectionEnd.reset();
    _notify();
}

// ---- Group drag ----

void PlayEditor::startGroupDrag(QPointF position)
{
    if (!_isFinite(position)) {
        return;
    }
    // One drag is one undo step, however often the canvas starts it; the position always counts,
    // so a drag whose end never arrived cannot make the next one jump by the distance between them.
    if (!m_isGroupDragging) {
        _saveStateForUndo();
        m_isGroupDragging = true;
    }
    m_groupDragLastPosition = position;
}

void PlayEditor::updateGroupDrag(QPointF position)
{
    if (!m_isGroupDragging || !m_groupDragLastPosition || !m_currentPlay || !_isFinite(position)) {
        return;
    }
    // The step since the last update, not since the start of the drag, because the elements have
    // already been moved by the earlier steps.
    const QPointF delta = position - *m_groupDragLastPosition;
    // Advances by the full step even if an element was stopped at an edge. An element at x 0.9
    // dragged by 0.3 stops at 1.0, and dragging back by 0.3 takes it to 0.7, not 0.9.
    m_groupDragLastPosition = position;
    // Each element stops at an edge by itself while the others move on.
    const auto move = [&](auto& element) { element.position = clampedToSurface(element.position + delta); };
    forEachNamed(m_currentPlay->players, m_multiSelectedPlayerIds, move);
    forEachNamed(m_currentPlay->textLabels, m_multiSelectedTextIds, move);
    forEachNamed(m_currentPlay->defenseShapes, m_multiSelectedDefenseIds, move);
    // Routes have no single position, so each point is moved and limited by itself. At an edge the
    // spacing can shrink: x values 0.8 and 0.95 moved by 0.1 become 0.9 and 1.0.
    forEachNamed(m_currentPlay->routes, m_multiSelectedRouteIds, [&](PlayRoute& route) {
        for (QPointF& point : route.points) {
            point = clampedToSurface(point + delta);
        }
    });
    _notify();
}

void PlayEditor::endGroupDrag()
{
    if (!m_isGroupDragging) {
        return;
    }
    // No notification is needed for the elements, since updateGroupDrag() sent one after each
    // move. With the flag cleared, the next startGroupDrag() saves a new undo state.
    m_isGroupDragging = false;
    m_groupDragLastPosition.reset();
}
