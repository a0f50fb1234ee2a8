#include <platform/caller.h>
#include <tests/support/doubles/fake_clock.h>
#include <platform/server/loopback_http_server.h>
#include <platform/storage/file_storage.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/platform/server/http_get.h>

#include <QDir>
#include <QNetworkAccessManager>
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

    void reopen()
    {
        storage.reset();
        FileStorage::Options options;
        options.dataDirectory = dir.path();
        options.callerProvider = [this] { return caller; };
        options.server = &server;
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
    EXPECT_EQ(httpGet(network, withToken(url, QString())).status, 403);
    EXPECT_EQ(httpGet(network, withToken(url, wrong)).status, 403);
    EXPECT_EQ(httpGet(network, withToken(url, u""_s)).status, 403);
    // Another path with the same token is not found.
    QUrl other = url;
    other.setPath(url.path(QUrl::FullyEncoded).replace(u"avatar.png"_s, u"other.png"_s), QUrl::StrictMode);
    EXPECT_EQ(httpGet(network, other).status, 404);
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
    caller = Caller{kUid, {}, false};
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
