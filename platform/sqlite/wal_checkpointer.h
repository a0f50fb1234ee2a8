#pragma once

#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;

namespace platform {

class SqliteDatabase;
class WorkerThread;

// Copies a connection's write-ahead log back into its database file on a thread of its own, so
// that the commit which fills the log answers without waiting for the two syncs of the copy.
//
// It takes over SQLite's automatic checkpoint of the connection and keeps its interval (the
// connection's wal_autocheckpoint, read when attached): when a commit leaves the log at that many
// pages or more, a passive checkpoint runs through a second connection to the same file, at
// once, on the checkpointer's thread, while the committing connection goes on. Journal mode and
// synchronous setting stay as they are, so what a power cut can take stays what it was: the
// commits since the last checkpoint synced the log. While commits keep coming, such checkpoints
// never copy the whole log, and SQLite starts the log over only once all of it is copied: when it
// holds twice the interval, the committing connection copies the rest (what the last checkpoint
// left) itself, as SQLite's own checkpoint would, after waiting for a checkpoint still under way.
// So without a reader of an older state the log never holds more than twice the interval and one
// commit, however slowly the checkpointer's thread runs.
//
// The thread and its connection are made at the first checkpoint. Destroying the checkpointer
// waits for a checkpoint under way, closes its connection and gives the connection back its
// automatic checkpoint; it must go before the connection it was attached to, on the thread that
// uses that connection.
class WalCheckpointer {
public:
    // Attaches to `db`, a connection to the file at `filePath` in write-ahead-log mode. Nothing
    // when the connection has no log to copy (an in-memory database) or checkpoints are off.
    static std::unique_ptr<WalCheckpointer> attach(SqliteDatabase& db, const QString& filePath);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // The log size, in pages, from which a commit starts a checkpoint.
    int interval() const { return m_interval; }
    // Checkpoints run so far (finished or not), for tests.
    int checkpointsStarted() const { return m_started.load(); }
    // Checkpoints the committing connection finished itself because the log kept growing, for tests.
    int catchUps() const { return m_caughtUp.load(); }
    // Commits that found the log started over from its beginning, for tests.
    int logRestarts() const { return m_restarts.load(); }
    // Waits until no checkpoint is under way or waiting, for tests.
    void waitUntilIdle();

private:
    WalCheckpointer(sqlite3* db, QString filePath, int interval);
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void request();
    void checkpoint();

    sqlite3* m_db = nullptr;
    const QString m_filePath;
    const int m_interval;
    // Made by the first request, on the attached connection's thread.
    std::unique_ptr<WorkerThread> m_thread;
    // Touched on the checkpointer's thread only.
    std::unique_ptr<SqliteDatabase> m_connection;
    // No second connection could be opened: commits checkpoint as SQLite's own hook does.
    std::atomic<bool> m_openFailed = false;
    // A checkpoint is asked for and has not finished yet: later commits ask for none. Notified
    // when it turns false.
    std::atomic<bool> m_pending = false;
    std::atomic<int> m_started = 0;
    std::atomic<int> m_caughtUp = 0;
    std::atomic<int> m_restarts = 0;
    // The log's size in pages when the committing connection last finished a checkpoint itself (0
    // once the log has started over since), and after the last commit. Touched on the attached
    // connection's thread only.
    int m_caughtUpAt = 0;
    int m_lastPages = 0;
};

} // namespace platform
