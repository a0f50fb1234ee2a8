/*
 * Builds small media files with ffmpeg and asks the channel's probeFps for their frame rates. The
 * cases separate a real video stream from a still picture attached as cover art, which does not
 * count as video. Wrong arguments and files that cannot be read as media are told apart by their
 * error codes. The fixture uses one temporary folder both for the clips and for the folders that
 * the harness needs.
 */
#include <tests/host/support/media_fixtures.h>
#include <tests/host/support/trim_channel_harness.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using host_testing::MediaFixtures;
using host_testing::TrimChannelHarness;

namespace {

class FilmProbeTest : public ::testing::Test {
protected:
    std::optional<host_testing::ReceivedAnswer> probe(const QVariant& arguments)
    {
        return m_channel.call(u"probeFps"_s, arguments);
    }

    QTemporaryDir m_dir;
    // Has to stay below m_dir: members are initialised in the order of declaration, and this one
    // reads the folder's path. Destruction runs the other way, so the channel goes before its
    // folder.
    TrimChannelHarness m_channel{{m_dir.path(), m_dir.path()}};
};

TEST_F(FilmProbeTest, AnswersTheAverageFrameRateOfTheFirstVideoThatIsNotCoverArt)
{
    const QString cover = m_dir.filePath(u"cover.png"_s);
    // A false result lets the test go on, which is why these calls stand in ASSERT_FALSE.
    ASSERT_FALSE(MediaFixtures::runFfmpeg(
        {u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=red:s=64x64:d=1"_s, u"-frames:v"_s, u"1"_s, cover}));
    const QString thirty = m_dir.filePath(u"thirty.mp4"_s);
    ASSERT_FALSE(MediaFixtures::makeNumberedClip(thirty, 2, 30, 30));
    const QString withCover = m_dir.filePath(u"cover25.mp4"_s);
    // The mapping puts the cover picture first and the 25 fps clip second, and the disposition
    // marks the first stream as an attached picture. Taking simply the first video stream would
    // therefore pick the wrong one.
    ASSERT_FALSE(MediaFixtures::runFfmpeg({u"-i"_s, cover, u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=s=160x120:r=25:d=2"_s,
                                           u"-map"_s, u"0"_s, u"-map"_s, u"1"_s, u"-c:v:0"_s, u"png"_s, u"-c:v:1"_s,
                                           u"libx264"_s, u"-disposition:v:0"_s, u"attached_pic"_s, withCover}));
    // Sound with cover art: the only "video" is the picture.
    const QString song = m_dir.filePath(u"song.m4a"_s);
    ASSERT_FALSE(MediaFixtures::runFfmpeg({u"-i"_s, cover, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=1"_s, u"-map"_s,
                                           u"0"_s, u"-map"_s, u"1"_s, u"-c:v"_s, u"png"_s, u"-c:a"_s, u"aac"_s,
                                           u"-disposition:v:0"_s, u"attached_pic"_s, song}));
    // Has a fractional rate of 30000/1001, about 29.97003. The tolerance of 1e-6 below would
    // reject an answer rounded to 29.97, which is off by about 0.00003.
    const QString ntsc = m_dir.filePath(u"ntsc.mkv"_s);
    ASSERT_FALSE(MediaFixtures::runFfmpeg(
        {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=s=64x48:r=30000/1001:d=1"_s, u"-c:v"_s, u"libx264"_s, ntsc}));

    struct Case {
        QString path;
        double fps;
    };
    // The song has no video besides its cover, and its expected answer is a rate of 0 and not an
    // error.
    const Case cases[] = {{thirty, 30.0}, {withCover, 25.0}, {song, 0.0}, {ntsc, 30000.0 / 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto answer = probe(QVariantMap{{u"sourcePath"_s, c.path}});
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->outcome.isSuccess()) << answer->outcome.message.toStdString();
        // The value must be a double even for whole rates such as 30 or 0, because the type is
        // part of the answer.
        EXPECT_EQ(answer->outcome.value.typeId(), QMetaType::Double);
        EXPECT_NEAR(answer->outcome.value.toDouble(), c.fps, 1e-6);
        EXPECT_EQ(answer->thread, QCoreApplication::instance()->thread());
    }
}

TEST_F(FilmProbeTest, BadArgumentsAreRefusedWithTheFixedMessage)
{
    // No arguments, a list instead of a map, an empty map, a number for the path, and the right
    // value under the wrong key. None of these gets as far as opening a file.
    const QVariant cases[] = {QVariant(), QVariantList{u"/tmp/x.mp4"_s}, QVariantMap{},
                              QVariantMap{{u"sourcePath"_s, qint64(1)}}, QVariantMap{{u"path"_s, u"/tmp/x.mp4"_s}}};
    for (const QVariant& arguments : cases) {
        const auto answer = probe(arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->outcome.code, u"bad_args"_s);
        EXPECT_EQ(answer->outcome.message, u"probeFps requires sourcePath"_s);
        EXPECT_FALSE(answer->outcome.details.isValid());
    }
}

TEST_F(FilmProbeTest, FilesThatAreNotMediaFailAsExports)
{
    const QString text = m_dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("4th and inches: QB sneak\n");
    file.close();
    // A readable text file, a folder and a missing file share one code. The message is only
    // required not to be empty, as its wording may differ between them.
    for (const QString& path : {text, m_dir.path(), m_dir.filePath(u"missing.mp4"_s)}) {
        SCOPED_TRACE(path.toStdString());
        const auto answer = probe(QVariantMap{{u"sourcePath"_s, path}});
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->outcome.code, u"export_failed"_s);
        EXPECT_FALSE(answer->outcome.message.isEmpty());
    }
}

} // namespace
