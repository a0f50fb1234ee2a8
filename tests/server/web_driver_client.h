#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace server_testing {

// Headless Chromium driven through chromedriver's WebDriver protocol (JSON over HTTP on the
// loopback interface; Debian's "chromium" and "chromium-driver", installed by
// scripts/install_deps.sh). One chromedriver process; one browser session at a time, each a
// browser of its own on the profile folder it is given (so that a later session finds what an
// earlier one left in localStorage). The browser takes any certificate (the tests' own is
// self-signed).
class WebDriverClient {
public:
    // Whether both programs are installed.
    static bool isAvailable();

    WebDriverClient() = default;
    ~WebDriverClient();
    WebDriverClient(const WebDriverClient&) = delete;
    WebDriverClient& operator=(const WebDriverClient&) = delete;

    // Starts chromedriver and waits until it takes sessions.
    bool start(QString* error);
    // A new browser on `profileFolder`; ends the session open before.
    bool openSession(const QString& profileFolder, QString* error);
    // Ends the session: its browser closes, as when the user closes the tab.
    void closeSession();

    bool navigate(const QUrl& url);
    // The id of the first element matching the CSS selector (in the current frame), if any.
    std::optional<QString> findElement(const QString& selector);
    bool sendKeys(const QString& elementId, const QString& text);
    bool click(const QString& elementId);
    // Makes the frame element the current browsing context (nothing: the page again).
    bool switchToFrame(const std::optional<QString>& elementId);
    // Runs a script's body (with "return") in the page and answers its value; null on failure.
    QJsonValue execute(const QString& script);
    // Runs an asynchronous script whose last argument is the callback it calls with its value.
    QJsonValue executeAsync(const QString& script);
    // Limits the browser's upload rate (bytes per second; -1: no limit).
    bool throttleUploads(qint64 bytesPerSecond);
    // The viewport as PNG.
    QByteArray screenshot();
    // Saves a screenshot to `path`.
    bool saveScreenshot(const QString& path);

    // The last error the protocol answered, for messages.
    const QString& lastError() const { return m_lastError; }

private:
    // A command; the "value" of its answer, or nothing (lastError() says why).
    std::optional<QJsonValue> command(const QByteArray& method, const QString& path,
                                      const QJsonObject& body = {}, int timeoutMs = 60'000);
    QString sessionPath(const QString& rest) const;

    QProcess m_driver;
    QUrl m_base;
    QString m_session;
    QString m_lastError;
    QNetworkAccessManager m_network;
};

} // namespace server_testing
