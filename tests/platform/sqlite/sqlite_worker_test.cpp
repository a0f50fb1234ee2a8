/*
 * Runs a SQLite worker, which owns a connection on its own named thread, from the side of the
 * callers that post jobs to it. Small coroutines hand a lambda to run() and await the answer,
 * while the connection writes what happened on the worker into a Trace shared with the test. Apart
 * from its tick counter the trace is not synchronized, so a reader needs an answer, a close or a
 * similar wait to have come first. The database is a file in a temporary directory, which lets a
 * test destroy its worker and start another on the same rows.
 */
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_worker.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using platform::BackendError;
using platform::SqliteWorker;
using testing_support::outcomeOf;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// What the worker's connection saw: on which thread it was opened and closed, and the jobs it ran.
struct Trace {
    // Both names stay empty until the event happens, and a second worker started on the same trace
    // overwrites them.
    QString openedOn;
    QString closedOn;
    // Appended to on the worker's thread without a lock, so a test may read it only when no job
    // can be appending.
    QStringList jobs;
    // Atomic because the test polls it while the periodic job is still counting.
    std::atomic<int> ticks = 0;
};

// A connection object that records where it lives, over a real SQLite connection.
class TracedConnection {
public:
    // The opener constructs the object directly, so the current thread here is the one that has
    // just opened the database.
    explicit TracedConnection(std::shared_ptr<Trace> trace, platform::SqliteDatabase db)
        : m_trace(std::move(trace)), m_db(std::move(db))
    {
        m_trace->openedOn = QThread::currentThread()->objectName();
    }
    // The body runs before the members are destroyed, so the thread it notes is the one that then
    // closes the database.
    ~TracedConnection() { m_trace->closedOn = QThread::currentThread()->objectName(); }
    // Deleting the copies also rules out moves: one object leaves exactly one opening and one
    // closing record.
    TracedConnection(const TracedConnection&) = delete;
    TracedConnection& operator=(const TracedConnection&) = delete;

    Trace& trace() { return *m_trace; }
    platform::SqliteDatabase& db() { return m_db; }

private:
    // Shared with the test, which still reads the closing record after the connection is gone.
    std::shared_ptr<Trace> m_trace;
    platform::SqliteDatabase m_db;
};

using Worker = SqliteWorker<TracedConnection>;

// The worker gets an opener rather than an open connection, so that the database can be opened on
// the worker's thread. The lambda holds path and trace by value because it may run after this
// function has returned. A failed open gives a null connection and leaves its reason in the error
// string.
std::unique_ptr<Worker> startWorker(const QString& path, std::shared_ptr<Trace> trace)
{
    return std::make_unique<Worker>(u"test-sqlite-worker"_s, [path, trace](QString* error) {
        auto db = platform::SqliteDatabase::open(path, error);
        return db ? std::make_unique<TracedConnection>(trace, std::move(*db)) : nullptr;
    });
}

// A job that notes its name and the thread it ran on, and answers its name.
auto namedJob(const QString& name)
{
    return [name](TracedConnection& connection) {
        // An entry such as a@test-sqlite-worker lets one comparison check both the order and the
        // thread.
        connection.trace().jobs.append(name + u'@' + QThread::currentThread()->objectName());
        return name;
    };
}

// A QCoro task starts at once, so the job is already posted when the call returns; the tests on
// order and closing depend on that. The name is taken by value to live in the coroutine's frame
// across the wait.
QCoro::Task<QString> runNamed(Worker* worker, QString name)
{
    auto job = namedJob(name);
    co_return co_await worker->run(std::move(job));
}

QCoro::Task<QString> runFailing(Worker* worker)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // while the task has to yield a QString.
    auto job = [](TracedConnection&) -> QString { throw BackendError(u"aborted"_s, u"the job gave up"_s); };
    co_return co_await worker->run(std::move(job));
}

QCoro::Task<qint64> countRows(Worker* worker)
{
    auto job = [](TracedConnection& connection) {
        auto query = connection.db().prepare(u"SELECT count(*) FROM items"_s);
        // count(*) gives one row even for an empty table, and the step moves onto it before the
        // column is read.
        query->step();
        return query->int64(0);
    };
    co_return co_await worker->run(std::move(job));
}

QCoro::Task<void> addRow(Worker* worker, int value)
{
    auto job = [value](TracedConnection& connection) {
        auto insert = connection.db().prepare(u"INSERT INTO items (value) VALUES (?1)"_s);
        insert->bind(1, value);
        // A failed insert becomes an exception, so the awaiting task fails instead of looking like
        // a finished write.
        if (!insert->run().ok()) {
            throw std::runtime_error("insert failed");
        }
    };
    co_await worker->run(std::move(job));
}

class SqliteWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker = startWorker(path(), trace);
        // An empty string means the connection opened; any other text is the reason it did not,
        // and ends the test here.
        ASSERT_EQ(worker->waitUntilOpen(), QString());
        auto create = [](TracedConnection& connection) {
            connection.db().exec(u"CREATE TABLE items (value INTEGER)"_s);
        };
        ASSERT_TRUE(runTask(worker->run(std::move(create))));
    }

    QString path() const { return dir.filePath(u"worker.db"_s); }

    // Members are destroyed in reverse order, so the worker closes its connection before the
    // directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::unique_ptr<Worker> worker;
};

} // namespace

TEST_F(SqliteWorkerTest, JobsRunInOrderOnTheNamedThreadAndAnswerThroughTheEventLoop)
{
    std::vector<QCoro::Task<QString>> tasks;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        // All four jobs are posted before the first answer is awaited, so they queue up behind one
        // another.
        tasks.push_back(runNamed(worker.get(), name));
    }
    QStringList answers;
    for (auto& task : tasks) {
        answers.append(runTask(std::move(task)).value_or(u"<none>"_s));
    }
    EXPECT_EQ(answers, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // The answers are collected in posting order whatever order the jobs ran in; this list is what
    // proves the order of execution.
    EXPECT_EQ(trace->jobs, (QStringList{u"a@test-sqlite-worker"_s, u"b@test-sqlite-worker"_s, u"c@test-sqlite-worker"_s,
                                        u"d@test-sqlite-worker"_s}));
    EXPECT_EQ(trace->openedOn, u"test-sqlite-worker"_s);
}

TEST_F(SqliteWorkerTest, AnAnswerWaitsForTheEventLoopOfTheCaller)
{
    QSemaphore finished;
    bool answered = false;
    // The lambda captures nothing and takes pointers as parameters: its closure is a temporary
    // that ends with this statement, while parameters are kept in the coroutine's frame until it
    // resumes.
    auto task = [](Worker* w, QSemaphore* ran, bool* done) -> QCoro::Task<void> {
        auto job = [ran](TracedConnection&) { ran->release(); };
        co_await w->run(std::move(job));
        *done = true;
    }(worker.get(), &finished, &answered);
    // Blocking on the semaphore keeps this thread's event loop from running between the end of the
    // job and the check below.
    finished.acquire(); // the job is done on the worker
    EXPECT_FALSE(answered) << "answered without the caller's event loop";
    ASSERT_TRUE(waitUntil([&] { return answered; }));
}

TEST_F(SqliteWorkerTest, AFailingJobRethrowsItsErrorToTheCallerAndTheWorkerGoesOn)
{
    const auto failed = outcomeOf(runFailing(worker.get()));
    EXPECT_EQ(failed.errorCode, u"aborted"_s);
    // Posted to the same worker, so the exception must not have ended its thread.
    EXPECT_EQ(outcomeOf(runNamed(worker.get(), u"after"_s)).value, u"after"_s);
}

TEST_F(SqliteWorkerTest, JobsPostedBeforeClosingRunAndAnswerEvenWhenTheWorkerIsGone)
{
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(addRow(worker.get(), i));
    }
    // Queued behind the twenty inserts, so it has to count 20.
    auto later = countRows(worker.get());
    worker.reset(); // destroyed with all of them queued
    // The answers are taken only now, so they must reach their callers without the worker object.
    for (auto& write : writes) {
        EXPECT_TRUE(runTask(std::move(write)));
    }
    EXPECT_EQ(runTask(std::move(later)), 20);
    EXPECT_EQ(trace->closedOn, u"test-sqlite-worker"_s) << "the connection is closed on its own thread";

    // A fresh connection finds the rows in the file, not just in the old connection's view.
    worker = startWorker(path(), trace);
    EXPECT_EQ(outcomeOf(countRows(worker.get())).value, 20);
}

TEST_F(SqliteWorkerTest, AClosedWorkerAnswersUnavailable)
{
    worker->close();
    EXPECT_TRUE(worker->isClosed());
    // Posting to a closed worker still completes the task, with an error, so a caller is not left
    // waiting.
    EXPECT_EQ(outcomeOf(runNamed(worker.get(), u"late"_s)).errorCode, u"unavailable"_s);
    EXPECT_EQ(outcomeOf(addRow(worker.get(), 1)).errorCode, u"unavailable"_s);
    EXPECT_FALSE(trace->jobs.contains(u"late@test-sqlite-worker"_s));
}

TEST_F(SqliteWorkerTest, JobsPostedAfterAPauseWaitAndAreDroppedWhenClosedWhilePaused)
{
    worker->pause();
    auto first = runNamed(worker.get(), u"first"_s);
    auto second = runNamed(worker.get(), u"second"_s);
    worker->resume();
    EXPECT_EQ(runTask(std::move(first)), u"first"_s);
    EXPECT_EQ(runTask(std::move(second)), u"second"_s);

    auto before = addRow(worker.get(), 1);
    // The insert above was posted before the pause and must still run; the two jobs below come
    // after it and are held.
    worker->pause();
    auto held = addRow(worker.get(), 2);
    auto heldRead = runNamed(worker.get(), u"held"_s);
    worker.reset();
    EXPECT_TRUE(runTask(std::move(before)));
    // Destroying a paused worker fails the held jobs rather than running them or leaving their
    // callers suspended.
    EXPECT_EQ(outcomeOf(std::move(held)).errorCode, u"unavailable"_s);
    EXPECT_EQ(outcomeOf(std::move(heldRead)).errorCode, u"unavailable"_s);
    EXPECT_FALSE(trace->jobs.contains(u"held@test-sqlite-worker"_s));
    worker = startWorker(path(), trace);
    EXPECT_EQ(outcomeOf(countRows(worker.get())).value, 1) << "the write posted before the pause ran, the held one not";
}

TEST_F(SqliteWorkerTest, APeriodicJobRunsOnTheWorkerUntilClosed)
{
    worker->setPeriodicJob(1, [](TracedConnection& connection) { ++connection.trace().ticks; });
    ASSERT_TRUE(waitUntil([&] { return trace->ticks >= 3; }));
    worker->close();
    // Read once close() has returned, so the count must already be final; a later tick would make
    // the comparison below fail.
    const int ticks = trace->ticks;
    worker.reset();
    EXPECT_EQ(trace->ticks, ticks);
}

// The idle job runs after a job, piece by piece while it has more to do; a job posted meanwhile
// runs before the next piece; while paused, no piece runs.
TEST_F(SqliteWorkerTest, TheIdleJobRunsInPiecesAfterJobsAndGivesWayToAJobPostedMeanwhile)
{
    // Touched on the worker only, until `finished` says it is done.
    int piecesLeft = 0;
    std::atomic<bool> finished = false;
    Worker* w = worker.get();
    worker->setIdleJob([w, &piecesLeft, &finished](TracedConnection& connection) {
        // Before work is handed out, and again after the job named last, the idle job ends here
        // without touching the trace.
        if (piecesLeft == 0) {
            return false;
        }
        connection.trace().jobs.append(u"piece%1"_s.arg(piecesLeft));
        if (piecesLeft == 3) {
            // Posted from piece3 only. That piece leaves 2 and returns true, yet this job must run
            // before piece2; piece1 then leaves 0 and returns false.
            w->post([](TracedConnection& c) { c.trace().jobs.append(u"meanwhile"_s); });
        }
        if (--piecesLeft == 0) {
            finished = true;
        }
        return piecesLeft > 0;
    });
    // The job that gives the idle job its work also pauses the worker, before any piece can run.
    worker->post([w, &piecesLeft](TracedConnection&) {
        piecesLeft = 3;
        w->pause();
    });
    ASSERT_TRUE(waitUntil([&] { return worker->isHolding(); }));
    EXPECT_TRUE(trace->jobs.isEmpty()) << "a piece ran while paused";
    worker->resume();
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    // Its answer comes from a later job on the same thread, so the list is complete when it is
    // compared.
    auto last = runNamed(worker.get(), u"last"_s);
    ASSERT_EQ(runTask(std::move(last)), u"last"_s);
    EXPECT_EQ(trace->jobs,
              (QStringList{u"piece3"_s, u"meanwhile"_s, u"piece2"_s, u"piece1"_s, u"last@test-sqlite-worker"_s}));
}

// A worker told to expect a job wakes and watches for it for a moment: the job runs in its turn,
// and when none comes the worker sleeps again instead of watching on (its thread spends no time).
TEST_F(SqliteWorkerTest, AnExpectedJobRunsInItsTurnAndAWorkerExpectingInVainSleepsAgain)
{
    // Has to run as a job, because pthread_self() must name the worker's thread; the clock can
    // then be read from this one.
    auto cpuClock = [](TracedConnection&) {
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        return clock;
    };
    const clockid_t clock = runTask(worker->run(std::move(cpuClock))).value();
    const auto cpuMs = [clock] {
        timespec spent{};
        clock_gettime(clock, &spent);
        // Milliseconds from both parts: 1 s and 500000 ns give 1000.5.
        return spent.tv_sec * 1000.0 + spent.tv_nsec / 1e6;
    };

    worker->expectJob();
    worker->post([](TracedConnection& connection) { connection.trace().jobs.append(u"first"_s); });
    auto second = runNamed(worker.get(), u"second"_s);
    ASSERT_EQ(runTask(std::move(second)), u"second"_s);
    EXPECT_EQ(trace->jobs, (QStringList{u"first"_s, u"second@test-sqlite-worker"_s}));

    for (int i = 0; i < 10; ++i) {
        worker->expectJob();
        QThread::usleep(200);
    }
    // Gives the last watch time to end before the measurement starts.
    QThread::msleep(20);
    const double before = cpuMs();
    QThread::msleep(200);
    // A thread that watched throughout would use close to 200 ms of processor time here.
    EXPECT_LT(cpuMs() - before, 20.0) << "the worker kept watching for a job that never came";

    worker->close();
    worker->expectJob(); // a closed worker ignores it
}

TEST(SqliteWorker, AConnectionThatCannotOpenMakesEveryJobUnavailableWithTheReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"not-a-database"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The block closes the file before the worker opens it, so all 4096 bytes are there, and
        // they do not begin with SQLite's header.
        file.write(QByteArray(4096, 'x'));
    }
    auto trace = std::make_shared<Trace>();
    auto worker = startWorker(path, trace);
    const QString reason = worker->waitUntilOpen();
    EXPECT_FALSE(reason.isEmpty());
    QString failure;
    auto task = [](Worker* w, QString* out) -> QCoro::Task<void> {
        try {
            // The error is rethrown at the co_await, so the wait itself has to stand inside the
            // try block.
            co_await runNamed(w, u"x"_s);
        } catch (const BackendError& error) {
            *out = error.code() + u": "_s + error.message();
        }
    }(worker.get(), &failure);
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    // The job's error carries the same text that waitUntilOpen() returned.
    EXPECT_EQ(failure, u"unavailable: "_s + reason);
    EXPECT_TRUE(trace->jobs.isEmpty());
}
