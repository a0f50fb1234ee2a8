/*
 * Runs numbered parts on several threads and checks that each index runs exactly once, that run()
 * returns only when the work is done, and that a part's exception reaches the caller. The
 * callbacks write to locals by reference, which relies on no part still running after run() has
 * returned or thrown.
 */
#include <platform/parallel_parts.h>

#include <QMutex>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

TEST(ParallelParts, RunsEveryPartOnceAndReturnsWhenAllHaveRun)
{
    platform::ParallelParts parts(u"parts-test"_s, 3);
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(500)}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        QMutex mutex;
        QSet<QThread*> threads;
        parts.run(count, [&](qsizetype index) {
            ++runs[static_cast<size_t>(index)];
            // The counters are atomic, but QSet is not, so insertions take turns.
            const QMutexLocker lock(&mutex);
            threads.insert(QThread::currentThread());
        });
        for (qsizetype i = 0; i < count; ++i) {
            EXPECT_EQ(runs[static_cast<size_t>(i)], 1) << "part " << i << " of " << count;
        }
        // Leaves room for one thread beyond the 3 asked for.
        EXPECT_LE(threads.size(), 4);
    }
}

TEST(ParallelParts, AFailingPartFailsTheRunOnceEveryStartedPartHasFinished)
{
    platform::ParallelParts parts(u"parts-test"_s, 3);
    std::atomic<int> running = 0;
    std::atomic<int> finished = 0;
    try {
        parts.run(200, [&](qsizetype index) {
            ++running;
            if (index == 7) {
                // Counted down before the throw, so that running returns to 0 on the failing path
                // too.
                --running;
                throw std::runtime_error("part 7 failed");
            }
            QThread::yieldCurrentThread();
            --running;
            ++finished;
        });
        ADD_FAILURE() << "the failure of part 7 was not rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 7 failed");
    }
    EXPECT_EQ(running, 0);
    // The helpers are free again for the next run.
    std::atomic<int> ran = 0;
    parts.run(10, [&](qsizetype) { ++ran; });
    EXPECT_EQ(ran, 10);
}
