#pragma once

#include <platform/auth/access_token_verifier.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <utility>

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

} // namespace server_testing
