#pragma once

#include <cstdint>
#include <functional>

namespace host {

// A source of sound for takes: mono float samples at the take's rate (44,100 Hz), each chunk with
// the monotonic time, in nanoseconds, at which its first sample was captured.
//
// An input is made, started, stopped and destroyed on the recorder's queue thread, and delivers its
// chunks on that thread (it may use that thread's event loop).
class AudioInput {
public:
    using Sink = std::function<void(const float* samples, int count, int64_t firstSampleNs)>;

    virtual ~AudioInput() = default;

    // Starts delivering to sink; answers false when there is no device to capture from.
    virtual bool start(Sink sink) = 0;
    virtual void stop() = 0;
};

} // namespace host
