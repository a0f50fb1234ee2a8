/*
 * Divides the time since the start into fixed slots and remembers the slot of the last frame; due
 * only asks, while taken records a frame and so closes its slot.
 */
#include "frame_pacer.h"

#include <algorithm>

namespace host {

FramePacer::FramePacer(Timing timing, int64_t startNs) : m_timing(timing), m_startNs(startNs)
{
    // Keeps slotOf from dividing by zero.
    m_timing.minIntervalNs = std::max<int64_t>(m_timing.minIntervalNs, 1);
}

int64_t FramePacer::slotOf(int64_t nowNs) const
{
    // With slots of 33,333,333 ns, 70 ms after the start is slot 2, and nextSlotNs answers the
    // start plus 99,999,999 ns.
    return std::max<int64_t>(nowNs - m_startNs, 0) / m_timing.minIntervalNs;
}

bool FramePacer::due(int64_t nowNs, bool changed) const
{
    if (!m_lastNs) {
        return true;
    }
    if (slotOf(nowNs) <= m_lastSlot) {
        return false;
    }
    return changed || nowNs - *m_lastNs >= m_timing.heartbeatNs;
}

void FramePacer::taken(int64_t nowNs)
{
    m_lastNs = nowNs;
    m_lastSlot = slotOf(nowNs);
}

int64_t FramePacer::nextSlotNs(int64_t nowNs) const
{
    return m_startNs + (slotOf(nowNs) + 1) * m_timing.minIntervalNs;
}

} // namespace host
