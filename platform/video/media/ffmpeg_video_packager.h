#pragma once

#include <platform/video/video_packager.h>

namespace platform {

// VideoPackager's work inside the video media plug-in: the FFmpeg calls themselves.
class FfmpegVideoPackager {
public:
    static VideoPackager::Result package(const QString& sourcePath, const QString& outputDirectory);
};

} // namespace platform
