/*
 * Tracks the watch writes still running, so that a caller can wait for them before going on.
 * keepWrite() starts a counted write, and waitForWrites() turns the event loop until the count is
 * zero or the time is up.
 */
#include "film_player_kit.h"

#include <app/services/recent_watch_sessions.h>
#include <app/utils/app_lifecycle.h>

#include <platform/log.h>

#include <QDeadlineTimer>
#include <QEventLoop>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> countWhileRunning(QCoro::Task<void> write, std::shared_ptr<int> pending)
{
    // Counted before the first suspension, so pendingWrites() includes an unfinished write as soon
    // as keepWrite() returns.
    ++*pending;
    try {
        co_await std::move(write);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmPlayerKit] a watch write failed: "_s + QString::fromUtf8(error.what()));
    }
    --*pending;
}

} // namespace

FilmPlayerKit::FilmPlayerKit(platform::VideoPlayerFactory makePlayer, AppLifecycle* lifecycle,
                             std::shared_ptr<RecentWatchSessions> recent, QObject* parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer)), m_lifecycle(lifecycle), m_recent(std::move(recent))
{
}

FilmPlayerKit::~FilmPlayerKit() = default;

void FilmPlayerKit::keepWrite(QCoro::Task<void> write)
{
    // Started at once; dropping its Task leaves the frame to free itself when it finishes.
    QCoro::Task<void> running = countWhileRunning(std::move(write), m_pending);
    Q_UNUSED(running)
}

bool FilmPlayerKit::waitForWrites(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (*m_pending > 0 && !deadline.hasExpired()) {
        QEventLoop loop;
        // Other events are handled here too, so their handlers can run before this call returns.
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // Read again, since the last write may end just as the time runs out.
    return *m_pending == 0;
}
