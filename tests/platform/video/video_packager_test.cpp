/*
 * Runs the packager and the still maker on small files made on the spot, mostly with ffmpeg, and
 * reads the results back. Packaging turns a file into a folder with index.m3u8 and its segments,
 * or gives a reason for refusing it. Stills come either from such a playlist or straight from an
 * uploaded file, and are judged by their decoded size and the colour of their middle pixel. The
 * ffmpeg helpers return nullopt on success, which is why the setup steps are compared with it.
 */
#include <platform/video/hls_playlist.h>
#include <platform/video/video_packager.h>
#include <platform/video/video_still_maker.h>

#include <tests/platform/video/video_test_support.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::HlsPlaylist;
using platform::VideoPackager;
using platform::VideoStillMaker;
using video_testing::runFfmpeg;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own temporary folder, which goes
// away with `dir`.
class VideoPackagerTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString freshFolder(const QString& name)
    {
        QDir().mkpath(path(name));
        return path(name);
    }

    QTemporaryDir dir;
};

// One second of red, then one of blue: a still shows which second it came from.
std::optional<QString> makeRedThenBlue(const QString& file, const QString& sar = u"1"_s)
{
    // At 30 frames a second, -g 15 puts a key frame at least every half second. `sar` is the shape
    // of a pixel: with 2, the 320x240 picture is meant to be shown 640 wide.
    return runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=c=red:s=320x240:r=30:d=1"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"color=c=blue:s=320x240:r=30:d=1"_s, u"-filter_complex"_s,
                      u"[0:v][1:v]concat=n=2:v=1,setsar="_s + sar + u",format=yuv420p[v]"_s, u"-map"_s, u"[v]"_s,
                      u"-c:v"_s, u"libx264"_s, u"-g"_s, u"15"_s, file});
}

// Data that does not decode gives 0, which is neither red nor blue, so a colour check on it fails
// whichever colour was expected.
QRgb centre(const QByteArray& jpeg, QSize* size = nullptr)
{
    const QImage image = QImage::fromData(jpeg, "JPG");
    if (size != nullptr) {
        *size = image.size();
    }
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

TEST_F(VideoPackagerTest, AClipIsCopiedIntoSegmentsWithItsDuration)
{
    constexpr double clipSeconds = 14.0;
    ASSERT_EQ(video_testing::makeClip(path(u"clip.mp4"_s), clipSeconds), std::nullopt);
    const QString out = freshFolder(u"asset"_s);
    const VideoPackager::Result result = VideoPackager::package(path(u"clip.mp4"_s), out);
    // The error is dereferenced only when the assertion fails, since GoogleTest evaluates the
    // streamed message in that branch alone.
    ASSERT_TRUE(result.ok()) << result.error->toStdString();
    EXPECT_NEAR(result.durationSeconds, clipSeconds, 0.05);
    EXPECT_EQ(result.width, 320);
    EXPECT_EQ(result.height, 240);

    const auto playlist = HlsPlaylist::parse(video_testing::readAll(QDir(out).filePath(u"index.m3u8"_s)));
    ASSERT_TRUE(playlist);
    // Two-second segments cut at the one-second key frames: seven for fourteen seconds.
    ASSERT_EQ(playlist->segments().size(), 7);
    EXPECT_NEAR(playlist->durationSeconds(), clipSeconds, 0.1);
    for (const auto& segment : playlist->segments()) {
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(segment.fileName))) << segment.fileName.toStdString();
    }
}

TEST_F(VideoPackagerTest, WhatIsNotAStreamableVideoEndsWithAReasonAndNoCrash)
{
    QFile text(path(u"notes.txt"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are the notes of the game, not a video.\n");
    text.close();
    QFile empty(path(u"empty.bin"_s));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile random(path(u"random.bin"_s));
    ASSERT_TRUE(random.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i) {
        // The bytes look irregular but are the same on each run: 0, 138, 25 and so on, repeating
        // after 251.
        random.write(QByteArray(1, static_cast<char>((i * 7919) % 251)));
    }
    random.close();
    // This file and the AVI below are genuine media, so they get past the reading step and are
    // refused for what they contain: sound without video, and a codec that would need re-encoding.
    ASSERT_EQ(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=d=1"_s, u"-c:a"_s, u"aac"_s, path(u"sound.m4a"_s)}),
              std::nullopt);
    ASSERT_EQ(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=s=64x48:d=1"_s, u"-c:v"_s, u"mpeg4"_s,
                         path(u"part2.avi"_s)}),
              std::nullopt);

    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {u"notes.txt"_s, u"The file is not a video this service can read."_s},
        {u"empty.bin"_s, u"The file is not a video this service can read."_s},
        {u"random.bin"_s, u"The file is not a video this service can read."_s},
        {u"sound.m4a"_s, u"The file has no video stream."_s},
        {u"part2.avi"_s, u"The video is encoded as mpeg4, which cannot be streamed without re-encoding."_s},
    };
    for (const auto& c : cases) {
        // Each case gets an output folder of its own, so nothing left by one can affect the next.
        const VideoPackager::Result result = VideoPackager::package(path(c.file), freshFolder(c.file + u".out"_s));
        ASSERT_FALSE(result.ok()) << c.file.toStdString();
        EXPECT_EQ(*result.error, c.reason) << c.file.toStdString();
    }
}

TEST_F(VideoPackagerTest, AnUploadedPlaylistCannotMakeTheServiceReadOtherFiles)
{
    ASSERT_EQ(video_testing::makeClip(path(u"private.mp4"_s), 1.0), std::nullopt);
    // The playlist's target is a real, playable stream, so a packager that followed the entry
    // would have something to package. The refusal then shows that the upload was not read as a
    // playlist.
    ASSERT_EQ(runFfmpeg({u"-i"_s, path(u"private.mp4"_s), u"-c"_s, u"copy"_s, u"-f"_s, u"mpegts"_s,
                         path(u"private.ts"_s)}),
              std::nullopt);
    QFile playlist(path(u"upload.bin"_s));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + QFile::encodeName(path(u"private.ts"_s))
                   + "\n#EXT-X-ENDLIST\n");
    playlist.close();

    const VideoPackager::Result result = VideoPackager::package(path(u"upload.bin"_s), freshFolder(u"out"_s));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(*result.error, u"The file is not a video this service can read."_s);
    // The folder existed before the call, so its being empty shows that the refusal left no output
    // behind.
    EXPECT_TRUE(QDir(path(u"out"_s)).isEmpty());
}

TEST_F(VideoPackagerTest, AStillShowsTheFrameOfItsMomentInTheDisplayShape)
{
    ASSERT_EQ(makeRedThenBlue(path(u"colours.mp4"_s)), std::nullopt);
    const QString out = freshFolder(u"asset"_s);
    ASSERT_TRUE(VideoPackager::package(path(u"colours.mp4"_s), out).ok());
    const QString playlist = QDir(out).filePath(u"index.m3u8"_s);

    // The clip lasts two seconds, red before 1.0 and blue after. A moment far past the end, 99.0,
    // still gives a picture, a blue one from the last second.
    const struct {
        double seconds;
        bool red;
    } moments[] = {{0.0, true}, {0.5, true}, {1.5, false}, {99.0, false}};
    for (const auto& moment : moments) {
        // A width of 0 keeps the picture's own display width.
        const auto still = VideoStillMaker::makeJpeg(playlist, VideoStillMaker::Source::Asset, moment.seconds, 0);
        ASSERT_TRUE(still.ok()) << moment.seconds;
        QSize size;
        const QRgb colour = centre(still.jpeg, &size);
        EXPECT_EQ(size, QSize(320, 240));
        // The limits of 200 and 60 leave room for the shift in colour that video and JPEG encoding
        // bring.
        EXPECT_EQ(qRed(colour) > 200 && qBlue(colour) < 60, moment.red) << moment.seconds;
        EXPECT_EQ(qBlue(colour) > 200 && qRed(colour) < 60, !moment.red) << moment.seconds;
    }

    // Pixels twice as wide as high make 320x240 display as 640x240. Asked for a width of 160, a
    // quarter of that, the still gets a height of 240 / 4 = 60.
    ASSERT_EQ(makeRedThenBlue(path(u"wide.mp4"_s), u"2"_s), std::nullopt);
    const auto wide = VideoStillMaker::makeJpeg(path(u"wide.mp4"_s), VideoStillMaker::Source::Upload, 0.5, 0);
    const auto narrow = VideoStillMaker::makeJpeg(path(u"wide.mp4"_s), VideoStillMaker::Source::Upload, 0.5, 160);
    QSize wideSize;
    QSize narrowSize;
    centre(wide.jpeg, &wideSize);
    centre(narrow.jpeg, &narrowSize);
    EXPECT_EQ(wideSize, QSize(640, 240));
    EXPECT_EQ(narrowSize, QSize(160, 60));
}

} // namespace
