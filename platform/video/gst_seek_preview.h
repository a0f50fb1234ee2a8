#pragma once

#include <QImage>

#include <functional>
#include <memory>

struct _GstElement;

namespace platform {

// The first picture of an exact seek, long before its target frame.
//
// An exact seek decodes from the key frame before its target, and the decoder throws away every
// frame before the target: on a group of pictures of a few seconds nothing is shown for most of
// the seek. Attached to a pipeline's video decoder, this lets the decoder hand out the frames
// before the target, gives the first of them after each flush (the key frame) to the handler as a
// 32-bit picture, and drops the others before they are converted; downstream of the decoder the
// stream is unchanged (the same segments, the same frames from the target on).
//
// Runs on the streaming threads; the handler is called there.
class GstSeekPreview final {
public:
    struct Picture {
        QImage image; // premultiplied 32-bit RGB
        qint64 startUs = -1; // on the stream's clock; -1 when the frame carries no time
        qint64 endUs = -1;
        double frameRate = 0.0; // 0 when the stream does not say
    };
    using Handler = std::function<void(Picture picture)>;

    explicit GstSeekPreview(Handler handler);
    ~GstSeekPreview();
    GstSeekPreview(const GstSeekPreview&) = delete;
    GstSeekPreview& operator=(const GstSeekPreview&) = delete;

    // Watches `element` when it is a video decoder; anything else is left alone. The preview must
    // outlive the element's pads.
    void attachIfVideoDecoder(_GstElement* element);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace platform
