// The video folder of an earlier server, brought from the data folder into the media folder:
// nothing is lost, nothing the media folder holds is overwritten, and a folder on another volume
// (copied, then removed) arrives whole.

#include <server/legacy_video_folder.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace legacy_video_folder_test {
namespace {

using Tree = QMap<QString, QByteArray>; // relative path -> bytes

// Keys are paths below root, and parent folders are made as needed. An empty tree makes nothing,
// not even root, which is how a case without video in the media folder starts with no folder there
// at all.
void write(const QString& root, const Tree& tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

// Walks files only, hidden ones too, so a stray dot file shows up as a difference, while an empty
// folder does not. A missing root reads as an empty tree, and a file that cannot be opened reads
// as "?", which matches none of the expected bytes.
Tree read(const QString& root)
{
    Tree tree;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        tree.insert(QDir(root).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return tree;
}

// A2 is the entry the merge cases also place in the media folder, with other bytes; A1 holds two
// files, so a folder that arrives in part would be noticed.
const Tree kOldVideo{{u"uploads/U1.part"_s, "held bytes"},
                     {u"assets/A1/index.m3u8"_s, "#EXTM3U a1"},
                     {u"assets/A1/segment_00000.ts"_s, "ts a1"},
                     {u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (old)"}};

struct Case {
    const char* name;
    Tree mediaHeld;          // in <media>/video before the move
    bool mediaOnOtherVolume; // the media folder on /dev/shm, the data folder under /tmp
    Tree expectedMedia;
    Tree expectedLeftBehind; // still in <data>/video
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class LegacyVideoFolderTest : public ::testing::TestWithParam<Case> {};

TEST_P(LegacyVideoFolderTest, MovesEveryEntryNotHeldAlreadyAndLosesNothing)
{
    const Case& c = GetParam();
    QTemporaryDir data;
    QTemporaryDir media(c.mediaOnOtherVolume ? u"/dev/shm/gridwright-media-XXXXXX"_s : QDir::tempPath() + u"/media-XXXXXX"_s);
    ASSERT_TRUE(data.isValid() && media.isValid());
    write(data.filePath(u"video"_s), kOldVideo);
    write(media.filePath(u"video"_s), c.mediaHeld);

    const server::LegacyVideoFolder::Outcome outcome = server::LegacyVideoFolder::moveInto(data.path(), media.path());

    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(read(media.filePath(u"video"_s)), c.expectedMedia);
    EXPECT_EQ(read(data.filePath(u"video"_s)), c.expectedLeftBehind);
    // read() gives the same empty tree for a missing folder and for an empty one, so the folder
    // itself is checked here: it must be gone exactly when nothing was left behind.
    EXPECT_EQ(QDir(data.filePath(u"video"_s)).exists(), !c.expectedLeftBehind.isEmpty());
    // Counts are compared: in the merge cases one file, A2's old playlist, stays behind, so
    // keptBack must hold one entry.
    EXPECT_EQ(outcome.keptBack.size(), c.expectedLeftBehind.size());
    // Nothing half-copied stays behind.
    EXPECT_EQ(QDir(media.filePath(u"video/assets"_s)).entryList({u"*.moving"_s}, QDir::AllEntries), QStringList());
    // A second start finds nothing more to do.
    const server::LegacyVideoFolder::Outcome again = server::LegacyVideoFolder::moveInto(data.path(), media.path());
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.moved, 0);
}

// Inserting into the copy replaces A2's bytes and adds A3, so the four old files become five.
Tree merged()
{
    Tree tree = kOldVideo;
    tree.insert(u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (new)");
    tree.insert(u"assets/A3/index.m3u8"_s, "#EXTM3U a3");
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyVideoFolderTest,
    ::testing::Values(
        Case{"no video in the media folder yet: the folder moves whole", {}, false, kOldVideo, {}},
        Case{"the same, onto another volume", {}, true, kOldVideo, {}},
        Case{"video on both sides: merged, the media folder's own kept",
             {{u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (new)"}, {u"assets/A3/index.m3u8"_s, "#EXTM3U a3"}},
             false,
             merged(),
             {{u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (old)"}}},
        Case{"the same, onto another volume",
             {{u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (new)"}, {u"assets/A3/index.m3u8"_s, "#EXTM3U a3"}},
             true,
             merged(),
             {{u"assets/A2/index.m3u8"_s, "#EXTM3U a2 (old)"}}}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // Cases alternate between the same and another volume, so an even index means the same
        // one; a new case must keep that alternation. The index makes each name unique, for
        // example SameVolume2.
        return std::string(param.index % 2 == 0 ? "SameVolume" : "OtherVolume") + std::to_string(param.index);
    });

// Source and destination are the same folder here, so every entry already exists at its own
// destination; nothing may be counted as moved or removed.
TEST(LegacyVideoFolderSameFolderTest, AMediaFolderThatIsTheDataFolderIsLeftAlone)
{
    QTemporaryDir data;
    write(data.filePath(u"video"_s), kOldVideo);
    const server::LegacyVideoFolder::Outcome outcome = server::LegacyVideoFolder::moveInto(data.path(), data.path());
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.moved, 0);
    EXPECT_EQ(read(data.filePath(u"video"_s)), kOldVideo);
}

} // namespace
} // namespace legacy_video_folder_test
