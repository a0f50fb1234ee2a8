#pragma once

#include <platform/sqlite/sqlite_database.h>

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace platform {

// The statements a store prepares once for the life of its connection, addressed by their
// position in the list of texts they were prepared from.
class SqliteStatementSet {
public:
    // Prepares every text; nothing, and the reason, when one of them cannot be prepared.
    static std::optional<SqliteStatementSet> prepare(SqliteDatabase& db, std::span<const char* const> texts,
                                                     QString* error);

    SqliteStatement& operator[](int index) { return m_statements[static_cast<size_t>(index)]; }

private:
    SqliteStatementSet() = default;

    std::vector<SqliteStatement> m_statements;
};

} // namespace platform
