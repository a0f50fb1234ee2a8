#include <platform/video/video_worker_thread.h>

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A service that is never used starts no thread; the first job starts it, and jobs run one after
// another in the order they were posted, on that thread.
TEST(VideoWorkerThread, StartsWithTheFirstJobAndRunsJobsInOrder)
{
    // Declared before the worker, so that they outlive its thread: the last job may still be
    // leaving its lock when the waiting ends.
    QMutex mutex;
    std::vector<int> order;
    std::vector<QThread*> threads;
    QSemaphore done;
    platform::VideoWorkerThread worker(u"video-test"_s);
    EXPECT_FALSE(worker.thread()->isRunning());

    for (int i = 0; i < 5; ++i) {
        worker.post([&, i] {
            const QMutexLocker lock(&mutex);
            order.push_back(i);
            threads.push_back(QThread::currentThread());
            done.release();
        });
    }
    ASSERT_TRUE(done.tryAcquire(5, 5000));
    EXPECT_TRUE(worker.thread()->isRunning());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (QThread* thread : threads) {
        EXPECT_EQ(thread, worker.thread());
    }
    EXPECT_EQ(worker.thread()->objectName(), u"video-test"_s);
}

// The video service's workers post to each other: the first job may come from another thread.
TEST(VideoWorkerThread, AJobFromAnotherThreadStartsIt)
{
    QSemaphore done; // outlives the worker's thread
    platform::VideoWorkerThread worker(u"video-test"_s);
    std::thread poster([&] { worker.post([&] { done.release(); }); });
    poster.join();
    EXPECT_TRUE(done.tryAcquire(1, 5000));
}

// Stopping one that never ran, or stopping twice, ends cleanly; a job posted after the stop is
// refused and destroyed unrun before post() returns, and starts nothing. A job that was queued
// instead would still be alive at that point (or have run, and then `late` is set before it is
// destroyed), so the check needs no waiting.
TEST(VideoWorkerThread, StoppingDropsLaterJobsWhetherItRanOrNot)
{
    for (const bool ran : {false, true}) {
        // Declared before the worker, so that they outlive its thread whatever it does.
        std::atomic<bool> late = false;
        std::atomic<bool> destroyed = false;
        QSemaphore done;
        platform::VideoWorkerThread worker(u"video-test"_s);
        if (ran) {
            EXPECT_TRUE(worker.post([&] { done.release(); }));
            ASSERT_TRUE(done.tryAcquire(1, 5000));
        }
        worker.stop();
        worker.stop();
        // Held by the job alone: it marks the job's destruction.
        auto witness = std::shared_ptr<void>(nullptr, [&destroyed](void*) { destroyed = true; });
        const bool accepted = worker.post([&late, witness = std::move(witness)] { late = true; });
        EXPECT_FALSE(accepted) << "ran before stopping: " << ran;
        EXPECT_TRUE(destroyed) << "ran before stopping: " << ran;
        EXPECT_FALSE(late) << "ran before stopping: " << ran;
        EXPECT_FALSE(worker.thread()->isRunning()) << "ran before stopping: " << ran;
    }
}

} // namespace
