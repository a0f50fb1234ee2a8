#pragma once

#include <platform/video/video_still_maker.h>

namespace platform {

// VideoStillMaker's work inside the video media plug-in: the FFmpeg calls themselves.
class FfmpegStillMaker {
public:
    static VideoStillMaker::Result makeJpeg(const QString& path, VideoStillMaker::Source source, double timeSeconds,
                                            int maxWidth);
};

} // namespace platform
