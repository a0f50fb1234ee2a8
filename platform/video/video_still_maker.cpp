/*
 * Hands a still request to the media plug-in; when that cannot be loaded, the caller gets an empty
 * picture with the loader's reason as the error.
 */
#include "video_still_maker.h"

#include <platform/video/video_media.h>
#include <platform/video/video_media_library.h>

namespace platform {

VideoStillMaker::Result VideoStillMaker::makeJpeg(const QString& path, Source source, double timeSeconds, int maxWidth)
{
    QString error;
    const VideoMedia* media = VideoMediaLibrary::load(&error);
    if (media == nullptr) {
        Result failed;
        failed.error = error;
        return failed;
    }
    return media->makeJpeg(path, source, timeSeconds, maxWidth);
}

} // namespace platform
