/*
 * Drives a headless Chromium by sending JSON requests over loopback HTTP to a chromedriver child
 * process. start() has to succeed before openSession(), since it picks the port and sets the base
 * address that requests are built on; openSession() then stores the session id that sessionPath()
 * puts into later paths. Page calls go through command(), which waits for the reply and returns
 * its value, or nothing with the reason left in m_lastError. At the end the session is closed
 * before the driver is killed, because closing it is itself a request to the driver.
 */
#include "web_driver_client.h"

#include <tests/support/test_support.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace server_testing {
namespace {

// The property name under which the WebDriver standard wraps an element id in JSON. It is fixed by
// the protocol, so findElement() reads it and elementReference() writes it unchanged.
const QString kElementKey = u"element-6066-11e4-a52e-4f735466cecf"_s;
constexpr int kStartWaitMs = 30'000;

QString chromium()
{
    return QStandardPaths::findExecutable(u"chromium"_s);
}

QString chromedriver()
{
    return QStandardPaths::findExecutable(u"chromedriver"_s);
}

quint16 freePort()
{
    // Listening on port 0 makes the system pick an unused port. The probe closes as it goes out of
    // scope, which frees the number for chromedriver to bind; 0 comes back when listening fails.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QJsonObject elementReference(const QString& elementId)
{
    return {{kElementKey, elementId}};
}

} // namespace

bool WebDriverClient::isAvailable()
{
    return !chromium().isEmpty() && !chromedriver().isEmpty();
}

WebDriverClient::~WebDriverClient()
{
    closeSession();
    // chromedriver and whatever browser it still runs end together (their own process group).
    const auto group = static_cast<pid_t>(m_driver.processId());
    // processId() is 0 when no driver runs, and kill() with 0 would signal the tests' own process
    // group.
    if (group > 0) {
        ::kill(-group, SIGKILL);
        m_driver.waitForFinished(5000);
        // Signal 0 only asks whether the group still has a member. The driver is reaped by
        // waitForFinished() first, since an unreaped process would still count as one.
        testing_support::waitUntil([group] { return ::kill(-group, 0) != 0; }, 5000);
    }
}

bool WebDriverClient::start(QString* error)
{
    const quint16 port = freePort();
    m_driver.setProgram(chromedriver());
    m_driver.setArguments({u"--port=%1"_s.arg(port), u"--allowed-ips=127.0.0.1"_s});
    // Runs in the child before the program starts and makes it the leader of a new group whose id
    // equals its process id. The destructor depends on this when it signals the negated id.
    m_driver.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_driver.setProcessChannelMode(QProcess::MergedChannels);
    m_driver.start();
    m_base = QUrl(u"http://127.0.0.1:%1"_s.arg(port));
    const bool ready = testing_support::waitUntil(
        [&] {
            // A driver that has already exited ends the wait at once instead of after the full 30
            // seconds. The state is tested again below to tell this from readiness.
            if (m_driver.state() == QProcess::NotRunning) {
                return true;
            }
            // Each probe has a short limit of its own, so one unanswered request cannot use up the
            // whole wait.
            const std::optional<QJsonValue> status = command("GET", u"/status"_s, {}, 2000);
            return status && status->toObject().value(u"ready"_s).toBool();
        },
        kStartWaitMs);
    if (!ready || m_driver.state() == QProcess::NotRunning) {
        *error = u"chromedriver did not start: "_s + QString::fromLocal8Bit(m_driver.readAll()).right(400);
        return false;
    }
    return true;
}

bool WebDriverClient::openSession(const QString& profileFolder, QString* error)
{
    closeSession();
    const QJsonArray arguments{u"--headless"_s,
                               u"--no-sandbox"_s,
                               u"--disable-gpu"_s,
                               u"--disable-quic"_s,
                               u"--no-first-run"_s,
                               u"--disable-background-networking"_s,
                               u"--disable-component-update"_s,
                               u"--disable-sync"_s,
                               u"--window-size=900,760"_s,
                               QString(u"--user-data-dir="_s + profileFolder)};
    const QJsonObject capabilities{
        {u"browserName"_s, u"chrome"_s},
        {u"acceptInsecureCerts"_s, true},
        {u"goog:chromeOptions"_s, QJsonObject{{u"binary"_s, chromium()}, {u"args"_s, arguments}}}};
    // The limit is above the default 60 seconds because the browser is launched within this one
    // request. Everything under alwaysMatch must be met, or no session is made.
    const std::optional<QJsonValue> made =
        command("POST", u"/session"_s, {{u"capabilities"_s, QJsonObject{{u"alwaysMatch"_s, capabilities}}}}, 90'000);
    if (!made) {
        *error = u"no browser session: "_s + m_lastError;
        return false;
    }
    m_session = made->toObject().value(u"sessionId"_s).toString();
    return !m_session.isEmpty();
}

void WebDriverClient::closeSession()
{
    // Does nothing without a session, so openSession() and the destructor can call it
    // unconditionally. The id is dropped even when the DELETE fails, so a dead session is not
    // addressed again.
    if (!m_session.isEmpty()) {
        command("DELETE", u"/session/"_s + m_session);
        m_session.clear();
    }
}

bool WebDriverClient::navigate(const QUrl& url)
{
    return command("POST", sessionPath(u"url"_s), {{u"url"_s, url.toString(QUrl::FullyEncoded)}}).has_value();
}

std::optional<QString> WebDriverClient::findElement(const QString& selector)
{
    const std::optional<QJsonValue> found =
        command("POST", sessionPath(u"element"_s), {{u"using"_s, u"css selector"_s}, {u"value"_s, selector}});
    // The protocol answers a selector without a match with an error status, so it ends here just
    // as a timeout does; lastError() tells the two apart.
    if (!found) {
        return std::nullopt;
    }
    return found->toObject().value(kElementKey).toString();
}

bool WebDriverClient::sendKeys(const QString& elementId, const QString& text)
{
    return command("POST", sessionPath(u"element/"_s + elementId + u"/value"_s), {{u"text"_s, text}}).has_value();
}

bool WebDriverClient::click(const QString& elementId)
{
    return command("POST", sessionPath(u"element/"_s + elementId + u"/click"_s)).has_value();
}

bool WebDriverClient::switchToFrame(const std::optional<QString>& elementId)
{
    // A null id selects the top-level page, so leaving nested frames goes straight to the top and
    // not one level up.
    const QJsonValue id = elementId ? QJsonValue(elementReference(*elementId)) : QJsonValue(QJsonValue::Null);
    return command("POST", sessionPath(u"frame"_s), {{u"id"_s, id}}).has_value();
}

QJsonValue WebDriverClient::execute(const QString& script)
{
    // A script that returns null itself gives the same result as one that failed.
    return command("POST", sessionPath(u"execute/sync"_s), {{u"script"_s, script}, {u"args"_s, QJsonArray()}})
        .value_or(QJsonValue());
}

QJsonValue WebDriverClient::executeAsync(const QString& script)
{
    return command("POST", sessionPath(u"execute/async"_s), {{u"script"_s, script}, {u"args"_s, QJsonArray()}})
        .value_or(QJsonValue());
}

bool WebDriverClient::throttleUploads(qint64 bytesPerSecond)
{
    const QJsonObject conditions{{u"offline"_s, false},
                                 {u"latency"_s, 0},
                                 {u"download_throughput"_s, -1},
                                 {u"upload_throughput"_s, bytesPerSecond}};
    return command("POST", sessionPath(u"chromium/network_conditions"_s), {{u"network_conditions"_s, conditions}})
        .has_value();
}

QByteArray WebDriverClient::screenshot()
{
    const std::optional<QJsonValue> shot = command("GET", sessionPath(u"screenshot"_s));
    return shot ? QByteArray::fromBase64(shot->toString().toLatin1()) : QByteArray();
}

bool WebDriverClient::saveScreenshot(const QString& path)
{
    const QByteArray png = screenshot();
    QFile file(path);
    // The order matters: an empty picture stops the chain before the file is opened, so an
    // existing file is not truncated for nothing. A short write counts as failure.
    return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

QString WebDriverClient::sessionPath(const QString& rest) const
{
    return u"/session/"_s + m_session + u'/' + rest;
}

std::optional<QJsonValue> WebDriverClient::command(const QByteArray& method, const QString& path,
                                                   const QJsonObject& body, int timeoutMs)
{
    QUrl url = m_base;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    // A POST without arguments, such as the one from click(), still sends an empty JSON object, as
    // the protocol expects one.
    const QByteArray payload = method == "POST" ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, payload);
    const bool answered = testing_support::waitUntil([reply] { return reply->isFinished(); }, timeoutMs);
    if (!answered) {
        reply->abort();
    }
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue value = answer.value(u"value"_s);
    // The status alone is not enough, because headers may have arrived before the time ran out.
    if (!answered || status != 200) {
        const QJsonObject failure = value.toObject();
        // Gives text such as "404 no such element: ..." with the message cut to 300 characters. A
        // later success leaves the text in place.
        m_lastError = answered ? u"%1 %2: %3"_s.arg(status).arg(failure.value(u"error"_s).toString(),
                                                               failure.value(u"message"_s).toString().left(300))
                               : u"no answer to %1"_s.arg(path);
        return std::nullopt;
    }
    return value;
}

} // namespace server_testing
