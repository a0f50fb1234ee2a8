/*
 * Shares numbered parts between the calling thread and pool helpers, all drawing indexes from one
 * atomic counter until it passes the count or a part fails.
 */
#include "parallel_parts.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>

namespace platform {

namespace {

// The shared state of one run(): the next part to hand out and the first failure.
struct PartsRun {
    const ParallelParts::Part& part;
    qsizetype count;
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> failed = false;
    QMutex failureMutex;
    std::exception_ptr failure;

    void work()
    {
        for (qsizetype index = next++; index < count && !failed; index = next++) {
            try {
                part(index);
            } catch (...) {
                const QMutexLocker lock(&failureMutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    }
};

} // namespace

ParallelParts::ParallelParts(const QString& name, int helperCount)
{
    m_helpers.setObjectName(name);
    m_helpers.setMaxThreadCount(std::max(helperCount, 1));
}

ParallelParts::~ParallelParts()
{
    m_helpers.waitForDone();
}

void ParallelParts::run(qsizetype count, const Part& part)
{
    PartsRun parts{.part = part, .count = count};
    // The caller works too: 3 parts need at most 2 helpers, 1 part none. A count of 0 gives -1,
    // which starts none and skips the acquire below.
    const int helpers = static_cast<int>(std::min<qsizetype>(m_helpers.maxThreadCount(), count - 1));
    QSemaphore finished;
    for (int i = 0; i < helpers; ++i) {
        m_helpers.start([&parts, &finished] {
            parts.work();
            finished.release();
        });
    }
    parts.work();
    if (helpers > 0) {
        // The helpers use `parts` and `finished` on this stack frame, so run() must not leave
        // before each has released.
        finished.acquire(helpers);
    }
    if (parts.failure) {
        std::rethrow_exception(parts.failure);
    }
}

int ParallelParts::helpersForThisMachine()
{
    // 8 threads give 6 helpers, 2 give 1 and 16 give 7.
    return std::clamp(QThread::idealThreadCount() - 2, 1, 7);
}

} // namespace platform
