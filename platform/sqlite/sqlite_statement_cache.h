#pragma once

#include <platform/sqlite/sqlite_database.h>

#include <QHash>
#include <QString>

#include <memory>

namespace platform {

// Statements of one connection prepared at their first use and kept for its life, found again by
// their text. Everyone who works on the connection shares one cache.
class SqliteStatementCache {
public:
    explicit SqliteStatementCache(SqliteDatabase& db) : m_db(db) {}
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // The statement of `sql`, reset for its next use; nothing, and the reason in `status`, when it
    // cannot be prepared.
    SqliteStatement* statement(const QString& sql, SqliteStatus* status);

private:
    SqliteDatabase& m_db;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
};

} // namespace platform
