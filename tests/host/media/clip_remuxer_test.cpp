#include <host/media/clip_remuxer.h>

#include <tests/host/support/media_fixtures.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using host_testing::MediaFixtures;
using host_testing::MediaInspector;

namespace {

constexpr double kFrame = 1.0 / 30;

// One 10 s clip at 30 frames per second with a key frame every second and sound, shared by the
// tests of this file.
class ClipRemuxerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_source = s_folder->filePath(u"numbered.mp4"_s);
        const auto failed = MediaFixtures::makeNumberedClip(s_source, 10, 30, 30);
        ASSERT_FALSE(failed.has_value()) << failed->toStdString();
        s_sourceFrames = MediaInspector::numberedFrames(s_source);
        ASSERT_EQ(s_sourceFrames.size(), 300u);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    QString cut(qint64 startMs, qint64 endMs, QString* error = nullptr)
    {
        const QString output = m_out.filePath(u"clip_%1.mp4"_s.arg(++m_count));
        QFile(output).open(QIODevice::WriteOnly);
        const auto done = host::ClipRemuxer::remux(s_source, startMs, endMs, output, nullptr);
        if (error != nullptr) {
            *error = done.error();
        }
        return done ? output : QString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline QString s_source;
    static inline std::vector<host_testing::NumberedFrame> s_sourceFrames;

    // Every frame shown by the clip is the source's frame, decoded to the same picture: a frame
    // decoded without one of its references would differ.
    static void expectSourcePictures(const std::vector<host_testing::NumberedFrame>& frames)
    {
        for (size_t i = 0; i < frames.size(); ++i) {
            const int number = frames[i].number;
            ASSERT_TRUE(number >= 0 && number < 300) << "frame " << i;
            EXPECT_EQ(frames[i].pictureHash, s_sourceFrames[static_cast<size_t>(number)].pictureHash)
                << "frame " << i << " (source frame " << number << ")";
        }
    }
    QTemporaryDir m_out;
    int m_count = 0;
};

TEST_F(ClipRemuxerTest, RangeFromAKeyFrameShowsItsFirstFrameAtZeroAndLastsTheRange)
{
    const QString clip = cut(2000, 5000);
    ASSERT_FALSE(clip.isEmpty());
    const auto frames = MediaInspector::numberedFrames(clip);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().number, 60); // 2.0 s of the source
    EXPECT_NEAR(frames.front().seconds, 0.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(frames.size()), 90, 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].number, 60 + static_cast<int>(i)) << "frame " << i;
    }
    expectSourcePictures(frames);
    const auto facts = MediaInspector::facts(clip);
    EXPECT_NEAR(facts.durationSeconds, 3.0, kFrame + 1e-3);
    ASSERT_EQ(facts.streams.size(), 2u);
    EXPECT_EQ(facts.streams[0].codec, u"h264"_s);
    EXPECT_EQ(facts.streams[1].codec, u"aac"_s);
    // Written for streaming: the movie header comes before the media data.
    EXPECT_LT(facts.topLevelBoxes.indexOf(u"moov"_s), facts.topLevelBoxes.indexOf(u"mdat"_s));
}

TEST_F(ClipRemuxerTest, StartBetweenKeyFramesBeginsAtTheKeyFrameBeforeAndHidesTheExtraFrames)
{
    const QString clip = cut(2500, 5000);
    ASSERT_FALSE(clip.isEmpty());
    const auto shown = MediaInspector::numberedFrames(clip);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().number, 75);
    EXPECT_NEAR(shown.front().seconds, 0.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(shown.size()), 75, 1);
    EXPECT_NEAR(MediaInspector::facts(clip).durationSeconds, 2.5, kFrame + 1e-3);
    expectSourcePictures(shown);
    // The file itself holds the whole group of pictures from the key frame at 2.0 s.
    const auto stored = MediaInspector::numberedFrames(clip, /*ignoreEditList=*/true);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front().number, 60);
    EXPECT_NEAR(static_cast<double>(stored.size()), 90, 1);
}

TEST_F(ClipRemuxerTest, RangesAtTheEdgesOfTheFilm)
{
    struct Case {
        qint64 startMs;
        qint64 endMs;
        int firstFrame;
        double seconds;
    };
    const Case cases[] = {
        {0, 1000, 0, 1.0},        // from the very start
        {-500, 1000, 0, 1.0},     // a start before the film begins at its start
        {9000, 20000, 270, 1.0},  // an end beyond the film ends with the film
        {4966, 5000, 149, kFrame}, // one frame between key frames
        {1000, 4500, 30, 3.5},     // an end between key frames, where later frames are references
        {2233, 4433, 67, 2.2},     // both ends between key frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startMs << ".." << c.endMs);
        const QString clip = cut(c.startMs, c.endMs);
        ASSERT_FALSE(clip.isEmpty());
        const auto frames = MediaInspector::numberedFrames(clip);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().number, c.firstFrame);
        EXPECT_NEAR(static_cast<double>(frames.size()), c.seconds * 30, 1);
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].number, frames[i - 1].number + 1) << "frame " << i;
        }
        EXPECT_NEAR(MediaInspector::facts(clip).durationSeconds, c.seconds, kFrame + 1e-3);
        expectSourcePictures(frames);
    }
}

TEST_F(ClipRemuxerTest, ARangeBeyondTheFilmFails)
{
    QString error;
    EXPECT_TRUE(cut(20000, 30000, &error).isEmpty());
    EXPECT_EQ(error, u"The time range holds nothing of the film"_s);
}

TEST_F(ClipRemuxerTest, AudioOnlyFilesAreCutToo)
{
    const QString source = m_out.filePath(u"tone.m4a"_s);
    ASSERT_FALSE(MediaFixtures::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=4"_s, u"-c:a"_s,
                                           u"aac"_s, source}));
    const QString output = m_out.filePath(u"tone_clip.mp4"_s);
    QFile(output).open(QIODevice::WriteOnly);
    ASSERT_TRUE(host::ClipRemuxer::remux(source, 1000, 3000, output, nullptr));
    const auto facts = MediaInspector::facts(output);
    ASSERT_EQ(facts.streams.size(), 1u);
    EXPECT_EQ(facts.streams[0].type, u"audio"_s);
    EXPECT_NEAR(facts.durationSeconds, 2.0, 0.05);
}

TEST_F(ClipRemuxerTest, CancellingStopsTheCut)
{
    const std::atomic<bool> cancelled{true};
    const QString output = m_out.filePath(u"cancelled.mp4"_s);
    QFile(output).open(QIODevice::WriteOnly);
    const auto done = host::ClipRemuxer::remux(s_source, 0, 5000, output, &cancelled);
    EXPECT_FALSE(done);
}

} // namespace
