#pragma once

#include <platform/video/video_media.h>

namespace platform {

// The video media plug-in's one object: the video service's FFmpeg work. Creating it sends
// FFmpeg's own diagnostics to standard error.
class FfmpegVideoMedia final : public VideoMedia {
public:
    FfmpegVideoMedia();

    VideoPackager::Result package(const QString& sourcePath, const QString& outputDirectory) const override;
    VideoStillMaker::Result makeJpeg(const QString& path, VideoStillMaker::Source source, double timeSeconds,
                                     int maxWidth) const override;
    VideoPackager::Result encodeSpan(const QString& assetPlaylist, double startSec, double endSec,
                                     const QString& outputDirectory) const override;
};

} // namespace platform
