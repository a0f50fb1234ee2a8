#include <platform/backend_error.h>
#include <platform/documents/document_engine.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/support/postgres_test_cluster.h>

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;
using platform::PostgresDocumentStorage;
using testing_support::PostgresTestCluster;

namespace {

const DocumentEngine::Access kTrusted{{}, true};

PostgresTestCluster* cluster()
{
    QString error;
    PostgresTestCluster* shared = PostgresTestCluster::shared(&error);
    EXPECT_TRUE(shared) << error.toStdString();
    return shared;
}

// A database with nothing in it (not even the schema the template may hold).
QString emptyDatabase(PostgresTestCluster& cluster, const QString& name)
{
    QString error;
    EXPECT_TRUE(cluster.execute(u"postgres"_s, u"CREATE DATABASE %1 TEMPLATE template0"_s.arg(name), &error))
        << error.toStdString();
    return cluster.connectionString(name);
}

// A new database with the template's schema; its name.
QString freshDatabase(PostgresTestCluster& cluster)
{
    QString error;
    const QString name = cluster.createDatabase(&error);
    EXPECT_FALSE(name.isEmpty()) << error.toStdString();
    return name;
}

std::unique_ptr<DocumentEngine> engineOn(const QString& connection)
{
    QString error;
    auto storage = PostgresDocumentStorage::open(connection, &error);
    auto engine = storage ? DocumentEngine::open(std::move(storage), &error) : nullptr;
    EXPECT_TRUE(engine) << error.toStdString();
    return engine;
}

platform::DocumentWrite setOf(const QString& path, const QVariantMap& data)
{
    platform::DocumentWrite write;
    write.path = path;
    write.data = data;
    return write;
}

// Ends every other connection to database `name` and waits until they are gone.
void endOtherConnections(PostgresTestCluster& postgres, const QString& name)
{
    QString error;
    ASSERT_TRUE(postgres.execute(u"postgres"_s,
                                 u"SELECT pg_terminate_backend(pid, 60000) FROM pg_stat_activity WHERE datname = '%1' "
                                 "AND pid <> pg_backend_pid()"_s.arg(name),
                                 &error))
        << error.toStdString();
}

} // namespace

// Instances starting together on an empty database: each waits for the one making the schema and
// then finds it made; all of them work on the same documents.
TEST(PostgresDocumentStorage, InstancesStartingTogetherMakeTheSchemaOnce)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    const QString connection = emptyDatabase(*postgres, u"starting_together"_s);
    constexpr int kInstances = 6;
    std::vector<std::unique_ptr<PostgresDocumentStorage>> storages(kInstances);
    std::vector<QString> errors(kInstances);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kInstances; ++i) {
        threads.emplace_back(QThread::create([&, i] { storages[i] = PostgresDocumentStorage::open(connection, &errors[i]); }));
        threads.back()->start();
    }
    for (auto& thread : threads) {
        thread->wait();
    }
    for (int i = 0; i < kInstances; ++i) {
        ASSERT_TRUE(storages[i]) << errors[i].toStdString();
    }
    QString error;
    auto first = DocumentEngine::open(std::move(storages.front()), &error);
    auto last = DocumentEngine::open(std::move(storages.back()), &error);
    ASSERT_TRUE(first && last) << error.toStdString();
    first->commit({setOf(u"teams/t1"_s, {{u"name"_s, u"Hawks"_s}})}, kTrusted);
    EXPECT_EQ(last->get(u"teams/t1"_s, kTrusted).data().value(u"name"_s), u"Hawks"_s);
}

// A database whose schema a newer version wrote is refused, and nothing of it is changed.
TEST(PostgresDocumentStorage, ADatabaseOfANewerSchemaIsRefusedAndLeftAsItWas)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    const QString name = freshDatabase(*postgres);
    ASSERT_FALSE(name.isEmpty());
    QString error;
    {
        auto engine = engineOn(postgres->connectionString(name));
        ASSERT_TRUE(engine);
        engine->commit({setOf(u"teams/t1"_s, {{u"name"_s, u"Hawks"_s}})}, kTrusted);
    }
    ASSERT_TRUE(postgres->execute(name, u"UPDATE gridwright_schema SET version = 99"_s, &error)) << error.toStdString();

    EXPECT_EQ(PostgresDocumentStorage::open(postgres->connectionString(name), &error), nullptr);
    EXPECT_TRUE(error.contains(u"newer version"_s)) << error.toStdString();
    ASSERT_TRUE(postgres->execute(name, u"UPDATE gridwright_schema SET version = 1"_s, &error)) << error.toStdString();
    auto engine = engineOn(postgres->connectionString(name));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->get(u"teams/t1"_s, kTrusted).data().value(u"name"_s), u"Hawks"_s);
}


// A connection the server ended while it was idle is made again before the next call, which is
// answered; the commits made meanwhile by another instance reach this one through the change log.
TEST(PostgresDocumentStorage, AConnectionTheServerEndedIsMadeAgainForTheNextCallWhichCatchesUp)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    const QString name = freshDatabase(*postgres);
    ASSERT_FALSE(name.isEmpty());
    auto engine = engineOn(postgres->connectionString(name));
    ASSERT_TRUE(engine);
    engine->commit({setOf(u"teams/t1"_s, {{u"n"_s, 1}})}, kTrusted);
    engine->takeChanges();

    endOtherConnections(*postgres, name);
    auto other = engineOn(postgres->connectionString(name));
    ASSERT_TRUE(other);
    other->commit({setOf(u"teams/t2"_s, {{u"n"_s, 2}})}, kTrusted);

    EXPECT_EQ(engine->get(u"teams/t2"_s, kTrusted).data().value(u"n"_s), 2);
    EXPECT_TRUE(engine->externalDataChanged());
    EXPECT_TRUE(engine->takeChanges().paths.contains(u"teams/t2"_s));
}

// A connection lost in the middle of a commit is not made again for the commit's remaining
// statements, which would otherwise land on their own, torn from the part that was lost.
TEST(PostgresDocumentStorage, ACommitWhoseConnectionIsLostFailsWholeAndTheNextCallReconnects)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    const QString name = freshDatabase(*postgres);
    ASSERT_FALSE(name.isEmpty());
    QString error;
    std::unique_ptr<PostgresDocumentStorage> storage = PostgresDocumentStorage::open(postgres->connectionString(name), &error);
    ASSERT_TRUE(storage) << error.toStdString();

    const platform::DocumentStorage::LastCommit before = storage->beginCommit();
    endOtherConnections(*postgres, name);
    const QString path = u"teams/t1"_s;
    const std::optional<platform::DocumentStorage::StoredRow> original;
    const std::optional<QVariantMap> originalFields;
    const QVariantMap fields{{u"n"_s, 1}};
    const QByteArray blob = "stored bytes";
    const QList<platform::FieldIndex::Entry> entries = platform::FieldIndex::entriesOf(fields);
    try {
        storage->writeDocument({path, original, originalFields, fields, blob, entries}, 1, before.sequence + 1);
        storage->finishCommit(before.sequence + 1, 1, true);
        ADD_FAILURE() << "a commit went on on a new connection";
    } catch (const platform::BackendError& lost) {
        EXPECT_EQ(lost.code(), u"unavailable"_s) << lost.message().toStdString();
        storage->abandonCommit();
    }

    // Nothing of it landed, and the next call is answered on a new connection.
    storage->beginRead();
    EXPECT_FALSE(storage->loadRow(path));
    EXPECT_EQ(storage->lastCommit().sequence, before.sequence);
    storage->endRead();
}

// A copy of a database (a restore from a backup) has a history that goes on apart from the
// original's: its commits count on from far ahead, so that no version or sequence a client holds
// from the original names one of its commits, and resuming from one reads everything. The original
// opened again, the copy opened again, and a copy of a database without commits count on as they
// were.
TEST(PostgresDocumentStorage, ACopyOfADatabaseCountsItsCommitsOnFromFarAheadAndResumesNothingFromBefore)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    const QString name = freshDatabase(*postgres);
    ASSERT_FALSE(name.isEmpty());
    qint64 before = 0;
    {
        auto engine = engineOn(postgres->connectionString(name));
        ASSERT_TRUE(engine);
        // A copy of the template, which has no commits: it counts from 1.
        EXPECT_EQ(engine->changesSince(0).through, 0);
        engine->commit({setOf(u"teams/t1"_s, {{u"name"_s, u"Hawks"_s}})}, kTrusted);
        EXPECT_EQ(engine->get(u"teams/t1"_s, kTrusted).version(), 1);
        engine->commit({setOf(u"teams/t2"_s, {{u"name"_s, u"Owls"_s}})}, kTrusted);
        before = engine->changesSince(0).through;
        ASSERT_EQ(before, 2);
    }
    QString error;
    const QString copy = name + u"_copy"_s;
    ASSERT_TRUE(postgres->execute(u"postgres"_s, u"CREATE DATABASE %1 TEMPLATE %2"_s.arg(copy, name), &error))
        << error.toStdString();

    const qint64 leapt = before + PostgresDocumentStorage::kRestoreGap;
    {
        auto engine = engineOn(postgres->connectionString(copy));
        ASSERT_TRUE(engine);
        const DocumentEngine::Changes since = engine->changesSince(before);
        EXPECT_TRUE(since.everything);
        EXPECT_EQ(since.through, leapt);
        EXPECT_TRUE(engine->changesSince(1).everything);
        EXPECT_EQ(engine->get(u"teams/t1"_s, kTrusted).data().value(u"name"_s), u"Hawks"_s);
        engine->commit({setOf(u"teams/t3"_s, {{u"name"_s, u"Rams"_s}})}, kTrusted);
        EXPECT_EQ(engine->get(u"teams/t3"_s, kTrusted).version(), leapt + 1);
        const DocumentEngine::Changes after = engine->changesSince(leapt);
        EXPECT_FALSE(after.everything);
        EXPECT_EQ(after.paths, QSet<QString>{u"teams/t3"_s});
    }
    {
        auto engine = engineOn(postgres->connectionString(copy));
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->changesSince(leapt).through, leapt + 1);
    }
    {
        auto engine = engineOn(postgres->connectionString(name));
        ASSERT_TRUE(engine);
        const DocumentEngine::Changes since = engine->changesSince(1);
        EXPECT_FALSE(since.everything);
        EXPECT_EQ(since.through, before);
        EXPECT_EQ(since.paths, QSet<QString>{u"teams/t2"_s});
    }
}

// A role that may not read the cluster's identifier (its owner revoked it) still opens its
// database, and a copy of it still counts on from far ahead.
TEST(PostgresDocumentStorage, ARoleWithoutTheClustersIdentifierStillTellsACopy)
{
    PostgresTestCluster* postgres = cluster();
    ASSERT_TRUE(postgres);
    QString error;
    const QString role = u"history_keeper"_s;
    ASSERT_TRUE(postgres->execute(u"postgres"_s,
                                  u"DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                                  "CREATE ROLE %1 LOGIN; END IF; END $$"_s.arg(role),
                                  &error))
        << error.toStdString();
    const QString name = u"unprivileged_history"_s;
    ASSERT_TRUE(postgres->execute(u"postgres"_s, u"CREATE DATABASE %1 OWNER %2 TEMPLATE template0"_s.arg(name, role),
                                  &error))
        << error.toStdString();
    ASSERT_TRUE(postgres->execute(name, u"REVOKE EXECUTE ON FUNCTION pg_control_system() FROM PUBLIC"_s, &error))
        << error.toStdString();
    const auto asRole = [&](const QString& database) {
        return postgres->connectionString(database).replace(u"user=postgres"_s, u"user="_s + role);
    };
    {
        auto engine = engineOn(asRole(name));
        ASSERT_TRUE(engine);
        engine->commit({setOf(u"teams/t1"_s, {{u"name"_s, u"Hawks"_s}})}, kTrusted);
    }
    const QString copy = name + u"_copy"_s;
    ASSERT_TRUE(postgres->execute(u"postgres"_s, u"CREATE DATABASE %1 OWNER %2 TEMPLATE %3"_s.arg(copy, role, name),
                                  &error))
        << error.toStdString();
    auto engine = engineOn(asRole(copy));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->changesSince(1).through, 1 + PostgresDocumentStorage::kRestoreGap);
    EXPECT_EQ(engine->get(u"teams/t1"_s, kTrusted).data().value(u"name"_s), u"Hawks"_s);
}
