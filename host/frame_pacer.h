#pragma once

#include <cstdint>
#include <optional>

namespace host {

// Decides when the window capture takes a frame: at most one frame in each slot of minIntervalNs
// (30 frames per second), and only when the window's picture changed since the last frame or at
// least heartbeatNs have passed since it. Times are monotonic nanoseconds.
class FramePacer {
public:
    struct Timing {
        int64_t minIntervalNs = 1'000'000'000 / 30;
        int64_t heartbeatNs = 1'000'000'000;
    };

    explicit FramePacer(Timing timing, int64_t startNs);

    // Whether a frame is due now.
    bool due(int64_t nowNs, bool changed) const;
    // Notes that a frame was taken now.
    void taken(int64_t nowNs);
    // When the next frame may be taken at the earliest: the start of the next slot.
    int64_t nextSlotNs(int64_t nowNs) const;

    const Timing& timing() const { return m_timing; }

private:
    int64_t slotOf(int64_t nowNs) const;

    Timing m_timing;
    int64_t m_startNs;
    std::optional<int64_t> m_lastNs;
    int64_t m_lastSlot = -1;
};

} // namespace host
