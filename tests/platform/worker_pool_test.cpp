/*
 * Runs work on a platform::WorkerPool and checks which thread each part of the awaiting coroutine
 * runs on, and that an exception thrown by the work comes out of the co_await.
 */
#include <platform/worker_pool.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/support/test_support.h>

#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::outcomeOf;

namespace {

QCoro::Task<QString> threadOfWork(platform::WorkerPool* pool)
{
    auto work = [] { return QThread::currentThread()->objectName(); };
    QString ranOn = co_await pool->run(std::move(work));
    // Read after the co_await, so this second name belongs to the thread the coroutine resumed on.
    co_return ranOn + u" -> "_s + QThread::currentThread()->objectName();
}

QCoro::Task<int> failingWork(platform::WorkerPool* pool)
{
    auto work = []() -> int { throw platform::BackendError(u"internal"_s, u"hash failed"_s); };
    co_return co_await pool->run(std::move(work));
}

} // namespace

TEST(WorkerPool, WorkRunsOffTheCallingThreadAndAnswersOnItOrRethrows)
{
    // Named before the pool is used, since both expectations below compare against this name.
    QThread::currentThread()->setObjectName(u"caller"_s);
    platform::WorkerPool pool(u"test-pool"_s, 2);
    const auto answer = outcomeOf(threadOfWork(&pool));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(answer.value->startsWith(u"caller"_s)) << answer.value->toStdString();
    EXPECT_TRUE(answer.value->endsWith(u" -> caller"_s)) << answer.value->toStdString();
    EXPECT_EQ(outcomeOf(failingWork(&pool)).errorCode, u"internal"_s);
}
