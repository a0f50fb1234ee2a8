#include "server_test_support.h"

#include <platform/backend_error.h>
#include <tests/support/postgres_test_cluster.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace server_testing {

const TestCertificate& testCertificate(QString* error)
{
    static QTemporaryDir* folder = nullptr;
    static TestCertificate made;
    static QString failure;
    if (folder == nullptr) {
        folder = new QTemporaryDir(); // lives as long as the program
        const QString cert = folder->filePath(u"cert.pem"_s);
        const QString key = folder->filePath(u"key.pem"_s);
        QProcess openssl;
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, key,
                                     u"-out"_s, cert, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                     u"subjectAltName=IP:127.0.0.1"_s});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0) {
            failure = u"openssl could not make a certificate: "_s + QString::fromLocal8Bit(openssl.readAllStandardError());
        } else {
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(cert);
            made = TestCertificate{cert, key, chain.value(0)};
        }
    }
    if (error != nullptr) {
        *error = failure;
    }
    return made;
}

TestDatabase freshDatabase(QString* error)
{
    testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(error);
    if (cluster == nullptr) {
        return {};
    }
    const QString name = cluster->createDatabase(error);
    return name.isEmpty() ? TestDatabase() : TestDatabase{name, cluster->connectionString(name)};
}

bool executeSql(const QString& database, const QString& sql, QString* error)
{
    testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(error);
    return cluster != nullptr && cluster->execute(database, sql, error);
}

QCoro::Task<platform::Caller> StandInTokens::verify(QString token)
{
    if (token.startsWith(u"expired-"_s)) {
        throw platform::BackendError(u"unauthenticated"_s, u"The access token has expired"_s);
    }
    if (!token.startsWith(u"token-"_s) || token.size() <= 6) {
        throw platform::BackendError(u"unauthenticated"_s, u"The access token is not valid"_s);
    }
    platform::Caller caller;
    caller.uid = token.sliced(6);
    co_return caller;
}

HttpsClient::HttpsClient(QUrl base) : m_base(std::move(base)) {}

Reply HttpsClient::get(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    return send("GET", path, {}, headers);
}

Reply HttpsClient::post(const QString& path, const QByteArray& body, const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    return send("POST", path, body, headers);
}

Reply HttpsClient::send(const QByteArray& method, const QString& path, const QByteArray& body,
                        const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    QUrl url = m_base;
    url.setPath(path, QUrl::TolerantMode);
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    Reply out;
    if (!testing_support::waitUntil([reply] { return reply->isFinished(); }, 70'000)) {
        out.networkError = u"no answer"_s;
        reply->abort();
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.json = QJsonDocument::fromJson(out.body).object();
    if (out.status == 0) {
        out.networkError = reply->errorString();
    }
    reply->deleteLater();
    return out;
}

} // namespace server_testing
