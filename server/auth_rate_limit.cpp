/*
 * Admits or refuses requests by counting them per key in fixed windows. m_windows finds a key's
 * window and m_byStart orders the same windows by their start, so the two must change together.
 * admit() drops the key's own passed window, and makeRoom() clears space before a new one goes in.
 */
#include "auth_rate_limit.h"

#include <platform/clock.h>

#include <algorithm>

namespace server {

AuthRateLimit::AuthRateLimit(const platform::Clock& clock, int limit, qint64 windowMs, int maxKeys)
    : m_clock(clock), m_limit(std::max(1, limit)), m_windowMs(std::max<qint64>(1, windowMs)),
      m_maxKeys(std::max(1, maxKeys))
{
}

bool AuthRateLimit::admit(const QString& key, qint64* retryAfterMs)
{
    const qint64 nowMs = m_clock.monotonicMs();
    auto found = m_windows.find(key);
    if (found != m_windows.end() && nowMs - found->startMs >= m_windowMs) {
        m_byStart.erase({found->startMs, key});
        m_windows.erase(found);
        found = m_windows.end();
    }
    if (found == m_windows.end()) {
        makeRoom(nowMs);
        m_windows.insert(key, Window{nowMs, 1});
        m_byStart.insert({nowMs, key});
        return true;
    }
    if (found->count >= m_limit) {
        // Positive here, since a passed window was dropped above: start 1000, window 60000 and now
        // 41000 give 20000 ms.
        if (retryAfterMs != nullptr) {
            *retryAfterMs = found->startMs + m_windowMs - nowMs;
        }
        return false;
    }
    ++found->count;
    return true;
}

void AuthRateLimit::makeRoom(qint64 nowMs)
{
    // Windows that have passed, earliest first; then, when still full, the earliest window.
    while (!m_byStart.empty()
           && (nowMs - m_byStart.begin()->first >= m_windowMs || static_cast<int>(m_windows.size()) >= m_maxKeys)) {
        // The key is read from the m_byStart entry, so that entry is erased last.
        m_windows.remove(m_byStart.begin()->second);
        m_byStart.erase(m_byStart.begin());
    }
}

} // namespace server
