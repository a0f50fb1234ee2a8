#pragma once

#include <platform/video/video_packager.h>

#include <QString>

namespace platform {

// Makes a clip's media from a span of a ready asset: decodes [startSec, endSec) of the asset's
// "index.m3u8" (its own segments only), encodes it again as H.264 (libx264, preset veryfast, CRF
// 23, a key frame every kKeyFrameSeconds, yuv420p, at most kMaxLines lines, the source's frame rate)
// and AAC, and packages it as HLS exactly as an upload is (VideoPackager's playlist and segments).
// The span is cut at frame and sample precision: the first picture is the one shown at startSec,
// and the clip lasts endSec − startSec (less when the film ends first). Runs on the calling thread;
// the FFmpeg work is done by the video media plug-in (VideoMediaLibrary).
class VideoSpanEncoder {
public:
    static constexpr int kCrf = 23;
    static constexpr char kPreset[] = "veryfast";
    static constexpr int kKeyFrameSeconds = 2;
    static constexpr int kMaxLines = 1080;
    static constexpr int kAudioBitRate = 128000;

    // Writes the clip into `outputDirectory` (which must exist and be empty). The result's
    // durationSeconds is the clip's length.
    static VideoPackager::Result encode(const QString& assetPlaylist, double startSec, double endSec,
                                        const QString& outputDirectory);
};

} // namespace platform
