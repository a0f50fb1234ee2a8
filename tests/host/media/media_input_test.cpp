/*
 * Opens films, damaged files and things that are not files through MediaInput, and checks both the
 * outcome and the start of the error text. Inputs are built in a temporary folder for each test.
 * Where a damaged or indirect input may legitimately open, the tests go on to read its packets and
 * check what comes out.
 */
#include <host/media/media_input.h>

#include <tests/host/support/media_fixtures.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using host_testing::MediaFixtures;

namespace {

// The assertion returns from this helper only, so after a failed open the calling test still runs
// on. The data reaches the disk when the QFile is destroyed at the end of the function, before the
// caller opens the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whatever the path names, opening it answers at once: a film, or a clear failure.
TEST(MediaInput, OpensOnlyReadableRegularFilesAndFailsClearlyOnEverythingElse)
{
    QTemporaryDir dir;
    const QString film = dir.filePath(u"film.mp4"_s);
    ASSERT_FALSE(MediaFixtures::makeNumberedClip(film, 1, 30, 30));
    QFile source(film);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    writeFile(dir.filePath(u"notes.txt"_s), "These are the coach's notes, not a film.\n");
    writeFile(dir.filePath(u"empty.mp4"_s), QByteArray());
    writeFile(dir.filePath(u"truncated.mp4"_s), bytes.left(bytes.size() / 3));
    // A header claiming a movie box far larger than the file.
    writeFile(dir.filePath(u"lying.mp4"_s), QByteArray::fromHex("0000001866747970 69736f6d00000200 69736f6d69736f32"
                                                                "7fffffff6d6f6f76 0000000000000000"));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The kind of file therefore has to be checked without such a blocking open, or this test
    // would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.mp4"_s)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.mp4"_s));
    ASSERT_TRUE(QFile::link(dir.filePath(u"folder.mp4"_s), dir.filePath(u"link_to_folder.mp4"_s)));
    // QFile::link makes a symbolic link here. The two links show that the target decides: a link
    // to a film opens, a link to a folder is refused, with the link's own path in the message.
    ASSERT_TRUE(QFile::link(film, dir.filePath(u"link_to_film.mp4"_s)));

    struct Case {
        QString name;
        bool opens;
        QString errorStart;
    };
    const Case cases[] = {
        {u"film.mp4"_s, true, {}},
        {u"link_to_film.mp4"_s, true, {}},
        {u"notes.txt"_s, false, u"Can't read the film file: "_s},
        {u"empty.mp4"_s, false, u"Can't read the film file: "_s},
        {u"lying.mp4"_s, true, {}}, // opens, and holds nothing (below)
        {u"pipe.mp4"_s, false, dir.filePath(u"pipe.mp4"_s) + u" is not a regular file"_s},
        {u"folder.mp4"_s, false, dir.filePath(u"folder.mp4"_s) + u" is not a regular file"_s},
        {u"link_to_folder.mp4"_s, false, dir.filePath(u"link_to_folder.mp4"_s) + u" is not a regular file"_s},
        {u"missing.mp4"_s, false, u"Can't find the film file "_s},
        {u"/dev/zero"_s, false, u"/dev/zero is not a regular file"_s},
        {QString(), false, u"No film file was given"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Absolute names and the empty name go in unchanged. Joining the empty name to the folder
        // would test the folder instead of the missing path.
        const QString path = c.name.startsWith(u'/') || c.name.isEmpty() ? c.name : dir.filePath(c.name);
        auto opened = host::MediaInput::open(path, nullptr);
        EXPECT_EQ(opened.ok(), c.opens) << opened.error().toStdString();
        if (!c.opens) {
            EXPECT_TRUE(opened.error().startsWith(c.errorStart)) << opened.error().toStdString();
        }
    }
    auto lying = host::MediaInput::open(dir.filePath(u"lying.mp4"_s), nullptr);
    ASSERT_TRUE(lying);
    // The header is accepted, but no stream may be made up from it.
    EXPECT_EQ(lying.value()->context()->nb_streams, 0u);
    // A truncated film may still open; reading it ends with its data, never past it.
    if (auto truncated = host::MediaInput::open(dir.filePath(u"truncated.mp4"_s), nullptr)) {
        const auto& input = truncated.value();
        AVPacket* packet = av_packet_alloc();
        // Reading stops at the first negative result, be it the end of the data or an error. Each
        // packet is released before the next read, as av_read_frame hands over a new reference
        // every time.
        while (av_read_frame(input->context(), packet) >= 0) {
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // The limit grows with the file: its size times the budget factor, plus a fixed slack. A
        // demuxer seeking back and forth over broken data may thus reread parts of it, but not
        // without end.
        EXPECT_LE(input->bytesRead(), input->fileSizeBytes() * host::MediaInput::kReadBudgetFactor
                                          + host::MediaInput::kReadBudgetSlackBytes);
    }
}

// A playlist could point the demuxer at other files or devices; none of them is opened.
TEST(MediaInput, NeverOpensFilesAFileRefersTo)
{
    QTemporaryDir dir;
    const QString film = dir.filePath(u"film.ts"_s);
    ASSERT_FALSE(MediaFixtures::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=s=64x48:r=10:d=1"_s, u"-c:v"_s,
                                           u"mpeg2video"_s, film}));
    const QString playlist = dir.filePath(u"list.m3u8"_s);
    // The first entry is a real, readable film, so following the playlist would produce packets
    // and fail the count below. The second would supply data endlessly.
    writeFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + QFile::encodeName(film)
                            + "\n#EXTINF:1.0,\n/dev/zero\n#EXT-X-ENDLIST\n");
    // Both outcomes are accepted: the playlist is refused with the usual read error, or it opens
    // and delivers no packet.
    auto opened = host::MediaInput::open(playlist, nullptr);
    if (opened) {
        AVPacket* packet = av_packet_alloc();
        int packets = 0;
        while (av_read_frame(opened.value()->context(), packet) >= 0) {
            ++packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        EXPECT_EQ(packets, 0);
    } else {
        EXPECT_TRUE(opened.error().startsWith(u"Can't read the film file: "_s)) << opened.error().toStdString();
    }
}

} // namespace
