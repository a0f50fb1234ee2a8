/*
 * Drives the password reset page over HTTP without a browser. ResetPageBackend runs the real
 * authentication service and the page on a loopback server with a fake clock; a test asks it for a
 * reset mail, takes the link from the outbox, then fetches the link or posts the form the way a
 * browser would. Whether a password really changed is checked by signing in, not just by reading
 * the page's text. Two tests call the page's rendering and form parsing directly, without a
 * backend.
 */
#include <platform/auth/auth_service.h>
#include <platform/auth/password_reset_page.h>
#include <platform/server/loopback_http_server.h>
#include <tests/support/doubles/fake_clock.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/platform/server/http_get.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::AuthService;
using platform::PasswordResetPage;
using testing_support::errorCodeOf;
using testing_support::httpGet;
using testing_support::outcomeOf;
using testing_support::runTask;

namespace {

const QString kResetPageEmail = u"linebacker@example.com"_s;
const QString kResetPageOldPassword = u"Old-Password-1"_s;
const QString kResetPageNewPassword = u"Fresh-Password-2"_s;
// This is 3,600,000 ms. Moving the clock by just this much must already make a link expire.
constexpr qint64 kResetPageHourMs = 60 * 60 * 1000;

// An authentication service with its action page on a loopback server, as the backend runs them.
class ResetPageBackend {
public:
    // The page is built from the service and the server, so both come first. Failures are reported
    // with EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    ResetPageBackend()
    {
        QString error;
        EXPECT_TRUE(server.start(0, &error)) << error.toStdString();
        AuthService::Options options;
        options.dataDirectory = dir.path();
        options.clock = &clock;
        // The tests hash a password at many sign-ins and changes, so the cheapest setting keeps
        // them quick.
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        auth = AuthService::open(options, &error);
        EXPECT_TRUE(auth) << error.toStdString();
        page = std::make_unique<PasswordResetPage>(*auth, server);
        EXPECT_TRUE(outcomeOf(auth->createUserWithEmailAndPassword(kResetPageEmail, kResetPageOldPassword)).value);
        // Tests start with no user signed in, which is also the state signIn() leaves behind.
        EXPECT_TRUE(runTask(auth->signOut()));
    }

    // Asks for a reset mail and answers the link in it (the newest message of the outbox).
    QUrl requestResetLink()
    {
        EXPECT_TRUE(runTask(auth->sendPasswordResetEmail(kResetPageEmail)));
        const QDir outbox(auth->outboxDirectory());
        // QDir::Time puts the newest file first, so value(0) is the latest mail; with an empty
        // list it gives an empty name and the open below fails.
        const QStringList files = outbox.entryList({u"*.eml"_s}, QDir::Files, QDir::Time);
        EXPECT_FALSE(files.isEmpty());
        QFile file(outbox.filePath(files.value(0)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        // Removing the mail once read leaves only the new one for the next request. Otherwise two
        // mails with the same file time could be mixed up.
        file.remove();
        // The link runs up to the first white space, so the mail must not put punctuation straight
        // after it.
        const auto match = QRegularExpression(u"(http://\\S+)"_s).match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        return QUrl(match.captured(1));
    }

    // Submits the page's form as a browser does.
    testing_support::HttpAnswer post(const QUrl& link, const QString& password, const QString& confirmation,
                                     const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        // The code is decoded from the link and encoded again for the body, so characters escaped
        // in the address are not escaped twice.
        const QString code = QUrlQuery(link).queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);
        // Everything but letters, digits and "-._~" is escaped: "a+b c&d=é%" is sent as
        // "a%2Bb%20c%26d%3D%C3%A9%25". A bare "+" would be read as a space and a bare "&" would
        // end the field.
        QByteArray body = "mode=resetPassword&oobCode=" + QUrl::toPercentEncoding(code)
                          + "&newPassword=" + QUrl::toPercentEncoding(password)
                          + "&confirmPassword=" + QUrl::toPercentEncoding(confirmation);
        QUrl target = link;
        // A null query removes the "?" part altogether, so the code reaches the page only through
        // the body.
        target.setQuery(QString());
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.post(request, body);
        testing_support::waitUntil([reply] { return reply->isFinished(); });
        // Without an HTTP answer the status attribute is an invalid variant, which converts to 0,
        // so a failed connection shows up as a wrong status.
        testing_support::HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                           reply->readAll(),
                                           reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
        reply->deleteLater();
        return answer;
    }

    // Answers the error code, empty on success. A successful sign-in is ended at once, so one
    // attempt does not affect the next.
    QString signIn(const QString& password)
    {
        const QString code = errorCodeOf(auth->signInWithEmailAndPassword(kResetPageEmail, password));
        if (code.isEmpty()) {
            EXPECT_TRUE(runTask(auth->signOut()));
        }
        return code;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the page goes
    // before the service and the server it was built on, and the service before its clock and data
    // directory.
    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::LoopbackHttpServer server;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<PasswordResetPage> page;
    QNetworkAccessManager network;
};

} // namespace

TEST(PasswordResetPage, MailLinksToTheFormOnTheLoopbackServer)
{
    ResetPageBackend b;
    const QUrl link = b.requestResetLink();
    EXPECT_EQ(link.host(), u"127.0.0.1"_s);
    // The link must name the port this server really got, since start(0) leaves the choice of port
    // open.
    EXPECT_EQ(link.port(), b.server.port());
    EXPECT_EQ(link.path(), u"/auth/action"_s);

    const auto page = httpGet(b.network, link);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(html.contains(u"Reset your password"_s));
    EXPECT_TRUE(html.contains(kResetPageEmail));
    // The password field tells the form from a page that only shows a message.
    EXPECT_TRUE(html.contains(u"name=\"newPassword\""_s));
}

TEST(PasswordResetPage, NewPasswordReplacesTheOldOneAndTheLinkWorksOnce)
{
    ResetPageBackend b;
    const QUrl link = b.requestResetLink();

    const auto done = b.post(link, kResetPageNewPassword, kResetPageNewPassword);
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(QString::fromUtf8(done.body).contains(u"Password changed"_s)) << done.body.toStdString();
    // Both sign-ins are needed: the first shows that the old password stopped working, the second
    // that the new one was stored.
    EXPECT_EQ(b.signIn(kResetPageOldPassword), u"wrong-password"_s);
    EXPECT_EQ(b.signIn(kResetPageNewPassword), QString());

    // Used once: opening the link again and sending the form again both say so, and change nothing.
    EXPECT_TRUE(QString::fromUtf8(httpGet(b.network, link).body).contains(u"This link can't be used"_s));
    // A third password is used so that a second change would be noticed; posting the same one
    // again would look the same whether it was taken or not.
    const auto again = b.post(link, u"Third-Password-3"_s, u"Third-Password-3"_s);
    EXPECT_TRUE(QString::fromUtf8(again.body).contains(u"This link can't be used"_s));
    EXPECT_EQ(b.signIn(u"Third-Password-3"_s), u"wrong-password"_s);
    EXPECT_EQ(b.signIn(kResetPageNewPassword), QString());
}

TEST(PasswordResetPage, BrokenRulesShowTheFormAgainAndKeepTheLinkUsable)
{
    struct Case {
        QString password;
        QString confirmation;
        QString shown;
    };
    // "five5" has five characters, one below the limit. In the last row the two entries differ
    // only by a trailing space, so the page must compare them without trimming.
    const QList<Case> cases = {
        {u""_s, u""_s, u"Please enter a password"_s},
        {u"five5"_s, u"five5"_s, u"Password must be at least 6 characters"_s},
        // Six UTF-16 units but three characters: still too short for the service.
        {u"\U0001F3C8\U0001F3C8\U0001F3C8"_s, u"\U0001F3C8\U0001F3C8\U0001F3C8"_s,
         u"Password must be at least 6 characters"_s},
        {kResetPageNewPassword, u""_s, u"Please confirm your password"_s},
        {kResetPageNewPassword, kResetPageNewPassword + u" "_s, u"Passwords do not match"_s},
    };
    ResetPageBackend b;
    const QUrl link = b.requestResetLink();
    // The same link serves every row, so a rejected form must not use up its code.
    for (const Case& c : cases) {
        const QString html = QString::fromUtf8(b.post(link, c.password, c.confirmation).body);
        EXPECT_TRUE(html.contains(c.shown)) << c.shown.toStdString();
        // The code has to be in the returned form, or the user could not send it again.
        EXPECT_TRUE(html.contains(u"name=\"oobCode\""_s)) << c.shown.toStdString();
    }
    EXPECT_EQ(b.signIn(kResetPageOldPassword), QString());
    // A plus sign and other characters a form escapes arrive as typed.
    const QString typed = u"a+b c&d=é%"_s;
    // This is still the first link, after five rejected posts. The sign-in below shows that the
    // stored password is the typed text itself, not a decoded or escaped form of it.
    EXPECT_TRUE(QString::fromUtf8(b.post(link, typed, typed).body).contains(u"Password changed"_s));
    EXPECT_EQ(b.signIn(typed), QString());
}

TEST(PasswordResetPage, ExpiredAndMadeUpLinksSayWhy)
{
    ResetPageBackend b;
    const QUrl link = b.requestResetLink();
    b.clock.advanceMs(kResetPageHourMs);
    EXPECT_TRUE(QString::fromUtf8(httpGet(b.network, link).body).contains(u"This link has expired"_s));
    // The form may have been opened before the hour was over, so sending it has to check the
    // expiry as well as opening the link does.
    EXPECT_TRUE(QString::fromUtf8(b.post(link, kResetPageNewPassword, kResetPageNewPassword).body)
                    .contains(u"This link has expired"_s));
    EXPECT_EQ(b.signIn(kResetPageOldPassword), QString());

    QUrl madeUp = link;
    madeUp.setQuery(u"mode=resetPassword&oobCode=made-up"_s);
    // An unknown code gets the same text as a used one, not the text for an expired link.
    EXPECT_TRUE(QString::fromUtf8(httpGet(b.network, madeUp).body).contains(u"This link can't be used"_s));
    QUrl otherMode = link;
    // The path is right, but the page handles no other mode than the reset, so it answers with its
    // own message. A different path, further down, gets a plain 404.
    otherMode.setQuery(u"mode=verifyEmail&oobCode=x"_s);
    EXPECT_TRUE(QString::fromUtf8(httpGet(b.network, otherMode).body).contains(u"This link can't be used"_s));
    QUrl elsewhere = link;
    elsewhere.setPath(u"/auth/other"_s);
    EXPECT_EQ(httpGet(b.network, elsewhere).status, 404);
}

TEST(PasswordResetPage, EveryShownTextIsEscaped)
{
    PasswordResetPage::View view;
    // Each field carries its own tag, so a failing check below tells which of the three was left
    // unescaped.
    view.email = u"<b>a</b>@example.com"_s;
    view.code = u"\"><script>x</script>"_s;
    view.message = u"<i>m</i>"_s;
    const QString html = QString::fromUtf8(PasswordResetPage::render(view));
    // These checks search the whole page, so they also need its own markup to have no bare b,
    // script or i tag. Adding one to the template would fail the test although the fields are
    // escaped.
    EXPECT_FALSE(html.contains(u"<b>"_s));
    EXPECT_FALSE(html.contains(u"<script>"_s));
    EXPECT_FALSE(html.contains(u"<i>"_s));
    // The code begins with a quote and ">", which would close an attribute's value, so the quote
    // has to be escaped along with the angle brackets.
    EXPECT_TRUE(html.contains(u"&quot;&gt;&lt;script&gt;"_s));
}

TEST(PasswordResetPage, FormBodiesDecodeAsBrowsersEncodeThem)
{
    // Plus signs must become spaces before the percent codes are decoded, or "%2B" would end up as
    // a space too. A name without "=" gets an empty value, an empty name is kept, and the two
    // bytes C3 A9 are read as one UTF-8 letter. The fields keep their order.
    const auto fields = PasswordResetPage::parseForm("a=1+2&b=%2B%26%3D&c&=e&d=%C3%A9");
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], std::make_pair(u"a"_s, u"1 2"_s));
    EXPECT_EQ(fields[1], std::make_pair(u"b"_s, u"+&="_s));
    EXPECT_EQ(fields[2], std::make_pair(u"c"_s, QString()));
    EXPECT_EQ(fields[3], std::make_pair(QString(), u"e"_s));
    EXPECT_EQ(fields[4], std::make_pair(u"d"_s, u"é"_s));
}

// Where a post says it comes from decides whether it is read at all: this page's own origin, a
// post the user started, and a browser that sends neither header are taken; every other origin
// gets 403 and changes nothing (the link stays usable).
TEST(PasswordResetPage, APostFromAnotherOriginIsRefusedAndChangesNothing)
{
    ResetPageBackend b;
    // An Origin header is scheme, host and port with no slash at the end, so the path is taken off
    // the base address.
    const QByteArray own = b.server.baseUrl().adjusted(QUrl::RemovePath).toString().toUtf8();
    QUrl otherPort = b.server.baseUrl();
    // Takes the port next to the server's own, for example 40999 for 41000. Port 1 goes up to 2
    // because 0 is no usable port.
    otherPort.setPort(otherPort.port() == 1 ? 2 : otherPort.port() - 1);
    const QByteArray sibling = otherPort.adjusted(QUrl::RemovePath).toString().toUtf8();
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool taken;
    };
    // "Origin: null" is taken only together with a same-origin fetch, and a same-origin fetch does
    // not make up for a foreign Origin, as the last row shows.
    const QList<Case> cases{
        {"neither header (an older browser)", {}, true},
        {"own origin", {{"Origin", own}}, true},
        {"own origin, same-origin fetch", {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}}, true},
        {"started by the user", {{"Sec-Fetch-Site", "none"}}, true},
        {"own post of a page without referrers", {{"Origin", "null"}, {"Sec-Fetch-Site", "same-origin"}}, true},
        {"another site", {{"Origin", "http://evil.example"}}, false},
        {"another port of this host", {{"Origin", sibling}}, false},
        {"an opaque origin", {{"Origin", "null"}}, false},
        {"cross-site fetch without Origin", {{"Sec-Fetch-Site", "cross-site"}}, false},
        {"same-site fetch (another port)", {{"Origin", sibling}, {"Sec-Fetch-Site", "same-site"}}, false},
        {"same-origin fetch naming another origin", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "same-origin"}},
         false},
    };
    // Holds the password that should be valid at this point; each row must end with it working.
    QString current = kResetPageOldPassword;
    int row = 0;
    for (const Case& c : cases) {
        // Each row has its own password, "Row-Password-1" and so on, so a change made by an
        // earlier row cannot pass for this one's.
        const QString next = u"Row-Password-"_s + QString::number(++row);
        const QUrl link = b.requestResetLink();
        const auto answer = b.post(link, next, next, c.headers);
        const QString html = QString::fromUtf8(answer.body);
        if (c.taken) {
            EXPECT_EQ(answer.status, 200) << c.name;
            EXPECT_TRUE(html.contains(u"Password changed"_s)) << c.name;
            current = next;
        } else {
            EXPECT_EQ(answer.status, 403) << c.name;
            EXPECT_TRUE(html.contains(u"This request was refused"_s)) << c.name;
            EXPECT_EQ(b.signIn(next), u"wrong-password"_s) << c.name;
            // The refused post used nothing up: the same link still sets a password.
            EXPECT_TRUE(QString::fromUtf8(b.post(link, next, next).body).contains(u"Password changed"_s)) << c.name;
            // The second post, without extra headers, did change the password, so a refused row
            // also ends with its new one.
            current = next;
        }
        EXPECT_EQ(b.signIn(current), QString()) << c.name;
    }
}
