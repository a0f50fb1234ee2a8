/*
 * Checks what callers of the document database can rely on when it is cut off, closed, given a bad
 * file or killed while writing. Tests start coroutines without waiting, record each outcome in a
 * shared Pending, and turn the event loop until the expected state appears. Stored state is then
 * read back, often through a reopened or second connection, so an answer is compared with what the
 * file really holds. The crash test runs this same executable again as a child process and shares
 * a file with it.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/sqlite/sqlite_database.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::DocumentDatabase;
using platform::DocumentSnapshot;
using platform::DocumentStore;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Outcome of one tracked call. An empty failure means success only once done is true; before that
// it says nothing.
struct Pending {
    bool done = false;
    QString failure;
};

// Both arguments are taken by value so that the coroutine frame keeps them alive while it is
// suspended. Only BackendError is recorded; any other exception leaves done false, and a wait for
// it fails.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Pending> pending)
{
    try {
        co_await std::move(task);
    } catch (const platform::BackendError& error) {
        pending->failure = error.code();
    }
    // Set after the catch, so a refused call ends the wait just as a successful one does.
    pending->done = true;
}

// The store and path are copies because the caller's temporaries are gone by the time a held read
// resumes. If the read throws, out keeps its default snapshot and the error goes on to track().
QCoro::Task<void> readInto(DocumentStore store, QString path, std::shared_ptr<DocumentSnapshot> out)
{
    *out = co_await store.doc(path).get();
}

// Hands the file's path from the crash test to its child; when it is not set, the child test skips
// itself.
const char* const kCrashFileVariable = "GRIDWRIGHT_DOCUMENTS_CRASH_FILE";
constexpr int kDocumentsPerBatch = 50;

} // namespace

// One write and one read are made while cut off, and another connection commits in between. Their
// results show both that the calls waited and in which order they ran.
TEST(DocumentDatabase, WhileUnreachableCallsWaitAndResumeWhenReachableAgain)
{
    TestDatabase db;
    const DocumentStore store = db.storeFor(u"u1"_s);
    QObject context;
    QList<DocumentSnapshot> seen;
    // The listener first reports the current state, although the document does not exist yet.
    // Waiting for that report makes one snapshot the baseline for the check while unreachable.
    auto registration = store.doc(u"users/u1"_s).onSnapshot(&context, [&](const DocumentSnapshot& s) { seen.append(s); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));

    db.database()->setReachable(false);
    EXPECT_FALSE(db.database()->isReachable());
    auto write = std::make_shared<Pending>();
    auto read = std::make_shared<DocumentSnapshot>();
    auto readState = std::make_shared<Pending>();
    auto writeTask = track(store.doc(u"users/u1"_s).set({{u"n"_s, 1}}), write);
    auto readTask = track(readInto(store, u"users/u1"_s, read), readState);
    // Once it holds, this database runs nothing until it is reachable again (its check for other
    // connections' commits neither), so what has not happened once the event loop is idle never
    // will: no waiting for time to pass.
    ASSERT_TRUE(waitUntil([&] { return db.database()->isHolding(); }));
    // Another device keeps writing; nothing reaches this one while it is cut off.
    const auto otherDevice = db.openAnother();
    const DocumentStore other(otherDevice, {}, DocumentStore::Access::Privileged);
    ASSERT_TRUE(succeeds(other.doc(u"users/u1"_s).set({{u"n"_s, 0}, {u"from"_s, u"other"_s}})));
    runUntilIdle();
    EXPECT_TRUE(db.database()->isHolding());
    EXPECT_FALSE(write->done);
    EXPECT_FALSE(readState->done);
    EXPECT_EQ(seen.size(), 1);

    db.database()->setReachable(true);
    ASSERT_TRUE(waitUntil([&] { return write->done && readState->done; }));
    EXPECT_TRUE(write->failure.isEmpty());
    EXPECT_EQ(read->get(u"n"_s).toInt(), 1) << "held calls run in the order they were made";
    // The other device's value may be reported before the held write's, so this waits for the last
    // snapshot to hold 1 instead of counting snapshots.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().get(u"n"_s).toInt() == 1; }));
    // The other device stored n=0 and from=other. Since set replaces the whole document, the
    // missing "from" proves that the held write was applied after that commit.
    EXPECT_EQ(db.read(u"users/u1"_s), (QVariantMap{{u"n"_s, 1}}));
}

// Closing is for good and never loses what was asked before it: those calls still run; calls held
// while unreachable and calls made afterwards answer "unavailable" and write nothing.
TEST(DocumentDatabase, ClosingRunsWhatWasAskedAndAnswersTheRestUnavailable)
{
    TestDatabase db;
    const DocumentStore store = db.admin();
    auto asked = std::make_shared<Pending>();
    auto askedTask = track(store.doc(u"teams/asked"_s).set({{u"n"_s, 1}}), asked);
    // The order matters: the first write was asked while reachable and must survive closing, while
    // the next one is made after this line and must not.
    db.database()->setReachable(false);
    auto held = std::make_shared<Pending>();
    auto heldTask = track(store.doc(u"teams/held"_s).set({{u"n"_s, 2}}), held);

    db.database()->close();
    db.database()->close();
    EXPECT_TRUE(db.database()->isClosed());
    auto later = std::make_shared<Pending>();
    auto laterTask = track(store.doc(u"teams/later"_s).set({{u"n"_s, 3}}), later);
    ASSERT_TRUE(waitUntil([&] { return asked->done && held->done && later->done; }));
    EXPECT_EQ(asked->failure, QString());
    EXPECT_EQ(held->failure, u"unavailable"_s);
    EXPECT_EQ(later->failure, u"unavailable"_s);

    // Reading through a fresh open shows that "unavailable" really meant nothing was stored.
    db.reopen();
    EXPECT_TRUE(db.exists(u"teams/asked"_s));
    EXPECT_FALSE(db.exists(u"teams/held"_s));
    EXPECT_FALSE(db.exists(u"teams/later"_s));
}

TEST(DocumentDatabase, RefusesAFileThatIsNoDatabaseAndLeavesItAlone)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.db"_s);
    const QByteArray garbage("this is not a database, just some text that a user put here\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text must not be empty, since SQLite takes an empty file for a new database. The
        // enclosing scope closes the file, which flushes it before the open below.
        file.write(garbage.repeated(100));
    }
    QString error;
    EXPECT_FALSE(DocumentDatabase::open(path, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage.repeated(100));
}

TEST(DocumentDatabase, ADamagedDocumentFailsAloneWithDataLoss)
{
    SKIP_UNLESS_SQLITE_FILE();
    TestDatabase db;
    db.seed(u"teams/T1"_s, {{u"name"_s, u"Hawks"_s}});
    db.seed(u"teams/T2"_s, {{u"name"_s, u"Owls"_s}});
    {
        QString error;
        // Goes beneath the document layer to store bytes directly. The scope ends this connection
        // before the documents are read again.
        auto raw = platform::SqliteDatabase::open(db.filePath(), &error);
        ASSERT_TRUE(raw) << error.toStdString();
        auto statement = raw->prepare(u"UPDATE documents SET data = ?1 WHERE path = ?2"_s);
        ASSERT_TRUE(statement);
        // The length is given explicitly: two escaped bytes and seven letters make 9.
        statement->bind(1, QByteArray("\x01\x05garbage", 9)).bind(2, u"teams/T1"_s);
        ASSERT_TRUE(statement->run().ok());
    }
    EXPECT_EQ(failureCode(db.admin().doc(u"teams/T1"_s).get()), u"data-loss"_s);
    EXPECT_EQ(db.read(u"teams/T2"_s).value(u"name"_s).toString(), u"Owls"_s);
    // Overwriting the damaged document repairs it.
    db.seed(u"teams/T1"_s, {{u"name"_s, u"Hawks"_s}});
    EXPECT_EQ(db.read(u"teams/T1"_s).value(u"name"_s).toString(), u"Hawks"_s);
}

// Child mode of the crash test below: commits batches until it is killed.
TEST(DocumentCrashChild, DISABLED_CommitsBatchesUntilKilled)
{
    const QString path = qEnvironmentVariable(kCrashFileVariable);
    if (path.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of the crash test";
    }
    QString error;
    const auto database = DocumentDatabase::open(path, &error);
    ASSERT_TRUE(database) << error.toStdString();
    const DocumentStore store(database, {}, DocumentStore::Access::Privileged);
    const QString padding(200, u'x');
    // Numbers start at 1 and rise without gaps, so the count of log documents equals the number of
    // the last batch. The loop ends only by the kill or a failed assertion.
    for (int batchNumber = 1;; ++batchNumber) {
        platform::WriteBatch batch = store.batch();
        for (int j = 0; j < kDocumentsPerBatch; ++j) {
            // Slots are overwritten by each batch, while items and log entries are new each time.
            // A batch is thus 50 + 50 + 1 = 101 writes, and a partly applied one would show in
            // either kind.
            batch.set(store.doc(u"slots/d%1"_s.arg(j)), {{u"batch"_s, batchNumber}, {u"padding"_s, padding}});
            batch.set(store.doc(u"items/b%1_%2"_s.arg(batchNumber).arg(j)), {{u"batch"_s, batchNumber}});
        }
        batch.set(store.doc(u"log/b%1"_s.arg(batchNumber)), {{u"batch"_s, batchNumber}});
        // Each commit is finished before the next batch is built, so the kill can interrupt one
        // batch at most.
        ASSERT_TRUE(succeeds(batch.commit()));
    }
}

TEST(DocumentDatabase, AWriterKilledInTheMiddleOfABatchLeavesItWholeOrAbsent)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.db"_s);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashFileVariable), path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Running the same executable keeps kDocumentsPerBatch equal on both sides. The child's test
    // name starts with DISABLED_, so it needs the extra flag as well as the filter.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=DocumentCrashChild.*"_s});
    ASSERT_TRUE(child.waitForStarted());

    // Let the child commit a good number of batches, then kill it without warning.
    std::shared_ptr<DocumentDatabase> watcher;
    const bool enough = waitUntil(
        [&] {
            // Opening waits until the child has created the file; a failed open leaves watcher
            // null and is tried again on the next poll.
            if (!watcher && QFile::exists(path)) {
                QString error;
                watcher = DocumentDatabase::open(path, &error);
            }
            if (!watcher) {
                return false;
            }
            const DocumentStore store(watcher, {}, DocumentStore::Access::Privileged);
            // The limit keeps each poll small however far the child has come.
            return valueOf(store.collection(u"log"_s).limit(30).get()).size() >= 30;
        },
        30000);
    // The child is ended before the result is asserted, so a failed assertion does not return with
    // the writer still running.
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(enough) << "the child committed too little";
    watcher.reset();

    QString error;
    const auto reopened = DocumentDatabase::open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    const DocumentStore store(reopened, {}, DocumentStore::Access::Privileged);
    // With 37 log entries, for example, batch 37 is the last whole one: every slot must say 37 and
    // items must exist for exactly 37 batches. A slot or item saying 38 would be a trace of a torn
    // batch.
    const int lastBatch = static_cast<int>(valueOf(store.collection(u"log"_s).get()).size());
    ASSERT_GE(lastBatch, 30);

    const auto slotDocuments = valueOf(store.collection(u"slots"_s).get());
    ASSERT_EQ(slotDocuments.size(), kDocumentsPerBatch);
    for (const auto& slot : slotDocuments) {
        EXPECT_EQ(slot.get(u"batch"_s).toInt(), lastBatch) << slot.path().toStdString();
    }
    QHash<int, int> itemsPerBatch;
    for (const auto& item : valueOf(store.collection(u"items"_s).get())) {
        ++itemsPerBatch[item.get(u"batch"_s).toInt()];
    }
    EXPECT_EQ(itemsPerBatch.size(), lastBatch);
    // Looking up each number also proves that the log has no gaps, which the count above takes for
    // granted.
    for (int batchNumber = 1; batchNumber <= lastBatch; ++batchNumber) {
        EXPECT_EQ(itemsPerBatch.value(batchNumber), kDocumentsPerBatch) << "batch " << batchNumber;
        EXPECT_TRUE(valueOf(store.doc(u"log/b%1"_s.arg(batchNumber)).get()).exists());
    }
}

namespace {

// Notes the thread on which the last copy of it ends.
struct EndProbe {
    explicit EndProbe(std::atomic<QThread*>* endedOn) : endedOn(endedOn) {}
    // The target must outlive every holder of the probe. It is atomic because the database's
    // thread may write it while the test polls.
    ~EndProbe() { endedOn->store(QThread::currentThread()); }
    std::atomic<QThread*>* endedOn;
};

// Results holding a probe, and nothing else holding it.
QList<DocumentSnapshot> probedResults(std::atomic<QThread*>* endedOn)
{
    // The variant holds a shared pointer, so copying a snapshot shares the one probe and its
    // destructor runs once.
    const QVariant probe = QVariant::fromValue(std::make_shared<EndProbe>(endedOn));
    return {DocumentSnapshot(u"c/a"_s, true, {{u"probe"_s, probe}}), DocumentSnapshot(u"c/b"_s, true)};
}

} // namespace

// Results handed back are freed on the database's own thread while it runs, and on the caller's
// once it is closed; either way exactly once.
TEST(DocumentDatabase, ResultsHandedBackAreFreedOnItsThreadUntilItCloses)
{
    TestDatabase db;
    std::atomic<QThread*> endedOn = nullptr;
    db.database()->releaseDocuments(probedResults(&endedOn));
    ASSERT_TRUE(waitUntil([&] { return endedOn.load() != nullptr; }));
    EXPECT_NE(endedOn.load(), QThread::currentThread());
    // The thread object is examined before close(), while the database's thread is still running.
    EXPECT_EQ(endedOn.load()->objectName(), u"document-database"_s);

    db.database()->close();
    endedOn = nullptr;
    db.database()->releaseDocuments(probedResults(&endedOn));
    // There is no wait here: once closed, the results must be freed before releaseDocuments
    // returns.
    EXPECT_EQ(endedOn.load(), QThread::currentThread());
}
