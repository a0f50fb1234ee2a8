#pragma once

#include <app/models/app_mode.h>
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
#include <app/models/recently_deleted.h>
#include <app/models/player.h>
#include <app/models/text_label.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_editor.h>
#include <app/providers/playbook.h>
#include <app/providers/playbook_change.h>
#include <app/providers/playbook_store.h>
#include <app/providers/playbook_sync.h>
#include <app/providers/user_scope.h>
#include <app/services/firebase_service.h>

#include <platform/clock.h>
#include <platform/preferences/preferences_store.h>
#include <platform/uuid_source.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class CloudApp;
}

// The playbook of the process: one observable object that every screen uses for the flag and tackle
// playbooks, their cloud sync and the designer's editing state. It is made of three parts and
// forwards to them under the operation names the screens use:
//   PlaybookStore  the per-user playbook store: both modes' plays, folders, defense templates,
//                  trash and default formation (one Playbook each), the tag order, loading and
//                  saving them under the signed-in user's keys;
//   PlaybookSync   the cloud sync: the cloud-sync flag, connectivity, merge, bulk upload, single
//                  cloud writes after the store's local ones, pending edits and the sync status;
//   PlayEditor     the play editor: the open play, tools and styles, selection, stroke, selection
//                  rectangle, group drag and undo.
// It owns what spans them: the loading run, the change of signed-in user (another user: all three
// are emptied and that user's lists are loaded and merged; nobody: memory is emptied and nothing
// is written) and saving the open play into its list. One mode's library (its lists and their
// operations, under the same names for both modes) is library(mode), a ModePlaybook; opening and
// creating plays in the designer is the editor's (editor()).
//
// Which signal to listen to:
//   libraryChanged()  the stored lists, the tag order, the default formations, or the save and
//                     sync status changed. A view of the playbook (the library grid, folders, tags,
//                     trash, sync status) listens to this one: it does not fire while a play is
//                     drawn on or dragged.
//   editingChanged()  the open play, its mode, the tool, the styles, the selection, the stroke, the
//                     rectangle, the group drag or undo changed. The canvas listens to this one; it
//                     fires on every pointer update of a stroke or a drag.
//   changed()         after every change of either kind, once, after the specific signal(s). A
//                     view that shows both (the designer with its save state and formation list,
//                     game mode with the play it opened) listens to this.
// A change of both kinds (a save, a change of user, an undo written through to a stored play)
// emits both specific signals, then changed() once.
//
// Every library operation below (saving the open play, duplicating, the folders, the trash, the
// tags, the default formations, the defense templates) is all or nothing: it writes every value it
// changes in one batch of the preferences store, and only then changes memory and notifies. A
// failed write leaves memory and the store as they were, emits no change (a save still reports its
// busy state) and reaches the caller as the store's exception. Cloud writes after a local write
// never fail an operation (they become the sync status); an operation of a user who is no longer
// signed in stops without an error and writes nothing more.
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
    const std::optional<QString>& userId() const { return m_store->userId(); }
    // The store's own cloud service; null for a store of this device only.
    FirebaseService* firebaseService() const { return m_sync->service(); }
    // The cloud sync alone: what a view of the sync status and its switch takes.
    PlaybookSync& sync() const { return *m_sync; }

    // ---- Playbook state (PlaybookStore; views read, the lists never change under a view's feet) ----

    // One mode's library under one set of names: what the playbook screens take.
    ModePlaybook& library(AppMode mode) const { return mode == AppMode::tackle ? *m_tackleLibrary : *m_flagLibrary; }
    // The editing state of the open play: what the designer's controller takes.
    PlayEditor& editor() const { return *m_editor; }

    // One mode's stored lists, as the store holds them.
    const Playbook& playbook(AppMode mode) const { return m_store->playbook(mode); }
    // A copy of the tag order of both modes.
    QList<PlayTag> tagOrder() const { return m_store->tagOrder(); }

    // ---- Save and sync status (PlaybookSync) ----

    bool isSaving() const { return m_isSaving; }
    bool cloudSyncEnabled() const { return m_sync->cloudSyncEnabled(); }
    bool isSyncing() const { return m_sync->isSyncing(); }
    const std::optional<QString>& syncError() const { return m_sync->syncError(); }
    bool isOnline() const { return m_sync->isOnline(); }
    const std::optional<LocalDateTime>& lastSyncTime() const { return m_sync->lastSyncTime(); }
    int pendingChanges() const { return m_sync->pendingChanges(); }
    bool hasConflict() const { return m_sync->hasConflict(); }

    // ---- Cloud sync (PlaybookSync; each reports through the status above) ----

    QCoro::Task<bool> enableCloudSync() { return m_sync->enableCloudSync(); }
    QCoro::Task<void> disableCloudSync() { return m_sync->disableCloudSync(); }
    QCoro::Task<void> syncFromCloud() { return m_sync->syncFromCloud(); }
    QCoro::Task<void> syncToCloud() { return m_sync->syncToCloud(); }
    void clearConflictFlag() { m_sync->clearConflictFlag(); }
    QCoro::Task<void> deleteAccountAndData() { return m_sync->deleteAccountAndData(); }
    // Every stored key of `uid`'s playbook on this device.
    static QStringList userScopedKeys(const QString& uid) { return PlaybookStore::userScopedKeys(uid); }

    // ---- The open play (PlayEditor) ----

    const std::optional<Play>& currentPlay() const { return m_editor->currentPlay(); }
    EditorMode editorMode() const { return m_editor->editorMode(); }
    bool isTackleMode() const { return m_editor->isTackleMode(); }
    bool hasUnsavedChanges() const { return m_editor->hasUnsavedChanges(); }
    const QStringList& undoStack() const { return m_editor->undoStack(); }
    const QStringList& redoStack() const { return m_editor->redoStack(); }

    void loadPlayForGame(const Play& play) { m_editor->loadPlayForGame(play); }
    // The answer "Discard" of the unsaved-changes question: the open play goes back to its stored
    // version, or is dropped when it was never stored.
    void discardChanges() { m_editor->discardChanges(); }

    // ---- Saving and duplication ----

    // Writes the mode's list with the open play in it (stamped with the time of the save), then
    // puts it in the list in memory and writes it to the cloud. Does nothing while a save runs,
    // with no open play or in game mode. The busy state notifies the library when it starts and when
    // it ends. A failed write leaves the list, the store and the open play as they were (still
    // unsaved) and reaches the caller; the unsaved flag is cleared only once the write succeeded,
    // and only when the play was not edited meanwhile.
    QCoro::Task<void> saveCurrentPlay();
    // The library operations of one mode (duplication, folders, default formation, trash) are
    // ModePlaybook's: see library().

    // Saves copies of the shapes as a template of the open play's mode; nothing for no shapes. A
    // failed write is logged and reaches the caller; the list never showed the template.
    QCoro::Task<void> saveDefenseTemplate(QString name, QList<DefenseShape> shapes)
    {
        return m_store->saveDefenseTemplate(m_editor->playbookMode(), std::move(name), std::move(shapes));
    }

    // ---- Whole lists (a failure reaches the caller) ----

    QCoro::Task<void> loadPlays(AppMode mode) { return m_store->loadPlays(mode); }
    QCoro::Task<void> loadPlayGroups(AppMode mode) { return m_store->loadGroups(mode); }

    // ---- Trash (PlaybookStore; entries expire 30 whole days after deletion) ----

    QCoro::Task<void> cleanupExpiredItems() { return m_store->cleanupExpiredItems(); }

    // ---- Tag order (PlaybookStore) ----

    // Moves the tag at `oldIndex` so that it lands before the tag that was at `newIndex` (0 to the
    // length). Indexes out of range change nothing.
    QCoro::Task<void> reorderTags(int oldIndex, int newIndex) { return m_store->reorderTags(oldIndex, newIndex); }
    // Appends a tag whose name is not listed yet.
    QCoro::Task<void> appendToTagOrder(PlayTag tag) { return m_store->appendToTagOrder(std::move(tag)); }
    // Removes a listed tag from the order, from every stored play and from the open play, once the
    // order and both play lists are written.
    QCoro::Task<void> deleteTag(QString name);

    // ---- Editing (PlayEditor; each emits editingChanged) ----

    bool canUndo() const { return m_editor->canUndo(); }
    bool canRedo() const { return m_editor->canRedo(); }
    void undo() { m_editor->undo(); }
    void redo() { m_editor->redo(); }

    EditorTool currentTool() const { return m_editor->currentTool(); }
    const QColor& selectedColor() const { return m_editor->selectedColor(); }
    LineStyle selectedLineStyle() const { return m_editor->selectedLineStyle(); }
    LineTip selectedLineTip() const { return m_editor->selectedLineTip(); }
    DrawMode selectedDrawMode() const { return m_editor->selectedDrawMode(); }
    ShapeType selectedShapeType() const { return m_editor->selectedShapeType(); }
    void setTool(EditorTool tool) { m_editor->setTool(tool); }
    void setSelectedColor(const QColor& color) { m_editor->setSelectedColor(color); }
    void setSelectedLineStyle(LineStyle style) { m_editor->setSelectedLineStyle(style); }
    void setSelectedLineTip(LineTip tip) { m_editor->setSelectedLineTip(tip); }
    void setSelectedDrawMode(DrawMode mode) { m_editor->setSelectedDrawMode(mode); }
    void setSelectedShapeType(ShapeType type) { m_editor->setSelectedShapeType(type); }

    void addPlayer(QPointF position) { m_editor->addPlayer(position); }
    void addTextLabel(QPointF position, const QString& text) { m_editor->addTextLabel(position, text); }
    void addDefenseShape(QPointF position) { m_editor->addDefenseShape(position); }
    void deletePlayer(const QString& playerId) { m_editor->deletePlayer(playerId); }
    void deleteRoute(const QString& routeId) { m_editor->deleteRoute(routeId); }
    void deleteText(const QString& labelId) { m_editor->deleteText(labelId); }
    void deleteDefenseShape(const QString& shapeId) { m_editor->deleteDefenseShape(shapeId); }
    void updatePlayerLabel(const QString& playerId, const QString& label) { m_editor->updatePlayerLabel(playerId, label); }
    void updatePlayerShade(const QString& playerId, PlayerShade shade) { m_editor->updatePlayerShade(playerId, shade); }
    void updatePlayerPosition(const QString& playerId, QPointF position)
    {
        m_editor->updatePlayerPosition(playerId, position);
    }
    void updateTextPosition(const QString& labelId, QPointF position) { m_editor->updateTextPosition(labelId, position); }
    void updateDefensePosition(const QString& shapeId, QPointF position)
    {
        m_editor->updateDefensePosition(shapeId, position);
    }
    const std::optional<QString>& shadingPlayerId() const { return m_editor->shadingPlayerId(); }
    void startShadingPlayer(const QString& playerId) { m_editor->startShadingPlayer(playerId); }
    void clearShading() { m_editor->clearShading(); }
    void updateZoneDimensions(const QString& shapeId, double width, double height)
    {
        m_editor->updateZoneDimensions(shapeId, width, height);
    }
    void updateSegmentStyle(int segmentIndex, LineStyle style) { m_editor->updateSegmentStyle(segmentIndex, style); }
    void updateSegmentTip(int segmentIndex, LineTip tip) { m_editor->updateSegmentTip(segmentIndex, tip); }
    void updateSegmentColor(int segmentIndex, const QColor& color) { m_editor->updateSegmentColor(segmentIndex, color); }

    void setPlayName(QString name) { m_editor->setPlayName(std::move(name)); }
    void setShowNameOnPlay(bool show) { m_editor->setShowNameOnPlay(show); }
    void setPlayTags(const QList<PlayTag>& tags) { m_editor->setPlayTags(tags); }
    void setNotes(const PlayNotes& notes) { m_editor->setNotes(notes); }
    // Also write the stored tackle copy through (outside game mode); see PlayEditor.
    void changeEndZoneEnabled(bool enabled) { m_editor->changeEndZoneEnabled(enabled); }
    void changeFieldLevel(FieldLevel level) { m_editor->changeFieldLevel(level); }
    void clearRoutes() { m_editor->clearRoutes(); }
    void flipPlayHorizontally() { m_editor->flipPlayHorizontally(); }
    void applyFormation(const std::optional<Play>& formation) { m_editor->applyFormation(formation); }
    void stampDefense(const Play& defense) { m_editor->stampDefense(defense); }
    void clearDefense() { m_editor->clearDefense(); }

    bool isDrawing() const { return m_editor->isDrawing(); }
    const QList<QPointF>& drawingPoints() const { return m_editor->drawingPoints(); }
    const std::optional<QPointF>& cursorPosition() const { return m_editor->cursorPosition(); }
    const std::optional<QPointF>& previewPoint() const { return m_editor->previewPoint(); }
    void startDrawing(QPointF position) { m_editor->startDrawing(position); }
    void addDrawingPoint(QPointF position) { m_editor->addDrawingPoint(position); }
    void updateCursorPosition(std::optional<QPointF> position) { m_editor->updateCursorPosition(position); }
    void updatePreviewPoint(QPointF position) { m_editor->updatePreviewPoint(position); }
    void cancelDrawing() { m_editor->cancelDrawing(); }
    void endDrawing(const std::optional<QString>& playerId = std::nullopt) { m_editor->endDrawing(playerId); }
    void confirmDrawing() { m_editor->confirmDrawing(); }
    std::optional<QString> nearestPlayerId(QPointF point, double maxDistance = PlayEditor::kAttachDistance) const
    {
        return m_editor->nearestPlayerId(point, maxDistance);
    }

    const std::optional<QString>& selectedPlayerId() const { return m_editor->selectedPlayerId(); }
    const std::optional<QString>& selectedRouteId() const { return m_editor->selectedRouteId(); }
    const std::optional<QString>& selectedTextId() const { return m_editor->selectedTextId(); }
    const std::optional<QString>& selectedDefenseId() const { return m_editor->selectedDefenseId(); }
    const std::optional<int>& selectedSegmentIndex() const { return m_editor->selectedSegmentIndex(); }
    const std::optional<QPointF>& clickPosition() const { return m_editor->clickPosition(); }
    const QStringList& multiSelectedPlayerIds() const { return m_editor->multiSelectedPlayerIds(); }
    const QStringList& multiSelectedRouteIds() const { return m_editor->multiSelectedRouteIds(); }
    const QStringList& multiSelectedTextIds() const { return m_editor->multiSelectedTextIds(); }
    const QStringList& multiSelectedDefenseIds() const { return m_editor->multiSelectedDefenseIds(); }
    void clearSelection() { m_editor->clearSelection(); }
    void selectPlayer(const QString& playerId) { m_editor->selectPlayer(playerId); }
    void selectRoute(const QString& routeId, std::optional<QPointF> clickPosition = std::nullopt)
    {
        m_editor->selectRoute(routeId, clickPosition);
    }
    void selectSegment(const QString& routeId, int segmentIndex, QPointF clickPosition)
    {
        m_editor->selectSegment(routeId, segmentIndex, clickPosition);
    }
    void selectText(const QString& labelId) { m_editor->selectText(labelId); }
    void selectDefense(const QString& shapeId) { m_editor->selectDefense(shapeId); }
    void togglePlayerSelection(const QString& playerId) { m_editor->togglePlayerSelection(playerId); }
    void toggleRouteSelection(const QString& routeId) { m_editor->toggleRouteSelection(routeId); }
    void toggleTextSelection(const QString& labelId) { m_editor->toggleTextSelection(labelId); }
    void toggleDefenseSelection(const QString& shapeId) { m_editor->toggleDefenseSelection(shapeId); }
    bool isPlayerMultiSelected(const QString& playerId) const { return m_editor->isPlayerMultiSelected(playerId); }
    bool isRouteMultiSelected(const QString& routeId) const { return m_editor->isRouteMultiSelected(routeId); }
    bool isTextMultiSelected(const QString& labelId) const { return m_editor->isTextMultiSelected(labelId); }
    bool isDefenseMultiSelected(const QString& shapeId) const { return m_editor->isDefenseMultiSelected(shapeId); }
    void clearMultiSelection() { m_editor->clearMultiSelection(); }
    bool hasMultiSelection() const { return m_editor->hasMultiSelection(); }
    bool hasMixedSelection() const { return m_editor->hasMixedSelection(); }
    bool hasOnlyRoutesSelected() const { return m_editor->hasOnlyRoutesSelected(); }
    bool hasOnlyDefensesSelected() const { return m_editor->hasOnlyDefensesSelected(); }
    QList<PlayRoute> selectedRoutes() const { return m_editor->selectedRoutes(); }
    QList<DefenseShape> selectedDefenses() const { return m_editor->selectedDefenses(); }
    void updateSelectedWidgetsColor(const QColor& color) { m_editor->updateSelectedWidgetsColor(color); }
    void updateSelectedRoutesStyle(LineStyle style) { m_editor->updateSelectedRoutesStyle(style); }
    void updateSelectedRoutesTip(LineTip tip) { m_editor->updateSelectedRoutesTip(tip); }
    void deleteSelected() { m_editor->deleteSelected(); }

    bool isBoxSelecting() const { return m_editor->isBoxSelecting(); }
    const std::optional<QPointF>& boxSelectionStart() const { return m_editor->boxSelectionStart(); }
    const std::optional<QPointF>& boxSelectionEnd() const { return m_editor->boxSelectionEnd(); }
    void startBoxSelection(QPointF position) { m_editor->startBoxSelection(position); }
    void updateBoxSelection(QPointF position) { m_editor->updateBoxSelection(position); }
    void endBoxSelection() { m_editor->endBoxSelection(); }

    bool isGroupDragging() const { return m_editor->isGroupDragging(); }
    const std::optional<QPointF>& groupDragLastPosition() const { return m_editor->groupDragLastPosition(); }
    void startGroupDrag(QPointF position) { m_editor->startGroupDrag(position); }
    void updateGroupDrag(QPointF position) { m_editor->updateGroupDrag(position); }
    void endGroupDrag() { m_editor->endGroupDrag(); }

    static constexpr qsizetype kMaxUndoStates = PlayEditor::kMaxUndoStates;

signals:
    void libraryChanged();
    void editingChanged();
    void changed();

private:
    // Emits the signals of a change; nothing after dispose().
    void _notify(PlaybookChanges what);
    // How the parts report their changes.
    PlaybookNotifier _notifier()
    {
        return [this](PlaybookChanges what) { _notify(what); };
    }
    // True when the operation must stop: the object is gone or the user changed. Static, and
    // reading the object only through `self` once it is known to be alive.
    static bool _gone(const QPointer<PlayProvider>& self, const UserScope& scope)
    {
        return !self || !self->m_store->isCurrent(scope);
    }
    // Empties the three parts and the save state (a user change). No notification.
    void _resetForUserChange();
    void _clearUserState();
    QCoro::Task<void> _reloadForUser();

    platform::Clock& m_clock;
    PlaybookStore* m_store;
    PlaybookSync* m_sync;
    PlayEditor* m_editor;
    ModePlaybook* m_flagLibrary;
    ModePlaybook* m_tackleLibrary;
    bool m_isSaving = false;
    bool m_disposed = false;
};
