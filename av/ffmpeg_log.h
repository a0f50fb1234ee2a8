#pragma once

namespace av {

// Routes FFmpeg's own diagnostics to standard error with the prefix "ffmpeg: ", warnings and worse
// only, so that they never mix with the log lines on standard output. FFmpeg keeps one log
// callback per process; installing it again changes nothing.
class FfmpegLog {
public:
    static void install();
};

} // namespace av
