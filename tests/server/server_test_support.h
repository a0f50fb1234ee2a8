#pragma once

#include <platform/auth/access_token_verifier.h>
#include <server/team_server.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class Clock;
} // namespace platform

namespace server_testing {

// A self-signed certificate for 127.0.0.1 (and its RSA key), made with openssl once per program in
// a folder of its own; empty paths (with the reason) when openssl is missing.
struct TestCertificate {
    QString certificatePath;
    QString keyPath;
    QSslCertificate certificate;
};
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

struct Reply {
    int status = 0;
    QByteArray body;
    QJsonObject json; // the body, when it is a JSON object
    QString networkError;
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

// Tokens "token-<uid>" stand for <uid>; "expired-<uid>" were issued to <uid> and have expired.
class StandInTokens final : public platform::AccessTokenVerifier {
public:
    QCoro::Task<platform::Caller> verify(QString token) override;
};

QList<std::pair<QByteArray, QByteArray>> bearer(const QString& token);
QByteArray body(const QJsonObject& object);
QJsonObject setWrite(const QString& path, const QVariantMap& data);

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

    QTemporaryDir m_folder;
    TestDatabase m_database;
    std::unique_ptr<server::TeamServer> m_server;
    std::optional<HttpsClient> m_client;
};

} // namespace server_testing
