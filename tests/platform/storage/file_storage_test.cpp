#include <platform/caller.h>
#include <tests/support/doubles/fake_clock.h>
#include <platform/server/loopback_http_server.h>
#include <platform/storage/file_storage.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/platform/server/http_get.h>
#include <tests/platform/server/raw_http_client.h>

#include <QDir>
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
const QString kAvatar = u"team_profiles/"_s + kUid + u"/avatar.png"_s;
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\x07');

class FileStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        reopen();
    }

    void reopen(platform::LoopbackHttpServer* on = nullptr)
    {
        storage.reset();
        FileStorage::Options options;
        options.dataDirectory = dir.path();
        options.callerProvider = [this] { return caller; };
        options.server = on != nullptr ? on : &server;
        options.clock = &clock;
        options.maxObjectBytes = 4096;
        QString error;
        storage = FileStorage::open(options, &error);
        ASSERT_TRUE(storage) << error.toStdString();
    }

    QUrl storeAvatar()
    {
        EXPECT_EQ(errorCodeOf(storage->put(kAvatar, kPng, u"image/png"_s)), QString());
        return outcomeOf(storage->downloadUrl(kAvatar)).value.value_or(QUrl());
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::LoopbackHttpServer server;
    Caller caller{kUid, u"coach@example.com"_s, false};
    std::unique_ptr<FileStorage> storage;
    QNetworkAccessManager network;
};

QUrl withToken(QUrl url, const QString& token)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(u"token"_s);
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
    wrong[0] = wrong[0] == u'A' ? u'B' : u'A';
    // Another path with the same token is not found, and a wrong or missing token is answered
    // exactly alike: the answer tells nothing about which paths exist.
    QUrl other = url;
    other.setPath(url.path(QUrl::FullyEncoded).replace(u"avatar.png"_s, u"other.png"_s), QUrl::StrictMode);
    const auto missing = httpGet(network, other);
    EXPECT_EQ(missing.status, 404);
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
    const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n";
    struct Case {
        QByteArray request;
        int status;
        QByteArray expected; // the answer's end: its body
    };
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
    platform::LoopbackHttpServer remembering(QDir(dir.path()).filePath(u"server.port"_s));
    ASSERT_TRUE(remembering.start());
    reopen(&remembering);
    const QUrl issued = storeAvatar();
    EXPECT_EQ(httpGet(network, issued).body, kPng);
    storage.reset();
    remembering.stop();

    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(issued.port())));
    ASSERT_TRUE(remembering.start());
    ASSERT_NE(remembering.port(), issued.port());
    reopen(&remembering);
    QUrl replayed = issued;
    replayed.setPort(remembering.port());
    EXPECT_EQ(httpGet(network, replayed).status, 404);
    const QUrl fresh = outcomeOf(storage->downloadUrl(kAvatar)).value.value_or(QUrl());
    EXPECT_EQ(fresh.port(), remembering.port());
    EXPECT_EQ(httpGet(network, fresh).body, kPng);
    storage.reset();
}

TEST_F(FileStorageTest, OverwriteKeepsTheAddressAndDeleteEndsIt)
{
    const QUrl url = storeAvatar();
    const QByteArray second = kPng + "second";
    const auto replaced = outcomeOf(storage->put(kAvatar, second, u"image/png"_s));
    ASSERT_TRUE(replaced.value);
    EXPECT_EQ(replaced.value->generation, 2);
    EXPECT_EQ(replaced.value->sizeBytes, second.size());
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
        caller = c.who;
        EXPECT_EQ(errorCodeOf(storage->put(c.path, kPng, c.contentType)), c.expected);
    }
    caller = Caller{kUid, {}, false, {}};
    EXPECT_EQ(errorCodeOf(storage->put(kAvatar, QByteArray(4097, 'x'), u"image/png"_s)), u"resource-exhausted"_s);
    // The refused oversized write left the earlier file whole.
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), kPng);

    // Reads are open to any signed-in caller; deletes follow the write rule.
    caller = other;
    EXPECT_EQ(outcomeOf(storage->getBytes(kAvatar)).value.value_or(QByteArray()), kPng);
    EXPECT_EQ(errorCodeOf(storage->remove(kAvatar)), u"permission-denied"_s);
    caller = Caller::nobody();
    EXPECT_EQ(errorCodeOf(storage->downloadUrl(kAvatar)), u"permission-denied"_s);

    // The rule hook can be replaced.
    storage->setAccessRule([](const platform::StorageAccessRequest& request) { return request.path.startsWith(u"public/"_s); });
    EXPECT_EQ(errorCodeOf(storage->put(u"public/readme.txt"_s, "hi", u"text/plain; charset=utf-8"_s)), QString());
}

TEST_F(FileStorageTest, DownloadAddressNeedsARunningServer)
{
    storeAvatar();
    server.stop();
    EXPECT_EQ(errorCodeOf(storage->downloadUrl(kAvatar)), u"unavailable"_s);
}
