#include <platform/video/video_worker_thread.h>

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A service that is never used starts no thread; the first job starts it, and jobs run one after
// another in the order they were posted, on that thread.
TEST(VideoWorkerThread, StartsWithTheFirstJobAndRunsJobsInOrder)
{
    platform::VideoWorkerThread worker(u"video-test"_s);
    EXPECT_FALSE(worker.thread()->isRunning());

    QMutex mutex;
    std::vector<int> order;
    std::vector<QThread*> threads;
    QSemaphore done;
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
    platform::VideoWorkerThread worker(u"video-test"_s);
    QSemaphore done;
    std::thread poster([&] { worker.post([&] { done.release(); }); });
    poster.join();
    EXPECT_TRUE(done.tryAcquire(1, 5000));
}

// Stopping one that never ran, or stopping twice, ends cleanly; jobs after the stop are dropped
// and start nothing.
TEST(VideoWorkerThread, StoppingDropsLaterJobsWhetherItRanOrNot)
{
    for (const bool ran : {false, true}) {
        platform::VideoWorkerThread worker(u"video-test"_s);
        if (ran) {
            QSemaphore done;
            worker.post([&] { done.release(); });
            ASSERT_TRUE(done.tryAcquire(1, 5000));
        }
        worker.stop();
        worker.stop();
        bool late = false;
        worker.post([&] { late = true; });
        QThread::msleep(20);
        EXPECT_FALSE(late) << "ran before stopping: " << ran;
        EXPECT_FALSE(worker.thread()->isRunning()) << "ran before stopping: " << ran;
    }
}

} // namespace
