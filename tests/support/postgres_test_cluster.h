#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace testing_support {

// A PostgreSQL cluster of the test program's own: made with `initdb --no-sync` in a temporary
// folder on the first call to shared(), served by `postgres` in the foreground on a Unix socket in
// that folder (no TCP, fsync off), and stopped with SIGINT by its process id when the program
// ends. As root (CI), both run as the `postgres` user through setpriv, with the server killed
// should the test program die first. Each test takes a fresh database copied from the program's
// template, to which the program may first add what every test needs (execute on
// templateName()).
//
// Under ctest the programs share one cluster instead (kSharedFolderVariable names its folder):
// a fixture starts it before the first test (startForPrograms) and stops it by its process id
// after the last (stopForPrograms). A program on it copies the cluster's empty template into a
// template of its own, names its databases after its process id, and drops them all when it ends.
class PostgresTestCluster {
public:
    // The folder of the cluster the test programs share, when they are to use one.
    static constexpr const char* kSharedFolderVariable = "GRIDWRIGHT_TEST_POSTGRES_CLUSTER";

    // The program's cluster: the shared one when kSharedFolderVariable names it, else its own,
    // started on the first call; nothing (with the reason in `error`) when PostgreSQL cannot be
    // used here.
    static PostgresTestCluster* shared(QString* error);
    // Starts a cluster in `folder` (made anew) that outlives the caller, for programs to share;
    // false and why when it cannot.
    static bool startForPrograms(const QString& folder, QString* error);
    // Stops the cluster of `folder` by its process id (SIGINT), waits until it has gone, and
    // removes the folder; false and why when it does not go.
    static bool stopForPrograms(const QString& folder, QString* error);
    // A cluster of the caller's own, for a test that stops and starts it (the program's shared one
    // must stay up for the other tests); nothing, with the reason, when it cannot be started.
    static std::unique_ptr<PostgresTestCluster> startOwn(QString* error);
    ~PostgresTestCluster();
    PostgresTestCluster(const PostgresTestCluster&) = delete;
    PostgresTestCluster& operator=(const PostgresTestCluster&) = delete;

    // The libpq connection string of database `name`.
    QString connectionString(const QString& name) const;
    // A new empty database copied from the program's template; its name, or empty text (with the
    // reason in `error`).
    QString createDatabase(QString* error);
    // The database every later createDatabase copies.
    const QString& templateName() const { return m_template; }
    // Runs SQL on database `name` (administration: making the template's contents); false and
    // the server's message when it fails.
    bool execute(const QString& name, const QString& sql, QString* error) const;
    // Stops the server by its process id with `signal` (SIGINT: the fast shutdown; SIGKILL: a
    // crash, whose orphaned backends end on their own once they see it gone) and reaps it.
    void stopServer(int signal);
    // Starts the server again on the same folder and socket, so that the connection strings hold;
    // false and why when it does not come up. After a crash it waits for the old backends to go
    // and recovers from the write-ahead log.
    bool restartServer(QString* error);
    bool isServing() const { return m_serverPid > 0; }
    // Stops the server and each of its processes (SIGSTOP), the server first so that it starts no
    // more: connections are still taken by the system, and nothing answers them, as with a hung
    // database. thawServer() lets them all go on.
    void freezeServer();
    void thawServer();

    // The template a cluster starts with, empty.
    static constexpr const char* kTemplate = "gridwright_template";

private:
    PostgresTestCluster() = default;
    // Makes the cluster in `folder` (a new temporary folder when empty) and starts its server,
    // which dies with this process unless `outlivesProcess`.
    bool start(QString* error, const QString& folder = {}, bool outlivesProcess = false);
    // Uses the shared cluster of `folder`, with a template of this program's own.
    bool attach(const QString& folder, QString* error);
    // The server's process and those it started.
    QList<long> serverProcesses() const;
    bool startServer(QString* error, bool outlivesProcess = false);
    void stop();

    QString m_folder;
    long m_serverPid = -1;
    // A commit is answered once its write-ahead log is with the kernel (synchronous_commit), so
    // that a server killed after answering has it when it starts again; fsync stays off, since
    // the machine itself does not crash in a test.
    bool m_walBeforeAnswer = false;
    int m_nextDatabase = 0;
    QString m_template = QString::fromLatin1(kTemplate);
    // On the shared cluster: this program's databases (its template among them), dropped when it
    // ends; the cluster itself is left running.
    bool m_attached = false;
    QStringList m_databases;
};

} // namespace testing_support
