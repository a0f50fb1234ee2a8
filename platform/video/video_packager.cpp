/*
 * Passes packaging on to the media plug-in, and turns a plug-in that cannot be loaded into an
 * ordinary failed Result.
 */
#include "video_packager.h"

#include <platform/video/video_media.h>
#include <platform/video/video_media_library.h>

namespace platform {

VideoPackager::Result VideoPackager::package(const QString& sourcePath, const QString& outputDirectory)
{
    QString error;
    const VideoMedia* media = VideoMediaLibrary::load(&error);
    if (media == nullptr) {
        return Result{error};
    }
    return media->package(sourcePath, outputDirectory);
}

} // namespace platform
