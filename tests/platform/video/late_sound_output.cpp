/*
 * Provides a GStreamer audio sink whose write blocks for a set hold before its first samples count
 * as taken, then blocks for as long as each buffer would play. GStreamer creates the sink elements
 * itself, so they and LateSoundOutput meet only in one process-wide Device, guarded by its mutex.
 * The LateSoundOutput constructor stores the hold and clears the recorded times before it raises
 * the element's rank, so a sink chosen through that rank finds them ready. The destructor only
 * lowers the rank again.
 */
#include <tests/platform/video/late_sound_output.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <gst/audio/gstaudiosink.h>
#include <gst/gst.h>

namespace video_testing {

namespace {

using Clock = std::chrono::steady_clock;

// What the output's elements share with the LateSoundOutput that installed them.
struct Device {
    std::mutex mutex;
    std::condition_variable wake;
    std::chrono::milliseconds hold{0};
    // When the first samples were handed over, and when the device took its first.
    std::optional<Clock::time_point> askedAt;
    std::optional<Clock::time_point> startedAt;
    // Where the samples taken so far end, on the steady clock.
    Clock::time_point playedUntil;
    // Raised by each reset: a write waiting gives up.
    std::uint64_t resets = 0;
};

Device& device()
{
    // Built on first use and kept until the program ends, so a sink that outlives its
    // LateSoundOutput can still lock it.
    static Device shared;
    return shared;
}

struct LateSink {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GstAudioSink parent;
    int bytesPerSecond;
};

struct LateSinkClass {
    GstAudioSinkClass parent;
};

GType lateSinkType();

LateSink* asSink(GstAudioSink* sink)
{
    return G_TYPE_CHECK_INSTANCE_CAST(sink, lateSinkType(), LateSink);
}

gboolean openDevice(GstAudioSink*)
{
    return TRUE;
}

gboolean closeDevice(GstAudioSink*)
{
    return TRUE;
}

gboolean prepare(GstAudioSink* sink, GstAudioRingBufferSpec* spec)
{
    // Bytes per frame times frames per second: 16-bit stereo at 48000 Hz gives 4 * 48000 = 192000.
    // Zero is refused below because write divides by this value.
    asSink(sink)->bytesPerSecond = GST_AUDIO_INFO_BPF(&spec->info) * GST_AUDIO_INFO_RATE(&spec->info);
    return asSink(sink)->bytesPerSecond > 0;
}

gboolean unprepare(GstAudioSink*)
{
    return TRUE;
}

// Blocks until the device has played what it took before and, the first time, for the hold.
gint write(GstAudioSink* sink, gpointer, guint length)
{
    Device& d = device();
    std::unique_lock lock(d.mutex);
    // Both waits compare against this count, so only a reset that comes during this write ends
    // them early.
    const std::uint64_t resets = d.resets;
    const Clock::time_point now = Clock::now();
    if (!d.askedAt) {
        d.askedAt = now;
    }
    if (!d.startedAt) {
        // True means a reset came: the samples are dropped but reported as taken. startedAt stays
        // empty and askedAt is kept, so the next write waits only for what is left of the hold.
        if (d.wake.wait_until(lock, *d.askedAt + d.hold, [&] { return d.resets != resets; })) {
            return static_cast<gint>(length);
        }
        d.startedAt = Clock::now();
        d.playedUntil = *d.startedAt;
    }
    // A pause leaves the device idle: it goes on from now, not from where it stopped.
    d.playedUntil = std::max(d.playedUntil, Clock::now());
    // At 192000 bytes per second, 1920 bytes add 10000 microseconds. The product is 64-bit because
    // 32 bits would overflow from 4295 bytes on.
    d.playedUntil += std::chrono::microseconds(static_cast<std::int64_t>(length) * 1'000'000 / asSink(sink)->bytesPerSecond);
    d.wake.wait_until(lock, d.playedUntil, [&] { return d.resets != resets; });
    return static_cast<gint>(length);
}

guint delay(GstAudioSink*)
{
    // Nothing is ever queued: write returns only after its samples' time has passed or a reset
    // dropped them.
    return 0;
}

void reset(GstAudioSink*)
{
    Device& d = device();
    {
        // Counting under the mutex keeps a writer from missing the reset between its check and its
        // sleep.
        const std::lock_guard lock(d.mutex);
        ++d.resets;
    }
    d.wake.notify_all();
}

void classInit(gpointer klass, gpointer)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Late sound output", "Sink/Audio",
                                          "Takes its first samples late, then at their rate", "Gridwright tests");
    static GstStaticPadTemplate sinkTemplate =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                                                "rate=(int)[1, 192000], channels=(int)[1, 8]"));
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    auto* audio = GST_AUDIO_SINK_CLASS(klass);
    audio->open = &openDevice;
    audio->prepare = &prepare;
    audio->unprepare = &unprepare;
    audio->close = &closeDevice;
    audio->write = &write;
    audio->delay = &delay;
    audio->reset = &reset;
}

void instanceInit(GTypeInstance* instance, gpointer)
{
    reinterpret_cast<LateSink*>(instance)->bytesPerSecond = 0;
}

GType lateSinkType()
{
    // A type name can be registered only once per process, so the result is kept.
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(LateSinkClass);
        info.class_init = &classInit;
        info.instance_size = sizeof(LateSink);
        info.instance_init = &instanceInit;
        return g_type_register_static(GST_TYPE_AUDIO_SINK, "GridwrightLateSoundOutput", &info, static_cast<GTypeFlags>(0));
    }();
    return type;
}

constexpr const char* kElementName = "gridwrightlatesoundoutput";

// Ranks the element above every other audio output, or out of the choice (GST_RANK_NONE).
void rankElement(guint rank)
{
    // Runs once, on the first call, and needs GStreamer initialised; later calls only change the
    // rank.
    static const bool registered = gst_element_register(nullptr, kElementName, GST_RANK_NONE, lateSinkType()) == TRUE;
    if (!registered) {
        return;
    }
    if (GstElementFactory* factory = gst_element_factory_find(kElementName)) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), rank);
        gst_object_unref(factory);
    }
}

} // namespace

LateSoundOutput::LateSoundOutput(std::chrono::milliseconds hold)
{
    gst_init(nullptr, nullptr);
    Device& d = device();
    {
        const std::lock_guard lock(d.mutex);
        d.hold = hold;
        // Cleared so that each new LateSoundOutput holds again; playedUntil needs no clearing, as
        // the first accepted write sets it.
        d.askedAt.reset();
        d.startedAt.reset();
    }
    rankElement(GST_RANK_PRIMARY + 1000);
}

LateSoundOutput::~LateSoundOutput()
{
    rankElement(GST_RANK_NONE);
}

std::optional<std::chrono::steady_clock::time_point> LateSoundOutput::startedAt() const
{
    Device& d = device();
    const std::lock_guard lock(d.mutex);
    return d.startedAt;
}

} // namespace video_testing
