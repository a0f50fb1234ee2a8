#pragma once

#include <QString>

namespace platform {

class VideoMedia;

// Finds and loads the video media plug-in (kFileName) the first time a video is packaged or a still
// is made, so that starting the program loads none of FFmpeg. The plug-in lies beside the binary
// that holds this code: libApp.so in the program's folder, or a test or benchmark program in the
// build's bin folder. Loading is thread-safe and the plug-in stays loaded; later calls answer the
// loaded plug-in at once.
class VideoMediaLibrary {
public:
    static constexpr char kFileName[] = "libGridwrightVideoMedia.so";

    // The plug-in, or null with a one-line reason in `error` naming the file.
    static const VideoMedia* load(QString* error);
    // Where the plug-in is looked for.
    static QString path();
};

} // namespace platform
