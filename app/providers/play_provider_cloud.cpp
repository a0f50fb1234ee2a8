// The cloud half of PlayProvider: following the signed-in user and the connectivity, the
// cloud-sync flag, the tag order in the user document, and the single-document cloud writes the
// store operations call (each returns at once unless cloud sync is on for the signed-in user).
// The merge, the bulk upload and turning sync on and off are in play_provider_sync.cpp.

#include "play_provider.h"

#include <app/providers/play_store_error.h>
#include <app/services/cloud_error_text.h>
#include <app/services/document_json.h>

#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/connectivity/connectivity.h>
#include <platform/log.h>

#include <QTimer>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;
using platform::logLine;

namespace {

// The flag has one name in two places: this constant goes through _scopedKey to form the user's
// key on the device, and the next one names the field in the user document.
constexpr auto kCloudSyncKey = "cloudSyncEnabled"_L1;
const QString kCloudSyncField = u"cloudSyncEnabled"_s;
const QString kTagOrderField = u"tagOrder"_s;

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// For log lines only; the texts that end up in m_syncError are taken with messageOf instead.
QString errorText(const std::exception& error)
{
    return cloud_error_text::loggable(error);
}

// The position in the list is the tag order itself. An empty order gives an empty list, which is
// still a valid field and so differs from an absent one when _syncTagOrderWithCloud reads it back.
QVariantList tagOrderDocument(const QList<PlayTag>& order)
{
    QVariantList tags;
    tags.reserve(order.size());
    for (const PlayTag& tag : order) {
        tags.append(toDocumentData(tag));
    }
    return tags;
}

// All or nothing: the first bad element throws, so the caller never receives a partly read order.
// With a map at index 0 and a string at index 1, the error reads "tagOrder[1] is not an object".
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

} // namespace

bool PlayProvider::_cloudUserMatches(const UserScope& scope) const
{
    // The service's own user is compared as well, because it can already differ from the store's
    // user before setSignedInUser has run. The test of scope.uid is needed because two empty ids
    // compare equal, so with nobody signed in the last comparison alone would pass.
    return m_firebaseService && scope.uid && _isCurrent(scope) && m_firebaseService->userId() == scope.uid;
}

bool PlayProvider::_cloudWritesEnabled() const
{
    return m_cloudSyncEnabled && _cloudUserMatches(_scope());
}

// Clears what belongs to one user. m_isOnline stays, since it describes the device and not the
// user. Nothing is notified here, so the caller has to do that.
void PlayProvider::_resetSyncState()
{
    m_cloudSyncEnabled = false;
    m_isSyncing = false;
    m_syncError.reset();
    m_lastSyncTime.reset();
    m_pendingChanges = 0;
    m_hasConflict = false;
}

// ---- Loading runs ----

std::shared_ptr<QPromise<void>> PlayProvider::_beginLoadRun()
{
    if (m_loadRun) {
        // A superseded run releases its waiters; they wait again for this one.
        m_loadRun->finish();
    }
    // The promise is shared because the run keeps its own pointer to it: _endLoadRun must still be
    // able to finish it after a newer run has replaced m_loadRun.
    m_loadRun = std::make_shared<QPromise<void>>();
    m_loadRun->start();
    return m_loadRun;
}

void PlayProvider::_endLoadRun(const std::shared_ptr<QPromise<void>>& run)
{
    run->finish();
    // Only the current run clears the member. If run A was superseded by run B and ends late,
    // m_loadRun points to B and must stay, or _waitForLoads would return while B is still loading.
    if (m_loadRun == run) {
        m_loadRun.reset();
    }
}

QCoro::Task<void> PlayProvider::_waitForLoads()
{
    QPointer<PlayProvider> self(this);
    // A loop, because the awaited run may have been superseded: when B replaces A, A's future
    // finishes, the member now holds B, and the wait starts again. The object may be destroyed
    // during the wait, so `self` is tested before the member is read.
    while (self && m_loadRun) {
        QFuture<void> finished = m_loadRun->future();
        co_await finished;
    }
}

QCoro::Task<void> PlayProvider::_startCloudBeforeLoad()
{
    if (!m_firebaseService) {
        co_return;
    }
    const std::optional<QString> uid = m_firebaseService->userId();
    // The service's user is adopted before the subscription below, so a first event that reports
    // this same user is ignored by _onAuthEvent and does not start a second load.
    if (uid != m_uid) {
        m_uid = uid;
        ++m_userGeneration;
    }
    _listenToAuthChanges();
    co_await _initConnectivity();
}

QCoro::Task<void> PlayProvider::_syncCloudAfterLoad(UserScope scope)
{
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    co_await _loadCloudSyncPreference(scope);
    // The order of the test matters: m_cloudSyncEnabled is a member and may be read only once
    // _gone has shown that the object is still alive.
    if (_gone(self, scope) || !m_cloudSyncEnabled) {
        co_return;
    }
    co_await _syncFromCloud(scope);
}

// Both subscriptions have callbacks that capture this object, so they are cancelled together.
void PlayProvider::_stopCloud()
{
    m_authSubscription.cancel();
    m_connectivitySubscription.cancel();
}

// ---- The signed-in user ----

void PlayProvider::_listenToAuthChanges()
{
    // An earlier subscription is dropped first, so that a repeated loading run does not get each
    // event twice.
    m_authSubscription.cancel();
    m_authSubscription = m_firebaseService->authStateChanges(this, [this](const std::optional<platform::AuthUser>& user) {
        _onAuthEvent(user ? std::optional<QString>(user->uid) : std::nullopt);
    });
}

void PlayProvider::_onAuthEvent(const std::optional<QString>& uid)
{
    if (uid == m_uid) {
        return;
    }
    // Not waited for: the reload runs on while later events arrive. It logs its own failures.
    setSignedInUser(uid);
}

// ---- Connectivity ----

QCoro::Task<void> PlayProvider::_initConnectivity()
{
    platform::CloudApp* app = m_firebaseService->cloudApp();
    // Without a cloud app there is nothing to ask or to subscribe to, and m_isOnline keeps its
    // value.
    if (app == nullptr) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    platform::Connectivity& connectivity = app->connectivity();
    try {
        const bool online = co_await connectivity.checkOnline();
        if (!self) {
            co_return;
        }
        if (online != m_isOnline) {
            m_isOnline = online;
            _notify();
        }
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Initial connectivity check error: "_s + errorText(error));
    }
    // Reached after a failed check too: the subscription is still made, so later events can
    // correct m_isOnline. The object is tested again because the wait may also have ended in an
    // exception.
    if (!self) {
        co_return;
    }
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

// Repeated values are dropped, and only the step from offline to online starts a merge. Starting
// online, the events true, false, false, true give two notifications and one merge.
void PlayProvider::_onConnectivityChanged(bool online)
{
    const bool wasOnline = m_isOnline;
    if (online == wasOnline) {
        return;
    }
    m_isOnline = online;
    _notify();
    if (!wasOnline && online) {
        _onReconnect();
    }
}

QCoro::Task<void> PlayProvider::_onReconnect()
{
    const UserScope scope = _scope();
    if (!m_cloudSyncEnabled || !_cloudUserMatches(scope)) {
        co_return;
    }
    // The merge runs whatever the pending count says; a merge that succeeds resets it.
    co_await _syncFromCloud(scope);
}

// ---- The cloud-sync flag ----

QCoro::Task<void> PlayProvider::_loadCloudSyncPreference(UserScope scope)
{
    // Works in two stages: the value stored on the device is applied first, so the flag is known
    // even offline, then the user document overrides it when online. Each stage catches its own
    // errors, so a failed read leaves the flag as the earlier stage set it.
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    FirebaseService* firebase = m_firebaseService.get();
    logLine(u"[PlayProvider] _loadCloudSyncPreference start — uid="_s + *scope.uid + u" isOnline="_s + boolText(m_isOnline));
    const QString key = _scopedKey(scope, kCloudSyncKey);
    try {
        const std::optional<bool> stored = co_await m_preferences.getBool(key);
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
        logLine(u"[PlayProvider] Error reading cloudSyncEnabled cache: "_s + errorText(error));
    }
    // Everything is tested again because the user and the connectivity may have changed while the
    // device value was read.
    if (_gone(self, scope) || !m_isOnline || !_cloudUserMatches(scope)) {
        co_return;
    }
    try {
        const std::optional<QVariantMap> fields = co_await firebase->getUserPreferences();
        if (_gone(self, scope)) {
            co_return;
        }
        // A missing document and a missing field both give an invalid value here, and both are
        // treated below as "the cloud has no answer".
        const QVariant cloudValue = fields ? fields->value(kCloudSyncField) : QVariant();
        const QString shown = !cloudValue.isValid() ? u"null"_s
                              : cloudValue.typeId() == QMetaType::Bool ? boolText(cloudValue.toBool())
                                                                       : cloudValue.toString();
        const QString fieldNames = fields ? u'[' + fields->keys().join(u", "_s) + u']' : u"null"_s;
        logLine(u"[PlayProvider] Firestore read → cloudSyncEnabled="_s + shown + u" (doc fields: "_s + fieldNames + u')');
        if (cloudValue.isValid()) {
            if (cloudValue.typeId() != QMetaType::Bool) {
                // Caught at the end of this function: a value of the wrong type is logged and the
                // flag keeps the device's value.
                throw PlayStoreError(u"the field \"cloudSyncEnabled\" is not a boolean"_s);
            }
            const bool enabled = cloudValue.toBool();
            // The cloud wins over the device. With false stored here and true in the document, the
            // flag becomes true and is written under the device key; equal values cause no write
            // and no notification.
            if (enabled != m_cloudSyncEnabled) {
                m_cloudSyncEnabled = enabled;
                co_await m_preferences.setBool(key, enabled);
                if (_gone(self, scope)) {
                    co_return;
                }
                _notify();
            }
        } else if (m_cloudSyncEnabled && _cloudUserMatches(scope)) {
            // The cloud has no answer but the device says on, so the device's value goes up. A
            // flag that is off is not sent.
            QVariantMap update;
            update.insert(kCloudSyncField, true);
            // Not waited for; it logs its own failure.
            firebase->setUserPreferences(update);
        }
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error loading cloudSyncEnabled from Firestore: "_s + errorText(error));
    }
}

QCoro::Task<void> PlayProvider::_saveCloudSyncPreference(bool enabled)
{
    // The scope is fixed before the first wait, so the device key belongs to the user who made the
    // change.
    const UserScope scope = _scope();
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    FirebaseService* firebase = m_firebaseService.get();
    try {
        co_await m_preferences.setBool(_scopedKey(scope, kCloudSyncKey), enabled);
    } catch (const std::exception& error) {
        // Logged only: a failed device write does not keep the flag from going to the cloud.
        logLine(u"[PlayProvider] Error saving cloudSyncEnabled cache: "_s + errorText(error));
    }
    // setUserPreferences is given no user id, so the match is tested again right before it;
    // otherwise one user's choice could be sent after another has signed in.
    if (_gone(self, scope) || !_cloudUserMatches(scope)) {
        co_return;
    }
    try {
        QVariantMap update;
        update.insert(kCloudSyncField, enabled);
        co_await firebase->setUserPreferences(update);
    } catch (const std::exception& error) {
        logLine(u"[PlayProvider] Error saving cloudSyncEnabled to Firestore: "_s + errorText(error));
    }
}

// ---- The tag order in the user document ----

QCoro::Task<void> PlayProvider::_syncTagOrderWithCloud(UserScope scope)
{
    if (!m_isOnline || !_cloudUserMatches(scope)) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    // Nothing is caught in this function: a failed write or a malformed list reaches the caller.
    const std::optional<QVariantMap> fields = co_await m_firebaseService->getUserPreferences();
    if (_gone(self, scope)) {
        co_return;
    }
    // A read that failed counts as an absent field: the local order then goes up.
    const QVariant cloudOrder = fields ? fields->value(kTagOrderField) : QVariant();
    if (!cloudOrder.isValid()) {
        // With no order on either side, nothing is written.
        if (!m_tagOrder.isEmpty()) {
            co_await _saveTagOrderToCloud(scope);
        }
        co_return;
    }
    // The list is read completely before it is assigned, so a malformed field throws and leaves
    // the old order in memory. A valid field replaces the local order entirely; the two are not
    // merged.
    m_tagOrder.assign(tagOrderFromDocument(cloudOrder, m_clock));
    co_await _persistTagOrderLocal(scope);
    if (_gone(self, scope)) {
        co_return;
    }
    _notify();
}

QCoro::Task<void> PlayProvider::_saveTagOrderToCloud(UserScope scope)
{
    if (!_cloudUserMatches(scope)) {
        co_return;
    }
    QVariantMap update;
    update.insert(kTagOrderField, tagOrderDocument(m_tagOrder.items()));
    co_await m_firebaseService->setUserPreferences(update);
}

// ---- Single-document writes and deletes ----

QCoro::Task<void> PlayProvider::_savePlayToCloudOf(Play play, bool tackle)
{
    co_await _writePlayToCloud(std::move(play), tackle);
}

QCoro::Task<void> PlayProvider::_savePlayToCloud(Play play)
{
    co_await _writePlayToCloud(std::move(play), false);
}

QCoro::Task<void> PlayProvider::_saveTacklePlayToCloud(Play play)
{
    co_await _writePlayToCloud(std::move(play), true);
}

QCoro::Task<void> PlayProvider::_writePlayToCloud(Play play, bool tackle)
{
    if (!_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    // No wait lies between the check above and this line, so the scope is that of the user for
    // whom writes were found enabled.
    const UserScope scope = _scope();
    std::optional<QString> failure;
    bool timedOut = false;
    try {
        if (tackle) {
            co_await m_firebaseService->saveTackleToCloud(std::move(play));
        } else {
            co_await m_firebaseService->savePlay(std::move(play));
        }
    } catch (const std::exception& error) {
        // Kept in locals, because the members may be touched only after the _gone test below.
        failure = cloud_error_text::messageOf(error);
        timedOut = cloud_error_text::isTimeout(error);
    }
    if (_gone(self, scope)) {
        co_return;
    }
    if (failure) {
        m_syncError = u"Cloud save failed: "_s + *failure;
        // Connectivity is read after the write ended. Offline, a timeout sets the error and counts
        // one pending change, while any other failure sets only the error. Online, a failure never
        // counts.
        if (timedOut && !m_isOnline) {
            ++m_pendingChanges;
        }
        _notify();
    } else if (!m_isOnline) {
        // A write that ends without error while offline still counts as pending: with 2 pending
        // changes the status shows 3 and no new error.
        ++m_pendingChanges;
        _notify();
    }
}

// Unlike a play, a group never changes the pending count; only a failure shows in the sync status.
QCoro::Task<void> PlayProvider::_savePlayGroupToCloud(PlayGroup group)
{
    if (!_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    std::optional<QString> failure;
    try {
        co_await m_firebaseService->savePlayGroup(std::move(group));
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    if (failure && !_gone(self, scope)) {
        m_syncError = u"Cloud save failed: "_s + *failure;
        _notify();
    }
}

QCoro::Task<void> PlayProvider::_deletePlayFromCloud(QString playId)
{
    co_await _deleteFromCloud(std::move(playId), CloudCollection::plays);
}

QCoro::Task<void> PlayProvider::_deleteTacklePlayFromCloud(QString playId)
{
    co_await _deleteFromCloud(std::move(playId), CloudCollection::tacklePlays);
}

QCoro::Task<void> PlayProvider::_deletePlayGroupFromCloud(QString groupId)
{
    co_await _deleteFromCloud(std::move(groupId), CloudCollection::playGroups);
}

QCoro::Task<void> PlayProvider::_deleteFromCloud(QString id, CloudCollection collection)
{
    if (!_cloudWritesEnabled()) {
        co_return;
    }
    QPointer<PlayProvider> self(this);
    const UserScope scope = _scope();
    std::optional<QString> failure;
    try {
        // There is no default branch: a new CloudCollection value needs its own case, or its
        // delete would end without a cloud call and without an error.
        switch (collection) {
        case CloudCollection::plays:
            co_await m_firebaseService->deletePlay(std::move(id));
            break;
        case CloudCollection::tacklePlays:
            co_await m_firebaseService->deleteTackleFromCloud(std::move(id));
            break;
        case CloudCollection::playGroups:
            co_await m_firebaseService->deletePlayGroup(std::move(id));
            break;
        }
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // A success changes no status and notifies nobody. A failure for a user who has since left is
    // dropped, so it cannot show up in the next user's status.
    if (failure && !_gone(self, scope)) {
        m_syncError = u"Cloud delete failed: "_s + *failure;
        _notify();
    }
}
