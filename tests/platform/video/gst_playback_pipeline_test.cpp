#include <platform/video/gst_playback_pipeline.h>

#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/video_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;
using platform::GstPlaybackPipeline;

namespace {

// An exact seek hands out pictures on its way first, marked as previews (from the key frame it
// decodes from on, in order, each before the target), then its target's frame, and never a
// preview after that; a target on a key frame or just past it (a film with sound, whose demuxer
// starts at the sound frame before it) comes without a preview. Paused and playing.
TEST(GstPlaybackPipelineTest, AnExactSeekShowsPicturesOnTheWayToItsTarget)
{
    constexpr int kFps = 30;
    QTemporaryDir dir;
    const QString film = dir.filePath(u"keyed.mp4"_s);
    // A key frame every second, with sound.
    ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 8, u"320x180"_s, kFps, 1.0)), std::nullopt);

    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        GstPlaybackPipeline pipeline(false);
        // The first pictures of each seek's generation: (number, preview).
        std::map<quint64, QList<std::pair<int, bool>>> pictures;
        QObject::connect(&pipeline, &GstPlaybackPipeline::frameReady, &pipeline, [&](const GstPlaybackPipeline::Frame& frame) {
            auto& seen = pictures[frame.generation];
            if (seen.size() < 60) {
                seen.append({numbered_video::frameNumberOf(frame.image), frame.preview});
            }
        });
        QString failure;
        QObject::connect(&pipeline, &GstPlaybackPipeline::failed, &pipeline, [&](const QString& text) { failure = text; });
        ASSERT_TRUE(pipeline.open(QUrl::fromLocalFile(film)));
        ASSERT_TRUE(testing_support::waitUntil([&] { return !pictures.empty() || !failure.isEmpty(); }, 20000));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        if (playing) {
            pipeline.play();
        }
        struct Case {
            double seconds;
            // The key frame the seek decodes from, when it lies before the target's frame.
            std::optional<int> keyFrame;
            int target;
        };
        for (const Case& c : {Case{3.5, 90, 105}, Case{6.01, std::nullopt, 180}, Case{2.99, 60, 89}, Case{2.0, std::nullopt, 60}}) {
            SCOPED_TRACE(testing::Message() << "seek to " << c.seconds);
            const quint64 generation = pipeline.seek(static_cast<qint64>(c.seconds * 1e6), 1.0);
            ASSERT_NE(generation, 0u);
            const auto isTarget = [](const std::pair<int, bool>& picture) { return !picture.second; };
            ASSERT_TRUE(testing_support::waitUntil(
                [&] {
                    const auto& seen = pictures[generation];
                    return std::any_of(seen.begin(), seen.end(), isTarget);
                },
                20000));
            // Long enough for a late preview to show up.
            testing_support::waitUntil([] { return false; }, 100);
            const auto& seen = pictures[generation];
            const auto target = std::find_if(seen.begin(), seen.end(), isTarget);
            EXPECT_EQ(target->first, c.target);
            int previous = -1;
            for (auto picture = seen.begin(); picture != target; ++picture) {
                EXPECT_TRUE(c.keyFrame && picture->first >= *c.keyFrame && picture->first < c.target && picture->first > previous)
                    << "preview " << picture->first;
                previous = picture->first;
            }
            EXPECT_TRUE(std::none_of(target, seen.end(), [](const auto& picture) { return picture.second; }));
        }
    }
}

} // namespace
