// PlayEditor: opening plays, undo and redo, the tool and style setters and every operation that
// changes the open play, apart from strokes (play_editor_drawing.cpp) and selection
// (play_editor_selection.cpp).

#include "play_editor.h"

#include <app/models/flag_line_ups.h>
#include <app/models/tackle_defense_formation.h>
#include <app/models/tackle_formation.h>
#include <app/providers/playbook_store.h>
#include <app/utils/soft_assert.h>

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/uuid_source.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::logLine;

namespace {

QPointF mirrored(QPointF point)
{
    return QPointF(1.0 - point.x(), point.y());
}

} // namespace

PlayEditor::PlayEditor(PlaybookStore& store, platform::Clock& clock, platform::UuidSource& uuids,
                       PlaybookNotifier notify, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_uuids(uuids), m_notify(std::move(notify))
{
}

// ---- Shared helpers ----

LocalDateTime PlayEditor::_now() const
{
    return LocalDateTime::now(m_clock);
}

// NaN and infinity are refused before they reach the play: JSON has no number for them, and undo
// states are kept as JSON text.
bool PlayEditor::_isFinite(QPointF point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

void PlayEditor::_markUnsavedChanges()
{
    m_hasUnsavedChanges = true;
    // The revision counts edits, so that markSaved() can tell whether one came while a save was
    // being written. Saving at revision 7 clears the flag only if the count is still 7; an edit
    // during the write makes it 8 and the play stays unsaved.
    ++m_unsavedRevision;
}

// Ends whatever gesture is under way: the stroke, the box selection and the group drag. Dropping
// the selected elements needs its own call of _clearSelectionState().
void PlayEditor::_resetGestures()
{
    _resetStroke();
    m_isBoxSelecting = false;
    m_boxSelectionStart.reset();
    m_boxSelectionEnd.reset();
    m_isGroupDragging = false;
    m_groupDragLastPosition.reset();
}

// Closes the open play but does not call _notify(); that is left to the caller. The editor mode
// and the playbook mode keep their last values.
void PlayEditor::reset()
{
    m_currentPlay.reset();
    m_savedPlay.reset();
    m_hasUnsavedChanges = false;
    m_undoStack.clear();
    m_redoStack.clear();
    // The selected segment and click position go with the route they belong to.
    _clearSelectionState();
    _resetGestures();
}

// Goes back to the last saved state. The stored list is searched by identifier first: a play that
// is not in it has nothing to go back to, so it is closed. Otherwise m_savedPlay is preferred, and
// the stored entry serves when no saved state of this play is held.
void PlayEditor::discardChanges()
{
    if (!m_currentPlay) {
        return;
    }
    const QList<Play>& stored = m_store.playbook(m_playbookMode).plays.items();
    const QString id = m_currentPlay->id;
    const auto found = std::find_if(stored.cbegin(), stored.cend(), [&](const Play& play) { return play.id == id; });
    if (found == stored.cend()) {
        reset();
        _notify();
        return;
    }
    // This has to be a copy, because replaceStoredCopy() may change the list that found points
    // into.
    const Play restored = m_savedPlay && m_savedPlay->id == id ? *m_savedPlay : *found;
    // Undo, redo and the field settings may have written states the coach never saved into the
    // stored list: it takes the saved play back, with its own update time.
    const bool wroteBack = m_editorMode != EditorMode::game && !(*found == restored) &&
                           m_store.replaceStoredCopy(m_playbookMode, restored, {.updatedAt = restored.updatedAt});
    if (wroteBack) {
        m_store.writeThrough(m_playbookMode);
    }
    _openPlay(restored, m_editorMode, m_playbookMode, std::nullopt, restored,
              wroteBack ? PlaybookChanges(PlaybookChange::editing | PlaybookChange::library) : PlaybookChange::editing);
}

// ---- Opening plays ----

Play PlayEditor::_newPlay(const QString& name, PlayType type) const
{
    Play play(m_uuids.newUuid(), _now());
    play.name = name;
    play.type = type;
    return play;
}

// The create, load and discard methods all end here, so that none can leave undo states, gestures
// or a selection of the previous play behind. asStored is the version discardChanges() returns to;
// without it the play as opened counts as saved. Without a playbook the playbook mode stays as it
// was.
void PlayEditor::_openPlay(Play play, EditorMode mode, std::optional<AppMode> playbook,
                           const std::optional<Play>& formation, std::optional<Play> asStored, PlaybookChanges changes)
{
    m_currentPlay = std::move(play);
    // The formation goes in before the saved state is taken, so its players belong to the opened
    // play and are no unsaved change.
    if (formation) {
        _applyFormationPlayers(formation);
    }
    m_savedPlay = asStored ? std::move(asStored) : m_currentPlay;
    m_editorMode = mode;
    if (playbook) {
        m_playbookMode = *playbook;
    }
    m_hasUnsavedChanges = false;
    m_undoStack.clear();
    m_redoStack.clear();
    // A stroke or drag begun on the play open before must not land on this one.
    _resetGestures();
    _clearSelectionState();
    // Listeners are told last, when play, mode, history and selection already fit together.
    _notify(changes);
}

QList<Player> PlayEditor::_createDefaultFormation()
{
    return buildFlagPlayFormation(m_uuids);
}

QList<Player> PlayEditor::_createDefaultDefenders()
{
    return buildFlagDefenders(m_uuids);
}

void PlayEditor::createNewPlay()
{
    const std::optional<Play> formation = m_store.playbook(AppMode::flag).defaultFormation();
    Play play = _newPlay(u"New Play"_s, PlayType::play);
    // With a formation the players are left empty here, because _openPlay() fills them from it; a
    // default line-up built as well would only be overwritten.
    if (formation) {
        play.formationId = formation->id;
    } else {
        play.players = _createDefaultFormation();
    }
    _openPlay(std::move(play), EditorMode::play, AppMode::flag, formation);
}

void PlayEditor::createNewTacklePlay(FieldLevel fieldLevel, bool endZoneEnabled)
{
    const std::optional<Play> formation = m_store.playbook(AppMode::tackle).defaultFormation();
    Play play = _newPlay(u"New Play"_s, PlayType::play);
    // The shotgun line-up is the fallback when the tackle playbook has no default formation;
    // otherwise _openPlay() copies the formation's players in.
    if (!formation) {
        play.players = buildTackleShotgunFormation(m_uuids);
    }
    play.fieldLevel = fieldLevel;
    play.endZoneEnabled = endZoneEnabled;
    // The flag travels with the play: loadPlayForGame() reads it to choose the field.
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::play, AppMode::tackle, formation);
}

void PlayEditor::createNewFormation()
{
    _openPlay(_newPlay(u"New Formation"_s, PlayType::formation), EditorMode::formation, AppMode::flag);
}

void PlayEditor::createNewTackleFormation()
{
    Play play = _newPlay(u"New Formation"_s, PlayType::formation);
    play.players = buildTackleShotgunFormation(m_uuids);
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::formation, AppMode::tackle);
}

void PlayEditor::createNewDefense()
{
    Play play = _newPlay(u"New Defense"_s, PlayType::defense);
    play.players = _createDefaultDefenders();
    _openPlay(std::move(play), EditorMode::defense, AppMode::flag);
}

void PlayEditor::createNewTackleDefense()
{
    Play play = _newPlay(u"New Defense"_s, PlayType::defense);
    play.players = build43Defense(m_uuids);
    play.isTackle = true;
    _openPlay(std::move(play), EditorMode::defense, AppMode::tackle);
}

// Opens a copy, so edits do not reach the caller's play. The copy is made with the clock, while
// the play as handed in goes along as the saved state, so that discardChanges() returns to it with
// its own update time. The three loaders that follow differ only in editor mode and playbook.
void PlayEditor::loadPlay(const Play& play)
{
    _openPlay(play.copyWith({}, m_clock), EditorMode::play, AppMode::flag, std::nullopt, play);
}

void PlayEditor::loadTacklePlay(const Play& play)
{
    _openPlay(play.copyWith({}, m_clock), EditorMode::play, AppMode::tackle, std::nullopt, play);
}

void PlayEditor::loadDefense(const Play& play)
{
    _openPlay(play.copyWith({}, m_clock), EditorMode::defense, AppMode::flag, std::nullopt, play);
}

void PlayEditor::loadTackleDefense(const Play& play)
{
    _openPlay(play.copyWith({}, m_clock), EditorMode::defense, AppMode::tackle, std::nullopt, play);
}

void PlayEditor::loadPlayForGame(const Play& play)
{
    // The play decides: a tackle play is presented on the tackle field, a flag play on the flag
    // field, whichever playbook was open before.
    _openPlay(play.copyWith({}, m_clock), EditorMode::game, play.isTackle ? AppMode::tackle : AppMode::flag);
}

// ---- Saving ----

Play PlayEditor::playToSave(const LocalDateTime& now) const
{
    // There must be an open play. The copy takes the new time, while the open play keeps its old
    // one until markSaved() confirms the write.
    Play play = *m_currentPlay;
    play.updatedAt = now;
    return play;
}

void PlayEditor::markSaved(quint64 revision, const Play& saved)
{
    // Another play may have been opened while the write ran; its time and saved state must not be
    // overwritten by those of the play written.
    if (m_currentPlay && m_currentPlay->id == saved.id) {
        // Only the time is taken over, since the open play may hold newer edits than the written
        // one.
        m_currentPlay->updatedAt = saved.updatedAt;
        m_savedPlay = saved;
    }
    // Only a written play is saved; an edit made while it was written stays unsaved.
    if (m_unsavedRevision == revision) {
        m_hasUnsavedChanges = false;
    }
}

// ---- Undo and redo ----

QString PlayEditor::_snapshot() const
{
    // Needs an open play. A state is the whole play as JSON text, so later edits cannot change it.
    return QString::fromUtf8(m_currentPlay->toJsonText());
}

// Must be called before the change, since it records the play as it is now. A new edit makes the
// undone states unreachable, so the redo stack is emptied, and above kMaxUndoStates the oldest
// states fall off the front.
void PlayEditor::_saveStateForUndo()
{
    if (!m_currentPlay) {
        return;
    }
    _markUnsavedChanges();
    m_redoStack.clear();
    m_undoStack.append(_snapshot());
    while (m_undoStack.size() > kMaxUndoStates) {
        m_undoStack.removeFirst();
    }
}

void PlayEditor::undo() { _restoreState(m_undoStack, m_redoStack); }

void PlayEditor::redo() { _restoreState(m_redoStack, m_undoStack); }

// Serves both directions: undo passes the undo stack as source and the redo stack as target, redo
// the reverse. With A recorded and B open, undo takes A off the undo stack, puts B on the redo
// stack and opens A; redo then swaps them back.
void PlayEditor::_restoreState(QStringList& from, QStringList& to)
{
    if (from.isEmpty() || !m_currentPlay) {
        return;
    }
    QJsonParseError parseError;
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
    // The open play is recorded before it is replaced, or the opposite step would have nothing to
    // return to.
    to.append(_snapshot());
    Play play = std::move(restored).value();
    // The reader gives every route stored without per-segment tips a list of them (same drawing);
    // an undo restores the route exactly as it was recorded.
    const QJsonArray routes = document.object().value("routes"_L1).toArray();
    for (qsizetype i = 0; i < play.routes.size() && i < routes.size(); ++i) {
        const QJsonValue tips = routes.at(i).toObject().value("segmentTips"_L1);
        if (tips.isNull() || tips.isUndefined()) {
            play.routes[i].segmentTips.reset();
        }
    }
    // Game mode only presents a play: nothing done there reaches the stored list. A stored flag
    // play takes the restored state at once.
    const bool wroteThrough =
        m_editorMode != EditorMode::game && m_store.replaceStoredCopy(AppMode::flag, play);
    if (wroteThrough) {
        m_store.writeThrough(AppMode::flag);
    }
    m_currentPlay = std::move(play);
    // The selected identifiers may name elements that the restored state does not have.
    _clearSelectionState();
    _notify(wroteThrough ? PlaybookChanges(PlaybookChange::editing | PlaybookChange::library) : PlaybookChange::editing);
}

// ---- Tool and current styles ----

void PlayEditor::setTool(EditorTool tool)
{
    // A half-drawn stroke belongs to the tool it was begun with; choosing the same tool again
    // leaves it going.
    if (m_isDrawing && tool != m_currentTool) {
        _resetStroke();
    }
    m_currentTool = tool;
    if (tool != EditorTool::select) {
        _clearSelectionState();
    }
    _notify();
}

void PlayEditor::setSelectedColor(const QColor& color)
{
    m_selectedColor = color;
    if (m_currentPlay) {
        Player* player = m_selectedPlayerId ? _findById(m_currentPlay->players, *m_selectedPlayerId) : nullptr;
        PlayRoute* route = _selectedRoute();
        DefenseShape* shape = m_selectedDefenseId ? _findById(m_currentPlay->defenseShapes, *m_selectedDefenseId) : nullptr;
        // One undo state covers all elements recoloured by the call, and none is added when no
        // player, route or defense shape is selected and just the current colour changes.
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

void PlayEditor::setSelectedLineStyle(LineStyle style)
{
    m_selectedLineStyle = style;
    if (PlayRoute* route = _selectedRoute()) {
        _saveStateForUndo();
        route->lineStyle = style;
    }
    _notify();
}

void PlayEditor::setSelectedLineTip(LineTip tip)
{
    m_selectedLineTip = tip;
    if (PlayRoute* route = _selectedRoute()) {
        _saveStateForUndo();
        route->lineTip = tip;
        // The last entry of the per-segment list stands for the end of the route, so it follows
        // the route's tip; updateSegmentTip() does the same in the other direction. A missing tip
        // is stored as an empty entry, not as LineTip::none.
        if (route->segmentTips && !route->segmentTips->isEmpty()) {
            route->segmentTips->last() = tip == LineTip::none ? std::nullopt : std::optional<LineTip>(tip);
        }
    }
    _notify();
}

void PlayEditor::setSelectedDrawMode(DrawMode mode)
{
    m_selectedDrawMode = mode;
    _notify();
}

void PlayEditor::setSelectedShapeType(ShapeType type)
{
    m_selectedShapeType = type;
    _notify();
}

// The pointer leads into the open play's route list and is good only until that list changes or
// the play is replaced.
PlayRoute* PlayEditor::_selectedRoute()
{
    if (!m_currentPlay || !m_selectedRouteId) {
        return nullptr;
    }
    return _findById(m_currentPlay->routes, *m_selectedRouteId);
}

// ---- Adding and deleting single elements ----

void PlayEditor::addPlayer(QPointF position)
{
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

void PlayEditor::addTextLabel(QPointF position, const QString& text)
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

void PlayEditor::addDefenseShape(QPointF position)
{
    if (!m_currentPlay || !_isFinite(position)) {
        return;
    }
    _saveStateForUndo();
    // Only a zone gets a width and height of its own; other shape types leave both empty.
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

void PlayEditor::deletePlayer(const QString& playerId)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    const qsizetype removed =
        m_currentPlay->players.removeIf([&](const Player& player) { return player.id == playerId; });
    // Routes drawn without a player ("") belong to nobody and stay.
    if (removed > 0 && !playerId.isEmpty()) {
        m_currentPlay->routes.removeIf([&](const PlayRoute& route) { return route.playerId == playerId; });
    }
    // The comparison with an optional is false when nothing is selected, and the selection of
    // another player stays.
    if (m_selectedPlayerId == playerId) {
        _clearSelectionState();
    }
    _notify();
}

// The list to change is given as a pointer to a member of Play, so routes, texts and defense
// shapes share one body. Players have deletePlayer() because their routes go with them.
template <typename T>
void PlayEditor::_deleteElement(QList<T> Play::*list, const QString& id, const std::optional<QString>& selectedId)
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

void PlayEditor::deleteRoute(const QString& routeId) { _deleteElement(&Play::routes, routeId, m_selectedRouteId); }
void PlayEditor::deleteText(const QString& labelId) { _deleteElement(&Play::textLabels, labelId, m_selectedTextId); }

void PlayEditor::deleteDefenseShape(const QString& shapeId)
{
    _deleteElement(&Play::defenseShapes, shapeId, m_selectedDefenseId);
}

// ---- Changing elements ----

void PlayEditor::updatePlayerLabel(const QString& playerId, const QString& label)
{
    Player* player = m_currentPlay ? _findById(m_currentPlay->players, playerId) : nullptr;
    if (!player) {
        return;
    }
    player->label = label;
    _markUnsavedChanges();
    _notify();
}

void PlayEditor::updatePlayerShade(const QString& playerId, PlayerShade shade)
{
    Player* player = m_currentPlay ? _findById(m_currentPlay->players, playerId) : nullptr;
    if (!player) {
        return;
    }
    player->shade = shade;
    _markUnsavedChanges();
    _notify();
}

void PlayEditor::startShadingPlayer(const QString& playerId)
{
    m_shadingPlayerId = playerId;
    _notify();
}

void PlayEditor::clearShading()
{
    if (!m_shadingPlayerId) {
        return;
    }
    m_shadingPlayerId.reset();
    _notify();
}

void PlayEditor::updateZoneDimensions(const QString& shapeId, double width, double height)
{
    if (!m_currentPlay || !std::isfinite(width) || !std::isfinite(height)) {
        return;
    }
    DefenseShape* shape = _findById(m_currentPlay->defenseShapes, shapeId);
    if (!shape) {
        return;
    }
    // The shape is looked up before the undo state is taken, so an unknown identifier adds no
    // step.
    _saveStateForUndo();
    shape->zoneWidth = width;
    shape->zoneHeight = height;
    _notify();
}

void PlayEditor::updateSegmentStyle(int segmentIndex, LineStyle style)
{
    PlayRoute* route = _selectedRoute();
    if (!route || route->points.size() < 2) {
        return;
    }
    // A route with n points has n - 1 segments: 4 points give 3, with indices 0 to 2. An existing
    // list decides by its own size, so that the index is inside the list written to.
    const qsizetype segments = route->segmentStyles ? route->segmentStyles->size() : route->points.size() - 1;
    if (segmentIndex < 0 || segmentIndex >= segments) {
        return;
    }
    // The list is made on the first segment change, filled with the route's own style so that the
    // other segments keep their look.
    if (!route->segmentStyles) {
        route->segmentStyles = QList<LineStyle>(segments, route->lineStyle);
    }
    (*route->segmentStyles)[segmentIndex] = style;
    _markUnsavedChanges();
    _notify();
}

void PlayEditor::updateSegmentTip(int segmentIndex, LineTip tip)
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
        // The new list has to describe the route as it was: with 4 points and a tip on the route
        // it starts as empty, empty, tip. Only then is the requested segment changed.
        QList<std::optional<LineTip>> tips(segments);
        if (route->lineTip != LineTip::none) {
            tips.last() = route->lineTip;
        }
        route->segmentTips = std::move(tips);
    }
    QList<std::optional<LineTip>>& tips = *route->segmentTips;
    tips[segmentIndex] = tip == LineTip::none ? std::nullopt : std::optional<LineTip>(tip);
    // With 3 segments, index 2 also sets the route's tip, while indices 0 and 1 leave it alone.
    if (segmentIndex == tips.size() - 1) {
        route->lineTip = tip;
    }
    _notify();
}

void PlayEditor::updateSegmentColor(int segmentIndex, const QColor& color)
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
        route->segmentColors = QList<std::optional<QColor>>(segments);
    }
    (*route->segmentColors)[segmentIndex] = color;
    _notify();
}

// Refuses a position that is not finite and an unknown identifier without marking a change. A move
// takes no undo state here.
template <typename T>
void PlayEditor::_moveElement(QList<T> Play::*list, const QString& id, QPointF position)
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

void PlayEditor::updatePlayerPosition(const QString& playerId, QPointF position)
{
    _moveElement(&Play::players, playerId, position);
}

void PlayEditor::updateTextPosition(const QString& labelId, QPointF position)
{
    _moveElement(&Play::textLabels, labelId, position);
}

void PlayEditor::updateDefensePosition(const QString& shapeId, QPointF position)
{
    _moveElement(&Play::defenseShapes, shapeId, position);
}

// ---- Changing the play ----

template <typename T>
void PlayEditor::_setPlayField(T Play::*field, T value)
{
    // With no play open the value is dropped and nobody is notified. Setting an equal value still
    // counts as a change.
    if (!m_currentPlay) {
        return;
    }
    (*m_currentPlay).*field = std::move(value);
    _markUnsavedChanges();
    _notify();
}

void PlayEditor::setPlayName(QString name) { _setPlayField(&Play::name, std::move(name)); }
void PlayEditor::setShowNameOnPlay(bool show) { _setPlayField(&Play::showNameOnPlay, show); }
void PlayEditor::setPlayTags(const QList<PlayTag>& tags) { _setPlayField(&Play::tags, tags); }
void PlayEditor::setNotes(const PlayNotes& notes) { _setPlayField(&Play::notes, notes); }

void PlayEditor::changeEndZoneEnabled(bool enabled)
{
    // Choosing the current value again must not mark the play unsaved or write to the store.
    if (!m_currentPlay || m_currentPlay->endZoneEnabled == enabled) {
        return;
    }
    _changeFieldSetting({.endZoneEnabled = enabled});
}

void PlayEditor::changeFieldLevel(FieldLevel level)
{
    if (!m_currentPlay || m_currentPlay->fieldLevel == level) {
        return;
    }
    _changeFieldSetting({.fieldLevel = level});
}

// Needs an open play, which both callers check. If the tackle playbook holds the play, the whole
// open play replaces the stored copy, other unsaved edits included; discardChanges() can take that
// back because m_savedPlay is not touched.
void PlayEditor::_changeFieldSetting(const PlayCopyOptions& options)
{
    m_currentPlay = m_currentPlay->copyWith(options, m_clock);
    // Game mode only presents a play: the stored copy must not take what was done to it there
    // (cleared routes, moved players).
    const bool wroteThrough =
        m_editorMode != EditorMode::game &&
        m_store.replaceStoredCopy(AppMode::tackle, *m_currentPlay, {.updatedAt = m_currentPlay->updatedAt});
    _markUnsavedChanges();
    _notify(wroteThrough ? PlaybookChanges(PlaybookChange::editing | PlaybookChange::library) : PlaybookChange::editing);
    if (wroteThrough) {
        m_store.writeThrough(AppMode::tackle);
    }
}

void PlayEditor::clearRoutes()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    m_currentPlay->routes.clear();
    // A selected player still exists, so only the route and segment selection is dropped.
    m_selectedRouteId.reset();
    m_selectedSegmentIndex.reset();
    _notify();
}

// Mirrors positions only. Zone sizes, label texts and styles stay as they are.
void PlayEditor::flipPlayHorizontally()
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

// Replaces players and text labels, or empties both when there is no formation. Takes no undo
// state and sends no notice, so that _openPlay() can use it too; applyFormation() adds both.
void PlayEditor::_applyFormationPlayers(const std::optional<Play>& formation)
{
    if (!m_currentPlay) {
        return;
    }
    QList<Player> players;
    QList<TextLabel> labels;
    if (formation) {
        for (const Player& player : formation->players) {
            // Each copy gets a new identifier, since the elements belong to this play and not to
            // the formation.
            players.append(player.copyWith(m_uuids.newUuid()));
        }
        for (const TextLabel& label : formation->textLabels) {
            labels.append(label.copyWith(m_uuids.newUuid()));
        }
    }
    m_currentPlay->players = std::move(players);
    m_currentPlay->textLabels = std::move(labels);
}

void PlayEditor::applyFormation(const std::optional<Play>& formation)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    _applyFormationPlayers(formation);
    const std::optional<QString> formationId = formation ? std::optional<QString>(formation->id) : std::nullopt;
    m_currentPlay = m_currentPlay->copyWith({.formationId = formationId}, m_clock);
    _notify();
}

// Needs an open play and takes no undo state; stampDefense() and clearDefense() see to both
// beforehand. Elements are told apart by isDefender, routes by the player they belong to.
void PlayEditor::_removeDefense()
{
    // The identifiers are collected first: once the defenders are gone, their routes could no
    // longer be recognised.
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

void PlayEditor::stampDefense(const Play& defense)
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    // The previous defense goes first, so stamping again replaces it instead of adding a second
    // one.
    _removeDefense();
    // Maps each player's identifier in the stamped defense to that of its copy, so that the copied
    // routes follow the copied players. A player d1 copied as p7 makes a route of d1 a route of
    // p7.
    QHash<QString, QString> newPlayerIds;
    QList<Player> players;
    for (const Player& player : defense.players) {
        Player copy = player.copyWith(m_uuids.newUuid(), true);
        newPlayerIds.insert(player.id, copy.id);
        players.append(std::move(copy));
    }
    QList<PlayRoute> routes;
    for (const PlayRoute& route : defense.routes) {
        const auto mapped = newPlayerIds.constFind(route.playerId);
        // A route whose player is not among the defense's players has nobody to follow and is left
        // out.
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
    m_currentPlay->players.append(players);
    m_currentPlay->routes.append(routes);
    m_currentPlay->defenseShapes.append(shapes);
    m_currentPlay->textLabels.append(labels);
    m_currentPlay = m_currentPlay->copyWith({.stampedDefenseId = std::optional<QString>(defense.id)}, m_clock);
    _notify();
}

void PlayEditor::removeTagFromOpenPlay(const QString& name)
{
    if (!m_currentPlay) {
        return;
    }
    QList<PlayTag>& tags = m_currentPlay->tags;
    if (tags.removeIf([&](const PlayTag& tag) { return tag.name == name; }) > 0) {
        _notify();
    }
}

void PlayEditor::clearDefense()
{
    if (!m_currentPlay) {
        return;
    }
    _saveStateForUndo();
    _removeDefense();
    // The elements and the identifier of the stamped defense go together, in one undo step.
    m_currentPlay = m_currentPlay->copyWith({.stampedDefenseId = std::optional<QString>()}, m_clock);
    _notify();
}
