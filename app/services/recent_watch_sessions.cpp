/*
 * Keeps one record per target key in a hash: remember() overwrites, and find() hands back a copy
 * or nothing.
 */
#include "recent_watch_sessions.h"

std::optional<RecentWatchSessions::Record> RecentWatchSessions::find(const QString& targetKey) const
{
    const auto it = m_records.constFind(targetKey);
    if (it == m_records.cend()) {
        return std::nullopt;
    }
    return it.value();
}

void RecentWatchSessions::remember(const QString& targetKey, Record record)
{
    m_records.insert(targetKey, std::move(record));
}
