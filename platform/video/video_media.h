#pragma once

#include <platform/video/video_packager.h>
#include <platform/video/video_still_maker.h>

namespace platform {

// What the video media plug-in offers: the video service's FFmpeg work. The plug-in answers one
// object for the life of the process through its entry point (kVideoMediaEntryPoint); the calls may
// come from any thread, each owning its FFmpeg contexts.
class VideoMedia {
public:
    virtual ~VideoMedia() = default;
    virtual VideoPackager::Result package(const QString& sourcePath, const QString& outputDirectory) const = 0;
    virtual VideoStillMaker::Result makeJpeg(const QString& path, VideoStillMaker::Source source, double timeSeconds,
                                             int maxWidth) const = 0;
    virtual VideoPackager::Result encodeSpan(const QString& assetPlaylist, double startSec, double endSec,
                                             const QString& outputDirectory) const = 0;
};

// The plug-in's exported C function: `const platform::VideoMedia* gridwright_video_media()`.
inline constexpr char kVideoMediaEntryPoint[] = "gridwright_video_media";
using VideoMediaEntry = const VideoMedia* (*)();

} // namespace platform
