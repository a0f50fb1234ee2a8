#pragma once

#include <host/media/media_result.h>

#include <QString>

#include <atomic>

namespace host {

// Reads the frame rate of a media file's first video stream (cover art and other attached pictures
// are not video), within MediaInput's limits.
class FrameRateProbe {
public:
    // Frames per second from the stream's average frame rate, or 0.0 when the file has no video.
    // A file that can't be read as media fails. cancelled may be null.
    static MediaResult<double> framesPerSecond(const QString& path, const std::atomic<bool>* cancelled);
};

} // namespace host
