// The upload link's page and the route its script uses, over HTTPS: the page's header fields, the
// pages of links that take no film, the checks of "createLinkUploadUrl", and film sent through a
// link landing among the team's pending link uploads.

#include "upload_link_fixture.h"

#include <platform/postgres/postgres_video_record_storage.h>
#include <platform/video/video_asset_record.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using server_testing::Reply;

// Both ends are inclusive, as Content-Range counts them: 500 bytes from the start of a 1000-byte
// film are rangeText(0, 499, 1000), giving "bytes 0-499/1000".
QByteArray rangeText(qint64 first, qint64 last, qint64 total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
}

// Uses EXPECT throughout, so one wrong header field doesn't hide the others; callers that loop set
// a SCOPED_TRACE to tell which reply failed.
void expectGuarded(const Reply& reply)
{
    // Compared as one string, so even a reordered directive fails. frame-ancestors, base-uri and
    // form-action don't fall back to default-src and have to be spelled out.
    EXPECT_EQ(reply.header("Content-Security-Policy"),
              "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
              "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    // Says the same as frame-ancestors, for browsers that don't know that directive.
    EXPECT_EQ(reply.header("X-Frame-Options"), "DENY");
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
    // The link's token is part of the page's path, so a Referer field would carry the link to
    // wherever a request goes.
    EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
}

class UploadLinkPageTest : public server_testing::UploadLinkTest {
protected:
    // How many upload sessions the video service keeps.
    qsizetype videoCount()
    {
        // Counts the documents in the team's videos collection as the owner's query returns them,
        // so it sees what a refused request might have left behind.
        const Reply reply = m_client->post(
            u"/v1/query"_s, server_testing::body(QJsonObject{{u"query"_s, QJsonValue(QJsonObject{{u"collection"_s, QString(u"teams/"_s + kTeam + u"/videos"_s)}})}}),
            server_testing::bearer(u"token-owner"_s));
        // A reply without a "documents" array counts as 0, so without this check a failed query
        // would pass for "nothing stored".
        EXPECT_EQ(reply.status, 200);
        return reply.json.value(u"documents"_s).toArray().size();
    }
};

TEST_F(UploadLinkPageTest, PageOfAnActiveLinkLoadsOnlyItsOwnFilesAndRefusesFraming)
{
    const QString token = createLink();
    ASSERT_FALSE(token.isEmpty());

    const Reply page = m_client->get(u"/upload/"_s + token);
    ASSERT_EQ(page.status, 200);
    expectGuarded(page);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("Cache-Control"), "no-store");
    const QString html = QString::fromUtf8(page.body);
    // The team's name as text; one script, the server's own file; the form to fill.
    EXPECT_TRUE(html.contains(u"Eagles &lt;b&gt;&amp;&lt;/b&gt;"_s)) << page.body.toStdString();
    // Looks for the bare tag anywhere in the page, so a <b> in the page's own markup would fail
    // here too; <body> doesn't match.
    EXPECT_FALSE(html.contains(u"<b>"_s));
    // Matches every opening script tag with its attributes. Comparing the whole list below catches
    // an added inline script as well as a changed attribute.
    const QRegularExpression scripts(u"<script[^>]*>"_s);
    QStringList tags;
    for (auto it = scripts.globalMatch(html); it.hasNext();) {
        tags.append(it.next().captured());
    }
    EXPECT_EQ(tags, QStringList{u"<script src=\"/upload/assets/upload_page.js\" defer>"_s});
    EXPECT_TRUE(html.contains(u"id=\"uploader-name\""_s));
    EXPECT_TRUE(html.contains(u"id=\"film-file\""_s));
    // 8388608 is 8 * 1024 * 1024. This test sets no chunk size of its own, so it is the size the
    // fixture's server gives the page by default.
    EXPECT_TRUE(html.contains(u"data-chunk-bytes=\"8388608\""_s));

    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        int status;
        QByteArray contentType;
    };
    const QList<Case> cases{
        {"the script", "GET", u"/upload/assets/upload_page.js"_s, 200, "text/javascript; charset=utf-8"},
        {"the style sheet", "GET", u"/upload/assets/upload_page.css"_s, 200, "text/css; charset=utf-8"},
        {"no such asset", "GET", u"/upload/assets/other.js"_s, 404, "text/plain; charset=utf-8"},
        // Links as the app hands them out ("<address>/#/upload/<token>") reach the server as "/".
        {"the server's root", "GET", u"/"_s, 200, "text/html; charset=utf-8"},
        {"the page's folder", "GET", u"/upload/"_s, 200, "text/html; charset=utf-8"},
        {"another path", "GET", u"/elsewhere"_s, 404, "text/plain; charset=utf-8"},
        {"a post to the page", "POST", u"/upload/"_s + token, 405, "text/plain; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent without body or header fields, so the method and the path alone decide the answer.
        const Reply reply = m_client->send(c.method, c.path, {}, {});
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("Content-Type"), c.contentType);
        // Refusals are held to the same header fields as the page: the 404 and 405 rows go through
        // this check too.
        expectGuarded(reply);
    }
    // The expected bytes come from the Qt resource built into the test program, so the served
    // script has to match it byte for byte. The open is asserted because a failed one would leave
    // nothing to compare with.
    QFile script(u":/upload_page/upload_page.js"_s);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_EQ(m_client->get(u"/upload/assets/upload_page.js"_s).body, script.readAll());
}

TEST_F(UploadLinkPageTest, LinksThatTakeNoFilmShowTheirOwnPageAndGetNoUploadAddress)
{
    // Each link is tried two ways: pageStatus and heading belong to the page, code and message to
    // the direct call of "createLinkUploadUrl".
    struct Case {
        const char* name;
        QString token;
        int pageStatus;
        QString heading;
        QString code;
        QString message;
    };
    // "Unknown" is padded with 25 zeros to 32 characters, so it has a token's form and fails only
    // when looked up (not-found), while "short" is refused for its form (invalid-argument). The
    // page shows both the same heading and 404.
    const QList<Case> cases{
        {"an expired link", seedLink(LinkState::Expired), 410, u"This upload link has expired"_s,
         u"failed-precondition"_s, u"link-expired"_s},
        {"a revoked link", seedLink(LinkState::Revoked), 410, u"This upload link was turned off"_s,
         u"failed-precondition"_s, u"link-revoked"_s},
        {"an unknown link", u"Unknown"_s.leftJustified(32, u'0'), 404, u"This upload link doesn't work"_s,
         u"not-found"_s, u"link-invalid"_s},
        {"a malformed token", u"short"_s, 404, u"This upload link doesn't work"_s, u"invalid-argument"_s,
         u"token-invalid"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply page = m_client->get(u"/upload/"_s + c.token);
        EXPECT_EQ(page.status, c.pageStatus);
        expectGuarded(page);
        const QString html = QString::fromUtf8(page.body);
        EXPECT_TRUE(html.contains(u"<h1>"_s + c.heading + u"</h1>"_s)) << page.body.toStdString();
        // Nothing on it can ask for an upload address.
        EXPECT_FALSE(html.contains(u"<script"_s));
        EXPECT_FALSE(html.contains(u"<input"_s));

        // The call doesn't depend on the page, so a link without a form must still be refused
        // here. All four fields are filled in and only the token differs between cases.
        const QVariantMap refused =
            call(u"createLinkUploadUrl"_s, {{u"token"_s, c.token}, {u"uploaderName"_s, u"Sam"_s},
                                            {u"fileName"_s, u"game.mp4"_s}, {u"sizeBytes"_s, 1000}});
        EXPECT_EQ(refused.value(u"code"_s).toString(), c.code);
        EXPECT_EQ(refused.value(u"message"_s).toString(), c.message);
        EXPECT_FALSE(refused.contains(u"uploadUrl"_s));
    }
    // Checked once after the loop: none of the four refused calls may have left a video document.
    EXPECT_EQ(videoCount(), 0);
}

TEST_F(UploadLinkPageTest, LinkUploadRequestsAreCheckedBeforeAnythingIsStored)
{
    const QString token = seedLink(LinkState::Active);
    // The request each case starts from. A case replaces one value in a copy, so the refusal can
    // be put down to that field.
    const QVariantMap good{{u"token"_s, token}, {u"uploaderName"_s, u"Sam"_s}, {u"fileName"_s, u"game.mp4"_s},
                           {u"sizeBytes"_s, 1000}};
    struct Case {
        const char* name;
        QString key;
        QVariant value;
        QString code;
        QString message;
    };
    // The text "1000" is the same number as in the good request, so only its type is wrong. The
    // last size is 17 GiB, 18253611008 bytes; the qint64 on the first factor keeps the product
    // from overflowing int.
    const QList<Case> cases{
        {"no name", u"uploaderName"_s, u"   "_s, u"invalid-argument"_s, u"uploaderName-invalid"_s},
        {"a name of 81 characters", u"uploaderName"_s, QString(81, u'a'), u"invalid-argument"_s,
         u"uploaderName-invalid"_s},
        {"a name of two lines", u"uploaderName"_s, u"Sam\nSmith"_s, u"invalid-argument"_s, u"uploaderName-invalid"_s},
        {"a name that is a number", u"uploaderName"_s, 12, u"invalid-argument"_s, u"uploaderName-invalid"_s},
        {"a file name with a folder", u"fileName"_s, u"../game.mp4"_s, u"invalid-argument"_s, u"fileName-invalid"_s},
        {"a file name with a control character", u"fileName"_s, u"game\u0007.mp4"_s, u"invalid-argument"_s,
         u"fileName-invalid"_s},
        {"an empty file", u"sizeBytes"_s, 0, u"invalid-argument"_s, u"sizeBytes-invalid"_s},
        {"a size as text", u"sizeBytes"_s, u"1000"_s, u"invalid-argument"_s, u"sizeBytes-invalid"_s},
        {"a file over the cap", u"sizeBytes"_s, qint64(17) * 1024 * 1024 * 1024, u"resource-exhausted"_s,
         u"file-too-large"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap data = good;
        data.insert(c.key, c.value);
        const QVariantMap refused = call(u"createLinkUploadUrl"_s, data);
        EXPECT_EQ(refused.value(u"code"_s).toString(), c.code);
        EXPECT_EQ(refused.value(u"message"_s).toString(), c.message);
    }
    // A team whose storage is used up takes no film through its links either.
    seed({{u"filmTeams/"_s + kTeam, {{u"storageUsedSeconds"_s, 72000.0}, {u"storageCapSeconds"_s, 72000.0}}}});
    // 72000 of 72000 seconds are used, so reaching the cap exactly is enough for a refusal. The
    // ledger is seeded after the loop so that it can't be the reason for a refusal above.
    EXPECT_EQ(call(u"createLinkUploadUrl"_s, good).value(u"message"_s).toString(), u"storage-cap-reached"_s);
    EXPECT_EQ(videoCount(), 0);
    // The link's use counter stays at 0 as well; a film that is sent through a link brings it to 1
    // in the next test.
    EXPECT_EQ(read(u"teamUploadLinks/"_s + token, u"owner"_s).value(u"uses"_s).toLongLong(), 0);
}

// Signed out, as the page is: the address from the link takes the film in chunks, answers how
// much it holds, and the film lands as game film waiting for a coach, under the sender's name.
TEST_F(UploadLinkPageTest, FilmSentThroughALinkLandsAmongThePendingLinkUploads)
{
    const QString token = createLink();
    const QString path = makeFilm(u"link.mp4"_s, 2, 400);
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString sender = u"Sam <script>alert(1)</script>"_s;

    // The name goes in with two leading spaces and is compared without them below, so it must be
    // trimmed, while its markup is stored as typed.
    const QVariantMap made = call(u"createLinkUploadUrl"_s, {{u"token"_s, token}, {u"uploaderName"_s, QString(u"  "_s + sender)},
                                                             {u"fileName"_s, u"link.mp4"_s}, {u"sizeBytes"_s, qint64(bytes.size())}});
    const QString address = made.value(u"uploadUrl"_s).toString();
    // A refused call has no uploadUrl, which leaves the address empty and fails here with the
    // refusal's code printed.
    ASSERT_TRUE(address.startsWith(u"https://127.0.0.1/video/upload/"_s)) << made.value(u"code"_s).toString().toStdString();
    // The sender learns nothing of the team but its name.
    EXPECT_FALSE(made.contains(u"teamId"_s));
    const QUrl upload = atServer(address);

    // Rounded down for an odd size: of 1001 bytes the first request carries 0-499 and the last
    // 500-1000.
    const qint64 half = bytes.size() / 2;
    // QUrl::path() leaves out the query, so it is added again for each request to the upload
    // address.
    const Reply first = m_client->send("PUT", upload.path() + u'?' + upload.query(), bytes.left(half),
                                       {{"Content-Range", rangeText(0, half - 1, bytes.size())}});
    EXPECT_EQ(first.status, 308);
    const Reply held = m_client->send("PUT", upload.path() + u'?' + upload.query(), {},
                                      {{"Content-Range", "bytes */" + QByteArray::number(bytes.size())}});
    EXPECT_EQ(held.status, 308);
    // The Range field names the last byte held, not the count: with a half of 500 it reads
    // "bytes=0-499", and the client goes on at byte 500.
    EXPECT_EQ(held.header("Range"), "bytes=0-" + QByteArray::number(half - 1));
    const Reply rest = m_client->send("PUT", upload.path() + u'?' + upload.query(), bytes.mid(half),
                                      {{"Content-Range", rangeText(half, bytes.size() - 1, bytes.size())}});
    EXPECT_EQ(rest.status, 201);

    QList<QVariantMap> pending;
    // Waits for "ready" and not just for the document, because the duration and the stored asset
    // are checked below. Each poll replaces the list, and the last one is used from here on.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            pending = pendingLinkUploads();
            return pending.size() == 1 && pending.first().value(u"status"_s).toString() == u"ready"_s;
        },
        90'000));
    // A reference into the list, valid as long as pending isn't filled again; the wait above has
    // made sure that there is an entry.
    const QVariantMap& video = pending.first();
    EXPECT_EQ(video.value(u"__path"_s).toString(),
              u"teams/"_s + kTeam + u"/videos/"_s + made.value(u"videoId"_s).toString());
    EXPECT_EQ(video.value(u"uploaderName"_s).toString(), sender);
    EXPECT_EQ(video.value(u"uploadedVia"_s).toString(), u"link"_s);
    EXPECT_EQ(video.value(u"pendingReview"_s), QVariant(true));
    EXPECT_EQ(video.value(u"assetType"_s).toString(), u"game"_s);
    EXPECT_EQ(video.value(u"fileName"_s).toString(), u"link.mp4"_s);
    EXPECT_EQ(video.value(u"sizeBytes"_s).toLongLong(), bytes.size());
    // Needed beside the null check: a missing key also reads as a null QVariant, and the field has
    // to be there with null as its value.
    EXPECT_TRUE(video.contains(u"uploadedBy"_s));
    EXPECT_TRUE(video.value(u"uploadedBy"_s).isNull());
    EXPECT_TRUE(video.value(u"gameIds"_s).toList().isEmpty());
    EXPECT_GE(video.value(u"durationSeconds"_s).toLongLong(), 1);
    // Three PUT requests went to the address, but the link counts one use.
    EXPECT_EQ(read(u"teamUploadLinks/"_s + token, u"owner"_s).value(u"uses"_s).toLongLong(), 1);
    // The asset remembers how the film came, so that a lost document is made again as it was.
    QString error;
    // Opened on the database directly, past the server, to see the record itself and not the
    // document made from it.
    const auto records = platform::PostgresVideoRecordStorage::open(m_database.connection, &error);
    ASSERT_TRUE(records) << error.toStdString();
    ASSERT_EQ(records->assets().size(), 1);
    const platform::VideoUploadMetadata stored = records->assets().first().metadata;
    EXPECT_TRUE(stored.isLinkUpload());
    EXPECT_EQ(stored.uploaderName, sender);
    // The record holds an empty string where the document has null.
    EXPECT_TRUE(stored.uploadedBy.isEmpty());
    // Writing to JSON and reading back must give an equal value; a field that either side dropped
    // would show here if it differs from its default.
    EXPECT_EQ(platform::VideoUploadMetadata::fromJson(stored.toJson()), stored);
}

} // namespace
