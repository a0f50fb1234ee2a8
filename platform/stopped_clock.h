#pragma once

#include <platform/clock.h>

namespace platform {

// A clock that always tells the moment it was read from another clock. It can be handed to work
// on another thread that must not touch the original (which may change or go meanwhile).
class StoppedClock final : public Clock {
public:
    explicit StoppedClock(const Clock& source) : m_now(source.now()), m_monotonicMs(source.monotonicMs()) {}

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonicMs; }

private:
    QDateTime m_now;
    qint64 m_monotonicMs;
};

} // namespace platform
