#include "video_media_library.h"

#include <platform/plugin_library.h>
#include <platform/video/video_media.h>

using namespace Qt::StringLiterals;

namespace platform {

QString VideoMediaLibrary::path()
{
    return PluginLibrary::path(kFileName);
}

const VideoMedia* VideoMediaLibrary::load(QString* error)
{
    QString reason;
    const auto entry = reinterpret_cast<VideoMediaEntry>(PluginLibrary::resolve(kFileName, kVideoMediaEntryPoint, &reason));
    const VideoMedia* media = entry != nullptr ? entry() : nullptr;
    if (media == nullptr) {
        *error = u"The video tools cannot be loaded: %1"_s.arg(reason);
    }
    return media;
}

} // namespace platform
