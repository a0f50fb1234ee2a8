#include <platform/video/gst_seek_preview.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>

#include <gst/gst.h>
#include <gst/video/video.h>

namespace platform {

struct GstSeekPreview::State {
    // A decoded frame picked for a picture, waiting for the preview's thread.
    struct Job {
        GstBuffer* buffer = nullptr; // a reference of the job's own
        GstVideoInfo info{};
        Picture picture; // all but the image
        // The state's changes when the frame came out.
        quint64 changes = 0;
    };

    explicit State(Handler onPicture) : handler(std::move(onPicture)) {}
    ~State()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            drop(pending);
        }
        wake.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
        if (converter) {
            gst_video_converter_free(converter);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static void drop(std::optional<Job>& job)
    {
        if (job) {
            gst_buffer_unref(job->buffer);
            job.reset();
        }
    }

    Handler handler;
    std::mutex mutex;
    // The segments as they came since the last flush (their start raised to segmentStart), by
    // sequence number.
    std::map<guint32, GstSegment> segments;
    // The start asked for the segments after the next flush, and after the last one; -1: none.
    qint64 nextSegmentStart = -1;
    qint64 segmentStart = -1;
    bool attached = false;
    // The segment of the decoder's output, as it came into the decoder.
    std::optional<GstSegment> outputSegment;
    // A flush passed the decoder's output and no frame came since.
    bool firstFramePending = false;
    // When the decoder's output last picked a frame.
    std::chrono::steady_clock::time_point lastPickedAt;
    // Counts what makes the frames picked before it no longer fit to be handed out: a flush start
    // or stop passing the decoder's output, and a frame from the segment's start on (the target's
    // frame) coming out of it.
    quint64 changes = 0;
    // The frame the preview's thread converts next (a newer one replaces it).
    std::optional<Job> pending;
    bool stopping = false;
    std::condition_variable wake;
    std::thread worker;
    // The preview's thread only.
    GstVideoInfo convertedFrom{};
    GstVideoConverter* converter = nullptr;
};

namespace {

qint64 streamTimeUs(const GstSegment& segment, GstClockTime time)
{
    guint64 streamTime = 0;
    const int sign = gst_segment_to_stream_time_full(&segment, GST_FORMAT_TIME, time, &streamTime);
    if (sign == 0) {
        return -1;
    }
    return sign > 0 ? static_cast<qint64>(streamTime / 1000) : -static_cast<qint64>(streamTime / 1000);
}

// The decoded frame as a 32-bit picture; null when it cannot be converted.
QImage pictureOf(GstSeekPreview::State& state, GstBuffer* buffer, const GstVideoInfo& from)
{
    const int width = GST_VIDEO_INFO_WIDTH(&from);
    const int height = GST_VIDEO_INFO_HEIGHT(&from);
    if (width <= 0 || height <= 0) {
        return {};
    }
    GstVideoInfo to;
    gst_video_info_set_format(&to, GST_VIDEO_FORMAT_BGRA, static_cast<guint>(width), static_cast<guint>(height));
    // The converter changes the format and nothing else.
    GST_VIDEO_INFO_PAR_N(&to) = GST_VIDEO_INFO_PAR_N(&from);
    GST_VIDEO_INFO_PAR_D(&to) = GST_VIDEO_INFO_PAR_D(&from);
    GST_VIDEO_INFO_FPS_N(&to) = GST_VIDEO_INFO_FPS_N(&from);
    GST_VIDEO_INFO_FPS_D(&to) = GST_VIDEO_INFO_FPS_D(&from);
    GST_VIDEO_INFO_INTERLACE_MODE(&to) = GST_VIDEO_INFO_INTERLACE_MODE(&from);
    if (!state.converter || !gst_video_info_is_equal(&from, &state.convertedFrom)) {
        if (state.converter) {
            gst_video_converter_free(state.converter);
        }
        // Every core converts, as the pipeline's own converter does.
        GstStructure* options = gst_structure_new("GstVideoConverter", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT,
                                                  std::max(1u, std::thread::hardware_concurrency()), nullptr);
        state.converter = gst_video_converter_new(&from, &to, options);
        state.convertedFrom = from;
        if (!state.converter) {
            return {};
        }
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.bytesPerLine() != GST_VIDEO_INFO_PLANE_STRIDE(&to, 0)) {
        return {};
    }
    GstBuffer* target = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), image.bits(), image.sizeInBytes(), 0,
                                                    image.sizeInBytes(), nullptr, nullptr);
    GstVideoFrame input;
    GstVideoFrame output;
    bool converted = false;
    if (gst_video_frame_map(&input, &from, buffer, GST_MAP_READ)) {
        if (gst_video_frame_map(&output, &to, target, GST_MAP_WRITE)) {
            // BGRA in memory is Qt's 0xAARRGGBB on a little-endian machine, with an opaque alpha.
            gst_video_converter_frame(state.converter, &input, &output);
            gst_video_frame_unmap(&output);
            converted = true;
        }
        gst_video_frame_unmap(&input);
    }
    gst_buffer_unref(target);
    return converted ? image : QImage();
}

// The decoder's input: every segment is opened to the start of the stream, so that the decoder
// hands out the frames from the key frame on instead of dropping those before the segment's start.
GstPadProbeReturn onDecoderInput(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* state = static_cast<GstSeekPreview::State*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) {
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        const std::lock_guard lock(state->mutex);
        state->segments.clear();
        state->segmentStart = state->nextSegmentStart;
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) {
        return GST_PAD_PROBE_OK;
    }
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (!segment || segment->format != GST_FORMAT_TIME || segment->rate <= 0.0 || !GST_CLOCK_TIME_IS_VALID(segment->start)) {
        return GST_PAD_PROBE_OK;
    }
    GstSegment kept = *segment;
    {
        const std::lock_guard lock(state->mutex);
        if (state->segmentStart >= 0 && kept.start < static_cast<guint64>(state->segmentStart)
            && (!GST_CLOCK_TIME_IS_VALID(kept.stop) || static_cast<guint64>(state->segmentStart) < kept.stop)) {
            // Raised to the seek's target: its time moves with its start, so that every frame
            // keeps its stream time.
            const guint64 raise = static_cast<guint64>(state->segmentStart) - kept.start;
            kept.start += raise;
            kept.time += raise;
            kept.position = kept.start;
        }
    }
    if (kept.start == 0) {
        return GST_PAD_PROBE_OK;
    }
    const guint32 seqnum = gst_event_get_seqnum(event);
    {
        const std::lock_guard lock(state->mutex);
        state->segments[seqnum] = kept;
    }
    GstSegment opened = *segment;
    opened.start = 0;
    opened.position = 0;
    GstEvent* replacement = gst_event_new_segment(&opened);
    gst_event_set_seqnum(replacement, seqnum);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
}

// The preview's thread: converts the frame waiting and hands its picture out, unless a flush or
// the target's frame passed the decoder's output since that frame came out. The handler is called
// under the state's mutex, which the next flush and the target's frame take on their way through
// the decoder's output: neither passes while a picture from before it is handed out.
void convertPictures(GstSeekPreview::State* state)
{
    pthread_setname_np(pthread_self(), "video-preview");
    std::unique_lock lock(state->mutex);
    while (true) {
        state->wake.wait(lock, [state] { return state->stopping || state->pending; });
        if (state->stopping) {
            return;
        }
        GstSeekPreview::State::Job job = *std::exchange(state->pending, std::nullopt);
        if (job.changes != state->changes) {
            gst_buffer_unref(job.buffer);
            continue;
        }
        lock.unlock();
        job.picture.image = pictureOf(*state, job.buffer, job.info);
        gst_buffer_unref(job.buffer);
        lock.lock();
        if (!job.picture.image.isNull() && job.changes == state->changes && !state->stopping) {
            state->handler(std::move(job.picture));
        }
    }
}

// The decoder's output: its segments are put back as they came, the first frame after a flush
// that ends before the segment's start is picked for a picture, then one every
// kPictureIntervalMs while the decoder works its way to the start, and the other frames before
// the start are dropped before anything converts them.
GstPadProbeReturn onDecoderOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* state = static_cast<GstSeekPreview::State*>(data);
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); (info->type & GST_PAD_PROBE_TYPE_BUFFER) && buffer) {
        const GstClockTime start = GST_BUFFER_PTS(buffer);
        const GstClockTime end = GST_CLOCK_TIME_IS_VALID(start) && GST_BUFFER_DURATION_IS_VALID(buffer)
                                     ? start + GST_BUFFER_DURATION(buffer)
                                     : start;
        std::optional<GstSegment> segment;
        {
            const std::lock_guard lock(state->mutex);
            segment = state->outputSegment;
            if (!segment || !GST_CLOCK_TIME_IS_VALID(start) || end > segment->start) {
                // The frames from the target on come out: a picture picked before them would come
                // after them.
                ++state->changes;
                GstSeekPreview::State::drop(state->pending);
            }
        }
        if (!segment || !GST_CLOCK_TIME_IS_VALID(start) || start >= segment->start) {
            return GST_PAD_PROBE_OK;
        }
        if (end > segment->start) {
            // Holds the segment's start: cut to it, as the decoder would have.
            buffer = gst_buffer_make_writable(buffer);
            GST_BUFFER_PTS(buffer) = segment->start;
            if (GST_BUFFER_DURATION_IS_VALID(buffer)) {
                GST_BUFFER_DURATION(buffer) = end - segment->start;
            }
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
            return GST_PAD_PROBE_OK;
        }
        const auto now = std::chrono::steady_clock::now();
        quint64 changes = 0;
        {
            const std::lock_guard lock(state->mutex);
            changes = state->changes;
            const bool first = std::exchange(state->firstFramePending, false);
            if (!first && now - state->lastPickedAt < std::chrono::milliseconds(GstSeekPreview::kPictureIntervalMs)) {
                return GST_PAD_PROBE_DROP;
            }
        }
        GstSeekPreview::State::Job job;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const bool described = caps && gst_video_info_from_caps(&job.info, caps);
        if (caps) {
            gst_caps_unref(caps);
        }
        if (!described) {
            return GST_PAD_PROBE_DROP;
        }
        if (GST_VIDEO_INFO_FPS_N(&job.info) > 0 && GST_VIDEO_INFO_FPS_D(&job.info) > 0) {
            job.picture.frameRate = static_cast<double>(GST_VIDEO_INFO_FPS_N(&job.info)) / GST_VIDEO_INFO_FPS_D(&job.info);
        }
        job.picture.startUs = streamTimeUs(*segment, start);
        job.picture.endUs = end > start ? streamTimeUs(*segment, end) : job.picture.startUs;
        job.buffer = gst_buffer_ref(buffer);
        {
            const std::lock_guard lock(state->mutex);
            // A flush that started meanwhile makes the frame one from before it.
            if (state->stopping || state->changes != changes) {
                gst_buffer_unref(job.buffer);
                return GST_PAD_PROBE_DROP;
            }
            state->lastPickedAt = now;
            job.changes = changes;
            GstSeekPreview::State::drop(state->pending);
            state->pending = std::move(job);
        }
        state->wake.notify_one();
        return GST_PAD_PROBE_DROP;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) {
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        // Waits for a picture being handed out: see convertPictures.
        const std::lock_guard lock(state->mutex);
        ++state->changes;
        GstSeekPreview::State::drop(state->pending);
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            state->outputSegment.reset();
            state->firstFramePending = true;
        }
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) {
        return GST_PAD_PROBE_OK;
    }
    const guint32 seqnum = gst_event_get_seqnum(event);
    const std::lock_guard lock(state->mutex);
    if (const auto original = state->segments.find(seqnum); original != state->segments.end()) {
        GstEvent* replacement = gst_event_new_segment(&original->second);
        gst_event_set_seqnum(replacement, seqnum);
        // Kept until the next flush: a segment may come out again with the same number.
        state->outputSegment = original->second;
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = replacement;
    } else {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        state->outputSegment = segment && segment->format == GST_FORMAT_TIME ? std::optional<GstSegment>(*segment)
                                                                             : std::nullopt;
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

GstSeekPreview::GstSeekPreview(Handler handler) : m_state(std::make_unique<State>(std::move(handler)))
{
    m_state->worker = std::thread(&convertPictures, m_state.get());
}

GstSeekPreview::~GstSeekPreview() = default;

void GstSeekPreview::attachIfVideoDecoder(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !std::strstr(klass, "Decoder") || !std::strstr(klass, "Video")) {
        return;
    }
    GstPad* input = gst_element_get_static_pad(element, "sink");
    GstPad* output = gst_element_get_static_pad(element, "src");
    if (input && output) {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->attached = true;
        }
        gst_pad_add_probe(input, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &onDecoderInput, m_state.get(), nullptr);
        gst_pad_add_probe(output,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                                                       | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &onDecoderOutput, m_state.get(), nullptr);
    }
    if (input) {
        gst_object_unref(input);
    }
    if (output) {
        gst_object_unref(output);
    }
}

bool GstSeekPreview::isAttached() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->attached;
}

void GstSeekPreview::setNextSegmentStart(qint64 startNs)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->nextSegmentStart = startNs;
}

} // namespace platform
