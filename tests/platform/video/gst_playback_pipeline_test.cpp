#include <platform/video/gst_playback_pipeline.h>

#include <tests/platform/video/late_sound_output.h>
#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/private_sound_server.h>
#include <tests/platform/video/video_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

// A sound output that starts late, as a sound server does that starts a new stream at its next
// wake-up, holds back the sound, never the pictures: they come at the film's rate from the moment
// it plays.
TEST(GstPlaybackPipelineTest, PicturesKeepComingWhileTheSoundOutputHasNotStarted)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const QString film = dir.filePath(u"sound.mp4"_s);
    ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 8, u"320x180"_s, 30, 1.0)), std::nullopt);
    const video_testing::LateSoundOutput output(std::chrono::milliseconds(2000));

    GstPlaybackPipeline pipeline(true);
    QList<Clock::time_point> arrivals;
    QObject::connect(&pipeline, &GstPlaybackPipeline::frameReady, &pipeline,
                     [&](const GstPlaybackPipeline::Frame&) { arrivals.append(Clock::now()); });
    QString failure;
    QObject::connect(&pipeline, &GstPlaybackPipeline::failed, &pipeline, [&](const QString& text) { failure = text; });
    ASSERT_TRUE(pipeline.open(QUrl::fromLocalFile(film)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !arrivals.isEmpty() || !failure.isEmpty(); }, 20000));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const Clock::time_point playedAt = Clock::now();
    pipeline.play();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return output.startedAt() && Clock::now() > *output.startedAt() + std::chrono::milliseconds(300); }, 20000))
        << "the sound never started";
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const Clock::time_point soundAt = *output.startedAt();
    const auto beforeSound = std::count_if(arrivals.begin(), arrivals.end(),
                                           [&](Clock::time_point at) { return at > playedAt && at < soundAt; });
    // The two seconds without sound hold about 60 pictures of the film.
    EXPECT_GE(beforeSound, 20) << "pictures before the sound started: " << beforeSound;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(soundAt - playedAt).count(), 1500);
}

// Takes a pipeline playing `film` to `server` through a player's turns; after each the film must
// move on and its sound be written where it plays.
void playThroughSteps(const QString& film, const video_testing::PrivateSoundServer& server)
{
    GstPlaybackPipeline pipeline(true);
    qint64 lastUs = -1;
    QObject::connect(&pipeline, &GstPlaybackPipeline::frameReady, &pipeline,
                     [&](const GstPlaybackPipeline::Frame& frame) { lastUs = frame.startUs; });
    QString failure;
    QObject::connect(&pipeline, &GstPlaybackPipeline::failed, &pipeline, [&](const QString& text) { failure = text; });
    ASSERT_TRUE(pipeline.open(QUrl::fromLocalFile(film)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return lastUs >= 0 || !failure.isEmpty(); }, 20000));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // A film waits a while prerolled before it plays (a player made ready ahead).
    testing_support::waitUntil([] { return false; }, 3000);
    pipeline.play();

    struct Step {
        const char* what;
        std::function<void()> take;
    };
    const Step steps[] = {
        {"play", [] {}},
        {"seek while playing", [&] { pipeline.seek(8'000'000, 1.0); }},
        {"half speed", [&] { pipeline.seek(lastUs, 0.5); }},
        {"pause and play", [&] {
             pipeline.pause();
             testing_support::waitUntil([] { return false; }, 300);
             pipeline.play();
         }},
        {"full speed", [&] { pipeline.seek(lastUs, 1.0); }},
        {"seek back", [&] { pipeline.seek(2'000'000, 1.0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.take();
        // Let the step land (a seek shows its target first), then the film must move on by
        // 0.4 s of film, whatever the machine's load.
        testing_support::waitUntil([] { return false; }, 300);
        const qint64 fromUs = lastUs;
        EXPECT_TRUE(testing_support::waitUntil([&] { return lastUs >= fromUs + 400'000 || !failure.isEmpty(); }, 10000))
            << "the film stood still at " << fromUs << " us";
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        testing_support::waitUntil([] { return false; }, 700);
        // A sound server holds a fraction of a second of a stream; a stream written behind what
        // it played, or hours ahead, shows far more.
        const std::optional<qint64> waitingUs = server.mostSoundWaitingUs();
        ASSERT_TRUE(waitingUs.has_value()) << "no sound stream on the server";
        EXPECT_LT(*waitingUs, 2'000'000) << "sound waiting in the server: " << *waitingUs << " us";
    }
}

// Playing to a real sound server, the film goes on after every turn a player takes it through:
// a wait before playing, a seek while playing, a slower rate, a pause and play, a seek back, and
// its sound is written where the server plays it. (A PulseAudio stream's clock moves on while the
// stream waits, and reads nonsense once its output wrote behind what it played: an output mapping
// the pipeline's clock onto it wrote seconds or hours ahead and the film stood still, its screen
// still saying it played.)
TEST(GstPlaybackPipelineTest, TheFilmGoesOnThroughSeeksRatesAndPausesOnASoundServer)
{
    const video_testing::PrivateSoundServer server;
    if (!server.running()) {
        GTEST_SKIP() << "no PulseAudio on this machine";
    }
    QTemporaryDir dir;
    const QString film = dir.filePath(u"sound.mp4"_s);
    ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 20, u"320x180"_s, 30, 1.0)), std::nullopt);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        playThroughSteps(film, server);
        // Pipelines go down on a pool thread: all gone before the server does.
        ASSERT_TRUE(testing_support::waitUntil([] { return GstPlaybackPipeline::pipelinesAlive() == 0; }, 20000));
    }
}

} // namespace
