// The preferences store: a write plus a read of a small value, and a read alone, each answered
// through the store's worker thread. The anchors are the same statements run directly on a SQLite
// connection of the calling thread (WAL, full sync, one transaction per write), in the same run.
// Every figure is wall time: the store's work runs on its worker while the caller waits.

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

const QString kValue = QStringLiteral("[{\"id\":\"5f2c\",\"name\":\"Trips Right\"}]");

void BM_PreferencesSetGet(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::SqlitePreferencesStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    for (auto _ : state) {
        QCoro::waitFor(store.setString(QStringLiteral("plays_u1"), kValue));
        auto value = QCoro::waitFor(store.getString(QStringLiteral("plays_u1")));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PreferencesSetGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PreferencesGet(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::SqlitePreferencesStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    QCoro::waitFor(store.setString(QStringLiteral("plays_u1"), kValue));
    for (auto _ : state) {
        auto value = QCoro::waitFor(store.getString(QStringLiteral("plays_u1")));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PreferencesGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct DirectDatabase {
    QTemporaryDir dir;
    std::optional<platform::SqliteDatabase> db;

    DirectDatabase()
    {
        QString error;
        db = platform::SqliteDatabase::open(dir.filePath(QStringLiteral("direct.sqlite")), &error);
        db->exec(QStringLiteral("PRAGMA synchronous=FULL;"
                                "CREATE TABLE preferences (key TEXT NOT NULL, kind TEXT NOT NULL, value);"
                                "CREATE UNIQUE INDEX preferences_by_key ON preferences (key);"));
    }

    void write()
    {
        platform::SqliteTransaction transaction(*db);
        auto statement = db->prepare(QStringLiteral(
            "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"));
        statement->bind(1, QStringLiteral("plays_u1")).bind(2, QStringLiteral("text")).bind(3, kValue);
        statement->run();
        transaction.commit();
    }

    QString read()
    {
        auto statement = db->prepare(QStringLiteral("SELECT kind, value FROM preferences WHERE key = ?1"));
        statement->bind(1, QStringLiteral("plays_u1"));
        statement->step();
        return statement->text(1);
    }
};

void BM_DirectSqliteAnchorSetGet(benchmark::State& state)
{
    DirectDatabase direct;
    for (auto _ : state) {
        direct.write();
        auto value = direct.read();
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DirectSqliteAnchorSetGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DirectSqliteAnchorGet(benchmark::State& state)
{
    DirectDatabase direct;
    direct.write();
    for (auto _ : state) {
        auto value = direct.read();
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DirectSqliteAnchorGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
