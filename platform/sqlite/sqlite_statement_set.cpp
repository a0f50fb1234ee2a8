/*
 * Prepares a list of SQL texts in order, all or nothing: the first failure ends the loop, and the
 * statements prepared so far go with the local set.
 */
#include "sqlite_statement_set.h"

namespace platform {

std::optional<SqliteStatementSet> SqliteStatementSet::prepare(SqliteDatabase& db, std::span<const char* const> texts,
                                                              QString* error)
{
    SqliteStatementSet set;
    set.m_statements.reserve(texts.size());
    for (const char* text : texts) {
        SqliteStatus status;
        auto prepared = db.prepare(QString::fromUtf8(text), &status);
        if (!prepared) {
            if (error != nullptr) {
                *error = status.message;
            }
            return std::nullopt;
        }
        // Appended in the order of `texts`, so index 2 finds the statement of texts[2].
        set.m_statements.push_back(std::move(*prepared));
    }
    return set;
}

} // namespace platform
