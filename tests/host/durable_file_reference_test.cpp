/*
 * Checks that a host can turn a film's path into a text reference and that a later run with the
 * same key folder turns it back into the path. A reference is refused once the file, the text or
 * the key has changed. The fixture keeps one temporary folder for keys and another for films, and
 * a test stands in for a restart by building a new host object on the same key folder. The last
 * two tests look at the key alone: how it is created, kept, protected and replaced.
 */
#include <host/durable_file_reference.h>
#include <host/installation_key.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// Keys and films live in separate folders, so that a test can change a film without disturbing the
// key that its reference depends on.
class DurableFileReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_film = m_files.filePath(u"game film.mp4"_s);
        write(m_film, "film bytes");
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A reference made by one run of the host, resolved by another that reads the same key folder.
    host::DurableFileReference freshHost() const
    {
        // The key is loaded from m_keys again on each call, so two calls share nothing in memory
        // and agree only through the key file.
        return host::DurableFileReference(host::InstallationKey::loadOrCreate(m_keys.path()));
    }

    QTemporaryDir m_keys;
    QTemporaryDir m_files;
    QString m_film;
};

TEST_F(DurableFileReferenceTest, AnUnchangedFileReopensAfterARestart)
{
    const std::optional<QString> reference = freshHost().create(m_film);
    ASSERT_TRUE(reference.has_value());
    // Standard base64 with padding and no line breaks.
    EXPECT_FALSE(reference->contains(u'\n'));
    // The strict option makes decoding fail on a stray character instead of skipping it.
    EXPECT_TRUE(QByteArray::fromBase64Encoding(reference->toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
    EXPECT_EQ(freshHost().resolve(*reference), m_film);
}

TEST_F(DurableFileReferenceTest, AReferenceThroughALinkLeadsToTheFileItself)
{
    const QString link = m_files.filePath(u"link.mp4"_s);
    ASSERT_TRUE(QFile::link(m_film, link));
    // The reference is made from the link, yet resolving gives the target's path, so a caller must
    // not expect to get back the path it passed in.
    const auto reference = freshHost().create(link);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(freshHost().resolve(*reference), m_film);
}

TEST_F(DurableFileReferenceTest, MovedReplacedChangedOrSwappedFilesAreRefused)
{
    // Each case makes one change between creating and resolving. The film's folder is passed in so
    // that a case can put a second file beside it.
    struct Case {
        const char* name;
        std::function<void(const QString& film, const QString& folder)> change;
    };
    const Case cases[] = {
        {"moved", [](const QString& film, const QString& folder) { QFile::rename(film, folder + u"/moved.mp4"_s); }},
        {"replaced by another file",
         [](const QString& film, const QString& folder) {
             // Same name, same ten bytes, but a different file on disk, so comparing path and
             // content would not be enough to refuse it.
             write(folder + u"/other.mp4"_s, "film bytes");
             QFile::remove(film);
             QFile::rename(folder + u"/other.mp4"_s, film);
         }},
        {"rewritten in place",
         [](const QString& film, const QString&) {
             QFile file(film);
             // Appending keeps the file itself and its path but grows it from 10 to 14 bytes.
             file.open(QIODevice::Append);
             file.write("more");
         }},
        {"touched",
         [](const QString& film, const QString&) {
             // Sets access and modification time to a moment in 2001. The bytes and the size stay
             // as they were, so the time alone has to give the change away.
             struct utimbuf times {1000000000, 1000000000};
             ::utime(QFile::encodeName(film).constData(), &times);
         }},
        {"swapped for a link to itself",
         [](const QString& film, const QString& folder) {
             // The original file is still reachable under the old path, now through a link.
             // Opening the path would succeed, so the refusal has to come from noticing the link
             // or the move.
             QFile::rename(film, folder + u"/real.mp4"_s);
             QFile::link(folder + u"/real.mp4"_s, film);
         }},
        {"deleted", [](const QString& film, const QString&) { QFile::remove(film); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's leftovers out of the next.
        QTemporaryDir folder;
        const QString film = folder.filePath(u"film.mp4"_s);
        write(film, "film bytes");
        const auto reference = freshHost().create(film);
        ASSERT_TRUE(reference.has_value());
        c.change(film, folder.path());
        EXPECT_EQ(freshHost().resolve(*reference), std::nullopt);
    }
}

TEST_F(DurableFileReferenceTest, EveryChangedByteAndEveryForeignKeyIsRefused)
{
    const auto reference = freshHost().create(m_film);
    ASSERT_TRUE(reference.has_value());
    const QByteArray blob = QByteArray::fromBase64(reference->toLatin1());
    const host::DurableFileReference host = freshHost();
    for (qsizetype i = 0; i < blob.size(); ++i) {
        QByteArray tampered = blob;
        // Flips the lowest bit of one byte. The text is still well-formed base64 of the same
        // length, so the refusal has to come from the content and not from the decoding.
        tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
        EXPECT_EQ(host.resolve(QString::fromLatin1(tampered.toBase64())), std::nullopt) << "byte " << i;
    }
    QTemporaryDir otherInstallation;
    const host::DurableFileReference foreign(host::InstallationKey::loadOrCreate(otherInstallation.path()));
    EXPECT_EQ(foreign.resolve(*reference), std::nullopt);
    // Checks both directions: neither installation accepts what the other one made for the same
    // unchanged film.
    EXPECT_EQ(host.resolve(*foreign.create(m_film)), std::nullopt);
}

TEST_F(DurableFileReferenceTest, TextThatIsNotAReferenceIsRefused)
{
    const host::DurableFileReference host = freshHost();
    const QString reference = *host.create(m_film);
    // Covers no text, characters outside the base64 alphabet, a valid reference with something
    // added, and one cut short. Dropping 8 characters removes two whole groups of four, so the
    // shortened text still decodes and has to fail on its content.
    const QString texts[] = {QString(),           u"%%%"_s, u"not base64 at all!"_s, QString(reference + u"!"_s),
                             reference.left(reference.size() - 8), u"AAAA"_s, QString(reference + u"\u00e9"_s)};
    for (const QString& text : texts) {
        EXPECT_EQ(host.resolve(text), std::nullopt) << text.toStdString();
    }
}

TEST_F(DurableFileReferenceTest, NothingIsMadeOrResolvedWithoutAKey)
{
    // The braces pass an empty byte array as the key. Both calls must then answer nothing, even
    // for a reference that a host with a key has just made.
    const host::DurableFileReference keyless{QByteArray()};
    EXPECT_EQ(keyless.create(m_film), std::nullopt);
    EXPECT_EQ(keyless.resolve(*freshHost().create(m_film)), std::nullopt);
}

TEST_F(DurableFileReferenceTest, OnlyReadableRegularFilesGetAReference)
{
    EXPECT_EQ(freshHost().create(m_files.path()), std::nullopt);
    EXPECT_EQ(freshHost().create(m_files.filePath(u"missing.mp4"_s)), std::nullopt);
    // The device can be opened and read but is not a regular file, so being readable is not
    // enough.
    EXPECT_EQ(freshHost().create(u"/dev/null"_s), std::nullopt);
}

TEST(InstallationKey, IsMadeOnceOwnerOnlyAndKeptAcrossRuns)
{
    QTemporaryDir folder;
    // Neither data nor data/host exists yet, so loadOrCreate has to make the whole path.
    const QString keyFolder = folder.filePath(u"data/host"_s);
    const QByteArray first = host::InstallationKey::loadOrCreate(keyFolder);
    ASSERT_EQ(first.size(), host::InstallationKey::kKeyBytes);
    EXPECT_EQ(host::InstallationKey::loadOrCreate(keyFolder), first);
    const QByteArray path = QFile::encodeName(keyFolder + u'/' + QLatin1StringView(host::InstallationKey::kFileName));
    struct stat status {};
    ASSERT_EQ(::stat(path.constData(), &status), 0);
    // The mask drops the file type bits from the mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Another installation gets another key.
    QTemporaryDir other;
    EXPECT_NE(host::InstallationKey::loadOrCreate(other.path()), first);
}

TEST(InstallationKey, AKeyFileOfTheWrongSizeIsReplaced)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QLatin1StringView(host::InstallationKey::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    const QByteArray key = host::InstallationKey::loadOrCreate(folder.path());
    EXPECT_EQ(key.size(), host::InstallationKey::kKeyBytes);
    // The second load must return the replacement, which shows that the new key was written to
    // disk and not just handed back.
    EXPECT_EQ(host::InstallationKey::loadOrCreate(folder.path()), key);
}

} // namespace
