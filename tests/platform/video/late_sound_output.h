#pragma once

#include <chrono>
#include <optional>

namespace video_testing {

// A sound output for this process's GStreamer pipelines that takes its first samples only `hold`
// after it was first handed some, then takes them at their real rate: a sound server that starts
// a new stream at its next wake-up. An audio sink's clock counts the samples its device took, so
// it stands still for that while.
//
// While one exists it outranks every other audio output (a playbin picks it); at most one exists
// at a time. Making one initialises GStreamer.
class LateSoundOutput final {
public:
    explicit LateSoundOutput(std::chrono::milliseconds hold);
    ~LateSoundOutput();
    LateSoundOutput(const LateSoundOutput&) = delete;
    LateSoundOutput& operator=(const LateSoundOutput&) = delete;

    // When the output took its first samples; none while it has not.
    std::optional<std::chrono::steady_clock::time_point> startedAt() const;
};

} // namespace video_testing
