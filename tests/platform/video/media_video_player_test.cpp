#include <platform/video/gst_playback_pipeline.h>
#include <platform/video/media_video_player.h>

#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/published_video.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using platform::GstPlaybackPipeline;
using platform::MediaVideoPlayer;

namespace {

constexpr int kNumberedFps = 30;
constexpr double kNumberedFrameSeconds = 1.0 / kNumberedFps;

// What the player showed when a seek landed, and what every notice said before that.
struct SeekLanding {
    std::optional<bool> answer;
    QList<double> positionsWhileSeeking;
    double landedPosition = -1.0;
    int landedFrame = -1;
};

QCoro::Task<void> awaitSeek(MediaVideoPlayer* player, double seconds, std::shared_ptr<SeekLanding> landing)
{
    landing->answer = co_await player->seek(seconds);
}

// One 640x360 video whose frames show their numbers (24 s at 30 frames a second, one key frame),
// published once for the whole suite through the video service of a backend on a free port.
class MediaVideoPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_backend = new video_testing::VideoBackend(s_dir->path(), &sharedClock());
        const QString clip = localFile();
        const auto made = video_testing::runFfmpeg(numbered_video::ffmpegArguments(clip, 24, u"640x360"_s, kNumberedFps, 0));
        ASSERT_EQ(made, std::nullopt);
        s_video = new video_testing::PublishedVideo(video_testing::publishVideo(*s_backend, clip));
    }

    static QString localFile() { return s_dir->filePath(u"numbered.mp4"_s); }

    static void TearDownTestSuite()
    {
        delete s_video;
        delete s_backend;
        delete s_dir;
        s_video = nullptr;
        s_backend = nullptr;
        s_dir = nullptr;
    }

    // Work the backend started may still read the clock after it is gone: the clock lives as
    // long as the program.
    static platform::FakeClock& sharedClock()
    {
        static platform::FakeClock clock{QDateTime::currentDateTime()};
        return clock;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_video && !s_video->playbackId.isEmpty());
        player = std::make_unique<MediaVideoPlayer>();
        const QUrl address = video_testing::playbackAddress(*s_backend, *s_video);
        ASSERT_EQ(testing_support::runTask(player->open(address), 40000), true) << player->errorText().toStdString();
        firstFrameSeconds = player->position();
        ASSERT_EQ(shownFrame(), 0);
    }

    int shownFrame() const { return numbered_video::frameNumberOf(player->currentFrame()); }

    // The number of the frame whose span holds `seconds`.
    int frameAt(double seconds) const
    {
        return std::max(0, static_cast<int>(std::floor((seconds - firstFrameSeconds) * kNumberedFps + 1e-6)));
    }
    double timeOfFrame(int number) const { return firstFrameSeconds + number * kNumberedFrameSeconds; }

    // Seeks and records the notices until the seek lands and is answered.
    SeekLanding seekAndWatch(double seconds)
    {
        auto landing = std::make_shared<SeekLanding>();
        QObject watcher;
        bool requested = false;
        QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
            if (!requested || landing->landedFrame >= 0) {
                return;
            }
            if (player->isSeeking()) {
                landing->positionsWhileSeeking.append(player->position());
            } else {
                landing->landedPosition = player->position();
                landing->landedFrame = shownFrame();
            }
        });
        requested = true;
        auto waiting = awaitSeek(player.get(), seconds, landing);
        EXPECT_TRUE(testing_support::waitUntil([&] { return landing->answer.has_value(); }, 20000));
        return *landing;
    }

    // Plays until the frame on screen is at least `seconds` in.
    void playTo(double seconds)
    {
        player->play();
        ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= seconds; }, 20000));
    }

    static QTemporaryDir* s_dir;
    static video_testing::VideoBackend* s_backend;
    static video_testing::PublishedVideo* s_video;

    std::unique_ptr<MediaVideoPlayer> player;
    double firstFrameSeconds = 0.0;
};

QTemporaryDir* MediaVideoPlayerTest::s_dir = nullptr;
video_testing::VideoBackend* MediaVideoPlayerTest::s_backend = nullptr;
video_testing::PublishedVideo* MediaVideoPlayerTest::s_video = nullptr;

TEST_F(MediaVideoPlayerTest, OpensPausedOnTheFirstFrameWithTheVideosSizeAndDuration)
{
    EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Ready);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->videoSize(), QSize(640, 360));
    EXPECT_NEAR(player->duration(), 24.0, 0.1);
    // The stream's segments keep the reordering delay before the first frame; the player counts
    // from that frame, as the file's own timeline (and a still cut from it) does.
    EXPECT_NEAR(firstFrameSeconds, 0.0, 0.002);
}

// Paused and playing, a seek shows the frame whose span holds the target (one frame of slack),
// and reports a time within a frame of the target; the pipeline decodes up to the target from a
// key frame far before it.
TEST_F(MediaVideoPlayerTest, SeeksLandOnTheTargetFrameAndReportItsTime)
{
    const double targets[] = {1.0, 5.5, 8.3, 2.2, 0.5, 9.9, 3.017};
    for (const bool playing : {false, true}) {
        if (playing) {
            player->play();
        }
        for (const double target : targets) {
            SCOPED_TRACE(testing::Message() << (playing ? "playing" : "paused") << ", seek to " << target);
            const SeekLanding landing = seekAndWatch(target);
            EXPECT_EQ(landing.answer, true);
            EXPECT_NEAR(landing.landedFrame, frameAt(target), 1);
            EXPECT_NEAR(landing.landedPosition, target, kNumberedFrameSeconds);
            // The time reported is the time of the frame on screen.
            EXPECT_NEAR(landing.landedPosition, timeOfFrame(landing.landedFrame), 0.002);
        }
    }
}

// In an MP4 file the frames' presentation times run a reordering delay ahead of the seek clock;
// the player takes it off, so the first frame is at 0 and seeks land as on the stream.
TEST_F(MediaVideoPlayerTest, ALocalFileStartsAtZeroAndSeeksLandOnTheTargetFrame)
{
    player = std::make_unique<MediaVideoPlayer>();
    ASSERT_EQ(testing_support::runTask(player->open(QUrl::fromLocalFile(localFile())), 40000), true);
    EXPECT_EQ(shownFrame(), 0);
    EXPECT_NEAR(player->position(), 0.0, 0.002);
    firstFrameSeconds = 0.0;
    for (const double target : {1.0, 8.3, 3.017, 0.5}) {
        SCOPED_TRACE(testing::Message() << "seek to " << target);
        const SeekLanding landing = seekAndWatch(target);
        EXPECT_EQ(landing.answer, true);
        EXPECT_NEAR(landing.landedFrame, frameAt(target), 1);
        EXPECT_NEAR(landing.landedPosition, timeOfFrame(landing.landedFrame), 0.002);
    }
}

TEST_F(MediaVideoPlayerTest, ASeekBackDuringPlayReportsTheTargetOnEveryNoticeUntilItLands)
{
    playTo(3.0);
    const SeekLanding landing = seekAndWatch(0.5);
    EXPECT_EQ(landing.answer, true);
    ASSERT_FALSE(landing.positionsWhileSeeking.isEmpty());
    for (const double position : landing.positionsWhileSeeking) {
        EXPECT_DOUBLE_EQ(position, 0.5);
    }
    EXPECT_NEAR(landing.landedFrame, frameAt(0.5), 1);
    EXPECT_NEAR(landing.landedPosition, 0.5, kNumberedFrameSeconds);
}

// A scrub: 60 requests 16 ms apart while playing. One seek is out at a time: a newer request cuts
// the seek in flight short once it showed its key frame, or waits for that, so fewer seeks go to
// the pipeline than were asked for; a request that a later one found still in flight is
// answered false (a seek that landed before the next request is answered true), the last one
// true, and its frame ends on screen.
TEST_F(MediaVideoPlayerTest, RapidSeeksKeepOneInFlightAndEndOnTheLast)
{
    player->play();
    constexpr int kRequests = 60;
    QList<std::shared_ptr<SeekLanding>> landings;
    // Whether a seek was still in flight or waiting when request i + 1 was made.
    QList<bool> seekingAtNextRequest;
    std::vector<QCoro::Task<void>> tasks;
    QTimer scrub;
    scrub.setInterval(16);
    QObject::connect(&scrub, &QTimer::timeout, &scrub, [&] {
        const double target = 1.0 + 0.13 * landings.size();
        if (!landings.isEmpty()) {
            seekingAtNextRequest.append(player->isSeeking());
        }
        landings.append(std::make_shared<SeekLanding>());
        tasks.push_back(awaitSeek(player.get(), target, landings.last()));
        if (landings.size() == kRequests) {
            scrub.stop();
        }
    });
    scrub.start();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            return landings.size() == kRequests
                   && std::all_of(landings.begin(), landings.end(), [](const auto& l) { return l->answer.has_value(); });
        },
        30000));
    const double last = 1.0 + 0.13 * (kRequests - 1);
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(landings[i]->answer, i == kRequests - 1 || !seekingAtNextRequest[i]) << "request " << i;
    }
    EXPECT_LT(player->pipelineSeekCount(), kRequests);
    player->pause();
    // Paused right after landing: the frame on screen is the last target's or a few after it.
    EXPECT_GE(shownFrame(), frameAt(last) - 1);
    EXPECT_LE(shownFrame(), frameAt(last) + 15);
}

// While playing, a request for the target whose seek is in flight joins that seek: one seek goes
// to the pipeline (a second would land and then jump back to the same frame), the earlier request
// answers false and the latest true.
TEST_F(MediaVideoPlayerTest, ARequestForTheTargetInFlightJoinsItsSeek)
{
    playTo(1.0);
    const int seeksBefore = player->pipelineSeekCount();
    auto earlier = std::make_shared<SeekLanding>();
    auto latest = std::make_shared<SeekLanding>();
    auto earlierTask = awaitSeek(player.get(), 6.0, earlier);
    auto latestTask = awaitSeek(player.get(), 6.0, latest);
    ASSERT_TRUE(testing_support::waitUntil([&] { return earlier->answer && latest->answer; }, 20000));
    player->pause();
    EXPECT_EQ(earlier->answer, false);
    EXPECT_EQ(latest->answer, true);
    EXPECT_EQ(player->pipelineSeekCount() - seeksBefore, 1);
    EXPECT_GE(shownFrame(), frameAt(6.0) - 1);
    EXPECT_LE(shownFrame(), frameAt(6.0) + 15);
}

// Rates 2 and 4, set before playing and while playing: the pipeline plays the frames on screen at
// that rate, forward from where the film was, never back. How many film seconds that makes per
// wall second is the benchmark's (BM_PlayerRateTwo, BM_PlayerRateFour): a test on a busy machine
// cannot tell.
TEST_F(MediaVideoPlayerTest, RatesTwoAndFourPlayOnFromWhereTheFilmWasAtThatRate)
{
    QList<double> positions;
    QObject watcher;
    QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
        if (!player->isSeeking()) {
            positions.append(player->position());
        }
    });
    // Every notice since `from` at most a frame before it and before the notice ahead of it (a
    // flush for the new rate may land on the frame before the one on screen).
    const auto neverBack = [&](double from) {
        constexpr double kSlack = kNumberedFrameSeconds + 0.002;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            EXPECT_GE(positions[i], from - kSlack) << "notice " << i;
            if (i > 0) {
                EXPECT_GE(positions[i], positions[i - 1] - kSlack) << "notice " << i;
            }
        }
    };
    for (const double rate : {2.0, 4.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << " set while paused");
        ASSERT_EQ(testing_support::runTask(player->seek(0.0), 60000), true);
        player->setRate(rate);
        EXPECT_DOUBLE_EQ(player->rate(), rate);
        positions.clear();
        player->play();
        ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= 1.0; }, 60000));
        player->pause();
        EXPECT_DOUBLE_EQ(player->shownPlaybackRate(), rate);
        neverBack(0.0);
    }

    SCOPED_TRACE("rate changed while playing");
    ASSERT_EQ(testing_support::runTask(player->seek(0.0), 60000), true);
    player->setRate(1.0);
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= 0.5; }, 60000));
    EXPECT_DOUBLE_EQ(player->shownPlaybackRate(), 1.0);
    const double changedAt = player->position();
    positions.clear();
    player->setRate(4.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->shownPlaybackRate() == 4.0; }, 60000));
    const double fastFrom = player->position();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= fastFrom + 1.0; }, 60000));
    player->pause();
    EXPECT_DOUBLE_EQ(player->shownPlaybackRate(), 4.0);
    EXPECT_DOUBLE_EQ(player->rate(), 4.0);
    neverBack(changedAt);
}

// While playing, notices come at least every 40 ms, and each reports the time of the frame on
// screen at that moment.
TEST_F(MediaVideoPlayerTest, NoticesComeEveryFortyMillisecondsAndReportTheFrameOnScreen)
{
    struct Notice {
        qint64 wallMs;
        double position;
        QImage frame;
    };
    QElapsedTimer wall;
    QList<Notice> notices;
    QObject watcher;
    QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
        notices.append({wall.elapsed(), player->position(), player->currentFrame()});
    });
    wall.start();
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= 2.0; }, 20000));
    player->pause();
    ASSERT_GT(notices.size(), 40);
    std::vector<qint64> gaps;
    for (qsizetype i = 1; i < notices.size(); ++i) {
        gaps.push_back(notices[i].wallMs - notices[i - 1].wallMs);
        EXPECT_NEAR(notices[i].position, timeOfFrame(numbered_video::frameNumberOf(notices[i].frame)), 0.002)
            << "notice " << i;
    }
    // The pace, not the slowest moment: on a busy machine the event loop itself runs late now and
    // then, which the benchmarks report as stalls.
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LE(gaps[gaps.size() / 2], 40 + 5);
    EXPECT_LE(gaps[gaps.size() * 9 / 10], 40 + 25);
}

TEST_F(MediaVideoPlayerTest, TheEndPausesOnTheLastFrameAndPlayStartsAgain)
{
    ASSERT_EQ(testing_support::runTask(player->seek(23.5), 20000), true);
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->isAtEnd(); }, 20000));
    EXPECT_FALSE(player->isPlaying());
    // The segments end at the playlist's duration on their own clock, which the reordering delay
    // (two frames in this film) puts ahead of the file's: its last two frames fall past the end.
    // A seek to the end shows that last frame again.
    const int lastFrame = frameAt(player->duration() - 0.001) - 2;
    EXPECT_NEAR(shownFrame(), lastFrame, 1);
    const int shownAtTheEnd = shownFrame();
    EXPECT_NEAR(player->position(), timeOfFrame(shownFrame()), 0.002);
    // A seek from the end works on the stopped pipeline.
    const SeekLanding landing = seekAndWatch(4.0);
    EXPECT_EQ(landing.answer, true);
    EXPECT_NEAR(landing.landedFrame, frameAt(4.0), 1);
    EXPECT_FALSE(player->isAtEnd());
    const SeekLanding toTheEnd = seekAndWatch(player->duration());
    EXPECT_EQ(toTheEnd.answer, true);
    EXPECT_EQ(toTheEnd.landedFrame, shownAtTheEnd);
}

TEST_F(MediaVideoPlayerTest, LoopingGoesOnFromTheStart)
{
    player->setLooping(true);
    ASSERT_EQ(testing_support::runTask(player->seek(23.5), 20000), true);
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() < 1.0 && !player->isSeeking(); }, 20000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->position() >= 1.2; }, 20000));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isAtEnd());
}

TEST_F(MediaVideoPlayerTest, AnExpiredTokenFailsOpen)
{
    const QUrl address = video_testing::playbackAddress(*s_backend, *s_video);
    const QDateTime issued = sharedClock().now();
    sharedClock().setNow(issued.addSecs(7 * 60 * 60));
    MediaVideoPlayer late;
    const std::optional<bool> opened = testing_support::runTask(late.open(address), 40000);
    sharedClock().setNow(issued);
    EXPECT_EQ(opened, false);
    EXPECT_EQ(late.status(), platform::VideoPlayer::Status::Failed);
    EXPECT_FALSE(late.errorText().isEmpty());
    EXPECT_EQ(late.duration(), 0.0);
    EXPECT_TRUE(late.currentFrame().isNull());
}

// Deleting a player whose seek is still waiting answers the waiter "no" instead of leaving it.
TEST_F(MediaVideoPlayerTest, DeletingThePlayerAnswersAWaitingSeek)
{
    auto landing = std::make_shared<SeekLanding>();
    auto waiting = awaitSeek(player.get(), 7.0, landing);
    player.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return landing->answer.has_value(); }));
    EXPECT_EQ(landing->answer, false);
}

} // namespace

// A drawing on the film pauses it from the notice of the frame that reached it, seeks back to the
// drawing's frame and plays on a moment later, and a hold changes the rate while playing: on film
// cut into many segments, the stream must survive that again and again.
TEST_F(MediaVideoPlayerTest, PausingFromANoticeSeekingBackAndChangingRateKeepTheStreamAlive)
{
    const QString clip = s_dir->filePath(u"segmented.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 40, u"640x360"_s), std::nullopt);
    const video_testing::PublishedVideo segmented = video_testing::publishVideo(*s_backend, clip);
    MediaVideoPlayer film;
    ASSERT_EQ(testing_support::runTask(film.open(video_testing::playbackAddress(*s_backend, segmented)), 40000), true);
    const auto waitMs = [](int ms) {
        QElapsedTimer wall;
        wall.start();
        testing_support::waitUntil([&] { return wall.elapsed() >= ms; }, ms + 1000);
    };
    std::optional<double> pauseAt;
    int pauses = 0;
    QObject watcher;
    QObject::connect(&film, &platform::VideoPlayer::tick, &watcher, [&] {
        if (pauseAt && film.isPlaying() && !film.isSeeking() && film.position() >= *pauseAt) {
            pauseAt.reset();
            ++pauses;
            film.pause();
            auto seeking = film.seek(std::max(0.0, film.position() - 0.1));
        }
    });
    for (const double rate : {1.0, 4.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        ASSERT_EQ(testing_support::runTask(film.seek(0.0), 20000), true);
        film.setRate(rate);
        film.play();
        for (int i = 0; i < 8 && film.position() < 30.0; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << i << " at " << film.position());
            const int before = pauses;
            pauseAt = film.position() + 0.5 * rate;
            ASSERT_TRUE(testing_support::waitUntil([&] { return pauses > before; }, 10000))
                << "stalled at " << film.position() << " " << film.errorText().toStdString();
            waitMs(300);
            ASSERT_TRUE(film.errorText().isEmpty()) << film.errorText().toStdString();
            film.play();
            waitMs(300);
            film.setRate(rate == 1.0 ? 4.0 : 1.0);
            waitMs(300);
            film.setRate(rate);
            ASSERT_TRUE(film.errorText().isEmpty()) << film.errorText().toStdString();
        }
        film.pause();
    }
}

namespace {

// Local films whose frames show their numbers, made once for the suite: 16 s at 30 frames a
// second with a key frame every second (as a file, packaged for HLS in 2 s segments, and
// published through the video service of a backend on a free port), and 34 s with a single key
// frame.
class MediaVideoPlayerScrubTest : public ::testing::Test {
protected:
    static constexpr int kFps = 30;

    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        const auto keyed = video_testing::runFfmpeg(numbered_video::ffmpegArguments(keyedFile(), 16, u"320x180"_s, kFps, 1.0));
        ASSERT_EQ(keyed, std::nullopt);
        const auto sparse = video_testing::runFfmpeg(numbered_video::ffmpegArguments(sparseFile(), 34, u"320x180"_s, kFps, 0));
        ASSERT_EQ(sparse, std::nullopt);
        const auto packaged = video_testing::runFfmpeg(
            {u"-i"_s, keyedFile(), u"-c"_s, u"copy"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, u"2"_s, u"-hls_playlist_type"_s,
             u"vod"_s, u"-hls_segment_filename"_s, s_dir->filePath(u"segment_%03d.ts"_s), s_dir->filePath(u"full.m3u8"_s)});
        ASSERT_EQ(packaged, std::nullopt);
        s_backend = new video_testing::VideoBackend(s_dir->filePath(u"backend"_s), &backendClock());
        s_published = new video_testing::PublishedVideo(video_testing::publishVideo(*s_backend, keyedFile()));
    }

    static void TearDownTestSuite()
    {
        delete s_published;
        delete s_backend;
        delete s_dir;
        s_published = nullptr;
        s_backend = nullptr;
        s_dir = nullptr;
    }

    // Work the backend started may still read the clock after it is gone.
    static platform::FakeClock& backendClock()
    {
        static platform::FakeClock clock{QDateTime::currentDateTime()};
        return clock;
    }

    static QString keyedFile() { return s_dir->filePath(u"keyed.mp4"_s); }
    static QString sparseFile() { return s_dir->filePath(u"sparse.mp4"_s); }

    // Opens `address` in a new player; false when it did not open.
    bool openPlayer(const QUrl& address)
    {
        player = std::make_unique<MediaVideoPlayer>();
        return testing_support::runTask(player->open(address), 40000) == true;
    }

    int shownFrame() const { return numbered_video::frameNumberOf(player->currentFrame()); }
    static int frameAt(double seconds) { return static_cast<int>(std::floor(seconds * kFps + 1e-6)); }

    static QTemporaryDir* s_dir;
    static video_testing::VideoBackend* s_backend;
    static video_testing::PublishedVideo* s_published;
    std::unique_ptr<MediaVideoPlayer> player;
};

QTemporaryDir* MediaVideoPlayerScrubTest::s_dir = nullptr;
video_testing::VideoBackend* MediaVideoPlayerScrubTest::s_backend = nullptr;
video_testing::PublishedVideo* MediaVideoPlayerScrubTest::s_published = nullptr;

// A drag across 10 s of film, a request every 16 ms: while the requests come faster than exact
// seeks land, pictures show on the way (key frames and frames on the way to a target; the player
// still seeking, its position the latest target); the last request ends on its exact frame,
// answered true, and the requests that a later one replaced while seeking are answered false.
// Paused and playing.
TEST_F(MediaVideoPlayerScrubTest, ADragShowsPicturesOnTheWayAndEndsOnTheExactFrameOfTheLastRequest)
{
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        ASSERT_TRUE(openPlayer(QUrl::fromLocalFile(keyedFile()))) << player->errorText().toStdString();
        if (playing) {
            player->play();
        }
        constexpr int kRequests = 60;
        const auto targetOf = [](int i) { return 2.0 + 10.0 * i / (kRequests - 1) + 0.01; };
        QList<std::shared_ptr<SeekLanding>> landings;
        QList<bool> seekingAtNextRequest;
        std::vector<QCoro::Task<void>> tasks;
        // Frame numbers on screen while seeking, with how many requests had been made when each
        // showed, and whether each notice reported the latest target.
        QList<int> picturesWhileSeeking;
        QList<int> requestsAtPicture;
        bool positionsAreTargets = true;
        QObject watcher;
        QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
            if (player->isSeeking() && !landings.isEmpty()) {
                positionsAreTargets = positionsAreTargets
                                      && player->position() == std::llround(targetOf(int(landings.size()) - 1) * 1e6) / 1e6;
                const int shown = shownFrame();
                if (picturesWhileSeeking.isEmpty() || picturesWhileSeeking.last() != shown) {
                    picturesWhileSeeking.append(shown);
                    requestsAtPicture.append(int(landings.size()));
                }
            }
        });
        QTimer drag;
        drag.setInterval(16);
        QObject::connect(&drag, &QTimer::timeout, &drag, [&] {
            if (!landings.isEmpty()) {
                seekingAtNextRequest.append(player->isSeeking());
            }
            landings.append(std::make_shared<SeekLanding>());
            tasks.push_back(awaitSeek(player.get(), targetOf(int(landings.size()) - 1), landings.last()));
            if (landings.size() == kRequests) {
                drag.stop();
            }
        });
        drag.start();
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                return landings.size() == kRequests
                       && std::all_of(landings.begin(), landings.end(), [](const auto& l) { return l->answer.has_value(); });
            },
            30000));
        for (int i = 0; i < kRequests; ++i) {
            EXPECT_EQ(landings[i]->answer, i == kRequests - 1 || !seekingAtNextRequest[i]) << "request " << i;
        }
        EXPECT_FALSE(player->isSeeking());
        EXPECT_TRUE(positionsAreTargets);
        // Pictures came on the way, not only at the end, each on the way to a target asked for by
        // then: from the key frame before it (one a second) to its exact frame (while playing, a
        // few frames on from it). Never a frame of a target not asked for yet, nor one past a
        // target left over from before a seek.
        EXPECT_GE(picturesWhileSeeking.size(), 3) << picturesWhileSeeking.size();
        const auto isOnTheWay = [&](int picture, int requests) {
            for (int i = 0; i < requests; ++i) {
                const int target = frameAt(targetOf(i));
                if (picture >= target / kFps * kFps && picture <= target + (playing ? 15 : 0)) {
                    return true;
                }
            }
            return false;
        };
        for (qsizetype i = 0; i < picturesWhileSeeking.size(); ++i) {
            const int picture = picturesWhileSeeking[i];
            // Before the drag's first target: the picture from before the drag.
            const bool beforeDrag = picture < frameAt(targetOf(0));
            EXPECT_TRUE(isOnTheWay(picture, requestsAtPicture[i]) || beforeDrag) << "picture " << picture;
        }
        const int lastFrame = frameAt(targetOf(kRequests - 1));
        if (playing) {
            player->pause();
            EXPECT_GE(shownFrame(), lastFrame);
            EXPECT_LE(shownFrame(), lastFrame + 15);
        } else {
            EXPECT_EQ(shownFrame(), lastFrame);
            EXPECT_NEAR(player->position(), lastFrame / double(kFps), 0.002);
        }
    }
}

// A film with no key frame for 30 s: the exact frame comes late, but it is the right one. On the
// way the film moves: after the key frame, frames the decoder passes on its way to the target
// show, in order, each before the target (and never reported as it).
TEST_F(MediaVideoPlayerScrubTest, ASeekFarFromAnyKeyFrameShowsTheWayAndLandsLateOnTheExactFrame)
{
    ASSERT_TRUE(openPlayer(QUrl::fromLocalFile(sparseFile()))) << player->errorText().toStdString();
    for (const double target : {31.0, 12.345}) {
        SCOPED_TRACE(testing::Message() << "seek to " << target);
        // The pictures shown while seeking, after the one on screen when the seek was asked for.
        QList<int> picturesOnTheWay;
        const int before = shownFrame();
        bool positionsAreTarget = true;
        QObject watcher;
        QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
            if (!player->isSeeking()) {
                return;
            }
            positionsAreTarget = positionsAreTarget && player->position() == target;
            const int shown = shownFrame();
            if (picturesOnTheWay.isEmpty() ? shown != before : picturesOnTheWay.last() != shown) {
                picturesOnTheWay.append(shown);
            }
        });
        EXPECT_EQ(testing_support::runTask(player->seek(target), 30000), true);
        EXPECT_EQ(shownFrame(), frameAt(target));
        EXPECT_TRUE(positionsAreTarget);
        if (target > 30.0) {
            // 930 frames from the film's only key frame: the way there shows more than that frame.
            EXPECT_TRUE(std::any_of(picturesOnTheWay.begin(), picturesOnTheWay.end(),
                                    [&](int picture) { return picture > 0 && picture < frameAt(target); }))
                << picturesOnTheWay.size();
            EXPECT_TRUE(std::is_sorted(picturesOnTheWay.begin(), picturesOnTheWay.end()));
        }
        for (const int picture : picturesOnTheWay) {
            EXPECT_LT(picture, frameAt(target)) << "picture " << picture;
        }
    }
}

// Two requests in a row for targets in different groups of pictures. While the picture on screen
// is recent, the second cuts the first short at once: nothing of the first target's group shows.
// When the screen is due a picture, the second waits for the first one's key frame, which shows.
// Either way the second ends on its exact frame and the first is answered false.
TEST_F(MediaVideoPlayerScrubTest, ANewerRequestCutsTheSeekInFlightAtOnceUnlessThePictureOnScreenIsDue)
{
    constexpr double kFirst = 5.5;
    constexpr double kSecond = 11.5;
    const auto inFirstGroup = [](int frame) { return frame >= 5 * kFps && frame <= frameAt(kFirst); };
    const struct {
        const char* name;
        int restMs; // between the last landing and the two requests
        bool firstGroupShows;
    } cases[] = {{"picture recent", 0, false}, {"picture due", 3 * MediaVideoPlayer::kPictureDueMs, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openPlayer(QUrl::fromLocalFile(keyedFile()))) << player->errorText().toStdString();
        auto first = std::make_shared<SeekLanding>();
        auto second = std::make_shared<SeekLanding>();
        std::vector<QCoro::Task<void>> tasks;
        const auto requestBoth = [&] {
            tasks.push_back(awaitSeek(player.get(), kFirst, first));
            tasks.push_back(awaitSeek(player.get(), kSecond, second));
        };
        QList<int> picturesWhileSeeking;
        bool landedAtTwo = false;
        QObject watcher;
        QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
            if (player->isSeeking()) {
                picturesWhileSeeking.append(shownFrame());
            } else if (!landedAtTwo && shownFrame() == frameAt(2.0)) {
                landedAtTwo = true;
                if (c.restMs == 0) {
                    // Right as the landed frame shows.
                    requestBoth();
                }
            }
        });
        tasks.push_back(awaitSeek(player.get(), 2.0, std::make_shared<SeekLanding>()));
        ASSERT_TRUE(testing_support::waitUntil([&] { return landedAtTwo; }, 20000));
        if (c.restMs > 0) {
            QElapsedTimer rest;
            rest.start();
            testing_support::waitUntil([&] { return rest.elapsed() >= c.restMs; }, c.restMs + 1000);
            requestBoth();
        }
        ASSERT_TRUE(testing_support::waitUntil([&] { return first->answer && second->answer; }, 20000));
        EXPECT_EQ(first->answer, false);
        EXPECT_EQ(second->answer, true);
        EXPECT_EQ(shownFrame(), frameAt(kSecond));
        EXPECT_EQ(std::any_of(picturesWhileSeeking.begin(), picturesWhileSeeking.end(), inFirstGroup), c.firstGroupShows)
            << picturesWhileSeeking.size();
    }
}

// The service's segments keep the film's reordering delay (two frames), so the last frames of
// each 2 s segment lie past the time where the playlist begins the next one. Paused, a seek to one
// of them, alone or as the last request of a drag, still lands on its exact frame and is answered
// true; so do the frames around them.
TEST_F(MediaVideoPlayerScrubTest, SeeksToTheLastFramesOfASegmentLandOnTheirExactFrame)
{
    ASSERT_TRUE(s_published && !s_published->playbackId.isEmpty());
    ASSERT_TRUE(openPlayer(video_testing::playbackAddress(*s_backend, *s_published))) << player->errorText().toStdString();
    const struct {
        int frame;
        double intoFrame; // how far into the frame the target lies, in frames
        int dragRequests; // requests 16 ms apart walking up to the target; 1: a seek alone
    } cases[] = {
        {59, 0.0, 1},  {59, 0.5, 1},  {58, 0.5, 1}, {60, 0.0, 1}, {61, 0.5, 1},
        {119, 0.0, 1}, {118, 0.0, 1}, {239, 0.5, 1}, {179, 0.5, 12}, {299, 0.0, 12},
    };
    for (const auto& c : cases) {
        const double target = (c.frame + c.intoFrame) / kFps;
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", seek to " << target << ", " << c.dragRequests
                                        << " requests");
        QList<std::shared_ptr<SeekLanding>> landings;
        std::vector<QCoro::Task<void>> tasks;
        QTimer drag;
        drag.setInterval(16);
        const auto request = [&] {
            const int stepsLeft = c.dragRequests - 1 - int(landings.size());
            landings.append(std::make_shared<SeekLanding>());
            tasks.push_back(awaitSeek(player.get(), target - 0.2 * stepsLeft, landings.last()));
            if (landings.size() == c.dragRequests) {
                drag.stop();
            }
        };
        QObject::connect(&drag, &QTimer::timeout, &drag, request);
        if (c.dragRequests > 1) {
            drag.start();
        }
        request();
        // Up to the player's give-up time and a little more: a seek that never finds its frame is
        // answered false then.
        ASSERT_TRUE(testing_support::waitUntil([&] { return landings.size() == c.dragRequests && landings.last()->answer; },
                                               MediaVideoPlayer::kSeekGiveUpMs + 5000));
        EXPECT_EQ(landings.last()->answer, true);
        EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Ready) << player->errorText().toStdString();
        EXPECT_EQ(shownFrame(), c.frame);
        EXPECT_NEAR(player->position(), double(c.frame) / kFps, 0.002);
        if (player->status() != platform::VideoPlayer::Status::Ready) {
            ASSERT_TRUE(openPlayer(video_testing::playbackAddress(*s_backend, *s_published)));
        }
    }
}

// A film played to its end, started again from there and paused at once or a moment later: the
// player stays ready on a frame it played (not taken for a stream cut short), and playing again
// reaches the end. A file of its own and the same film published as segments.
TEST_F(MediaVideoPlayerScrubTest, PausingAfterPlayingAgainFromTheEndKeepsTheFilmPlayable)
{
    const QString film = s_dir->filePath(u"three_seconds.mp4"_s);
    ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 3, u"320x180"_s, kFps, 1.0)), std::nullopt);
    const auto waitMs = [](int ms) {
        QElapsedTimer wall;
        wall.start();
        testing_support::waitUntil([&] { return wall.elapsed() >= ms; }, ms + 1000);
    };
    const auto playToTheEnd = [&] {
        player->play();
        return testing_support::waitUntil([&] { return player->isAtEnd() || player->hasError(); }, 30000)
               && !player->hasError();
    };
    const struct {
        bool published;
        int pauseAfterMs;
    } cases[] = {{false, 0}, {false, 30}, {false, 400}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.published ? "published" : "local file") << ", paused " << c.pauseAfterMs
                                        << " ms after playing again");
        ASSERT_TRUE(openPlayer(c.published ? video_testing::playbackAddress(*s_backend, *s_published)
                                           : QUrl::fromLocalFile(film)))
            << player->errorText().toStdString();
        const double duration = player->duration();
        ASSERT_EQ(testing_support::runTask(player->seek(duration - 1.0), 20000), true);
        ASSERT_TRUE(playToTheEnd()) << player->errorText().toStdString();
        const double endPosition = player->position();

        QElapsedTimer sincePlay;
        sincePlay.start();
        player->play();
        waitMs(c.pauseAfterMs);
        player->pause();
        // Long enough for anything the pipeline still had to say about the restart.
        waitMs(1500);
        EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Ready) << player->errorText().toStdString();
        EXPECT_TRUE(player->errorText().isEmpty()) << player->errorText().toStdString();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->isAtEnd());
        ASSERT_TRUE(testing_support::waitUntil([&] { return !player->isSeeking(); }, 20000));
        // Paused on a frame of the restart: from the start, no further than it could have played.
        EXPECT_LT(player->position(), endPosition - 1.5);
        EXPECT_LE(player->position(), (sincePlay.elapsed() + 100) / 1000.0);
        EXPECT_NEAR(player->position(), double(shownFrame()) / kFps, 0.002);
        const int pausedFrame = shownFrame();
        waitMs(300);
        EXPECT_EQ(shownFrame(), pausedFrame);

        ASSERT_TRUE(playToTheEnd()) << player->errorText().toStdString();
        EXPECT_NEAR(player->position(), endPosition, 0.002);
    }
}

// A pause holds when the pipeline goes back to playing on its own after the pause took effect (as
// GStreamer's return to playing after a flushing seek did on a busy machine, a pause that came
// while a film played again from its end): the picture and position stay on the paused frame, and
// playing again goes on from there.
TEST_F(MediaVideoPlayerScrubTest, APauseHoldsWhenThePipelineGoesBackToPlayingOnItsOwn)
{
    ASSERT_TRUE(openPlayer(QUrl::fromLocalFile(keyedFile()))) << player->errorText().toStdString();
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return shownFrame() >= 10 || player->hasError(); }, 20000));
    player->pause();
    // Every frame the pipeline hands out from now on, and those it played past the pause. Frames
    // played before the pause took effect come first; the picture holds from the last of them.
    QList<int> framesAfterPause;
    int playedPastPause = 0;
    int pausedFrame = -1;
    double pausedPosition = -1.0;
    QObject watcher;
    QObject::connect(player->pipeline(), &GstPlaybackPipeline::frameReady, &watcher,
                     [&](const GstPlaybackPipeline::Frame& frame) {
                         framesAfterPause.append(numbered_video::frameNumberOf(frame.image));
                         if (frame.pastPause && playedPastPause++ == 0) {
                             // The player took the frame before this call (it connected first).
                             pausedFrame = shownFrame();
                             pausedPosition = player->position();
                         }
                     });
    player->pipeline()->playUnasked();
    ASSERT_TRUE(testing_support::waitUntil([&] { return playedPastPause > 0; }, 20000)) << framesAfterPause.size();
    // Long enough for a pipeline left playing to show several frames.
    QElapsedTimer watching;
    watching.start();
    testing_support::waitUntil([&] { return watching.elapsed() >= 600; }, 2000);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(shownFrame(), pausedFrame) << framesAfterPause.size() << " frames came after the pause";
    EXPECT_EQ(player->position(), pausedPosition);

    int firstNewFrame = -1;
    QObject::connect(player.get(), &platform::VideoPlayer::tick, &watcher, [&] {
        if (firstNewFrame < 0 && shownFrame() != pausedFrame) {
            firstNewFrame = shownFrame();
        }
    });
    player->play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return firstNewFrame >= 0 || player->hasError(); }, 20000));
    // The next frame, or one of the few a late sink drops after a seek.
    EXPECT_GT(firstNewFrame, pausedFrame);
    EXPECT_LE(firstNewFrame, pausedFrame + 8);
    player->pause();
}

// A playlist cut off in the middle of a segment's entry (no end tag): the player either refuses it
// with a reason or plays what is there; a seek past its segments never hangs and never reports the
// frame of another time as the target's.
TEST_F(MediaVideoPlayerScrubTest, APlaylistCutOffMidSegmentNeverHangsNorReportsAWrongFrame)
{
    QFile full(s_dir->filePath(u"full.m3u8"_s));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray text = full.readAll();
    // Cut inside the fourth segment's entry: three whole segments (6 s) are left.
    const qsizetype fourth = text.indexOf("segment_003.ts");
    ASSERT_GT(fourth, 0);
    QFile cut(s_dir->filePath(u"cut.m3u8"_s));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(text.left(fourth + 4));
    cut.close();

    if (!openPlayer(QUrl::fromLocalFile(cut.fileName()))) {
        EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Failed);
        EXPECT_FALSE(player->errorText().isEmpty());
        return;
    }
    for (const double target : {3.5, 11.0}) {
        SCOPED_TRACE(testing::Message() << "seek to " << target);
        const std::optional<bool> answer = testing_support::runTask(player->seek(target), 40000);
        ASSERT_TRUE(answer.has_value());
        if (*answer) {
            EXPECT_EQ(shownFrame(), frameAt(target));
        } else {
            EXPECT_TRUE(player->hasError() || shownFrame() != frameAt(target));
        }
    }
}

} // namespace

// A segment asked for after the playback token expired answers 403: the player fails with a reason
// instead of hanging or showing another time's frame.
TEST_F(MediaVideoPlayerTest, ASegmentRefusedAfterTheTokenExpiredFailsThePlayer)
{
    const QDateTime issued = sharedClock().now();
    sharedClock().setNow(issued.addSecs(7 * 60 * 60));
    const std::optional<bool> answer = testing_support::runTask(player->seek(20.0), 40000);
    sharedClock().setNow(issued);
    ASSERT_TRUE(answer.has_value());
    if (*answer) {
        // The segment was fetched before the token expired: its frame is right.
        EXPECT_NEAR(shownFrame(), frameAt(20.0), 1);
    } else {
        EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Failed);
        EXPECT_FALSE(player->errorText().isEmpty());
    }
}

namespace {

// Players released one after the other, as a long tape releases them, give back everything their
// pipelines held.
class MediaVideoPlayerReleaseTest : public MediaVideoPlayerTest {
protected:
    static int threadCount()
    {
        return static_cast<int>(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

    // An open player on the film, playing past its first half second; null (and a failure) when it
    // did not get there.
    static std::unique_ptr<MediaVideoPlayer> playingPlayer()
    {
        auto made = std::make_unique<MediaVideoPlayer>();
        const QUrl address = video_testing::playbackAddress(*s_backend, *s_video);
        const std::optional<bool> opened = testing_support::runTask(made->open(address), 40000);
        EXPECT_EQ(opened, true) << made->errorText().toStdString();
        if (opened != true) {
            return nullptr;
        }
        made->play();
        const bool played = testing_support::waitUntil([&] { return made->position() >= 0.5; }, 20000);
        EXPECT_TRUE(played);
        return played ? std::move(made) : nullptr;
    }

    // The pipelines of released players are gone, and the pool threads that took them down idle.
    static bool pipelinesDownTo(int alive)
    {
        const bool down = testing_support::waitUntil([alive] { return GstPlaybackPipeline::pipelinesAlive() <= alive; }, 20000);
        QThreadPool::globalInstance()->waitForDone(20000);
        return down;
    }
};

TEST_F(MediaVideoPlayerReleaseTest, PlayersReleasedWhilePlayingTogetherLeaveNoPipelineBehind)
{
    const int before = GstPlaybackPipeline::pipelinesAlive();
    std::vector<std::unique_ptr<MediaVideoPlayer>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(playingPlayer());
        ASSERT_NE(players.back(), nullptr);
    }
    EXPECT_EQ(GstPlaybackPipeline::pipelinesAlive(), before + 3);
    players.clear();
    EXPECT_TRUE(pipelinesDownTo(before)) << GstPlaybackPipeline::pipelinesAlive() - before << " still alive";
}

TEST_F(MediaVideoPlayerReleaseTest, PlayersOpenedAndReleasedOneAfterTheOtherKeepTheThreadCount)
{
    const int before = GstPlaybackPipeline::pipelinesAlive();
    // The first player released lets the media system start its shared threads.
    ASSERT_NE(playingPlayer(), nullptr);
    ASSERT_TRUE(pipelinesDownTo(before));
    const int threads = threadCount();
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(playingPlayer(), nullptr);
        ASSERT_TRUE(pipelinesDownTo(before));
    }
    // The backend's own workers may come and go by one or two.
    EXPECT_LE(threadCount(), threads + 2);
}

} // namespace
