/*
 * Looks a statement up by its exact SQL text and prepares it on a miss; a text that fails is not
 * stored, so the next call tries it again.
 */
#include "sqlite_statement_cache.h"

namespace platform {

SqliteStatement* SqliteStatementCache::statement(const QString& sql, SqliteStatus* status)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        auto prepared = m_db.prepare(sql, status);
        if (!prepared) {
            return nullptr;
        }
        it = m_statements.insert(sql, std::make_shared<SqliteStatement>(std::move(*prepared)));
    }
    it.value()->reset();
    return it.value().get();
}

} // namespace platform
