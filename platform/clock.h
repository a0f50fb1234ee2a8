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

// A clock that moves only when a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0)));

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonicMs; }

    void setNow(const QDateTime& now) { m_now = now; }
    void advanceMs(qint64 ms);

private:
    QDateTime m_now;
    qint64 m_monotonicMs = 0;
};

} // namespace platform
