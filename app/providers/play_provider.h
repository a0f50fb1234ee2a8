#pragma once

#include <app/models/defense_shape.h>
#include <app/models/defense_template.h>
#include <app/models/deleted_item.h>
#include <app/models/field_level.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>
#include <app/models/player.h>
#include <app/providers/encoded_list.h>
#include <app/providers/play_provider_enums.h>

#include <platform/clock.h>
#include <platform/preferences/preferences_store.h>
#include <platform/uuid_source.h>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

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
// Cloud half (play_provider_cloud.cpp): the cloud-sync status and the cloud writes the store
// operations call; with cloud sync off they do nothing.
//
// Editing half: the open play (`currentPlay`), selection and undo; the store opens plays and clears
// the selection through it. Edits mark the open play changed with _markUnsavedChanges(), so that a
// save still writing never clears the mark of an edit made after it started.
class PlayProvider : public QObject {
    Q_OBJECT

public:
    explicit PlayProvider(platform::PreferencesStore& preferences, platform::Clock& clock = platform::Clock::system(),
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
    // Saves copies of the shapes as a template of the current mode; nothing for no shapes.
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

    // ---- Editing operations the store relies on ----

    // Renames the open play and marks it changed.
    void setPlayName(QString name);

    // Clears the single selections, the selected segment, the click position and the
    // multi-selections, then notifies.
    void clearSelection();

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

    // ---- Cloud half (play_provider_cloud.cpp); with cloud sync off these do nothing ----

    bool _cloudWritesEnabled() const;
    void _resetSyncState();
    QCoro::Task<void> _startCloudBeforeLoad();
    QCoro::Task<void> _syncCloudAfterLoad(UserScope scope);
    void _stopCloud();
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

    // ---- Editing half helpers the store uses ----

    // Replaces the open play's players and text labels by copies of the formation's with new
    // identifiers (empty lists for no formation). No undo step, no notification.
    void _applyFormationPlayers(const std::optional<Play>& formation);
    // Marks the open play as changed since it was opened or last saved.
    void _markUnsavedChanges();
    // Forgets the open play, the selection and both undo stacks (a user change).
    void _resetEditingState();

    // ---- Services ----
    platform::PreferencesStore& m_preferences;
    platform::Clock& m_clock;
    platform::UuidSource& m_uuids;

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
};
