/*
 * Keeps the flag and tackle playbooks and their shared tag order in memory, in step with the
 * stored preferences and, where a mirror is set, with the cloud. A change is usually a plan, run
 * once the write turn is held: it looks at memory, names the values to write and supplies a
 * function that alters a library. That function works on a copy, the copy is written, and only
 * then does memory take the result. Loading fills the same lists step by step, and edits of plays
 * wait for it. Coroutines check after a wait whether the store and the user they began with are
 * still there.
 */
#include "playbook_store.h"

#include <app/providers/play_store_error.h>
#include <app/providers/playbook_keys.h>
#include <app/providers/playbook_mirror.h>
#include <app/providers/playbook_preferences.h>
#include <app/services/cloud_error_text.h>

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/preferences/preferences_store.h>
#include <platform/uuid_source.h>

#include <QFuture>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
using platform::logLine;
using platform::PreferenceValue;

namespace {

// The order matters: flag is loaded before tackle, flag's tag wins when both modes use a tag name,
// and deleteTag pairs its list of changed plays with the modes by position here.
constexpr std::array kModes{AppMode::flag, AppMode::tackle};

// From how many items in all a change is made on the changes thread (PlaybookStore::m_changes):
// below it, copying the lists costs less than the trip.
constexpr qsizetype kItemsForChangesThread = 2000;

// Runs `work` on `pool` and answers its result through the future.
template <typename T, typename Work>
QFuture<T> runOnPool(QThreadPool& pool, Work work)
{
    // A QPromise can be moved but not copied, so it is held by a shared pointer; the task keeps it
    // alive after this function has returned.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            // The exception travels in the future and is thrown again when the result is asked
            // for. Left uncaught on the pool's thread, it would end the process.
            promise->setException(std::current_exception());
        }
        // Reached after a result and after an exception alike, since whoever awaits the future
        // goes on only when it is finished.
        promise->finish();
    });
    return future;
}

// Errors here may come from the cloud (the tag order lives in the user document): the log gets
// them with any e-mail address masked.
bool hasTagNamed(const Play& play, const QString& name)
{
    // The names are compared exactly, so "Deep" and "deep" are two different tags.
    return std::any_of(play.tags.cbegin(), play.tags.cend(), [&](const PlayTag& tag) { return tag.name == name; });
}

// Puts the play in place of the first play with its identifier, or after the others.
void putPlay(EncodedList<Play>& plays, Play play)
{
    // The place is looked up at the moment of the change, not passed in, so the function can also
    // be used on a list that has changed since the play was prepared.
    const qsizetype index = plays.indexOfId(play.id);
    if (index >= 0) {
        plays.replace(index, std::move(play));
    } else {
        plays.append(std::move(play));
    }
}

} // namespace

// Nothing is loaded here: the lists start empty until loadAll or one of the single loads is
// called. The preferences object is a child of the store and goes away with it.
PlaybookStore::PlaybookStore(platform::PreferencesStore& preferences, platform::Clock& clock,
                             platform::UuidSource& uuids, PlaybookNotifier notify, QObject* parent)
    : QObject(parent), m_preferences(new PlaybookPreferences(preferences, clock, this)), m_clock(clock), m_uuids(uuids),
      m_notify(std::move(notify)), m_changes(std::make_unique<QThreadPool>())
{
    // Two: freeing the lists one change replaced need not hold up the next change.
    m_changes->setMaxThreadCount(2);
    m_changes->setObjectName(u"playbook-changes"_s);
}

// Destroying the pool waits for the tasks it still has, so a change in progress can hold up the
// end of the store. The coroutines waiting for those tasks find their QPointer null and stop
// without touching members.
PlaybookStore::~PlaybookStore() = default;

LocalDateTime PlaybookStore::_now() const
{
    return LocalDateTime::now(m_clock);
}

// ---- The user ----

const std::optional<QString>& PlaybookStore::userId() const
{
    return m_preferences->userId();
}

UserScope PlaybookStore::scope() const
{
    // A coroutine takes the scope before it first waits and hands it to the later checks, so that
    // work begun for one user does not end up in the lists of another.
    return m_preferences->scope();
}

bool PlaybookStore::isCurrent(const UserScope& scope) const
{
    return m_preferences->isCurrent(scope);
}

// Only the preferences learn of the new user. The lists in memory stay as they are until clear()
// empties them or a load replaces them.
bool PlaybookStore::setUser(std::optional<QString> uid)
{
    return m_preferences->setUser(std::move(uid));
}

// Ending the loading of the plays also releases the coroutines waiting in _playsLoaded, which
// would otherwise go on waiting for a list that clear() has given up. No notification is sent from
// here.
void PlaybookStore::clear()
{
    m_library.flag.clear();
    m_library.tackle.clear();
    m_library.tagOrder.clear();
    m_preferences->forgetUnreadable();
    for (const AppMode mode : kModes) {
        _endPlaysLoading(mode);
    }
}

QStringList PlaybookStore::userScopedKeys(const QString& uid)
{
    // This scope serves only to build key names from the user's identifier and is not compared
    // with the current one. The result has twelve keys: five for each of the two modes, then the
    // tag order and the cloud sync setting. A new stored value that belongs to a user has to be
    // added here as well.
    const UserScope scope{0, uid};
    QStringList keys;
    for (const AppMode mode : kModes) {
        const PlaybookKeys& mine = PlaybookKeys::of(mode);
        for (const PlaybookKeys::Value* value :
             {&mine.plays, &mine.groups, &mine.defenseTemplates, &mine.defaultFormationId, &mine.trash}) {
            keys.append(PlaybookPreferences::scopedKey(scope, value->key));
        }
    }
    keys.append(PlaybookPreferences::scopedKey(scope, PlaybookKeys::kTagOrder));
    keys.append(PlaybookPreferences::scopedKey(scope, PlaybookKeys::kCloudSyncEnabled));
    return keys;
}

// ---- Shared helpers ----

QCoro::Task<bool> PlaybookStore::_logFailure(QCoro::Task<void> step, QString errorPrefix)
{
    // QCoro starts a task as soon as it is called, so the step is already under way here; awaiting
    // it is what brings out its exception. Callers get true when nothing was thrown, which does
    // not say that the step found anything to do. Exceptions not derived from std::exception pass
    // through.
    try {
        co_await std::move(step);
    } catch (const std::exception& error) {
        logLine(errorPrefix + cloud_error_text::loggable(error));
        co_return false;
    }
    co_return true;
}

PlaybookPreferences::Value PlaybookStore::_valueOf(const Library& library, Stored stored, QString* refusal)
{
    // Works on the library it is given and not on the store, which is what lets the changes thread
    // call it with a copy. When a text can't be kept, the reason is left in `refusal` for the
    // caller to raise through _refuseUnkeepable.
    const PlaybookKeys& keys = PlaybookKeys::of(stored.mode);
    const Playbook& book = library.of(stored.mode);
    switch (stored.value) {
    case StoredValue::plays:
        return {.baseKey = keys.plays.key, .text = std::nullopt, .elements = book.plays.elements(refusal)};
    case StoredValue::groups:
        return {.baseKey = keys.groups.key, .text = std::nullopt, .elements = book.groups.elements(refusal)};
    case StoredValue::defenseTemplates:
        return {.baseKey = keys.defenseTemplates.key, .text = std::nullopt,
                .elements = book.defenseTemplates.elements(refusal)};
    case StoredValue::defaultFormation:
        return {.baseKey = keys.defaultFormationId.key, .text = book.defaultFormationId, .elements = std::nullopt};
    case StoredValue::trash:
        return {.baseKey = keys.trash.key, .text = std::nullopt, .elements = book.trash.elements(refusal)};
    case StoredValue::tagOrder:
        break;
    }
    // The tag order belongs to both modes, so the mode in `stored` has no effect here; the callers
    // pass flag.
    return {.baseKey = PlaybookKeys::kTagOrder, .text = std::nullopt, .elements = library.tagOrder.elements(refusal)};
}

void PlaybookStore::_refuseUnkeepable(const QString& refusal)
{
    // Callers do this before they write, so a refused text leaves the stored values as they were,
    // and memory does not take the change.
    if (!refusal.isEmpty()) {
        throw PlayStoreError(u"A text of the playbook can't be saved: "_s + refusal);
    }
}

QString PlaybookStore::_saveErrorOf(Stored stored)
{
    // An empty answer means that _operateInTurn logs nothing for this value; the exception still
    // reaches its caller.
    const PlaybookKeys& keys = PlaybookKeys::of(stored.mode);
    switch (stored.value) {
    case StoredValue::plays:
        // The play list's text is the editor's write-through's, which nobody waits for.
        return {};
    case StoredValue::groups:
        return QString(keys.groups.saveError);
    case StoredValue::defenseTemplates:
        return QString(keys.defenseTemplates.saveError);
    case StoredValue::defaultFormation:
        return QString(keys.defaultFormationId.saveError);
    case StoredValue::trash:
        return QString(keys.trash.saveError);
    case StoredValue::tagOrder:
        break;
    }
    return u"[PlayProvider] Error saving tagOrder cache: "_s;
}

bool PlaybookStore::Library::isUnchangedSince(const Library& copy) const
{
    // Compares whether the lists still share their data, not what they contain, so the cost does
    // not grow with their length. It relies on the copy being kept alive: while it is, altering a
    // list in memory has to detach it first. A list altered and then altered back counts as
    // changed, which only costs making the change again.
    const auto sameBook = [](const Playbook& a, const Playbook& b) {
        return a.plays.items().isSharedWith(b.plays.items()) && a.groups.items().isSharedWith(b.groups.items())
            && a.defenseTemplates.items().isSharedWith(b.defenseTemplates.items())
            && a.trash.items().isSharedWith(b.trash.items()) && a.defaultFormationId == b.defaultFormationId;
    };
    return sameBook(flag, copy.flag) && sameBook(tackle, copy.tackle) && tagOrder.items().isSharedWith(copy.tagOrder.items());
}

QCoro::Task<bool> PlaybookStore::_operate(UserScope scope, Plan plan)
{
    QPointer<PlaybookStore> self(this);
    // Held until this coroutine returns, so that plans run one at a time and each sees what the
    // one before it left in memory. The user may change during the wait, hence the check that
    // follows.
    const WriteTurns::Turn turn = co_await m_turns.take();
    if (_gone(self, scope)) {
        co_return false;
    }
    co_return co_await _operateInTurn(scope, std::move(plan));
}

// The caller must already hold the write turn. commitPlay does and comes here directly; going
// through _operate it would wait for a turn that it holds itself.
QCoro::Task<bool> PlaybookStore::_operateInTurn(UserScope scope, Plan plan)
{
    QPointer<PlaybookStore> self(this);
    // The plan looks at memory and the copy is taken with no wait between them, so both see the
    // same lists. A plan that answers nothing has found nothing to do: no value is written, and
    // the false returned keeps the callers from notifying.
    std::optional<Planned> planned = plan(m_library);
    if (!planned) {
        co_return false;
    }
    // The copy shares its lists with memory, so taking it is cheap. It is the base for the change
    // and also what memory is compared with after the write, so it has to live until then.
    Library before = m_library;
    // The change is made on a copy, and what it writes is encoded, on the changes thread when the
    // lists are long enough for copying them to cost more than the trip there and back.
    struct Made {
        Library next;
        QList<PlaybookPreferences::Value> values;
        // A text that cannot be kept, which refuses the whole change (see JsonWriter::refusal()).
        QString refusal;
    };
    // Captures copies and not the store, because it may run on another thread while memory is in
    // use here.
    auto make = [before, change = planned->change, written = planned->written]() {
        Made made{.next = before, .values = {}, .refusal = {}};
        change(made.next);
        made.values.reserve(written.size());
        // Only the values named by the plan are stored. A change that alters a list missing from
        // `written` would show in memory and be gone after the next load.
        for (const Stored& stored : written) {
            made.values.append(_valueOf(made.next, stored, &made.refusal));
        }
        return made;
    };
    Made made;
    // The count covers all lists of both modes: 1,200 flag items and 800 tackle items make 2,000
    // and go to the changes thread, while 1,999 are handled here.
    if (before.itemCount() < kItemsForChangesThread) {
        made = make();
    } else {
        QFuture<Made> making = runOnPool<Made>(*m_changes, std::move(make));
        made = co_await making;
        // Lets go of the result the future still holds, so that it does not remain one more holder
        // of lists that memory is about to take.
        making = QFuture<Made>();
        // Only the existence of the store is tested at this point. The write is given the scope
        // the change began with, and the check after it decides whether memory takes the result.
        if (!self) {
            co_return false;
        }
    }
    Library next = std::move(made.next);
    QList<PlaybookPreferences::Value> values = std::move(made.values);
    try {
        // Inside the try, so that a refused text is logged in the same way as a failed write.
        _refuseUnkeepable(made.refusal);
        co_await m_preferences->write(scope, std::move(values));
    } catch (const std::exception& error) {
        // The values go out in one write, so its failure is logged for each of them that has an
        // error text. Moving a play to the trash writes plays, folders and trash; the plays have
        // no text of their own and are passed over.
        for (const Stored& stored : planned->written) {
            if (const QString text = _saveErrorOf(stored); !text.isEmpty()) {
                logLine(text + cloud_error_text::loggable(error));
            }
        }
        // Memory has not been touched yet, and the exception keeps the caller from mirroring or
        // announcing a change that was not stored.
        throw;
    }
    if (_gone(self, scope)) {
        co_return false;
    }
    // In the second case the change function runs twice, once on the copy and once on memory. That
    // is why the changes to plays and folders look up their targets by identifier each time, and
    // why new identifiers and dates are made in the plan and not in the change.
    if (m_library.isUnchangedSince(before)) {
        // Memory takes the written lists, with the JSON text of each item they remember.
        m_library = std::move(next);
    } else {
        // Made again on memory rather than copied over it: a list changed meanwhile outside the
        // turns (the merge, the editor's write-through) keeps that change, and its own write, which
        // waits for this turn, stores both.
        planned->change(m_library);
    }
    _freeLater(std::move(before));
    co_return true;
}

void PlaybookStore::_returnFreedMemory()
{
#if defined(__GLIBC__)
    // Decoding a big book leaves the decoders' scratch free between the items it made, in pages the
    // allocator keeps for itself; hand the whole free pages back to the system, so that what the
    // process holds is what the book takes. Trimming a big heap takes a while: on the changes
    // thread, after the frees already asked of it.
    m_changes->start([] { malloc_trim(0); });
#endif
}

void PlaybookStore::_freeLater(Library library)
{
    // A shorter library is simply freed when this function returns.
    if (library.itemCount() >= kItemsForChangesThread) {
        // Moved into a local variable so that the lists are freed while the task runs, whichever
        // thread later destroys the task object. Lists that memory still shares merely lose one
        // holder.
        m_changes->start([gone = std::move(library)]() mutable { Library freed = std::move(gone); });
    }
}

void PlaybookStore::Library::adoptTextsOf(const Library& encoded)
{
    // The default formation is left out because it is a single text and not a list with a
    // remembered text for each item.
    for (const AppMode mode : kModes) {
        Playbook& book = of(mode);
        const Playbook& from = encoded.of(mode);
        book.plays.adoptTextsOf(from.plays);
        book.groups.adoptTextsOf(from.groups);
        book.defenseTemplates.adoptTextsOf(from.defenseTemplates);
        book.trash.adoptTextsOf(from.trash);
    }
    tagOrder.adoptTextsOf(encoded.tagOrder);
}

qsizetype PlaybookStore::Library::itemCount() const
{
    // The default formation is not counted. The sum only decides whether work is worth sending to
    // the changes thread.
    const auto countOf = [](const Playbook& book) {
        return book.plays.size() + book.groups.size() + book.defenseTemplates.size() + book.trash.size();
    };
    return countOf(flag) + countOf(tackle) + tagOrder.size();
}

// Writes one value as memory has it, without a plan. A failure is thrown and not logged here;
// persistTagOrder and writeThrough add the logging, while a caller of savePlays or saveGroups
// receives the exception.
QCoro::Task<void> PlaybookStore::_saveWhole(UserScope scope, Stored stored)
{
    QPointer<PlaybookStore> self(this);
    const WriteTurns::Turn turn = co_await m_turns.take();
    if (!self) {
        co_return;
    }
    QList<PlaybookPreferences::Value> values;
    QString refusal;
    // The list is read only now that the turn is held, so the write includes whatever was changed
    // while it waited.
    if (m_library.itemCount() < kItemsForChangesThread) {
        values.append(_valueOf(m_library, stored, &refusal));
    } else {
        // A list replaced as a whole (the merge) remembers no text: its items are encoded on the
        // changes thread, and memory keeps their texts when its lists are still those encoded.
        struct Encoded {
            Library library;
            PlaybookPreferences::Value value;
            QString refusal;
        };
        // Takes a copy that shares memory's lists, so memory can go on changing while the items
        // are encoded; a list changed meanwhile detaches from the copy.
        QFuture<Encoded> encoding = runOnPool<Encoded>(*m_changes, [library = m_library, stored]() {
            Encoded encoded{.library = library, .value = {}, .refusal = {}};
            encoded.value = _valueOf(encoded.library, stored, &encoded.refusal);
            return encoded;
        });
        Encoded encoded = co_await encoding;
        encoding = QFuture<Encoded>();
        if (!self) {
            co_return;
        }
        m_library.adoptTextsOf(encoded.library);
        values.append(std::move(encoded.value));
        refusal = std::move(encoded.refusal);
    }
    _refuseUnkeepable(refusal);
    co_await m_preferences->write(scope, std::move(values));
}

template <typename T>
T PlaybookStore::_withFreeId(T item, const EncodedList<T>& items) const
{
    // The identifier is kept unless an item of the list already has it. Two items with the same
    // identifier could not be told apart, as lookups go by identifier.
    if (items.indexOfId(item.id) >= 0) {
        item.id = m_uuids.newUuid();
    }
    return item;
}

// Without a mirror, this and the three functions after it do nothing and the playbook stays on the
// device. A failure of the mirror is not caught here and reaches the caller, by which time the
// change is already stored and in memory.
QCoro::Task<void> PlaybookStore::_mirrorPlay(AppMode mode, Play play)
{
    if (m_mirror) {
        co_await m_mirror->savePlay(mode, std::move(play));
    }
}

QCoro::Task<void> PlaybookStore::_mirrorGroup(AppMode mode, PlayGroup group)
{
    if (m_mirror) {
        co_await m_mirror->saveGroup(mode, std::move(group));
    }
}

QCoro::Task<void> PlaybookStore::_mirrorPlayDeletion(AppMode mode, QString playId)
{
    if (m_mirror) {
        co_await m_mirror->deletePlay(mode, std::move(playId));
    }
}

QCoro::Task<void> PlaybookStore::_mirrorGroupDeletion(AppMode mode, QString groupId)
{
    if (m_mirror) {
        co_await m_mirror->deleteGroup(mode, std::move(groupId));
    }
}

// ---- Loading ----

template <typename T>
QCoro::Task<bool> PlaybookStore::_loadInto(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                           QLatin1StringView baseKey)
{
    QPointer<PlaybookStore> self(this);
    std::optional<PlaybookPreferences::StoredList<T>> loaded =
        co_await m_preferences->readStoredList<T>(scope, baseKey, true);
    // When there is no list to take, or the user has changed, memory keeps what it has and the
    // caller learns that there is nothing to announce.
    if (_gone(self, scope) || !loaded) {
        co_return false;
    }
    (_book(mode).*list).assign(std::move(loaded->items), std::move(loaded->texts));
    // Decided at compile time, because the comparison below compiles only when the member pointer
    // is one to a list of plays.
    if constexpr (std::is_same_v<T, Play>) {
        if (list == &Playbook::plays) {
            // The whole list takes the head's place in the notification that follows.
            _endPlaysLoading(mode);
        }
    }
    co_return true;
}

template <typename T>
QCoro::Task<void> PlaybookStore::_loadAndNotify(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                                QLatin1StringView baseKey)
{
    QPointer<PlaybookStore> self(this);
    // A read that throws skips the notification and leaves the list as it was; _loadPlaybook turns
    // the exception into a log line.
    const bool loaded = co_await _loadInto(scope, mode, list, baseKey);
    if (loaded && self) {
        _notify();
    }
}

QCoro::Task<void> PlaybookStore::loadAll(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    // Both modes are marked before the first wait, so that an edit started during loading already
    // waits in _playsLoaded, including an edit of tackle plays while flag is still being read.
    if (!_gone(self, scope)) {
        for (const AppMode mode : kModes) {
            _beginPlaysLoading(mode);
        }
    }
    // The first plays of both modes come before any whole list, so that a view has something to
    // show while the long lists are read.
    co_await _loadPlaysHeads(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    for (const AppMode mode : kModes) {
        co_await _loadPlaybook(scope, mode);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _loadTagOrder(scope);
    if (self && m_library.itemCount() >= kItemsForChangesThread) {
        _returnFreedMemory();
    }
}

QCoro::Task<void> PlaybookStore::_loadPlaybook(UserScope scope, AppMode mode)
{
    QPointer<PlaybookStore> self(this);
    const PlaybookKeys& keys = PlaybookKeys::of(mode);
    // Tells whether the read went through without an exception. _loadDefaultFormation needs to
    // know, because after a failed read the list of plays says nothing about which formations
    // exist.
    const bool playsLoaded = co_await _logFailure(_loadAndNotify(scope, mode, &Playbook::plays, keys.plays.key),
                                                  QString(keys.plays.loadError));
    if (_gone(self, scope)) {
        co_return;
    }
    // Read or failed: either way nothing more is coming for the view to wait for.
    _setPlaysLoading(mode, false);
    co_await _logFailure(_loadAndNotify(scope, mode, &Playbook::groups, keys.groups.key), QString(keys.groups.loadError));
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _logFailure(_loadAndNotify(scope, mode, &Playbook::defenseTemplates, keys.defenseTemplates.key),
                         QString(keys.defenseTemplates.loadError));
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadDefaultFormation(scope, mode, playsLoaded);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _loadTrash(scope, mode);
}

QCoro::Task<void> PlaybookStore::loadPlays(AppMode mode)
{
    // Unlike loadAll, this does not mark the plays as loading, and a failed read is thrown to the
    // caller.
    co_await _loadAndNotify(scope(), mode, &Playbook::plays, PlaybookKeys::of(mode).plays.key);
}

QCoro::Task<void> PlaybookStore::loadGroups(AppMode mode)
{
    co_await _loadAndNotify(scope(), mode, &Playbook::groups, PlaybookKeys::of(mode).groups.key);
}

QCoro::Task<void> PlaybookStore::_loadDefaultFormation(UserScope scope, AppMode mode, bool mayDropMissing)
{
    QPointer<PlaybookStore> self(this);
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).defaultFormationId;
    try {
        const std::optional<PreferenceValue> value = co_await m_preferences->readCarryingOver(scope, stored.key);
        if (_gone(self, scope)) {
            co_return;
        }
        std::optional<QString> id;
        if (value) {
            // A stored value of another type is treated as a failed read: the exception is logged
            // below, and memory keeps the default formation it had.
            const QString* text = std::get_if<QString>(&*value);
            if (!text) {
                throw PlayStoreError(
                    u"The stored \"%1\" is not text"_s.arg(PlaybookPreferences::scopedKey(scope, stored.key)));
            }
            id = *text;
        }
        Playbook& book = _book(mode);
        book.defaultFormationId = id;
        // A default that is no longer in the book is dropped from memory and from storage. After a
        // failed read of the plays `mayDropMissing` is false: with an empty list every formation
        // would look missing, and the stored choice would be deleted for no reason.
        if (id && mayDropMissing && !book.formation(id)) {
            book.defaultFormationId.reset();
            co_await m_preferences->remove(scope, stored.key);
        }
    } catch (const std::exception& error) {
        logLine(QString(stored.loadError) + cloud_error_text::loggable(error));
    }
}

QCoro::Task<void> PlaybookStore::_loadTrash(UserScope scope, AppMode mode)
{
    QPointer<PlaybookStore> self(this);
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).trash;
    try {
        // Read without a notification, so that expired entries can be taken out before the view
        // hears of the list.
        const bool loaded = co_await _loadInto(scope, mode, &Playbook::trash, stored.key);
        if (!loaded || _gone(self, scope)) {
            co_return;
        }
        if (mode == AppMode::flag) {
            bool cleaned = false;
            try {
                // Writes the shortened trash and notifies by itself, which is why nothing is left
                // to do after a success. It takes a write turn, so loading must not hold one at
                // this point.
                co_await cleanupExpiredItems();
                cleaned = true;
            } catch (const std::exception&) {
                // Logged by the write; the expired entries leave memory only, as below.
            }
            if (cleaned || _gone(self, scope)) {
                co_return;
            }
        }
        // The tackle trash is never shown: expired entries leave memory only, and the stored list
        // keeps them until the next save.
        const LocalDateTime now = _now();
        EncodedList<DeletedItem>& trash = _book(mode).trash;
        trash.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
        // The loaded trash has not been announced yet, so when nothing is left of it there is
        // nothing to show.
        if (!trash.isEmpty()) {
            _notify();
        }
    } catch (const std::exception& error) {
        logLine(QString(stored.loadError) + cloud_error_text::loggable(error));
    }
}

std::shared_ptr<QPromise<void>> PlaybookStore::beginLoadRun()
{
    if (m_loadRun) {
        // A superseded run releases its waiters; they wait again for this one.
        m_loadRun->finish();
    }
    // The promise also stands for the run: the caller keeps it and hands it back to endLoadRun,
    // which can then tell this run from a later one.
    m_loadRun = std::make_shared<QPromise<void>>();
    m_loadRun->start();
    return m_loadRun;
}

void PlaybookStore::endLoadRun(const std::shared_ptr<QPromise<void>>& run)
{
    // A superseded run was already finished by beginLoadRun, and finishing it a second time has no
    // effect.
    run->finish();
    // Only the latest run clears the member. If an older run ending late did so, waitForLoads
    // would return while the newer run is still loading.
    if (m_loadRun == run) {
        m_loadRun.reset();
    }
}

void PlaybookStore::_setPlaysLoading(AppMode mode, bool loading)
{
    // After a successful read _loadInto has already ended the loading, so the call in
    // _loadPlaybook stops here and sends no second notification. After a failed read it goes on
    // and tells the view to stop waiting.
    if (arePlaysLoading(mode) == loading) {
        return;
    }
    if (loading) {
        _beginPlaysLoading(mode);
    } else {
        _endPlaysLoading(mode);
    }
    _notify();
}

void PlaybookStore::_beginPlaysLoading(AppMode mode)
{
    // The comparison gives 0 for flag and 1 for tackle, the positions used by the three arrays
    // that describe the loading of plays.
    const auto at = static_cast<size_t>(mode == AppMode::tackle);
    // The promise that earlier waiters hold stays in use when loading is begun again before it has
    // ended.
    if (m_playsLoading[at]) {
        return;
    }
    m_playsLoading[at] = true;
    m_playsLoaded[at] = std::make_shared<QPromise<void>>();
    m_playsLoaded[at]->start();
}

void PlaybookStore::_endPlaysLoading(AppMode mode)
{
    const auto at = static_cast<size_t>(mode == AppMode::tackle);
    // The flag, the head and the promise are all settled before finish() is called, because a
    // resumed waiter tests them again and must not find the old state.
    m_playsLoading[at] = false;
    m_playsHead[at] = QList<Play>();
    if (const std::shared_ptr<QPromise<void>> loaded = std::exchange(m_playsLoaded[at], nullptr)) {
        loaded->finish();
    }
}

QCoro::Task<void> PlaybookStore::_loadPlaysHeads(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    for (const AppMode mode : kModes) {
        // A mode whose loading has ended in the meantime, for example through clear(), needs no
        // head.
        if (!arePlaysLoading(mode)) {
            continue;
        }
        std::optional<QList<Play>> head =
            co_await m_preferences->readPlaysHead(scope, PlaybookKeys::of(mode).plays.key, kHeadItems);
        if (_gone(self, scope)) {
            co_return;
        }
        // Tested again after the wait: once the loading has ended, a late head must not take its
        // place beside the full list.
        if (head && !head->isEmpty() && arePlaysLoading(mode)) {
            m_playsHead[static_cast<size_t>(mode == AppMode::tackle)] = std::move(*head);
            _notify();
        }
    }
}

QCoro::Task<void> PlaybookStore::_playsLoaded(AppMode mode)
{
    QPointer<PlaybookStore> self(this);
    const auto at = static_cast<size_t>(mode == AppMode::tackle);
    // A loop, because another load may have begun by the time the waiter resumes. The store is
    // tested first, before any member is read. Returning means that reading is over, not that it
    // succeeded.
    while (self && m_playsLoading[at] && m_playsLoaded[at]) {
        // The local future keeps the shared state alive after _endPlaysLoading has let go of the
        // promise.
        QFuture<void> loaded = m_playsLoaded[at]->future();
        co_await loaded;
    }
}

QCoro::Task<void> PlaybookStore::waitForLoads()
{
    QPointer<PlaybookStore> self(this);
    // beginLoadRun releases the waiters of the run it replaces; the loop then makes them wait for
    // the new run, so they return only when no run is left.
    while (self && m_loadRun) {
        QFuture<void> finished = m_loadRun->future();
        co_await finished;
    }
}

// ---- Whole-list writes ----

QCoro::Task<void> PlaybookStore::savePlays(UserScope scope, AppMode mode)
{
    return _saveWhole(scope, {.mode = mode, .value = StoredValue::plays});
}

QCoro::Task<void> PlaybookStore::saveGroups(UserScope scope, AppMode mode)
{
    return _saveWhole(scope, {.mode = mode, .value = StoredValue::groups});
}

QCoro::Task<void> PlaybookStore::persistTagOrder(UserScope scope)
{
    // Failures are logged and not thrown, so a caller goes on after this whether or not the order
    // was stored.
    co_await _logFailure(_saveWhole(scope, {.mode = AppMode::flag, .value = StoredValue::tagOrder}),
                         u"[PlayProvider] Error saving tagOrder cache: "_s);
}

// ---- Plays ----

QCoro::Task<bool> PlaybookStore::commitPlay(UserScope scope, AppMode mode, Play play)
{
    QPointer<PlaybookStore> self(this);
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return false;
    }
    // Copied once, before the wait for the turn, so that whichever path is taken below puts the
    // same play in place.
    const Play stored = play.copyWith({}, m_clock);
    // Taken only after the plays are loaded. Loading itself needs a turn when it cleans the flag
    // trash, which comes before the tackle plays; holding the turn while waiting for those plays
    // would leave the two waiting for each other.
    const WriteTurns::Turn turn = co_await m_turns.take();
    if (_gone(self, scope)) {
        co_return false;
    }
    if (m_library.of(mode).plays.knowsEveryText()) {
        co_return co_await _placePlay(scope, mode, stored);
    }
    // A list whose texts are not all known (replaced as a whole by the merge) is encoded once on
    // the changes thread, and memory keeps the texts.
    Plan plan = _putPlayPlan(mode, stored);
    co_return co_await _operateInTurn(scope, std::move(plan));
}

PlaybookStore::Plan PlaybookStore::_putPlayPlan(AppMode mode, Play stored)
{
    // Accepts whatever the library holds, since the play is either replaced or added. Its place is
    // found when the change runs and so fits the list as it is then.
    return [mode, stored](const Library&) -> std::optional<Planned> {
        return Planned{_only(mode, StoredValue::plays),
                       [mode, stored](Library& library) { putPlay(library.of(mode).plays, stored); }};
    };
}

// Stores one play without encoding the others. The caller must hold the write turn, and the list
// must know the text of each item, because the store is told which text the new one replaces.
QCoro::Task<bool> PlaybookStore::_placePlay(UserScope scope, AppMode mode, Play stored)
{
    QPointer<PlaybookStore> self(this);
    // Where the play goes, its text and the text it replaces there, worked out from a copy of the
    // list that shares its items and is let go before the answer comes back, so that memory's list
    // is again its own when it takes the play.
    struct Placement {
        qsizetype index = -1;
        qsizetype count = 0;
        QByteArray text;
        QByteArray previous;
        EncodedList<Play>::IdIndex ids;
        // A text of the play that cannot be kept (see JsonWriter::refusal()).
        QString refusal;
    };
    // The reference is used only before the first wait. After that the list is looked up again
    // through _book(mode).
    const EncodedList<Play>& plays = m_library.of(mode).plays;
    // Compared after the waits below. A different stamp means the list was changed meanwhile, so
    // the index and the texts worked out here no longer fit it.
    const quint64 stamp = plays.stamp();
    const bool onChangesThread = m_library.itemCount() >= kItemsForChangesThread;
    auto place = [snapshot = plays, stored]() mutable {
        Placement placement;
        // Made once for a list that has none, then kept by memory's list: later saves find their
        // play without looking through the others.
        placement.ids = snapshot.idIndex();
        placement.count = snapshot.size();
        placement.index = placement.ids.value(stored.id, -1);
        // For a list of three plays, a new play gets index 3 with count 3 and no previous text, so
        // it goes at the end. The second play of that list gets index 1 with count 3 and the text
        // it had before.
        if (placement.index < 0) {
            placement.index = snapshot.size();
        } else {
            placement.previous = snapshot.textAt(placement.index);
        }
        placement.text = EncodedList<Play>::encodeItem(stored, &placement.refusal);
        snapshot = EncodedList<Play>();
        return placement;
    };
    Placement placement;
    if (!onChangesThread) {
        placement = place();
    } else {
        QFuture<Placement> placing = runOnPool<Placement>(*m_changes, std::move(place));
        placement = co_await placing;
        placing = QFuture<Placement>();
        if (!self) {
            co_return false;
        }
    }
    _refuseUnkeepable(placement.refusal);
    // The store changes that one element, whatever the length of the list. When it cannot (the list
    // is not stored element by element, or not as memory knows it), the whole list is written.
    const QLatin1StringView key = PlaybookKeys::of(mode).plays.key;
    platform::ListElementChange change{
        .index = placement.index, .count = placement.count, .previous = placement.previous, .text = placement.text};
    const bool changed = co_await m_preferences->writeListElement(scope, key, std::move(change));
    if (_gone(self, scope)) {
        co_return false;
    }
    if (!changed) {
        // Either memory has moved on, and the play is put in place through an ordinary plan, or
        // the list is the same and only the store could not change one element, and the texts
        // prepared above can still be used.
        if (_book(mode).plays.stamp() != stamp) {
            // The list changed meanwhile outside the turns (the merge, the editor's write-through).
            Plan plan = _putPlayPlan(mode, stored);
            co_return co_await _operateInTurn(scope, std::move(plan));
        }
        // Memory's list stays unaltered here: its elements are listed with the new text at the
        // given index, so a failing write leaves the play in memory as it was.
        auto whole = [snapshot = _book(mode).plays, index = placement.index, text = placement.text]() mutable {
            platform::JsonListElements elements = snapshot.elementsWith(index, text);
            snapshot = EncodedList<Play>();
            return elements;
        };
        platform::JsonListElements elements;
        if (!onChangesThread) {
            elements = whole();
        } else {
            QFuture<platform::JsonListElements> listing =
                runOnPool<platform::JsonListElements>(*m_changes, std::move(whole));
            elements = co_await listing;
            listing = QFuture<platform::JsonListElements>();
            if (!self) {
                co_return false;
            }
        }
        QList<PlaybookPreferences::Value> values;
        values.append({.baseKey = key, .text = std::nullopt, .elements = std::move(elements)});
        co_await m_preferences->write(scope, std::move(values));
        if (_gone(self, scope)) {
            co_return false;
        }
    }
    EncodedList<Play>& memory = _book(mode).plays;
    if (memory.stamp() != stamp) {
        // The list changed meanwhile outside the turns: the play takes the place of its namesake in
        // the list as it is now.
        putPlay(memory, std::move(stored));
        co_return true;
    }
    // The unchanged stamp shows that the index of identifiers still fits memory's list. It is
    // handed over before place() because it describes the list without this change.
    memory.adoptIdIndex(std::move(placement.ids));
    // Here the plays of this one list are counted, not the whole library. A shared list of 1,999
    // plays is copied on this thread, one of 2,000 on the changes thread, and a list nobody else
    // holds is changed in place at any length.
    if (memory.isUnshared() || memory.size() < kItemsForChangesThread) {
        memory.place(placement.index, std::move(stored), std::move(placement.text));
        co_return true;
    }
    // Someone holds a copy of the list: changing it here would copy every play on this thread.
    // The changed list is made on the changes thread, and the one it replaces is freed there.
    QFuture<EncodedList<Play>> making = runOnPool<EncodedList<Play>>(
        *m_changes, [list = memory, index = placement.index, item = std::move(stored), text = placement.text]() mutable {
            list.place(index, std::move(item), std::move(text));
            return std::move(list);
        });
    EncodedList<Play> made = co_await making;
    making = QFuture<EncodedList<Play>>();
    // The play is stored by now; false says only that memory did not take it, because the store
    // has gone or the user has changed.
    if (!self || !isCurrent(scope)) {
        co_return false;
    }
    EncodedList<Play>& now = _book(mode).plays;
    // `stored` was moved into the task, so the play is read back from the list made there, at the
    // index where it was placed.
    if (now.stamp() != stamp) {
        // Changed while the copy was made: as above, on the list as it is now.
        putPlay(now, made.at(placement.index));
        co_return true;
    }
    EncodedList<Play> replaced = std::exchange(now, std::move(made));
    m_changes->start([gone = std::move(replaced)]() mutable { EncodedList<Play> freed = std::move(gone); });
    co_return true;
}

bool PlaybookStore::replaceStoredCopy(AppMode mode, const Play& play, const PlayCopyOptions& options)
{
    // Changes memory at once, outside the write turns, and stores nothing; writeThrough does that.
    // Operations that are waiting notice the change through the list's stamp or its shared data.
    // False means that the book has no such play.
    EncodedList<Play>& plays = _book(mode).plays;
    const qsizetype index = plays.indexOfId(play.id);
    if (index < 0) {
        return false;
    }
    plays.replace(index, play.copyWith(options, m_clock));
    return true;
}

// The user's scope is taken now, before the write waits for its turn. The task is dropped, but
// QCoro lets a started coroutine run on, and _logFailure is the only place where its failure
// shows.
void PlaybookStore::writeThrough(AppMode mode)
{
    // Not waited for: the editor goes on while the list is written.
    _logFailure(savePlays(scope(), mode), QString(PlaybookKeys::of(mode).plays.saveError));
}

QCoro::Task<std::optional<QString>> PlaybookStore::duplicate(AppMode mode, QString playId)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return std::nullopt;
    }
    // Filled by the plan through a reference, which stays valid because the plan runs while this
    // coroutine waits for _operate. The change function takes its own copy instead, as it may run
    // on another thread and more than once.
    std::optional<Play> copy;
    Plan plan = [this, mode, playId, &copy](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        const qsizetype index = book.plays.indexOfId(playId);
        if (index < 0) {
            return std::nullopt;
        }
        const LocalDateTime now = _now();
        const Play& source = book.plays.at(index);
        // "Slant" gives "Slant (Copy)", and a copy of that gives "Slant (Copy) (Copy)". Both dates
        // use the one time read above, so they are equal.
        copy = source.copyWith(
            {.id = m_uuids.newUuid(), .name = source.name + u" (Copy)"_s, .createdAt = now, .updatedAt = now}, m_clock);
        QList<Stored> written;
        // The folder list is written only when the folder named by the play exists, because only
        // then is the copy added to it.
        if (copy->groupId && book.groups.indexOfId(*copy->groupId) >= 0) {
            written.append({.mode = mode, .value = StoredValue::groups});
        }
        written.append({.mode = mode, .value = StoredValue::plays});
        return Planned{written, [mode, made = *copy](Library& target) {
                           Playbook& changed = target.of(mode);
                           changed.plays.append(made);
                           const qsizetype groupIndex = made.groupId ? changed.groups.indexOfId(*made.groupId) : -1;
                           if (groupIndex >= 0) {
                               changed.groups.mutableAt(groupIndex).playIds.append(made.id);
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    // `copy` may be filled even when the change did not reach memory, for instance after a change
    // of user, so the answer depends on `applied`.
    if (!applied) {
        co_return std::nullopt;
    }
    // A copy of either mode reaches the cloud now, like any other new play; waiting for the next
    // merge would leave it on this device only until then.
    co_await _mirrorPlay(mode, *copy);
    if (_gone(self, scope)) {
        co_return std::nullopt;
    }
    _notify();
    co_return copy->id;
}

// ---- Folders ----

QCoro::Task<void> PlaybookStore::createGroup(AppMode mode, QString name)
{
    const UserScope scope = this->scope();
    // Made before the plan because its identifier is needed again for the mirror. Names are not
    // checked: two folders may have the same one and differ by identifier.
    const PlayGroup group(m_uuids.newUuid(), std::move(name), _now());
    Plan plan = [mode, group](const Library&) -> std::optional<Planned> {
        return Planned{_folderValues(mode, false),
                       [mode, group](Library& library) { library.of(mode).groups.append(group); }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        co_await _mirrorFolderChange(scope, mode, std::nullopt, group.id);
    }
}

QCoro::Task<void> PlaybookStore::renameGroup(AppMode mode, QString groupId, QString name)
{
    const UserScope scope = this->scope();
    Plan plan = [mode, groupId, name](const Library& library) -> std::optional<Planned> {
        // A folder that is gone by the time the turn comes declines the plan, so nothing is
        // written, mirrored or announced.
        if (library.of(mode).groups.indexOfId(groupId) < 0) {
            return std::nullopt;
        }
        return Planned{_folderValues(mode, false), [mode, groupId, name](Library& target) {
                           EncodedList<PlayGroup>& groups = target.of(mode).groups;
                           const qsizetype index = groups.indexOfId(groupId);
                           if (index >= 0) {
                               groups.mutableAt(index).name = name;
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        co_await _mirrorFolderChange(scope, mode, std::nullopt, groupId);
    }
}

QCoro::Task<void> PlaybookStore::addToGroup(AppMode mode, QString playId, QString groupId)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return;
    }
    std::optional<QString> changedPlayId;
    Plan plan = [mode, playId, groupId, &changedPlayId](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        const qsizetype groupIndex = book.groups.indexOfId(groupId);
        // A play already listed in the folder leaves everything as it is, the play's own groupId
        // included.
        if (groupIndex < 0 || book.groups.at(groupIndex).playIds.contains(playId)) {
            return std::nullopt;
        }
        // Only a play found in the book gets a groupId, and only then are the plays written and
        // the play mirrored. An identifier not in the book is still added to the folder's list.
        if (book.plays.indexOfId(playId) >= 0) {
            changedPlayId = playId;
        }
        return Planned{_folderValues(mode, changedPlayId.has_value()), [mode, playId, groupId](Library& target) {
                           Playbook& changed = target.of(mode);
                           const qsizetype listed = changed.groups.indexOfId(groupId);
                           if (listed >= 0 && !changed.groups.at(listed).playIds.contains(playId)) {
                               changed.groups.mutableAt(listed).playIds.append(playId);
                           }
                           const qsizetype playIndex = changed.plays.indexOfId(playId);
                           if (playIndex >= 0) {
                               changed.plays.mutableAt(playIndex).groupId = groupId;
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        co_await _mirrorFolderChange(scope, mode, changedPlayId, groupId);
    }
}

QCoro::Task<void> PlaybookStore::removeFromGroup(AppMode mode, QString playId, QString groupId)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return;
    }
    std::optional<QString> changedPlayId;
    Plan plan = [mode, playId, groupId, &changedPlayId](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        if (book.groups.indexOfId(groupId) < 0) {
            return std::nullopt;
        }
        const qsizetype playIndex = book.plays.indexOfId(playId);
        // A play can be listed in several folders while its groupId names the one it was last
        // added to. For a play listed in A and B with groupId B, removal from A shortens A's list,
        // leaves groupId alone and writes only the folders; removal from B also clears groupId and
        // writes the plays.
        if (playIndex >= 0 && book.plays.at(playIndex).groupId == groupId) {
            changedPlayId = playId;
        }
        return Planned{_folderValues(mode, changedPlayId.has_value()), [mode, playId, groupId](Library& target) {
                           Playbook& changed = target.of(mode);
                           const qsizetype listed = changed.groups.indexOfId(groupId);
                           if (listed >= 0 && changed.groups.at(listed).playIds.contains(playId)) {
                               changed.groups.mutableAt(listed).playIds.removeOne(playId);
                           }
                           const qsizetype index = changed.plays.indexOfId(playId);
                           if (index >= 0 && changed.plays.at(index).groupId == groupId) {
                               changed.plays.mutableAt(index).groupId.reset();
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        co_await _mirrorFolderChange(scope, mode, changedPlayId, groupId);
    }
}

QList<PlaybookStore::Stored> PlaybookStore::_folderValues(AppMode mode, bool withPlays)
{
    // The plays are included only when a play's groupId changes, which spares creating and
    // renaming a folder the write of the long list.
    QList<Stored> written;
    if (withPlays) {
        written.append({.mode = mode, .value = StoredValue::plays});
    }
    written.append({.mode = mode, .value = StoredValue::groups});
    return written;
}

QCoro::Task<void> PlaybookStore::_mirrorFolderChange(UserScope scope, AppMode mode, std::optional<QString> changedPlayId,
                                                     QString groupId)
{
    QPointer<PlaybookStore> self(this);
    // Read from memory after the change, so the mirror gets the play and the folder as they are
    // now and not as the plan saw them.
    const Playbook& book = playbook(mode);
    const qsizetype playIndex = changedPlayId ? book.plays.indexOfId(*changedPlayId) : -1;
    const qsizetype groupIndex = book.groups.indexOfId(groupId);
    // Copied before the first wait: while the play is being mirrored the folders may change, and
    // the index might then point to another folder or past the end.
    const std::optional<PlayGroup> group = groupIndex >= 0 ? std::optional(book.groups.at(groupIndex)) : std::nullopt;
    if (playIndex >= 0) {
        co_await _mirrorPlay(mode, book.plays.at(playIndex));
        if (_gone(self, scope)) {
            co_return;
        }
    }
    if (group) {
        co_await _mirrorGroup(mode, *group);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    // Comes after the mirror's writes, so the view hears of the change only when those are done; a
    // mirror that throws skips it.
    _notify();
}

// ---- Default formations and defense templates ----

QCoro::Task<void> PlaybookStore::setDefaultFormation(AppMode mode, std::optional<QString> formationId)
{
    // No identifier clears the default. One that names no formation in the book is accepted here
    // and dropped by _loadDefaultFormation at a later load.
    Plan plan = [mode, formationId](const Library&) -> std::optional<Planned> {
        return Planned{_only(mode, StoredValue::defaultFormation),
                       [mode, formationId](Library& library) { library.of(mode).defaultFormationId = formationId; }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
}

QCoro::Task<void> PlaybookStore::saveDefenseTemplate(AppMode mode, QString name, QList<DefenseShape> shapes)
{
    // A template without shapes is not saved, and neither a write nor a notification follows.
    if (shapes.isEmpty()) {
        co_return;
    }
    const DefenseTemplate saved(m_uuids.newUuid(), std::move(name), std::move(shapes), _now());
    Plan plan = [mode, saved](const Library&) -> std::optional<Planned> {
        return Planned{_only(mode, StoredValue::defenseTemplates),
                       [mode, saved](Library& library) { library.of(mode).defenseTemplates.append(saved); }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
}

// ---- Trash ----

QCoro::Task<void> PlaybookStore::movePlayToTrash(AppMode mode, QString playId, DeletedItemType type)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return;
    }
    Plan plan = [this, mode, playId, type](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        const qsizetype index = book.plays.indexOfId(playId);
        if (index < 0) {
            return std::nullopt;
        }
        // The entry has an identifier of its own and holds the whole play, so the play can be
        // restored from the trash alone. It is made in the plan because the change may run twice
        // and both runs must add the same entry.
        const DeletedItem entry{.id = m_uuids.newUuid(), .type = type, .deletedAt = _now(), .play = book.plays.at(index)};
        // A defense is never listed in a folder.
        const bool leaveFolders = type != DeletedItemType::defense;
        QList<Stored> written = _only(mode, StoredValue::plays);
        if (leaveFolders) {
            written.append({.mode = mode, .value = StoredValue::groups});
        }
        written.append({.mode = mode, .value = StoredValue::trash});
        return Planned{written, [mode, playId, entry, leaveFolders](Library& target) {
                           Playbook& changed = target.of(mode);
                           changed.trash.append(entry);
                           changed.plays.removeIf([&](const Play& play) { return play.id == playId; });
                           // Goes through all folders, as a play can be listed in more than one.
                           // mutableAt is called only for those that list the play, which leaves
                           // the others untouched.
                           for (qsizetype i = 0; leaveFolders && i < changed.groups.size(); ++i) {
                               if (changed.groups.at(i).playIds.contains(playId)) {
                                   changed.groups.mutableAt(i).playIds.removeOne(playId);
                               }
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (!applied) {
        co_return;
    }
    co_await _mirrorPlayDeletion(mode, playId);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlaybookStore::moveFolderToTrash(AppMode mode, QString groupId)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    Plan plan = [this, mode, groupId](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        const qsizetype index = book.groups.indexOfId(groupId);
        if (index < 0) {
            return std::nullopt;
        }
        const DeletedItem entry{
            .id = m_uuids.newUuid(), .type = DeletedItemType::folder, .deletedAt = _now(), .folder = book.groups.at(index)};
        // The plays of the folder stay in the book and keep their groupId, so their list is not
        // written. If the folder is restored under the same identifier, those plays refer to it
        // again.
        QList<Stored> written = _only(mode, StoredValue::groups);
        written.append({.mode = mode, .value = StoredValue::trash});
        return Planned{written, [mode, groupId, entry](Library& target) {
                           Playbook& changed = target.of(mode);
                           changed.trash.append(entry);
                           changed.groups.removeIf([&](const PlayGroup& group) { return group.id == groupId; });
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (!applied) {
        co_return;
    }
    co_await _mirrorGroupDeletion(mode, groupId);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<recently_deleted::RestoreOutcome> PlaybookStore::restoreDeletedItem(AppMode mode, QString entryId)
{
    QPointer<PlaybookStore> self(this);
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(mode);
    if (!self) {
        co_return recently_deleted::RestoreOutcome::notFound;
    }
    using recently_deleted::RestoreOutcome;
    using recently_deleted::RestoreTarget;
    // Stays as it is when the plan does not run or does not find the entry; the plan sets the
    // other outcomes through the reference.
    RestoreOutcome outcome = RestoreOutcome::notFound;
    Plan plan = [this, mode, entryId, &outcome](const Library& library) -> std::optional<Planned> {
        const Playbook& book = library.of(mode);
        const qsizetype index = book.trash.indexOfId(entryId);
        if (index < 0) {
            return std::nullopt;
        }
        const DeletedItem& entry = book.trash.at(index);
        LibraryChange putBack;
        QList<Stored> written;
        // The answer decides which optional part of the entry is read below, so each case relies
        // on that part being set. The parts are copied into the change, which must not refer to
        // the library the plan was shown.
        switch (recently_deleted::restoreTarget(entry)) {
        case RestoreTarget::plays:
            written.append({.mode = mode, .value = StoredValue::plays});
            putBack = [mode, play = *entry.play](Library& target) {
                EncodedList<Play>& plays = target.of(mode).plays;
                // A play comes back under its old identifier. If the book has a play with it
                // again, that one is replaced and not doubled.
                const qsizetype inBook = plays.indexOfId(play.id);
                if (inBook >= 0) {
                    plays.replace(inBook, play);
                } else {
                    plays.append(play);
                }
            };
            break;
        case RestoreTarget::folders:
            written.append({.mode = mode, .value = StoredValue::groups});
            // A folder is handled differently from a play: when its identifier is in use again, it
            // comes back under a new one beside the existing folder. Defense templates follow the
            // same rule.
            putBack = [mode, folder = _withFreeId(*entry.folder, book.groups)](Library& target) {
                target.of(mode).groups.append(folder);
            };
            break;
        case RestoreTarget::defenseTemplates:
            written.append({.mode = mode, .value = StoredValue::defenseTemplates});
            putBack = [mode, saved = _withFreeId(*entry.defenseTemplate, book.defenseTemplates)](Library& target) {
                target.of(mode).defenseTemplates.append(saved);
            };
            break;
        case RestoreTarget::none:
            // The plan declines, so the entry stays in the trash.
            outcome = RestoreOutcome::nothingToRestore;
            return std::nullopt;
        }
        outcome = RestoreOutcome::restored;
        written.append({.mode = mode, .value = StoredValue::trash});
        return Planned{written, [mode, entryId, putBack](Library& target) {
                           // Putting the item back and removing its entry are one change with one
                           // write, so memory never shows the item in both places or in neither.
                           putBack(target);
                           target.of(mode).trash.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
                       }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
    co_return outcome;
}

QCoro::Task<void> PlaybookStore::permanentlyDeleteItem(AppMode mode, QString entryId)
{
    Plan plan = [mode, entryId](const Library& library) -> std::optional<Planned> {
        if (library.of(mode).trash.indexOfId(entryId) < 0) {
            return std::nullopt;
        }
        return Planned{_only(mode, StoredValue::trash), [mode, entryId](Library& target) {
                           target.of(mode).trash.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
                       }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
}

QCoro::Task<void> PlaybookStore::emptyTrash(AppMode mode)
{
    // Does not look at the trash first: one that is already empty is written and announced again.
    Plan plan = [mode](const Library&) -> std::optional<Planned> {
        return Planned{_only(mode, StoredValue::trash), [mode](Library& library) { library.of(mode).trash.clear(); }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
}

QCoro::Task<void> PlaybookStore::cleanupExpiredItems()
{
    // Concerns the flag trash only. The time is read once, so all entries are judged by the same
    // moment, and the plan goes on even when none has expired, since _loadTrash counts on the
    // notification.
    Plan plan = [now = _now()](const Library&) -> std::optional<Planned> {
        return Planned{_only(AppMode::flag, StoredValue::trash), [now](Library& library) {
                           library.flag.trash.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
                       }};
    };
    const bool applied = co_await _operate(scope(), std::move(plan));
    if (applied) {
        _notify();
    }
}

// ---- Tag order ----

QCoro::Task<void> PlaybookStore::_loadTagOrderCache(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    std::optional<PlaybookPreferences::StoredList<PlayTag>> loaded =
        co_await m_preferences->readStoredList<PlayTag>(scope, PlaybookKeys::kTagOrder, false);
    // With nothing to take, the order in memory is left as it is.
    if (_gone(self, scope) || !loaded) {
        co_return;
    }
    m_library.tagOrder.assign(std::move(loaded->items), std::move(loaded->texts));
    _notify();
}

QCoro::Task<void> PlaybookStore::_loadTagOrder(UserScope scope)
{
    // Without a user identifier the tag order is neither read nor gathered from the plays.
    if (!scope.uid) {
        co_return;
    }
    QPointer<PlaybookStore> self(this);
    // The stored order comes first so that it can be shown before the mirror answers. A failure
    // here is logged and does not stop the steps after it.
    co_await _logFailure(_loadTagOrderCache(scope), u"[PlayProvider] Error reading tagOrder cache: "_s);
    if (_gone(self, scope)) {
        co_return;
    }
    if (m_mirror) {
        co_await _logFailure(m_mirror->syncTagOrder(scope), u"[PlayProvider] Error loading tagOrder from Firestore: "_s);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    // Has to come last: it fills the order from the plays only when the steps before it have left
    // it empty, and it needs the plays of both modes to be loaded.
    _maybeSeedTagOrder();
}

void PlaybookStore::_maybeSeedTagOrder()
{
    if (!m_library.tagOrder.isEmpty()) {
        return;
    }
    QList<PlayTag> seen;
    QSet<QString> names;
    for (const AppMode mode : kModes) {
        for (const Play& play : playbook(mode).plays.items()) {
            for (const PlayTag& tag : play.tags) {
                // The first tag met with a name is kept, with flag plays looked at before tackle
                // plays, so each name appears once.
                if (!names.contains(tag.name)) {
                    names.insert(tag.name);
                    seen.append(tag);
                }
            }
        }
    }
    if (seen.isEmpty()) {
        return;
    }
    // QString orders by UTF-16 code units: capitals before lower case.
    std::stable_sort(seen.begin(), seen.end(), [](const PlayTag& a, const PlayTag& b) { return a.name < b.name; });
    // Tags named blue, Zone and Red end up as Red, Zone, blue. Memory takes the order at once and
    // the write follows, the reverse of what _operate does.
    m_library.tagOrder.assign(std::move(seen));
    _notify();
    // Not waited for; it logs its own failures.
    _saveTagOrder(scope());
}

QCoro::Task<void> PlaybookStore::_saveTagOrder(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    // A failed local write is logged inside, so the order is still sent to the mirror afterwards.
    co_await persistTagOrder(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _mirrorTagOrder(scope);
}

QCoro::Task<void> PlaybookStore::_mirrorTagOrder(UserScope scope)
{
    if (m_mirror) {
        // The failure is logged and not thrown, so a tag change that is stored and shown does not
        // count as failed because the cloud could not be reached.
        co_await _logFailure(m_mirror->saveTagOrder(scope), u"[PlayProvider] Error saving tagOrder to Firestore: "_s);
    }
}

QCoro::Task<void> PlaybookStore::reorderTags(int oldIndex, int newIndex)
{
    const UserScope scope = this->scope();
    Plan plan = [oldIndex, newIndex](const Library& library) -> std::optional<Planned> {
        QList<PlayTag> order = library.tagOrder.items();
        const qsizetype count = order.size();
        // `newIndex` may equal the count, meaning after the last tag, while `oldIndex` has to name
        // an existing one.
        if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) {
            return std::nullopt;
        }
        const PlayTag moved = order.takeAt(oldIndex);
        // `newIndex` counts positions from before the tag was taken out, so a move towards the end
        // goes one back. In A, B, C, D, moving 0 to 3 leaves B, C, D and inserts at 2, giving B,
        // C, A, D; moving 3 to 1 inserts at 1, giving A, D, B, C.
        order.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
        return Planned{_only(AppMode::flag, StoredValue::tagOrder),
                       [order](Library& target) { target.tagOrder.assign(order); }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        _notify();
        co_await _mirrorTagOrder(scope);
    }
}

QCoro::Task<void> PlaybookStore::appendToTagOrder(PlayTag tag)
{
    const UserScope scope = this->scope();
    Plan plan = [tag](const Library& library) -> std::optional<Planned> {
        const QList<PlayTag>& order = library.tagOrder.items();
        // A name can be listed once, compared exactly. A tag with a known name is declined even if
        // it differs in other ways.
        if (std::any_of(order.cbegin(), order.cend(), [&](const PlayTag& listed) { return listed.name == tag.name; })) {
            return std::nullopt;
        }
        return Planned{_only(AppMode::flag, StoredValue::tagOrder),
                       [tag](Library& target) { target.tagOrder.append(tag); }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (applied) {
        _notify();
        co_await _mirrorTagOrder(scope);
    }
}

QCoro::Task<void> PlaybookStore::deleteTag(QString name, std::function<void()> onApplied)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    // Not from a list still being read: its write would store only the part read so far.
    co_await _playsLoaded(AppMode::flag);
    // Both modes are waited for, because deleting a tag rewrites the plays of both.
    co_await _playsLoaded(AppMode::tackle);
    if (!self) {
        co_return;
    }
    // Every play that loses the tag, re-dated with one and the same time, remembered for its cloud
    // write.
    std::array<QList<Play>, kModes.size()> changed;
    Plan plan = [this, name, &changed](const Library& library) -> std::optional<Planned> {
        const QList<PlayTag>& order = library.tagOrder.items();
        // The tag order decides: a name missing from it changes nothing, even if some play still
        // carries such a tag.
        if (std::none_of(order.cbegin(), order.cend(), [&](const PlayTag& tag) { return tag.name == name; })) {
            return std::nullopt;
        }
        const LocalDateTime updatedAt = _now();
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            for (const Play& play : library.of(kModes[m]).plays.items()) {
                if (!hasTagNamed(play, name)) {
                    continue;
                }
                QList<PlayTag> kept;
                for (const PlayTag& tag : play.tags) {
                    if (tag.name != name) {
                        kept.append(tag);
                    }
                }
                changed[m].append(play.copyWith({.tags = std::move(kept), .updatedAt = updatedAt}, m_clock));
            }
        }
        QList<Stored> written = _only(AppMode::flag, StoredValue::tagOrder);
        // Both lists of plays are named whether or not one of their plays carried the tag.
        written.append({.mode = AppMode::flag, .value = StoredValue::plays});
        written.append({.mode = AppMode::tackle, .value = StoredValue::plays});
        // The change gets its own copy of the plays, as it may run on the changes thread, while
        // `changed` stays here for the mirror.
        return Planned{written, [name, replaced = changed](Library& target) {
                           const QList<PlayTag>& tags = target.tagOrder.items();
                           const auto listed = std::find_if(tags.cbegin(), tags.cend(),
                                                            [&](const PlayTag& tag) { return tag.name == name; });
                           if (listed != tags.cend()) {
                               target.tagOrder.removeAt(listed - tags.cbegin());
                           }
                           for (std::size_t m = 0; m < kModes.size(); ++m) {
                               EncodedList<Play>& plays = target.of(kModes[m]).plays;
                               for (const Play& play : replaced[m]) {
                                   // Looked up by identifier, so a play removed from the book in
                                   // the meantime is not brought back.
                                   const qsizetype index = plays.indexOfId(play.id);
                                   if (index >= 0) {
                                       plays.replace(index, play);
                                   }
                               }
                           }
                       }};
    };
    const bool applied = co_await _operate(scope, std::move(plan));
    if (!applied) {
        co_return;
    }
    // Called once the deletion is stored and in memory but before the notification, so the caller
    // can adjust its own state before the view reacts. It is not called when the tag was not
    // found.
    if (onApplied) {
        onApplied();
    }
    _notify();

    co_await _mirrorTagOrder(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    // One play at a time, with the user checked after each: a change of user ends the rest, and so
    // does an exception from the mirror, which reaches the caller.
    for (std::size_t m = 0; m < kModes.size(); ++m) {
        for (const Play& play : changed[m]) {
            co_await _mirrorPlay(kModes[m], play);
            if (_gone(self, scope)) {
                co_return;
            }
        }
    }
}
