/*
 * Replaces FFmpeg's log output with a callback that prints to standard error.
 */
#include "ffmpeg_log.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace av {
namespace {

void writeLine(void* context, int level, const char* format, va_list arguments)
{
    // FFmpeg leaves level filtering to a custom callback; higher numbers are less severe.
    if (level > av_log_get_level()) {
        return;
    }
    // Longer messages are cut to fit, terminator included.
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
    std::fprintf(stderr, "ffmpeg: %s", line);
}

} // namespace

void FfmpegLog::install()
{
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&writeLine);
}

} // namespace av
