#pragma once

#include <host/media/media_result.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace host {

// Shortens what players show of the tracks of a finished MP4 file by rewriting durations in place:
// the last entry of each track's edit list, the track header and the movie header. Nothing is
// moved or resized, and a track is only ever shortened.
//
// An MP4 writer ends each track's edit list after the last frame it holds; a clip that must hold a
// frame shown after its end (a reference of an earlier frame) needs its edit list to end sooner.
class Mp4EditLists {
public:
    struct ShownEnd {
        int64_t time = 0; // the end of what is shown, from the start of the movie's timeline
        AVRational timeBase{1, 1};
    };

    // Limits the i-th track (in file order) to ends[i]; tracks without a limit, or without an edit
    // list, stay as they are.
    static MediaResult<MediaDone> limitShownDurations(const QString& path, const std::vector<std::optional<ShownEnd>>& ends);
};

} // namespace host
