/*
 * Exercises the trim method through a channel harness that is given a clip folder and a keys
 * folder. The suite makes one numbered source film and shares it, while each test gets fresh
 * folders and its own harness. Tests check the answer that comes back and, where files matter,
 * what is left in the clip folder, so a refused or failed trim must also leave nothing behind.
 */
#include <tests/host/support/media_fixtures.h>
#include <tests/host/support/trim_channel_harness.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using host_testing::MediaFixtures;
using host_testing::MediaInspector;
using host_testing::TrimChannelHarness;

namespace {

class FilmTrimmerTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the film is made a single time; tests must only read it.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_source = s_folder->filePath(u"game.mp4"_s);
        const auto failed = MediaFixtures::makeNumberedClip(s_source, 10, 30, 30);
        ASSERT_FALSE(failed.has_value()) << failed->toStdString();
    }
    // Resetting the pointer destroys the QTemporaryDir, which deletes the film with it.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Hidden files count too, so a leftover whose name starts with a dot can't slip past the
    // checks for an empty folder.
    QStringList clipsInFolder() const { return QDir(m_clips.path()).entryList(QDir::Files | QDir::Hidden); }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline QString s_source;
    QTemporaryDir m_clips;
    QTemporaryDir m_keys;
    // Must stay below the two folders: members are initialised in declaration order and this one
    // reads their paths. It is also destroyed first, while the folders still exist.
    TrimChannelHarness m_channel{{m_clips.path(), m_keys.path()}};
};

TEST_F(FilmTrimmerTest, TrimAnswersAnOwnerOnlyClipInTheClipFolderOnTheMainThread)
{
    const auto answer = m_channel.call(
        u"trim"_s, QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, qint64(2000)}, {u"endMs"_s, qint64(5000)}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->outcome.isSuccess()) << answer->outcome.message.toStdString();
    EXPECT_EQ(answer->thread, QCoreApplication::instance()->thread());
    const QString clip = answer->outcome.value.toString();
    EXPECT_EQ(QFileInfo(clip).absolutePath(), QFileInfo(m_clips.path()).absoluteFilePath());
    // The name is a UUID in upper-case hex, grouped 8-4-4-4-12; lower-case digits would fail the
    // match.
    static const QRegularExpression name(u"^clip_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"_s);
    EXPECT_TRUE(name.match(QFileInfo(clip).fileName()).hasMatch()) << clip.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(clip).constData(), &status), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto frames = MediaInspector::numberedFrames(clip);
    ASSERT_FALSE(frames.empty());
    // The cut must start at the exact frame: 2000 ms at 30 frames a second is frame 60, counting
    // from 0.
    EXPECT_EQ(frames.front().number, 60);
}

TEST_F(FilmTrimmerTest, TwoTrimsOfOneSourceGiveTwoClipsThatStay)
{
    const QVariantMap range{{u"sourcePath"_s, s_source}, {u"startMs"_s, qint64(0)}, {u"endMs"_s, qint64(500)}};
    const auto first = m_channel.call(u"trim"_s, range);
    const auto second = m_channel.call(u"trim"_s, range);
    ASSERT_TRUE(first && first->outcome.isSuccess());
    ASSERT_TRUE(second && second->outcome.isSuccess());
    EXPECT_NE(first->outcome.value.toString(), second->outcome.value.toString());
    // The second trim of the same range must neither overwrite nor remove the first clip.
    EXPECT_EQ(clipsInFolder().size(), 2);
}

TEST_F(FilmTrimmerTest, BadArgumentsAreRefusedWithTheFixedMessage)
{
    // In order: no arguments, a list instead of a map, no sourcePath, no startMs, startMs as text,
    // startMs as a double, a number as sourcePath, an empty range (1000 to 1000) and a reversed
    // one (2000 to 1000). The double shows that a numeric value isn't enough: the type must be an
    // integer.
    const QVariant cases[] = {
        QVariant(),
        QVariantList{s_source, qint64(0), qint64(1000)},
        QVariantMap{{u"startMs"_s, qint64(0)}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, s_source}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, u"0"_s}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, 0.0}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, qint64(7)}, {u"startMs"_s, qint64(0)}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, qint64(1000)}, {u"endMs"_s, qint64(1000)}},
        QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, qint64(2000)}, {u"endMs"_s, qint64(1000)}},
    };
    for (const QVariant& arguments : cases) {
        SCOPED_TRACE(arguments.toString().toStdString());
        const auto answer = m_channel.call(u"trim"_s, arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->outcome.code, u"bad_args"_s);
        EXPECT_EQ(answer->outcome.message, u"trim requires sourcePath/startMs/endMs"_s);
        EXPECT_FALSE(answer->outcome.details.isValid());
    }
    EXPECT_TRUE(clipsInFolder().isEmpty());
}

TEST_F(FilmTrimmerTest, UnusableSourcesFailAsExportsAndLeaveNoClip)
{
    // The sources lie outside the clip folder, so the final check there sees only what the trims
    // left.
    QTemporaryDir dir;
    const QString text = dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a film\n");
    file.close();
    const QString pipe = dir.filePath(u"pipe.mp4"_s);
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here;
    // the trim must still answer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // These arguments are well formed, so the failure has to come from the source itself: text, a
    // pipe, a folder, a missing file and a device that never reaches an end.
    for (const QString& source : {text, pipe, dir.path(), dir.filePath(u"missing.mp4"_s), u"/dev/zero"_s}) {
        SCOPED_TRACE(source.toStdString());
        const auto answer = m_channel.call(
            u"trim"_s, QVariantMap{{u"sourcePath"_s, source}, {u"startMs"_s, qint64(0)}, {u"endMs"_s, qint64(1000)}});
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->outcome.code, u"export_failed"_s);
        EXPECT_FALSE(answer->outcome.message.isEmpty());
        EXPECT_EQ(answer->thread, QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(clipsInFolder().isEmpty());
}

TEST_F(FilmTrimmerTest, AClipFolderThatCantTakeFilesFailsBeforeTheExport)
{
    // A harness of its own, since the fixture's one points at a clip folder that exists.
    TrimChannelHarness channel({m_clips.filePath(u"no/such/folder"_s), m_keys.path()});
    const auto answer = channel.call(
        u"trim"_s, QVariantMap{{u"sourcePath"_s, s_source}, {u"startMs"_s, qint64(0)}, {u"endMs"_s, qint64(1000)}});
    ASSERT_TRUE(answer.has_value());
    // The source and range are good, so only the folder can cause this; the code differs from the
    // export_failed that a bad source gives.
    EXPECT_EQ(answer->outcome.code, u"export_init"_s);
    EXPECT_EQ(answer->outcome.message, u"could not create export session"_s);
}

} // namespace
