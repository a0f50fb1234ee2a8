#pragma once

#include <av/av_handles.h>
#include <host/media/media_result.h>

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace host {

// Writes one recorded take: an MP4 file with H.264 video (about kVideoBitRate, a key frame at least
// every kKeyFrameInterval frames, no B-frames, yuv420p) and AAC sound (kSampleRate Hz mono,
// kAudioBitRate), the movie header at the front.
//
// The sound track is created when the file is opened and the video track with the first frame,
// whose size is the video's; the file's timeline starts at that frame (start). Times are monotonic
// nanoseconds. Sound follows the video's clock: samples from before the first frame are dropped,
// gaps in the microphone's samples are filled with silence, overlaps are cut, and a take without a
// microphone gets a silent track (padAudioTo). The first failure while appending is kept and makes
// the rest of the take a no-op; finish() reports it.
//
// All calls come from one thread at a time; the writer may move between threads in between.
class TakeWriter {
public:
    static constexpr int kSampleRate = 44'100;
    static constexpr int64_t kAudioBitRate = 96'000;
    static constexpr int64_t kVideoBitRate = 6'000'000;
    static constexpr int kKeyFrameInterval = 60;
    static constexpr int kVideoTimeScale = 90'000;
    static constexpr int kNominalFramesPerSecond = 30;
    // Differences between the microphone's timestamps and its sample count below this are jitter.
    static constexpr int64_t kAudioJitterNs = 40'000'000;

    ~TakeWriter();
    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // Creates the file at path, owner-only; fails when a file is already there.
    static MediaResult<std::unique_ptr<TakeWriter>> open(const QString& path);

    const QString& path() const { return m_path; }
    bool hasVideo() const { return m_video != nullptr; }
    bool isStarted() const { return m_started; }
    const QString& failure() const { return m_failure; }
    int64_t firstFrameNs() const { return m_firstFrameNs; }
    int64_t lastFrameNs() const { return m_lastFrameNs; }
    int64_t framesWritten() const { return m_framesWritten; }

    // Adds the video track for frames of this size (even numbers); only before start().
    MediaResult<MediaDone> addVideo(QSize size);
    // Writes the file's header; the take's timeline starts at firstFrameNs.
    MediaResult<MediaDone> start(int64_t firstFrameNs);

    // A 32-bit RGB frame (QImage::Format_RGB32 or ARGB32) shown at ptsNs; scaled to the video's size
    // when its own size differs.
    void appendVideo(const QImage& frame, int64_t ptsNs);
    // Mono float samples at kSampleRate, the first of them captured at ptsNs.
    void appendAudio(const float* samples, int count, int64_t ptsNs);
    // Fills the sound track with silence up to ptsNs.
    void padAudioTo(int64_t ptsNs);

    // Ends both tracks at the end of the last frame, flushes the encoders and completes the file.
    MediaResult<MediaDone> finish();
    // Closes the file and removes it.
    void cancel();

private:
    TakeWriter() = default;

    MediaResult<MediaDone> openAudio();
    void fail(const QString& message);
    void appendSilence(int64_t count);
    void pushAudio(const float* samples, int64_t count);
    void encodeAudio(bool flushAll);
    bool drain(AVCodecContext* encoder, AVStream* stream);
    void closeFile();

    QString m_path;
    av::OutputFormatPtr m_output;
    av::CodecContextPtr m_audio;
    AVStream* m_audioStream = nullptr;
    av::CodecContextPtr m_video;
    AVStream* m_videoStream = nullptr;
    av::AudioFifoPtr m_fifo;
    av::FramePtr m_audioFrame;
    av::FramePtr m_videoFrame;
    av::PacketPtr m_packet;
    av::ScalePtr m_scale;
    QSize m_videoSize;
    bool m_started = false;
    bool m_finished = false;
    QString m_failure;
    int64_t m_firstFrameNs = 0;
    int64_t m_lastFrameNs = 0;
    int64_t m_lastVideoPts = -1;
    int64_t m_framesWritten = 0;
    int64_t m_audioSamples = 0; // samples placed on the sound track so far
    int64_t m_audioPts = 0;     // samples handed to the encoder so far
};

} // namespace host
