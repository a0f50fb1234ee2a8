#include <platform/video/gst_seek_preview.h>

#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/video_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <gst/gst.h>

using namespace Qt::StringLiterals;
using platform::GstSeekPreview;

namespace {

constexpr int kPreviewFps = 30;

// A picture as the preview handed it out, with what the sink had seen by then.
struct HandedPicture {
    int number = -1; // painted in the picture
    qint64 startUs = -1;
    // Flushes that had reached the sink, and whether a frame had reached it since the last.
    int sinkFlushes = 0;
    bool sinkHadFrame = false;
};

// What reached the sink, and the pictures handed out, from any thread.
struct PreviewWatch {
    std::mutex mutex;
    int sinkFlushes = 0;
    bool sinkHadFrame = false;
    std::vector<HandedPicture> pictures;
};

GstPadProbeReturn watchSink(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* watch = static_cast<PreviewWatch*>(data);
    const std::lock_guard lock(watch->mutex);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        watch->sinkHadFrame = true;
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        ++watch->sinkFlushes;
        watch->sinkHadFrame = false;
    }
    return GST_PAD_PROBE_OK;
}

// Slows the decoder down to about a millisecond a frame, so that the way to a target takes long
// enough for several pictures whatever the machine.
GstPadProbeReturn slowDecoderInput(GstPad*, GstPadProbeInfo*, gpointer)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return GST_PAD_PROBE_OK;
}

bool waitForPreroll(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return done;
}

// Exact seeks that follow each other faster than they land, each cutting the one before short:
// every picture handed out lies on the way of the seek whose flush reached the sink last (from
// its key frame to before its target, showing the frame its time says), and comes before that
// seek's target frame reaches the sink. The last seek, left to land, shows several pictures on a
// way of 285 frames, in order.
TEST(GstSeekPreviewTest, PicturesComeOnTheWayOfTheLatestSeekAndBeforeItsTarget)
{
    QTemporaryDir dir;
    const QString film = dir.filePath(u"tens.mp4"_s);
    // A key frame every 10 s.
    ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 24, u"320x180"_s, kPreviewFps, 10.0)),
              std::nullopt);
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));

    PreviewWatch watch;
    GstSeekPreview preview([&watch](GstSeekPreview::Picture picture) {
        const std::lock_guard lock(watch.mutex);
        watch.pictures.push_back({numbered_video::frameNumberOf(picture.image), picture.startUs, watch.sinkFlushes,
                                  watch.sinkHadFrame});
    });
    const QByteArray description = "filesrc location=\"" + film.toUtf8()
                                   + "\" ! qtdemux name=demux demux.video_0 ! h264parse ! avdec_h264 name=decoder"
                                     " ! fakesink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
    ASSERT_NE(pipeline, nullptr);
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(pipeline), "decoder");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    preview.attachIfVideoDecoder(decoder);
    GstPad* decoderInput = gst_element_get_static_pad(decoder, "sink");
    gst_pad_add_probe(decoderInput, GST_PAD_PROBE_TYPE_BUFFER, &slowDecoderInput, nullptr, nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &watchSink, &watch, nullptr);

    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    EXPECT_TRUE(waitForPreroll(pipeline));
    // Targets 285 frames past their key frames, alternating between two groups of pictures.
    const std::vector<double> targets{9.5, 19.5, 9.5, 19.5, 9.5};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto positionNs = static_cast<gint64>(std::llround(targets[i] * GST_SECOND));
        ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), positionNs));
        if (i + 1 < targets.size()) {
            // Cut short by the next one, after a picture or two on its way.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + 25 * static_cast<int>(i)));
        }
    }
    // Until the last seek's target frame reached the sink.
    const auto landed = [&] {
        const std::lock_guard lock(watch.mutex);
        return watch.sinkFlushes == static_cast<int>(targets.size()) && watch.sinkHadFrame;
    };
    for (int waited = 0; !landed() && waited < 20000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(landed());
    // A picture converting when the target came would show up now if it were handed out late.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sinkPad);
    gst_object_unref(decoderInput);
    gst_object_unref(sink);
    gst_object_unref(decoder);
    gst_object_unref(pipeline);

    const std::lock_guard lock(watch.mutex);
    const int lastSeek = watch.sinkFlushes;
    ASSERT_EQ(lastSeek, static_cast<int>(targets.size()));
    int lastSeekPictures = 0;
    int previous = -1;
    for (const HandedPicture& picture : watch.pictures) {
        SCOPED_TRACE(testing::Message() << "picture " << picture.number << " after flush " << picture.sinkFlushes);
        EXPECT_FALSE(picture.sinkHadFrame);
        EXPECT_EQ(picture.number, std::llround(static_cast<double>(picture.startUs) * kPreviewFps / 1e6));
        if (picture.sinkFlushes == 0) {
            continue; // on the way to the first frame: nothing was sought yet
        }
        const double target = targets[static_cast<std::size_t>(picture.sinkFlushes - 1)];
        const int targetFrame = static_cast<int>(std::lround(target * kPreviewFps));
        const int keyFrame = targetFrame / (10 * kPreviewFps) * (10 * kPreviewFps);
        EXPECT_GE(picture.number, keyFrame);
        EXPECT_LT(picture.number, targetFrame);
        if (picture.sinkFlushes == lastSeek) {
            ++lastSeekPictures;
            EXPECT_GT(picture.number, previous);
            previous = picture.number;
        }
    }
    EXPECT_GE(lastSeekPictures, 2);
}

} // namespace
