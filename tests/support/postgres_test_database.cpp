/*
 * Hands a test its own database on the shared cluster; both failure paths use ADD_FAILURE, which
 * lets the test run on, so a caller must check for empty text before connecting.
 */
#include "postgres_test_database.h"

#include "postgres_test_cluster.h"

#include <gtest/gtest.h>

namespace testing_support {

QString newTestDatabase()
{
    QString error;
    PostgresTestCluster* cluster = PostgresTestCluster::shared(&error);
    if (cluster == nullptr) {
        ADD_FAILURE() << "No PostgreSQL for the test: " << error.toStdString();
        return {};
    }
    const QString name = cluster->createDatabase(&error);
    if (name.isEmpty()) {
        ADD_FAILURE() << "Cannot make a test database: " << error.toStdString();
        return {};
    }
    return cluster->connectionString(name);
}

} // namespace testing_support
