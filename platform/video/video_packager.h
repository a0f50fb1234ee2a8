#pragma once

#include <QString>

#include <optional>

namespace platform {

// Turns an uploaded file into an HLS asset without re-encoding: probes it with libavformat,
// copies its video stream (and its first audio stream a player can take) into MPEG-TS segments
// of about kSegmentSeconds with libavformat's HLS muxer, and writes "index.m3u8" beside them.
//
// Only container formats that hold their media themselves are opened (MP4 and QuickTime,
// Matroska and WebM, MPEG transport and program streams, AVI, FLV, ASF, MXF, DV, raw H.264 and
// HEVC), through the plain file protocol only: an upload can never make the service read another
// file (as a playlist or a reference movie would). Runs on the calling thread; each call owns
// its FFmpeg contexts. The FFmpeg work is done by the video media plug-in (VideoMediaLibrary), loaded
// on the first call, so that a program that never packages a video never loads FFmpeg.
class VideoPackager {
public:
    struct Result {
        // The reason, in words fit for the video document, when the file cannot be packaged.
        std::optional<QString> error;
        double durationSeconds = 0;
        int width = 0;
        int height = 0;

        bool ok() const { return !error.has_value(); }
    };

    // A segment ends at the first key frame after this many seconds. A player seeks from the start
    // of the segment that holds its target, so short segments keep far seeks quick.
    static constexpr int kSegmentSeconds = 2;
    static constexpr char kPlaylistName[] = "index.m3u8";

    // Writes the asset into `outputDirectory` (which must exist and be empty).
    static Result package(const QString& sourcePath, const QString& outputDirectory);

    // The container formats every upload may be opened as (libavformat's format allow-list).
    static constexpr const char* formatAllowList()
    {
        return "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpegts,mpeg,avi,flv,asf,mxf,dv,h264,hevc";
    }
};

} // namespace platform
