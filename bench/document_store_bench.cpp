// The embedded document database against the same work done directly in SQLite, in one run:
// set + get of a small document, a query with one filter and an order over 10,000 documents,
// the film room's query of a game's cuts (two equalities and an order), and one commit fanned
// out to 100 snapshot listeners. The document store goes through its
// whole path (client, worker thread, access rules, encoding, field index); the anchors use a
// plain table with typed columns, prepared statements and the same journal settings. The
// Engine* and RoundTrip figures break the document store's time down: the engine alone on the
// calling thread, and one empty round trip to the worker thread. A document with a long array
// shows what one document costs the worker and every write queued behind it, beside the same
// small write on an idle worker and the rows of a plain indexed table.
//
// The PostgreSQL part runs the engine on PostgresDocumentStorage in a cluster of the benchmark's
// own (tests/support/postgres_test_cluster.h), on the calling thread, beside anchors of libpq
// prepared statements in the same database: a get beside a bare SELECT of the same bytes; the
// query of a game's cuts over 10,000 documents answering 1,000 (argument 10) and 100 (argument
// 100) beside the same SQL plus decoding each document; the first 100 and 1,000 of one game's
// 10,000 cuts by start (a limit, read through the index) beside the storage's own SQL of that
// read plus decoding; a one-document commit beside the bare
// transaction (counter row, upsert, change row, notify). The SQLite engine's figures stand beside
// them (BM_EngineSetGet, BM_EngineQuery).
//
// Every figure is wall time: the store's work runs on its worker while the caller waits. The
// queries also count the process's processor time per query ("process_cpu_us", every thread),
// which other work on a busy machine disturbs less than the wall time.

#include <platform/caller.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>
#include <platform/documents/query.h>
#include <platform/documents/query_planner.h>
#include <platform/documents/write_batch.h>
#include <platform/documents/document_codec.h>
#include <platform/postgres/postgres_document_storage.h>
#include <platform/sqlite/sqlite_database.h>

#include <tests/support/postgres_test_cluster.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <vector>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;
using platform::DocumentDatabase;
using platform::DocumentStore;
using platform::QueryOperator;
using platform::SqliteDatabase;

namespace {

constexpr int kCollectionSize = 10000;

double processCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Sets the counter of the process's processor time per iteration since `start`.
void countProcessCpu(benchmark::State& state, double start)
{
    state.counters["process_cpu_us"] =
        benchmark::Counter((processCpuMicros() - start) / static_cast<double>(state.iterations()));
}
constexpr int kListeners = 100;

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<DocumentDatabase> database;
    DocumentStore user;
    DocumentStore admin;

    Fixture()
    {
        QString error;
        database = DocumentDatabase::open(dir.filePath(u"documents.db"_s), &error);
        if (!database) {
            qFatal("Cannot open the document database: %s", qPrintable(error));
        }
        platform::Caller caller;
        caller.uid = u"u1"_s;
        user = DocumentStore(database, [caller] { return caller; });
        admin = DocumentStore(database, {}, DocumentStore::Access::Privileged);
    }
};

SqliteDatabase openAnchor(const QTemporaryDir& dir)
{
    QString error;
    auto db = SqliteDatabase::open(dir.filePath(u"anchor.db"_s), &error);
    if (!db) {
        qFatal("Cannot open the anchor database: %s", qPrintable(error));
    }
    return std::move(*db);
}

QVariantMap cutFields(int i, int groups)
{
    return {{u"teamId"_s, u"T1"_s},
            {u"gameId"_s, u"g%1"_s.arg(i % groups)},
            {u"startSec"_s, (i * 7919 % kCollectionSize) * 0.5},
            {u"name"_s, u"Cut %1"_s.arg(i)},
            {u"side"_s, i % 3 == 0 ? u"O"_s : u"D"_s}};
}

void seedCuts(const Fixture& fixture, int groups)
{
    for (int start = 0; start < kCollectionSize; start += 500) {
        platform::WriteBatch batch = fixture.admin.batch();
        for (int i = start; i < start + 500; ++i) {
            batch.set(fixture.admin.doc(u"users/u1/cuts/c%1"_s.arg(i)), cutFields(i, groups));
        }
        QCoro::waitFor(batch.commit());
    }
}

// The anchor's table of the same cuts: typed columns, an index by game and start time.
SqliteDatabase openAnchorCuts(const QTemporaryDir& dir, int groups)
{
    SqliteDatabase db = openAnchor(dir);
    db.exec(u"CREATE TABLE cuts (id TEXT PRIMARY KEY, teamId TEXT, gameId TEXT, startSec REAL, name TEXT, side TEXT);"
            "CREATE INDEX cuts_by_game ON cuts (gameId, startSec);"_s);
    db.exec(u"BEGIN"_s);
    auto insert = db.prepare(u"INSERT INTO cuts VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s);
    for (int i = 0; i < kCollectionSize; ++i) {
        const QVariantMap fields = cutFields(i, groups);
        insert->reset();
        insert->bind(1, u"c%1"_s.arg(i)).bind(2, fields.value(u"teamId"_s).toString());
        insert->bind(3, fields.value(u"gameId"_s).toString()).bind(4, fields.value(u"startSec"_s).toDouble());
        insert->bind(5, fields.value(u"name"_s).toString()).bind(6, fields.value(u"side"_s).toString());
        insert->run();
    }
    db.exec(u"COMMIT"_s);
    return db;
}

// Reads the rows of a select of (id, teamId, gameId, startSec, name, side) as the documents'
// identifiers and fields; answers how many there were.
qsizetype readAnchorCuts(platform::SqliteStatement& select)
{
    QList<QPair<QString, QVariantMap>> rows;
    while (select.step().code == 100 /* SQLITE_ROW */) {
        rows.append({select.text(0),
                     {{u"teamId"_s, select.text(1)}, {u"gameId"_s, select.text(2)}, {u"startSec"_s, select.real(3)},
                      {u"name"_s, select.text(4)}, {u"side"_s, select.text(5)}}});
    }
    benchmark::DoNotOptimize(rows);
    return rows.size();
}

// --- Set + get --------------------------------------------------------------------------------

void BM_DocumentSetGet(benchmark::State& state)
{
    Fixture fixture;
    const auto plays = fixture.user.collection(u"users/u1/plays"_s);
    int i = 0;
    for (auto _ : state) {
        const auto play = plays.doc(u"p%1"_s.arg(i % 100));
        QCoro::waitFor(play.set({{u"name"_s, u"Play %1"_s.arg(i)}, {u"n"_s, i}, {u"x"_s, 0.5}, {u"flag"_s, true}}));
        const auto snapshot = QCoro::waitFor(play.get());
        benchmark::DoNotOptimize(snapshot);
        ++i;
    }
}
BENCHMARK(BM_DocumentSetGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EngineSetGet(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    auto engine = platform::DocumentEngine::open(dir.filePath(u"e.db"_s), &error);
    engine->setRules(platform::DocumentRules::ownUserDocuments());
    platform::DocumentEngine::Access access;
    access.caller.uid = u"u1"_s;
    int i = 0;
    for (auto _ : state) {
        platform::DocumentWrite write;
        write.path = u"users/u1/plays/p%1"_s.arg(i % 100);
        write.data = {{u"name"_s, u"Play %1"_s.arg(i)}, {u"n"_s, i}, {u"x"_s, 0.5}, {u"flag"_s, true}};
        engine->commit({write}, access);
        auto changes = engine->takeChanges();
        auto snapshot = engine->get(write.path, access);
        benchmark::DoNotOptimize(snapshot);
        ++i;
    }
}
BENCHMARK(BM_EngineSetGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DocumentRoundTrip(benchmark::State& state)
{
    Fixture fixture;
    const auto missing = fixture.user.doc(u"users/u1/plays/none"_s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(missing.get()));
    }
}
BENCHMARK(BM_DocumentRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The anchor of set + get: a plain table of the same fields, written and read back by prepared
// statements.
class AnchorPlays {
public:
    explicit AnchorPlays(const QTemporaryDir& dir) : m_db(openAnchor(dir))
    {
        m_db.exec(u"CREATE TABLE plays (id TEXT PRIMARY KEY, name TEXT, n INTEGER, x REAL, flag INTEGER)"_s);
        m_insert = m_db.prepare(u"INSERT OR REPLACE INTO plays (id, name, n, x, flag) VALUES (?1, ?2, ?3, ?4, ?5)"_s);
        m_select = m_db.prepare(u"SELECT name, n, x, flag FROM plays WHERE id = ?1"_s);
    }

    // Writes round `i`'s play and reads it back into a map.
    void setGet(int i)
    {
        const QString id = u"p%1"_s.arg(i % 100);
        m_insert->reset();
        m_insert->bind(1, id).bind(2, u"Play %1"_s.arg(i)).bind(3, qint64(i)).bind(4, 0.5).bind(5, qint64(1));
        m_insert->run();
        m_select->reset();
        m_select->bind(1, id);
        QVariantMap row;
        if (m_select->step().code == 100 /* SQLITE_ROW */) {
            row = {{u"name"_s, m_select->text(0)}, {u"n"_s, m_select->int64(1)}, {u"x"_s, m_select->real(2)},
                   {u"flag"_s, m_select->int64(3) != 0}};
        }
        benchmark::DoNotOptimize(row);
    }

private:
    SqliteDatabase m_db;
    std::optional<platform::SqliteStatement> m_insert;
    std::optional<platform::SqliteStatement> m_select;
};

void BM_SqliteAnchorSetGet(benchmark::State& state)
{
    QTemporaryDir dir;
    AnchorPlays anchor(dir);
    int i = 0;
    for (auto _ : state) {
        anchor.setGet(i++);
    }
}
BENCHMARK(BM_SqliteAnchorSetGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- Query: one filter and an order over 10,000 documents ---------------------------------------
// The argument is the number of groups: 10 gives 1,000 results, 100 gives 100.

// Runs the query through the document store, reading every result as the anchor does.
void timeQuery(benchmark::State& state, const platform::Query& query)
{
    qsizetype results = 0;
    const double cpuStart = processCpuMicros();
    for (auto _ : state) {
        const auto snapshot = QCoro::waitFor(query.get());
        double sum = 0;
        for (const auto& document : snapshot) {
            sum += document.data().value(u"startSec"_s).toDouble();
        }
        results = snapshot.size();
        benchmark::DoNotOptimize(sum);
    }
    countProcessCpu(state, cpuStart);
    state.counters["results"] = static_cast<double>(results);
}

// The middle value (the upper one of an even count), 0 for none.
double median(QList<double> values)
{
    if (values.isEmpty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The machine's load average over the last minute, -1 when it cannot be read.
double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The medians of the product's and the anchor's figures taken in turns, and the product's multiple
// of the anchor.
void reportInTurns(benchmark::State& state, const QList<double>& productUs, const QList<double>& anchorUs)
{
    const double product = median(productUs);
    const double anchor = median(anchorUs);
    state.counters["product_median_us"] = product;
    state.counters["anchor_median_us"] = anchor;
    state.counters["x_anchor"] = anchor > 0 ? product / anchor : 0;
}

double millisOf(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The product and its anchor in turns, each iteration on the next game (so that the product's
// decoded-document cache, which holds fewer documents than the games cycled through, never answers
// for it): "product_median_us" and "anchor_median_us" in wall time, the product's multiple of the
// anchor ("x_anchor", goal at most 2), the results per query and the load average. The
// benchmark's own time is the product's.
void BM_DocumentQuery(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    Fixture fixture;
    seedCuts(fixture, groups);
    QTemporaryDir anchorDir;
    SqliteDatabase db = openAnchorCuts(anchorDir, groups);
    auto select = db.prepare(
        u"SELECT id, teamId, gameId, startSec, name, side FROM cuts WHERE gameId = ?1 ORDER BY startSec, id"_s);
    const auto cuts = fixture.user.collection(u"users/u1/cuts"_s);
    QList<double> productUs;
    QList<double> anchorUs;
    qsizetype results = 0;
    qsizetype anchorResults = 0;
    int round = 0;
    for (auto _ : state) {
        const QString game = u"g%1"_s.arg(round++ % groups);
        const auto query = cuts.where(u"gameId"_s, QueryOperator::Equal, game).orderBy(u"startSec"_s);
        QElapsedTimer timer;
        timer.start();
        {
            const auto snapshot = QCoro::waitFor(query.get());
            double sum = 0;
            for (const auto& document : snapshot) {
                sum += document.data().value(u"startSec"_s).toDouble();
            }
            results = snapshot.size();
            benchmark::DoNotOptimize(sum);
        }
        const double product = millisOf(timer) * 1000.0;
        productUs.append(product);
        state.SetIterationTime(product / 1e6);

        timer.restart();
        select->reset();
        select->bind(1, game);
        anchorResults = readAnchorCuts(*select);
        anchorUs.append(millisOf(timer) * 1000.0);
    }
    if (results != anchorResults) {
        state.SkipWithError("the product and the anchor read different results");
        return;
    }
    reportInTurns(state, productUs, anchorUs);
    state.counters["results"] = static_cast<double>(results);
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_DocumentQuery)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Set + get of a small document beside the same work in a plain SQLite table, in turns; reported as
// BM_DocumentQuery (goal: at most 5 times the anchor).
void BM_DocumentSetGetBesideAnchor(benchmark::State& state)
{
    Fixture fixture;
    const auto plays = fixture.user.collection(u"users/u1/plays"_s);
    QTemporaryDir anchorDir;
    AnchorPlays anchor(anchorDir);
    QList<double> productUs;
    QList<double> anchorUs;
    int i = 0;
    for (auto _ : state) {
        const QString id = u"p%1"_s.arg(i % 100);
        QElapsedTimer timer;
        timer.start();
        const auto play = plays.doc(id);
        QCoro::waitFor(play.set({{u"name"_s, u"Play %1"_s.arg(i)}, {u"n"_s, i}, {u"x"_s, 0.5}, {u"flag"_s, true}}));
        const auto snapshot = QCoro::waitFor(play.get());
        benchmark::DoNotOptimize(snapshot);
        const double product = millisOf(timer) * 1000.0;
        productUs.append(product);
        state.SetIterationTime(product / 1e6);

        timer.restart();
        anchor.setGet(i);
        anchorUs.append(millisOf(timer) * 1000.0);
        ++i;
    }
    reportInTurns(state, productUs, anchorUs);
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_DocumentSetGetBesideAnchor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The engine alone, on the calling thread: what the query costs without the hop to the worker.
void BM_EngineQuery(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    Fixture fixture;
    seedCuts(fixture, groups);
    // Close the database (keeping its folder) and open the bare engine on the same file.
    fixture.user = DocumentStore();
    fixture.admin = DocumentStore();
    fixture.database.reset();
    QString error;
    auto engine = platform::DocumentEngine::open(fixture.dir.filePath(u"documents.db"_s), &error);
    engine->setRules(platform::DocumentRules::ownUserDocuments());
    platform::DocumentEngine::Access access;
    access.caller.uid = u"u1"_s;
    const double cpuStart = processCpuMicros();
    int round = 0;
    for (auto _ : state) {
        // The next game each time, as BM_DocumentQuery.
        platform::QueryDefinition spec;
        spec.collectionPath = u"users/u1/cuts"_s;
        spec.filters.append({platform::FieldPath{u"gameId"_s}, QueryOperator::Equal, u"g%1"_s.arg(round++ % groups)});
        spec.orders.append({platform::FieldPath{u"startSec"_s}, platform::QueryDirection::Ascending});
        const auto results = engine->runQuery(spec, access);
        double sum = 0;
        for (const auto& document : results) {
            sum += document.data().value(u"startSec"_s).toDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
    countProcessCpu(state, cpuStart);
}
BENCHMARK(BM_EngineQuery)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SqliteAnchorQuery(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    SqliteDatabase db = openAnchorCuts(dir, groups);
    auto select = db.prepare(
        u"SELECT id, teamId, gameId, startSec, name, side FROM cuts WHERE gameId = ?1 ORDER BY startSec, id"_s);
    qsizetype results = 0;
    const double cpuStart = processCpuMicros();
    int round = 0;
    for (auto _ : state) {
        select->reset();
        select->bind(1, u"g%1"_s.arg(round++ % groups));
        results = readAnchorCuts(*select);
    }
    countProcessCpu(state, cpuStart);
    state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_SqliteAnchorQuery)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- The film room's list of a game's cuts: two equalities and an order ------------------------
// Every cut is the team's; a tenth of them (1,000) are the game's. Argument 0 names the team
// first (as the film service does), 1 the game first: the read should go by the game either way.

void BM_DocumentQueryTeamAndGame(benchmark::State& state)
{
    Fixture fixture;
    seedCuts(fixture, 10);
    const auto cuts = fixture.user.collection(u"users/u1/cuts"_s);
    const auto query = state.range(0) == 0 ? cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
                                                 .where(u"gameId"_s, QueryOperator::Equal, u"g3"_s)
                                                 .orderBy(u"startSec"_s)
                                           : cuts.where(u"gameId"_s, QueryOperator::Equal, u"g3"_s)
                                                 .where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
                                                 .orderBy(u"startSec"_s);
    timeQuery(state, query);
}
BENCHMARK(BM_DocumentQueryTeamAndGame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SqliteAnchorQueryTeamAndGame(benchmark::State& state)
{
    QTemporaryDir dir;
    SqliteDatabase db = openAnchorCuts(dir, 10);
    auto select = db.prepare(u"SELECT id, teamId, gameId, startSec, name, side FROM cuts WHERE teamId = ?1 AND gameId = ?2 "
                             "ORDER BY startSec, id"_s);
    qsizetype results = 0;
    for (auto _ : state) {
        select->reset();
        select->bind(1, u"T1"_s).bind(2, u"g3"_s);
        results = readAnchorCuts(*select);
    }
    state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_SqliteAnchorQueryTeamAndGame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- One commit fanned out to 100 listeners -----------------------------------------------------
// Argument 0: all listeners watch the same query (a game's cuts, 50 documents); argument 1: each
// watches a query of its own over the same cuts, so every one has to be run again.

void BM_DocumentListenerFanOut(benchmark::State& state)
{
    const bool distinct = state.range(0) != 0;
    Fixture fixture;
    for (int i = 0; i < 50; ++i) {
        QCoro::waitFor(fixture.admin.doc(u"users/u1/cuts/c%1"_s.arg(i)).set(cutFields(i, 1)));
    }
    QObject context;
    QEventLoop loop;
    int delivered = 0;
    int expected = kListeners;
    std::vector<platform::ListenerRegistration> registrations;
    const auto cuts = fixture.user.collection(u"users/u1/cuts"_s);
    for (int i = 0; i < kListeners; ++i) {
        const auto query = distinct ? cuts.where(u"startSec"_s, QueryOperator::GreaterOrEqual, -1 - i)
                                    : cuts.where(u"gameId"_s, QueryOperator::Equal, u"g0"_s);
        registrations.push_back(query.orderBy(u"startSec"_s).onSnapshot(&context, [&](const platform::QuerySnapshot&) {
            if (++delivered == expected) {
                loop.quit();
            }
        }));
    }
    loop.exec(); // the initial snapshots
    int round = 0;
    for (auto _ : state) {
        delivered = 0;
        QCoro::waitFor(fixture.user.doc(u"users/u1/cuts/c7"_s).update({{u"name"_s, u"Round %1"_s.arg(++round)}}));
        if (delivered < expected) {
            loop.exec();
        }
    }
}
BENCHMARK(BM_DocumentListenerFanOut)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SqliteAnchorFanOut(benchmark::State& state)
{
    QTemporaryDir dir;
    SqliteDatabase db = openAnchor(dir);
    db.exec(u"CREATE TABLE cuts (id TEXT PRIMARY KEY, teamId TEXT, gameId TEXT, startSec REAL, name TEXT, side TEXT);"
            "CREATE INDEX cuts_by_game ON cuts (gameId, startSec);"_s);
    auto insert = db.prepare(u"INSERT INTO cuts VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s);
    for (int i = 0; i < 50; ++i) {
        const QVariantMap fields = cutFields(i, 1);
        insert->reset();
        insert->bind(1, u"c%1"_s.arg(i)).bind(2, fields.value(u"teamId"_s).toString());
        insert->bind(3, fields.value(u"gameId"_s).toString()).bind(4, fields.value(u"startSec"_s).toDouble());
        insert->bind(5, fields.value(u"name"_s).toString()).bind(6, fields.value(u"side"_s).toString());
        insert->run();
    }
    auto update = db.prepare(u"UPDATE cuts SET name = ?1 WHERE id = ?2"_s);
    auto select = db.prepare(
        u"SELECT id, teamId, gameId, startSec, name, side FROM cuts WHERE gameId = ?1 ORDER BY startSec, id"_s);
    int round = 0;
    for (auto _ : state) {
        update->reset();
        update->bind(1, u"Round %1"_s.arg(++round)).bind(2, u"c7"_s);
        update->run();
        // Each of the 100 listeners reads its result again.
        for (int listener = 0; listener < kListeners; ++listener) {
            select->reset();
            select->bind(1, u"g0"_s);
            QList<QVariantMap> rows;
            while (select->step().code == 100 /* SQLITE_ROW */) {
                rows.append({{u"id"_s, select->text(0)}, {u"teamId"_s, select->text(1)}, {u"gameId"_s, select->text(2)},
                             {u"startSec"_s, select->real(3)}, {u"name"_s, select->text(4)}, {u"side"_s, select->text(5)}});
            }
            benchmark::DoNotOptimize(rows);
        }
    }
}
BENCHMARK(BM_SqliteAnchorFanOut)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- One document with a long array, and a write queued behind it ------------------------------
// Argument: the distinct elements of the array (30,000 is the most a caller's document may have,
// DocumentEngine::kMaxIndexEntries; a longer one is refused). Each round one user writes a
// document whose array holds that many numbers, none of which it held before (so each is indexed
// anew and the last round's go), and at once another user's small write is queued behind it on
// the database's one worker. Figures, as wall time from the moment each write was started to its
// answer on the event loop: "long_write_ms" and "queued_write_ms"; "refused" is 1 when the
// database refused the long document. Anchors: BM_QueuedWriteAlone, the same small write on an
// idle worker, and BM_SqliteAnchorIndexRows, as many rows put into (and the last round's taken out
// of) a plain indexed SQLite table in one transaction: the floor of indexing them.

using SteadyClock = std::chrono::steady_clock;

double millisSince(SteadyClock::time_point start, SteadyClock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Waits for `write` and notes when its answer came and whether it failed.
QCoro::Task<void> noteAnswer(QCoro::Task<void> write, SteadyClock::time_point* answered, bool* failed)
{
    try {
        co_await std::move(write);
    } catch (const std::exception&) {
        *failed = true;
    }
    *answered = SteadyClock::now();
}

QVariantList distinctNumbers(qint64 first, int count)
{
    QVariantList numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i) {
        numbers.append(first + i);
    }
    return numbers;
}

void BM_LongArrayWrite(benchmark::State& state)
{
    const int elements = static_cast<int>(state.range(0));
    Fixture fixture;
    platform::Caller other;
    other.uid = u"u2"_s;
    const DocumentStore otherUser(fixture.database, [other] { return other; });
    const auto longDocument = fixture.user.doc(u"users/u1/lists/long"_s);
    const auto smallDocument = otherUser.doc(u"users/u2/plays/p1"_s);
    double longMs = 0.0;
    double queuedMs = 0.0;
    double refused = 0.0;
    qint64 round = 0;
    for (auto _ : state) {
        const QVariantMap longFields{{u"numbers"_s, distinctNumbers(++round * elements, elements)}};
        SteadyClock::time_point longAnswered;
        SteadyClock::time_point queuedAnswered;
        bool longFailed = false;
        bool queuedFailed = false;
        const SteadyClock::time_point longStarted = SteadyClock::now();
        QCoro::Task<void> longWrite = noteAnswer(longDocument.set(longFields), &longAnswered, &longFailed);
        const SteadyClock::time_point queuedStarted = SteadyClock::now();
        QCoro::Task<void> queuedWrite =
            noteAnswer(smallDocument.set({{u"name"_s, u"Play %1"_s.arg(round)}}), &queuedAnswered, &queuedFailed);
        QCoro::waitFor(std::move(longWrite));
        QCoro::waitFor(std::move(queuedWrite));
        if (queuedFailed) {
            state.SkipWithError("the queued write failed");
            break;
        }
        longMs += millisSince(longStarted, longAnswered);
        queuedMs += millisSince(queuedStarted, queuedAnswered);
        refused += longFailed ? 1.0 : 0.0;
    }
    state.counters["long_write_ms"] = benchmark::Counter(longMs, benchmark::Counter::kAvgIterations);
    state.counters["queued_write_ms"] = benchmark::Counter(queuedMs, benchmark::Counter::kAvgIterations);
    state.counters["refused"] = benchmark::Counter(refused, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LongArrayWrite)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(30000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Argument: the plays of one folder. The application's longest array: a folder document lists its
// plays' identifiers ("playIds", UUIDs), so a playbook of 20,000 plays kept in one folder is one
// document of 20,000 distinct texts (some 760 kB; the byte bound holds about 27,000). Each round
// the folder gets new plays (each indexed anew, the last round's go) with another user's small
// write queued behind it, measured as BM_LongArrayWrite.
void BM_FolderOfPlaysWrite(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    Fixture fixture;
    platform::Caller other;
    other.uid = u"u2"_s;
    const DocumentStore otherUser(fixture.database, [other] { return other; });
    const auto folder = fixture.user.doc(u"users/u1/playGroups/g1"_s);
    const auto smallDocument = otherUser.doc(u"users/u2/plays/p1"_s);
    double longMs = 0.0;
    double queuedMs = 0.0;
    double refused = 0.0;
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        QVariantList playIds;
        playIds.reserve(plays);
        for (int i = 0; i < plays; ++i) {
            playIds.append(u"%1-0000-4000-8000-%2"_s.arg(round, 8, 10, QChar(u'0')).arg(i, 12, 10, QChar(u'0')));
        }
        const QVariantMap fields{{u"id"_s, u"g1"_s},
                                 {u"name"_s, u"All plays"_s},
                                 {u"playIds"_s, playIds},
                                 {u"createdAt"_s, u"2026-01-01T00:00:00.000"_s},
                                 {u"updatedAt"_s, u"2026-01-01T00:00:00.000"_s}};
        SteadyClock::time_point longAnswered;
        SteadyClock::time_point queuedAnswered;
        bool longFailed = false;
        bool queuedFailed = false;
        const SteadyClock::time_point longStarted = SteadyClock::now();
        QCoro::Task<void> longWrite = noteAnswer(folder.set(fields), &longAnswered, &longFailed);
        const SteadyClock::time_point queuedStarted = SteadyClock::now();
        QCoro::Task<void> queuedWrite =
            noteAnswer(smallDocument.set({{u"name"_s, u"Play %1"_s.arg(round)}}), &queuedAnswered, &queuedFailed);
        QCoro::waitFor(std::move(longWrite));
        QCoro::waitFor(std::move(queuedWrite));
        if (queuedFailed) {
            state.SkipWithError("the queued write failed");
            break;
        }
        longMs += millisSince(longStarted, longAnswered);
        queuedMs += millisSince(queuedStarted, queuedAnswered);
        refused += longFailed ? 1.0 : 0.0;
    }
    state.counters["long_write_ms"] = benchmark::Counter(longMs, benchmark::Counter::kAvgIterations);
    state.counters["queued_write_ms"] = benchmark::Counter(queuedMs, benchmark::Counter::kAvgIterations);
    state.counters["refused"] = benchmark::Counter(refused, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FolderOfPlaysWrite)->Arg(1000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QueuedWriteAlone(benchmark::State& state)
{
    Fixture fixture;
    platform::Caller other;
    other.uid = u"u2"_s;
    const DocumentStore otherUser(fixture.database, [other] { return other; });
    const auto smallDocument = otherUser.doc(u"users/u2/plays/p1"_s);
    double queuedMs = 0.0;
    int round = 0;
    for (auto _ : state) {
        SteadyClock::time_point answered;
        bool failed = false;
        const SteadyClock::time_point started = SteadyClock::now();
        QCoro::waitFor(noteAnswer(smallDocument.set({{u"name"_s, u"Play %1"_s.arg(++round)}}), &answered, &failed));
        if (failed) {
            state.SkipWithError("the write failed");
            break;
        }
        queuedMs += millisSince(started, answered);
    }
    state.counters["queued_write_ms"] = benchmark::Counter(queuedMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QueuedWriteAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SqliteAnchorIndexRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    SqliteDatabase db = openAnchor(dir);
    db.exec(u"CREATE TABLE numbers (list INTEGER, value INTEGER, PRIMARY KEY (list, value))"_s);
    auto remove = db.prepare(u"DELETE FROM numbers WHERE list = 1"_s);
    auto insert = db.prepare(u"INSERT INTO numbers (list, value) VALUES (1, ?1)"_s);
    qint64 round = 0;
    for (auto _ : state) {
        db.exec(u"BEGIN"_s);
        remove->reset();
        remove->run();
        const qint64 first = ++round * rows;
        for (int i = 0; i < rows; ++i) {
            insert->reset();
            insert->bind(1, first + i);
            insert->run();
        }
        db.exec(u"COMMIT"_s);
    }
}
BENCHMARK(BM_SqliteAnchorIndexRows)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(30000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// --- PostgreSQL ---------------------------------------------------------------------------------

// A database of the benchmark's cluster holding the 10,000 cuts of one user in `groups` games,
// made once per argument; its connection string.
QString postgresCuts(int groups)
{
    static QHash<int, QString> made;
    if (const auto known = made.constFind(groups); known != made.cend()) {
        return known.value();
    }
    QString error;
    testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(&error);
    if (cluster == nullptr) {
        qFatal("No PostgreSQL: %s", qPrintable(error));
    }
    const QString name = cluster->createDatabase(&error);
    if (name.isEmpty()) {
        qFatal("Cannot make a database: %s", qPrintable(error));
    }
    const QString connection = cluster->connectionString(name);
    auto storage = platform::PostgresDocumentStorage::open(connection, &error);
    auto engine = storage ? platform::DocumentEngine::open(std::move(storage), &error) : nullptr;
    if (!engine) {
        qFatal("Cannot open the engine: %s", qPrintable(error));
    }
    for (int start = 0; start < kCollectionSize; start += 500) {
        QList<platform::DocumentWrite> writes;
        for (int i = start; i < start + 500; ++i) {
            platform::DocumentWrite write;
            write.path = u"users/u1/cuts/c%1"_s.arg(i);
            write.data = cutFields(i, groups);
            writes.append(write);
        }
        engine->commit(writes, {{}, true});
    }
    // Fresh statistics, as a server's autovacuum would have them.
    cluster->execute(name, u"VACUUM ANALYZE"_s, &error);
    made.insert(groups, connection);
    return connection;
}

std::unique_ptr<platform::DocumentEngine> postgresEngine(const QString& connection)
{
    QString error;
    auto storage = platform::PostgresDocumentStorage::open(connection, &error);
    auto engine = storage ? platform::DocumentEngine::open(std::move(storage), &error) : nullptr;
    if (!engine) {
        qFatal("Cannot open the engine: %s", qPrintable(error));
    }
    engine->setRules(platform::DocumentRules::ownUserDocuments());
    return engine;
}

// A libpq connection for the anchors, closed when it goes.
struct AnchorConnection {
    PGconn* handle;
    explicit AnchorConnection(const QString& connection) : handle(PQconnectdb(connection.toUtf8().constData()))
    {
        if (PQstatus(handle) != CONNECTION_OK) {
            qFatal("Cannot connect: %s", PQerrorMessage(handle));
        }
    }
    ~AnchorConnection() { PQfinish(handle); }
    AnchorConnection(const AnchorConnection&) = delete;
    AnchorConnection& operator=(const AnchorConnection&) = delete;

    void prepare(const char* name, const char* sql)
    {
        PGresult* result = PQprepare(handle, name, sql, 0, nullptr);
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            qFatal("Cannot prepare %s: %s", name, PQerrorMessage(handle));
        }
        PQclear(result);
    }
    // Runs a prepared statement with text parameters, results in binary; answers the result.
    PGresult* run(const char* name, std::initializer_list<const char*> parameters)
    {
        const std::vector<const char*> values(parameters);
        PGresult* result = PQexecPrepared(handle, name, static_cast<int>(values.size()), values.data(), nullptr,
                                          nullptr, 1);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            qFatal("%s failed: %s", name, PQerrorMessage(handle));
        }
        return result;
    }
    void command(const char* sql)
    {
        PQclear(PQexec(handle, sql));
    }
};

platform::DocumentEngine::Access userAccess()
{
    platform::DocumentEngine::Access access;
    access.caller.uid = u"u1"_s;
    return access;
}

// Runs the query on the engine each iteration, reading each result's start.
void timeEngineQuery(benchmark::State& state, platform::DocumentEngine& engine, const platform::QueryDefinition& spec)
{
    const platform::DocumentEngine::Access access = userAccess();
    qsizetype results = 0;
    const double cpuStart = processCpuMicros();
    for (auto _ : state) {
        const auto documents = engine.runQuery(spec, access);
        double sum = 0;
        for (const auto& document : documents) {
            sum += document.data().value(u"startSec"_s).toDouble();
        }
        results = documents.size();
        benchmark::DoNotOptimize(sum);
    }
    countProcessCpu(state, cpuStart);
    state.counters["results"] = static_cast<double>(results);
}

// Decodes each row's document (column 1) and reads its start, as the engine's caller does; the
// number of documents.
qsizetype decodeCuts(PGresult* result)
{
    QList<QVariantMap> documents;
    double sum = 0;
    for (int row = 0, rows = PQntuples(result); row < rows; ++row) {
        auto fields = platform::DocumentCodec::decode(QByteArray(PQgetvalue(result, row, 1), PQgetlength(result, row, 1)));
        sum += fields ? fields->value(u"startSec"_s).toDouble() : 0.0;
        documents.append(fields.value_or(QVariantMap()));
    }
    benchmark::DoNotOptimize(sum);
    return documents.size();
}

void BM_PostgresEngineGet(benchmark::State& state)
{
    auto engine = postgresEngine(postgresCuts(100));
    const platform::DocumentEngine::Access access = userAccess();
    int i = 0;
    for (auto _ : state) {
        auto snapshot = engine->get(u"users/u1/cuts/c%1"_s.arg(i++ % kCollectionSize), access);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_PostgresEngineGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The bare SELECT of the same bytes, decoded.
void BM_PostgresAnchorGet(benchmark::State& state)
{
    AnchorConnection connection(postgresCuts(100));
    connection.prepare("get", "SELECT data, create_us, update_us, version FROM documents WHERE path = $1");
    int i = 0;
    for (auto _ : state) {
        const QByteArray path = u"users/u1/cuts/c%1"_s.arg(i++ % kCollectionSize).toUtf8();
        PGresult* result = connection.run("get", {path.constData()});
        auto fields = platform::DocumentCodec::decode(QByteArray(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0)));
        benchmark::DoNotOptimize(fields);
        PQclear(result);
    }
}
BENCHMARK(BM_PostgresAnchorGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PostgresEngineQuery(benchmark::State& state)
{
    auto engine = postgresEngine(postgresCuts(static_cast<int>(state.range(0))));
    platform::QueryDefinition spec;
    spec.collectionPath = u"users/u1/cuts"_s;
    spec.filters.append({platform::FieldPath{u"gameId"_s}, QueryOperator::Equal, u"g3"_s});
    spec.orders.append({platform::FieldPath{u"startSec"_s}, platform::QueryDirection::Ascending});
    timeEngineQuery(state, *engine, spec);
}
BENCHMARK(BM_PostgresEngineQuery)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same read as SQL, ordered by the server, each document decoded.
void BM_PostgresAnchorQuery(benchmark::State& state)
{
    AnchorConnection connection(postgresCuts(static_cast<int>(state.range(0))));
    connection.prepare("query", "SELECT path, data, create_us, update_us, version FROM documents "
                                "WHERE parent = $1 AND fields @> $2::jsonb ORDER BY fields -> '2:startSec', path");
    const QByteArray containment = R"({"4:gameId":"g3"})";
    qsizetype results = 0;
    const double cpuStart = processCpuMicros();
    for (auto _ : state) {
        PGresult* result = connection.run("query", {"users/u1/cuts", containment.constData()});
        results = decodeCuts(result);
        PQclear(result);
    }
    countProcessCpu(state, cpuStart);
    state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_PostgresAnchorQuery)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The first N (argument) of one game's 10,000 cuts by start: the read walks the index and stops.
platform::QueryDefinition firstCutsOfTheGame(int limit)
{
    platform::QueryDefinition spec;
    spec.collectionPath = u"users/u1/cuts"_s;
    spec.filters.append({platform::FieldPath{u"gameId"_s}, QueryOperator::Equal, u"g0"_s});
    spec.orders.append({platform::FieldPath{u"startSec"_s}, platform::QueryDirection::Ascending});
    spec.limit = limit;
    return spec;
}

void BM_PostgresEngineQueryLimited(benchmark::State& state)
{
    auto engine = postgresEngine(postgresCuts(1));
    const platform::QueryDefinition spec = firstCutsOfTheGame(static_cast<int>(state.range(0)));
    timeEngineQuery(state, *engine, spec);
}
BENCHMARK(BM_PostgresEngineQueryLimited)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The storage's own SQL of that read (PostgresDocumentStorage::candidateQuery), prepared, each
// document decoded.
void BM_PostgresAnchorQueryLimited(benchmark::State& state)
{
    AnchorConnection connection(postgresCuts(1));
    QList<QByteArray> parameters;
    const QByteArray sql = platform::PostgresDocumentStorage::candidateQuery(
        platform::QueryPlanner::plan(firstCutsOfTheGame(static_cast<int>(state.range(0)))), parameters);
    connection.prepare("limited", sql.constData());
    std::vector<const char*> values;
    for (const QByteArray& parameter : parameters) {
        values.push_back(parameter.constData());
    }
    qsizetype results = 0;
    const double cpuStart = processCpuMicros();
    for (auto _ : state) {
        PGresult* result = PQexecPrepared(connection.handle, "limited", static_cast<int>(values.size()), values.data(),
                                          nullptr, nullptr, 1);
        results = decodeCuts(result);
        PQclear(result);
    }
    countProcessCpu(state, cpuStart);
    state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_PostgresAnchorQueryLimited)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PostgresEngineCommit(benchmark::State& state)
{
    auto engine = postgresEngine(postgresCuts(100));
    const platform::DocumentEngine::Access access = userAccess();
    int i = 0;
    for (auto _ : state) {
        platform::DocumentWrite write;
        write.path = u"users/u1/plays/p%1"_s.arg(i % 100);
        write.data = {{u"name"_s, u"Play %1"_s.arg(i)}, {u"n"_s, i}, {u"x"_s, 0.5}, {u"flag"_s, true}};
        engine->commit({write}, access);
        ++i;
    }
}
BENCHMARK(BM_PostgresEngineCommit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The bare transaction of such a commit: counter row, the document's upsert, its change row, notify.
void BM_PostgresAnchorCommit(benchmark::State& state)
{
    AnchorConnection connection(postgresCuts(100));
    connection.prepare("counter", "UPDATE commit_counter SET sequence = sequence + 1 WHERE id = 1 RETURNING sequence, commit_us");
    connection.prepare("upsert",
                       "INSERT INTO documents (path, parent, collection_id, scope_key, data, fields, create_us, "
                       "update_us, version) VALUES ($1, 'users/u1/plays', 'plays', 'users/u1', $2::bytea, $3::jsonb, "
                       "$4, $4, $5) ON CONFLICT (path) DO UPDATE SET data = excluded.data, fields = excluded.fields, "
                       "update_us = excluded.update_us, version = excluded.version");
    connection.prepare("change", "INSERT INTO changes (sequence, path, commit_us) VALUES ($1, $2, $3)");
    connection.prepare("time", "UPDATE commit_counter SET commit_us = $1 WHERE id = 1");
    connection.prepare("notify", "SELECT pg_notify('gridwright_documents', $1)");
    int i = 0;
    for (auto _ : state) {
        const QVariantMap fields = {{u"name"_s, u"Play %1"_s.arg(i)}, {u"n"_s, i}, {u"x"_s, 0.5}, {u"flag"_s, true}};
        const QByteArray path = u"users/u1/plays/p%1"_s.arg(i % 100).toUtf8();
        const QByteArray data = "\\x" + platform::DocumentCodec::encode(fields).toHex();
        const QByteArray projection = platform::PostgresDocumentStorage::projectionOf(
            platform::FieldIndex::entriesOf(fields), fields);
        connection.command("BEGIN");
        PGresult* counter = connection.run("counter", {});
        quint64 raw = 0;
        std::memcpy(&raw, PQgetvalue(counter, 0, 0), sizeof raw);
        const QByteArray sequence = QByteArray::number(qFromBigEndian(raw));
        PQclear(counter);
        const QByteArray micros = QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000 + i);
        PQclear(connection.run("upsert", {path.constData(), data.constData(), projection.constData(), micros.constData(),
                                          sequence.constData()}));
        PQclear(connection.run("change", {sequence.constData(), path.constData(), micros.constData()}));
        PQclear(connection.run("time", {micros.constData()}));
        PQclear(connection.run("notify", {sequence.constData()}));
        connection.command("COMMIT");
        ++i;
    }
}
BENCHMARK(BM_PostgresAnchorCommit)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
