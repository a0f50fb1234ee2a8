/*
 * Forwards a clip encode to the media plug-in that VideoMediaLibrary loads; when the plug-in
 * cannot be had, the loader's reason comes back as the result's error and nothing is encoded.
 */
#include "video_span_encoder.h"

#include <platform/video/video_media.h>
#include <platform/video/video_media_library.h>

namespace platform {

VideoPackager::Result VideoSpanEncoder::encode(const QString& assetPlaylist, double startSec, double endSec,
                                               const QString& outputDirectory)
{
    QString error;
    const VideoMedia* media = VideoMediaLibrary::load(&error);
    if (media == nullptr) {
        return VideoPackager::Result{error};
    }
    return media->encodeSpan(assetPlaylist, startSec, endSec, outputDirectory);
}

} // namespace platform
