/*
 * Credits watch time by comparing each player tick with the one before it.
 */
#include "watch_accumulator.h"

void WatchAccumulator::tick(qint64 nowMs, bool isPlaying, double positionSec)
{
    double credit = 0.0;
    if (isPlaying && m_lastPlaying && m_lastMs && m_lastPositionSec) {
        const double interval = double(nowMs - *m_lastMs) / 1000.0;
        const double advance = positionSec - *m_lastPositionSec;
        // For a 1 s interval the position may advance by up to 2.5 × 1 + 0.25 = 2.75 s.
        if (interval > 0.0 && interval <= kMaxIntervalSec && advance > 0.0
            && advance <= kMaxSpeed * interval + kSlackSec) {
            credit = interval;
        }
    }
    m_totalSec += credit;
    m_pendingSec += credit;
    if (positionSec > m_maxPositionSec) {
        m_maxPositionSec = positionSec;
    }
    // Remembered even when nothing was credited, so after a seek the next interval is measured
    // from the new position.
    m_lastPlaying = isPlaying;
    m_lastPositionSec = positionSec;
    m_lastMs = nowMs;
}

double WatchAccumulator::takeFlush()
{
    m_pendingSec = 0.0;
    return m_totalSec;
}

void WatchAccumulator::breakStreak()
{
    m_lastPlaying = false;
    m_lastPositionSec.reset();
    m_lastMs.reset();
}
