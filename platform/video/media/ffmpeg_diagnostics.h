#pragma once

namespace platform {

// Sends FFmpeg's own diagnostics (warnings and worse) to standard error with the prefix
// "ffmpeg: ", so that they never mix with the application's log on standard output. FFmpeg keeps
// one log callback per process; installing it again changes nothing.
void installFfmpegDiagnostics();

} // namespace platform
