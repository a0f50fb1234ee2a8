#include <platform/video/gst_playback_pipeline.h>

#include <platform/video/gst_http_source.h>
#include <platform/video/gst_seek_preview.h>

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <gst/app/gstappsink.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

using namespace Qt::StringLiterals;

namespace platform {

struct GstPlaybackPipeline::Shared {
    // A seek waiting for the seek thread.
    struct SeekJob {
        qint64 positionUs = 0;
        qint64 reachBackUs = 0;
        double rate = 1.0;
        quint64 generation = 0;
    };

    std::mutex mutex;
    // Cleared when the owner goes, under the mutex, so that no call is queued to it after that.
    GstPlaybackPipeline* owner = nullptr;
    // The generation of the latest seek asked for, of the seek the seek thread is sending, and of
    // the latest flush that reached the sink.
    std::atomic<quint64> requestedGeneration{0};
    std::atomic<quint64> sendingGeneration{0};
    std::atomic<quint64> streamGeneration{0};
    // The seek thread's work: the latest seek not sent yet (a newer one replaces it), under the
    // mutex.
    std::optional<SeekJob> pendingSeek;
    // The state the owner asked for (paused or playing), and whether the seek thread is to set
    // it, under the mutex.
    GstState wantedState = GST_STATE_PAUSED;
    bool stateDue = false;
    // The owner wants the pipeline paused and the seek thread has set it so: a frame the sink
    // plays now was played past the pause. Written under the mutex.
    std::atomic<bool> pauseTaken{false};
    // playUnasked() was called: the seek thread sets the pipeline playing after the states asked
    // for before, under the mutex.
    bool unaskedPlayDue = false;
    // The stream's length changed or may be known now: the seek thread asks for it, under the
    // mutex.
    bool durationWanted = false;
    // The length last asked for, in microseconds; 0 while unknown.
    std::atomic<qint64> durationUs{0};
    bool stopping = false;
    std::condition_variable wake;
    std::thread seeker;
    // The buffer last handed out: a paused sink's preroll buffer comes again as the first sample
    // when it plays. Streaming threads only, under the mutex.
    const void* lastBuffer = nullptr;
    quint64 lastBufferGeneration = 0;
    // Hands out pictures of each exact seek on its way; made before the pipeline, gone after it.
    std::unique_ptr<GstSeekPreview> preview;
    // Whom the pipeline's HTTP sources trust; set before the pipeline is made, then only read.
    ServerTrust trust;

    // Has the seek thread ask the pipeline for the stream's length.
    void wantDuration()
    {
        {
            const std::lock_guard lock(mutex);
            durationWanted = true;
        }
        wake.notify_one();
    }

    // Has the seek thread set `state`.
    void wantState(GstState state)
    {
        {
            const std::lock_guard lock(mutex);
            if (state != GST_STATE_PAUSED) {
                pauseTaken = false;
            }
            wantedState = state;
            stateDue = true;
        }
        wake.notify_one();
    }

    // Runs `work(owner)` on the owner's thread, unless the owner is gone by then.
    template <typename Work>
    void post(Work work)
    {
        const std::lock_guard lock(mutex);
        if (owner) {
            QMetaObject::invokeMethod(owner, [owner = owner, work = std::move(work)] { work(owner); }, Qt::QueuedConnection);
        }
    }
};

namespace {

std::atomic<int> s_pipelinesAlive{0};

void forgetPipeline(gpointer, GObject*)
{
    --s_pipelinesAlive;
}

// A pipeline's pictures are allocated on its streaming threads, each drawing on a heap of its own
// (once a large block was freed, the C library serves even pictures from the heaps) that keeps
// what is freed for the next allocation there. A pipeline gone leaves its heaps full of free
// pictures that later pipelines' threads seldom reuse: resident memory grew by about a
// pipeline's worth with every player released. Their pages go back to the system, on the thread
// that took the pipeline down.
//
// Under a sanitizer the sanitizer's allocator owns the heap: the C library's heaps were never set
// up, and trimming them would read through null pointers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRIDWRIGHT_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GRIDWRIGHT_HEAP_SANITIZED 1
#endif
#endif
void giveBackFreedMemory()
{
#if defined(__GLIBC__) && !defined(GRIDWRIGHT_HEAP_SANITIZED)
    malloc_trim(0);
#endif
}

// What a mapped frame's image holds on to until the image goes.
struct HeldBuffer {
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
};

void releaseHeld(void* data)
{
    auto* held = static_cast<HeldBuffer*>(data);
    gst_buffer_unmap(held->buffer, &held->map);
    gst_buffer_unref(held->buffer);
    delete held;
}

bool initGstreamer(QString* error)
{
    static const QString failure = [] {
        GError* initError = nullptr;
        if (gst_init_check(nullptr, nullptr, &initError)) {
            return QString();
        }
        const QString text = QString::fromUtf8(initError ? initError->message : "unknown error");
        g_clear_error(&initError);
        return text;
    }();
    *error = failure;
    return failure.isEmpty();
}

qint64 streamTimeUs(const GstSegment* segment, GstClockTime time)
{
    if (!GST_CLOCK_TIME_IS_VALID(time)) {
        return -1;
    }
    guint64 streamTime = segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, time) : time;
    if (!GST_CLOCK_TIME_IS_VALID(streamTime)) {
        streamTime = time;
    }
    return static_cast<qint64>(streamTime / 1000);
}

// The sample as a frame whose image keeps the buffer mapped (no copy); nothing for a sample that
// is not the negotiated 32-bit picture.
std::optional<GstPlaybackPipeline::Frame> frameOf(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRA) {
        return std::nullopt;
    }
    auto* held = new HeldBuffer{gst_buffer_ref(buffer), {}};
    if (!gst_buffer_map(held->buffer, &held->map, GST_MAP_READ)) {
        gst_buffer_unref(held->buffer);
        delete held;
        return std::nullopt;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const gsize offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
    if (width <= 0 || height <= 0 || stride < width * 4
        || held->map.size < offset + static_cast<gsize>(stride) * static_cast<gsize>(height)) {
        releaseHeld(held);
        return std::nullopt;
    }
    GstPlaybackPipeline::Frame frame;
    // BGRA in memory is Qt's 0xAARRGGBB on a little-endian machine; the converter writes an
    // opaque alpha, so the premultiplied form is the same picture.
    frame.image = QImage(static_cast<const uchar*>(held->map.data) + offset, width, height, stride,
                         QImage::Format_ARGB32_Premultiplied, releaseHeld, held);
    const GstSegment* segment = gst_sample_get_segment(sample);
    frame.startUs = streamTimeUs(segment, GST_BUFFER_PTS(buffer));
    frame.endUs = GST_BUFFER_DURATION_IS_VALID(buffer) && GST_BUFFER_PTS_IS_VALID(buffer)
                      ? streamTimeUs(segment, GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer))
                      : -1;
    if (GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0) {
        frame.frameRate = static_cast<double>(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
    }
    if (segment && segment->rate > 0.0) {
        frame.playbackRate = segment->rate;
    }
    return frame;
}

// `played`: the sink played the sample (a preroll sample shows where the pipeline stands).
void deliver(GstSample* sample, GstPlaybackPipeline::Shared* shared, bool played)
{
    if (!sample) {
        return;
    }
    const quint64 generation = shared->streamGeneration.load();
    {
        const std::lock_guard lock(shared->mutex);
        const void* buffer = gst_sample_get_buffer(sample);
        if (buffer == shared->lastBuffer && generation == shared->lastBufferGeneration) {
            gst_sample_unref(sample);
            return;
        }
        shared->lastBuffer = buffer;
        shared->lastBufferGeneration = generation;
    }
    std::optional<GstPlaybackPipeline::Frame> frame = frameOf(sample);
    gst_sample_unref(sample);
    if (!frame) {
        return;
    }
    frame->generation = generation;
    frame->pastPause = played && shared->pauseTaken.load();
    shared->post([frame = std::move(*frame)](GstPlaybackPipeline* owner) { emit owner->frameReady(frame); });
}

GstFlowReturn onPreroll(GstAppSink* sink, gpointer data)
{
    deliver(gst_app_sink_pull_preroll(sink), static_cast<GstPlaybackPipeline::Shared*>(data), false);
    return GST_FLOW_OK;
}

GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    deliver(gst_app_sink_pull_sample(sink), static_cast<GstPlaybackPipeline::Shared*>(data), true);
    return GST_FLOW_OK;
}

// A flush reaching the sink starts the generation of the seek that sent it. The flush's end holds
// the sink's stream lock, under which frames are handed out, so no frame from before it can carry
// the new generation.
GstPadProbeReturn onFlush(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* shared = static_cast<GstPlaybackPipeline::Shared*>(data);
    if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        shared->streamGeneration = shared->sendingGeneration.load();
    }
    return GST_PAD_PROBE_OK;
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* shared = static_cast<GstPlaybackPipeline::Shared*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error && error->message ? error->message : "unknown error");
        std::fprintf(stderr, "video player: %s (%s)\n", qPrintable(text), debug ? debug : "");
        g_clear_error(&error);
        g_free(debug);
        shared->post([text](GstPlaybackPipeline* owner) { emit owner->failed(text); });
        break;
    }
    case GST_MESSAGE_EOS: {
        // A sink still at the end of the stream says so again when it is set playing, before the
        // flush of a seek sent meanwhile reaches it (the flush's start clears that end, and the
        // generation moves on only at its stop): such an end carries the generation before it.
        const quint64 generation = shared->streamGeneration.load();
        const bool pastPause = shared->pauseTaken.load();
        shared->post([generation, pastPause](GstPlaybackPipeline* owner) { emit owner->endOfStream(generation, pastPause); });
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        shared->wantDuration();
        break;
    case GST_MESSAGE_ASYNC_DONE: {
        // Posted after the preroll frame (if any) was handed out, so its call comes after that
        // frame's.
        const quint64 generation = shared->streamGeneration.load();
        shared->post([generation](GstPlaybackPipeline* owner) { emit owner->prerolled(generation); });
        shared->wantDuration();
        break;
    }
    default:
        break;
    }
    // A sync handler that drops a message owns it. Every message holds its source element, so a
    // message kept would keep the whole pipeline (decoders, buffers, threads) after it is
    // released.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The sound output hands each sample to its device as soon as the device takes it, by no clock.
// Synchronised, an output maps the pipeline's clock onto its device's clock, and a PulseAudio
// stream's clock cannot be trusted for that: it moves on while the stream is corked (a film
// prerolled and played later had its sound written as far ahead as it had waited), and a stream
// written behind what it had played (an output following a device clock that stood still while
// the server started the stream) read thousands of years. Either way the output waited for room
// that came much later or never, and the film stood still with it. The price: the sound runs
// behind the pictures by what the device holds (a tenth of a second or two) and, on a server that
// starts a stream late, by that; at a slower rate it plays at its own speed, with gaps.
void setUpSoundOutput(GstElement* element)
{
    if (GST_IS_AUDIO_BASE_SINK(element)) {
        g_object_set(element, "sync", FALSE, nullptr);
    }
}

void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* shared = static_cast<GstPlaybackPipeline::Shared*>(data);
    // Every source of the pipeline (playlists and the demuxer's segments alike) is added before
    // it reads anything.
    GstHttpSource::setServerTrust(element, shared->trust);
    shared->preview->attachIfVideoDecoder(element);
    setUpSoundOutput(element);
}

// The stream's length in microseconds; 0 while unknown.
qint64 queryDurationUs(GstElement* pipeline)
{
    gint64 durationNs = 0;
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &durationNs) || durationNs <= 0) {
        return 0;
    }
    return durationNs / 1000;
}

// The seek thread: sends the latest seek asked for, so that the owner's thread never waits for a
// flush (a flushing seek waits for the streaming threads to stop, which on a busy machine takes
// a good part of a second). Seeks asked for while one is being sent collapse into the latest.
// It also sets the state the owner asks for, never while a seek is being sent: a state asked for
// during a seek is set after it.
void runSeeks(GstElement* pipeline, GstPlaybackPipeline::Shared* shared)
{
    pthread_setname_np(pthread_self(), "video-seek");
    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->wake.wait(lock, [shared] {
            return shared->stopping || shared->pendingSeek || shared->stateDue || shared->unaskedPlayDue
                   || shared->durationWanted;
        });
        if (shared->stopping) {
            return;
        }
        if (!shared->pendingSeek && std::exchange(shared->stateDue, false)) {
            const GstState state = shared->wantedState;
            lock.unlock();
            gst_element_set_state(pipeline, state);
            lock.lock();
            // Paused, a sink plays nothing more once the state change returned.
            if (state == GST_STATE_PAUSED && shared->wantedState == GST_STATE_PAUSED) {
                shared->pauseTaken = true;
            }
            continue;
        }
        if (!shared->pendingSeek && std::exchange(shared->unaskedPlayDue, false)) {
            lock.unlock();
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
            lock.lock();
            continue;
        }
        if (std::exchange(shared->durationWanted, false)) {
            // A demuxer answers the length under a lock that it holds while it fetches a segment:
            // asked here, the owner's thread never waits for that.
            lock.unlock();
            if (const qint64 durationUs = queryDurationUs(pipeline); durationUs > 0) {
                shared->durationUs = durationUs;
                shared->post([](GstPlaybackPipeline* owner) { emit owner->durationChanged(); });
            }
            lock.lock();
            continue;
        }
        const GstPlaybackPipeline::Shared::SeekJob job = *std::exchange(shared->pendingSeek, std::nullopt);
        lock.unlock();
        shared->sendingGeneration = job.generation;
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        // Positions are whole microseconds: the seek goes to the end of that microsecond, so that a
        // position rounded down from a frame's start lands on that frame, not on a sliver of the
        // one before.
        const gint64 positionNs = std::max<qint64>(0, job.positionUs) * 1000 + 999;
        // Reaching back needs the decoder watched, which raises the segment to the position again.
        const bool reachBack = job.reachBackUs > 0 && shared->preview->isAttached();
        shared->preview->setNextSegmentStart(reachBack ? positionNs : -1);
        const gint64 askedNs = reachBack ? std::max<gint64>(0, positionNs - job.reachBackUs * 1000) : positionNs;
        if (!gst_element_seek(pipeline, job.rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, askedNs, GST_SEEK_TYPE_NONE, -1)) {
            shared->post([generation = job.generation](GstPlaybackPipeline* owner) { emit owner->seekRefused(generation); });
        }
        lock.lock();
    }
}

} // namespace

GstPlaybackPipeline::GstPlaybackPipeline(bool withAudio, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_withAudio(withAudio)
{
    m_shared->owner = this;
    m_shared->preview = std::make_unique<GstSeekPreview>([shared = m_shared.get()](GstSeekPreview::Picture picture) {
        Frame frame;
        frame.image = std::move(picture.image);
        frame.startUs = picture.startUs;
        frame.endUs = picture.endUs;
        frame.frameRate = picture.frameRate;
        frame.generation = shared->streamGeneration.load();
        frame.preview = true;
        shared->post([frame = std::move(frame)](GstPlaybackPipeline* owner) { emit owner->frameReady(frame); });
    });
}

// Taking a playing network pipeline down waits for its streaming threads (up to a second), and
// the seek thread may be in a seek, so both go down on a pool thread; the application waits for
// the pool when it quits.
GstPlaybackPipeline::~GstPlaybackPipeline()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_pipeline) {
        QThreadPool::globalInstance()->start([pipeline = m_pipeline, shared = m_shared] {
            if (shared->seeker.joinable()) {
                shared->seeker.join();
            }
            gst_element_set_state(pipeline, GST_STATE_NULL);
            // Messages posted before the sync handler took over wait on the bus, each holding its
            // source element: the pipeline holds the bus, so they would keep it alive forever.
            GstBus* bus = gst_element_get_bus(pipeline);
            gst_bus_set_flushing(bus, TRUE);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
            giveBackFreedMemory();
        });
    }
}

bool GstPlaybackPipeline::open(const QUrl& address, const ServerTrust& trust)
{
    QString error;
    if (m_pipeline || !initGstreamer(&error)) {
        const QString text = m_pipeline ? u"The video is already open."_s : u"The media system cannot start: "_s + error;
        m_shared->post([text](GstPlaybackPipeline* owner) { emit owner->failed(text); });
        return false;
    }
    // playbin's HLS demuxer fetches every segment with the highest-ranked source element for its
    // address: ours (GstHttpSource). playbin3's demuxer fetches through libsoup itself, whose
    // session thread crashes now and then when flushing seeks follow each other fast.
    GstHttpSource::registerElement();
    m_shared->trust = trust;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GError* parseError = nullptr;
    // n-threads=0: the converter uses every core.
    GstElement* videoSink = gst_parse_bin_from_description(
        "videoconvert n-threads=0 ! video/x-raw,format=BGRA ! appsink name=frames", TRUE, &parseError);
    if (!playbin || !videoSink) {
        const QString text = u"The media system lacks a part to play video: "_s
                             + QString::fromUtf8(parseError && parseError->message ? parseError->message : "playbin");
        g_clear_error(&parseError);
        if (playbin) {
            gst_object_unref(playbin);
        }
        if (videoSink) {
            gst_object_unref(videoSink);
        }
        m_shared->post([text](GstPlaybackPipeline* owner) { emit owner->failed(text); });
        return false;
    }
    g_clear_error(&parseError);
    // The pictures keep time by the machine's steady clock, not by the sound output's. A sound
    // server starts a new stream at its next wake-up (more than a second later on an idle one),
    // and an output's clock stands still until then and again whenever the output runs dry: the
    // pictures would stand still with it. The sound keeps no time at all (setUpSoundOutput).
    GstClock* steadyClock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(playbin), steadyClock);
    gst_object_unref(steadyClock);
    m_pipeline = playbin;
    ++s_pipelinesAlive;
    g_object_weak_ref(G_OBJECT(playbin), &forgetPipeline, nullptr);

    GstElement* appsink = gst_bin_get_by_name(GST_BIN(videoSink), "frames");
    g_object_set(appsink, "sync", TRUE, "enable-last-sample", FALSE, "max-buffers", 2, "qos", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &onPreroll;
    callbacks.new_sample = &onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, m_shared.get(), nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(appsink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &onFlush, m_shared.get(), nullptr);
    gst_object_unref(sinkPad);
    gst_object_unref(appsink);

    // playbin's flags: video (1), audio (2) and software volume (0x10), for mute.
    const guint flags = m_withAudio ? 0x1 | 0x2 | 0x10 : 0x1;
    const QByteArray uri = address.toString(QUrl::FullyEncoded).toUtf8();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", videoSink, "flags", flags, nullptr);

    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(&onElementAdded), m_shared.get());

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &onBusMessage, m_shared.get(), nullptr);
    gst_object_unref(bus);

    m_shared->seeker = std::thread(&runSeeks, playbin, m_shared.get());
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        m_shared->post([](GstPlaybackPipeline* owner) { emit owner->failed(u"The video cannot be played."_s); });
    }
    return true;
}

int GstPlaybackPipeline::pipelinesAlive()
{
    return s_pipelinesAlive.load();
}

void GstPlaybackPipeline::play()
{
    if (m_pipeline) {
        m_shared->wantState(GST_STATE_PLAYING);
    }
}

void GstPlaybackPipeline::pause()
{
    if (m_pipeline) {
        m_shared->wantState(GST_STATE_PAUSED);
    }
}

void GstPlaybackPipeline::playUnasked()
{
    if (!m_pipeline) {
        return;
    }
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->unaskedPlayDue = true;
    }
    m_shared->wake.notify_one();
}

quint64 GstPlaybackPipeline::seek(qint64 positionUs, double rate, qint64 reachBackUs)
{
    if (!m_pipeline || !(rate > 0.0)) {
        return 0;
    }
    const quint64 generation = ++m_shared->requestedGeneration;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->pendingSeek = Shared::SeekJob{positionUs, std::max<qint64>(0, reachBackUs), rate, generation};
    }
    m_shared->wake.notify_one();
    return generation;
}

void GstPlaybackPipeline::setMuted(bool muted)
{
    if (m_pipeline && m_withAudio) {
        g_object_set(m_pipeline, "mute", muted ? TRUE : FALSE, nullptr);
    }
}

qint64 GstPlaybackPipeline::durationUs() const
{
    if (!m_pipeline) {
        return 0;
    }
    if (const qint64 knownUs = m_shared->durationUs.load(); knownUs > 0) {
        return knownUs;
    }
    // Not asked yet (the first frame of a film came before its length was asked for): once,
    // here.
    const qint64 durationUs = queryDurationUs(m_pipeline);
    m_shared->durationUs = durationUs;
    return durationUs;
}

} // namespace platform
