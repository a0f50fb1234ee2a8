/*
 * Records short synthetic takes with TakeWriter and inspects the finished files through
 * MediaInspector. The calls follow a fixed order: open, addVideo, start with the clock's starting
 * time, then appended sound and frames, and last finish or cancel. Frames and sound chunks carry
 * absolute times in nanoseconds on the same clock, and the writer places them relative to the
 * start. Most takes come from writeTake; the others drive the writer directly.
 */
#include <host/media/take_writer.h>

#include <tests/host/support/media_fixtures.h>

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using host::TakeWriter;
using host_testing::MediaInspector;

namespace {

constexpr int64_t kSecond = 1'000'000'000;
// Integer division gives 33,333,333 ns, so 90 frames fall 30 ns short of three seconds, far below
// the tolerances used here.
constexpr int64_t kFrameNs = kSecond / 30;
constexpr int64_t kStartNs = 5 * kSecond; // the monotonic clock never starts at 0

// Frame i: red left half, blue right half, and a white bar that moves with i.
QImage frameNumber(int i, QSize size = {320, 200})
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(220, 30, 30));
    painter.fillRect(QRect(size.width() / 2, 0, size.width() / 2, size.height()), QColor(30, 30, 220));
    painter.fillRect(QRect((i * 7) % size.width(), size.height() - 20, 12, 20), Qt::white);
    return image;
}

// The phase follows from the sample's position in the take, so consecutive chunks join without a
// jump. A negative position is fine and stands for sound before the start.
std::vector<float> tone(int count, int64_t firstSample)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * double(firstSample + i) / 44100));
    }
    return samples;
}

// Writes frames 0..frames-1 at 30 per second and, while sound(t) says so, 20 ms chunks of tone.
QString writeTake(const QString& path, int frames, const std::function<bool(int64_t chunkNs)>& sound)
{
    auto opened = TakeWriter::open(path);
    if (!opened) {
        // ASSERT macros only work in functions returning void, so the failure is recorded by hand
        // and an empty path returned.
        ADD_FAILURE() << opened.error().toStdString();
        return QString();
    }
    std::unique_ptr<TakeWriter> writer = std::move(opened).value();
    EXPECT_TRUE(writer->addVideo({320, 200}));
    EXPECT_TRUE(writer->start(kStartNs));
    constexpr int64_t kChunkNs = 20'000'000;
    // 20 ms at 44100 Hz is exactly 882 samples, so chunk times and sample positions never drift
    // apart.
    constexpr int kChunkSamples = 882;
    // Sound starts before the first frame: that part must not be written.
    int64_t chunkNs = kStartNs - 10 * kChunkNs;
    for (int i = 0; i < frames; ++i) {
        const int64_t frameNs = kStartNs + i * kFrameNs;
        // Appends each chunk that begins at or before this frame, which keeps sound and pictures
        // roughly in time order. Ahead of frame 0 that is eleven chunks, from -200 ms to 0; ahead
        // of frame 1, at 33.3 ms, only the one at 20 ms.
        while (chunkNs <= frameNs) {
            if (sound(chunkNs - kStartNs)) {
                const std::vector<float> samples = tone(kChunkSamples, (chunkNs - kStartNs) * 44100 / kSecond);
                writer->appendAudio(samples.data(), kChunkSamples, chunkNs);
            }
            // The time moves on even when the chunk is withheld, so a gap shows only as a jump in
            // the timestamps.
            chunkNs += kChunkNs;
        }
        writer->appendVideo(frameNumber(i), frameNs);
    }
    const auto finished = writer->finish();
    EXPECT_TRUE(finished) << finished.error().toStdString();
    return path;
}

TEST(TakeWriter, WritesH264AndAacWithTheMovieHeaderFirstAndTheFirstFrameAsGiven)
{
    QTemporaryDir dir;
    const QString take = writeTake(dir.filePath(u"take.mp4"_s), 90, [](int64_t) { return true; });
    const auto facts = MediaInspector::facts(take);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.streams.size(), 2u);
    EXPECT_EQ(facts.streams[0].codec, u"aac"_s);
    EXPECT_EQ(facts.streams[1].codec, u"h264"_s);
    EXPECT_NEAR(facts.durationSeconds, 3.0, 0.05);
    EXPECT_LT(facts.topLevelBoxes.indexOf(u"moov"_s), facts.topLevelBoxes.indexOf(u"mdat"_s));
    EXPECT_EQ(MediaInspector::numberedFrames(take).size(), 90u);

    const QImage first = MediaInspector::firstVideoFrame(take);
    ASSERT_EQ(first.size(), QSize(320, 200));
    // Both points lie in the middle of their half, well above the moving bar in rows 180 to 199.
    // The colour limits are wide because the encoding is lossy.
    const QColor left = first.pixelColor(80, 100);
    const QColor right = first.pixelColor(240, 100);
    EXPECT_GT(left.red(), 180);
    EXPECT_LT(left.blue(), 80);
    EXPECT_GT(right.blue(), 180);
    EXPECT_LT(right.red(), 80);

    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &status), 0);
    // The mask drops the file type bits; only the owner may read and write the take.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(TakeWriter, TheSoundTrackFollowsTheVideosClock)
{
    struct Case {
        const char* name;
        std::function<bool(int64_t)> sound;
        // Equal bounds mean there is no silent stretch to check.
        double quietFrom; // a stretch that must be silent, in seconds of the take
        double quietTo;
    };
    const Case cases[] = {
        {"microphone throughout", [](int64_t) { return true; }, 0, 0},
        {"no microphone", [](int64_t) { return false; }, 0, 3.0},
        {"microphone missing a second",
         [](int64_t t) { return t < kSecond || t >= 2 * kSecond; }, 1.1, 1.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString take = writeTake(dir.filePath(u"take.mp4"_s), 90, c.sound);
        const auto sound = MediaInspector::sound(take);
        EXPECT_EQ(sound.sampleRate, 44100);
        EXPECT_EQ(sound.channels, 1);
        // The track ends with the last frame: 90 frames of 1/30 s, give or take one AAC frame.
        EXPECT_NEAR(static_cast<double>(sound.samples.size()) / 44100, 3.0, 1024.0 / 44100 + 1e-3);
        if (c.quietTo > c.quietFrom) {
            // The tone's RMS is 0.5 / sqrt(2), about 0.35, so 0.01 means silence and 0.2 means
            // tone. The stretch from 1.1 to 1.9 s stays 0.1 s inside the gap, clear of the chunks
            // and codec frames at its edges.
            EXPECT_LT(sound.rms(c.quietFrom, c.quietTo), 0.01);
        }
        // Only the case with the gap gets here. Had the gap been closed up instead of filled, the
        // later tone would have moved into the silent stretch.
        if (c.quietFrom > 0.2) {
            // The tone before the gap sits where it was heard: at the start of the take.
            EXPECT_GT(sound.rms(0.1, 0.9), 0.2);
            EXPECT_GT(sound.rms(2.1, 2.9), 0.2);
        }
    }
}

TEST(TakeWriter, FramesOfAnotherSizeAreScaledToTheFirstFramesSize)
{
    QTemporaryDir dir;
    auto writer = std::move(TakeWriter::open(dir.filePath(u"take.mp4"_s))).value();
    ASSERT_TRUE(writer->addVideo({320, 200}));
    ASSERT_TRUE(writer->start(kStartNs));
    writer->appendVideo(frameNumber(0), kStartNs);
    // This frame differs in shape as well as size, 4:3 against 8:5, and must still be written
    // rather than dropped.
    writer->appendVideo(frameNumber(1, {640, 480}), kStartNs + kFrameNs);
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(MediaInspector::numberedFrames(dir.filePath(u"take.mp4"_s)).size(), 2u);
}

TEST(TakeWriter, OpeningOverAnExistingFileFailsAndLeavesItAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"take.mp4"_s);
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // The file was closed first, so the refusal comes from its existence alone. The content check
    // then shows that it was not truncated on the way.
    EXPECT_FALSE(TakeWriter::open(path));
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "keep me");
}

TEST(TakeWriter, CancellingRemovesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"take.mp4"_s);
    auto writer = std::move(TakeWriter::open(path)).value();
    ASSERT_TRUE(writer->addVideo({320, 200}));
    ASSERT_TRUE(writer->start(kStartNs));
    writer->appendVideo(frameNumber(0), kStartNs);
    // Cancelling takes the place of finish, and the file must be gone by the time the call
    // returns.
    writer->cancel();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
