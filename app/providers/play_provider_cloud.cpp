// The cloud half of PlayProvider as it stands with no cloud service wired in: the status fields
// keep their initial values and every cloud step does nothing. The store operations call these
// seams after their local writes; each returns at once unless cloud sync is on for a signed-in
// user.

#include "play_provider.h"

bool PlayProvider::_cloudWritesEnabled() const
{
    return m_cloudSyncEnabled && m_uid.has_value();
}

void PlayProvider::_resetSyncState()
{
    m_cloudSyncEnabled = false;
    m_isSyncing = false;
    m_syncError.reset();
    m_lastSyncTime.reset();
    m_pendingChanges = 0;
    m_hasConflict = false;
}

QCoro::Task<void> PlayProvider::_startCloudBeforeLoad()
{
    co_return;
}

QCoro::Task<void> PlayProvider::_syncCloudAfterLoad(UserScope scope)
{
    Q_UNUSED(scope);
    co_return;
}

void PlayProvider::_stopCloud() {}

QCoro::Task<void> PlayProvider::_syncTagOrderWithCloud(UserScope scope)
{
    Q_UNUSED(scope);
    co_return;
}

QCoro::Task<void> PlayProvider::_saveTagOrderToCloud(UserScope scope)
{
    Q_UNUSED(scope);
    co_return;
}

QCoro::Task<void> PlayProvider::_savePlayToCloudOf(Play play, bool tackle)
{
    if (tackle) {
        co_await _saveTacklePlayToCloud(std::move(play));
    } else {
        co_await _savePlayToCloud(std::move(play));
    }
}

QCoro::Task<void> PlayProvider::_savePlayToCloud(Play play)
{
    Q_UNUSED(play);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}

QCoro::Task<void> PlayProvider::_saveTacklePlayToCloud(Play play)
{
    Q_UNUSED(play);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}

QCoro::Task<void> PlayProvider::_savePlayGroupToCloud(PlayGroup group)
{
    Q_UNUSED(group);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}

QCoro::Task<void> PlayProvider::_deletePlayFromCloud(QString playId)
{
    Q_UNUSED(playId);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}

QCoro::Task<void> PlayProvider::_deleteTacklePlayFromCloud(QString playId)
{
    Q_UNUSED(playId);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}

QCoro::Task<void> PlayProvider::_deletePlayGroupFromCloud(QString groupId)
{
    Q_UNUSED(groupId);
    if (!_cloudWritesEnabled()) {
        co_return;
    }
}
