#pragma once

#include <host/media/media_result.h>

#include <QString>

#include <atomic>
#include <cstdint>

namespace host {

// Cuts a time range out of a media file into an MP4 file without re-encoding.
//
// The clip begins at the video's key frame at or before startMs, so that it decodes on its own;
// every timestamp is shifted so that startMs becomes 0, which leaves the frames between the key
// frame and startMs at negative times. The MP4 writer turns those into an edit list, so players
// show the clip from startMs. Video and audio streams that MP4 can carry are copied; cover art and
// other streams are left out. The clip ends before endMs: a video frame shown at or after endMs is
// kept only when a frame shown before endMs follows it in decoding order (it may be a reference of
// that frame), and the edit lists are then ended at endMs (Mp4EditLists) so that it isn't shown.
// The movie header is written at the front of the file.
class ClipRemuxer {
public:
    // Frames a decoder may hold back for reordering; beyond this the end of a stream whose decoding
    // times are unknown is taken as reached.
    static constexpr int kMaxReorderFrames = 16;
    // Times beyond this (about 31 years) are treated as this.
    static constexpr int64_t kMaxTimeMs = 1'000'000'000'000;

    // Writes the clip into outputPath, an existing file that is replaced (it keeps its permissions).
    // cancelled may be null.
    static MediaResult<MediaDone> remux(const QString& sourcePath, int64_t startMs, int64_t endMs,
                                        const QString& outputPath, const std::atomic<bool>* cancelled);
};

} // namespace host
