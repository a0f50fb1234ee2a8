/*
 * Brings one set of tables to its current format inside a single transaction: take the lock, read
 * the stored format, run the missing migrations, stamp the new number, commit. Whichever step
 * fails, everything is rolled back, so the stamp and the tables cannot disagree.
 */
#include "postgres_schema.h"

#include "postgres_connection.h"

using namespace Qt::StringLiterals;

namespace platform {

bool PostgresSchema::prepare(PostgresConnection& connection, QString* error) const
{
    const auto failed = [&](const PostgresResult& result) {
        if (error != nullptr) {
            *error = u"Cannot prepare the %1: %2"_s.arg(name, result.errorMessage());
        }
        connection.exec("ROLLBACK");
        return false;
    };
    if (PostgresResult begin = connection.exec("BEGIN"); !begin.ok()) {
        return failed(begin);
    }
    // Taken before the version is read, and held until COMMIT or ROLLBACK: an instance that waited
    // here then reads the format the first one committed.
    if (PostgresResult locked = connection.exec("SELECT pg_advisory_xact_lock($1)", {QByteArray::number(lock)});
        !locked.ok()) {
        return failed(locked);
    }
    // to_regclass answers NULL for a missing table, where a plain SELECT would fail and abort the
    // transaction.
    PostgresResult found = connection.exec("SELECT to_regclass($1) IS NOT NULL", {QByteArray(versionTable)});
    if (!found.ok()) {
        return failed(found);
    }
    int version = 0;
    if (found.boolean(0, 0)) {
        const QByteArray read = "SELECT version FROM " + QByteArray(versionTable) + " WHERE id = 1";
        PostgresResult stored = connection.exec(read.constData());
        if (!stored.ok()) {
            return failed(stored);
        }
        version = stored.rows() == 1 ? static_cast<int>(stored.int64(0, 0)) : 0;
    }
    const int current = static_cast<int>(migrations.size());
    if (version > current) {
        connection.exec("ROLLBACK");
        if (error != nullptr) {
            *error = u"The %1 were written by a newer version (format %2)"_s.arg(name).arg(version);
        }
        return false;
    }
    // With three migrations and stored format 1, steps 1 and 2 run and 3 is stamped; at stored
    // format 3 nothing runs and the transaction commits unchanged.
    for (int step = version; step < current; ++step) {
        if (PostgresResult migrated = migrations.at(step)(connection); !migrated.ok()) {
            return failed(migrated);
        }
    }
    if (version < current) {
        const QByteArray stamp = "INSERT INTO " + QByteArray(versionTable)
                                 + " VALUES (1, $1) ON CONFLICT (id) DO UPDATE SET version = excluded.version";
        if (PostgresResult stamped = connection.exec(stamp.constData(), {QByteArray::number(current)}); !stamped.ok()) {
            return failed(stamped);
        }
    }
    if (PostgresResult commit = connection.exec("COMMIT"); !commit.ok()) {
        return failed(commit);
    }
    return true;
}

} // namespace platform
