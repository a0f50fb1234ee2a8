#pragma once

#include <app/models/defense_shape.h>
#include <app/models/defense_template.h>
#include <app/models/deleted_item.h>
#include <app/models/field_level.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_enums.h>
#include <app/models/play_group.h>
#include <app/models/play_notes.h>
#include <app/models/play_route.h>
#include <app/models/play_tag.h>
#include <app/models/player.h>
#include <app/models/text_label.h>
#include <app/providers/encoded_list.h>
#include <app/services/firebase_service.h>

#include <platform/clock.h>
#include <platform/connectivity/connectivity_subscription.h>
#include <platform/preferences/preferences_store.h>
#include <platform/uuid_source.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The playbook store and the designer's editing state, one observable object for the whole
// process. It emits changed() after every change.
//
// Store half (this file's sections "Lifecycle" to "Tag order", play_provider.cpp): the flag and
// tackle playbooks (plays, formations and defenses in one list per mode), folders, defense
// templates, both trash lists, the tag order and the default formations, each kept as JSON text
// in the preferences store under a key scoped to the signed-in user ("plays_U"; the bare "plays"
// while nobody is signed in, and data found there is carried over once to the first user who signs
// in). Every asynchronous operation belongs to the user it started for: when the user changes
// while it waits, it stops and writes nothing more, so one user's playbook never lands under
// another user's keys. A stored list that does not read is copied aside and logged before anything
// can overwrite it.
//
// Cloud half (play_provider_cloud.cpp, play_provider_sync.cpp), present when the store is made
// with a FirebaseService: it follows the signed-in user (another user: everything is emptied and
// that user's lists are loaded and merged; nobody: memory is emptied and nothing is written) and
// the connectivity. With cloud sync on, flag plays, tackle plays and flag folders are mirrored to
// users/{uid} and merged with it (by updatedAt, the newer copy wins) at start, on sign-in, on
// reconnection and when sync is turned on; single cloud writes that fail become `syncError`. The
// tag order and the cloud-sync flag go to the user document whether or not sync is on. Cloud
// calls are made only for the user the store has loaded, so one user's playbook never reaches
// another user's documents.
//
// Editing half (play_provider_editing.cpp, play_provider_drawing.cpp, play_provider_selection.cpp):
// the designer's state over the open play (`currentPlay`, a private copy): tool and current styles,
// single and multi-selection, the stroke in progress, the selection rectangle, the group drag and
// undo. Undo keeps up to 50 JSON snapshots of the whole play, taken before each change that records
// one. Edits mark the open play changed with _markUnsavedChanges(), so that a save still writing
// never clears the mark of an edit made after it started.
class PlayProvider : public QObject {
    Q_OBJECT

public:
    // A store of this device only: no user but the one set with setSignedInUser, no cloud.
    explicit PlayProvider(platform::PreferencesStore& preferences, platform::Clock& clock = platform::Clock::system(),
                          platform::UuidSource& uuids = platform::UuidSource::system(), QObject* parent = nullptr);
    // A store that follows the service's signed-in user and syncs with its cloud app.
    PlayProvider(platform::PreferencesStore& preferences, std::unique_ptr<FirebaseService> firebaseService,
                 platform::Clock& clock = platform::Clock::system(),
                 platform::UuidSource& uuids = platform::UuidSource::system(), QObject* parent = nullptr);
    // The same with a new FirebaseService on `cloud`.
    PlayProvider(platform::PreferencesStore& preferences, platform::CloudApp& cloud,
                 platform::Clock& clock = platform::Clock::system(),
                 platform::UuidSource& uuids = platform::UuidSource::system(), QObject* parent = nullptr);
    ~PlayProvider() override;

    // ---- Lifecycle ----

    // The loading run: every list of the signed-in user (or of nobody), then the cloud steps.
    // Never fails: a list that cannot be loaded is logged and left as it was.
    QCoro::Task<void> init();
    // Stops notifying; the object is not used afterwards.
    void dispose();
    // The signed-in user changed (the authentication listener calls this): the same user changes
    // nothing; another user empties everything in memory, notifies and loads that user's lists;
    // nobody (nothing or empty text) empties everything in memory and writes nothing.
    QCoro::Task<void> setSignedInUser(std::optional<QString> uid);
    const std::optional<QString>& userId() const { return m_uid; }
    // The store's own cloud service; null for a store of this device only.
    FirebaseService* firebaseService() const { return m_firebaseService.get(); }

    // ---- Playbook state (views read; the lists never change under a view's feet) ----

    QList<Play> plays() const;
    QList<Play> formations() const;
    QList<Play> defenses() const;
    QList<Play> tacklePlaysList() const;
    QList<Play> tackleFormations() const;
    QList<Play> tackleDefenses() const;
    // Every flag item (plays, formations and defenses) in stored order.
    const QList<Play>& allPlays() const { return m_plays.items(); }
    // Every tackle item in stored order.
    const QList<Play>& tacklePlays() const { return m_tacklePlays.items(); }
    const QList<PlayGroup>& playGroups() const { return m_playGroups.items(); }
    const QList<PlayGroup>& tackleGroups() const { return m_tackleGroups.items(); }
    const QList<DefenseTemplate>& defenseTemplates() const { return m_defenseTemplates.items(); }
    const QList<DefenseTemplate>& tackleDefenseTemplates() const { return m_tackleDefenseTemplates.items(); }
    // The flag trash, the one that is shown.
    const QList<DeletedItem>& deletedItems() const { return m_deletedItems.items(); }
    const QList<DeletedItem>& tackleDeletedItems() const { return m_tackleDeletedItems.items(); }
    // A copy of the tag order of both modes.
    QList<PlayTag> tagOrder() const { return m_tagOrder.items(); }
    const std::optional<QString>& defaultFormationId() const { return m_defaultFormationId; }
    const std::optional<QString>& defaultTackleFormationId() const { return m_defaultTackleFormationId; }
    // The flag formation new flag plays start from, if it still exists.
    std::optional<Play> defaultFormation() const;
    std::optional<Play> defaultTackleFormation() const;

    // ---- Save and sync status ----

    bool isSaving() const { return m_isSaving; }
    bool cloudSyncEnabled() const { return m_cloudSyncEnabled; }
    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QString>& syncError() const { return m_syncError; }
    bool isOnline() const { return m_isOnline; }
    const std::optional<LocalDateTime>& lastSyncTime() const { return m_lastSyncTime; }
    int pendingChanges() const { return m_pendingChanges; }
    bool hasConflict() const { return m_hasConflict; }

    // ---- Cloud sync (each reports through the status fields above) ----

    // Turns sync on for the signed-in user (signing in a guest first when nobody is), merges with
    // the cloud and uploads the playbook. False with `syncError` set when sync could not be turned
    // on or the merge or upload failed (sync then stays on); offline, sync is turned on and the
    // merge waits for the network.
    QCoro::Task<bool> enableCloudSync();
    // Turns sync off; nothing in the cloud is deleted.
    QCoro::Task<void> disableCloudSync();
    // Merges the flag plays, flag folders and tackle plays with the cloud's (sync on, signed in,
    // online; otherwise nothing happens).
    QCoro::Task<void> syncFromCloud();
    // Uploads every flag play and flag folder (sync on and signed in).
    QCoro::Task<void> syncToCloud();
    void clearConflictFlag();
    // Deletes the signed-in user's cloud playbook, then the account, then the user's playbook on
    // this device. Fails (with the authentication error, e.g. "requires-recent-login", or a
    // "data-loss" failure when the cloud data could not all be deleted) and keeps the account
    // unless every step before it succeeded.
    QCoro::Task<void> deleteAccountAndData();
    // Every stored key of `uid`'s playbook on this device.
    static QStringList userScopedKeys(const QString& uid);

    // ---- The open play ----

    const std::optional<Play>& currentPlay() const { return m_currentPlay; }
    EditorMode editorMode() const { return m_editorMode; }
    bool isTackleMode() const { return m_isTackleMode; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    const QStringList& undoStack() const { return m_undoStack; }
    const QStringList& redoStack() const { return m_redoStack; }

    // Opening a play for the designer or game mode: the open play becomes a new play or a copy of
    // the given one; nothing is added to a list until saveCurrentPlay. Each clears the unsaved
    // flag, both undo stacks and the selection, and notifies.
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
    void loadPlayForGame(const Play& play);

    // ---- Saving and duplication ----

    // Commits the open play to its list and writes the list. Does nothing while a save runs, with
    // no open play or in game mode. A failed write clears the busy flag, notifies and reaches the
    // caller; the unsaved flag is cleared only once the write succeeded.
    QCoro::Task<void> saveCurrentPlay();
    // Appends "<name> (Copy)" with a new identifier after the others, in the source's folder.
    QCoro::Task<void> duplicatePlay(QString playId);
    QCoro::Task<void> duplicateTacklePlay(QString playId);

    // ---- Folders ----

    QCoro::Task<void> createPlayGroup(QString name);
    QCoro::Task<void> createTacklePlayGroup(QString name);
    QCoro::Task<void> updatePlayGroupName(QString groupId, QString name);
    QCoro::Task<void> updateTacklePlayGroupName(QString groupId, QString name);
    QCoro::Task<void> addPlayToGroup(QString playId, QString groupId);
    QCoro::Task<void> addTacklePlayToGroup(QString playId, QString groupId);
    QCoro::Task<void> removePlayFromGroup(QString playId, QString groupId);
    QCoro::Task<void> removeTacklePlayFromGroup(QString playId, QString groupId);

    // ---- Default formations and defense templates ----

    QCoro::Task<void> setDefaultFormation(QString formationId);
    QCoro::Task<void> clearDefaultFormation();
    QCoro::Task<void> setDefaultTackleFormation(QString formationId);
    QCoro::Task<void> clearDefaultTackleFormation();
    // Saves copies of the shapes as a template of the current mode; nothing for no shapes. A failed
    // write is logged, takes the template out of the list again and reaches the caller.
    QCoro::Task<void> saveDefenseTemplate(QString name, QList<DefenseShape> shapes);

    // ---- Whole lists (a failure reaches the caller; a save does not notify) ----

    QCoro::Task<void> loadPlays();
    QCoro::Task<void> loadPlayGroups();
    QCoro::Task<void> loadTacklePlays();
    QCoro::Task<void> loadTackleGroups();
    QCoro::Task<void> savePlays();
    QCoro::Task<void> saveTacklePlays();
    QCoro::Task<void> savePlayGroups();
    QCoro::Task<void> saveTackleGroups();

    // ---- Trash (entries expire 30 whole days after deletion and are dropped at load) ----

    QCoro::Task<void> movePlayToTrash(QString playId);
    QCoro::Task<void> deletePlay(QString playId) { return movePlayToTrash(std::move(playId)); }
    QCoro::Task<void> moveDefenseToTrash(QString defenseId);
    QCoro::Task<void> moveTacklePlayToTrash(QString playId);
    QCoro::Task<void> deleteTacklePlay(QString playId) { return moveTacklePlayToTrash(std::move(playId)); }
    QCoro::Task<void> moveFolderToTrash(QString groupId);
    QCoro::Task<void> deletePlayGroup(QString groupId) { return moveFolderToTrash(std::move(groupId)); }
    QCoro::Task<void> deleteTacklePlayGroup(QString groupId);
    // Puts the entry's play, folder or template back at the end of its list and removes the entry;
    // an item whose identifier is in use again meanwhile comes back under a new identifier.
    QCoro::Task<void> restoreDeletedItem(QString entryId);
    QCoro::Task<void> permanentlyDeleteItem(QString entryId);
    QCoro::Task<void> emptyTrash();
    QCoro::Task<void> cleanupExpiredItems();

    // ---- Tag order ----

    // Moves the tag at `oldIndex` so that it lands before the tag that was at `newIndex` (0 to the
    // length). Indexes out of range change nothing.
    QCoro::Task<void> reorderTags(int oldIndex, int newIndex);
    // Appends a tag whose name is not listed yet.
    QCoro::Task<void> appendToTagOrder(PlayTag tag);
    // Removes a listed tag from the order and from every stored play.
    QCoro::Task<void> deleteTag(QString name);

    // ---- Editing: undo and redo (play_provider_editing.cpp) ----
    //
    // Every change to the open play changes only `currentPlay`; the lists change when it is saved,
    // except that, outside game mode, undo and redo of a stored flag play and the tackle field
    // settings are written through at once. An operation that needs an open play does nothing
    // without one, and one that addresses an element by identifier changes no element when none has
    // it. Positions are normalised to 0..1 of the play surface; a position that is not finite (a
    // pointer on a canvas of no size) is ignored wherever one is given.

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    // Restores the newest earlier state; the state left goes to the redo stack. Clears the
    // selection; the unsaved flag stays as it is.
    void undo();
    void redo();

    // ---- Editing: tool and current styles ----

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

    // ---- Editing: single elements ----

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
    // route's per-segment list (or its segments, before it has one). The style marks the play changed
    // without an undo step; the tip and the colour are one undo step each. Setting the last
    // segment's tip also sets the route's end mark.
    void updateSegmentStyle(int segmentIndex, LineStyle style);
    void updateSegmentTip(int segmentIndex, LineTip tip);
    void updateSegmentColor(int segmentIndex, const QColor& color);

    // ---- Editing: the whole play ----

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

    // ---- Editing: the stroke in progress (play_provider_drawing.cpp) ----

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

    // ---- Editing: selection (play_provider_selection.cpp) ----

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
    void changed();

private:
    // The user an operation started for; a change of user makes every older scope stale.
    struct UserScope {
        quint64 generation = 0;
        std::optional<QString> uid;
    };

    // ---- Store helpers (play_provider.cpp) ----

    UserScope _scope() const { return UserScope{m_userGeneration, m_uid}; }
    bool _isCurrent(const UserScope& scope) const { return scope.generation == m_userGeneration; }
    // True when the operation must stop: the object is gone or the user changed.
    static bool _gone(const QPointer<PlayProvider>& self, const UserScope& scope)
    {
        return !self || !self->_isCurrent(scope);
    }
    // The stored key of a base key: "<base>_<uid>" while signed in, else the base key.
    static QString _scopedKey(const UserScope& scope, QLatin1StringView baseKey);
    QString _scopedKey(QLatin1StringView baseKey) const { return _scopedKey(_scope(), baseKey); }
    void _notify();
    LocalDateTime _now() const { return LocalDateTime::now(m_clock); }

    // Reads the scoped key; with a user signed in and nothing there, moves a value found under
    // the bare key to the scoped key.
    QCoro::Task<std::optional<platform::PreferenceValue>> _loadScopedPref(UserScope scope, QLatin1StringView baseKey);
    // Reads a stored JSON list: nothing when none is stored (or the user changed); a list that
    // does not read is kept aside, logged and reported as PlayStoreError.
    template <typename T>
    QCoro::Task<std::optional<QList<T>>> _readList(UserScope scope, QLatin1StringView baseKey, bool carryOver);
    template <typename T>
    QCoro::Task<bool> _loadListInto(UserScope scope, QLatin1StringView baseKey, EncodedList<T> PlayProvider::*list,
                                    bool carryOver = true);
    // Copies an unreadable stored value under a backup key; false when that failed.
    QCoro::Task<bool> _keepUnreadable(QString key, platform::PreferenceValue value, QString reason);
    // Writes text under the scoped key unless the user changed; first copies aside a stored value
    // that could not be read when it was loaded.
    QCoro::Task<void> _writeStored(UserScope scope, QLatin1StringView baseKey, QString text);
    QCoro::Task<void> _removeStored(UserScope scope, QLatin1StringView baseKey);
    template <typename T>
    QCoro::Task<void> _saveList(UserScope scope, QLatin1StringView baseKey, const EncodedList<T> PlayProvider::*list);

    // Loads a list and notifies when something was stored.
    template <typename T>
    QCoro::Task<void> _loadAndNotify(UserScope scope, QLatin1StringView baseKey, EncodedList<T> PlayProvider::*list,
                                     bool carryOver = true);
    // Waits for a step whose failure is logged (the prefix, then the error) and goes no further;
    // answers whether it succeeded.
    static QCoro::Task<bool> _logFailure(QCoro::Task<void> step, QString errorPrefix);
    QCoro::Task<void> _runLoads(UserScope scope);
    // Reads a mode's default formation id; drops an id whose formation is gone when the mode's
    // play list was loaded.
    QCoro::Task<void> _loadDefaultFormation(UserScope scope, bool tackle, bool mayDropMissing);
    QCoro::Task<void> _loadDeletedItems(UserScope scope);
    QCoro::Task<void> _loadTackleDeletedItems(UserScope scope);
    QCoro::Task<void> _loadTagOrder(UserScope scope);

    QCoro::Task<void> _savePlays(UserScope scope);
    QCoro::Task<void> _saveTacklePlays(UserScope scope);
    QCoro::Task<void> _savePlayGroups(UserScope scope);
    QCoro::Task<void> _saveTackleGroups(UserScope scope);
    QCoro::Task<void> _saveDefenseTemplates(UserScope scope);
    QCoro::Task<void> _saveTackleDefenseTemplates(UserScope scope);
    QCoro::Task<void> _saveDefaultFormation(UserScope scope, bool tackle);
    QCoro::Task<void> _savePlaysOf(UserScope scope, bool tackle);
    QCoro::Task<void> _saveGroupsOf(UserScope scope, bool tackle);
    QCoro::Task<void> _saveTrashOf(UserScope scope, bool tackle);
    QCoro::Task<void> _saveDeletedItems(UserScope scope);
    QCoro::Task<void> _saveTackleDeletedItems(UserScope scope);
    QCoro::Task<void> _persistTagOrderLocal(UserScope scope);
    QCoro::Task<void> _saveTagOrder(UserScope scope);
    void _maybeSeedTagOrder();

    QCoro::Task<void> _setDefaultFormation(std::optional<QString> formationId, bool tackle);
    QCoro::Task<void> _duplicate(QString playId, bool tackle);
    QCoro::Task<void> _createGroup(QString name, bool tackle);
    QCoro::Task<void> _renameGroup(QString groupId, QString name, bool tackle);
    QCoro::Task<void> _addToGroup(QString playId, QString groupId, bool tackle);
    QCoro::Task<void> _removeFromGroup(QString playId, QString groupId, bool tackle);
    // The tail of every folder change: writes the changed play (if any) and the folders, each
    // followed by its cloud write (flag folders only), then notifies.
    QCoro::Task<void> _saveFolderChange(UserScope scope, bool tackle, std::optional<Play> changedPlay, PlayGroup group);
    QCoro::Task<void> _movePlayToTrash(QString playId, DeletedItemType type, bool tackle);
    QCoro::Task<void> _moveFolderToTrash(QString groupId, bool tackle);

    QList<Player> _createDefaultFormation();
    QList<Player> _createDefaultDefenders();
    // Makes `play` the open play (with a formation's players applied when given) and ends every
    // open operation alike.
    void _openPlay(Play play, EditorMode mode, std::optional<bool> tackleMode, const std::optional<Play>& formation = {});
    Play _newPlay(const QString& name, PlayType type) const;

    // Empties every list in memory and resets the sync and editing state (a user change).
    void _resetForUserChange();
    void _clearUserState();
    QCoro::Task<void> _reloadForUser();

    // ---- Cloud half (play_provider_cloud.cpp, play_provider_sync.cpp) ----

    // What a merge came to.
    enum class MergeOutcome { merged, skipped, failed };
    enum class CloudCollection { plays, tacklePlays, playGroups };

    // The service's signed-in user is the user of `scope`.
    bool _cloudUserMatches(const UserScope& scope) const;
    bool _cloudWritesEnabled() const;
    void _resetSyncState();
    QCoro::Task<void> _startCloudBeforeLoad();
    QCoro::Task<void> _syncCloudAfterLoad(UserScope scope);
    void _stopCloud();
    // Marks the start and end of a loading run; merges wait for the run of the current user.
    std::shared_ptr<QPromise<void>> _beginLoadRun();
    void _endLoadRun(const std::shared_ptr<QPromise<void>>& run);
    QCoro::Task<void> _waitForLoads();
    void _listenToAuthChanges();
    void _onAuthEvent(const std::optional<QString>& uid);
    QCoro::Task<void> _initConnectivity();
    void _onConnectivityChanged(bool online);
    QCoro::Task<void> _onReconnect();
    QCoro::Task<void> _loadCloudSyncPreference(UserScope scope);
    QCoro::Task<void> _saveCloudSyncPreference(bool enabled);
    QCoro::Task<MergeOutcome> _syncFromCloud(UserScope scope);
    // Merges one list with the cloud's, keeps what changed in it meanwhile and saves it; false
    // when the user changed meanwhile.
    template <typename T>
    QCoro::Task<bool> _mergeList(UserScope scope, EncodedList<T> PlayProvider::*list,
                                 QCoro::Task<QList<T>> (FirebaseService::*merge)(QList<T>),
                                 QCoro::Task<void> (PlayProvider::*save)(UserScope));
    QCoro::Task<bool> _syncToCloud(UserScope scope);
    // The conflict check of a merge: a play edited here since the last merge that the merge
    // replaced by a newer cloud copy.
    bool _mergeReplacedLocalEdit(const QHash<QString, LocalDateTime>& flagTimes,
                                 const QHash<QString, LocalDateTime>& tackleTimes) const;
    QCoro::Task<void> _writePlayToCloud(Play play, bool tackle);
    QCoro::Task<void> _deleteFromCloud(QString id, CloudCollection collection);
    // Reads the cloud tag order (which wins when present) or uploads the local one.
    QCoro::Task<void> _syncTagOrderWithCloud(UserScope scope);
    QCoro::Task<void> _saveTagOrderToCloud(UserScope scope);
    QCoro::Task<void> _savePlayToCloudOf(Play play, bool tackle);
    QCoro::Task<void> _savePlayToCloud(Play play);
    QCoro::Task<void> _saveTacklePlayToCloud(Play play);
    QCoro::Task<void> _savePlayGroupToCloud(PlayGroup group);
    QCoro::Task<void> _deletePlayFromCloud(QString playId);
    QCoro::Task<void> _deleteTacklePlayFromCloud(QString playId);
    QCoro::Task<void> _deletePlayGroupFromCloud(QString groupId);

    // ---- Editing half helpers ----

    // Replaces the open play's players and text labels by copies of the formation's with new
    // identifiers (empty lists for no formation). No undo step, no notification.
    void _applyFormationPlayers(const std::optional<Play>& formation);
    // Marks the open play as changed since it was opened or last saved.
    void _markUnsavedChanges();
    // Forgets the open play, the selection, the stroke, the rectangle, the group drag and both
    // undo stacks (a user change).
    void _resetEditingState();
    // Ends the stroke, the selection rectangle and the group drag without storing anything (a play
    // is opened or the editing state is reset). No notification.
    void _resetGestures();
    // Records the open play for undo, marks it changed and empties the redo stack; nothing without
    // an open play. Does not notify.
    void _saveStateForUndo();
    QString _snapshot() const;
    // Moves one state from `from` to `to` (undo or redo).
    void _restoreState(QStringList& from, QStringList& to);
    // Writes a play list without waiting; a failure is logged.
    void _writeThrough(bool tackle);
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
    // The item as it is, or with a new identifier when `items` already holds its identifier (a
    // restored item must not share one: every later lookup would find only the first, and moving
    // that identifier to the trash would take both while keeping one).
    template <typename T>
    T _withFreeId(T item, const EncodedList<T>& items)
    {
        if (items.indexOfId(item.id) >= 0) {
            item.id = m_uuids.newUuid();
        }
        return item;
    }

    // ---- Services ----
    platform::PreferencesStore& m_preferences;
    platform::Clock& m_clock;
    platform::UuidSource& m_uuids;
    std::unique_ptr<FirebaseService> m_firebaseService;
    AuthStateSubscription m_authSubscription;
    platform::ConnectivitySubscription m_connectivitySubscription;
    // The loading run in progress, finished when it ends; null between runs.
    std::shared_ptr<QPromise<void>> m_loadRun;

    // ---- Playbook ----
    EncodedList<Play> m_plays;
    EncodedList<PlayGroup> m_playGroups;
    EncodedList<DefenseTemplate> m_defenseTemplates;
    EncodedList<DeletedItem> m_deletedItems;
    EncodedList<Play> m_tacklePlays;
    EncodedList<PlayGroup> m_tackleGroups;
    EncodedList<DefenseTemplate> m_tackleDefenseTemplates;
    EncodedList<DeletedItem> m_tackleDeletedItems;
    EncodedList<PlayTag> m_tagOrder;
    std::optional<QString> m_defaultFormationId;
    std::optional<QString> m_defaultTackleFormationId;
    bool m_isSaving = false;

    // ---- User scope ----
    std::optional<QString> m_uid;
    quint64 m_userGeneration = 0;
    // Stored keys whose value could not be read at load and has not been copied aside yet.
    QSet<QString> m_unpreservedKeys;
    bool m_disposed = false;

    // ---- Cloud sync status ----
    bool m_cloudSyncEnabled = false;
    bool m_isSyncing = false;
    std::optional<QString> m_syncError;
    bool m_isOnline = true;
    std::optional<LocalDateTime> m_lastSyncTime;
    int m_pendingChanges = 0;
    bool m_hasConflict = false;

    // ---- Editing state ----
    std::optional<Play> m_currentPlay;
    EditorMode m_editorMode = EditorMode::play;
    bool m_isTackleMode = false;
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
