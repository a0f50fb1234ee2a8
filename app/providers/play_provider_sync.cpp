// The cloud half of PlayProvider, continued: turning cloud sync on and off, the merge with the
// cloud, the bulk upload and the deletion of an account with its data.

#include "play_provider.h"

#include <app/models/json_codec.h>
#include <app/services/cloud_error_text.h>

#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/connectivity/connectivity.h>
#include <platform/log.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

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
    QHash<QString, QByteArray> beforeText;
    for (const T& item : before) {
        beforeText.insert(item.id, encodeJson(item));
    }
    QHash<QString, qsizetype> nowIndex;
    for (qsizetype i = 0; i < now.size(); ++i) {
        nowIndex.insert(now.at(i).id, i);
    }
    QList<T> result;
    QSet<QString> placed;
    for (T& item : merged) {
        if (placed.contains(item.id)) {
            continue;
        }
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
        placed.insert(item.id);
        result.append(std::move(item));
    }
    for (const T& item : now) {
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
    if (!sameUser) {
        throw platform::BackendError(u"aborted"_s, u"The signed-in user changed."_s);
    }
}

QHash<QString, LocalDateTime> updateTimesOf(const QList<Play>& plays)
{
    QHash<QString, LocalDateTime> times;
    for (const Play& play : plays) {
        times.insert(play.id, play.updatedAt);
    }
    return times;
}

} // namespace

// ---- Turning sync on and off ----

QCoro::Task<bool> PlayProvider::enableCloudSync()
{
    QPointer<PlayProvider> self(this);
    m_isSyncing = true;
    m_syncError.reset();
    _notify();
    std::optional<QString> failure;
    try {
        if (!m_firebaseService) {
            throw platform::BackendError(u"unavailable"_s, u"Failed to enable cloud sync"_s);
        }
        std::optional<QString> uid = m_firebaseService->userId();
        if (!uid) {
            uid = co_await m_firebaseService->signInAnonymously();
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
        if (m_uid != uid) {
            // The authentication listener has not switched to this user (yet): switch here, so that
            // the merge below works on this user's lists.
            co_await setSignedInUser(uid);
            if (!self) {
                co_return false;
            }
        }
        // A merge of half-loaded lists would store them over the full ones.
        co_await _waitForLoads();
        if (!self) {
            co_return false;
        }
        const UserScope scope = _scope();
        if (scope.uid != uid || !_cloudUserMatches(scope)) {
            throw platform::BackendError(u"aborted"_s, u"Failed to enable cloud sync"_s);
        }
        m_cloudSyncEnabled = true;
        m_isSyncing = true;
        _notify();
        co_await _saveCloudSyncPreference(true);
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

QCoro::Task<void> PlayProvider::disableCloudSync()
{
    QPointer<PlayProvider> self(this);
    m_cloudSyncEnabled = false;
    co_await _saveCloudSyncPreference(false);
    if (self) {
        _notify();
    }
}

void PlayProvider::clearConflictFlag()
{
    if (m_hasConflict) {
        m_hasConflict = false;
        _notify();
    }
}

// ---- The merge ----

QCoro::Task<void> PlayProvider::syncFromCloud()
{
    co_await _syncFromCloud(_scope());
}

template <typename T>
QCoro::Task<bool> PlayProvider::_mergeList(UserScope scope, EncodedList<T> PlayProvider::*list,
                                           QCoro::Task<QList<T>> (FirebaseService::*merge)(QList<T>),
                                           QCoro::Task<void> (PlayProvider::*save)(UserScope))
{
    QPointer<PlayProvider> self(this);
    requireSameCloudUser(_cloudUserMatches(scope));
    const QList<T> before = (this->*list).items();
    QList<T> merged = co_await (m_firebaseService.get()->*merge)(before);
    if (_gone(self, scope)) {
        co_return false;
    }
    (this->*list).assign(keepChangesMadeDuringMerge(before, std::move(merged), (this->*list).items()));
    co_await (this->*save)(scope);
    co_return !_gone(self, scope);
}

QCoro::Task<PlayProvider::MergeOutcome> PlayProvider::_syncFromCloud(UserScope scope)
{
    if (!m_cloudSyncEnabled || !m_isOnline || !_cloudUserMatches(scope)) {
        co_return MergeOutcome::skipped;
    }
    QPointer<PlayProvider> self(this);
    FirebaseService* firebase = m_firebaseService.get();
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
        const QHash<QString, LocalDateTime> flagTimes = updateTimesOf(m_plays.items());
        const QHash<QString, LocalDateTime> tackleTimes = updateTimesOf(m_tacklePlays.items());

        bool current = co_await _mergeList(scope, &PlayProvider::m_plays, &FirebaseService::syncPlays, &PlayProvider::_savePlays);
        if (current) {
            current = co_await _mergeList(scope, &PlayProvider::m_playGroups, &FirebaseService::syncPlayGroups,
                                          &PlayProvider::_savePlayGroups);
        }
        if (current) {
            current = co_await _mergeList(scope, &PlayProvider::m_tacklePlays, &FirebaseService::syncTacklePlays,
                                          &PlayProvider::_saveTacklePlays);
        }
        if (!current) {
            co_return MergeOutcome::failed;
        }

        if (m_lastSyncTime && !m_hasConflict && _mergeReplacedLocalEdit(flagTimes, tackleTimes)) {
            m_hasConflict = true;
        }
        m_lastSyncTime = _now();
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

bool PlayProvider::_mergeReplacedLocalEdit(const QHash<QString, LocalDateTime>& flagTimes,
                                           const QHash<QString, LocalDateTime>& tackleTimes) const
{
    for (const QList<Play>* merged : {&m_plays.items(), &m_tacklePlays.items()}) {
        for (const Play& play : *merged) {
            auto recorded = flagTimes.constFind(play.id);
            if (recorded == flagTimes.cend()) {
                recorded = tackleTimes.constFind(play.id);
                if (recorded == tackleTimes.cend()) {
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

QCoro::Task<void> PlayProvider::syncToCloud()
{
    co_await _syncToCloud(_scope());
}

QCoro::Task<bool> PlayProvider::_syncToCloud(UserScope scope)
{
    if (!m_cloudSyncEnabled || !_cloudUserMatches(scope)) {
        co_return true;
    }
    QPointer<PlayProvider> self(this);
    FirebaseService* firebase = m_firebaseService.get();
    m_isSyncing = true;
    m_syncError.reset();
    _notify();
    std::optional<QString> failure;
    try {
        co_await firebase->uploadAllPlays(m_plays.items());
        if (_gone(self, scope)) {
            co_return false;
        }
        requireSameCloudUser(_cloudUserMatches(scope));
        co_await firebase->uploadAllPlayGroups(m_playGroups.items());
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

// ---- Deleting the account ----

QCoro::Task<void> PlayProvider::deleteAccountAndData()
{
    if (!m_firebaseService) {
        throw platform::BackendError(u"unavailable"_s, u"The cloud backend is not running."_s);
    }
    const std::optional<QString> uid = m_firebaseService->userId();
    if (!uid) {
        throw platform::BackendError(u"no-current-user"_s, u"No user currently signed in."_s);
    }
    QPointer<PlayProvider> self(this);
    platform::PreferencesStore& preferences = m_preferences;
    FirebaseService* firebase = m_firebaseService.get();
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
    const QStringList scopedKeys = userScopedKeys(*uid);
    const QStringList storedKeys = co_await preferences.keys();
    for (const QString& key : storedKeys) {
        const bool isUsers = std::any_of(scopedKeys.cbegin(), scopedKeys.cend(), [&key](const QString& scoped) {
            // Copies of unreadable values sit beside their key ("plays_U.unreadable-2").
            return key == scoped || key.startsWith(scoped + u".unreadable"_s);
        });
        if (isUsers) {
            co_await preferences.remove(key);
        }
    }
}
