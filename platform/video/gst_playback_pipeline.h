#pragma once

#include <platform/tls/server_trust.h>

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

struct _GstElement;

namespace platform {

// One GStreamer playbin whose pictures end in an appsink, for a player that paints them itself.
//
// Frames are converted to images on GStreamer's streaming threads (the converter and the decoder
// use every core) and handed to the owner's thread with queued calls, as are the end of the
// stream and errors; nothing here blocks the owner's thread waiting for a streaming thread.
//
// An exact seek hands out the key frame it starts from and now and then a frame on its way to
// the target as preview frames, each once converted and before the target's frame, which comes
// last (GstSeekPreview; a target decoded before its key frame is converted comes alone).
//
// Every seek flushes the pipeline, so a newer seek cuts the one in flight short, and carries a
// generation number: each frame is tagged with the generation of the last flush that passed the
// sink before it, so a frame left over from before a seek is never taken for its answer.
//
// Seeks and changes between playing and paused are sent from a thread of the pipeline's own
// ("video-seek"), which the pipeline's streaming threads may hold up; the owner's thread only
// hands it the latest target and the state it wants. One thread sends both, in turn, so a state
// change never meets a seek being sent (a state asked for during a seek is set after it).
// GStreamer may still take a pipeline back to playing after a pause (it completes a flushing
// seek's return to playing on a thread of its own, and on a busy machine that return has outlasted
// a pause): the frames it plays then are marked (Frame::pastPause) for the owner to hold its pause.
//
// Playing keeps time by the machine's steady clock, never by the sound output's, which stands
// still until a sound server gets round to starting the stream; the sound is handed to its device
// as fast as the device takes it.
//
// Deleting the pipeline never waits: the GStreamer pipeline and its seek thread are taken down on
// a pool thread.
class GstPlaybackPipeline final : public QObject {
    Q_OBJECT

public:
    struct Frame {
        QImage image; // premultiplied 32-bit RGB
        qint64 startUs = -1; // on the stream's clock; -1 when the frame carries no time
        qint64 endUs = -1; // -1 when the frame carries no duration
        double frameRate = 0.0; // 0 when the stream does not say
        // The rate the sink plays the frame at (its segment's rate); 1 when not said.
        double playbackRate = 1.0;
        quint64 generation = 0;
        // A frame an exact seek decoded before its target (its key frame, or one on the way; see
        // GstSeekPreview): not the seek's answer, a picture to show while it is on its way.
        bool preview = false;
        // A frame played after a pause took effect: the pipeline went back to playing on its own
        // (see play()), and the frame is past the pause.
        bool pastPause = false;
    };

    // `withAudio` false leaves the sound out (a machine without an audio device).
    explicit GstPlaybackPipeline(bool withAudio, QObject* parent = nullptr);
    ~GstPlaybackPipeline() override;

    // Starts loading `address` paused; its first frame comes as frameReady. False (with
    // failed() emitted on a later turn) when GStreamer or one of its elements is missing. Its https
    // reads are verified with `trust` (GstHttpSource).
    bool open(const QUrl& address, const ServerTrust& trust = {});
    // Asks for playing or paused; the seek thread sets the state (after a seek it is sending), so
    // these never wait. Once a pause took effect, a frame still played is marked pastPause.
    void play();
    void pause();
    // Sets the GStreamer pipeline playing without asking for it (once the seeks and states asked
    // for before it were sent), as GStreamer's own return to playing after a flush may: for tests
    // of an owner that must hold its pause.
    void playUnasked();
    // Flushes and seeks to `positionUs` on the stream's clock, playing on at `rate` (> 0), from a
    // seek thread of the pipeline's own (a seek asked for before the last one was sent replaces
    // it). Answers the generation that the first frame after the seek carries (0: no pipeline);
    // seekRefused follows when the pipeline refuses it.
    //
    // `reachBackUs` asks the demuxer for that much before the position while the frames still
    // start at it (the decoder works its way there; see GstSeekPreview). A stream cut into
    // segments keeps its reordering delay on the seek clock: the last frames of each segment lie
    // past the point where its playlist has the next segment begin, and a demuxer asked for one
    // of them starts from the next segment's key frame, past the frame asked for. Reaching back
    // by that delay starts from the segment that holds it.
    quint64 seek(qint64 positionUs, double rate, qint64 reachBackUs = 0);
    void setMuted(bool muted);
    // Microseconds; 0 while unknown. The length asked for on the seek thread when it changes
    // (durationChanged follows); while none was, asked for here.
    qint64 durationUs() const;

    // The GStreamer pipelines of this process not finalized yet: a pipeline of a deleted player
    // goes down on a pool thread a moment later, and then no longer counts.
    static int pipelinesAlive();

    // What the streaming threads share with the pipeline's owner.
    struct Shared;

signals:
    void frameReady(const platform::GstPlaybackPipeline::Frame& frame);
    // The stream ended after the flush of `generation`: an end of an older generation than the
    // latest seek's was met before that seek's flush, and the seek starts the stream again.
    // `pastPause`: the pipeline played to the end after a pause took effect.
    void endOfStream(quint64 generation, bool pastPause);
    void durationChanged();
    // The sink took a new frame or the end of the stream after the flush of `generation`: when
    // no frame of that generation came before, the stream ended with none.
    void prerolled(quint64 generation);
    void seekRefused(quint64 generation);
    void failed(const QString& text);

private:
    _GstElement* m_pipeline = nullptr;
    std::shared_ptr<Shared> m_shared;
    bool m_withAudio = true;
};

} // namespace platform
