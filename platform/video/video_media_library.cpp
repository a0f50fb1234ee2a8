/*
 * Finds the media plug-in's file, loads it and asks its entry function for the one media object.
 * Failures come back as null with a text in `error`, which must not be null.
 */
#include "video_media_library.h"

#include <platform/plugin_path.h>
#include <platform/video/video_media.h>

#include <QLibrary>

using namespace Qt::StringLiterals;

namespace platform {

QString VideoMediaLibrary::path()
{
    // The address of a function in this code tells which loaded binary to look beside.
    return pluginPathBeside(reinterpret_cast<const void*>(&VideoMediaLibrary::path), QLatin1String(kFileName));
}

const VideoMedia* VideoMediaLibrary::load(QString* error)
{
    // QLibrary counts loads and keeps the library loaded once it is; the handle is never unloaded.
    QLibrary library(path());
    if (!library.load()) {
        *error = u"The video tools cannot be loaded: %1"_s.arg(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<VideoMediaEntry>(library.resolve(kVideoMediaEntryPoint));
    const VideoMedia* media = entry != nullptr ? entry() : nullptr;
    // Covers both a missing entry function and one that answers null.
    if (media == nullptr) {
        *error = u"The video tools cannot be loaded: %1 has no %2."_s.arg(library.fileName(),
                                                                          QLatin1String(kVideoMediaEntryPoint));
    }
    return media;
}

} // namespace platform
