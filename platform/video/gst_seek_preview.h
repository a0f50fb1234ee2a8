#pragma once

#include <QImage>

#include <functional>
#include <memory>

struct _GstElement;

namespace platform {

// Pictures of an exact seek on its way, long before its target frame.
//
// An exact seek decodes from the key frame before its target, and the decoder throws away every
// frame before the target: on a group of pictures of a few seconds nothing is shown for most of
// the seek. Attached to a pipeline's video decoder, this lets the decoder hand out the frames
// before the target, picks the first of them after each flush (the key frame) and then one every
// kPictureIntervalMs while the decoder works its way to the target, and drops the others before
// anything converts them; downstream of the decoder the stream is unchanged (the same segments,
// the same frames from the target on).
//
// The picked frames are converted to 32-bit pictures on a thread of the preview's own, so that
// the decoder's streaming thread, which feeds the decoder, only takes a reference to each: one
// frame waits at most, a newer one replacing it. A picture is handed out before the next flush
// and before the target's frame pass the decoder's output, or not at all: downstream, whatever
// the flush starts and the target's frame come after it. A seek whose target decodes sooner than
// its key frame converts thus shows no picture on the way.
//
// A seek may ask the demuxer for an earlier position than its target (see
// GstPlaybackPipeline::seek): setNextSegmentStart() raises the start of the segments that follow
// the next flush to the target, so that downstream of the decoder the seek looks as if it had
// asked for the target itself.
//
// The handler is called on the preview's thread.
class GstSeekPreview final {
public:
    struct Picture {
        QImage image; // premultiplied 32-bit RGB
        qint64 startUs = -1; // on the stream's clock; -1 when the frame carries no time
        qint64 endUs = -1;
        double frameRate = 0.0; // 0 when the stream does not say
    };
    using Handler = std::function<void(Picture picture)>;
    // How often a picture is picked on the way to the target, after the key frame: often enough
    // that a hand dragging the playhead sees the film move.
    static constexpr int kPictureIntervalMs = 50;

    explicit GstSeekPreview(Handler handler);
    ~GstSeekPreview();
    GstSeekPreview(const GstSeekPreview&) = delete;
    GstSeekPreview& operator=(const GstSeekPreview&) = delete;

    // Watches `element` when it is a video decoder; anything else is left alone. The preview must
    // outlive the element's pads; it stops its thread when it goes.
    void attachIfVideoDecoder(_GstElement* element);
    // Whether a video decoder is watched: only then does setNextSegmentStart() take effect.
    bool isAttached() const;
    // The segments that come into the decoder after the next flush start no earlier than
    // `startNs` (the stream keeps its times); a negative value leaves them as they come. Called
    // before the seek that flushes is sent.
    void setNextSegmentStart(qint64 startNs);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace platform
