/*
 * Pins down which paths are accepted for a take: a plain file name directly in the takes folder
 * passes, while links, detours and odd names are refused. The tests that need a disk build real
 * folders and links in a temporary directory.
 */
#include <host/take_file_location.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TakeFileLocation, OnlyPlainFilesDirectlyInTheTakesFolderAreAllowed)
{
    QTemporaryDir root;
    const QString takes = root.filePath(u"data/film_takes"_s);
    const QString outside = root.filePath(u"data/preferences.sqlite"_s);
    // The subfolder exists, so its case is refused for where it lies and not because a folder is
    // missing.
    ASSERT_TRUE(QDir().mkpath(takes + u"/sub"_s));
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, takes + u"/link.mp4"_s));
    ASSERT_TRUE(QFile::link(root.path(), takes + u"/linked_folder"_s));

    struct Case {
        QString path;
        bool allowed;
    };
    // Some refused paths, such as the one through "/../film_takes/", would lead back into the
    // folder; the spelling alone must rule them out.
    const Case cases[] = {
        {takes + u"/tape1_cut2_1700000000000.mp4"_s, true},
        {takes + u"/tape1_intro_s3_1700000000000.mp4"_s, true},
        {takes + u"/../preferences.sqlite"_s, false},
        {takes + u"/../film_takes/take.mp4"_s, false},
        {takes + u"/sub/take.mp4"_s, false},
        {takes + u"/./take.mp4"_s, false},
        {takes + u"//take.mp4"_s, false},
        {takes + u"/link.mp4"_s, false},
        {takes + u"/linked_folder/take.mp4"_s, false},
        {takes + u"/.hidden.mp4"_s, false},
        {takes + u"/take..mp4"_s, false},
        {takes + u"/take name.mp4"_s, false},
        {takes + u"/take\nname.mp4"_s, false},
        {takes + u"/"_s, false},
        {takes, false},
        {outside, false},
        {u"film_takes/take.mp4"_s, false},
        {QString(), false},
        {u"/etc/passwd"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto checked = host::TakeFileLocation::check(c.path, takes);
        EXPECT_EQ(checked.ok(), c.allowed) << checked.error().toStdString();
    }
}

TEST(TakeFileLocation, TheTakesFolderIsCreatedAndMayBeReachedThroughALink)
{
    QTemporaryDir root;
    const QString takes = root.filePath(u"data/film_takes"_s);
    // Neither data nor film_takes exists yet, so the check has to create both.
    const auto first = host::TakeFileLocation::check(takes + u"/take.mp4"_s, takes);
    ASSERT_TRUE(first) << first.error().toStdString();
    EXPECT_TRUE(QDir(takes).exists());
    // The link lies above the takes folder, so both spellings name the same folder. In the first
    // test the linked folder lies inside it and is refused.
    ASSERT_TRUE(QFile::link(root.filePath(u"data"_s), root.filePath(u"home"_s)));
    EXPECT_TRUE(host::TakeFileLocation::check(root.filePath(u"home/film_takes/take.mp4"_s), takes));
}

// The leading dot also makes it a name that the check refuses for a final take.
TEST(TakeFileLocation, APartialTakeIsAHiddenFileBesideTheFinalOne)
{
    EXPECT_EQ(host::TakeFileLocation::partialPath(u"/data/film_takes/t_c_1.mp4"_s), u"/data/film_takes/.t_c_1.mp4.partial"_s);
}

} // namespace
