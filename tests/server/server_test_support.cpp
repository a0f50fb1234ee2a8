/*
 * Supports tests that run a real server inside the test process and talk to it over TLS. The
 * fixture creates a database, starts the server on a local port and points a client at its
 * address; tests then make blocking HTTPS calls or open a WebSocket whose incoming messages are
 * queued until asked for. Both clients verify the server against the same self-signed certificate
 * that the server is configured with. Server start must come first, since the client and the
 * seeding of documents depend on it.
 */
#include "server_test_support.h"

#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_json.h>
#include <server/server_config.h>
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
    return testing_support::selfSignedCertificate(u"server"_s, error);
}

// An empty name in the result signals failure, with the reason left in error. The connection
// string is built only once the database exists.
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

// The user id is carried in the token itself, so no lookup or signature is involved: "token-alice"
// yields the uid "alice". As this is a coroutine, the exceptions reach the caller when the task is
// awaited, not when verify is called.
QCoro::Task<platform::Caller> StandInTokens::verify(QString token)
{
    if (token.startsWith(u"expired-"_s)) {
        throw platform::BackendError(u"unauthenticated"_s, u"The access token has expired"_s);
    }
    // The prefix is 6 characters long, so a bare "token-" is refused too; past this check
    // sliced(6) leaves at least one character.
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
    // The query has to be split off first, because setPath would encode a '?' as part of the path.
    // "/a?b=1" becomes path "/a" and query "b=1".
    const qsizetype question = path.indexOf(u'?');
    url.setPath(question < 0 ? path : path.left(question), QUrl::TolerantMode);
    if (question >= 0) {
        url.setQuery(path.mid(question + 1), QUrl::TolerantMode);
    }
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the default CA list, so the handshake succeeds only against the test
    // certificate.
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // Applied after the default content type, so a caller can override it; a repeated name
    // replaces the earlier value.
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
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        out.headers.append({name, value});
    }
    // A body that is empty, not JSON or not an object gives an empty object here; out.body still
    // holds the raw bytes.
    out.json = QJsonDocument::fromJson(out.body).object();
    // Without an HTTP response the status attribute is missing and converts to 0. HTTP errors such
    // as 404 keep their status and leave networkError alone.
    if (out.status == 0) {
        out.networkError = reply->errorString();
    }
    reply->deleteLater();
    return out;
}

// An empty token produces no header at all, which lets a test send an unauthenticated request
// through the same call.
QList<std::pair<QByteArray, QByteArray>> bearer(const QString& token)
{
    if (token.isEmpty()) {
        return {};
    }
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

QByteArray body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject setWrite(const QString& path, const QVariantMap& data)
{
    platform::DocumentWrite write;
    write.kind = platform::DocumentWrite::Kind::Set;
    write.path = path;
    write.data = data;
    return platform::document_json::encodeWrite(write);
}

ListenClient::ListenClient(const QUrl& serverAddress)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    m_socket.setSslConfiguration(tls);
    // The handlers are connected before open so that no signal is missed. They only record state;
    // the waiting methods read it later.
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString& text) {
        m_messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] { m_open = true; });
    QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { m_closed = true; });
    QUrl url = serverAddress;
    url.setScheme(u"wss"_s);
    url.setPath(u"/v1/listen"_s);
    m_socket.open(url);
    // The server may close it as soon as it is open.
    testing_support::waitUntil([this] { return m_open || m_closed; }, 20'000);
}

bool ListenClient::waitUntilClosed()
{
    return testing_support::waitUntil([this] { return m_closed; }, 20'000);
}

void ListenClient::send(const QJsonObject& message)
{
    m_socket.sendTextMessage(QString::fromUtf8(body(message)));
}

// Messages of other types that arrive before the confirmation stay queued. False means that no
// confirmation came within the default timeout of next.
bool ListenClient::authenticate(const QString& token)
{
    send({{u"type"_s, u"token"_s}, {u"token"_s, token}});
    return next([](const QJsonObject& m) { return m.value(u"type"_s) == u"authenticated"_s; }).has_value();
}

void ListenClient::listen(const QString& id, const QJsonValue& target, std::optional<qint64> resumeAfter)
{
    QJsonObject message{{u"type"_s, u"listen"_s}, {u"id"_s, id}, {u"target"_s, target}};
    // Sent as a decimal string, so a large 64-bit value does not depend on how a JSON reader
    // stores numbers. A value of 0 is still sent; only an unset optional omits the field.
    if (resumeAfter) {
        message.insert(u"resumeAfter"_s, QString::number(*resumeAfter));
    }
    send(message);
}

// Scans the queue from the oldest message and removes just the first match. With A, B, C queued,
// asking for B returns it and leaves A and C for later calls, so tests need not consume messages
// in arrival order. An empty result means the timeout passed.
std::optional<QJsonObject> ListenClient::next(const std::function<bool(const QJsonObject&)>& matches, int timeoutMs)
{
    std::optional<QJsonObject> found;
    testing_support::waitUntil(
        [&] {
            for (qsizetype i = 0; i < m_messages.size(); ++i) {
                if (matches(m_messages.at(i))) {
                    found = m_messages.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject> ListenClient::nextFor(const QString& id, const QString& type)
{
    return next([&](const QJsonObject& m) { return m.value(u"id"_s) == id && m.value(u"type"_s) == type; });
}

// Can be called again within a test to restart the server: the database and data folder are kept,
// so stored data carries over. The skip and assertion macros return from this function only,
// leaving m_server empty, so a caller must not go on to use it after a failure.
void InProcessServerTest::startServer(const QString& publicAddress, platform::Clock* sessionsOn,
                                      std::chrono::milliseconds functionTimeout)
{
    // The old server is destroyed before a new one opens the same database and folder.
    m_server.reset();
    QString error;
    const TestCertificate& certificate = testCertificate(&error);
    if (certificate.certificatePath.isEmpty()) {
        GTEST_SKIP() << error.toStdString();
    }
    if (m_database.name.isEmpty()) {
        m_database = freshDatabase(&error);
        ASSERT_FALSE(m_database.name.isEmpty()) << error.toStdString();
    }
    // Port 0 lets the system pick a free port, so the real address is known only after the start.
    const QJsonObject config{{u"listen"_s, u"127.0.0.1:0"_s},
                             {u"publicAddress"_s, publicAddress},
                             {u"certificateFile"_s, certificate.certificatePath},
                             {u"keyFile"_s, certificate.keyPath},
                             {u"database"_s, m_database.connection},
                             {u"dataFolder"_s, m_folder.path()}};
    std::optional<server::ServerConfig> parsed = server::ServerConfig::parse(body(config), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    server::TeamServer::Options options;
    options.config = std::move(*parsed);
    if (sessionsOn == nullptr) {
        options.tokens = std::make_shared<StandInTokens>();
    }
    options.clock = sessionsOn;
    options.functionTimeout = functionTimeout;
    options.maxListenSockets = m_maxListenSockets;
    options.uploadPageChunkBytes = m_uploadPageChunkBytes;
    m_server = server::TeamServer::start(std::move(options), &error);
    ASSERT_TRUE(m_server) << error.toStdString();
    // Rebuilt on each start because the port may have changed.
    m_client.emplace(m_server->address());
}

// Writes straight to the running server's database in a single commit, bypassing HTTP and tokens.
// startServer must have succeeded, as m_server is dereferenced unchecked.
void InProcessServerTest::seed(const QList<std::pair<QString, QVariantMap>>& documents)
{
    QList<platform::DocumentWrite> writes;
    for (const auto& [path, data] : documents) {
        writes.append({platform::DocumentWrite::Kind::Set, path, data, {}, std::nullopt});
    }
    ASSERT_TRUE(testing_support::runTask(m_server->database()->commit(
        writes, platform::DocumentDatabase::Access{platform::Caller::nobody(), true})));
}

} // namespace server_testing
