/*
 * Opens the storage under test and runs store tasks to their end for the document tests. The open
 * functions choose between the SQLite file and PostgreSQL through onPostgres; for PostgreSQL,
 * connectionFor turns the file path into a connection string. TestDatabase builds on openDatabase
 * and keeps a privileged store for seeding and inspection.
 */
#include "document_test_support.h"

#include <platform/documents/document_reference.h>
#include <platform/documents/sqlite_document_storage.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/support/postgres_test_cluster.h>

#include <QHash>

using namespace Qt::StringLiterals;
using platform::DocumentStore;

namespace document_testing {

bool onPostgres()
{
    // Any value other than "postgres" selects SQLite too.
    return qEnvironmentVariable("GRIDWRIGHT_TEST_DOCUMENT_STORAGE") == u"postgres"_s;
}

namespace {

// The connection string of the database that stands for `filePath` (made on first use); empty
// text, with a test failure, when PostgreSQL cannot be used.
QString connectionFor(const QString& filePath)
{
    // Kept for the whole process, so opening a path again, as reopen and openAnother do, reaches
    // the same database with its data.
    static QHash<QString, QString> databases;
    if (const auto known = databases.constFind(filePath); known != databases.cend()) {
        return known.value();
    }
    QString error;
    testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(&error);
    if (cluster == nullptr) {
        ADD_FAILURE() << "No PostgreSQL for the test: " << error.toStdString();
        return {};
    }
    static bool templateMade = false;
    if (!templateMade) {
        // Every test's database starts with the schema made.
        templateMade = true;
        // The storage is released at the end of this block, before createDatabase runs: PostgreSQL
        // refuses to copy a template database while others are connected to it.
        auto schema = platform::PostgresDocumentStorage::open(
            cluster->connectionString(cluster->templateName()), &error);
        if (!schema) {
            ADD_FAILURE() << "Cannot make the template's schema: " << error.toStdString();
            return {};
        }
    }
    const QString name = cluster->createDatabase(&error);
    if (name.isEmpty()) {
        ADD_FAILURE() << "Cannot make a test database: " << error.toStdString();
        return {};
    }
    const QString connection = cluster->connectionString(name);
    databases.insert(filePath, connection);
    return connection;
}

} // namespace

std::unique_ptr<platform::DocumentEngine> openEngine(const QString& filePath, QString* error,
                                                     const platform::Clock* clock)
{
    if (!onPostgres()) {
        return platform::DocumentEngine::open(filePath, error, clock);
    }
    auto storage = platform::PostgresDocumentStorage::open(connectionFor(filePath), error);
    // When the storage could not be opened, error already holds the reason and no engine is tried.
    return storage ? platform::DocumentEngine::open(std::move(storage), error, clock) : nullptr;
}

std::unique_ptr<platform::DocumentStorage> openStorage(const QString& filePath, QString* error)
{
    if (!onPostgres()) {
        return platform::SqliteDocumentStorage::open(filePath, error);
    }
    return platform::PostgresDocumentStorage::open(connectionFor(filePath), error);
}

platform::DocumentDatabase::Options storageOptions(const QString& filePath, platform::DocumentDatabase::Options options)
{
    if (onPostgres()) {
        // The connection string is found now and copied into the function, so it can be called
        // later and more than once.
        options.openStorage = [connection = connectionFor(filePath)](QString* error) {
            return std::unique_ptr<platform::DocumentStorage>(platform::PostgresDocumentStorage::open(connection, error));
        };
    }
    return options;
}

std::shared_ptr<platform::DocumentDatabase> openDatabase(const QString& filePath, QString* error,
                                                         platform::DocumentDatabase::Options options)
{
    return platform::DocumentDatabase::open(filePath, error, storageOptions(filePath, std::move(options)));
}

bool succeeds(QCoro::Task<void> task, int timeoutMs)
{
    const auto outcome = documentOutcomeOf(std::move(task), timeoutMs);
    EXPECT_TRUE(outcome.done) << "the task did not finish";
    EXPECT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    // EXPECT lets the code run on, so the result is also returned for callers to stop on with
    // ASSERT_TRUE.
    return outcome.done && outcome.failure.isEmpty();
}

// m_dir is the first member and so is destroyed last, after the store and the database that use
// its file.
TestDatabase::TestDatabase() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_filePath = m_dir->filePath(u"documents.db"_s);
    reopen();
}

void TestDatabase::reopen()
{
    // The old store was given the shared database, so it goes first; a share left in it would keep
    // the database open past the reset.
    m_admin = DocumentStore();
    m_database.reset();
    QString error;
    m_database = openDatabase(m_filePath, &error);
    EXPECT_TRUE(m_database) << error.toStdString();
    m_admin = DocumentStore(m_database, {}, DocumentStore::Access::Privileged);
}

std::shared_ptr<platform::DocumentDatabase> TestDatabase::openAnother() const
{
    QString error;
    auto database = openDatabase(m_filePath, &error);
    EXPECT_TRUE(database) << error.toStdString();
    return database;
}

DocumentStore TestDatabase::storeFor(const QString& uid) const
{
    platform::Caller caller;
    caller.uid = uid;
    // The function owns a copy of the caller, so it stays valid after this method returns.
    return DocumentStore(m_database, [caller] { return caller; });
}

QVariantMap TestDatabase::read(const QString& path) const
{
    // A missing document is no failure here; exists tells it from an empty one.
    return valueOf(m_admin.doc(path).get()).data();
}

bool TestDatabase::exists(const QString& path) const
{
    return valueOf(m_admin.doc(path).get()).exists();
}

void TestDatabase::seed(const QString& path, const QVariantMap& data) const
{
    // Replaces the whole document. ASSERT leaves only this method on failure, so the calling test
    // goes on.
    ASSERT_TRUE(succeeds(m_admin.doc(path).set(data)));
}

} // namespace document_testing
