#pragma once

#include <app/models/app_mode.h>
#include <app/models/defense_shape.h>
#include <app/models/field_level.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_enums.h>
#include <app/models/play_notes.h>
#include <app/models/play_route.h>
#include <app/models/play_tag.h>
#include <app/models/player.h>
#include <app/models/text_label.h>
#include <app/providers/playbook_change.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class PlaybookStore;

namespace platform {
class Clock;
class UuidSource;
} // namespace platform

// The designer's editing state over the open play (`currentPlay`, a private copy of a stored play or
// a new play not stored yet): the tool and current styles, the single and the multi-selection, the
// stroke in progress, the selection rectangle, the group drag and undo. Undo keeps up to 50 JSON
// snapshots of the whole play, taken before each change that records one.
//
// Every change to the open play changes only `currentPlay`; the stored lists change when it is
// saved, except that, outside game mode, undo and redo of a stored flag play and the tackle field
// settings are written through to the store at once. An operation that needs an open play does
// nothing without one, and one that addresses an element by identifier changes no element when none
// has it. Positions are normalised to 0..1 of the play surface; a position that is not finite (a
// pointer on a canvas of no size) is ignored wherever one is given.
//
// Each change is reported once to the owner as an editing change; one written through to the
// store's lists names the library too. Edits mark the open play changed with a revision, so that a save still writing never
// clears the mark of an edit made after it started. The owner (PlayProvider) emits changed() after
// each editing change it reports, so that a view of the editing state listens to the editor alone.
class PlayEditor : public QObject {
    Q_OBJECT

public:
    PlayEditor(PlaybookStore& store, platform::Clock& clock, platform::UuidSource& uuids, PlaybookNotifier notify,
               QObject* parent = nullptr);

    // ---- The open play ----

    const std::optional<Play>& currentPlay() const { return m_currentPlay; }
    EditorMode editorMode() const { return m_editorMode; }
    bool isTackleMode() const { return m_playbookMode == AppMode::tackle; }
    // The playbook the open play belongs to.
    AppMode playbookMode() const { return m_playbookMode; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    const QStringList& undoStack() const { return m_undoStack; }
    const QStringList& redoStack() const { return m_redoStack; }

    // Opening a play for the designer or game mode: the open play becomes a new play or a copy of
    // the given one; nothing is added to a list until it is saved. Each clears the unsaved flag,
    // both undo stacks and the selection, and notifies. New plays start from the mode's default
    // formation when it exists.
    void createNewPlay();
    void createNewTacklePlay(FieldLevel fieldLevel = FieldLevel::highSchool, bool endZoneEnabled = false);
    void createNewFormation();
    void createNewTackleFormation();
    void createNewDefense();
    void createNewTackleDefense();
    void loadPlay(const Play& play);
    void loadTacklePlay(const Play& play);
    void loadDefense(const Play& play);
    void loadTackleDefense(const Play& play);
    // Game mode (read-only): the playbook mode follows the play, tackle for a tackle play.
    void loadPlayForGame(const Play& play);

    // Forgets the edits of the open play: a play that is stored goes back to the play as it was at
    // its last save, or as it was opened when it was not saved since, in the same editor mode; the
    // stored list takes it back too (undo, redo and the tackle field settings write through to it)
    // and is written. One never stored is dropped (no open play afterwards). Outside the
    // unsaved-changes question nothing calls this, so nothing of a discarded edit can come back.
    void discardChanges();

    // Forgets the open play, the selection, the stroke, the rectangle, the group drag and both undo
    // stacks (the user changed). The tool, the current styles and the modes stay. No notification.
    void reset();

    // ---- Saving (the provider's save runs these around its write) ----

    // The open play as it is to be stored: stamped with `now` as its update time. The open play
    // itself is stamped by markSaved() once the play is stored. An open play is required.
    Play playToSave(const LocalDateTime& now) const;
    // Counts the edits; a save remembers it before writing.
    quint64 unsavedRevision() const { return m_unsavedRevision; }
    // `saved`, the open play as it was at `revision`, is stored: the open play, while it is that
    // play, takes its update time, and it is unsaved no longer unless it was edited since. Does not
    // notify.
    void markSaved(quint64 revision, const Play& saved);

    // ---- Undo and redo ----

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    // Restores the newest earlier state; the state left goes to the redo stack. Clears the
    // selection; the unsaved flag stays as it is.
    void undo();
    void redo();

    // ---- Tool and current styles ----

    EditorTool currentTool() const { return m_currentTool; }
    const QColor& selectedColor() const { return m_selectedColor; }
    LineStyle selectedLineStyle() const { return m_selectedLineStyle; }
    LineTip selectedLineTip() const { return m_selectedLineTip; }
    DrawMode selectedDrawMode() const { return m_selectedDrawMode; }
    ShapeType selectedShapeType() const { return m_selectedShapeType; }

    // Any tool but select clears the selection; a tool change cancels a stroke in progress.
    void setTool(EditorTool tool);
    // Also recolours the selected player, route and defense shape (one undo step); a selected text
    // label keeps its colour.
    void setSelectedColor(const QColor& color);
    // Also restyles the selected route (one undo step); its per-segment styles stay.
    void setSelectedLineStyle(LineStyle style);
    // Also sets the selected route's end mark and its last per-segment tip (one undo step).
    void setSelectedLineTip(LineTip tip);
    void setSelectedDrawMode(DrawMode mode);
    void setSelectedShapeType(ShapeType type);

    // ---- Single elements ----

    // New elements take the current colour (and shape type); each is one undo step.
    void addPlayer(QPointF position);
    void addTextLabel(QPointF position, const QString& text);
    void addDefenseShape(QPointF position);
    // Each records an undo step, then removes the element; deletePlayer also removes the routes
    // drawn from that player. Deleting the single-selected element clears the selection.
    void deletePlayer(const QString& playerId);
    void deleteRoute(const QString& routeId);
    void deleteText(const QString& labelId);
    void deleteDefenseShape(const QString& shapeId);

    // Label, shade and position changes mark the play changed without an undo step (a drag calls
    // the position setters on every pointer update).
    void updatePlayerLabel(const QString& playerId, const QString& label);
    void updatePlayerShade(const QString& playerId, PlayerShade shade);
    void updatePlayerPosition(const QString& playerId, QPointF position);
    void updateTextPosition(const QString& labelId, QPointF position);
    void updateDefensePosition(const QString& shapeId, QPointF position);
    const std::optional<QString>& shadingPlayerId() const { return m_shadingPlayerId; }
    void startShadingPlayer(const QString& playerId);
    // Notifies only when a shade editor was open.
    void clearShading();
    // One undo step; the values are stored as given.
    void updateZoneDimensions(const QString& shapeId, double width, double height);

    // Per-segment changes of the selected route (segment i joins points i and i+1). A route of
    // fewer than 2 points has no segments and is left alone, as is a segment index outside the
    // route's per-segment list (or its segments, before it has one). The style marks the play
    // changed without an undo step; the tip and the colour are one undo step each. Setting the last
    // segment's tip also sets the route's end mark.
    void updateSegmentStyle(int segmentIndex, LineStyle style);
    void updateSegmentTip(int segmentIndex, LineTip tip);
    void updateSegmentColor(int segmentIndex, const QColor& color);

    // ---- The whole play ----

    // Renames the open play and marks it changed.
    void setPlayName(QString name);
    void setShowNameOnPlay(bool show);
    void setPlayTags(const QList<PlayTag>& tags);
    void setNotes(const PlayNotes& notes);
    // Tackle field settings: the open play (and, outside game mode, its stored copy in the tackle
    // list, which is then written) take the new value. The same value changes nothing.
    void changeEndZoneEnabled(bool enabled);
    void changeFieldLevel(FieldLevel level);
    // Each of these is one undo step.
    void clearRoutes();
    // Mirrors every position left to right (x becomes 1 − x); shades keep their side.
    void flipPlayHorizontally();
    // Players and labels become copies of the formation's with new identifiers (none for no
    // formation); routes and defense shapes stay.
    void applyFormation(const std::optional<Play>& formation);
    // Replaces every element marked as defender by copies of the defense's players (with their
    // routes), shapes and labels, all marked as defender.
    void stampDefense(const Play& defense);
    // Removes every element marked as defender and the routes of those players.
    void clearDefense();
    // The tag was deleted from the playbook: the open play drops it too, so that its next save
    // does not write it back. No undo step; the unsaved flag stays as it was.
    void removeTagFromOpenPlay(const QString& name);

    // ---- The stroke in progress (play_editor_drawing.cpp) ----

    bool isDrawing() const { return m_isDrawing; }
    const QList<QPointF>& drawingPoints() const { return m_drawingPoints; }
    const std::optional<QPointF>& cursorPosition() const { return m_cursorPosition; }
    const std::optional<QPointF>& previewPoint() const { return m_previewPoint; }

    // Starts (or restarts) a stroke at the position.
    void startDrawing(QPointF position);
    void addDrawingPoint(QPointF position);
    // The snapped pointer of a straight stroke; nothing clears it. Works without an open play.
    void updateCursorPosition(std::optional<QPointF> position);
    void updatePreviewPoint(QPointF position);
    void cancelDrawing();
    // Ends the stroke: with at least 2 points a route is made of its simplified points (one undo
    // step), attached to the given player ("" for none); with fewer nothing is stored.
    void endDrawing(const std::optional<QString>& playerId = std::nullopt);
    // Ends the stroke as the canvas does when the drag ends: a stroke of fewer than 2 points is
    // cancelled; otherwise the route is attached to the player nearest its first point.
    void confirmDrawing();
    // The first player of the open play whose position lies nearest to the point and closer than
    // `maxDistance` (normalised units); nothing when none does.
    std::optional<QString> nearestPlayerId(QPointF point, double maxDistance = kAttachDistance) const;

    // The route's points as the current draw mode makes them from stroke points.
    static QList<QPointF> _simplifyFreehandPoints(const QList<QPointF>& points, double tolerance);
    static QList<QPointF> _rdpSimplify(const QList<QPointF>& points, qsizetype first, qsizetype last, double tolerance);
    static double _perpendicularDistance(QPointF point, QPointF segmentStart, QPointF segmentEnd);
    static QList<QPointF> _smoothWithChaikin(const QList<QPointF>& points);

    // A stroke that starts this close to a player (normalised units) is attached to it.
    static constexpr double kAttachDistance = 0.1;
    static constexpr double kRouteStrokeWidth = 4.0;

    // ---- Selection (play_editor_selection.cpp) ----

    const std::optional<QString>& selectedPlayerId() const { return m_selectedPlayerId; }
    const std::optional<QString>& selectedRouteId() const { return m_selectedRouteId; }
    const std::optional<QString>& selectedTextId() const { return m_selectedTextId; }
    const std::optional<QString>& selectedDefenseId() const { return m_selectedDefenseId; }
    const std::optional<int>& selectedSegmentIndex() const { return m_selectedSegmentIndex; }
    const std::optional<QPointF>& clickPosition() const { return m_clickPosition; }
    // Insertion-ordered, each identifier once.
    const QStringList& multiSelectedPlayerIds() const { return m_multiSelectedPlayerIds; }
    const QStringList& multiSelectedRouteIds() const { return m_multiSelectedRouteIds; }
    const QStringList& multiSelectedTextIds() const { return m_multiSelectedTextIds; }
    const QStringList& multiSelectedDefenseIds() const { return m_multiSelectedDefenseIds; }

    // Clears the single selections, the selected segment, the click position and the
    // multi-selections, then notifies.
    void clearSelection();
    // Each single select clears both selections first, records the id (also one that names no
    // element), switches to the select tool and loads the element's styles when it exists.
    void selectPlayer(const QString& playerId);
    void selectRoute(const QString& routeId, std::optional<QPointF> clickPosition = std::nullopt);
    // Loads the route's own styles, not the segment's.
    void selectSegment(const QString& routeId, int segmentIndex, QPointF clickPosition);
    void selectText(const QString& labelId);
    void selectDefense(const QString& shapeId);

    // Toggles leave the single selection alone.
    void togglePlayerSelection(const QString& playerId);
    void toggleRouteSelection(const QString& routeId);
    void toggleTextSelection(const QString& labelId);
    void toggleDefenseSelection(const QString& shapeId);
    bool isPlayerMultiSelected(const QString& playerId) const { return m_multiSelectedPlayerIds.contains(playerId); }
    bool isRouteMultiSelected(const QString& routeId) const { return m_multiSelectedRouteIds.contains(routeId); }
    bool isTextMultiSelected(const QString& labelId) const { return m_multiSelectedTextIds.contains(labelId); }
    bool isDefenseMultiSelected(const QString& shapeId) const { return m_multiSelectedDefenseIds.contains(shapeId); }
    void clearMultiSelection();
    // More than one identifier in the four sets together.
    bool hasMultiSelection() const;
    // Two or more of the four sets hold something.
    bool hasMixedSelection() const;
    bool hasOnlyRoutesSelected() const;
    // At least two defense shapes and nothing else.
    bool hasOnlyDefensesSelected() const;
    // The multi-selected routes and shapes in the play's order.
    QList<PlayRoute> selectedRoutes() const;
    QList<DefenseShape> selectedDefenses() const;

    // Group operations on the multi-selection, one undo step each; identifiers without an element
    // are skipped. The colour leaves `selectedColor` alone.
    void updateSelectedWidgetsColor(const QColor& color);
    void updateSelectedRoutesStyle(LineStyle style);
    void updateSelectedRoutesTip(LineTip tip);
    // Deletes the multi-selection (players with their routes), or else the single selection.
    void deleteSelected();

    // The selection rectangle: its bounds count as inside; a route is inside when one of its
    // points is. Ending it adds what lies inside to the multi-selection.
    bool isBoxSelecting() const { return m_isBoxSelecting; }
    const std::optional<QPointF>& boxSelectionStart() const { return m_boxSelectionStart; }
    const std::optional<QPointF>& boxSelectionEnd() const { return m_boxSelectionEnd; }
    void startBoxSelection(QPointF position);
    void updateBoxSelection(QPointF position);
    void endBoxSelection();

    // Dragging the multi-selection by one of its elements: the start records the one undo step of
    // the whole drag; each update moves every selected element by the dragged element's change,
    // each clamped to 0..1 by itself.
    bool isGroupDragging() const { return m_isGroupDragging; }
    const std::optional<QPointF>& groupDragLastPosition() const { return m_groupDragLastPosition; }
    void startGroupDrag(QPointF position);
    void updateGroupDrag(QPointF position);
    void endGroupDrag();

    static constexpr qsizetype kMaxUndoStates = 50;

signals:
    // The open play, its mode, the tool, the styles, the selection, the stroke, the rectangle, the
    // group drag or undo changed (PlayProvider::editingChanged).
    void changed();

private:
    void _notify(PlaybookChanges what = PlaybookChange::editing) { m_notify(what); }
    LocalDateTime _now() const;

    // Makes `play` the open play of the playbook (kept as it is when none is given), with a
    // formation's players applied when given, and ends every open operation alike.
    // `asStored`: the stored play that `play` is a fresh copy of (a play not stored: none).
    void _openPlay(Play play, EditorMode mode, std::optional<AppMode> playbook, const std::optional<Play>& formation = {},
                   std::optional<Play> asStored = std::nullopt, PlaybookChanges changes = PlaybookChange::editing);
    Play _newPlay(const QString& name, PlayType type) const;
    QList<Player> _createDefaultFormation();
    QList<Player> _createDefaultDefenders();

    // Replaces the open play's players and text labels by copies of the formation's with new
    // identifiers (empty lists for no formation). No undo step, no notification.
    void _applyFormationPlayers(const std::optional<Play>& formation);
    // Marks the open play as changed since it was opened or last saved.
    void _markUnsavedChanges();
    // Ends the stroke, the selection rectangle and the group drag without storing anything (a play
    // is opened or the editing state is reset). No notification.
    void _resetGestures();
    // Records the open play for undo, marks it changed and empties the redo stack; nothing without
    // an open play. Does not notify.
    void _saveStateForUndo();
    QString _snapshot() const;
    // Moves one state from `from` to `to` (undo or redo).
    void _restoreState(QStringList& from, QStringList& to);
    // The selection fields emptied, without notification.
    void _clearSelectionState();
    void _resetStroke();
    // Removes the defender elements of the open play and the routes of defender players.
    void _removeDefense();
    void _deleteMultiSelected();
    void _toggle(QStringList& ids, const QString& id);
    // The route selection without notification.
    void _selectRoute(const QString& routeId, std::optional<QPointF> clickPosition);
    // Records an undo step and removes the element of the open play with that id; deleting the
    // single-selected element clears the selection.
    template <typename T>
    void _deleteElement(QList<T> Play::*list, const QString& id, const std::optional<QString>& selectedId);
    // Sets the position of the open play's element with that id and marks the play changed.
    template <typename T>
    void _moveElement(QList<T> Play::*list, const QString& id, QPointF position);
    // Sets a field of the open play and marks it changed.
    template <typename T>
    void _setPlayField(T Play::*field, T value);
    // The selected route, when a route is selected and exists.
    PlayRoute* _selectedRoute();
    void _changeFieldSetting(const PlayCopyOptions& options);

    template <typename T>
    static T* _findById(QList<T>& items, const QString& id)
    {
        for (T& item : items) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }
    template <typename T>
    static const T* _findById(const QList<T>& items, const QString& id)
    {
        for (const T& item : items) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }
    static bool _isFinite(QPointF point);

    PlaybookStore& m_store;
    platform::Clock& m_clock;
    platform::UuidSource& m_uuids;
    PlaybookNotifier m_notify;

    std::optional<Play> m_currentPlay;
    // The open play as it was opened or, once saved, as it was last stored: what discarding the
    // edits goes back to.
    std::optional<Play> m_savedPlay;
    EditorMode m_editorMode = EditorMode::play;
    AppMode m_playbookMode = AppMode::flag;
    bool m_hasUnsavedChanges = false;
    // Counts _markUnsavedChanges calls, so that a save clears the flag only when nothing changed
    // while it was writing.
    quint64 m_unsavedRevision = 0;
    QStringList m_undoStack;
    QStringList m_redoStack;
    std::optional<QString> m_selectedPlayerId;
    std::optional<QString> m_selectedRouteId;
    std::optional<QString> m_selectedTextId;
    std::optional<QString> m_selectedDefenseId;
    std::optional<int> m_selectedSegmentIndex;
    std::optional<QPointF> m_clickPosition;
    QStringList m_multiSelectedPlayerIds;
    QStringList m_multiSelectedRouteIds;
    QStringList m_multiSelectedTextIds;
    QStringList m_multiSelectedDefenseIds;
    EditorTool m_currentTool = EditorTool::select;
    QColor m_selectedColor = QColor::fromRgba(0xFF1078D2);
    LineStyle m_selectedLineStyle = LineStyle::solid;
    LineTip m_selectedLineTip = LineTip::arrow;
    DrawMode m_selectedDrawMode = DrawMode::freehand;
    ShapeType m_selectedShapeType = ShapeType::triangle;
    std::optional<QString> m_shadingPlayerId;
    bool m_isBoxSelecting = false;
    std::optional<QPointF> m_boxSelectionStart;
    std::optional<QPointF> m_boxSelectionEnd;
    QList<QPointF> m_drawingPoints;
    bool m_isDrawing = false;
    std::optional<QPointF> m_cursorPosition;
    std::optional<QPointF> m_previewPoint;
    bool m_isGroupDragging = false;
    std::optional<QPointF> m_groupDragLastPosition;
};
