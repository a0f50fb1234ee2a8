#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace platform {

class PostgresConnection;
class PostgresResult;

// A set of tables of the team server's database with a format number of its own (a row of its
// version table), made or migrated in one transaction under an advisory lock of its own, so that
// instances starting together do not trip over each other: the second waits for the first and
// finds the tables made. A database in a newer format is refused and left as it is.
struct PostgresSchema {
    // In messages: "file storage tables".
    QString name;
    // Its version table, (id 1, version); made by the first migration.
    const char* versionTable = nullptr;
    qint64 lock = 0;
    // migrations[i] brings the tables from format i to i + 1 (format 0: nothing made yet); the
    // last one's number is the current format. Each answers its last statement's result.
    QList<std::function<PostgresResult(PostgresConnection& connection)>> migrations;

    // False and the reason ("Cannot prepare the <name>: …", "The <name> were written by a newer
    // version (format 3)") when the database cannot be used.
    bool prepare(PostgresConnection& connection, QString* error) const;
};

} // namespace platform
