#pragma once

#include <QString>

#include <deque>
#include <map>

namespace platform {

class Clock;

// Counts password checks per address: after `maxFailures` checks that did not prove the password
// within `windowMs`, the address is throttled until the oldest of them leaves the window. A check
// counts as a failure from the moment it starts, so that guesses sent all at once are throttled
// like guesses sent one after another; one that succeeds clears the count. Counts on the monotonic
// clock; the failures of an earlier run (kept by the service's store) are handed back by age.
class SignInThrottle {
public:
    SignInThrottle(const Clock& clock, int maxFailures, qint64 windowMs)
        : m_clock(clock), m_maxFailures(maxFailures), m_windowMs(windowMs)
    {
    }

    // False while the address is throttled.
    bool allows(const QString& emailKey);
    // Counts a check of the address that has not proved the password (yet).
    void recordAttempt(const QString& emailKey);
    // Takes back the latest attempt counted for the address: it never came to a password check.
    void withdrawAttempt(const QString& emailKey);
    // A failure of an earlier run, `ageMs` ago; hand them back oldest first, before any attempt.
    void restoreFailure(const QString& emailKey, qint64 ageMs);
    // The password of the address was proved: forget its failures.
    void clear(const QString& emailKey) { m_failures.erase(emailKey); }

private:
    const Clock& m_clock;
    int m_maxFailures;
    qint64 m_windowMs;
    std::map<QString, std::deque<qint64>> m_failures;
};

} // namespace platform
