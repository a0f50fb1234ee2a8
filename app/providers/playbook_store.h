#pragma once

#include <app/models/app_mode.h>
#include <app/models/defense_shape.h>
#include <app/models/deleted_item.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_tag.h>
#include <app/models/recently_deleted.h>
#include <app/providers/encoded_list.h>
#include <app/providers/playbook.h>
#include <app/providers/playbook_change.h>
#include <app/providers/user_scope.h>

#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class PlaybookMirror;
class PlaybookPreferences;

namespace platform {
class Clock;
class PreferencesStore;
class UuidSource;
} // namespace platform

// The per-user playbook store: the flag and the tackle Playbook and the tag order of both modes,
// each list kept as JSON text in the preferences store under a key scoped to the signed-in user
// (PlaybookPreferences holds the user and the key rule; PlaybookKeys names each mode's keys). Every
// operation is written once and takes the mode it works on.
//
// Every change writes the whole affected list. The play and folder lists are written without a
// guard: their failure reaches the caller and ends the operation. The other values (defense
// templates, default formations, trash, tag order) log their failures and the operation goes on,
// except in an operation that writes nothing else (setting the default formation, deleting from
// the trash or emptying it), where the logged failure reaches the caller too.
// After its local writes an operation hands the change to the cloud mirror, if there is one, then
// reports a library change to its owner. Every asynchronous operation belongs to the user it
// started for: when the user changes while it waits, it stops and writes nothing more.
class PlaybookStore : public QObject {
    Q_OBJECT

public:
    PlaybookStore(platform::PreferencesStore& preferences, platform::Clock& clock, platform::UuidSource& uuids,
                  PlaybookNotifier notify, QObject* parent = nullptr);
    ~PlaybookStore() override;

    // The cloud side that takes the store's changes; none for a store of this device only.
    void setMirror(PlaybookMirror* mirror) { m_mirror = mirror; }
    PlaybookPreferences& preferences() const { return *m_preferences; }

    // ---- The user ----

    const std::optional<QString>& userId() const;
    UserScope scope() const;
    bool isCurrent(const UserScope& scope) const;
    // Makes `uid` the user whose keys the store reads and writes; false when it already is.
    bool setUser(std::optional<QString> uid);
    // Empties every list in memory (the user changed). Writes nothing and does not notify.
    void clear();
    // Every stored key of `uid`'s playbook on this device.
    static QStringList userScopedKeys(const QString& uid);

    // ---- The lists (views read them; they never change under a view's feet) ----

    const Playbook& playbook(AppMode mode) const { return mode == AppMode::tackle ? m_tackle : m_flag; }
    // For the merge, which replaces whole lists while keeping what changed meanwhile.
    Playbook& mutablePlaybook(AppMode mode) { return mode == AppMode::tackle ? m_tackle : m_flag; }
    // The tag order of both modes.
    const QList<PlayTag>& tagOrder() const { return m_tagOrder.items(); }
    // Takes the tag order read from the cloud. Writes nothing and does not notify.
    void replaceTagOrder(QList<PlayTag> order) { m_tagOrder.assign(std::move(order)); }

    // ---- Loading ----

    // Every list of the scope's user, flag before tackle, then the tag order. A list that fails to
    // load is logged and the run goes on (stopping would leave the later lists empty in memory, and
    // their next save would replace what is stored). Each list that loads notifies.
    QCoro::Task<void> loadAll(UserScope scope);
    // One list of the current user; a failure reaches the caller.
    QCoro::Task<void> loadPlays(AppMode mode);
    QCoro::Task<void> loadGroups(AppMode mode);
    // The loading run in progress: begun before the user's lists are read, ended when they are.
    // Merges wait for it, since a merge of half-loaded lists would store them over the full ones.
    std::shared_ptr<QPromise<void>> beginLoadRun();
    void endLoadRun(const std::shared_ptr<QPromise<void>>& run);
    QCoro::Task<void> waitForLoads();

    // ---- Whole-list writes (a failure reaches the caller; a write does not notify) ----

    QCoro::Task<void> savePlays(UserScope scope, AppMode mode);
    QCoro::Task<void> saveGroups(UserScope scope, AppMode mode);
    QCoro::Task<void> savePlays(AppMode mode) { return savePlays(scope(), mode); }
    QCoro::Task<void> saveGroups(AppMode mode) { return saveGroups(scope(), mode); }
    // Writes the tag order on this device; a failure is logged.
    QCoro::Task<void> persistTagOrder(UserScope scope);

    // ---- Plays ----

    // Puts a copy of the play in place of the stored one with its identifier, or at the end.
    // Writes nothing and does not notify.
    void putCopy(AppMode mode, const Play& play);
    // Replaces the stored play with the play's identifier by a copy made with `options`; false,
    // changing nothing, when the list holds no such play. Writes nothing and does not notify.
    bool replaceStoredCopy(AppMode mode, const Play& play, const PlayCopyOptions& options = {});
    // Starts writing a mode's play list without waiting for it; a failure is logged.
    void writeThrough(AppMode mode);
    // Appends "<name> (Copy)" with a new identifier after the others, in the source's folder, and
    // writes it locally, then to the cloud. Answers the copy's identifier; nothing when no play
    // has `playId` or the user changed meanwhile. A failed local write reaches the caller.
    QCoro::Task<std::optional<QString>> duplicate(AppMode mode, QString playId);

    // ---- Folders ----

    QCoro::Task<void> createGroup(AppMode mode, QString name);
    // Renames the folder (its update time stays); nothing for an unknown folder.
    QCoro::Task<void> renameGroup(AppMode mode, QString groupId, QString name);
    // Lists the play in the folder and makes it the play's folder; nothing when the folder is
    // unknown or already lists it.
    QCoro::Task<void> addToGroup(AppMode mode, QString playId, QString groupId);
    // Takes the play out of the folder's list, and clears the play's folder when it was this one.
    QCoro::Task<void> removeFromGroup(AppMode mode, QString playId, QString groupId);

    // ---- Default formations and defense templates ----

    // Sets (or, with nothing, clears) the mode's default formation; the id is not checked.
    QCoro::Task<void> setDefaultFormation(AppMode mode, std::optional<QString> formationId);
    // Saves copies of the shapes as a template of the mode; nothing for no shapes.
    QCoro::Task<void> saveDefenseTemplate(AppMode mode, QString name, QList<DefenseShape> shapes);

    // ---- Trash (entries expire 30 whole days after deletion) ----

    // Moves the first item with that id into the mode's trash as an entry of `type`; a play leaves
    // every folder's list, a defense is in none. Nothing for an unknown id.
    QCoro::Task<void> movePlayToTrash(AppMode mode, QString playId, DeletedItemType type);
    QCoro::Task<void> moveFolderToTrash(AppMode mode, QString groupId);
    // Restore, permanent deletion and emptying act on the trash of one mode. A restored play
    // takes the place of the play of its mode that has its identifier (the designer may have
    // saved it again after the deletion), else it goes to the end of the list; a restored folder
    // or template goes to the end, under a new identifier when its own is in use again meanwhile.
    // An entry with nothing to restore (recently_deleted::restoreTarget) stays, and nothing is
    // written; so does an unknown entry.
    QCoro::Task<recently_deleted::RestoreOutcome> restoreDeletedItem(AppMode mode, QString entryId);
    QCoro::Task<void> permanentlyDeleteItem(AppMode mode, QString entryId);
    QCoro::Task<void> emptyTrash(AppMode mode);
    // Drops the expired entries of the flag trash and writes it.
    QCoro::Task<void> cleanupExpiredItems();

    // ---- Tag order ----

    QCoro::Task<void> reorderTags(int oldIndex, int newIndex);
    QCoro::Task<void> appendToTagOrder(PlayTag tag);
    QCoro::Task<void> deleteTag(QString name);

private:
    Playbook& _book(AppMode mode) { return mutablePlaybook(mode); }
    LocalDateTime _now() const;
    void _notify() { m_notify(PlaybookChange::library); }
    // True when the operation must stop: the store is gone or the user changed.
    bool _gone(const QPointer<PlaybookStore>& self, const UserScope& scope) const
    {
        return !self || !isCurrent(scope);
    }
    // Waits for a step whose failure is logged (the prefix, then the error) and goes no further;
    // answers whether it succeeded.
    static QCoro::Task<bool> _logFailure(QCoro::Task<void> step, QString errorPrefix);

    template <typename T>
    QCoro::Task<void> _saveList(const UserScope& scope, QLatin1StringView baseKey, const EncodedList<T>& list);
    // Reads a stored list into the mode's playbook; false when nothing was stored or the user changed.
    template <typename T>
    QCoro::Task<bool> _loadInto(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list, QLatin1StringView baseKey);
    // The same, then notifies when something was stored.
    template <typename T>
    QCoro::Task<void> _loadAndNotify(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                     QLatin1StringView baseKey);
    QCoro::Task<void> _loadPlaybook(UserScope scope, AppMode mode);
    // Reads the mode's default formation id; drops an id whose formation is gone when the mode's
    // play list was loaded (with the list unread, a missing formation proves nothing).
    QCoro::Task<void> _loadDefaultFormation(UserScope scope, AppMode mode, bool mayDropMissing);
    QCoro::Task<void> _loadTrash(UserScope scope, AppMode mode);
    QCoro::Task<void> _loadTagOrder(UserScope scope);
    QCoro::Task<void> _loadTagOrderCache(UserScope scope);
    void _maybeSeedTagOrder();

    QCoro::Task<void> _saveDefenseTemplates(UserScope scope, AppMode mode);
    // A failure is logged and reaches the caller.
    QCoro::Task<void> _saveDefaultFormation(UserScope scope, AppMode mode);
    // A failure is logged and the operation goes on.
    QCoro::Task<void> _saveTrash(UserScope scope, AppMode mode);
    // Writes the trash after a change of the trash alone, then notifies; a failure is logged and
    // reaches the caller once the change is reported.
    QCoro::Task<void> _saveTrashChange(UserScope scope, AppMode mode);
    QCoro::Task<void> _saveTagOrder(UserScope scope);
    // The tail of every folder change: writes the changed play (if any) and the folders, each
    // followed by its cloud write, then notifies.
    QCoro::Task<void> _saveFolderChange(UserScope scope, AppMode mode, std::optional<Play> changedPlay, PlayGroup group);

    QCoro::Task<void> _mirrorPlay(AppMode mode, Play play);
    QCoro::Task<void> _mirrorGroup(AppMode mode, PlayGroup group);
    QCoro::Task<void> _mirrorPlayDeletion(AppMode mode, QString playId);
    QCoro::Task<void> _mirrorGroupDeletion(AppMode mode, QString groupId);

    // The item as it is, or with a new identifier when `items` already holds its identifier (a
    // restored item must not share one: every later lookup would find only the first, and moving
    // that identifier to the trash would take both while keeping one).
    template <typename T>
    T _withFreeId(T item, const EncodedList<T>& items) const;

    PlaybookPreferences* m_preferences;
    platform::Clock& m_clock;
    platform::UuidSource& m_uuids;
    PlaybookNotifier m_notify;
    PlaybookMirror* m_mirror = nullptr;
    Playbook m_flag;
    Playbook m_tackle;
    EncodedList<PlayTag> m_tagOrder;
    // The loading run in progress, finished when it ends; null between runs.
    std::shared_ptr<QPromise<void>> m_loadRun;
};
