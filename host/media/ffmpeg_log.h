#pragma once

namespace host {

// Routes FFmpeg's own diagnostics to standard error with the prefix "ffmpeg: ", warnings and worse
// only; the host's log lines on standard output stay its own.
class FfmpegLog {
public:
    static void install();
};

} // namespace host
