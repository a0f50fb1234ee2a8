// The editing half of PlayProvider: undo and redo, the tool and style setters and every operation
// that changes the open play, apart from strokes (play_provider_drawing.cpp) and selection
// (play_provider_selection.cpp).

#include "play_provider.h"

#include <app/utils/soft_assert.h>

#include <platform/log.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::logLine;

namespace {

// Positions are fractions of the field width here, so a mirror image is 1.0 minus x: 0.25 becomes
// 0.75, and 0.5 stays in the middle. The height is not touched. Mirroring twice leads back to the
// start, apart from rounding.
QPointF mirrored(QPointF point)
{
    return QPointF(1.0 - point.x(), point.y());
}

} // namespace

// ---- Shared helpers ----

bool PlayProvider::_isFinite(QPointF point)
{
    // Guards the calls that store a position. Undo states are JSON text, and JSON has no number
    // form for NaN or infinity, so such a point could not come back from an undo.
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// The flag alone cannot show that another change followed the one that set it. The counter moves
// on with each call, so two values of it tell whether something changed in between.
void PlayProvider::_markUnsavedChanges()
{
    m_hasUnsavedChanges = true;
    ++m_unsavedRevision;
}

// Drops the stroke, the selection box and the group drag together, so that no half-finished
// gesture goes on against another play. The play, the selection and the undo states are left
// alone.
void PlayProvider::_resetGestures()
{
    _resetStroke();
    m_isBoxSelecting = false;
    m_boxSelectionStart.reset();
    m_boxSelectionEnd.reset();
    m_isGroupDragging = false;
    m_groupDragLastPosition.reset();
}

// Leaves the editor without an open play. The undo and redo states have to go too, as they
// describe the play being closed and would otherwise be restored over the next one. The revision
// counter keeps its value, and calling _notify is left to the caller.
void PlayProvider::_resetEditingState()
{
    m_currentPlay.reset();
    m_hasUnsavedChanges = false;
    m_undoStack.clear();
    m_redoStack.clear();
    // The selected segment and click position go with the route they belong to.
    _clearSelectionState();
    _resetGestures();
}

// ---- Undo and redo ----

QString PlayProvider::_snapshot() const
{
    // Needs an open play: the pointer is not checked here, so callers test m_currentPlay first.
    return QString::fromUtf8(m_currentPlay->toJsonText());
}

// Has to run before the play is changed, because it records the play as it is now; called
// afterwards, an undo would restore the change itself. It also marks the play as changed, so
// callers do not call _markUnsavedChanges as well.
void PlayProvider::_saveStateForUndo()
{
    if (!m_currentPlay) {
        return;
    }
    _markUnsavedChanges();
    // The redo states followed from the play as it was before this new change, so they no longer
    // lead on from it.
    m_redoStack.clear();
    m_undoStack.append(_snapshot());
    // The newest state is at the end, so the oldest one at the front is given up when the limit is
    // passed.
    while (m_undoStack.size() > kMaxUndoStates) {
        m_undoStack.removeFirst();
    }
}

// Undo and redo are one operation with the stacks swapped. With undo states A, B and the open play
// C, undo opens B and leaves A for undo and C for redo; redo then opens C and puts B back.
void PlayProvider::undo() { _restoreState(m_undoStack, m_redoStack); }

void PlayProvider::redo() { _restoreState(m_redoStack, m_undoStack); }

// Takes the last state of one stack, puts the open play on the other and opens the state taken.
// With an empty stack or no open play nothing happens, not even a notification.
void PlayProvider::_restoreState(QStringList& from, QStringList& to)
{
    if (from.isEmpty() || !m_currentPlay) {
        return;
    }
    QJsonParseError parseError;
    // The state is only read here and leaves the stack once the outcome is known. Text that does
    // not parse gives a document that is not an object, and the parser's message then becomes the
    // read error.
    const QJsonDocument document = QJsonDocument::fromJson(from.constLast().toUtf8(), &parseError);
    JsonReadResult<Play> restored = document.isObject() ? Play::fromJson(document.object(), m_clock)
                                                        : JsonReadResult<Play>(JsonReadError{parseError.errorString()});
    if (!GW_SOFT_ASSERT(restored.ok(), "an undo snapshot did not read back")) {
        // It can never be restored; dropping it keeps the other states reachable.
        logLine(u"[PlayProvider] Dropped an undo state that could not be read: "_s + restored.error());
        from.removeLast();
        _notify();
        return;
    }
    from.removeLast();
    // Records the play being left, so this must come before m_currentPlay is replaced below. It
    // also comes after the failure branch, which therefore adds nothing to the other stack.
    to.append(_snapshot());
    Play play = std::move(restored).value();
    // The reader gives every route stored without per-segment tips a list of them (same drawing);
    // an undo restores the route exactly as it was recorded.
    const QJsonArray routes = document.object().value("routes"_L1).toArray();
    // Routes are paired by position in the recorded text and in the play read from it; both sizes
    // bound the loop.
    for (qsizetype i = 0; i < play.routes.size() && i < routes.size(); ++i) {
        // A missing key reads as undefined and a stored null as null. Both mean that the route had
        // no list of tips when it was recorded.
        const QJsonValue tips = routes.at(i).toObject().value("segmentTips"_L1);
        if (tips.isNull() || tips.isUndefined()) {
            play.routes[i].segmentTips.reset();
        }
    }
    // Game mode only presents a play: nothing done there reaches the stored list.
    if (m_editorMode != EditorMode::game) {
        // The stored copy is replaced while play still holds its content, as it is moved into
        // m_currentPlay afterwards. A play that is not in m_plays is restored in the editor only.
        const qsizetype index = m_plays.indexOfId(play.id);
        if (index >= 0) {
            m_plays.replace(index, play.copyWith({}, m_clock));
            _writeThrough(false);
        }
    }
    m_currentPlay = std::move(play);
    // The selection may name an element that the restored state does not contain.
    _clearSelectionState();
    _notify();
}

// Starts storing one of the two lists, chosen by the flag. The scope is taken at the call, so the
// write belongs to the user who was current when it began. A failure ends up in the log and does
// not reach the caller.
void PlayProvider::_writeThrough(bool tackle)
{
    // Not waited for: the editor goes on while the list is written.
    if (tackle) {
        _logFailure(_saveTacklePlays(_scope()), u"[PlayProvider] Error saving tackle plays: "_s);
    } else {
        _logFailure(_savePlays(_scope()), u"[PlayProvider] Error saving plays: "_s);
    }
}

// ---- Tool and current styles ----

void PlayProvider::setTool(EditorTool tool)
{
    // Choosing the active tool again lets a running stroke go on; only a real change of tool drops
    // it.
    if (m_isDrawing && tool != m_currentTool) {
        _resetStroke();
    }
    m_currentTool = tool;
    if (tool != EditorTool::select) {
        _clearSelectionState();
    }
    _notify();
}

// Sets the colour that new elements are given and recolours the selected player, route and defense
// shape. However many of them are selected, they share one undo state; with none selected the play
// is unchanged and no state is saved.
void PlayProvider::setSelectedColor(const QColor& color)
{
    m_selectedColor = color;
    if (m_currentPlay) {
        Player* player = m_selectedPlayerId ? _findById(m_currentPlay->players, *m_selectedPlayerId) : nullptr;
        PlayRoute* route = _selectedRoute();
        DefenseShape* shape = m_selectedDefenseId ? _findById(m_currentPlay->defenseShapes, *m_selectedDefenseId) : nullptr;
        if (player || route || shape) {
            // The snapshot copies the play, so the element pointers stay valid.
            _saveStateForUndo();
            for (QColor* target : {player ? &player->color : nullptr, route ? &route->color : nullptr,
                                   shape ? &shape->color : nullptr}) {
                if (target) {
                    *target = color;
                }
            }
        }
    }
    _notify();
}

void PlayProvider::setSelectedLineStyle(LineStyle style)
{
    m_selectedLineStyle = style;
    // Without a selected route only the style for later use changes, and the undo states stay as
    // they are.
    if (PlayRoute* route = _selectedRoute()) {
        _saveStateForUndo();
        route->lineStyle = style;
    }
    _notify();
}

void PlayProvider::setSelectedLineTip(LineTip tip)
{
    m_selectedLineTip = tip;
    if (PlayRoute* route = _selectedRoute()) {
        _saveStateForUndo();
        route->lineTip = tip;
        // The last entry of the tip list describes the same end of the route as lineTip, so both
        // are changed together, as updateSegmentTip does from the other side. "No tip" is stored
        // in the list as an empty entry, not as LineTip::none.
        if (route->segmentTips && !route->segmentTips->isEmpty()) {
            route->segmentTips->last() = tip == LineTip::none ? std::nullopt : std::optional<LineTip>(tip);
        }
    }
    _notify();
}

void PlayProvider::setSelectedDrawMode(DrawMode mode)
{
    m_selectedDrawMode = mode;
    _notify();
}

// Takes effect with the next addDefenseShape. Shapes already placed keep their type, so there is
// no undo state to save.
void PlayProvider::setSelectedShapeType(ShapeType type)
{
    m_selectedShapeType = type;
    _notify();
}

// The pointer leads into the route list of the open play. It holds only until that list is changed
// or m_currentPlay is replaced, so it must not be kept beyond the current operation.
PlayRoute* PlayProvider::_selectedRoute()
{
    if (!m_currentPlay || !m_selectedRouteId) {
        return nullptr;
    }
    return _findById(m_currentPlay->routes, *m_selectedRouteId);
}

// ---- Adding and deleting single elements ----

void PlayProvider::addPlayer(QPointF position)
{
    // Refused input returns before the undo state is saved, so it leaves neither an empty undo
    // step nor a cleared redo stack.
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    _saveStateForUndo();
    m_currentPlay->players.append(Player{.id = m_uuids.newUuid(),
                                         .position = position,
                                         .color = m_selectedColor,
                                         .label = QString(),
                                         .playerPosition = PlayerPosition::receiver,
                                         .isOffense = true,
                                         .isDefender = false,
                                         .shape = PlayerShape::circle,
                                         .shade = PlayerShade::none});
    _notify();
}

void PlayProvider::addTextLabel(QPointF position, const QString& text)
{
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    _saveStateForUndo();
    m_currentPlay->textLabels.append(TextLabel{.id = m_uuids.newUuid(),
                                               .text = text,
                                               .position = position,
                                               .color = m_selectedColor,
                                               .fontSize = 16.0,
                                               .isDefender = false});
    _notify();
}

void PlayProvider::addDefenseShape(QPointF position)
{
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    _saveStateForUndo();
    // Only a zone is given a width and a height; the other shape types leave both empty.
    const bool zone = m_selectedShapeType == ShapeType::zone;
    m_currentPlay->defenseShapes.append(DefenseShape{.id = m_uuids.newUuid(),
                                                     .position = position,
                                                     .shapeType = m_selectedShapeType,
                                                     .color = m_selectedColor,
                                                     .size = 36.0,
                                                     .label = QString(),
                                                     .zoneWidth = zone ? std::optional(100.0) : std::nullopt,
                                                     .zoneHeight = zone ? std::optional(80.0) : std::nullopt,
                                                     .isDefender = false});
    _notify();
}

// Removes the player together with the routes that carry its id, in one undo step, so that no
// route is left pointing at a player that is gone.
void PlayProvider::deletePlayer(const QString& playerId)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    // The count of removed players decides whether routes are removed as well: an id that matches
    // no player leaves the routes alone.
    const qsizetype removed =
        m_currentPlay->players.removeIf([&](const Player& player) { return player.id == playerId; });
    // Routes drawn without a player ("") belong to nobody and stay.
    if (removed > 0 && !playerId.isEmpty()) {
        m_currentPlay->routes.removeIf([&](const PlayRoute& route) { return route.playerId == playerId; });
    }
    // An empty selection compares unequal to any id, so without a selected player nothing is
    // cleared here.
    if (m_selectedPlayerId == playerId) {
        _clearSelectionState();
    }
    _notify();
}

// One body serves routes, text labels and defense shapes; the member pointer picks the list.
// selectedId refers to the live selection member, which is why it is compared before
// _clearSelectionState runs.
template <typename T>
void PlayProvider::_deleteElement(QList<T> Play::*list, const QString& id, const std::optional<QString>& selectedId)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    ((*m_currentPlay).*list).removeIf([&](const T& element) { return element.id == id; });
    if (selectedId == id) {
        _clearSelectionState();
    }
    _notify();
}

void PlayProvider::deleteRoute(const QString& routeId) { _deleteElement(&Play::routes, routeId, m_selectedRouteId); }
void PlayProvider::deleteText(const QString& labelId) { _deleteElement(&Play::textLabels, labelId, m_selectedTextId); }

void PlayProvider::deleteDefenseShape(const QString& shapeId)
{
    _deleteElement(&Play::defenseShapes, shapeId, m_selectedDefenseId);
}

// ---- Changing elements ----

void PlayProvider::updatePlayerLabel(const QString& playerId, const QString& label)
{
    // Changes the label without an undo state of its own. An earlier state does not contain the
    // new label, so the next undo takes it back along with the step before it.
    Player* player = m_currentPlay ? _findById(m_currentPlay->players, playerId) : nullptr;
    if (!player) {
        return;
    }
    player->label = label;
    _markUnsavedChanges();
    _notify();
}

void PlayProvider::updatePlayerShade(const QString& playerId, PlayerShade shade)
{
    Player* player = m_currentPlay ? _findById(m_currentPlay->players, playerId) : nullptr;
    if (!player) {
        return;
    }
    player->shade = shade;
    _markUnsavedChanges();
    _notify();
}

// Remembers which player is being shaded. This is editor state and not part of the play, so the
// play is not marked as changed; updatePlayerShade makes the actual change.
void PlayProvider::startShadingPlayer(const QString& playerId)
{
    m_shadingPlayerId = playerId;
    _notify();
}

void PlayProvider::clearShading()
{
    // Without a player being shaded there is nothing to announce, so listeners are not notified.
    if (!m_shadingPlayerId) {
        return;
    }
    m_shadingPlayerId.reset();
    _notify();
}

void PlayProvider::updateZoneDimensions(const QString& shapeId, double width, double height)
{
    if (!m_currentPlay || !std::isfinite(width) || !std::isfinite(height)) {
        return;
    }
    DefenseShape* shape = _findById(m_currentPlay->defenseShapes, shapeId);
    if (!shape) {
        return;
    }
    // Saved only once the shape is found, so an unknown id adds no undo step. Writing the snapshot
    // does not alter the list, so the shape pointer still holds afterwards.
    _saveStateForUndo();
    shape->zoneWidth = width;
    shape->zoneHeight = height;
    _notify();
}

void PlayProvider::updateSegmentStyle(int segmentIndex, LineStyle style)
{
    PlayRoute* route = _selectedRoute();
    if (!route || route->points.size() < 2) {
        return;
    }
    // An existing list decides the number of segments; otherwise there is one fewer than there are
    // points. Four points make three segments, so indexes 0 to 2 are accepted. The check above
    // ensures at least one segment.
    const qsizetype segments = route->segmentStyles ? route->segmentStyles->size() : route->points.size() - 1;
    if (segmentIndex < 0 || segmentIndex >= segments) {
        return;
    }
    // The list is made on first use and filled with the style of the whole route, so the segments
    // that were not chosen keep their look.
    if (!route->segmentStyles) {
        route->segmentStyles = QList<LineStyle>(segments, route->lineStyle);
    }
    (*route->segmentStyles)[segmentIndex] = style;
    _markUnsavedChanges();
    _notify();
}

void PlayProvider::updateSegmentTip(int segmentIndex, LineTip tip)
{
    PlayRoute* route = _selectedRoute();
    if (!route || route->points.size() < 2) {
        return;
    }
    // A segment the route's list does not hold changes nothing (no undo step, no list made).
    const qsizetype segments = route->segmentTips ? route->segmentTips->size() : route->points.size() - 1;
    if (segmentIndex < 0 || segmentIndex >= segments) {
        return;
    }
    _saveStateForUndo();
    if (!route->segmentTips) {
        // The new list has to describe the route as it is before one entry changes. Its entries
        // start empty and the last takes over lineTip: four points and a tip T give empty, empty,
        // T. There is at least one segment, so last() has an entry to return.
        QList<std::optional<LineTip>> tips(segments);
        if (route->lineTip != LineTip::none) {
            tips.last() = route->lineTip;
        }
        route->segmentTips = std::move(tips);
    }
    QList<std::optional<LineTip>>& tips = *route->segmentTips;
    tips[segmentIndex] = tip == LineTip::none ? std::nullopt : std::optional<LineTip>(tip);
    // The tip of the last segment is the tip of the route, so lineTip follows it. Changing an
    // earlier segment leaves lineTip as it was.
    if (segmentIndex == tips.size() - 1) {
        route->lineTip = tip;
    }
    _notify();
}

void PlayProvider::updateSegmentColor(int segmentIndex, const QColor& color)
{
    PlayRoute* route = _selectedRoute();
    if (!route || route->points.size() < 2) {
        return;
    }
    const qsizetype segments = route->segmentColors ? route->segmentColors->size() : route->points.size() - 1;
    if (segmentIndex < 0 || segmentIndex >= segments) {
        return;
    }
    _saveStateForUndo();
    if (!route->segmentColors) {
        // The entries start empty, meaning no colour of their own. Unlike updateSegmentStyle, the
        // route's value is not copied into them.
        route->segmentColors = QList<std::optional<QColor>>(segments);
    }
    (*route->segmentColors)[segmentIndex] = color;
    _notify();
}

// Shared by players, text labels and defense shapes; the element type needs an id and a position.
// The move is marked as a change but saves no undo state, so a caller that wants the move to be
// undone by itself has to save one beforehand.
template <typename T>
void PlayProvider::_moveElement(QList<T> Play::*list, const QString& id, QPointF position)
{
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    T* element = _findById((*m_currentPlay).*list, id);
    if (!element) {
        return;
    }
    element->position = position;
    _markUnsavedChanges();
    _notify();
}

void PlayProvider::updatePlayerPosition(const QString& playerId, QPointF position)
{
    _moveElement(&Play::players, playerId, position);
}

void PlayProvider::updateTextPosition(const QString& labelId, QPointF position)
{
    _moveElement(&Play::textLabels, labelId, position);
}

void PlayProvider::updateDefensePosition(const QString& shapeId, QPointF position)
{
    _moveElement(&Play::defenseShapes, shapeId, position);
}

// ---- Changing the play ----

template <typename T>
void PlayProvider::_setPlayField(T Play::*field, T value)
{
    // Serves the setters for name, name display, tags and notes. The change is marked as unsaved,
    // but no undo state is recorded for it.
    if (!m_currentPlay) {
        return;
    }
    (*m_currentPlay).*field = std::move(value);
    _markUnsavedChanges();
    _notify();
}

void PlayProvider::setPlayName(QString name) { _setPlayField(&Play::name, std::move(name)); }
void PlayProvider::setShowNameOnPlay(bool show) { _setPlayField(&Play::showNameOnPlay, show); }
void PlayProvider::setPlayTags(const QList<PlayTag>& tags) { _setPlayField(&Play::tags, tags); }
void PlayProvider::setNotes(const PlayNotes& notes) { _setPlayField(&Play::notes, notes); }

void PlayProvider::changeEndZoneEnabled(bool enabled)
{
    // Setting the value the play already has ends here, so it neither marks a change nor starts a
    // write.
    if (!m_currentPlay || m_currentPlay->endZoneEnabled == enabled) {
        return;
    }
    _changeFieldSetting({.endZoneEnabled = enabled});
}

void PlayProvider::changeFieldLevel(FieldLevel level)
{
    if (!m_currentPlay || m_currentPlay->fieldLevel == level) {
        return;
    }
    _changeFieldSetting({.fieldLevel = level});
}

// Needs an open play, which both callers check. Unlike most edits it goes straight to the stored
// list when the play is found in m_tacklePlays; any other play is only changed in the editor and
// marked as unsaved. No undo state is saved.
void PlayProvider::_changeFieldSetting(const PlayCopyOptions& options)
{
    m_currentPlay = m_currentPlay->copyWith(options, m_clock);
    // Game mode only presents a play: the stored copy must not take what was done to it there
    // (cleared routes, moved players).
    const qsizetype index =
        m_editorMode == EditorMode::game ? qsizetype(-1) : m_tacklePlays.indexOfId(m_currentPlay->id);
    if (index >= 0) {
        // The time of the open play is passed on, so the stored copy and the open play carry the
        // same one instead of differing by a moment.
        m_tacklePlays.replace(index, m_currentPlay->copyWith({.updatedAt = m_currentPlay->updatedAt}, m_clock));
    }
    _markUnsavedChanges();
    _notify();
    if (index >= 0) {
        _writeThrough(true);
    }
}

void PlayProvider::clearRoutes()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    m_currentPlay->routes.clear();
    // Only the route and its segment are deselected, since the routes are gone; a selected player,
    // text or shape still exists and stays selected.
    m_selectedRouteId.reset();
    m_selectedSegmentIndex.reset();
    _notify();
}

// Mirrors players, route points, labels and shapes in one undo step. All four lists must be
// covered, otherwise routes would no longer start at their players. Ids do not change, so routes
// keep their players.
void PlayProvider::flipPlayHorizontally()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    for (Player& player : m_currentPlay->players) {
        player.position = mirrored(player.position);
    }
    for (PlayRoute& route : m_currentPlay->routes) {
        for (QPointF& point : route.points) {
            point = mirrored(point);
        }
    }
    for (TextLabel& label : m_currentPlay->textLabels) {
        label.position = mirrored(label.position);
    }
    for (DefenseShape& shape : m_currentPlay->defenseShapes) {
        shape.position = mirrored(shape.position);
    }
    _clearSelectionState();
    _notify();
}

// Replaces all players and text labels with copies from the formation, or with nothing when there
// is none. Routes and defense shapes are not touched. Saving the undo state and notifying are left
// to the caller.
void PlayProvider::_applyFormationPlayers(const std::optional<Play>& formation)
{
    if (!m_currentPlay) {
        return;
    }
    QList<Player> players;
    QList<TextLabel> labels;
    if (formation) {
        for (const Player& player : formation->players) {
            // Each copy gets a new id, so it is not taken for the formation's own player, nor for
            // a copy from an earlier use of the same formation.
            players.append(player.copyWith(m_uuids.newUuid()));
        }
        for (const TextLabel& label : formation->textLabels) {
            labels.append(label.copyWith(m_uuids.newUuid()));
        }
    }
    m_currentPlay->players = std::move(players);
    m_currentPlay->textLabels = std::move(labels);
}

void PlayProvider::applyFormation(const std::optional<Play>& formation)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    _applyFormationPlayers(formation);
    // The link to the formation is set along with its players: without a formation the id is
    // empty.
    const std::optional<QString> formationId = formation ? std::optional<QString>(formation->id) : std::nullopt;
    m_currentPlay = m_currentPlay->copyWith({.formationId = formationId}, m_clock);
    _notify();
}

// Takes everything marked as defense out of the play. The caller has to ensure that a play is open
// and save the undo state first.
void PlayProvider::_removeDefense()
{
    // Routes are recognised as defense only through their player, so the ids are gathered before
    // the players are removed; afterwards there would be nothing left to match them against.
    QSet<QString> defenderIds;
    for (const Player& player : m_currentPlay->players) {
        if (player.isDefender) {
            defenderIds.insert(player.id);
        }
    }
    m_currentPlay->players.removeIf([](const Player& player) { return player.isDefender; });
    m_currentPlay->routes.removeIf([&](const PlayRoute& route) { return defenderIds.contains(route.playerId); });
    m_currentPlay->defenseShapes.removeIf([](const DefenseShape& shape) { return shape.isDefender; });
    m_currentPlay->textLabels.removeIf([](const TextLabel& label) { return label.isDefender; });
}

void PlayProvider::stampDefense(const Play& defense)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    // The former defense goes first, so stamping a second time replaces it instead of adding to
    // it.
    _removeDefense();
    // Leads from a player's id in the defense to the id of its copy. If player "a" is copied as
    // "x", a route of "a" is copied as a route of "x"; a route whose player is not in the defense
    // is left out.
    QHash<QString, QString> newPlayerIds;
    QList<Player> players;
    for (const Player& player : defense.players) {
        // The flag marks the copy as a defender whatever the source said. _removeDefense relies on
        // that mark to find it again, as it does for the shapes and labels below.
        Player copy = player.copyWith(m_uuids.newUuid(), true);
        // The new id is read before the copy is moved into the list on the next line.
        newPlayerIds.insert(player.id, copy.id);
        players.append(std::move(copy));
    }
    QList<PlayRoute> routes;
    for (const PlayRoute& route : defense.routes) {
        const auto mapped = newPlayerIds.constFind(route.playerId);
        if (mapped != newPlayerIds.cend()) {
            routes.append(route.copyWith(m_uuids.newUuid(), *mapped));
        }
    }
    QList<DefenseShape> shapes;
    for (const DefenseShape& shape : defense.defenseShapes) {
        shapes.append(shape.copyWith(m_uuids.newUuid(), true));
    }
    QList<TextLabel> labels;
    for (const TextLabel& label : defense.textLabels) {
        labels.append(label.copyWith(m_uuids.newUuid(), true));
    }
    // Appended, so the players, routes, shapes and labels that do not belong to the defense stay
    // and keep their order in front.
    m_currentPlay->players.append(players);
    m_currentPlay->routes.append(routes);
    m_currentPlay->defenseShapes.append(shapes);
    m_currentPlay->textLabels.append(labels);
    m_currentPlay = m_currentPlay->copyWith({.stampedDefenseId = std::optional<QString>(defense.id)}, m_clock);
    _notify();
}

// Removes the stamped elements and the record of which defense they came from, in one undo step;
// the rest of the play stays.
void PlayProvider::clearDefense()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    _removeDefense();
    m_currentPlay = m_currentPlay->copyWith({.stampedDefenseId = std::optional<QString>()}, m_clock);
    _notify();
}
