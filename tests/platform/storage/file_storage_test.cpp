/*
 * Runs the file storage end to end: files are put, read and removed through its coroutine calls,
 * and downloads are fetched over HTTP from a loopback server using the addresses it issues. The
 * fixture keeps folder, index, server and current caller apart from the storage object, so a test
 * can reopen the storage, run two of them on one folder or change who is calling. Results are
 * checked from several sides: the answer or error code, the HTTP reply and the files left in the
 * blob folder. A server has to be running before a download address can be issued.
 */
#include <platform/caller.h>
#include <tests/support/doubles/fake_clock.h>
#include <platform/server/loopback_http_server.h>
#include <platform/postgres/postgres_storage_index.h>
#include <platform/storage/file_storage.h>
#include <platform/storage/storage_volume.h>
#include <tests/support/postgres_test_database.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/platform/server/http_get.h>
#include <tests/platform/server/raw_http_client.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Caller;
using platform::FileStorage;
using testing_support::errorCodeOf;
using testing_support::httpGet;
using testing_support::outcomeOf;

namespace {

const QString kUid = u"Uid000000000000000000000001A"_s;
// The folder below team_profiles carries the owner's uid, which the default write rule compares
// with the caller's.
const QString kAvatar = u"team_profiles/"_s + kUid + u"/avatar.png"_s;
// The length 8 is given explicitly; with the 300 bytes after it the file has 308, the
// Content-Length expected of a HEAD request.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\x07');

// The storage tests run on the index GRIDWRIGHT_TEST_STORAGE_INDEX names: the SQLite file (unset)
// or "postgres", a fresh database of the program's own PostgreSQL cluster for each test.
bool onPostgres()
{
    return qEnvironmentVariable("GRIDWRIGHT_TEST_STORAGE_INDEX") == u"postgres"_s;
}

class FileStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (onPostgres()) {
            // Has to come before reopen(), whose options copy this connection string into the
            // index opener.
            database = testing_support::newTestDatabase();
            ASSERT_FALSE(database.isEmpty());
        }
        ASSERT_TRUE(server.start());
        reopen();
    }

    // Options of a storage on the test's folder and index, serving downloads on `on`.
    FileStorage::Options optionsOn(platform::LoopbackHttpServer* on)
    {
        FileStorage::Options options;
        options.dataDirectory = dir.path();
        // Looks the member up when called, so assigning to caller changes the identity for the
        // storage's next operation without reopening it.
        options.callerProvider = [this] { return caller; };
        options.server = on;
        options.clock = &clock;
        // Small enough to cross cheaply: an object of 4097 bytes is refused.
        options.maxObjectBytes = 4096;
        if (onPostgres()) {
            options.openIndex = [connection = database](QString* error) {
                return std::unique_ptr<platform::StorageIndex>(platform::PostgresStorageIndex::open(connection, error));
            };
        }
        return options;
    }

    // Replaces the storage with a new one on the same folder and index; a null server means the
    // fixture's own.
    void reopen(platform::LoopbackHttpServer* on = nullptr)
    {
        // The old storage goes first, so the two are not open on the folder at the same time.
        storage.reset();
        QString error;
        storage = FileStorage::open(optionsOn(on != nullptr ? on : &server), &error);
        ASSERT_TRUE(storage) << error.toStdString();
    }

    QUrl storeAvatar()
    {
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. If no
        // address is issued the result is an empty QUrl, which callers notice as invalid or as a
        // failed fetch.
        EXPECT_EQ(errorCodeOf(storage->put(kAvatar, kPng, u"image/png"_s)), QString());
        return outcomeOf(storage->downloadUrl(kAvatar)).value.value_or(QUrl());
    }

    QString database;
    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::LoopbackHttpServer server;
    Caller caller{kUid, u"coach@example.com"_s, false};
    // Declared after the folder, clock, server and caller its options refer to, so it is destroyed
    // before them.
    std::unique_ptr<FileStorage> storage;
    QNetworkAccessManager network;
};

QUrl withToken(QUrl url, const QString& token)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(u"token"_s);
    // Null and empty differ here: a null token leaves the parameter out, while an empty one sends
    // it without a value.
    if (!token.isNull()) {
        query.addQueryItem(u"token"_s, token);
    }
    url.setQuery(query);
    return url;
}

} // namespace

TEST_F(FileStorageTest, StoredFileIsServedWithItsTokenAndRefusedWithoutIt)
{
    const QUrl url = storeAvatar();
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), u"http"_s);
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(url.port(), server.port());

    const auto answer = httpGet(network, url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kPng);
    EXPECT_EQ(answer.contentType, "image/png");

    const QString token = QUrlQuery(url).queryItemValue(u"token"_s);
    EXPECT_GE(token.size(), 40);
    QString wrong = token;
    // Changes one character to another that surely differs, so the token keeps its length and is
    // still wrong.
    wrong[0] = wrong[0] == u'A' ? u'B' : u'A';
    // Another path with the same token is not found, and a wrong or missing token is answered
    // exactly alike: the answer tells nothing about which paths exist.
    QUrl other = url;
    // Works on the encoded path and sets it back strictly, so the percent escapes stay as they
    // were issued.
    other.setPath(url.path(QUrl::FullyEncoded).replace(u"avatar.png"_s, u"other.png"_s), QUrl::StrictMode);
    const auto missing = httpGet(network, other);
    EXPECT_EQ(missing.status, 404);
    // In turn: no token, one wrong character, an empty token, and a correct but shortened
    // beginning.
    for (const QString& refused : {QString(), wrong, u""_s, token.left(20)}) {
        SCOPED_TRACE(refused.toStdString());
        const auto refusal = httpGet(network, withToken(url, refused));
        EXPECT_EQ(refusal.status, missing.status);
        EXPECT_EQ(refusal.body, missing.body);
        EXPECT_EQ(refusal.contentType, missing.contentType);
    }
}

TEST_F(FileStorageTest, DownloadsAnswerHeadAndSingleRanges)
{
    const QUrl url = storeAvatar();
    // Path and query go into the raw request line still encoded, exactly as the address carries
    // them.
    const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n";
    struct Case {
        QByteArray request;
        int status;
        QByteArray expected; // the answer's end: its body
    };
    // With 308 bytes stored, 0-7 gives the first eight, -4 the last four, and 5000- starts past
    // the end and gets 416. An expected ending of a blank line means that no body follows the
    // headers.
    const Case cases[] = {
        {"GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=0-7\r\n\r\n", 206, kPng.left(8)},
        {"GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=-4\r\n\r\n", 206, kPng.right(4)},
        {"GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=5000-\r\n\r\n", 416, "\r\n\r\n"},
        {"HEAD " + target + " HTTP/1.1\r\n" + host + "\r\n", 200, "Content-Length: 308\r\n\r\n"},
        {"DELETE " + target + " HTTP/1.1\r\n" + host + "\r\n", 405, "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(c.request.indexOf(' ')).toStdString() + " " + QByteArray::number(c.status).toStdString());
        testing_support::RawHttpClient client(server.port());
        // A HEAD reply announces 308 bytes but sends none, so the client must not wait for them.
        client.expectHeadOnly(c.request.startsWith("HEAD"));
        ASSERT_TRUE(client.sendAll(c.request));
        ASSERT_TRUE(client.waitForAnswers());
        EXPECT_EQ(client.status(), c.status);
        EXPECT_TRUE(client.answer().endsWith(c.expected)) << client.answer().left(300).toStdString();
        if (c.status < 300) {
            EXPECT_TRUE(client.answer().contains("\r\nContent-Type: image/png\r\n"));
            EXPECT_TRUE(client.answer().contains("\r\nX-Content-Type-Options: nosniff\r\n"));
        }
    }
}

// Addresses issued while the server had a port another process has taken since: the tokens they
// carry open nothing, even when presented to the server on its new port.
TEST_F(FileStorageTest, AnAddressIssuedForAPortNowTakenOpensNothing)
{
    // The file path lets this server keep its port across a restart, which is why the port has to
    // be occupied below to force a new one.
    platform::LoopbackHttpServer remembering(QDir(dir.path()).filePath(u"server.port"_s));
    ASSERT_TRUE(remembering.start());
    reopen(&remembering);
    const QUrl issued = storeAvatar();
    EXPECT_EQ(httpGet(network, issued).body, kPng);
    // The storage refers to the server, so it is closed before the server stops.
    storage.reset();
    remembering.stop();

    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(issued.port())));
    ASSERT_TRUE(remembering.start());
    // The precondition of the test: on the same port the old address would rightly still work.
    ASSERT_NE(remembering.port(), issued.port());
    reopen(&remembering);
    QUrl replayed = issued;
    // Only the port changes, so the 404 is due to the token and not to the address pointing
    // elsewhere.
    replayed.setPort(remembering.port());
    EXPECT_EQ(httpGet(network, replayed).status, 404);
    const QUrl fresh = outcomeOf(storage->downloadUrl(kAvatar)).value.value_or(QUrl());
    EXPECT_EQ(fresh.port(), remembering.port());
    // The file is still there under a new address; only the old one has lost its use.
    EXPECT_EQ(httpGet(network, fresh).body, kPng);
    // The fixture's storage would outlive the local server it points to, so it is closed here.
    storage.reset();
}

TEST_F(FileStorageTest, OverwriteKeepsTheAddressAndDeleteEndsIt)
{
    const QUrl url = storeAvatar();
    const QByteArray second = kPng + "second";
    const auto replaced = outcomeOf(storage->put(kAvatar, second, u"image/png"_s));
    ASSERT_TRUE(replaced.value);
    // The first put made generation 1, and each overwrite adds one.
    EXPECT_EQ(replaced.value->generation, 2);
    EXPECT_EQ(replaced.value->sizeBytes, second.size());
    // The whole address is compared, token included, so links handed out earlier now show the new
    // content.
    EXPECT_EQ(outcomeOf(storage->downloadUrl(kAvatar)).value.value_or(QUrl()), url);
    EXPECT_EQ(httpGet(network, url).body, second);
    // One blob on disk: the replaced one is gone.
    EXPECT_EQ(QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList(QDir::Files).size(), 1);

    // Everything survives a reopen.
    reopen();
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), second);
    EXPECT_EQ(outcomeOf(storage->metadata(kAvatar)).value->contentType, u"image/png"_s);

    EXPECT_EQ(errorCodeOf(storage->remove(kAvatar)), QString());
    EXPECT_EQ(httpGet(network, url).status, 404);
    EXPECT_EQ(errorCodeOf(storage->getBytes(kAvatar)), u"not-found"_s);
    // Removing a file that is already gone is reported as an error, not as success.
    EXPECT_EQ(errorCodeOf(storage->remove(kAvatar)), u"not-found"_s);
    EXPECT_TRUE(QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList(QDir::Files).isEmpty());
}

TEST_F(FileStorageTest, WritesAreCheckedAgainstTheCallerAndThePath)
{
    struct Case {
        QString path;
        Caller who;
        QString contentType;
        QString expected;
    };
    const Caller other{u"SomeoneElse00000000000000000"_s, {}, false};
    // A well-formed path outside the caller's own folder is denied, and so is the bare folder
    // without a file name. Malformed paths (dot segments, empty segments, a leading or trailing
    // slash, control characters) and content types with control characters are invalid arguments.
    const std::vector<Case> cases = {
        {kAvatar, caller, u"image/png"_s, QString()},
        {u"team_profiles/"_s + other.uid + u"/avatar.png"_s, caller, u"image/png"_s, u"permission-denied"_s},
        {kAvatar, Caller::nobody(), u"image/png"_s, u"permission-denied"_s},
        {u"films/x.mp4"_s, caller, u"video/mp4"_s, u"permission-denied"_s},
        {u"team_profiles/"_s + kUid, caller, u"image/png"_s, u"permission-denied"_s},
        {u"team_profiles/"_s + kUid + u"/../x/avatar.png"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {u"team_profiles//"_s + kUid + u"/avatar.png"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {u"/team_profiles/"_s + kUid + u"/a.png"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {u"team_profiles/"_s + kUid + u"/"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {u"team_profiles/"_s + kUid + u"/./a.png"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {u"team_profiles/"_s + kUid + u"/a\npng"_s, caller, u"image/png"_s, u"invalid-argument"_s},
        {kAvatar, caller, u"image/png\r\nSet-Cookie: x=1"_s, u"invalid-argument"_s},
        // Line breaks before a parameter would end the header block of the download early.
        {kAvatar, caller, u"text/html\r\n\r\n;a=b"_s, u"invalid-argument"_s},
        {kAvatar, caller, u"image/png\n ;Set-Cookie=x"_s, u"invalid-argument"_s},
        {kAvatar, caller, u"text/plain;\r\ncharset=utf-8"_s, u"invalid-argument"_s},
        {kAvatar, caller, u"text/html\n"_s, u"invalid-argument"_s},
        {kAvatar, caller, u"text/plain; name=\"a\x7f\""_s, u"invalid-argument"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " as " + c.who.uid.toStdString());
        // The storage asks its provider for the caller, so this assignment decides who makes the
        // put below.
        caller = c.who;
        EXPECT_EQ(errorCodeOf(storage->put(c.path, kPng, c.contentType)), c.expected);
    }
    caller = Caller{kUid, {}, false, {}};
    // One byte over the limit of 4096 set in the options.
    EXPECT_EQ(errorCodeOf(storage->put(kAvatar, QByteArray(4097, 'x'), u"image/png"_s)), u"resource-exhausted"_s);
    // The refused oversized write left the earlier file whole.
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), kPng);

    // Reads are open to any signed-in caller; deletes follow the write rule.
    caller = other;
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), kPng);
    // Being able to read a file gives no right to remove it.
    EXPECT_EQ(errorCodeOf(storage->remove(kAvatar)), u"permission-denied"_s);
    caller = Caller::nobody();
    EXPECT_EQ(errorCodeOf(storage->downloadUrl(kAvatar)), u"permission-denied"_s);

    // The rule hook can be replaced.
    storage->setAccessRule([](const platform::StorageAccessRequest& request) { return request.path.startsWith(u"public/"_s); });
    // The caller is still nobody, so the put succeeds only because the new rule looks at the path
    // alone.
    EXPECT_EQ(errorCodeOf(storage->put(u"public/readme.txt"_s, "hi", u"text/plain; charset=utf-8"_s)), QString());
}

TEST_F(FileStorageTest, DownloadAddressNeedsARunningServer)
{
    // Stored while the server runs, so the failure below comes from the stopped server and not
    // from a missing file.
    storeAvatar();
    server.stop();
    EXPECT_EQ(errorCodeOf(storage->downloadUrl(kAvatar)), u"unavailable"_s);
}

// Two storages on one index and one folder: two devices of one installation, or two instances of
// the team server. Each sees the other's writes at once, and every replaced blob is removed,
// whichever of them wrote it.
TEST_F(FileStorageTest, TwoStoragesOnOneIndexShareFilesAndLeaveOneBlobPerPath)
{
    storeAvatar();
    QString error;
    // Without a server this storage can still read, write and remove; the test asks it for no
    // download address.
    auto other = FileStorage::open(optionsOn(nullptr), &error);
    ASSERT_TRUE(other) << error.toStdString();

    for (int round = 0; round < 4; ++round) {
        // The writer alternates, so each put replaces a blob that the other storage wrote.
        FileStorage& writer = round % 2 == 0 ? *other : *storage;
        FileStorage& reader = round % 2 == 0 ? *storage : *other;
        const QByteArray bytes = kPng + QByteArray::number(round);
        const auto written = outcomeOf(writer.put(kAvatar, bytes, u"image/png"_s));
        ASSERT_TRUE(written.value) << written.errorCode.toStdString();
        // storeAvatar() made generation 1, so rounds 0 to 3 give 2 to 5, counted across both
        // storages.
        EXPECT_EQ(written.value->generation, round + 2);
        EXPECT_EQ(outcomeOf(reader.getBytes(kAvatar)).value.value_or(QByteArray()), bytes);
        EXPECT_EQ(QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList(QDir::Files).size(), 1);
    }
    EXPECT_EQ(errorCodeOf(other->remove(kAvatar)), QString());
    // The removal made through one storage is seen by the other without reopening.
    EXPECT_EQ(errorCodeOf(storage->metadata(kAvatar)), u"not-found"_s);
    EXPECT_TRUE(QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList(QDir::Files).isEmpty());
}

// An upload received into a staged file becomes the path's new version as put() would make it;
// a staged file past the limit, or refused by the rule, is dropped and leaves the stored version.
TEST_F(FileStorageTest, StagedUploadsAreStoredOrDroppedWhole)
{
    storeAvatar();
    // Writes the bytes to a new staged file. The QFile is destroyed on return, so the content is
    // flushed before putStaged() gets the handle.
    const auto stageBytes = [this](const QByteArray& bytes) {
        const FileStorage::Staged staged = storage->stage();
        QFile file(staged.filePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return staged;
    };
    const QByteArray second = kPng + "staged";
    // The caller is passed as an argument here, so the refused cases below can name another one
    // without changing the fixture's.
    const auto stored = outcomeOf(storage->putStaged(caller, kAvatar, stageBytes(second), u"image/png"_s));
    ASSERT_TRUE(stored.value) << stored.errorCode.toStdString();
    EXPECT_EQ(stored.value->sizeBytes, second.size());
    EXPECT_EQ(stored.value->generation, 2);
    // The digest is the one put() records for the same bytes.
    const auto direct = outcomeOf(storage->put(u"team_profiles/"_s + kUid + u"/copy.png"_s, second, u"image/png"_s));
    ASSERT_TRUE(direct.value);
    // Both uploads hold the same bytes, so the digest must not depend on the way they came in.
    EXPECT_EQ(stored.value->md5Hash, direct.value->md5Hash);
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), second);

    const Caller other{u"SomeoneElse00000000000000000"_s, {}, false};
    struct Case {
        const char* name;
        QByteArray bytes;
        Caller who;
        QString expected;
    };
    const Case refused[] = {
        {"past the limit", QByteArray(4097, 'x'), caller, u"resource-exhausted"_s},
        {"another's folder", kPng, other, u"permission-denied"_s},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCodeOf(storage->putStaged(c.who, kAvatar, stageBytes(c.bytes), u"image/png"_s)), c.expected);
        // Each refusal leaves the version stored before it in place.
        EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), second);
    }
    // Nothing staged is left, and one blob per stored path.
    testing_support::waitUntil([this] {
        // Polled, because a dropped file may disappear a moment after its error is reported.
        return QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList({u"*.upload"_s}, QDir::Files).isEmpty();
    });
    // One blob for avatar.png and one for copy.png; a leftover staged file would be counted as
    // well.
    EXPECT_EQ(QDir(QDir(dir.path()).filePath(u"storage/blobs"_s)).entryList(QDir::Files).size(), 2);
}

// What a process that died left in the folder (a staged upload, a blob written but never named)
// goes when a storage next opens; a staged file being received and the stored files stay.
TEST_F(FileStorageTest, OpeningRemovesWhatADeadWriterLeftLongAgo)
{
    storeAvatar();
    const QDir blobs(QDir(dir.path()).filePath(u"storage/blobs"_s));
    // Creates the named file if it is missing, then sets its modification time back by the given
    // seconds.
    const auto age = [&blobs](const QString& name, qint64 ageSeconds) {
        QFile file(blobs.filePath(name));
        if (!file.exists()) {
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("partial");
            file.close();
        }
        // The time is set on an open file, reopened after the write so that writing does not renew
        // it. ReadWrite does not truncate, so the stored blob keeps its content.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    // A minute past the age at which leftovers count as stale.
    const qint64 old = platform::StorageVolume::kStaleSeconds + 60;
    const QStringList stored = blobs.entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    // The stored blob is made just as old as the leftovers, so it can survive only because the
    // index names it.
    age(stored.first(), old);
    age(u"0123abcd.upload"_s, old);
    age(u"89abcdef"_s, old);
    age(u"4567abcd.upload"_s, 5);
    // A blob that no path names yet may belong to a write in progress, so at five seconds old it
    // has to stay.
    age(u"fedcba98"_s, 5);
    reopen();
    QStringList kept{u"4567abcd.upload"_s, stored.first(), u"fedcba98"_s};
    // The stored blob's name is not known beforehand, so the list is sorted to match the listing
    // by name.
    kept.sort();
    EXPECT_EQ(blobs.entryList(QDir::Files, QDir::Name), kept);
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), kPng);
}

// The team server's addresses: on its public address, with the token as stored, so that another
// instance, or the same one after a restart on another port, answers them alike.
TEST_F(FileStorageTest, StoredTokenAddressesHoldOnAnyServerOfTheFolder)
{
    const auto openOn = [this](platform::LoopbackHttpServer& on, const QUrl& publicBase) {
        FileStorage::Options options = optionsOn(&on);
        // Makes the address carry the stored token itself, which any storage on the same index can
        // recognize.
        options.downloadTokens = FileStorage::DownloadTokens::AsStored;
        options.publicBase = publicBase;
        QString error;
        auto opened = FileStorage::open(options, &error);
        EXPECT_TRUE(opened) << error.toStdString();
        return opened;
    };
    storage.reset();
    // Each server is declared before the storage that uses it, so on leaving the test the storage
    // is destroyed first.
    platform::LoopbackHttpServer first;
    ASSERT_TRUE(first.start());
    auto a = openOn(first, QUrl(u"https://teams.example.org"_s));
    ASSERT_EQ(errorCodeOf(a->put(kAvatar, kPng, u"image/png"_s)), QString());
    const QUrl issued = outcomeOf(a->downloadUrl(kAvatar)).value.value_or(QUrl());
    EXPECT_EQ(issued.scheme(), u"https"_s);
    EXPECT_EQ(issued.host(), u"teams.example.org"_s);
    // QUrl gives -1 when an address names no port, so the loopback port does not leak into the
    // public address.
    EXPECT_EQ(issued.port(), -1);

    platform::LoopbackHttpServer second;
    ASSERT_TRUE(second.start());
    auto b = openOn(second, {});
    // Only the query is compared: without a public base, the rest of this address differs from the
    // first one.
    EXPECT_EQ(outcomeOf(b->downloadUrl(kAvatar)).value.value_or(QUrl()).query(), issued.query());
    for (platform::LoopbackHttpServer* on : {&first, &second}) {
        // Keeps the issued path and token but points them at a loopback server, as if a proxy had
        // passed the public request on.
        QUrl local = issued;
        local.setScheme(u"http"_s);
        local.setHost(u"127.0.0.1"_s);
        local.setPort(on->port());
        EXPECT_EQ(httpGet(network, local).body, kPng);
        // A made-up token must fail on both servers, so the success above is due to the stored
        // one.
        EXPECT_EQ(httpGet(network, withToken(local, u"A"_s.repeated(43))).status, 404);
    }
}
