// The team server's file storage over HTTPS, served in-process on a database of the test
// program's PostgreSQL cluster, with access tokens of a stand-in verifier ("token-<uid>").

#include "raw_tls_connection.h"
#include "server_test_support.h"

#include <platform/storage/file_storage.h>
#include <server/team_server.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using server_testing::bearer;
using server_testing::Reply;

namespace {

// The tests write the matching tokens out as "token-coach1" and "token-coach2", so a change of
// these names must be made there too.
const QString kCoach = u"coach1"_s;
const QString kOther = u"coach2"_s;

// The path holds the owner's uid, and the access rule compares it with the caller's: coach1 may
// write under "team_profiles/coach1/" and not under another uid.
QString avatarOf(const QString& uid)
{
    return u"team_profiles/"_s + uid + u"/avatar.png"_s;
}

// Slashes are encoded as well, so the whole file path is one part of the route: "a/b.png" becomes
// "a%2Fb.png".
QString encodedPath(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path));
}

// A picture's bytes: every byte tells its place, so that any range read shows where it came from.
QByteArray pictureBytes(int size, char seed)
{
    // Values step by 7 and wrap at 256: seed 3 gives 3, 10, 17, and byte 100 is 703 - 512 = 191.
    // The pattern repeats only after 256 bytes, and another seed gives a different picture.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(seed + i * 7);
    }
    return bytes;
}

// Fixture with one running server and no seeded documents: the cases here depend on the uid in the
// token and in the path. Calls go through m_client, which speaks to the server started last.
class TeamStorageRoutesTest : public server_testing::InProcessServerTest {
protected:
    void SetUp() override { startServer(u"https://127.0.0.1"_s); }

    // Hands back the reply unchecked, so a test can also expect a refusal, as with the content
    // type "picture" below.
    Reply upload(const QString& token, const QString& path, const QByteArray& bytes,
                 const QByteArray& contentType = "image/png")
    {
        auto headers = bearer(token);
        headers.append({"Content-Type", contentType});
        return m_client->post(u"/v1/storage/o/"_s + encodedPath(path), bytes, headers);
    }

    // The download address the server hands out, as a path and query on the test's client.
    QString downloadAddress(const QString& token, const QString& path)
    {
        const Reply reply = m_client->get(u"/v1/storage/url/"_s + encodedPath(path), bearer(token));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // StrictMode turns a badly encoded address into an empty QUrl, which then fails the check
        // of the public address.
        const QUrl url(reply.json.value(u"downloadUrl"_s).toString(), QUrl::StrictMode);
        // On the public address the test's server was given.
        EXPECT_EQ(url.toString(QUrl::RemovePath | QUrl::RemoveQuery), u"https://127.0.0.1"_s);
        // FullyEncoded keeps "%2F" as it is. Decoded slashes would split the file's path into
        // several parts and miss the route.
        return url.path(QUrl::FullyEncoded) + u'?' + url.query(QUrl::FullyEncoded);
    }

    // Names of the stored contents on disk, sorted by QDir's default order, so two lists can be
    // compared as a whole. It is empty when the folder does not exist.
    QStringList filesInMedia() const
    {
        return QDir(m_folder.filePath(u"media/storage/blobs"_s)).entryList(QDir::Files);
    }
};

QString withToken(const QString& address, const QString& token)
{
    // The address must have a query. From "/a?x=1&token=T" the token U makes "/a?x=1&token=U", and
    // a null token makes "/a?x=1". The other items stay, so a refusal can only come from the
    // token.
    const qsizetype question = address.indexOf(u'?');
    QUrlQuery query(address.mid(question + 1));
    query.removeAllQueryItems(u"token"_s);
    if (!token.isNull()) {
        query.addQueryItem(u"token"_s, token);
    }
    return address.left(question) + u'?' + query.toString(QUrl::FullyEncoded);
}

} // namespace

// Every call is judged on the server by the access rule against the caller its verified token
// names: writes only into one's own folder, reads by anyone signed in, nothing for nobody.
TEST_F(TeamStorageRoutesTest, EveryCallIsJudgedAgainstTheVerifiedCaller)
{
    const QByteArray picture = pictureBytes(1000, 3);
    // An empty code marks a call that should succeed; a filled one also asks for the full error
    // body.
    struct Case {
        const char* name;
        QByteArray method;
        QString route;
        QString token;
        int status;
        QString code;
    };
    const QString mine = encodedPath(avatarOf(kCoach));
    // The order matters: the first case stores the file that the later reads ask for, and the
    // refused delete must leave it there. coach2 never stores one, which makes its avatar the
    // missing file. No token at all is a caller without rights (403), while a bad or expired one
    // is refused as such (401).
    const Case cases[] = {
        {"the owner stores", "POST", u"o/"_s + mine, u"token-coach1"_s, 200, {}},
        {"nobody stores", "POST", u"o/"_s + mine, {}, 403, u"permission-denied"_s},
        {"another member stores", "POST", u"o/"_s + mine, u"token-coach2"_s, 403, u"permission-denied"_s},
        {"an expired token", "POST", u"o/"_s + mine, u"expired-coach1"_s, 401, u"unauthenticated"_s},
        {"a token that is none", "POST", u"o/"_s + mine, u"forged"_s, 401, u"unauthenticated"_s},
        {"a path climbing out", "POST", u"o/"_s + encodedPath(u"team_profiles/coach1/../coach2/a.png"_s),
         u"token-coach1"_s, 400, u"invalid-argument"_s},
        {"another member reads", "GET", u"o/"_s + mine, u"token-coach2"_s, 200, {}},
        {"nobody reads", "GET", u"o/"_s + mine, {}, 403, u"permission-denied"_s},
        {"nobody asks for the address", "GET", u"url/"_s + mine, {}, 403, u"permission-denied"_s},
        {"an expired token asks for the address", "GET", u"url/"_s + mine, u"expired-coach2"_s, 401, u"unauthenticated"_s},
        {"another member deletes", "DELETE", u"o/"_s + mine, u"token-coach2"_s, 403, u"permission-denied"_s},
        {"a missing file", "GET", u"o/"_s + encodedPath(avatarOf(kOther)), u"token-coach1"_s, 404, u"not-found"_s},
        {"an unknown route", "GET", u"files/"_s + mine, u"token-coach1"_s, 404, u"not-found"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto headers = bearer(c.token);
        headers.emplaceBack("Content-Type", "image/png");
        // Only POST carries the picture; the other methods send an empty body.
        const Reply reply = m_client->send(c.method, u"/v1/storage/"_s + c.route, c.method == "POST" ? picture : QByteArray(),
                                           headers);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (!c.code.isEmpty()) {
            EXPECT_EQ(reply.json.value(u"code"_s).toString(), c.code);
            EXPECT_FALSE(reply.json.value(u"message"_s).toString().isEmpty());
            EXPECT_TRUE(reply.json.value(u"details"_s).isObject());
        }
    }

    const Reply metadata = m_client->get(u"/v1/storage/o/"_s + mine, bearer(u"token-coach2"_s));
    EXPECT_EQ(metadata.json.value(u"path"_s).toString(), avatarOf(kCoach));
    EXPECT_EQ(metadata.json.value(u"contentType"_s).toString(), u"image/png"_s);
    EXPECT_EQ(metadata.json.value(u"sizeBytes"_s).toInteger(), picture.size());
    // Still the first version: had one of the refused uploads been stored, the number would be
    // higher.
    EXPECT_EQ(metadata.json.value(u"generation"_s).toInteger(), 1);
    // The hash travels as Base64 of the 16 raw bytes, not as hex digits, so it is decoded before
    // comparing.
    EXPECT_EQ(QByteArray::fromBase64(metadata.json.value(u"md5Hash"_s).toString().toLatin1()),
              QCryptographicHash::hash(picture, QCryptographicHash::Md5));
    EXPECT_TRUE(QDateTime::fromString(metadata.json.value(u"updated"_s).toString(), Qt::ISODateWithMs).isValid());

    // The owner deletes; the file and its address are gone.
    const QString address = downloadAddress(u"token-coach1"_s, avatarOf(kCoach));
    EXPECT_EQ(m_client->send("DELETE", u"/v1/storage/o/"_s + mine, {}, bearer(u"token-coach1"_s)).status, 200);
    EXPECT_EQ(m_client->get(address).status, 404);
    EXPECT_EQ(m_client->get(u"/v1/storage/o/"_s + mine, bearer(u"token-coach1"_s)).status, 404);
    // The content on disk goes with the entry; a deletion leaves no file behind.
    EXPECT_TRUE(filesInMedia().isEmpty()) << filesInMedia().join(u' ').toStdString();
}

// Downloads need the file's own token (download tokens do not expire: a deletion ends them), and
// answer HEAD and Range as the embedded backend's server does.
TEST_F(TeamStorageRoutesTest, DownloadsNeedTheFilesTokenAndAnswerHeadAndRanges)
{
    const QByteArray picture = pictureBytes(1000, 3);
    ASSERT_EQ(upload(u"token-coach1"_s, avatarOf(kCoach), picture).status, 200);
    // A second real file, whose token is genuine but must not open the first.
    ASSERT_EQ(upload(u"token-coach2"_s, avatarOf(kOther), pictureBytes(500, 9)).status, 200);
    // Each coach asks for the other's address, since reading is open to those signed in. The
    // downloads below send no access token: the one in the address is enough.
    const QString address = downloadAddress(u"token-coach2"_s, avatarOf(kCoach));
    const QString otherAddress = downloadAddress(u"token-coach1"_s, avatarOf(kOther));
    const QString token = QUrlQuery(address.mid(address.indexOf(u'?') + 1)).queryItemValue(u"token"_s);
    const QString otherToken = QUrlQuery(otherAddress.mid(otherAddress.indexOf(u'?') + 1)).queryItemValue(u"token"_s);
    QString wrong = token;
    // Changes one character and keeps the length, so the token looks right but differs.
    wrong[5] = wrong[5] == u'A' ? u'B' : u'A';

    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    // The picture has 1000 bytes, numbered 0 to 999. "bytes=-10" means the last ten, 1000 - 10 =
    // 990 to 999; "bytes=995-" leaves five; "bytes=1000-" starts one past the end and gets 416
    // with the size. A missing or wrong token gets 404, as if there were no file.
    const Case cases[] = {
        {"the file's token", "GET", address, {}, 200, picture, {}},
        {"no token", "GET", withToken(address, QString()), {}, 404, {}, {}},
        {"a wrong token", "GET", withToken(address, wrong), {}, 404, {}, {}},
        {"another team member's file's token", "GET", withToken(address, otherToken), {}, 404, {}, {}},
        {"the first bytes", "GET", address, "bytes=0-9", 206, picture.left(10), "bytes 0-9/1000"},
        {"a middle range", "GET", address, "bytes=100-199", 206, picture.mid(100, 100), "bytes 100-199/1000"},
        {"the last bytes", "GET", address, "bytes=-10", 206, picture.right(10), "bytes 990-999/1000"},
        {"an open range", "GET", address, "bytes=995-", 206, picture.right(5), "bytes 995-999/1000"},
        {"past the end", "GET", address, "bytes=1000-", 416, {}, "bytes */1000"},
        // Several ranges get the whole file, as the embedded backend's server answers them.
        {"two ranges", "GET", address, "bytes=0-1,5-6", 200, picture, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!c.range.isEmpty()) {
            headers.emplaceBack("Range", c.range);
        }
        const Reply reply = m_client->send(c.method, c.target, {}, headers);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // Replies with the whole file or an error have no such header, and header() then compares
        // equal to the empty value in the case.
        EXPECT_EQ(reply.header("Content-Range"), c.contentRange);
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.header("Content-Type"), "image/png");
            EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
            EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
        }
    }

    // HEAD: the head of the GET, without its body.
    server_testing::RawTlsConnection connection(m_server->address().port());
    ASSERT_TRUE(connection.send("HEAD " + address.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                + QByteArray::number(m_server->address().port()) + "\r\n\r\n"));
    // The answer announces 1000 bytes that never follow, so the wait must end at the blank line
    // and not count on the body.
    ASSERT_TRUE(connection.waitForAnswer(server_testing::RawTlsConnection::Answer::HeadOnly));
    EXPECT_EQ(connection.status(), 200);
    EXPECT_TRUE(connection.answer().contains("\r\nContent-Length: 1000\r\n"));
    EXPECT_TRUE(connection.answer().contains("\r\nContent-Type: image/png\r\n"));
    EXPECT_TRUE(connection.answer().endsWith("\r\n\r\n"));
}

// A body announcing more than the limit is refused before a byte of it is read, with the limit in
// the answer, and nothing is written: the stored version and the media folder stay as they were.
TEST_F(TeamStorageRoutesTest, AnOversizeUploadIsRefusedNamingTheLimitAndWritesNothing)
{
    const QByteArray picture = pictureBytes(1000, 3);
    ASSERT_EQ(upload(u"token-coach1"_s, avatarOf(kCoach), picture).status, 200);
    const QStringList before = filesInMedia();
    // Asked of the server, so the test keeps fitting when the limit changes.
    const qint64 limit = m_server->storage().maxObjectBytes();

    server_testing::RawTlsConnection connection(m_server->address().port());
    ASSERT_TRUE(connection.isEncrypted());
    // Announces one byte more than the limit, the smallest size that must be refused.
    const QByteArray head = "POST /v1/storage/o/" + encodedPath(avatarOf(kCoach)).toLatin1()
                            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->address().port())
                            + "\r\nAuthorization: Bearer token-coach1\r\nContent-Type: image/png\r\nContent-Length: "
                            + QByteArray::number(limit + 1) + "\r\n\r\n";
    // Only 64 KiB of the announced body are sent. A server waiting for the rest would not answer,
    // so the 413 shows that the announced length alone decides.
    ASSERT_TRUE(connection.send(head + QByteArray(64 * 1024, 'x')));
    ASSERT_TRUE(connection.waitForAnswer());
    EXPECT_EQ(connection.status(), 413);
    const QByteArray answer = connection.answer();
    // The JSON body starts after the blank line; the 4 skips its "\r\n\r\n".
    const QJsonObject failure = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(failure.value(u"code"_s).toString(), u"resource-exhausted"_s);
    EXPECT_TRUE(failure.value(u"message"_s).toString().contains(QString::number(limit)));
    EXPECT_EQ(failure.value(u"details"_s).toObject().value(u"limitBytes"_s).toInteger(), limit);

    const Reply metadata = m_client->get(u"/v1/storage/o/"_s + encodedPath(avatarOf(kCoach)), bearer(u"token-coach1"_s));
    // Generation 1 and the old bytes show that the refused upload neither replaced the file nor
    // counted as a version.
    EXPECT_EQ(metadata.json.value(u"generation"_s).toInteger(), 1);
    EXPECT_EQ(m_client->get(downloadAddress(u"token-coach1"_s, avatarOf(kCoach))).body, picture);
    EXPECT_EQ(filesInMedia(), before);

    // A type that is none is refused naming the field.
    const Reply badType = upload(u"token-coach1"_s, avatarOf(kCoach), picture, "picture");
    EXPECT_EQ(badType.status, 400);
    EXPECT_EQ(badType.json.value(u"details"_s).toObject().value(u"field"_s).toString(), u"Content-Type"_s);
    EXPECT_EQ(filesInMedia(), before);
}

// A second instance on the same database and media folder serves what the first stored, at the
// same address, and a file replaced through one is replaced for both.
TEST_F(TeamStorageRoutesTest, AnotherInstanceServesTheSameFilesAtTheSameAddresses)
{
    const QByteArray picture = pictureBytes(1000, 3);
    ASSERT_EQ(upload(u"token-coach1"_s, avatarOf(kCoach), picture).status, 200);
    const QString address = downloadAddress(u"token-coach1"_s, avatarOf(kCoach));
    // Moved out before startServer() fills m_server again, so the first server keeps running
    // beside the second. From here on upload() and downloadAddress() speak to the second.
    std::unique_ptr<server::TeamServer> first = std::move(m_server);
    startServer(u"https://127.0.0.1"_s);
    ASSERT_NE(m_server->address().port(), first->address().port());
    // The address includes the download token, so equal addresses mean that both instances take
    // the token from what they share and do not make their own.
    EXPECT_EQ(downloadAddress(u"token-coach2"_s, avatarOf(kCoach)), address);
    EXPECT_EQ(m_client->get(address).body, picture);

    const QByteArray second = pictureBytes(1200, 5);
    ASSERT_EQ(upload(u"token-coach1"_s, avatarOf(kCoach), second).status, 200);
    server_testing::HttpsClient firstClient(first->address());
    // Replaced through the second instance, read at the first with the old address: a replacement
    // keeps the token, and the first must not go on serving the old bytes.
    EXPECT_EQ(firstClient.get(address).body, second);
    // The content of the replaced version has been removed from the shared folder.
    EXPECT_EQ(filesInMedia().size(), 1);
}
