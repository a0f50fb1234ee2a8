#pragma once

#include <app/models/app_mode.h>
#include <app/models/local_date_time.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/providers/encoded_list.h>
#include <app/providers/playbook.h>
#include <app/providers/playbook_change.h>
#include <app/providers/playbook_mirror.h>
#include <app/providers/user_scope.h>
#include <app/services/firebase_service.h>

#include <platform/connectivity/connectivity_subscription.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PlaybookStore;

namespace platform {
class Clock;
}

// The cloud side of the playbook. With cloud sync on for the signed-in user, flag plays, tackle plays
// and flag folders are mirrored to the user's documents under users/{uid} and merged with them (by
// updatedAt, the newer copy wins) at start, on sign-in, on reconnection and when sync is turned on;
// a single cloud write that fails becomes `syncError`, and a play written while offline counts as a
// pending edit. The tag order and the cloud-sync flag go to the user document whether or not sync is
// on; tackle folders, defense templates, default formations and the trash never leave the device.
//
// It follows the service's signed-in user (handing every change of user to its owner) and the
// connectivity. Every change of its status is told to its owner as a library change and, before
// that, to statusChanged() listeners (a view of the sync alone, such as the account page). Cloud
// calls are made only for the user the store has loaded, so one user's playbook never reaches
// another user's documents. Without a service it is a sync that never turns on.
class PlaybookSync : public QObject, public PlaybookMirror {
    Q_OBJECT

public:
    // Makes a user the store's user: another user's lists are loaded (and merged), nobody empties
    // memory. Finishes when that is done.
    using SwitchUser = std::function<QCoro::Task<void>(std::optional<QString> uid)>;

    // Status changes are reported to `notify` as library changes.
    PlaybookSync(PlaybookStore& store, std::unique_ptr<FirebaseService> service, platform::Clock& clock,
                 SwitchUser switchUser, PlaybookNotifier notify, QObject* parent = nullptr);
    ~PlaybookSync() override;

    // The cloud service; null for a store of this device only.
    FirebaseService* service() const { return m_service.get(); }

    // ---- Status ----

    bool cloudSyncEnabled() const { return m_cloudSyncEnabled; }
    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QString>& syncError() const { return m_syncError; }
    bool isOnline() const { return m_isOnline; }
    const std::optional<LocalDateTime>& lastSyncTime() const { return m_lastSyncTime; }
    int pendingChanges() const { return m_pendingChanges; }
    bool hasConflict() const { return m_hasConflict; }
    // Back to the state of a new user: sync off, no error, no merge yet, nothing pending. Does not
    // notify the owner (the change of user it belongs to does); emits statusChanged().
    void resetStatus();

    // ---- Following the user and the network ----

    // Before the first load: takes the service's signed-in user as the store's, listens for changes
    // of user and starts following the connectivity.
    QCoro::Task<void> start();
    // After the scope's lists are loaded: reads the user's cloud-sync flag and merges when it is on.
    QCoro::Task<void> syncAfterLoad(UserScope scope);
    // Stops listening to the user and the connectivity.
    void stop();

    // ---- Operations ----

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

    // ---- PlaybookMirror ----

    QCoro::Task<void> savePlay(AppMode mode, Play play) override;
    // Tackle folders never leave the device.
    QCoro::Task<void> saveGroup(AppMode mode, PlayGroup group) override;
    QCoro::Task<void> deletePlay(AppMode mode, QString playId) override;
    QCoro::Task<void> deleteGroup(AppMode mode, QString groupId) override;
    QCoro::Task<void> syncTagOrder(UserScope scope) override;
    QCoro::Task<void> saveTagOrder(UserScope scope) override;

signals:
    // The status above changed.
    void statusChanged();

private:
    // What a merge came to.
    enum class MergeOutcome { merged, skipped, failed };

    void _notify()
    {
        emit statusChanged();
        m_notify(PlaybookChange::library);
    }
    // True when the operation must stop: the object is gone or the user changed. Static, and
    // reading the object only through `self` once it is known to be alive.
    static bool _gone(const QPointer<PlaybookSync>& self, const UserScope& scope);
    // The service's signed-in user is the user of `scope`, the store's current one.
    bool _cloudUserMatches(const UserScope& scope) const;
    bool _cloudWritesEnabled() const;
    void _listenToAuthChanges();
    QCoro::Task<void> _initConnectivity();
    void _onConnectivityChanged(bool online);
    QCoro::Task<void> _onReconnect();
    QCoro::Task<void> _loadCloudSyncPreference(UserScope scope);
    QCoro::Task<void> _saveCloudSyncPreference(bool enabled);
    QCoro::Task<MergeOutcome> _syncFromCloud(UserScope scope);
    // Merges one list with the cloud's, keeps what changed in it meanwhile and saves it; false
    // when the user changed meanwhile.
    template <typename T>
    QCoro::Task<bool> _mergeList(UserScope scope, AppMode mode, EncodedList<T> Playbook::*list,
                                 QCoro::Task<QList<T>> (FirebaseService::*merge)(QList<T>),
                                 QCoro::Task<void> (PlaybookStore::*save)(UserScope, AppMode));
    QCoro::Task<bool> _syncToCloud(UserScope scope);
    // The conflict check of a merge: a play edited here since the last merge that the merge
    // replaced by a newer cloud copy.
    bool _mergeReplacedLocalEdit(const QHash<QString, LocalDateTime>& flagTimes,
                                 const QHash<QString, LocalDateTime>& tackleTimes) const;
    // Runs a cloud delete; a failure becomes the sync status.
    QCoro::Task<void> _delete(QCoro::Task<void> (FirebaseService::*remove)(QString), QString id);

    PlaybookStore& m_store;
    std::unique_ptr<FirebaseService> m_service;
    platform::Clock& m_clock;
    SwitchUser m_switchUser;
    PlaybookNotifier m_notify;
    AuthStateSubscription m_authSubscription;
    platform::ConnectivitySubscription m_connectivitySubscription;

    bool m_cloudSyncEnabled = false;
    bool m_isSyncing = false;
    std::optional<QString> m_syncError;
    bool m_isOnline = true;
    std::optional<LocalDateTime> m_lastSyncTime;
    int m_pendingChanges = 0;
    bool m_hasConflict = false;
};
