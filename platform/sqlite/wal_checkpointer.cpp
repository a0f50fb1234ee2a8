#include "wal_checkpointer.h"

#include "sqlite_database.h"
#include "worker_thread.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// How many intervals of pages the log may hold before the committing connection finishes a
// checkpoint itself.
constexpr int kCatchUpIntervals = 2;

// Answers the single value of a pragma that reads one, or empty text.
QString pragmaText(SqliteDatabase& db, const QString& pragma)
{
    auto statement = db.prepare(u"PRAGMA "_s + pragma);
    if (!statement || statement->step().code != SQLITE_ROW) {
        return {};
    }
    return statement->text(0);
}

} // namespace

std::unique_ptr<WalCheckpointer> WalCheckpointer::attach(SqliteDatabase& db, const QString& filePath)
{
    if (pragmaText(db, u"journal_mode"_s).compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
        return nullptr;
    }
    bool ok = false;
    const int interval = pragmaText(db, u"wal_autocheckpoint"_s).toInt(&ok);
    if (!ok || interval <= 0) {
        return nullptr;
    }
    std::unique_ptr<WalCheckpointer> checkpointer(new WalCheckpointer(db.handle(), filePath, interval));
    // Replaces SQLite's own hook, which would checkpoint inside the commit.
    sqlite3_wal_hook(db.handle(), &WalCheckpointer::onCommit, checkpointer.get());
    return checkpointer;
}

WalCheckpointer::WalCheckpointer(sqlite3* db, QString filePath, int interval)
    : m_db(db), m_filePath(std::move(filePath)), m_interval(interval)
{
}

WalCheckpointer::~WalCheckpointer()
{
    sqlite3_wal_autocheckpoint(m_db, m_interval);
    if (m_thread) {
        // The checkpoint asked for still runs; the connection closes on its own thread.
        m_thread->close([this] { m_connection.reset(); });
    }
}

int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages)
{
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages < checkpointer->m_lastPages) {
        checkpointer->m_caughtUpAt = 0; // the log started over since
        checkpointer->m_restarts.fetch_add(1);
    }
    checkpointer->m_lastPages = pages;
    if (pages < checkpointer->m_interval) {
        return SQLITE_OK;
    }
    if (checkpointer->m_openFailed.load()) {
        sqlite3_wal_checkpoint(db, schema);
        return SQLITE_OK;
    }
    // The log starts over from its beginning only at a commit that finds all of it copied, which
    // a checkpoint beside a writer that keeps committing never leaves: it would grow for as long
    // as the writes go on, and each commit would write to pages of the file the system has to
    // make anew. Once it holds twice the interval, the committing connection copies what the last
    // checkpoint left itself (little: only the pages committed since), so that the next commit
    // starts the log over. A reader of an older state can keep it from copying all: then it
    // tries again only once the log has grown by another interval, not at every commit.
    const int catchUpAt = std::max(kCatchUpIntervals * checkpointer->m_interval,
                                   checkpointer->m_caughtUpAt + checkpointer->m_interval);
    if (pages >= catchUpAt) {
        // A checkpoint still under way on the checkpointer's thread (a busy machine may hold it
        // up for as long as it likes) would make this one find the log busy and copy nothing:
        // the writer waits for it, so the log's bound never depends on how fast that thread runs.
        checkpointer->m_pending.wait(true);
        checkpointer->m_caughtUpAt = pages;
        checkpointer->m_caughtUp.fetch_add(1);
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    checkpointer->request();
    return SQLITE_OK;
}

void WalCheckpointer::request()
{
    if (m_pending.exchange(true)) {
        return; // the one under way copies these pages too, or the next commit asks again
    }
    if (!m_thread) {
        m_thread = std::make_unique<WorkerThread>(u"wal-checkpoint"_s);
    }
    m_started.fetch_add(1);
    m_thread->post([this] {
        checkpoint();
        m_pending.store(false);
        m_pending.notify_all();
    });
}

void WalCheckpointer::checkpoint()
{
    if (!m_connection) {
        QString error;
        // Opened with the same journal mode and synchronous setting as every connection, so the
        // copy syncs the log before and the file after, as SQLite's own checkpoint does.
        auto connection = SqliteDatabase::open(m_filePath, &error);
        if (!connection) {
            m_openFailed.store(true);
            qWarning("[WalCheckpointer] Cannot open %s to copy its log back: %s", qPrintable(m_filePath),
                     qPrintable(error));
            return;
        }
        m_connection = std::make_unique<SqliteDatabase>(std::move(*connection));
    }
    int logPages = 0;
    int copiedPages = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages,
                                             &copiedPages);
    if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY) {
        qWarning("[WalCheckpointer] Copying the log of %s back failed: %s", qPrintable(m_filePath),
                 sqlite3_errmsg(m_connection->handle()));
    }
}

void WalCheckpointer::waitUntilIdle()
{
    m_pending.wait(true);
}

} // namespace platform
