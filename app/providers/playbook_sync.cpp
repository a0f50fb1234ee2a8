/*
 * Keeps a local playbook store and its cloud copy in step for the signed-in user. Authentication
 * events switch the store's user, and a finished load or a reconnect starts a merge that passes
 * lists through the cloud service and back into the store, while single saves and deletes go up
 * one document at a time. A coroutine can resume after the user changed or the object died, so
 * steps carry a UserScope and a QPointer and test them after a wait before using members again.
 * start() sets the store's user before it listens for events, and merging stays off until the sync
 * flag is loaded or enabled.
 */
#include "playbook_sync.h"

#include <app/models/json_codec.h>
#include <app/providers/play_store_error.h>
#include <app/providers/playbook_keys.h>
#include <app/providers/playbook_preferences.h>
#include <app/providers/playbook_store.h>
#include <app/services/cloud_error_text.h>
#include <app/services/document_json.h>

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/connectivity/connectivity.h>
#include <platform/log.h>
#include <platform/preferences/preferences_store.h>

#include <QSet>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::logLine;

namespace {

// Reading and writing the user document share these field names; a changed name would leave values
// already stored in the cloud unread.
const QString kCloudSyncField = u"cloudSyncEnabled"_s;
const QString kTagOrderField = u"tagOrder"_s;

// Where a mode's plays live in the cloud: users/{uid}/plays or users/{uid}/tacklePlays.
struct CloudPlays {
    // Member pointers let one code path serve both modes. They carry no object, so the caller
    // applies them to the service it holds, as savePlay() and _delete() do.
    QCoro::Task<void> (FirebaseService::*save)(Play);
    QCoro::Task<void> (FirebaseService::*remove)(QString);
};

// A mode other than tackle falls through to the flag-play functions, so a new mode would write
// among the flag plays until it gets a branch here.
CloudPlays cloudPlaysOf(AppMode mode)
{
    if (mode == AppMode::tackle) {
        return {&FirebaseService::saveTackleToCloud, &FirebaseService::deleteTackleFromCloud};
    }
    return {&FirebaseService::savePlay, &FirebaseService::deletePlay};
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// The position in the list carries the order; no index is written beside a tag, so the list must
// go up whole.
QVariantList tagOrderDocument(const QList<PlayTag>& order)
{
    QVariantList tags;
    tags.reserve(order.size());
    for (const PlayTag& tag : order) {
        tags.append(toDocumentData(tag));
    }
    return tags;
}

// Reads the whole list or throws. One bad entry rejects everything, so syncTagOrder() never
// replaces the local order by half of a cloud order. The message names the zero-based position: a
// bad third entry is reported as tagOrder[2].
QList<PlayTag> tagOrderFromDocument(const QVariant& field, const platform::Clock& clock)
{
    if (field.typeId() != QMetaType::QVariantList) {
        throw PlayStoreError(u"the field \"tagOrder\" is not a list"_s);
    }
    QList<PlayTag> order;
    const QVariantList tags = field.toList();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (tags.at(i).typeId() != QMetaType::QVariantMap) {
            throw PlayStoreError(u"tagOrder[%1] is not an object"_s.arg(i));
        }
        JsonReadResult<PlayTag> tag = fromDocumentData<PlayTag>(tags.at(i).toMap(), clock);
        if (!tag.ok()) {
            throw PlayStoreError(u"tagOrder[%1].%2"_s.arg(i).arg(tag.error()));
        }
        order.append(std::move(tag).value());
    }
    return order;
}

// A merge waits on the cloud while the store keeps working. The merged list must not undo what
// happened meanwhile: an item changed meanwhile keeps its new state, one removed meanwhile (moved
// to the trash) stays removed, and one added meanwhile is kept after the merged items.
template <typename T>
QList<T> keepChangesMadeDuringMerge(const QList<T>& before, QList<T> merged, const QList<T>& now)
{
    // A list that was not touched still shares its data with the copy taken before the wait.
    if (now.constData() == before.constData() && now.size() == before.size()) {
        return merged;
    }
    // Encoded text stands in for equality: an item counts as changed when its JSON differs from
    // before the wait. For example, with before A, B, C, merged A1, B1, C1, D and now A2, C, E,
    // the result is A2, C1, D, E: A was edited here, B was removed here, C takes the merged
    // version, D came from the cloud and E was added here.
    QHash<QString, QByteArray> beforeText;
    for (const T& item : before) {
        beforeText.insert(item.id, encodeJson(item));
    }
    QHash<QString, qsizetype> nowIndex;
    for (qsizetype i = 0; i < now.size(); ++i) {
        nowIndex.insert(now.at(i).id, i);
    }
    QList<T> result;
    // Holds the ids already in the result, so that an id goes in once; if the merged list repeats
    // an id, the first one placed wins.
    QSet<QString> placed;
    for (T& item : merged) {
        if (placed.contains(item.id)) {
            continue;
        }
        // An id that was not in the list before the wait is new from the cloud, so its absence
        // from the local list does not mean that it was removed here.
        if (beforeText.contains(item.id)) {
            const auto current = nowIndex.constFind(item.id);
            if (current == nowIndex.cend()) {
                continue;
            }
            const T& local = now.at(*current);
            if (encodeJson(local) != beforeText.value(item.id)) {
                result.append(local);
                placed.insert(item.id);
                continue;
            }
        }
        // The id is recorded before the move, because item.id cannot be relied on once the item
        // has been moved from.
        placed.insert(item.id);
        result.append(std::move(item));
    }
    for (const T& item : now) {
        // An item that came in through the merge and was also added here during the wait is
        // already placed, so the merged version stays.
        if (!beforeText.contains(item.id) && !placed.contains(item.id)) {
            placed.insert(item.id);
            result.append(item);
        }
    }
    return result;
}

// Stops a cloud step when the service already works for another user than the step's own: the
// event about the change may still be on its way, and the step would reach that user's documents.
void requireSameCloudUser(bool sameUser)
{
    // Throwing instead of returning sends the change of user into the caller's catch block, so the
    // remaining cloud calls of that step are not made.
    if (!sameUser) {
        throw platform::BackendError(u"aborted"_s, u"The signed-in user changed."_s);
    }
}

// Taken before a merge, because the merge overwrites updatedAt in the store and
// _mergeReplacedLocalEdit() needs the old times to compare with.
QHash<QString, LocalDateTime> updateTimesOf(const QList<Play>& plays)
{
    QHash<QString, LocalDateTime> times;
    for (const Play& play : plays) {
        times.insert(play.id, play.updatedAt);
    }
    return times;
}

} // namespace

// The service may be null. Then start() returns at once and _cloudUserMatches() is false, which
// turns the sync steps into no-ops; enableCloudSync() reports an error and deleteAccountAndData()
// throws.
PlaybookSync::PlaybookSync(PlaybookStore& store, std::unique_ptr<FirebaseService> service, platform::Clock& clock,
                           SwitchUser switchUser, PlaybookNotifier notify, QObject* parent)
    : QObject(parent), m_store(store), m_service(std::move(service)), m_clock(clock), m_switchUser(std::move(switchUser)),
      m_notify(std::move(notify))
{
}

PlaybookSync::~PlaybookSync() = default;

// Works on the QPointer rather than on this, since a waiting coroutine may resume after the object
// was destroyed. The pointer is tested first, so the store is not reached through a dead object.
bool PlaybookSync::_gone(const QPointer<PlaybookSync>& self, const UserScope& scope)
{
    return !self || !self->m_store.isCurrent(scope);
}

// A current scope alone is not enough. While a sign-in event is on its way, the service may
// already work for user B when the store still shows user A, and a cloud call would then reach B's
// documents with A's data.
bool PlaybookSync::_cloudUserMatches(const UserScope& scope) const
{
    return m_service && scope.uid && m_store.isCurrent(scope) && m_service->userId() == scope.uid;
}

// Guards the single-document writes. It does not look at m_isOnline, so a write made offline is
// still handed to the service, and savePlay() counts it as pending.
bool PlaybookSync::_cloudWritesEnabled() const
{
    return m_cloudSyncEnabled && _cloudUserMatches(m_store.scope());
}

// Clears the state that belongs to one user. m_isOnline is left as it is, because the network
// state does not depend on who is signed in.
void PlaybookSync::resetStatus()
{
    m_cloudSyncEnabled = false;
    m_isSyncing = false;
    m_syncError.reset();
    m_lastSyncTime.reset();
    m_pendingChanges = 0;
    m_hasConflict = false;
    emit statusChanged();
}

// ---- Following the user and the network ----

QCoro::Task<void> PlaybookSync::start()
{
    if (!m_service) {
        co_return;
    }
    // The store gets its user before the listener is attached, so an event that repeats this user
    // is recognised as no change and starts no reload.
    m_store.setUser(m_service->userId());
    _listenToAuthChanges();
    co_await _initConnectivity();
}

// The flag is loaded first because the merge skips itself while the flag is off. The scope comes
// from the caller, so a load that ends after a switch of user stops here instead of syncing the
// new user's lists.
QCoro::Task<void> PlaybookSync::syncAfterLoad(UserScope scope)
{
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    co_await _loadCloudSyncPreference(scope);
    if (_gone(self, scope) || !m_cloudSyncEnabled) {
        co_return;
    }
    co_await _syncFromCloud(scope);
}

// Ends the event sources but not the coroutines already waiting; those run on until their own
// checks stop them.
void PlaybookSync::stop()
{
    m_authSubscription.cancel();
    m_connectivitySubscription.cancel();
}

void PlaybookSync::_listenToAuthChanges()
{
    // Cancelling first means that a repeated call replaces the listener instead of adding a second
    // one.
    m_authSubscription.cancel();
    m_authSubscription = m_service->authStateChanges(this, [this](const std::optional<platform::AuthUser>& user) {
        // A signed-out event becomes an empty uid, so sign-out takes the same comparison and the
        // same switch as sign-in.
        const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
        if (uid == m_store.userId()) {
            return;
        }
        // Not waited for: the reload runs on while later events arrive. It logs its own failures.
        m_switchUser(uid);
    });
}

QCoro::Task<void> PlaybookSync::_initConnectivity()
{
    platform::CloudApp* app = m_service->cloudApp();
    if (app == nullptr) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    platform::Connectivity& connectivity = app->connectivity();
    try {
        const bool online = co_await connectivity.checkOnline();
        if (!self) {
            co_return;
        }
        // The flag is set here without going through _onConnectivityChanged(), so learning the
        // first state does not count as a reconnect and starts no merge.
        if (online != m_isOnline) {
            m_isOnline = online;
            _notify();
        }
    } catch (const std::exception& error) {
        // A failed check leaves m_isOnline at its former value. The subscription is still made
        // below, so a later event can correct it.
        logLine(u"[PlayProvider] Initial connectivity check error: "_s + cloud_error_text::loggable(error));
    }
    if (!self) {
        co_return;
    }
    // With this as the timer's context, a queued call is dropped if the object is destroyed before
    // the event loop reaches it.
    m_connectivitySubscription = connectivity.subscribe(
        this,
        [this](bool online) {
            // Handled in a task of its own, right after the event.
            QTimer::singleShot(0, this, [this, online] { _onConnectivityChanged(online); });
        },
        [](const QString& error) {
            logLine(u"[PlayProvider] Connectivity stream error: "_s + cloud_error_text::redactEmails(error));
        });
}

void PlaybookSync::_onConnectivityChanged(bool online)
{
    const bool wasOnline = m_isOnline;
    // Repeated reports of the same state end here, so a merge starts on the step from offline to
    // online and not on each event.
    if (online == wasOnline) {
        return;
    }
    m_isOnline = online;
    _notify();
    if (!wasOnline && online) {
        _onReconnect();
    }
}

QCoro::Task<void> PlaybookSync::_onReconnect()
{
    const UserScope scope = m_store.scope();
    if (!m_cloudSyncEnabled || !_cloudUserMatches(scope)) {
        co_return;
    }
    // The merge runs whatever the pending count says; a merge that succeeds resets it.
    co_await _syncFromCloud(scope);
}

// ---- The cloud-sync flag ----

QCoro::Task<void> PlaybookSync::_loadCloudSyncPreference(UserScope scope)
{
    // Takes the flag from two sources in turn: the cache on the device answers first and also
    // works offline, then the cloud document overrides it. With cache true and cloud false, both
    // memory and cache end up false. With cache true and no cloud field, true goes up. With cache
    // false and no cloud field, nothing is written.
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    FirebaseService* firebase = m_service.get();
    platform::PreferencesStore& preferences = m_store.preferences().store();
    logLine(u"[PlayProvider] _loadCloudSyncPreference start — uid="_s + *scope.uid + u" isOnline="_s + boolText(m_isOnline));
    const QString key = PlaybookPreferences::scopedKey(scope, PlaybookKeys::kCloudSyncEnabled);
    try {
        const std::optional<bool> stored = co_await preferences.getBool(key);
        if (_gone(self, scope)) {
            co_return;
        }
        logLine(u"[PlayProvider] cache read → cloudSyncEnabled="_s + (stored ? boolText(*stored) : u"null"_s) + u" (key="_s +
                key + u')');
        if (stored) {
            m_cloudSyncEnabled = *stored;
            _notify();
        }
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error reading cloudSyncEnabled cache: "_s + cloud_error_text::loggable(error));
    }
    // Offline, the cached value stands. The user is checked again because getUserPreferences() is
    // given no uid, so the service's current user decides whose document is read.
    if (_gone(self, scope) || !m_isOnline || !_cloudUserMatches(scope)) {
        co_return;
    }
    try {
        const std::optional<QVariantMap> fields = co_await firebase->getUserPreferences();
        if (_gone(self, scope)) {
            co_return;
        }
        const QVariant cloudValue = fields ? fields->value(kCloudSyncField) : QVariant();
        const QString shown = !cloudValue.isValid() ? u"null"_s
                              : cloudValue.typeId() == QMetaType::Bool ? boolText(cloudValue.toBool())
                                                                       : cloudValue.toString();
        const QString fieldNames = fields ? u'[' + fields->keys().join(u", "_s) + u']' : u"null"_s;
        logLine(u"[PlayProvider] Firestore read → cloudSyncEnabled="_s + shown + u" (doc fields: "_s + fieldNames + u')');
        if (cloudValue.isValid()) {
            // A wrong type is thrown into the catch below, so it is logged and the flag from the
            // cache stays in force.
            if (cloudValue.typeId() != QMetaType::Bool) {
                throw PlayStoreError(u"the field \"cloudSyncEnabled\" is not a boolean"_s);
            }
            const bool enabled = cloudValue.toBool();
            if (enabled != m_cloudSyncEnabled) {
                m_cloudSyncEnabled = enabled;
                co_await preferences.setBool(key, enabled);
                if (_gone(self, scope)) {
                    co_return;
                }
                _notify();
            }
        } else if (m_cloudSyncEnabled && _cloudUserMatches(scope)) {
            // This device has sync on but the cloud document has no such field yet, so the choice
            // goes up for other devices to find.
            QVariantMap update;
            update.insert(kCloudSyncField, true);
            // Not waited for; it logs its own failure.
            firebase->setUserPreferences(update);
        }
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading cloudSyncEnabled from Firestore: "_s + cloud_error_text::loggable(error));
    }
}

QCoro::Task<void> PlaybookSync::_saveCloudSyncPreference(bool enabled)
{
    // Cache and cloud are written independently: a failed cache write is logged and the cloud
    // write still follows. Neither failure reaches the caller, so enableCloudSync() goes on to the
    // merge even when the flag could not be stored.
    const UserScope scope = m_store.scope();
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    FirebaseService* firebase = m_service.get();
    try {
        co_await m_store.preferences().store().setBool(
            PlaybookPreferences::scopedKey(scope, PlaybookKeys::kCloudSyncEnabled), enabled);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error saving cloudSyncEnabled cache: "_s + cloud_error_text::loggable(error));
    }
    if (_gone(self, scope) || !_cloudUserMatches(scope)) {
        co_return;
    }
    try {
        QVariantMap update;
        update.insert(kCloudSyncField, enabled);
        co_await firebase->setUserPreferences(update);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error saving cloudSyncEnabled to Firestore: "_s + cloud_error_text::loggable(error));
    }
}

// ---- Turning sync on and off ----

QCoro::Task<bool> PlaybookSync::enableCloudSync()
{
    // The order matters: sign in, bring the store to that user, wait for its lists, turn the flag
    // on, merge, then upload. A skipped merge, for example while offline, still returns true: the
    // flag stays on and a later reconnect can run the merge.
    QPointer<PlaybookSync> self(this);
    m_isSyncing = true;
    m_syncError.reset();
    _notify();
    std::optional<QString> failure;
    try {
        if (!m_service) {
            throw platform::BackendError(u"unavailable"_s, u"Failed to enable cloud sync"_s);
        }
        std::optional<QString> uid = m_service->userId();
        if (!uid) {
            // Cloud documents sit under a uid, so someone who is not signed in gets an anonymous
            // account first.
            uid = co_await m_service->signInAnonymously();
            if (!self) {
                co_return false;
            }
            if (!uid) {
                m_syncError = u"Failed to enable cloud sync"_s;
                m_isSyncing = false;
                _notify();
                co_return false;
            }
        }
        if (m_store.userId() != uid) {
            // The authentication listener has not switched to this user (yet): switch here, so that
            // the merge below works on this user's lists.
            co_await m_switchUser(uid);
            if (!self) {
                co_return false;
            }
        }
        // A merge of half-loaded lists would store them over the full ones.
        co_await m_store.waitForLoads();
        if (!self) {
            co_return false;
        }
        const UserScope scope = m_store.scope();
        // The user may have changed again during the waits. The scope must still belong to the uid
        // this call began with, or sync would be turned on for somebody else.
        if (scope.uid != uid || !_cloudUserMatches(scope)) {
            throw platform::BackendError(u"aborted"_s, u"Failed to enable cloud sync"_s);
        }
        m_cloudSyncEnabled = true;
        // Set again because resetStatus() may have cleared it during the waits above.
        m_isSyncing = true;
        _notify();
        co_await _saveCloudSyncPreference(true);
        // From here on a change of user ends the call without touching the status fields, which by
        // then describe another user.
        if (_gone(self, scope)) {
            co_return false;
        }
        const MergeOutcome merge = co_await _syncFromCloud(scope);
        if (_gone(self, scope)) {
            co_return false;
        }
        // Uploading after a merge that failed would replace newer cloud copies by older local ones.
        bool uploaded = true;
        if (merge == MergeOutcome::merged) {
            uploaded = co_await _syncToCloud(scope);
            if (_gone(self, scope)) {
                co_return false;
            }
        }
        m_isSyncing = false;
        _notify();
        co_return merge != MergeOutcome::failed && uploaded;
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (!self) {
        co_return false;
    }
    m_syncError = failure;
    m_isSyncing = false;
    _notify();
    co_return false;
}

QCoro::Task<void> PlaybookSync::disableCloudSync()
{
    QPointer<PlaybookSync> self(this);
    // The flag goes off in memory before the wait, so saves and merges started meanwhile already
    // see it off. Documents already in the cloud are left there.
    m_cloudSyncEnabled = false;
    co_await _saveCloudSyncPreference(false);
    if (self) {
        _notify();
    }
}

// A conflict stays flagged across later merges until it is cleared here or by resetStatus(); while
// it is set, _syncFromCloud() skips the comparison that would set it.
void PlaybookSync::clearConflictFlag()
{
    if (m_hasConflict) {
        m_hasConflict = false;
        _notify();
    }
}

// ---- The merge ----

QCoro::Task<void> PlaybookSync::syncFromCloud()
{
    co_await _syncFromCloud(m_store.scope());
}

// Merges one list: sends a copy to the service, folds the answer into the live list and saves it.
// The member pointers choose the list, the service call and the store's save. False means that the
// user changed or the object is gone and tells the caller to stop; errors arrive as exceptions.
template <typename T>
QCoro::Task<bool> PlaybookSync::_mergeList(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                           QCoro::Task<QList<T>> (FirebaseService::*merge)(QList<T>),
                                           QCoro::Task<void> (PlaybookStore::*save)(UserScope, AppMode))
{
    QPointer<PlaybookSync> self(this);
    requireSameCloudUser(_cloudUserMatches(scope));
    // This copy is both the input of the merge and the baseline that later shows which items were
    // changed here during the wait.
    const QList<T> before = (m_store.playbook(mode).*list).items();
    QList<T> merged = co_await (m_service.get()->*merge)(before);
    if (_gone(self, scope)) {
        co_return false;
    }
    // The live list is looked up after the wait, so no reference into the store is held across it
    // and edits made meanwhile are seen.
    EncodedList<T>& stored = m_store.mutablePlaybook(mode).*list;
    // Items the merge left as they are keep their stored texts: the save writes what changed.
    stored.assignKeepingTexts(keepChangesMadeDuringMerge(before, std::move(merged), stored.items()), stored);
    co_await (m_store.*save)(scope, mode);
    co_return !_gone(self, scope);
}

QCoro::Task<PlaybookSync::MergeOutcome> PlaybookSync::_syncFromCloud(UserScope scope)
{
    // Skipped means that no merge was begun, and it leaves m_syncError as it was. Failed covers an
    // error as well as a change of user.
    if (!m_cloudSyncEnabled || !m_isOnline || !_cloudUserMatches(scope)) {
        co_return MergeOutcome::skipped;
    }
    QPointer<PlaybookSync> self(this);
    FirebaseService* firebase = m_service.get();
    // m_isOnline follows events and may lag behind, so the platform is asked again just before the
    // merge.
    if (platform::CloudApp* app = firebase->cloudApp()) {
        try {
            const bool online = co_await app->connectivity().checkOnline();
            if (!online) {
                co_return MergeOutcome::skipped;
            }
        } catch (const std::exception&) {
            // The platform cannot tell: try the merge.
        }
        if (_gone(self, scope)) {
            co_return MergeOutcome::failed;
        }
    }
    m_isSyncing = true;
    m_syncError.reset();
    _notify();
    std::optional<QString> failure;
    try {
        // Both modes are recorded before the first list is merged, because each merged list
        // replaces the old times in the store.
        const QHash<QString, LocalDateTime> flagTimes = updateTimesOf(m_store.playbook(AppMode::flag).plays.items());
        const QHash<QString, LocalDateTime> tackleTimes = updateTimesOf(m_store.playbook(AppMode::tackle).plays.items());

        // Flag plays, flag folders and tackle plays; tackle folders never leave the device.
        bool current = co_await _mergeList(scope, AppMode::flag, &Playbook::plays, &FirebaseService::syncPlays,
                                           &PlaybookStore::savePlays);
        // A finished list is already saved, so an error in a later one leaves the earlier lists
        // merged while m_lastSyncTime keeps its old value.
        if (current) {
            current = co_await _mergeList(scope, AppMode::flag, &Playbook::groups, &FirebaseService::syncPlayGroups,
                                          &PlaybookStore::saveGroups);
        }
        if (current) {
            current = co_await _mergeList(scope, AppMode::tackle, &Playbook::plays, &FirebaseService::syncTacklePlays,
                                          &PlaybookStore::savePlays);
        }
        if (!current) {
            co_return MergeOutcome::failed;
        }

        // Without an earlier sync time, a fresh local edit cannot be told from an old state, so
        // the first merge after a reset flags no conflict. The comparison must run before
        // m_lastSyncTime is replaced below.
        if (m_lastSyncTime && !m_hasConflict && _mergeReplacedLocalEdit(flagTimes, tackleTimes)) {
            m_hasConflict = true;
        }
        m_lastSyncTime = LocalDateTime::now(m_clock);
        // The count is about single play saves, and the full play lists of both modes have just
        // gone through the merge.
        m_pendingChanges = 0;
        m_isSyncing = false;
        _notify();
        co_return MergeOutcome::merged;
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (_gone(self, scope)) {
        co_return MergeOutcome::failed;
    }
    m_syncError = u"Sync failed: "_s + failure.value_or(QString());
    m_isSyncing = false;
    _notify();
    co_return MergeOutcome::failed;
}

// Finds a play edited here since the last sync whose time moved on again in the merge. With a last
// sync at 10:00, a play recorded at 10:05 and now at 10:08 is a conflict; one recorded at 9:50 and
// now at 10:08 is a plain update. The caller must make sure that m_lastSyncTime is set, since it
// is dereferenced here.
bool PlaybookSync::_mergeReplacedLocalEdit(const QHash<QString, LocalDateTime>& flagTimes,
                                           const QHash<QString, LocalDateTime>& tackleTimes) const
{
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        for (const Play& play : m_store.playbook(mode).plays.items()) {
            auto recorded = flagTimes.constFind(play.id);
            if (recorded == flagTimes.cend()) {
                recorded = tackleTimes.constFind(play.id);
                if (recorded == tackleTimes.cend()) {
                    // A play in neither map was not in the store before the merge, so it replaced
                    // no local edit.
                    continue;
                }
            }
            if (*recorded > *m_lastSyncTime && *recorded < play.updatedAt) {
                return true;
            }
        }
    }
    return false;
}

// ---- The bulk upload ----

QCoro::Task<void> PlaybookSync::syncToCloud()
{
    co_await _syncToCloud(m_store.scope());
}

// Uploads flag plays and flag folders; tackle plays reach the cloud through the merge and through
// single saves. With sync off there is nothing to do and the result is true, so false is kept for
// an error or a change of user.
QCoro::Task<bool> PlaybookSync::_syncToCloud(UserScope scope)
{
    if (!m_cloudSyncEnabled || !_cloudUserMatches(scope)) {
        co_return true;
    }
    QPointer<PlaybookSync> self(this);
    FirebaseService* firebase = m_service.get();
    m_isSyncing = true;
    m_syncError.reset();
    _notify();
    std::optional<QString> failure;
    try {
        co_await firebase->uploadAllPlays(m_store.playbook(AppMode::flag).plays.items());
        if (_gone(self, scope)) {
            co_return false;
        }
        requireSameCloudUser(_cloudUserMatches(scope));
        co_await firebase->uploadAllPlayGroups(m_store.playbook(AppMode::flag).groups.items());
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (_gone(self, scope)) {
        co_return false;
    }
    if (failure) {
        m_syncError = u"Sync failed: "_s + *failure;
    }
    m_isSyncing = false;
    _notify();
    co_return !failure;
}

// ---- Single-document writes and deletes ----

QCoro::Task<void> PlaybookSync::savePlay(AppMode mode, Play play)
{
    if (!_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    const UserScope scope = m_store.scope();
    std::optional<QString> failure;
    bool timedOut = false;
    try {
        co_await (m_service.get()->*cloudPlaysOf(mode).save)(std::move(play));
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
        timedOut = cloud_error_text::isTimeout(error);
    }
    if (_gone(self, scope)) {
        co_return;
    }
    if (failure) {
        m_syncError = u"Cloud save failed: "_s + *failure;
        // A save that times out offline counts as pending, as does one that returns normally while
        // offline. Other failures set the error without raising the count, and one save adds at
        // most one.
        if (timedOut && !m_isOnline) {
            ++m_pendingChanges;
        }
        _notify();
    } else if (!m_isOnline) {
        ++m_pendingChanges;
        _notify();
    }
}

QCoro::Task<void> PlaybookSync::saveGroup(AppMode mode, PlayGroup group)
{
    // Tackle folders are left out here as in the merge. A failed folder save sets the error but
    // does not raise m_pendingChanges, which counts plays.
    if (mode == AppMode::tackle || !_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    const UserScope scope = m_store.scope();
    std::optional<QString> failure;
    try {
        co_await m_service->savePlayGroup(std::move(group));
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (failure && !_gone(self, scope)) {
        m_syncError = u"Cloud save failed: "_s + *failure;
        _notify();
    }
}

QCoro::Task<void> PlaybookSync::deletePlay(AppMode mode, QString playId)
{
    co_await _delete(cloudPlaysOf(mode).remove, std::move(playId));
}

QCoro::Task<void> PlaybookSync::deleteGroup(AppMode mode, QString groupId)
{
    if (mode == AppMode::tackle) {
        co_return;
    }
    co_await _delete(&FirebaseService::deletePlayGroup, std::move(groupId));
}

// Shared by plays and folders; the caller picks the service function. A failed delete shows up in
// m_syncError and is not counted as pending.
QCoro::Task<void> PlaybookSync::_delete(QCoro::Task<void> (FirebaseService::*remove)(QString), QString id)
{
    if (!_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    const UserScope scope = m_store.scope();
    std::optional<QString> failure;
    try {
        co_await (m_service.get()->*remove)(std::move(id));
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (failure && !_gone(self, scope)) {
        m_syncError = u"Cloud delete failed: "_s + *failure;
        _notify();
    }
}

// ---- The tag order in the user document ----

QCoro::Task<void> PlaybookSync::syncTagOrder(UserScope scope)
{
    // The cloud-sync flag is not asked for, so the tag order follows the user even with play sync
    // off. The cloud's list replaces the local one as a whole, without an item-by-item merge.
    // Errors are not caught here and reach the caller.
    if (!m_isOnline || !_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlaybookSync> self(this);
    const std::optional<QVariantMap> fields = co_await m_service->getUserPreferences();
    if (_gone(self, scope)) {
        co_return;
    }
    // A read that failed counts as an absent field: the local order then goes up.
    const QVariant cloudOrder = fields ? fields->value(kTagOrderField) : QVariant();
    if (!cloudOrder.isValid()) {
        // An empty local order is not sent, so a device without tags does not create the field. An
        // empty list in the cloud is a present field, though, and replaces the local order below.
        if (!m_store.tagOrder().isEmpty()) {
            co_await saveTagOrder(scope);
        }
        co_return;
    }
    m_store.replaceTagOrder(tagOrderFromDocument(cloudOrder, m_clock));
    co_await m_store.persistTagOrder(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlaybookSync::saveTagOrder(UserScope scope)
{
    // Sends the order the store holds at this moment rather than one passed in, so a change to the
    // order must be in the store before the call.
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QVariantMap update;
    update.insert(kTagOrderField, tagOrderDocument(m_store.tagOrder()));
    co_await m_service->setUserPreferences(update);
}

// ---- Deleting the account ----

QCoro::Task<void> PlaybookSync::deleteAccountAndData()
{
    // Throws to the caller instead of setting m_syncError. The cloud data goes before the account,
    // because afterwards no user would be signed in to delete it; if that step fails, the account
    // stays and the user can try again.
    if (!m_service) {
        throw platform::BackendError(u"unavailable"_s, u"The cloud backend is not running."_s);
    }
    const std::optional<QString> uid = m_service->userId();
    if (!uid) {
        throw platform::BackendError(u"no-current-user"_s, u"No user currently signed in."_s);
    }
    QPointer<PlaybookSync> self(this);
    platform::PreferencesStore& preferences = m_store.preferences().store();
    FirebaseService* firebase = m_service.get();
    const bool dataDeleted = co_await firebase->deleteAllUserData(*uid);
    if (!dataDeleted) {
        throw platform::BackendError(u"data-loss"_s,
                                     u"Your cloud data could not be deleted, so your account was kept. Please try again."_s);
    }
    if (!self) {
        co_return;
    }
    co_await firebase->deleteAccount();
    // The account is gone: its playbook on this device goes too. The sign-out event has emptied
    // memory and made every pending write of this user a dropped write.
    const QStringList scopedKeys = PlaybookStore::userScopedKeys(*uid);
    // The stored keys are searched instead of removing the scoped keys directly, because copies of
    // unreadable values have suffixes that are not known beforehand.
    const QStringList storedKeys = co_await preferences.keys();
    for (const QString& key : storedKeys) {
        // Matching the whole key, or the key followed by the suffix, spares users whose uid begins
        // the same: for uid U, "plays_U" and "plays_U.unreadable-2" match, but "plays_U2" does
        // not.
        const bool isUsers = std::any_of(scopedKeys.cbegin(), scopedKeys.cend(), [&key](const QString& scoped) {
            // Copies of unreadable values sit beside their key ("plays_U.unreadable-2").
            return key == scoped || key.startsWith(scoped + u".unreadable"_s);
        });
        if (isUsers) {
            co_await preferences.remove(key);
        }
    }
}
