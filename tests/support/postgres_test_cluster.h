#pragma once

#include <QString>

#include <memory>

namespace testing_support {

// A PostgreSQL cluster of the test program's own: made with `initdb --no-sync` in a temporary
// folder on the first call to shared(), served by `postgres` in the foreground on a Unix socket in
// that folder (no TCP, fsync off), and stopped with SIGINT by its process id when the program
// ends. As root (CI), both run as the `postgres` user through setpriv, with the server killed
// should the test program die first. Each test takes a fresh database copied from a template, to
// which the program may first add what every test needs (execute on kTemplate).
class PostgresTestCluster {
public:
    // The program's cluster, started on the first call; nothing (with the reason in `error`)
    // when PostgreSQL cannot be started here.
    static PostgresTestCluster* shared(QString* error);
    ~PostgresTestCluster();
    PostgresTestCluster(const PostgresTestCluster&) = delete;
    PostgresTestCluster& operator=(const PostgresTestCluster&) = delete;

    // The libpq connection string of database `name`.
    QString connectionString(const QString& name) const;
    // A new empty database copied from the template; its name, or empty text (with the reason in
    // `error`).
    QString createDatabase(QString* error);
    // Runs SQL on database `name` (administration: making the template's contents); false and
    // the server's message when it fails.
    bool execute(const QString& name, const QString& sql, QString* error) const;
    // The database every later createDatabase copies.
    static constexpr const char* kTemplate = "gridwright_template";

private:
    PostgresTestCluster() = default;
    bool start(QString* error);
    void stop();

    QString m_folder;
    long m_serverPid = -1;
    int m_nextDatabase = 0;
};

} // namespace testing_support
