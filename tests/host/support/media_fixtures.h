#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace host_testing {

// Test videos made with FFmpeg's own test sources (the ffmpeg program), and what a test needs to
// know about a media file, read back with FFmpeg's libraries.
class MediaFixtures {
public:
    // Runs ffmpeg with the arguments (after "-v error -y"); answers its error output when it failed.
    static std::optional<QString> runFfmpeg(const QStringList& arguments);

    // A clip whose frames carry their own frame number (see FrameNumbers), key frame every
    // keyFrameInterval frames, H.264 with three B-frames between references, with a 440 Hz AAC track when withAudio.
    static std::optional<QString> makeNumberedClip(const QString& path, double seconds, int fps, int keyFrameInterval,
                                                   bool withAudio = true);
};

// One decoded video frame: its presentation time, the frame number painted into it, and a hash of
// its picture (equal pictures, equal hashes).
struct NumberedFrame {
    double seconds = 0;
    int number = -1;
    QByteArray pictureHash;
};

struct StreamFacts {
    QString type; // "video", "audio", ...
    QString codec;
    bool attachedPicture = false;
};

struct FileFacts {
    bool opened = false;
    double durationSeconds = 0;
    std::vector<StreamFacts> streams;
    QStringList topLevelBoxes; // MP4 boxes in file order ("ftyp", "moov", "mdat", ...)
};

struct SoundFacts {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // decoded, first channel
    // Root mean square of the samples in [fromSeconds, toSeconds).
    double rms(double fromSeconds, double toSeconds) const;
};

class MediaInspector {
public:
    // The first video frame as a player shows it, in 32-bit RGB.
    static QImage firstVideoFrame(const QString& path);
    static SoundFacts sound(const QString& path);
    // Decodes the first video stream as a player would (honouring edit lists unless told not to).
    static std::vector<NumberedFrame> numberedFrames(const QString& path, bool ignoreEditList = false);
    static FileFacts facts(const QString& path);
    // The frame number painted into a frame by makeNumberedClip, from the mean brightness of its
    // left and right halves.
    static int frameNumber(double leftLuma, double rightLuma);
};

} // namespace host_testing
