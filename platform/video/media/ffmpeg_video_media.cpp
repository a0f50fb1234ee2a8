/*
 * Passes the three jobs of the VideoMedia interface, packaging, stills and span encoding, to
 * static functions that do the FFmpeg work, and exports one shared object through a C entry point.
 * The object has no fields, so calls share no state through it.
 */
#include "ffmpeg_video_media.h"

#include <av/ffmpeg_log.h>
#include <platform/video/media/ffmpeg_span_encoder.h>
#include <platform/video/media/ffmpeg_still_maker.h>
#include <platform/video/media/ffmpeg_video_packager.h>

namespace platform {

FfmpegVideoMedia::FfmpegVideoMedia()
{
    av::FfmpegLog::install();
}

VideoPackager::Result FfmpegVideoMedia::package(const QString& sourcePath, const QString& outputDirectory) const
{
    return FfmpegVideoPackager::package(sourcePath, outputDirectory);
}

VideoStillMaker::Result FfmpegVideoMedia::makeJpeg(const QString& path, VideoStillMaker::Source source,
                                                   double timeSeconds, int maxWidth) const
{
    return FfmpegStillMaker::makeJpeg(path, source, timeSeconds, maxWidth);
}

VideoPackager::Result FfmpegVideoMedia::encodeSpan(const QString& assetPlaylist, double startSec, double endSec,
                                                   const QString& outputDirectory) const
{
    return FfmpegSpanEncoder::encode(assetPlaylist, startSec, endSec, outputDirectory);
}

} // namespace platform

// The plug-in's entry point. The object is made on the first call (thread-safe) and lives until
// the process ends.
extern "C" __attribute__((visibility("default"))) const platform::VideoMedia* gridwright_video_media()
{
    // The constructor runs once, before the first caller gets the pointer, so FFmpeg's log
    // handling is installed ahead of any job started through it. Callers must not delete the
    // object.
    static const platform::FfmpegVideoMedia media;
    return &media;
}
