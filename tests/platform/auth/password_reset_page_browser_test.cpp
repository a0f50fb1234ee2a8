// The reset page in a real browser: headless Chromium (Debian's "chromium", installed by
// scripts/install_deps.sh) opens the mail's link, fills the form and submits it, driven over its
// DevTools protocol. The pages it showed are saved as PNG under the build tree's render_gallery.

#include <platform/auth/auth_service.h>
#include <platform/auth/password_reset_page.h>
#include <platform/server/loopback_http_server.h>
#include <tests/support/doubles/fake_clock.h>

#include <tests/platform/auth/backend_outcome.h>
#include <tests/platform/server/http_get.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

constexpr int kBrowserWaitMs = 30000;

QString browserGalleryDir()
{
    const QString dir = testing_support::binDir() + u"/../render_gallery"_s;
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// One page of a headless Chromium, driven over the DevTools protocol.
class HeadlessBrowser {
public:
    bool start(QString* error)
    {
        const QString program = QStandardPaths::findExecutable(u"chromium"_s);
        if (program.isEmpty()) {
            *error = u"chromium is not installed"_s;
            return false;
        }
        m_process.setProgram(program);
        // A process group of its own, so that its helpers end with it; its temporary files go into
        // the profile too.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TMPDIR"_s, m_profile.path());
        m_process.setProcessEnvironment(environment);
        m_process.setArguments({u"--headless=new"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--no-first-run"_s,
                                u"--remote-debugging-port=0"_s, u"--user-data-dir="_s + m_profile.path(),
                                u"--window-size=900,760"_s, u"about:blank"_s});
        m_process.start();
        // It announces where its DevTools listen on standard error.
        QString announced;
        const bool listening = waitUntil(
            [&] {
                m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
                const auto match = QRegularExpression(u"DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"_s).match(m_stderr);
                if (match.hasMatch()) {
                    announced = match.captured(1);
                }
                return !announced.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            kBrowserWaitMs);
        if (!listening || announced.isEmpty()) {
            *error = u"chromium did not start: "_s + m_stderr.right(400);
            return false;
        }
        const auto targets = testing_support::httpGet(m_network, QUrl(u"http://127.0.0.1:%1/json/list"_s.arg(announced)));
        QString pageSocket;
        for (const QJsonValue target : QJsonDocument::fromJson(targets.body).array()) {
            if (target[u"type"_s].toString() == u"page"_s) {
                pageSocket = target[u"webSocketDebuggerUrl"_s].toString();
                break;
            }
        }
        if (pageSocket.isEmpty()) {
            *error = u"chromium has no page"_s;
            return false;
        }
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(u"id"_s)) {
                m_answers[message[u"id"_s].toInt()] = message;
            } else {
                m_events.append(message[u"method"_s].toString());
            }
        });
        m_socket.open(QUrl(pageSocket));
        if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kBrowserWaitMs)) {
            *error = u"cannot reach chromium's page"_s;
            return false;
        }
        return call(u"Page.enable"_s).has_value();
    }

    ~HeadlessBrowser()
    {
        m_socket.close();
        // The browser's helper processes outlive its main one for a moment and write into the profile
        // after it was removed: the whole process group goes, and the profile only once it is empty.
        const auto group = static_cast<pid_t>(m_process.processId());
        if (group > 0) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(5000);
            waitUntil([group] { return ::kill(-group, 0) != 0; }, 5000);
        }
    }

    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {})
    {
        const int id = ++m_nextId;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}}).toJson(QJsonDocument::Compact)));
        if (!waitUntil([&] { return m_answers.count(id) > 0; }, kBrowserWaitMs)) {
            return std::nullopt;
        }
        return m_answers[id][u"result"_s].toObject();
    }

    // Runs `action` and waits for the page it leads to to finish loading.
    bool loads(const std::function<void()>& action)
    {
        m_events.clear();
        action();
        return waitUntil([&] { return m_events.contains(u"Page.loadEventFired"_s); }, kBrowserWaitMs);
    }

    bool open(const QUrl& url)
    {
        return loads([&] { call(u"Page.navigate"_s, {{u"url"_s, url.toString(QUrl::FullyEncoded)}}); });
    }

    QString evaluate(const QString& expression)
    {
        const auto result = call(u"Runtime.evaluate"_s, {{u"expression"_s, expression}, {u"returnByValue"_s, true}});
        return result ? (*result)[u"result"_s].toObject()[u"value"_s].toVariant().toString() : QString();
    }

    QString text() { return evaluate(u"document.body.innerText"_s); }

    bool screenshot(const QString& path)
    {
        const auto result = call(u"Page.captureScreenshot"_s, {{u"format"_s, u"png"_s}});
        if (!result) {
            return false;
        }
        QFile file(path);
        return file.open(QIODevice::WriteOnly)
               && file.write(QByteArray::fromBase64((*result)[u"data"_s].toString().toLatin1())) > 0;
    }

    // Types into a field of the page and submits its form, as a user would.
    bool submits(const QString& password, const QString& confirmation)
    {
        const QString script = u"document.getElementById('newPassword').value = %1;"
                               u"document.getElementById('confirmPassword').value = %2;"
                               u"document.querySelector('button[type=submit]').click();"_s
                                   .arg(jsString(password), jsString(confirmation));
        return loads([&] { evaluate(script); });
    }

private:
    static QString jsString(const QString& text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    QString m_stderr;
    QNetworkAccessManager m_network;
    QWebSocket m_socket;
    std::map<int, QJsonObject> m_answers;
    QStringList m_events;
    int m_nextId = 0;
};

// The authentication service with its action page on a loopback server, and one account whose
// password "Old-Password-1" is to be reset.
struct ResetBackend {
    QTemporaryDir dir;
    platform::FakeClock clock;
    platform::LoopbackHttpServer server;
    std::unique_ptr<platform::AuthService> auth;
    std::unique_ptr<platform::PasswordResetPage> page;

    bool start(const QString& email, QString* error)
    {
        if (!server.start(0, error)) {
            return false;
        }
        platform::AuthService::Options options;
        options.dataDirectory = dir.path();
        options.clock = &clock;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        auth = platform::AuthService::open(options, error);
        if (!auth) {
            return false;
        }
        page = std::make_unique<platform::PasswordResetPage>(*auth, server);
        return testing_support::outcomeOf(auth->createUserWithEmailAndPassword(email, u"Old-Password-1"_s)).value
               && testing_support::runTask(auth->signOut()) && testing_support::runTask(auth->sendPasswordResetEmail(email));
    }

    // The link in the reset mail.
    QUrl mailLink() const
    {
        const QDir outbox(auth->outboxDirectory());
        QFile mail(outbox.filePath(outbox.entryList({u"*.eml"_s}, QDir::Files).value(0)));
        if (!mail.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QUrl(QRegularExpression(u"(http://\\S+)"_s).match(QString::fromUtf8(mail.readAll())).captured(1));
    }
};

} // namespace

TEST(PasswordResetPageInABrowser, ChromiumSetsANewPasswordThroughTheMailLink)
{
    HeadlessBrowser browser;
    QString error;
    if (!browser.start(&error)) {
        GTEST_SKIP() << error.toStdString();
    }

    const QString email = u"safety@example.com"_s;
    ResetBackend backend;
    ASSERT_TRUE(backend.start(email, &error)) << error.toStdString();
    const QUrl link = backend.mailLink();
    ASSERT_TRUE(link.isValid());
    const std::unique_ptr<platform::AuthService>& auth = backend.auth;

    ASSERT_TRUE(browser.open(link));
    EXPECT_TRUE(browser.text().contains(email));
    EXPECT_TRUE(browser.screenshot(browserGalleryDir() + u"/reset_page_form.png"_s));

    // A password that breaks the rule comes back with the reason beside the field.
    ASSERT_TRUE(browser.submits(u"short"_s, u"short"_s));
    EXPECT_TRUE(browser.text().contains(u"Password must be at least 6 characters"_s)) << browser.text().toStdString();
    EXPECT_TRUE(browser.screenshot(browserGalleryDir() + u"/reset_page_rule.png"_s));

    ASSERT_TRUE(browser.submits(u"Brand-New-Password-7"_s, u"Brand-New-Password-7"_s));
    EXPECT_TRUE(browser.text().contains(u"Password changed"_s)) << browser.text().toStdString();
    EXPECT_TRUE(browser.screenshot(browserGalleryDir() + u"/reset_page_done.png"_s));
    EXPECT_EQ(testing_support::errorCodeOf(auth->signInWithEmailAndPassword(email, u"Old-Password-1"_s)),
              u"wrong-password"_s);
    EXPECT_EQ(testing_support::errorCodeOf(auth->signInWithEmailAndPassword(email, u"Brand-New-Password-7"_s)),
              QString());

    // Back in the browser's history, the link is used up.
    ASSERT_TRUE(browser.open(link));
    EXPECT_TRUE(browser.text().contains(u"This link can't be used"_s)) << browser.text().toStdString();
    EXPECT_TRUE(browser.screenshot(browserGalleryDir() + u"/reset_page_used.png"_s));
}

// A page of another origin (another port of 127.0.0.1: the same site, another origin) that
// posts the reset form with a valid code: Chromium sends the post, the page refuses it, and the
// code still works from the mail's own page.
TEST(PasswordResetPageInABrowser, AFormOfAnotherOriginCannotSetAPassword)
{
    HeadlessBrowser browser;
    QString error;
    if (!browser.start(&error)) {
        GTEST_SKIP() << error.toStdString();
    }

    const QString email = u"forged@example.com"_s;
    ResetBackend backend;
    ASSERT_TRUE(backend.start(email, &error)) << error.toStdString();
    const QUrl link = backend.mailLink();
    ASSERT_TRUE(link.isValid());
    const std::unique_ptr<platform::AuthService>& auth = backend.auth;
    platform::LoopbackHttpServer otherOrigin;
    ASSERT_TRUE(otherOrigin.start(0, &error)) << error.toStdString();
    const QString code = QUrlQuery(link).queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);

    QUrl action = link;
    action.setQuery(QString());
    const QByteArray forged = "<!DOCTYPE html><html><body><form method=\"post\" action=\""
                              + action.toString(QUrl::FullyEncoded).toUtf8()
                              + "\"><input name=\"mode\" value=\"resetPassword\"><input name=\"oobCode\" value=\""
                              + code.toHtmlEscaped().toUtf8()
                              + "\"><input name=\"newPassword\" value=\"Forged-Password-9\">"
                                "<input name=\"confirmPassword\" value=\"Forged-Password-9\">"
                                "<button id=\"go\" type=\"submit\">Go</button></form></body></html>";
    otherOrigin.addRoute(u"/forged/"_s, [forged](const platform::HttpRequest&, const QString&, platform::HttpResponder responder) {
        responder.send(200, forged, {{"Content-Type", "text/html; charset=utf-8"}});
    });
    QUrl forgedPage = otherOrigin.baseUrl();
    forgedPage.setPath(u"/forged/"_s);

    ASSERT_TRUE(browser.open(forgedPage));
    ASSERT_TRUE(browser.loads([&] { browser.evaluate(u"document.getElementById('go').click()"_s); }));
    EXPECT_TRUE(browser.text().contains(u"This request was refused"_s)) << browser.text().toStdString();
    EXPECT_TRUE(browser.screenshot(browserGalleryDir() + u"/reset_page_refused.png"_s));
    EXPECT_EQ(testing_support::errorCodeOf(auth->signInWithEmailAndPassword(email, u"Forged-Password-9"_s)),
              u"wrong-password"_s);

    // The mail's own page still works with the same code.
    ASSERT_TRUE(browser.open(link));
    ASSERT_TRUE(browser.submits(u"Brand-New-Password-7"_s, u"Brand-New-Password-7"_s));
    EXPECT_TRUE(browser.text().contains(u"Password changed"_s)) << browser.text().toStdString();
}
