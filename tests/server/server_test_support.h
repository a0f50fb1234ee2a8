#pragma once

#include <platform/auth/access_token_verifier.h>
#include <server/team_server.h>
#include <tests/support/test_certificate.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QWebSocket>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class Clock;
} // namespace platform

namespace server_testing {

// The server's self-signed certificate for 127.0.0.1 (and its RSA key), made with openssl once per
// program; empty paths (with the reason) when openssl is missing.
using TestCertificate = testing_support::TestCertificate;
const TestCertificate& testCertificate(QString* error);

// A fresh database of the program's PostgreSQL cluster (empty name, with the reason, when there is
// none).
struct TestDatabase {
    QString name;
    QString connection;
};
TestDatabase freshDatabase(QString* error);
// Runs administrative SQL on a test database.
bool executeSql(const QString& database, const QString& sql, QString* error);

// Tokens "token-<uid>" stand for <uid>; "expired-<uid>" were issued to <uid> and have expired.
class StandInTokens final : public platform::AccessTokenVerifier {
public:
    QCoro::Task<platform::Caller> verify(QString token) override;
};

struct Reply {
    int status = 0;
    QByteArray body;
    QJsonObject json; // the body, when it is a JSON object
    QString networkError;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The value of the header field of that name (in any case), empty when absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [field, value] : headers) {
            if (field.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

// An HTTPS client that trusts only the test certificate (so every call proves the handshake and
// the certificate's name) and runs the event loop while it waits.
class HttpsClient {
public:
    explicit HttpsClient(QUrl base);
    Reply get(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    Reply post(const QString& path, const QByteArray& body, const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    Reply send(const QByteArray& method, const QString& path, const QByteArray& body,
               const QList<std::pair<QByteArray, QByteArray>>& headers);

private:
    QUrl m_base;
    QNetworkAccessManager m_network;
};

QList<std::pair<QByteArray, QByteArray>> bearer(const QString& token);
QByteArray body(const QJsonObject& object);
QJsonObject setWrite(const QString& path, const QVariantMap& data);

// A client of the server's live listeners (wss://…/v1/listen) that keeps every message it
// receives, trusting only the test certificate.
class ListenClient {
public:
    explicit ListenClient(const QUrl& serverAddress);

    bool isOpen() const { return m_open && !m_closed; }
    bool waitUntilClosed();
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }
    QString closeReason() const { return m_socket.closeReason(); }
    void drop() { m_socket.abort(); }

    void send(const QJsonObject& message);
    void sendText(const QString& text) { m_socket.sendTextMessage(text); }
    // Sends the token and waits for the server to take it.
    bool authenticate(const QString& token);
    void listen(const QString& id, const QJsonValue& target, std::optional<qint64> resumeAfter = std::nullopt);

    // The next message not taken yet that `matches` (waiting for it), taken.
    std::optional<QJsonObject> next(const std::function<bool(const QJsonObject&)>& matches, int timeoutMs = 20'000);
    // The next message of that type for the listener `id`.
    std::optional<QJsonObject> nextFor(const QString& id, const QString& type = QStringLiteral("snapshot"));
    // The messages not taken yet.
    const QList<QJsonObject>& pending() const { return m_messages; }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_messages;
    bool m_open = false;
    bool m_closed = false;
};

// A team server in the test's process, on a fresh database of the program's cluster and a data
// folder of the test's own, with an HTTPS client of it.
class InProcessServerTest : public ::testing::Test {
protected:
    // With `sessionsOn`, the server checks the tokens of its own sessions on `sessionsOn` as the
    // clock; otherwise the stand-in tokens stand for whoever they name. Skips the test without
    // openssl; fails it when the server does not start.
    void startServer(const QString& publicAddress, platform::Clock* sessionsOn = nullptr,
                     std::chrono::milliseconds functionTimeout = std::chrono::milliseconds(60'000));
    // Stores documents with the backend's rights, as only the backend may.
    void seed(const QList<std::pair<QString, QVariantMap>>& documents);

    // Open listen sockets the next started server takes.
    int m_maxListenSockets = 1024;
    // The bytes per request the next started server's upload link page sends.
    qint64 m_uploadPageChunkBytes = server::TeamServer::Options().uploadPageChunkBytes;
    QTemporaryDir m_folder;
    TestDatabase m_database;
    std::unique_ptr<server::TeamServer> m_server;
    std::optional<HttpsClient> m_client;
};

} // namespace server_testing
