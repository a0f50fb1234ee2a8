/*
 * Hands out video players by id, loading one on demand and sharing that load among callers who ask
 * meanwhile. A request goes through preload() to a detached runLoad(), which stores the result or
 * records the failure, then emits loadEnded to wake the waiting coroutines. Those look at the
 * shared sets again instead of receiving the player from the load.
 */
#include <app/controllers/film/video_player_pool.h>

#include <app/controllers/detached_task.h>

#include <platform/log.h>

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <exception>

using namespace Qt::StringLiterals;

VideoPlayerPool::VideoPlayerPool(Loader loader, int cap, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_cap(std::max(1, cap))
{
}

VideoPlayerPool::~VideoPlayerPool()
{
    releaseAll();
}

platform::VideoPlayer* VideoPlayerPool::livePlayer(const QString& videoId) const
{
    const auto found = m_players.find(videoId);
    return found == m_players.end() ? nullptr : found->second.get();
}

QCoro::Task<platform::VideoPlayer*> VideoPlayerPool::player(QString videoId)
{
    if (platform::VideoPlayer* live = livePlayer(videoId)) {
        touch(videoId);
        co_return live;
    }
    if (videoId.isEmpty() || m_failed.contains(videoId) || m_closed) {
        co_return nullptr;
    }
    preload(videoId);
    QPointer<VideoPlayerPool> self(this);
    // loadEnded fires for every video, so a waiter for A also wakes when B ends and must check
    // again. A load that finished inside preload() has already left m_loading, so no wait starts
    // for a signal already sent.
    while (self && !m_closed && m_loading.contains(videoId)) {
        co_await qCoro(this, &VideoPlayerPool::loadEnded);
    }
    if (!self || m_closed) {
        co_return nullptr;
    }
    platform::VideoPlayer* loaded = livePlayer(videoId);
    if (loaded != nullptr) {
        touch(videoId);
    }
    co_return loaded;
}

void VideoPlayerPool::preload(const QString& videoId)
{
    if (videoId.isEmpty() || m_closed || m_failed.contains(videoId) || m_loading.contains(videoId) ||
        livePlayer(videoId) != nullptr) {
        return;
    }
    // Marked before runLoad() starts, because the coroutine runs at once up to its first
    // suspension and may already remove the id.
    m_loading.insert(videoId);
    // The load finishes (or releases its player) on its own; it reports through loadEnded.
    detachTask(runLoad(videoId), nullptr, u"Couldn't load a video: "_s);
}

QCoro::Task<void> VideoPlayerPool::runLoad(QString videoId)
{
    QPointer<VideoPlayerPool> self(this);
    // The local copy keeps the loader's captures alive if the pool is destroyed during the await.
    const Loader loader = m_loader;
    std::unique_ptr<platform::VideoPlayer> made;
    try {
        if (loader) {
            made = co_await loader(videoId);
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[VideoPlayerPool] loading a player failed: "_s + QString::fromUtf8(error.what()));
        made.reset();
    }
    if (!self || m_closed) {
        // Nobody can use it any more: it goes with this frame.
        co_return;
    }
    // Waiters test m_loading first and then livePlayer(), so both must be up to date before
    // loadEnded is emitted.
    m_loading.remove(videoId);
    if (made) {
        store(videoId, std::move(made));
    } else {
        m_failed.insert(videoId);
    }
    emit loadEnded(videoId);
}

void VideoPlayerPool::store(const QString& videoId, std::unique_ptr<platform::VideoPlayer> player)
{
    m_players[videoId] = std::move(player);
    touch(videoId);
    trim();
    m_peak = std::max(m_peak, liveCount());
}

void VideoPlayerPool::touch(const QString& videoId)
{
    m_recent.removeAll(videoId);
    m_recent.append(videoId);
}

void VideoPlayerPool::setPinned(const QStringList& videoIds)
{
    m_pinned.clear();
    for (const QString& id : videoIds) {
        if (!id.isEmpty()) {
            m_pinned.insert(id);
        }
    }
    trim();
}

void VideoPlayerPool::trim()
{
    qsizetype i = 0;
    // With a cap of 4, uses a, b, c, d, e and a pinned, a is skipped and b released, leaving a, c,
    // d, e. If too many are pinned, the count stays above the cap.
    while (liveCount() > m_cap && i < m_recent.size()) {
        const QString id = m_recent.at(i);
        if (m_pinned.contains(id) || livePlayer(id) == nullptr) {
            ++i;
            continue;
        }
        m_recent.removeAt(i);
        emit released(id);
        const auto found = m_players.find(id);
        if (found != m_players.end()) {
            std::unique_ptr<platform::VideoPlayer> gone = std::move(found->second);
            m_players.erase(found);
            gone->disconnect();
        }
    }
}

void VideoPlayerPool::releaseAll()
{
    if (m_closed) {
        return;
    }
    // Set before the signals below, so that woken waiters return null instead of loading again.
    m_closed = true;
    m_players.clear();
    m_recent.clear();
    const QSet<QString> waiting = std::exchange(m_loading, {});
    for (const QString& id : waiting) {
        emit loadEnded(id);
    }
}
