#pragma once

#include <platform/sqlite/sqlite_database.h>

namespace platform {

// Resets a statement (and its bindings) for its next use when the scope ends, however it ends.
class SqliteStatementScope {
public:
    explicit SqliteStatementScope(SqliteStatement& statement) : m_statement(statement) {}
    ~SqliteStatementScope() { m_statement.reset(); }
    SqliteStatementScope(const SqliteStatementScope&) = delete;
    SqliteStatementScope& operator=(const SqliteStatementScope&) = delete;

private:
    SqliteStatement& m_statement;
};

} // namespace platform
