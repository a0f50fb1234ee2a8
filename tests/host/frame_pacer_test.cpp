#include <host/frame_pacer.h>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMs = 1'000'000;

// Drives the pacer with a tick every millisecond for two seconds; the window's picture changes at
// the ticks that changedAt says. Answers the times at which frames were taken.
std::vector<int64_t> framesTaken(const std::function<bool(int64_t ms)>& changedAt)
{
    host::FramePacer pacer({}, 0);
    std::vector<int64_t> taken;
    bool changed = true;
    for (int64_t ms = 0; ms <= 2000; ++ms) {
        changed = changed || changedAt(ms);
        if (pacer.due(ms * kMs, changed)) {
            pacer.taken(ms * kMs);
            taken.push_back(ms);
            changed = false;
        }
    }
    return taken;
}

TEST(FramePacer, AWindowThatAlwaysChangesGetsThirtyFramesASecondAtMost)
{
    const auto taken = framesTaken([](int64_t) { return true; });
    // 2 s and one tick: slots 0..60.
    EXPECT_EQ(taken.size(), 61u);
    for (size_t i = 1; i < taken.size(); ++i) {
        EXPECT_GE(taken[i] - taken[i - 1], 33) << i;
        EXPECT_LE(taken[i] - taken[i - 1], 34) << i;
    }
}

TEST(FramePacer, AStillWindowGetsOneFrameASecond)
{
    const auto taken = framesTaken([](int64_t) { return false; });
    EXPECT_EQ(taken, (std::vector<int64_t>{0, 1000, 2000}));
}

TEST(FramePacer, AChangeIsTakenInTheNextFreeSlot)
{
    const auto taken = framesTaken([](int64_t ms) { return ms == 10 || ms == 500 || ms == 510; });
    // 10 falls in the first slot, already used: taken when the next slot opens (33.3 ms); 510 falls
    // in the slot of the frame at 500: taken at 533.3 ms; then the heartbeat.
    EXPECT_EQ(taken, (std::vector<int64_t>{0, 34, 500, 534, 1534}));
}

TEST(FramePacer, TheNextSlotStartsWhereTheCurrentOneEnds)
{
    const host::FramePacer pacer({}, 100 * kMs);
    EXPECT_EQ(pacer.nextSlotNs(100 * kMs), 100 * kMs + 1'000'000'000 / 30);
    EXPECT_EQ(pacer.nextSlotNs(150 * kMs), 100 * kMs + 2 * (1'000'000'000 / 30));
}

} // namespace
