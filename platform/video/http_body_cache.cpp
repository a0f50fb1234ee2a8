/*
 * Keeps recently used bodies in a list in order of use, with a running byte total, both guarded by
 * one mutex; a lookup scans the list and moves its hit to the front, so eviction can take from the
 * back.
 */
#include <platform/video/http_body_cache.h>

namespace platform {

HttpBodyCache& HttpBodyCache::segments()
{
    // About thirty 2 s segments of 1080p film at 8 Mbit/s.
    static HttpBodyCache cache(64u * 1024u * 1024u);
    return cache;
}

QByteArray HttpBodyCache::find(const QByteArray& address)
{
    const std::lock_guard lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->first == address) {
            m_entries.splice(m_entries.begin(), m_entries, entry);
            return m_entries.front().second;
        }
    }
    return {};
}

void HttpBodyCache::keep(const QByteArray& address, const QByteArray& body)
{
    const std::size_t bytes = static_cast<std::size_t>(body.size());
    // Empty bodies are refused, so an empty answer from find means a miss. With 64 MiB the largest
    // body kept is 16 MiB, so the eviction loop below stops before it reaches the new entry.
    if (body.isEmpty() || bytes > m_capacityBytes / 4) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->first == address) {
            m_sizeBytes -= static_cast<std::size_t>(entry->second.size());
            m_entries.erase(entry);
            break;
        }
    }
    m_entries.emplace_front(address, body);
    m_sizeBytes += bytes;
    while (m_sizeBytes > m_capacityBytes) {
        m_sizeBytes -= static_cast<std::size_t>(m_entries.back().second.size());
        m_entries.pop_back();
    }
}

std::size_t HttpBodyCache::sizeBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_sizeBytes;
}

} // namespace platform
