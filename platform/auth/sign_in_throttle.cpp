/*
 * Keeps a queue of attempt times for each key, added and withdrawn at the back, while allows()
 * drops expired ones from the front before it counts the rest.
 */
#include "sign_in_throttle.h"

#include <platform/clock.h>

namespace platform {

bool SignInThrottle::allows(const QString& emailKey)
{
    const auto found = m_failures.find(emailKey);
    if (found == m_failures.end()) {
        return true;
    }
    auto& times = found->second;
    const qint64 oldestKept = m_clock.monotonicMs() - m_windowMs;
    // With a window of 60000 at time 100000, a failure at 40000 is dropped and one at 40001 still
    // counts.
    while (!times.empty() && times.front() <= oldestKept) {
        times.pop_front();
    }
    if (times.empty()) {
        m_failures.erase(found);
        return true;
    }
    return static_cast<int>(times.size()) < m_maxFailures;
}

void SignInThrottle::recordAttempt(const QString& emailKey)
{
    m_failures[emailKey].push_back(m_clock.monotonicMs());
}

void SignInThrottle::restoreFailure(const QString& emailKey, qint64 ageMs)
{
    m_failures[emailKey].push_back(m_clock.monotonicMs() - ageMs);
}

void SignInThrottle::withdrawAttempt(const QString& emailKey)
{
    const auto found = m_failures.find(emailKey);
    if (found == m_failures.end()) {
        return;
    }
    // A queue that runs empty is erased at once, so an entry found here has a time to pop.
    found->second.pop_back();
    if (found->second.empty()) {
        m_failures.erase(found);
    }
}

} // namespace platform
