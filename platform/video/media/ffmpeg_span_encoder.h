#pragma once

#include <platform/video/video_packager.h>

namespace platform {

// VideoSpanEncoder's work inside the video media plug-in: the FFmpeg calls themselves.
class FfmpegSpanEncoder {
public:
    static VideoPackager::Result encode(const QString& assetPlaylist, double startSec, double endSec,
                                        const QString& outputDirectory);
};

} // namespace platform
