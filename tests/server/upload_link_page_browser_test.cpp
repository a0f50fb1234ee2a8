// The upload link's page in a real browser: headless Chromium driven over WebDriver sends film
// through the page, is closed half-way, and on the same file again goes on where the server
// stands; the page refuses to be framed, and an expired link's page takes nothing. The pages it
// showed are saved as PNG under the build tree's render_gallery.

#include "upload_link_fixture.h"
#include "web_driver_client.h"

#include <platform/postgres/postgres_video_record_storage.h>
#include <platform/video/video_service.h>
#include <platform/video/video_upload_record.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

constexpr int kWaitMs = 60'000;
constexpr qint64 kChunkBytes = 64 * 1024;

QString galleryPath(const QString& name)
{
    const QString dir = testing_support::binDir() + u"/../render_gallery"_s;
    QDir().mkpath(dir);
    return QDir(dir).absoluteFilePath(u"upload_link_page_"_s + name + u".png"_s);
}

// One request the upload address answered: its Content-Range and status.
struct Answered {
    QByteArray contentRange;
    int status = 0;
};

class UploadLinkPageBrowserTest : public server_testing::UploadLinkTest {
protected:
    void SetUp() override
    {
        if (!server_testing::WebDriverClient::isAvailable()) {
            GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/install_deps.sh installs them)";
        }
        // Small chunks, so that a film of a megabyte or two is sent in many requests.
        m_uploadPageChunkBytes = kChunkBytes;
        UploadLinkTest::SetUp();
        if (!m_server) {
            return;
        }
        QObject::connect(&m_server->video(), &platform::VideoService::uploadAnswered, &m_context,
                         [this](const QString&, const QByteArray& contentRange, int status) {
                             m_answered.append({contentRange, status});
                         });
        QString error;
        ASSERT_TRUE(m_browser.start(&error)) << error.toStdString();
    }

    QUrl pageUrl(const QString& token) const
    {
        QUrl url = m_server->address();
        url.setPath(u"/upload/"_s + token);
        return url;
    }

    // The link as the app hands it out: the server's "/", with "#/upload/<token>".
    QUrl appLink(const QString& token) const
    {
        QUrl url = m_server->address();
        url.setPath(u"/"_s);
        url.setFragment(u"/upload/"_s + token);
        return url;
    }

    // Opens an address and waits until the browser shows a link's page (the upload page, or the
    // page of a link that takes nothing).
    bool opensLinkPage(const QUrl& url)
    {
        return m_browser.navigate(url) && waitUntil(
                                              [&] {
                                                  return m_browser
                                                      .execute(u"return document.getElementById('upload-page') !== null"
                                                               u" || document.getElementById('link-unavailable') !== null"_s)
                                                      .toBool();
                                              },
                                              kWaitMs);
    }

    QString pageState() { return m_browser.execute(u"return document.getElementById('upload-page').dataset.state"_s).toString(); }

    // Fills the page's form and starts the upload, as the sender would.
    void fillAndSend(const QString& name, const QString& filmPath)
    {
        const std::optional<QString> nameField = m_browser.findElement(u"#uploader-name"_s);
        const std::optional<QString> fileField = m_browser.findElement(u"#film-file"_s);
        const std::optional<QString> send = m_browser.findElement(u"#start-upload"_s);
        ASSERT_TRUE(nameField && fileField && send) << m_browser.lastError().toStdString();
        ASSERT_TRUE(m_browser.sendKeys(*nameField, name)) << m_browser.lastError().toStdString();
        ASSERT_TRUE(m_browser.sendKeys(*fileField, filmPath)) << m_browser.lastError().toStdString();
        EXPECT_TRUE(m_browser.saveScreenshot(galleryPath(u"ready"_s)));
        ASSERT_TRUE(m_browser.click(*send)) << m_browser.lastError().toStdString();
    }

    // The bytes the server holds of the one upload session there is.
    qint64 heldBytes()
    {
        QString error;
        const auto records = platform::PostgresVideoRecordStorage::open(m_database.connection, &error);
        EXPECT_TRUE(records) << error.toStdString();
        const QList<platform::VideoUploadRecord> uploads = records ? records->uploads() : QList<platform::VideoUploadRecord>();
        EXPECT_EQ(uploads.size(), 1);
        return uploads.isEmpty() ? -1 : uploads.first().committedBytes;
    }

    QObject m_context;
    QList<Answered> m_answered;
    QTemporaryDir m_profile;
    server_testing::WebDriverClient m_browser;
};

// The last byte a chunk's 308 acknowledged ("bytes a-b/total" answered 308 holds 0..b).
qint64 acknowledgedThrough(const QList<Answered>& answered)
{
    static const QRegularExpression kChunk(u"^bytes (\\d+)-(\\d+)/(\\d+)$"_s);
    qint64 held = 0;
    for (const Answered& answer : answered) {
        const QRegularExpressionMatch match = kChunk.match(QString::fromLatin1(answer.contentRange));
        if (answer.status == 308 && match.hasMatch()) {
            held = std::max(held, match.captured(2).toLongLong() + 1);
        }
    }
    return held;
}

TEST_F(UploadLinkPageBrowserTest, FilmClosedHalfWayResumesWhereTheServerStandsAndLandsPending)
{
    const QString token = createLink();
    const QString film = makeFilm(u"Saturday game.mp4"_s, 4, 3000);
    ASSERT_FALSE(film.isEmpty());
    const qint64 size = QFileInfo(film).size();
    ASSERT_GT(size, 10 * kChunkBytes);
    const QString sender = u"Sam <script>alert('x')</script> & <b>co</b>"_s;

    // First visit: slow uploads, so that the page can be closed half-way.
    QString error;
    ASSERT_TRUE(m_browser.openSession(m_profile.path(), &error)) << error.toStdString();
    ASSERT_TRUE(m_browser.throttleUploads(size / 6)) << m_browser.lastError().toStdString();
    ASSERT_TRUE(m_browser.navigate(pageUrl(token))) << m_browser.lastError().toStdString();
    EXPECT_EQ(pageState(), u"ready"_s);
    fillAndSend(sender, film);
    ASSERT_TRUE(waitUntil([&] { return acknowledgedThrough(m_answered) >= size / 4; }, kWaitMs))
        << "acknowledged " << acknowledgedThrough(m_answered) << " of " << size;
    EXPECT_EQ(pageState(), u"uploading"_s);
    EXPECT_TRUE(m_browser.saveScreenshot(galleryPath(u"uploading"_s)));
    m_browser.closeSession();
    // The browser is gone; a chunk cut off on the way is not counted.
    const qint64 held = heldBytes();
    ASSERT_GE(held, size / 4);
    ASSERT_LT(held, size) << "the upload finished before the page was closed";

    // Second visit with the same file, through the link as the app hands it out: the page asks
    // the server what it holds and goes on.
    const qsizetype firstOfSecondVisit = m_answered.size();
    ASSERT_TRUE(m_browser.openSession(m_profile.path(), &error)) << error.toStdString();
    ASSERT_TRUE(opensLinkPage(appLink(token))) << m_browser.lastError().toStdString();
    EXPECT_EQ(m_browser.execute(u"return location.pathname"_s).toString(), u"/upload/"_s + token);
    fillAndSend(sender, film);
    ASSERT_TRUE(waitUntil([&] { return pageState() == u"done"_s || pageState() == u"failed"_s; }, kWaitMs));
    ASSERT_EQ(pageState(), u"done"_s) << m_browser.execute(u"return document.getElementById('error-text').textContent"_s)
                                             .toString()
                                             .toStdString();
    EXPECT_TRUE(m_browser.saveScreenshot(galleryPath(u"done"_s)));
    EXPECT_EQ(m_browser.execute(u"return document.getElementById('upload-page').dataset.resumedFrom"_s).toString(),
              QString::number(held));
    const QList<Answered> second = m_answered.mid(firstOfSecondVisit);
    ASSERT_GE(second.size(), 2);
    EXPECT_EQ(second.first().contentRange, "bytes */" + QByteArray::number(size));
    EXPECT_EQ(second.first().status, 308);
    EXPECT_TRUE(second.at(1).contentRange.startsWith(QByteArray("bytes " + QByteArray::number(held) + '-')))
        << second.at(1).contentRange.toStdString();
    EXPECT_EQ(second.last().status, 201);

    // The name is text on the page, never markup.
    const QString done = m_browser.execute(u"return document.getElementById('done-text').textContent"_s).toString();
    EXPECT_TRUE(done.contains(sender)) << done.toStdString();
    EXPECT_EQ(m_browser.execute(u"return document.getElementById('done-text').children.length"_s).toInt(-1), 0);
    EXPECT_EQ(m_browser.execute(u"return document.scripts.length"_s).toInt(-1), 1);

    // One upload, whole, waiting among the team's pending link uploads under the sender's name
    // (being packaged or ready: the film's way on from there is another test's).
    EXPECT_EQ(heldBytes(), size);
    QList<QVariantMap> pending;
    ASSERT_TRUE(waitUntil(
        [&] {
            pending = pendingLinkUploads();
            return pending.size() == 1 && pending.first().value(u"status"_s).toString() != u"uploading"_s;
        },
        kWaitMs));
    EXPECT_NE(pending.first().value(u"status"_s).toString(), u"errored"_s);
    EXPECT_EQ(pending.first().value(u"uploaderName"_s).toString(), sender);
    EXPECT_EQ(pending.first().value(u"fileName"_s).toString(), u"Saturday game.mp4"_s);
    EXPECT_EQ(pending.first().value(u"sizeBytes"_s).toLongLong(), size);
}

TEST_F(UploadLinkPageBrowserTest, PageFramedByAnotherStaysEmpty)
{
    const QString token = createLink();
    QString error;
    ASSERT_TRUE(m_browser.openSession(m_profile.path(), &error)) << error.toStdString();
    const QString framing = u"<!DOCTYPE html><title>framing</title><p>Framing page</p><iframe id=\"framed\" src=\""_s
                            + pageUrl(token).toString() + u"\" width=\"600\" height=\"400\"></iframe>"_s;
    QUrl data(u"data:text/html;charset=utf-8,"_s + QString::fromLatin1(QUrl::toPercentEncoding(framing)));
    ASSERT_TRUE(m_browser.navigate(data)) << m_browser.lastError().toStdString();
    const std::optional<QString> frame = m_browser.findElement(u"#framed"_s);
    ASSERT_TRUE(frame) << m_browser.lastError().toStdString();
    // The frame is refused once its answer is in: wait for the framing page to finish loading.
    EXPECT_TRUE(waitUntil(
        [&] {
            return m_browser.execute(u"return document.readyState"_s).toString() == u"complete"_s;
        },
        kWaitMs));
    EXPECT_TRUE(m_browser.saveScreenshot(galleryPath(u"framed"_s)));
    // Inside the frame: the browser's error page, nothing of the upload page.
    ASSERT_TRUE(m_browser.switchToFrame(frame)) << m_browser.lastError().toStdString();
    EXPECT_EQ(m_browser.execute(u"return document.getElementById('upload-page') === null"_s), QJsonValue(true));
    EXPECT_EQ(m_browser.execute(u"return document.getElementById('film-file') === null"_s), QJsonValue(true));
    EXPECT_FALSE(m_browser.execute(u"return location.href"_s).toString().contains(u"/upload/"_s));
}

TEST_F(UploadLinkPageBrowserTest, ExpiredLinkShowsItsPageAndAcceptsNothing)
{
    const QString token = seedLink(LinkState::Expired);
    QString error;
    ASSERT_TRUE(m_browser.openSession(m_profile.path(), &error)) << error.toStdString();
    ASSERT_TRUE(opensLinkPage(appLink(token))) << m_browser.lastError().toStdString();
    EXPECT_EQ(m_browser.execute(u"return location.pathname"_s).toString(), u"/upload/"_s + token);
    EXPECT_EQ(m_browser.execute(u"return document.querySelector('h1').textContent"_s).toString(),
              u"This upload link has expired"_s);
    EXPECT_EQ(m_browser.execute(u"return document.scripts.length"_s).toInt(-1), 0);
    EXPECT_EQ(m_browser.execute(u"return document.querySelectorAll('input, button, form').length"_s).toInt(-1), 0);
    EXPECT_TRUE(m_browser.saveScreenshot(galleryPath(u"expired"_s)));
    // Asked directly from the page's origin, the server hands out no upload address either.
    const QJsonValue refused = m_browser.executeAsync(
        u"const done = arguments[arguments.length - 1];"
        u"fetch('/v1/functions/createLinkUploadUrl', {method: 'POST', headers: {'Content-Type': 'application/json'},"
        u" body: JSON.stringify({data: {token: {string: '%1'}, uploaderName: {string: 'Sam'},"
        u" fileName: {string: 'game.mp4'}, sizeBytes: {integer: '1000'}}})})"
        u".then((r) => r.json().then((b) => done(r.status + ' ' + b.message)), (e) => done(String(e)));"_s.arg(token));
    EXPECT_EQ(refused.toString(), u"400 link-expired"_s);
    EXPECT_TRUE(pendingLinkUploads().isEmpty());
}

} // namespace
