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
#include <app/providers/playbook_preferences.h>
#include <app/providers/user_scope.h>
#include <app/providers/write_turns.h>

#include <QLatin1StringView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class PlaybookMirror;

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
// Every library operation is all or nothing: it checks what it is asked, works out the lists it
// changes, writes all of them in one batch of the preferences store, and only then makes the change
// in memory and reports it; a write that fails leaves memory and the store as they were, is logged
// for the values that have a log text (PlaybookKeys' save errors, the tag order cache) and reaches
// the caller. Operations take their turn (WriteTurns) before they look at the lists, so one never
// starts from lists another is still writing; whole-list writes wait their turn too and store memory
// as it is when it comes. After its local write an operation hands the change to the cloud mirror,
// if there is one, whose failures never fail the operation, then reports a library change to its
// owner. Every asynchronous operation belongs to the user it started for: when the user changes
// while it waits, it stops and writes nothing more. The loading run is the exception: a list that
// cannot be loaded or tidied is logged and the run goes on.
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

    const Playbook& playbook(AppMode mode) const { return m_library.of(mode); }
    // For the merge, which replaces whole lists while keeping what changed meanwhile.
    Playbook& mutablePlaybook(AppMode mode) { return m_library.of(mode); }
    // The tag order of both modes.
    const QList<PlayTag>& tagOrder() const { return m_library.tagOrder.items(); }
    // Takes the tag order read from the cloud. Writes nothing and does not notify.
    void replaceTagOrder(QList<PlayTag> order) { m_library.tagOrder.assign(std::move(order)); }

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
    // Whether the mode's plays are still being read by a loading run: a view shows no "empty"
    // text until they are in (a big book takes a moment).
    bool arePlaysLoading(AppMode mode) const { return m_playsLoading[static_cast<size_t>(mode == AppMode::tackle)]; }
    // While the mode's plays are being read: the first items of its stored list (kHeadItems at most,
    // in stored order), read and decoded before the others so that a grid can show its first
    // screenful at once; empty once the whole list is in (or when the head could not be read).
    // Read-only: every operation works on the whole list, and those that change plays wait for it.
    const QList<Play>& playsHead(AppMode mode) const { return m_playsHead[static_cast<size_t>(mode == AppMode::tackle)]; }
    // Enough items for the first screenful of the widest grid.
    static constexpr qsizetype kHeadItems = 96;

    // ---- Whole-list writes of memory as it is (a failure reaches the caller; a write does not
    // notify). Each waits for the writes asked for before it and writes the list as it is then.

    QCoro::Task<void> savePlays(UserScope scope, AppMode mode);
    QCoro::Task<void> saveGroups(UserScope scope, AppMode mode);
    QCoro::Task<void> savePlays(AppMode mode) { return savePlays(scope(), mode); }
    QCoro::Task<void> saveGroups(AppMode mode) { return saveGroups(scope(), mode); }
    // Writes the tag order on this device; a failure is logged.
    QCoro::Task<void> persistTagOrder(UserScope scope);

    // ---- Plays ----

    // Stores a copy of the play in place of the play of the mode with its identifier, or at the
    // end, and writes the mode's plays. False, with nothing written or changed, when the scope's
    // user is no longer the store's. Does not notify and does not reach the cloud.
    QCoro::Task<bool> commitPlay(UserScope scope, AppMode mode, Play play);
    // Replaces the stored play with the play's identifier by a copy made with `options`; false,
    // changing nothing, when the list holds no such play. Writes nothing and does not notify.
    bool replaceStoredCopy(AppMode mode, const Play& play, const PlayCopyOptions& options = {});
    // Starts writing a mode's play list without waiting for it; a failure is logged.
    void writeThrough(AppMode mode);
    // Appends "<name> (Copy)" with a new identifier after the others, in the source's folder, and
    // writes it locally, then to the cloud. Answers the copy's identifier; nothing when no play
    // has `playId` or the user changed meanwhile.
    QCoro::Task<std::optional<QString>> duplicate(AppMode mode, QString playId);

    // ---- Folders (each writes the folders, and the plays when a play's folder changes) ----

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
    // every folder's list, a defense is in none. Nothing for an unknown id. The plays, the folders
    // (unless a defense moves) and the trash are written in one batch.
    QCoro::Task<void> movePlayToTrash(AppMode mode, QString playId, DeletedItemType type);
    QCoro::Task<void> moveFolderToTrash(AppMode mode, QString groupId);
    // Restore, permanent deletion and emptying act on the trash of one mode. A restored play
    // takes the place of the play of its mode that has its identifier (the designer may have
    // saved it again after the deletion), else it goes to the end of the list; a restored folder
    // or template goes to the end, under a new identifier when its own is in use again meanwhile.
    // An entry with nothing to restore (recently_deleted::restoreTarget) stays, and nothing is
    // written; so does an unknown entry.
    QCoro::Task<recently_deleted::RestoreOutcome> restoreDeletedItem(AppMode mode, QString entryId);
    // Nothing for an unknown entry.
    QCoro::Task<void> permanentlyDeleteItem(AppMode mode, QString entryId);
    QCoro::Task<void> emptyTrash(AppMode mode);
    // Drops the expired entries of the flag trash and writes it.
    QCoro::Task<void> cleanupExpiredItems();

    // ---- Tag order ----

    QCoro::Task<void> reorderTags(int oldIndex, int newIndex);
    QCoro::Task<void> appendToTagOrder(PlayTag tag);
    // Takes a listed tag out of the order and out of every play of both modes (re-dated with one
    // time), writing the order and both play lists in one batch; `onApplied` runs once that is done
    // and memory changed, before the notification (the owner takes the tag off the open play there).
    QCoro::Task<void> deleteTag(QString name, std::function<void()> onApplied = {});

private:
    // Everything the library operations change: both modes' playbooks and the tag order.
    struct Library {
        Playbook flag;
        Playbook tackle;
        EncodedList<PlayTag> tagOrder;

        Playbook& of(AppMode mode) { return mode == AppMode::tackle ? tackle : flag; }
        const Playbook& of(AppMode mode) const { return mode == AppMode::tackle ? tackle : flag; }
        // True when every list still shares its items with `copy`'s: nothing changed since the
        // copy was made (a change of a shared list detaches it).
        bool isUnchangedSince(const Library& copy) const;
        // The items of every list.
        qsizetype itemCount() const;
        // Takes the texts `encoded` remembers of each list that still holds the same items.
        void adoptTextsOf(const Library& encoded);
    };
    // One stored value of the library.
    enum class StoredValue { plays, groups, defenseTemplates, defaultFormation, trash, tagOrder };
    struct Stored {
        AppMode mode; // none for the tag order, which both modes share
        StoredValue value;
    };
    // What an operation does to the library. It is run on a copy, to learn what to write, and, when
    // memory changed meanwhile, again on memory once that is written; so it must do the same both
    // times (identifiers and times are made before) and find its items by identifier.
    using LibraryChange = std::function<void(Library&)>;

    Playbook& _book(AppMode mode) { return mutablePlaybook(mode); }
    LocalDateTime _now() const;
    void _notify() { m_notify(PlaybookChange::library); }
    // True when the operation must stop: the store is gone or the user changed. Static, and
    // reading the store only through `self` once it is known to be alive.
    static bool _gone(const QPointer<PlaybookStore>& self, const UserScope& scope)
    {
        return !self || !self->isCurrent(scope);
    }
    // Waits for a step whose failure is logged (the prefix, then the error) and goes no further;
    // answers whether it succeeded.
    static QCoro::Task<bool> _logFailure(QCoro::Task<void> step, QString errorPrefix);

    // A list of one stored value.
    static QList<Stored> _only(AppMode mode, StoredValue value) { return QList<Stored>(1, Stored{mode, value}); }
    // The key and the text of a stored value as `library` holds it.
    // `refusal` gets why a text of the value cannot be kept (JsonWriter::refusal()), or stays empty.
    static PlaybookPreferences::Value _valueOf(const Library& library, Stored stored, QString* refusal);
    // Throws PlayStoreError, before anything is written, when `refusal` says a text
    // cannot be kept.
    static void _refuseUnkeepable(const QString& refusal);
    // The log line's beginning for a failed save of the value; empty for a value whose failure
    // only reaches the caller.
    static QString _saveErrorOf(Stored stored);
    // What an operation does, as it finds once its turn has come: the values it writes and the
    // change that makes them.
    struct Planned {
        QList<Stored> written;
        LibraryChange change;
    };
    // Looks at the lists as they are when the operation's turn comes (and makes the identifiers and
    // times of the change); nothing when there is nothing to do. An operation names its plan before
    // awaiting _operate: GCC 12 destroys a lambda converted to a std::function inside an awaited
    // call twice.
    using Plan = std::function<std::optional<Planned>(const Library& library)>;
    // The heart of every operation: takes the turn, plans, writes the planned values as the change
    // makes them in one batch, then makes the change in memory, and ends the turn. False, with
    // nothing written or changed, when there was nothing to do or the user changed; a failed write
    // is logged (_saveErrorOf), changes nothing and reaches the caller. Does not notify.
    QCoro::Task<bool> _operate(UserScope scope, Plan plan);
    // _operate() for a caller that holds the turn already.
    QCoro::Task<bool> _operateInTurn(UserScope scope, Plan plan);
    // The plan that puts the play in place of its namesake, or at the end, and writes the plays.
    static Plan _putPlayPlan(AppMode mode, Play stored);
    // commitPlay() of a list whose texts are all known, holding the turn: only the play is encoded
    // and written (one element of the stored list), and memory's list takes it in place, without a
    // copy of the others.
    QCoro::Task<bool> _placePlay(UserScope scope, AppMode mode, Play stored);
    // Waits for its turn, then writes the value as memory holds it.
    QCoro::Task<void> _saveWhole(UserScope scope, Stored stored);
    // Frees `library` on the changes thread.
    void _freeLater(Library library);
    // Returns the memory a loading run freed to the system (on the changes thread).
    void _returnFreedMemory();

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

    // Writes the tag order on this device (logged), then to the cloud.
    QCoro::Task<void> _saveTagOrder(UserScope scope);
    // Writes the tag order to the cloud; a failure is logged.
    QCoro::Task<void> _mirrorTagOrder(UserScope scope);
    // What a folder change writes: the folders, and the plays when a play's folder changes.
    static QList<Stored> _folderValues(AppMode mode, bool withPlays);
    // The tail of every folder change once it is written: sends the changed play (if any) and the
    // folder as memory holds them to the cloud, then notifies.
    QCoro::Task<void> _mirrorFolderChange(UserScope scope, AppMode mode, std::optional<QString> changedPlayId,
                                          QString groupId);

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
    Library m_library;
    WriteTurns m_turns;
    // "playbook-changes": at most two threads on which an operation's change is made on a copy of
    // the lists and what it writes is encoded, and on which the lists it replaced are freed, so
    // that the GUI thread only plans and swaps in the result (copying or freeing a list of 20,000
    // plays takes milliseconds). Used from 2,000 items in all; shorter lists are changed in place
    // of the trip. Changes run one at a time (they take their turns); their jobs own
    // what they work on, and the pool waits for them when it is destroyed.
    std::unique_ptr<QThreadPool> m_changes;
    // The loading run in progress, finished when it ends; null between runs.
    std::shared_ptr<QPromise<void>> m_loadRun;
    // Flag, tackle: set when loadAll starts, cleared (with a notification) once the mode's plays
    // have been read, or failed, or the user changed.
    std::array<bool, 2> m_playsLoading{};
    void _setPlaysLoading(AppMode mode, bool loading);
    // Marks the mode's plays as being read, or read (the head dropped, waiters released); neither
    // notifies.
    void _beginPlaysLoading(AppMode mode);
    void _endPlaysLoading(AppMode mode);
    // Flag, tackle: the head of the plays being read (playsHead()).
    std::array<QList<Play>, 2> m_playsHead;
    // Flag, tackle: finished when the mode's plays stop loading (see _playsLoaded()).
    std::array<std::shared_ptr<QPromise<void>>, 2> m_playsLoaded;
    // Reads the heads of both modes' play lists, each notified as it comes.
    QCoro::Task<void> _loadPlaysHeads(UserScope scope);
    // Waits until the mode's plays are loaded: an operation that changes plays must not start from
    // a list still being read (its write would store the part of the book read so far).
    QCoro::Task<void> _playsLoaded(AppMode mode);
};
