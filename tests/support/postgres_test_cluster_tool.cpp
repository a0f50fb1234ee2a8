// Starts or stops the PostgreSQL cluster the test programs share under ctest (a fixture's setup
// and cleanup): `postgres_test_cluster_tool start|stop <folder>`. Exit status 0 when done, 1 with
// one line on standard error naming why not.

#include "postgres_test_cluster.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3 || (arguments.at(1) != u"start"_s && arguments.at(1) != u"stop"_s)) {
        std::fprintf(stderr, "usage: postgres_test_cluster_tool start|stop <folder>\n");
        return 1;
    }
    QString error;
    const bool done = arguments.at(1) == u"start"_s
                          ? testing_support::PostgresTestCluster::startForPrograms(arguments.at(2), &error)
                          : testing_support::PostgresTestCluster::stopForPrograms(arguments.at(2), &error);
    if (!done) {
        std::fprintf(stderr, "postgres_test_cluster_tool: %s\n", error.simplified().toLocal8Bit().constData());
        return 1;
    }
    std::printf("postgres_test_cluster_tool: %s %s\n", arguments.at(1) == u"start"_s ? "started" : "stopped",
                arguments.at(2).toLocal8Bit().constData());
    return 0;
}
