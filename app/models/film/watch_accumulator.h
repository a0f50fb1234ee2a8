#pragma once

#include <QtGlobal>

#include <optional>

// The watch time credited to one target, from the player's ticks (wall-clock milliseconds,
// playing or not, position in seconds). Only time in which the film really played forward at a
// plausible speed counts: an interval between two playing ticks that is longer than 0 and at most
// kMaxIntervalSec, over which the position moved forward by more than 0 and at most
// kMaxSpeed × interval + kSlackSec. The credit is the wall-clock interval, so playback up to 2.5
// times normal speed counts, while seeks, backward jumps, stalls and gaps do not.
class WatchAccumulator {
public:
    static constexpr double kMaxIntervalSec = 2.0;
    static constexpr double kMaxSpeed = 2.5;
    static constexpr double kSlackSec = 0.25;
    // A flush is due when this much is pending.
    static constexpr double kFlushDueSec = 30.0;

    void tick(qint64 nowMs, bool isPlaying, double positionSec);
    // Zeroes the pending seconds and answers the total credited so far.
    double takeFlush();
    // The next interval is not credited (after a seek or a jump back).
    void breakStreak();

    double totalSec() const { return m_totalSec; }
    double pendingSec() const { return m_pendingSec; }
    double maxPositionSec() const { return m_maxPositionSec; }
    bool isFlushDue() const { return m_pendingSec >= kFlushDueSec; }

private:
    double m_totalSec = 0.0;
    double m_pendingSec = 0.0;
    double m_maxPositionSec = 0.0;
    bool m_lastPlaying = false;
    std::optional<double> m_lastPositionSec;
    std::optional<qint64> m_lastMs;
};
