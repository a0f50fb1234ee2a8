#include "preferences_schema.h"

#include <platform/sqlite/sqlite_database.h>

#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The elements of the lists kept element by element: found by key and position; a row is changed or
// removed by its rowid.
const QString kListElementsSql = u"CREATE TABLE preference_elements ("
                                 "  key TEXT NOT NULL,"
                                 "  position INTEGER NOT NULL,"
                                 "  value BLOB NOT NULL"
                                 ");"
                                 "CREATE INDEX preference_elements_by_key ON preference_elements (key, position);"_s;

// The value column has no declared type, so every value keeps the exact storage class it was bound
// with (a real stays a real, text stays text).
const QString kCurrentLayoutSql = u"CREATE TABLE preferences ("
                                  "  key TEXT NOT NULL,"
                                  "  kind TEXT NOT NULL,"
                                  "  value"
                                  ");"
                                  "CREATE UNIQUE INDEX preferences_by_key ON preferences (key);"_s
                                  + kListElementsSql;

// Format 1's table is renamed away, the current one made, the rows copied in key order (which makes
// rows that sort together lie together) and the old table dropped.
const QString kFromFormat1Sql = u"ALTER TABLE preferences RENAME TO preferences_format_1;"_s + kCurrentLayoutSql
                                + u"INSERT INTO preferences (key, kind, value)"
                                  "  SELECT key, kind, value FROM preferences_format_1 ORDER BY key;"
                                  "DROP TABLE preferences_format_1;"_s;

// The file's format (PRAGMA user_version), or nothing when it cannot be read.
std::optional<qint64> formatOf(SqliteDatabase& db, SqliteStatus* status)
{
    auto query = db.prepare(u"PRAGMA user_version"_s, status);
    if (!query) {
        return std::nullopt;
    }
    *status = query->step();
    if (status->code != SQLITE_ROW) {
        status->message = db.lastError();
        return std::nullopt;
    }
    return query->int64(0);
}

// Whether the table exists (a format 0 file may be new or may already hold the preferences).
std::optional<bool> hasTable(SqliteDatabase& db, const QString& name, SqliteStatus* status)
{
    auto query = db.prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"_s, status);
    if (!query) {
        return std::nullopt;
    }
    query->bind(1, name);
    *status = query->step();
    if (status->code != SQLITE_ROW && status->code != SQLITE_DONE) {
        status->message = db.lastError();
        return std::nullopt;
    }
    return status->code == SQLITE_ROW;
}

// A current file, with the table of list elements added when it lacks it. A file that cannot get it
// is still current: its lists stay whole.
PreferencesSchema::Result withListElements(SqliteDatabase& db, const QString& path)
{
    using Outcome = PreferencesSchema::Outcome;
    SqliteStatus status;
    if (hasTable(db, u"preference_elements"_s, &status).value_or(false)) {
        return {.outcome = Outcome::current, .error = {}, .hasListElements = true};
    }
    const auto without = [&](const QString& reason) {
        return PreferencesSchema::Result{
            .outcome = Outcome::current,
            .error = {},
            .hasListElements = false,
            .listElementsError = u"cannot add the list elements to %1: %2"_s.arg(path, reason)};
    };
    SqliteTransaction transaction(db);
    if (!transaction.isActive()) {
        return without(transaction.beginStatus().message);
    }
    const std::optional<bool> exists = hasTable(db, u"preference_elements"_s, &status);
    if (!exists) {
        return without(status.message);
    }
    if (!*exists) {
        status = db.exec(kListElementsSql);
        if (!status.ok()) {
            return without(status.message);
        }
        status = transaction.commit();
        if (!status.ok()) {
            return without(status.message);
        }
    }
    return {.outcome = Outcome::current, .error = {}, .hasListElements = true};
}

} // namespace

PreferencesSchema::Result PreferencesSchema::bringUpToDate(SqliteDatabase& db, const QString& path)
{
    SqliteStatus status;
    const std::optional<qint64> format = formatOf(db, &status);
    if (!format) {
        return {.outcome = Outcome::unusable, .error = u"cannot read %1: %2"_s.arg(path, status.message)};
    }
    if (*format > kVersion) {
        return {.outcome = Outcome::unusable,
                .error = u"%1 was written by a newer version of the application (format %2)"_s.arg(path).arg(*format)};
    }
    if (*format == kVersion) {
        return withListElements(db, path);
    }
    // A new file that cannot be laid out is of no use; a format 1 file still answers as it is.
    const Outcome failure = *format == 0 ? Outcome::unusable : Outcome::earlier;
    const auto failed = [&](const QString& reason) {
        return Result{.outcome = failure,
                      .error = *format == 0 ? u"cannot prepare %1: %2"_s.arg(path, reason)
                                            : u"cannot move %1 to its current format: %2"_s.arg(path, reason)};
    };

    SqliteTransaction transaction(db);
    if (!transaction.isActive()) {
        return failed(transaction.beginStatus().message);
    }
    // Another process may have moved the file on while this one waited for the lock.
    const std::optional<qint64> formatNow = formatOf(db, &status);
    if (!formatNow) {
        return failed(status.message);
    }
    if (*formatNow == kVersion) {
        transaction.rollback();
        return withListElements(db, path);
    }
    if (*formatNow != *format) {
        return failed(u"its format changed to %1 meanwhile"_s.arg(*formatNow));
    }
    const std::optional<bool> tableExists = hasTable(db, u"preferences"_s, &status);
    if (!tableExists) {
        return failed(status.message);
    }
    status = db.exec((*tableExists ? kFromFormat1Sql : kCurrentLayoutSql)
                     + u"PRAGMA user_version = %1;"_s.arg(kVersion));
    if (!status.ok()) {
        return failed(status.message);
    }
    status = transaction.commit();
    if (!status.ok()) {
        return failed(status.message);
    }
    return {.outcome = Outcome::current, .error = {}, .hasListElements = true};
}

} // namespace platform
