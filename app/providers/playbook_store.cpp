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

using namespace Qt::StringLiterals;
using platform::logLine;
using platform::PreferenceValue;

namespace {

constexpr std::array kModes{AppMode::flag, AppMode::tackle};

// Errors here may come from the cloud (the tag order lives in the user document): the log gets
// them with any e-mail address masked.
bool hasTagNamed(const Play& play, const QString& name)
{
    return std::any_of(play.tags.cbegin(), play.tags.cend(), [&](const PlayTag& tag) { return tag.name == name; });
}

} // namespace

PlaybookStore::PlaybookStore(platform::PreferencesStore& preferences, platform::Clock& clock,
                             platform::UuidSource& uuids, PlaybookNotifier notify, QObject* parent)
    : QObject(parent), m_preferences(new PlaybookPreferences(preferences, clock, this)), m_clock(clock), m_uuids(uuids),
      m_notify(std::move(notify))
{
}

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
    return m_preferences->scope();
}

bool PlaybookStore::isCurrent(const UserScope& scope) const
{
    return m_preferences->isCurrent(scope);
}

bool PlaybookStore::setUser(std::optional<QString> uid)
{
    return m_preferences->setUser(std::move(uid));
}

void PlaybookStore::clear()
{
    m_flag.clear();
    m_tackle.clear();
    m_tagOrder.clear();
    m_preferences->forgetUnreadable();
}

QStringList PlaybookStore::userScopedKeys(const QString& uid)
{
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
    try {
        co_await std::move(step);
    } catch (const std::exception& error) {
        logLine(errorPrefix + cloud_error_text::loggable(error));
        co_return false;
    }
    co_return true;
}

template <typename T>
QCoro::Task<void> PlaybookStore::_saveList(const UserScope& scope, QLatin1StringView baseKey, const EncodedList<T>& list)
{
    // Not a coroutine: the list is encoded now, as it is when the write is asked for. A stale scope
    // writes nothing (and logs that it did not).
    QString text = isCurrent(scope) ? list.encode() : QString();
    return m_preferences->writeText(scope, baseKey, std::move(text));
}

template <typename T>
T PlaybookStore::_withFreeId(T item, const EncodedList<T>& items) const
{
    if (items.indexOfId(item.id) >= 0) {
        item.id = m_uuids.newUuid();
    }
    return item;
}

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
    std::optional<QList<T>> loaded = co_await m_preferences->readList<T>(scope, baseKey, true);
    if (_gone(self, scope) || !loaded) {
        co_return false;
    }
    (_book(mode).*list).assign(std::move(*loaded));
    co_return true;
}

template <typename T>
QCoro::Task<void> PlaybookStore::_loadAndNotify(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                                QLatin1StringView baseKey)
{
    QPointer<PlaybookStore> self(this);
    const bool loaded = co_await _loadInto(scope, mode, list, baseKey);
    if (loaded && self) {
        _notify();
    }
}

QCoro::Task<void> PlaybookStore::loadAll(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    for (const AppMode mode : kModes) {
        co_await _loadPlaybook(scope, mode);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _loadTagOrder(scope);
}

QCoro::Task<void> PlaybookStore::_loadPlaybook(UserScope scope, AppMode mode)
{
    QPointer<PlaybookStore> self(this);
    const PlaybookKeys& keys = PlaybookKeys::of(mode);
    const bool playsLoaded = co_await _logFailure(_loadAndNotify(scope, mode, &Playbook::plays, keys.plays.key),
                                                  QString(keys.plays.loadError));
    if (_gone(self, scope)) {
        co_return;
    }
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
            const QString* text = std::get_if<QString>(&*value);
            if (!text) {
                throw PlayStoreError(
                    u"The stored \"%1\" is not text"_s.arg(PlaybookPreferences::scopedKey(scope, stored.key)));
            }
            id = *text;
        }
        Playbook& book = _book(mode);
        book.defaultFormationId = id;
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
        const bool loaded = co_await _loadInto(scope, mode, &Playbook::trash, stored.key);
        if (!loaded || _gone(self, scope)) {
            co_return;
        }
        if (mode == AppMode::flag) {
            co_await cleanupExpiredItems();
        } else {
            // The tackle trash is never shown: expired entries leave memory only, and the stored
            // list keeps them until the next save.
            const LocalDateTime now = _now();
            EncodedList<DeletedItem>& trash = _book(mode).trash;
            trash.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
            if (!trash.isEmpty()) {
                _notify();
            }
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
    m_loadRun = std::make_shared<QPromise<void>>();
    m_loadRun->start();
    return m_loadRun;
}

void PlaybookStore::endLoadRun(const std::shared_ptr<QPromise<void>>& run)
{
    run->finish();
    if (m_loadRun == run) {
        m_loadRun.reset();
    }
}

QCoro::Task<void> PlaybookStore::waitForLoads()
{
    QPointer<PlaybookStore> self(this);
    while (self && m_loadRun) {
        QFuture<void> finished = m_loadRun->future();
        co_await finished;
    }
}

// ---- Whole-list writes ----

QCoro::Task<void> PlaybookStore::savePlays(UserScope scope, AppMode mode)
{
    return _saveList(scope, PlaybookKeys::of(mode).plays.key, _book(mode).plays);
}

QCoro::Task<void> PlaybookStore::saveGroups(UserScope scope, AppMode mode)
{
    return _saveList(scope, PlaybookKeys::of(mode).groups.key, _book(mode).groups);
}

QCoro::Task<void> PlaybookStore::_saveDefenseTemplates(UserScope scope, AppMode mode)
{
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).defenseTemplates;
    co_await _logFailure(_saveList(scope, stored.key, _book(mode).defenseTemplates), QString(stored.saveError));
}

QCoro::Task<void> PlaybookStore::_saveTrash(UserScope scope, AppMode mode)
{
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).trash;
    co_await _logFailure(_saveList(scope, stored.key, _book(mode).trash), QString(stored.saveError));
}

QCoro::Task<void> PlaybookStore::_saveDefaultFormation(UserScope scope, AppMode mode)
{
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).defaultFormationId;
    const std::optional<QString> id = _book(mode).defaultFormationId;
    try {
        if (id) {
            co_await m_preferences->writeText(scope, stored.key, *id);
        } else {
            co_await m_preferences->remove(scope, stored.key);
        }
    } catch (const std::exception& error) {
        logLine(QString(stored.saveError) + cloud_error_text::loggable(error));
        throw;
    }
}

QCoro::Task<void> PlaybookStore::_saveTrashChange(UserScope scope, AppMode mode)
{
    QPointer<PlaybookStore> self(this);
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).trash;
    std::exception_ptr failure;
    try {
        co_await _saveList(scope, stored.key, _book(mode).trash);
    } catch (const std::exception& error) {
        logLine(QString(stored.saveError) + cloud_error_text::loggable(error));
        failure = std::current_exception();
    }
    if (!_gone(self, scope)) {
        _notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PlaybookStore::persistTagOrder(UserScope scope)
{
    co_await _logFailure(_saveList(scope, PlaybookKeys::kTagOrder, m_tagOrder),
                         u"[PlayProvider] Error saving tagOrder cache: "_s);
}

// ---- Plays ----

void PlaybookStore::putCopy(AppMode mode, const Play& play)
{
    EncodedList<Play>& plays = _book(mode).plays;
    const qsizetype index = plays.indexOfId(play.id);
    if (index >= 0) {
        plays.replace(index, play.copyWith({}, m_clock));
    } else {
        plays.append(play.copyWith({}, m_clock));
    }
}

bool PlaybookStore::replaceStoredCopy(AppMode mode, const Play& play, const PlayCopyOptions& options)
{
    EncodedList<Play>& plays = _book(mode).plays;
    const qsizetype index = plays.indexOfId(play.id);
    if (index < 0) {
        return false;
    }
    plays.replace(index, play.copyWith(options, m_clock));
    return true;
}

void PlaybookStore::writeThrough(AppMode mode)
{
    // Not waited for: the editor goes on while the list is written.
    _logFailure(savePlays(scope(), mode), QString(PlaybookKeys::of(mode).plays.saveError));
}

QCoro::Task<std::optional<QString>> PlaybookStore::duplicate(AppMode mode, QString playId)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    Playbook& book = _book(mode);
    const qsizetype index = book.plays.indexOfId(playId);
    if (index < 0) {
        co_return std::nullopt;
    }
    const LocalDateTime now = _now();
    const Play& source = book.plays.at(index);
    const Play copy =
        source.copyWith({.id = m_uuids.newUuid(), .name = source.name + u" (Copy)"_s, .createdAt = now, .updatedAt = now},
                        m_clock);
    book.plays.append(copy);
    const qsizetype groupIndex = copy.groupId ? book.groups.indexOfId(*copy.groupId) : -1;
    if (groupIndex >= 0) {
        book.groups.mutableAt(groupIndex).playIds.append(copy.id);
        co_await saveGroups(scope, mode);
        if (_gone(self, scope)) {
            co_return std::nullopt;
        }
    }
    co_await savePlays(scope, mode);
    if (_gone(self, scope)) {
        co_return std::nullopt;
    }
    // A copy of either mode reaches the cloud now, like any other new play; waiting for the next
    // merge would leave it on this device only until then.
    co_await _mirrorPlay(mode, copy);
    if (_gone(self, scope)) {
        co_return std::nullopt;
    }
    _notify();
    co_return copy.id;
}

// ---- Folders ----

QCoro::Task<void> PlaybookStore::createGroup(AppMode mode, QString name)
{
    const PlayGroup group(m_uuids.newUuid(), std::move(name), _now());
    _book(mode).groups.append(group);
    co_await _saveFolderChange(scope(), mode, std::nullopt, group);
}

QCoro::Task<void> PlaybookStore::renameGroup(AppMode mode, QString groupId, QString name)
{
    EncodedList<PlayGroup>& groups = _book(mode).groups;
    const qsizetype index = groups.indexOfId(groupId);
    if (index < 0) {
        co_return;
    }
    groups.mutableAt(index).name = std::move(name);
    co_await _saveFolderChange(scope(), mode, std::nullopt, groups.at(index));
}

QCoro::Task<void> PlaybookStore::addToGroup(AppMode mode, QString playId, QString groupId)
{
    Playbook& book = _book(mode);
    const qsizetype groupIndex = book.groups.indexOfId(groupId);
    if (groupIndex < 0 || book.groups.at(groupIndex).playIds.contains(playId)) {
        co_return;
    }
    book.groups.mutableAt(groupIndex).playIds.append(playId);
    std::optional<Play> changedPlay;
    const qsizetype playIndex = book.plays.indexOfId(playId);
    if (playIndex >= 0) {
        book.plays.mutableAt(playIndex).groupId = groupId;
        changedPlay = book.plays.at(playIndex);
    }
    co_await _saveFolderChange(scope(), mode, std::move(changedPlay), book.groups.at(groupIndex));
}

QCoro::Task<void> PlaybookStore::removeFromGroup(AppMode mode, QString playId, QString groupId)
{
    Playbook& book = _book(mode);
    const qsizetype groupIndex = book.groups.indexOfId(groupId);
    if (groupIndex < 0) {
        co_return;
    }
    if (book.groups.at(groupIndex).playIds.contains(playId)) {
        book.groups.mutableAt(groupIndex).playIds.removeOne(playId);
    }
    std::optional<Play> changedPlay;
    const qsizetype playIndex = book.plays.indexOfId(playId);
    if (playIndex >= 0 && book.plays.at(playIndex).groupId == groupId) {
        book.plays.mutableAt(playIndex).groupId.reset();
        changedPlay = book.plays.at(playIndex);
    }
    co_await _saveFolderChange(scope(), mode, std::move(changedPlay), book.groups.at(groupIndex));
}

QCoro::Task<void> PlaybookStore::_saveFolderChange(UserScope scope, AppMode mode, std::optional<Play> changedPlay,
                                                   PlayGroup group)
{
    QPointer<PlaybookStore> self(this);
    if (changedPlay) {
        co_await savePlays(scope, mode);
        if (_gone(self, scope)) {
            co_return;
        }
        co_await _mirrorPlay(mode, std::move(*changedPlay));
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await saveGroups(scope, mode);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _mirrorGroup(mode, std::move(group));
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

// ---- Default formations and defense templates ----

QCoro::Task<void> PlaybookStore::setDefaultFormation(AppMode mode, std::optional<QString> formationId)
{
    const UserScope scope = this->scope();
    _book(mode).defaultFormationId = std::move(formationId);
    _notify();
    co_await _saveDefaultFormation(scope, mode);
}

QCoro::Task<void> PlaybookStore::saveDefenseTemplate(AppMode mode, QString name, QList<DefenseShape> shapes)
{
    if (shapes.isEmpty()) {
        co_return;
    }
    const UserScope scope = this->scope();
    const DefenseTemplate saved(m_uuids.newUuid(), std::move(name), std::move(shapes), _now());
    _book(mode).defenseTemplates.append(saved);
    _notify();
    const PlaybookKeys::Value& stored = PlaybookKeys::of(mode).defenseTemplates;
    QPointer<PlaybookStore> self(this);
    std::exception_ptr failure;
    try {
        co_await _saveList(scope, stored.key, _book(mode).defenseTemplates);
    } catch (const std::exception& error) {
        logLine(QString(stored.saveError) + cloud_error_text::loggable(error));
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was stored: the template leaves the list again, so that the list shows what is kept.
        if (!_gone(self, scope)
            && _book(mode).defenseTemplates.removeIf([&saved](const DefenseTemplate& item) { return item.id == saved.id; }) > 0) {
            _notify();
        }
        std::rethrow_exception(failure);
    }
}

// ---- Trash ----

QCoro::Task<void> PlaybookStore::movePlayToTrash(AppMode mode, QString playId, DeletedItemType type)
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    Playbook& book = _book(mode);
    const qsizetype index = book.plays.indexOfId(playId);
    if (index < 0) {
        co_return;
    }
    book.trash.append(
        DeletedItem{.id = m_uuids.newUuid(), .type = type, .deletedAt = _now(), .play = book.plays.at(index)});
    book.plays.removeIf([&](const Play& play) { return play.id == playId; });
    // A defense is never listed in a folder.
    const bool leaveFolders = type != DeletedItemType::defense;
    if (leaveFolders) {
        for (qsizetype i = 0; i < book.groups.size(); ++i) {
            if (book.groups.at(i).playIds.contains(playId)) {
                book.groups.mutableAt(i).playIds.removeOne(playId);
            }
        }
    }
    co_await savePlays(scope, mode);
    if (_gone(self, scope)) {
        co_return;
    }
    if (leaveFolders) {
        co_await saveGroups(scope, mode);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    co_await _saveTrash(scope, mode);
    if (_gone(self, scope)) {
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
    Playbook& book = _book(mode);
    const qsizetype index = book.groups.indexOfId(groupId);
    if (index < 0) {
        co_return;
    }
    book.trash.append(DeletedItem{
        .id = m_uuids.newUuid(), .type = DeletedItemType::folder, .deletedAt = _now(), .folder = book.groups.at(index)});
    book.groups.removeIf([&](const PlayGroup& group) { return group.id == groupId; });
    co_await saveGroups(scope, mode);
    if (_gone(self, scope)) {
        co_return;
    }
    co_await _saveTrash(scope, mode);
    if (_gone(self, scope)) {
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
    using recently_deleted::RestoreOutcome;
    using recently_deleted::RestoreTarget;
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    Playbook& book = _book(mode);
    const qsizetype index = book.trash.indexOfId(entryId);
    if (index < 0) {
        co_return RestoreOutcome::notFound;
    }
    DeletedItem entry = book.trash.at(index);
    switch (recently_deleted::restoreTarget(entry)) {
    case RestoreTarget::plays: {
        const qsizetype inBook = book.plays.indexOfId(entry.play->id);
        if (inBook >= 0) {
            book.plays.replace(inBook, std::move(*entry.play));
        } else {
            book.plays.append(std::move(*entry.play));
        }
        co_await savePlays(scope, mode);
        break;
    }
    case RestoreTarget::folders:
        book.groups.append(_withFreeId(std::move(*entry.folder), book.groups));
        co_await saveGroups(scope, mode);
        break;
    case RestoreTarget::defenseTemplates:
        book.defenseTemplates.append(_withFreeId(std::move(*entry.defenseTemplate), book.defenseTemplates));
        co_await _saveDefenseTemplates(scope, mode);
        break;
    case RestoreTarget::none:
        co_return RestoreOutcome::nothingToRestore;
    }
    if (_gone(self, scope)) {
        co_return RestoreOutcome::restored;
    }
    _book(mode).trash.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
    co_await _saveTrash(scope, mode);
    if (_gone(self, scope)) {
        co_return RestoreOutcome::restored;
    }
    _notify();
    co_return RestoreOutcome::restored;
}

QCoro::Task<void> PlaybookStore::permanentlyDeleteItem(AppMode mode, QString entryId)
{
    const UserScope scope = this->scope();
    _book(mode).trash.removeIf([&](const DeletedItem& item) { return item.id == entryId; });
    co_await _saveTrashChange(scope, mode);
}

QCoro::Task<void> PlaybookStore::emptyTrash(AppMode mode)
{
    const UserScope scope = this->scope();
    _book(mode).trash.clear();
    co_await _saveTrashChange(scope, mode);
}

QCoro::Task<void> PlaybookStore::cleanupExpiredItems()
{
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    const LocalDateTime now = _now();
    m_flag.trash.removeIf([&](const DeletedItem& item) { return item.isExpired(now); });
    co_await _saveTrash(scope, AppMode::flag);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

// ---- Tag order ----

QCoro::Task<void> PlaybookStore::_loadTagOrderCache(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    std::optional<QList<PlayTag>> loaded =
        co_await m_preferences->readList<PlayTag>(scope, PlaybookKeys::kTagOrder, false);
    if (_gone(self, scope) || !loaded) {
        co_return;
    }
    m_tagOrder.assign(std::move(*loaded));
    _notify();
}

QCoro::Task<void> PlaybookStore::_loadTagOrder(UserScope scope)
{
    if (!scope.uid) {
        co_return;
    }
    QPointer<PlaybookStore> self(this);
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
    _maybeSeedTagOrder();
}

void PlaybookStore::_maybeSeedTagOrder()
{
    if (!m_tagOrder.isEmpty()) {
        return;
    }
    QList<PlayTag> seen;
    QSet<QString> names;
    for (const AppMode mode : kModes) {
        for (const Play& play : playbook(mode).plays.items()) {
            for (const PlayTag& tag : play.tags) {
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
    m_tagOrder.assign(std::move(seen));
    _notify();
    // Not waited for; it logs its own failures.
    _saveTagOrder(scope());
}

QCoro::Task<void> PlaybookStore::_saveTagOrder(UserScope scope)
{
    QPointer<PlaybookStore> self(this);
    co_await persistTagOrder(scope);
    if (_gone(self, scope) || !m_mirror) {
        co_return;
    }
    co_await _logFailure(m_mirror->saveTagOrder(scope), u"[PlayProvider] Error saving tagOrder to Firestore: "_s);
}

QCoro::Task<void> PlaybookStore::reorderTags(int oldIndex, int newIndex)
{
    const qsizetype count = m_tagOrder.size();
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) {
        co_return;
    }
    const UserScope scope = this->scope();
    QList<PlayTag> order = m_tagOrder.items();
    const PlayTag moved = order.takeAt(oldIndex);
    order.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    m_tagOrder.assign(std::move(order));
    _notify();
    co_await _saveTagOrder(scope);
}

QCoro::Task<void> PlaybookStore::appendToTagOrder(PlayTag tag)
{
    const QList<PlayTag>& order = m_tagOrder.items();
    if (std::any_of(order.cbegin(), order.cend(), [&](const PlayTag& listed) { return listed.name == tag.name; })) {
        co_return;
    }
    const UserScope scope = this->scope();
    m_tagOrder.append(std::move(tag));
    _notify();
    co_await _saveTagOrder(scope);
}

QCoro::Task<void> PlaybookStore::deleteTag(QString name)
{
    const QList<PlayTag>& order = m_tagOrder.items();
    const auto listed = std::find_if(order.cbegin(), order.cend(), [&](const PlayTag& tag) { return tag.name == name; });
    if (listed == order.cend()) {
        co_return;
    }
    QPointer<PlaybookStore> self(this);
    const UserScope scope = this->scope();
    m_tagOrder.removeAt(listed - order.cbegin());

    // Every play that loses the tag is re-dated with one and the same time, and remembered for its
    // cloud write.
    const LocalDateTime updatedAt = _now();
    std::array<QList<Play>, kModes.size()> changed;
    for (std::size_t m = 0; m < kModes.size(); ++m) {
        EncodedList<Play>& plays = _book(kModes[m]).plays;
        for (qsizetype i = 0; i < plays.size(); ++i) {
            const Play& play = plays.at(i);
            if (!hasTagNamed(play, name)) {
                continue;
            }
            QList<PlayTag> kept;
            for (const PlayTag& tag : play.tags) {
                if (tag.name != name) {
                    kept.append(tag);
                }
            }
            Play copy = play.copyWith({.tags = std::move(kept), .updatedAt = updatedAt}, m_clock);
            changed[m].append(copy);
            plays.replace(i, std::move(copy));
        }
    }
    _notify();

    co_await _saveTagOrder(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    for (const AppMode mode : kModes) {
        co_await savePlays(scope, mode);
        if (_gone(self, scope)) {
            co_return;
        }
    }
    for (std::size_t m = 0; m < kModes.size(); ++m) {
        for (const Play& play : changed[m]) {
            co_await _mirrorPlay(kModes[m], play);
            if (_gone(self, scope)) {
                co_return;
            }
        }
    }
}
