/*
 * Prunes the local takes from a timer that sets itself again at each firing, or on a direct call
 * of runOnce(). The timer starts runOnce() through pruneQuietly(), which turns an exception into a
 * log line, while a direct caller receives it. The takes are held weakly, and a run without them
 * answers an empty result.
 */
#include "local_takes_pruning.h"

#include <app/utils/qt_timer_source.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// A run nobody awaits: its failure is logged here.
QCoro::Task<void> pruneQuietly(QCoro::Task<LocalTakes::PruneResult> run)
{
    try {
        co_await std::move(run);
    } catch (const std::exception& error) {
        platform::logLine(u"[LocalTakes] pruning failed: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace

LocalTakesPruning::LocalTakesPruning(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    if (!m_dependencies.timer) {
        m_dependencies.timer = std::make_unique<QtTimerSource>();
    }
}

LocalTakesPruning::~LocalTakesPruning()
{
    m_dependencies.timer->stop();
}

void LocalTakesPruning::start()
{
    schedule(kFirstRunDelayMs);
}

void LocalTakesPruning::schedule(int delayMs)
{
    m_dependencies.timer->start(delayMs, [this] {
        // The next firing is set before the run starts, so the interval does not grow by the time
        // a run takes: 15 seconds after start, then every 24 hours.
        schedule(kRunEveryMs);
        if (!m_running) {
            QCoro::connect(pruneQuietly(runOnce()), this, [] {});
        }
    });
}

QCoro::Task<LocalTakes::PruneResult> LocalTakesPruning::runOnce()
{
    QPointer<LocalTakesPruning> self(this);
    QPointer<LocalTakes> takes = m_dependencies.takes;
    if (!takes) {
        co_return LocalTakes::PruneResult{};
    }
    m_running = true;
    const platform::Clock& clock = m_dependencies.clock != nullptr ? *m_dependencies.clock : platform::Clock::system();
    const QSet<QString> named = m_dependencies.namedPaths ? m_dependencies.namedPaths() : QSet<QString>();
    const LocalTakes::PruneResult result = co_await takes->prune(m_dependencies.readStandings, named, clock.nowMs());
    // This object can be destroyed during the wait, and then m_running must not be written.
    if (self) {
        m_running = false;
    }
    if (result.localCopiesRemoved > 0 || result.orphansRemoved > 0) {
        platform::logLine(u"[LocalTakes] removed %1 local copies of ready takes and %2 files no take names"_s
                              .arg(result.localCopiesRemoved)
                              .arg(result.orphansRemoved));
    }
    co_return result;
}
