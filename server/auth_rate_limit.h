#pragma once

#include <QHash>
#include <QString>

#include <set>
#include <utility>

namespace platform {
class Clock;
} // namespace platform

namespace server {

// Counts requests per key (a client address, an e-mail address) in fixed windows on the monotonic
// clock: a key may make `limit` requests in a window that starts with its first request; the next
// ones are refused until that window has passed. Refused requests are not counted, so a client
// that waits the window out is admitted again whatever it sent meanwhile.
//
// Memory is bounded: at most `maxKeys` keys are tracked; when a new key comes while the table is
// full, keys whose window has passed go first, then the key whose window started earliest (it is
// the one nearest to being admitted again anyway). Used on one thread (the server's handlers).
class AuthRateLimit {
public:
    static constexpr int kDefaultMaxKeys = 100'000;

    AuthRateLimit(const platform::Clock& clock, int limit, qint64 windowMs, int maxKeys = kDefaultMaxKeys);

    // Counts a request of `key` and answers true, or answers false (counting nothing) while `key`
    // has used up its window; `retryAfterMs` is then how long until its window passes.
    bool admit(const QString& key, qint64* retryAfterMs = nullptr);

    int trackedKeys() const { return static_cast<int>(m_windows.size()); }

private:
    struct Window {
        qint64 startMs = 0;
        int count = 0;
    };

    void makeRoom(qint64 nowMs);

    const platform::Clock& m_clock;
    int m_limit;
    qint64 m_windowMs;
    int m_maxKeys;
    QHash<QString, Window> m_windows;
    // The same keys by the start of their window, earliest first.
    std::set<std::pair<qint64, QString>> m_byStart;
};

} // namespace server
