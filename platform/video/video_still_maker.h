#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Still pictures of a video as JPEG: the frame shown at a moment, decoded with libavcodec,
// scaled with libswscale to its display shape (and to at most a given width) and encoded with
// Qt. Runs on the calling thread; each call owns its FFmpeg contexts. The FFmpeg work is done by the
// video media plug-in (VideoMediaLibrary), loaded on the first call.
class VideoStillMaker {
public:
    enum class Source {
        Asset,  // an asset's "index.m3u8" (its own segments only)
        Upload, // an uploaded file, opened as the packager opens it
    };

    struct Result {
        QByteArray jpeg;
        std::optional<QString> error;
        bool ok() const { return !error.has_value(); }
    };

    // The frame shown at `timeSeconds` after the video's start (the last frame when the moment lies
    // beyond the end). `maxWidth` 0 keeps the display width.
    static Result makeJpeg(const QString& path, Source source, double timeSeconds, int maxWidth);
};

} // namespace platform
