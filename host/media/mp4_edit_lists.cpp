/*
 * Shortens the shown length of tracks in an MP4 file by overwriting duration fields in its moov
 * box. limitShownDurations walks the top-level boxes on disk, loads moov whole, and splits it with
 * children() and find() into the movie header, the tracks and their edit lists. Where a limit
 * falls inside a track's last edit, it lowers that edit and the track's duration in the buffer,
 * then lowers the movie's duration and writes the buffer over the old box. Since no size changes,
 * offsets into the media data stay right.
 */
#include "mp4_edit_lists.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr qint64 kMaxMovieHeaderBytes = 256ll * 1024 * 1024;

// A box inside a buffer: where its content starts and ends.
struct Box {
    QByteArray type;
    qsizetype contentStart = 0;
    qsizetype end = 0;
};

// Reads a big-endian number of up to 8 bytes: 00 00 01 2C gives 300. The caller must have checked
// that the range lies inside data.
uint64_t readUnsigned(const QByteArray& data, qsizetype at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | static_cast<uint8_t>(data[at + i]);
    }
    return value;
}

// Writes the low bytes of value, last byte first; higher bits are dropped. The durations written
// below never exceed those they replace, so they fit the field's width.
void writeUnsigned(QByteArray& data, qsizetype at, int bytes, uint64_t value)
{
    for (int i = bytes - 1; i >= 0; --i) {
        data[at + i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

// The child boxes of the range [start, end) of data; stops at the first malformed one.
std::vector<Box> children(const QByteArray& data, qsizetype start, qsizetype end)
{
    std::vector<Box> boxes;
    qsizetype at = start;
    while (end - at >= 8) {
        uint64_t size = readUnsigned(data, at, 4);
        qsizetype header = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, making the
        // header 16 bytes; 0 means that the box runs to the end of the range.
        if (size == 1) {
            if (end - at < 16) {
                break;
            }
            size = readUnsigned(data, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - at);
        }
        // Rejecting a size below the header's keeps the loop moving forward, and rejecting one
        // beyond the range keeps each stored end inside the buffer, which the code reading these
        // boxes relies on.
        if (size < static_cast<uint64_t>(header) || size > static_cast<uint64_t>(end - at)) {
            break;
        }
        boxes.push_back({data.mid(at + 4, 4), at + header, at + static_cast<qsizetype>(size)});
        at += static_cast<qsizetype>(size);
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, const char* type)
{
    const auto found = std::find_if(boxes.begin(), boxes.end(), [type](const Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

// A duration field of a full box ("mvhd" or "tkhd"): where it sits and how wide it is.
struct DurationField {
    qsizetype at = -1;
    int bytes = 0;
};

DurationField headerDuration(const QByteArray& data, const Box& box, bool trackHeader)
{
    if (box.end - box.contentStart < 4) {
        return {};
    }
    const int version = static_cast<uint8_t>(data[box.contentStart]);
    // version 0: creation, modification (4 each), then timescale or track ID + reserved (4 + 4 for
    // tracks, 4 for the movie); version 1: 8-byte times.
    const qsizetype times = version == 1 ? 16 : 8;
    // Counted from the content start, with 4 bytes of version and flags first, a version 0 mvhd
    // has its duration at 4 + 8 + 4 = 16 and a version 1 tkhd at 4 + 16 + 8 = 28.
    const qsizetype middle = trackHeader ? 8 : 4;
    const DurationField field{box.contentStart + 4 + times + middle, version == 1 ? 8 : 4};
    return field.at + field.bytes <= box.end ? field : DurationField{};
}

} // namespace

MediaResult<MediaDone> Mp4EditLists::limitShownDurations(const QString& path,
                                                         const std::vector<std::optional<ShownEnd>>& ends)
{
    using Result = MediaResult<MediaDone>;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return Result::failure(u"Can't write the clip: "_s + file.errorString());
    }
    // Find the movie box among the top-level boxes.
    qint64 at = 0;
    qint64 moovStart = -1;
    qint64 moovSize = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(16);
        if (header.size() < 8) {
            break;
        }
        uint64_t size = readUnsigned(header, 0, 4);
        if (size == 1 && header.size() == 16) {
            size = readUnsigned(header, 8, 8);
        } else if (size == 0) {
            size = static_cast<uint64_t>(file.size() - at);
        }
        if (size < 8 || size > static_cast<uint64_t>(file.size() - at)) {
            break;
        }
        if (header.mid(4, 4) == "moov") {
            moovStart = at;
            moovSize = static_cast<qint64>(size);
            break;
        }
        at += static_cast<qint64>(size);
    }
    if (moovStart < 0 || moovSize > kMaxMovieHeaderBytes) {
        return Result::failure(u"Can't write the clip: its movie header is missing"_s);
    }
    file.seek(moovStart);
    QByteArray moov = file.read(moovSize);
    if (moov.size() != moovSize) {
        return Result::failure(u"Can't write the clip: "_s + file.errorString());
    }

    // The buffer begins with moov's own header, so the first pass yields moov itself and the
    // second its children.
    const std::vector<Box> top = children(moov, 0, moov.size());
    if (top.empty()) {
        return Result::failure(u"Can't write the clip: its movie header is malformed"_s);
    }
    const std::vector<Box> movie = children(moov, top.front().contentStart, top.front().end);
    const Box* movieHeader = find(movie, "mvhd");
    if (movieHeader == nullptr) {
        return Result::failure(u"Can't write the clip: its movie header is malformed"_s);
    }
    const DurationField movieDuration = headerDuration(moov, *movieHeader, false);
    // In both versions the 4-byte timescale sits right before the duration. When no duration was
    // found this is negative, and the check on movieDuration.at below keeps it from being used.
    const int movieTimescaleAt = static_cast<int>(movieDuration.at - 4);
    const int64_t movieTimescale =
        movieDuration.at > 0 ? static_cast<int64_t>(readUnsigned(moov, movieTimescaleAt, 4)) : 0;
    if (movieTimescale <= 0) {
        return Result::failure(u"Can't write the clip: its movie header is malformed"_s);
    }

    bool changed = false;
    uint64_t longestTrack = 0;
    size_t trackIndex = 0;
    for (const Box& box : movie) {
        if (box.type != "trak") {
            continue;
        }
        const std::vector<Box> track = children(moov, box.contentStart, box.end);
        const Box* trackHeader = find(track, "tkhd");
        const DurationField trackDuration = trackHeader != nullptr ? headerDuration(moov, *trackHeader, true) : DurationField{};
        if (trackDuration.at < 0) {
            return Result::failure(u"Can't write the clip: its track header is malformed"_s);
        }
        uint64_t trackLength = readUnsigned(moov, trackDuration.at, trackDuration.bytes);
        const Box* edits = find(track, "edts");
        const std::vector<Box> editBoxes = edits != nullptr ? children(moov, edits->contentStart, edits->end)
                                                            : std::vector<Box>();
        const Box* editList = find(editBoxes, "elst");
        const std::optional<ShownEnd> limit = trackIndex < ends.size() ? ends[trackIndex] : std::nullopt;
        // The index advances for each trak box, limited or not, so that ends keeps matching the
        // file order.
        ++trackIndex;
        if (editList != nullptr && limit && editList->end - editList->contentStart >= 8) {
            const int version = static_cast<uint8_t>(moov[editList->contentStart]);
            const int width = version == 1 ? 8 : 4;
            // An entry holds a duration and a media time of width bytes each, then a 4-byte rate:
            // 12 bytes in version 0, 20 in version 1.
            const qsizetype entrySize = 2 * width + 4;
            const uint64_t count = readUnsigned(moov, editList->contentStart + 4, 4);
            const qsizetype first = editList->contentStart + 8;
            if (count > 0 && static_cast<uint64_t>(editList->end - first) >= count * static_cast<uint64_t>(entrySize)) {
                // Edit durations count in units of the movie timescale. Rounding up keeps the end
                // from falling short of the limit: 1001/30000 s at a timescale of 1000 is about
                // 33.4 units and becomes 34.
                const int64_t wanted =
                    av_rescale_q_rnd(limit->time, limit->timeBase, AVRational{1, static_cast<int>(movieTimescale)},
                                     static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
                uint64_t before = 0;
                for (uint64_t i = 0; i + 1 < count; ++i) {
                    before += readUnsigned(moov, first + static_cast<qsizetype>(i) * entrySize, width);
                }
                const qsizetype lastAt = first + static_cast<qsizetype>(count - 1) * entrySize;
                const uint64_t last = readUnsigned(moov, lastAt, width);
                // Only an end inside the last entry is applied. With entries of 500 and 3000, a
                // wanted end of 2500 sets the last to 2000, while 400 or 4000 changes nothing.
                if (wanted > 0 && static_cast<uint64_t>(wanted) > before && static_cast<uint64_t>(wanted) < before + last) {
                    writeUnsigned(moov, lastAt, width, static_cast<uint64_t>(wanted) - before);
                    trackLength = std::min<uint64_t>(trackLength, static_cast<uint64_t>(wanted));
                    writeUnsigned(moov, trackDuration.at, trackDuration.bytes, trackLength);
                    changed = true;
                }
            }
        }
        // Unchanged tracks count too; otherwise the movie's duration could be cut below a track
        // that still runs longer.
        longestTrack = std::max(longestTrack, trackLength);
    }
    if (!changed) {
        return MediaDone{};
    }
    const uint64_t movieLength = readUnsigned(moov, movieDuration.at, movieDuration.bytes);
    writeUnsigned(moov, movieDuration.at, movieDuration.bytes, std::min(movieLength, longestTrack));
    // flush() is tested as well because QFile buffers writes, so an error may only show there.
    if (!file.seek(moovStart) || file.write(moov) != moov.size() || !file.flush()) {
        return Result::failure(u"Can't write the clip: "_s + file.errorString());
    }
    return MediaDone{};
}

} // namespace host
