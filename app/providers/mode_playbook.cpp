#include "mode_playbook.h"

#include <app/providers/play_provider.h>

ModePlaybook::ModePlaybook(PlayProvider* store, AppMode mode) : m_store(store), m_mode(mode) {}

ModePlaybook::ModePlaybook(const QPointer<PlayProvider>& store, AppMode mode) : m_store(store), m_mode(mode) {}

PlayProvider* ModePlaybook::store() const
{
    return m_store.data();
}

namespace {

// The operations below pick their mode's task in an if statement rather than in a conditional
// expression: GCC 12 destroys a task made inside an awaited conditional expression twice.
bool isTackleMode(AppMode mode)
{
    return mode == AppMode::tackle;
}

} // namespace

QList<Play> ModePlaybook::plays() const
{
    return m_store ? m_store->playbook(m_mode).ofType(PlayType::play) : QList<Play>();
}

QList<PlayGroup> ModePlaybook::groups() const
{
    return m_store ? m_store->playbook(m_mode).groups.items() : QList<PlayGroup>();
}

void ModePlaybook::loadPlay(const Play& play) const
{
    if (!m_store) {
        return;
    }
    isTackleMode(m_mode) ? m_store->loadTacklePlay(play) : m_store->loadPlay(play);
}

void ModePlaybook::createNewPlay() const
{
    if (!m_store) {
        return;
    }
    isTackleMode(m_mode) ? m_store->createNewTacklePlay() : m_store->createNewPlay();
}

QCoro::Task<std::optional<QString>> ModePlaybook::duplicatePlay(QString playId) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return std::nullopt;
    }
    if (isTackleMode(m_mode)) {
        co_return co_await store->duplicateTacklePlay(std::move(playId));
    } else {
        co_return co_await store->duplicatePlay(std::move(playId));
    }
}

QCoro::Task<void> ModePlaybook::deletePlay(QString playId) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->deleteTacklePlay(std::move(playId));
    } else {
        co_await store->deletePlay(std::move(playId));
    }
}

QCoro::Task<void> ModePlaybook::createGroup(QString name) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->createTacklePlayGroup(std::move(name));
    } else {
        co_await store->createPlayGroup(std::move(name));
    }
}

QCoro::Task<void> ModePlaybook::renameGroup(QString groupId, QString name) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->updateTacklePlayGroupName(std::move(groupId), std::move(name));
    } else {
        co_await store->updatePlayGroupName(std::move(groupId), std::move(name));
    }
}

QCoro::Task<void> ModePlaybook::deleteGroup(QString groupId) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->deleteTacklePlayGroup(std::move(groupId));
    } else {
        co_await store->deletePlayGroup(std::move(groupId));
    }
}

QCoro::Task<void> ModePlaybook::addToGroup(QString playId, QString groupId) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->addTacklePlayToGroup(std::move(playId), std::move(groupId));
    } else {
        co_await store->addPlayToGroup(std::move(playId), std::move(groupId));
    }
}

QCoro::Task<void> ModePlaybook::removeFromGroup(QString playId, QString groupId) const
{
    QPointer<PlayProvider> store = m_store;
    if (!store) {
        co_return;
    }
    if (isTackleMode(m_mode)) {
        co_await store->removeTacklePlayFromGroup(std::move(playId), std::move(groupId));
    } else {
        co_await store->removePlayFromGroup(std::move(playId), std::move(groupId));
    }
}
