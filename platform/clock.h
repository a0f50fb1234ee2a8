#pragma once

#include <QDateTime>

namespace platform {

// Wall and monotonic time, injectable so that tests are exact and never sleep.
class Clock {
public:
    virtual ~Clock() = default;

    // Current wall-clock time in local time.
    virtual QDateTime now() const = 0;
    // Milliseconds since the epoch (UTC).
    virtual qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds of a clock that never goes backwards; its origin is arbitrary.
    virtual qint64 monotonicMs() const = 0;

    // The real clock of this machine.
    static Clock& system();
};

} // namespace platform
