// The team server over HTTPS on PostgreSQL (a cluster of the benchmark's own,
// tests/support/postgres_test_cluster.h), served in this process, in one run:
// - a document get on a kept-alive connection, beside the server's static answer of about the
//   same size (GET /v1/config), whose bytes are counted ("bytes");
// - a commit sent on one connection until the update reaches a live listener on another (the
//   listen WebSocket), p50 and p99 over the iterations, beside the same commit made in the
//   server's process until its in-process listener hears it, and a bare NOTIFY on one libpq
//   connection until another that LISTENs receives it.
// Every figure is wall time: the server's handlers run on this thread's event loop while the
// client waits, its database on the database's worker.

#include <platform/auth/access_token_verifier.h>
#include <platform/caller.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_json.h>
#include <platform/documents/document_write.h>
#include <server/server_config.h>
#include <server/team_server.h>

#include <tests/support/postgres_test_cluster.h>
#include <tests/support/test_certificate.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <libpq-fe.h>
#include <poll.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitLimitMs = 30'000;
const QString kNote = u"users/u1/notes/n1"_s;

// Tokens "token-<uid>" stand for <uid>.
class BenchTokens final : public platform::AccessTokenVerifier {
public:
    QCoro::Task<platform::Caller> verify(QString token) override
    {
        platform::Caller caller;
        caller.uid = token.mid(6);
        co_return caller;
    }
};

// Runs the event loop until `done` holds; false when it did not within the limit.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kWaitLimitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// One server for the whole run, on a database of the benchmark's cluster, with a self-signed
// certificate for 127.0.0.1.
struct BenchServer {
    QTemporaryDir folder;
    QSslCertificate certificate;
    QString connection;
    std::unique_ptr<server::TeamServer> team;

    static BenchServer& get()
    {
        static BenchServer* made = [] {
            auto* server = new BenchServer();
            server->start();
            return server;
        }();
        return *made;
    }

    void start()
    {
        QString error;
        const testing_support::TestCertificate& made = testing_support::selfSignedCertificate(u"bench-server"_s, &error);
        if (made.certificatePath.isEmpty()) {
            qFatal("No certificate: %s", qPrintable(error));
        }
        certificate = made.certificate;
        const QString cert = made.certificatePath;
        const QString key = made.keyPath;
        testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(&error);
        if (cluster == nullptr) {
            qFatal("No PostgreSQL: %s", qPrintable(error));
        }
        const QString name = cluster->createDatabase(&error);
        if (name.isEmpty()) {
            qFatal("Cannot make a database: %s", qPrintable(error));
        }
        connection = cluster->connectionString(name);
        const QJsonObject config{{u"listen"_s, u"127.0.0.1:0"_s},
                                 {u"publicAddress"_s, u"https://127.0.0.1"_s},
                                 {u"certificateFile"_s, cert},
                                 {u"keyFile"_s, key},
                                 {u"database"_s, connection},
                                 {u"dataFolder"_s, folder.filePath(u"data"_s)}};
        std::optional<server::ServerConfig> parsed =
            server::ServerConfig::parse(QJsonDocument(config).toJson(QJsonDocument::Compact), &error);
        if (!parsed) {
            qFatal("Bad configuration: %s", qPrintable(error));
        }
        server::TeamServer::Options options;
        options.config = std::move(*parsed);
        options.tokens = std::make_shared<BenchTokens>();
        team = server::TeamServer::start(std::move(options), &error);
        if (!team) {
            qFatal("The server did not start: %s", qPrintable(error));
        }
    }

    QSslConfiguration tls() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({certificate});
        return configuration;
    }
};

// An HTTPS client keeping its connection alive between requests.
class Client {
public:
    explicit Client(const BenchServer& server) : m_base(server.team->address()), m_tls(server.tls()) {}

    // Sends a request; its reply, which the caller deletes.
    QNetworkReply* start(const QByteArray& method, const QString& path, const QByteArray& body = {})
    {
        QNetworkRequest request(m_base.resolved(QUrl(path)));
        request.setSslConfiguration(m_tls);
        request.setRawHeader("Authorization", "Bearer token-u1");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (!body.isEmpty()) {
            request.setRawHeader("Content-Type", "application/json");
        }
        return m_network.sendCustomRequest(request, method, body);
    }

    // The answer's status and body; fatal when none comes.
    std::pair<int, QByteArray> send(const QByteArray& method, const QString& path, const QByteArray& body = {})
    {
        QNetworkReply* reply = start(method, path, body);
        if (!runUntil([reply] { return reply->isFinished(); })) {
            qFatal("No answer to %s", qPrintable(path));
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return {status, bytes};
    }

private:
    QUrl m_base;
    QSslConfiguration m_tls;
    QNetworkAccessManager m_network;
};

QByteArray commitBody(int n)
{
    platform::DocumentWrite write;
    write.kind = platform::DocumentWrite::Kind::Set;
    write.path = kNote;
    write.data = {{u"n"_s, n}, {u"text"_s, u"a note of about the size of the config answer"_s}};
    const QJsonObject body{{u"clientId"_s, u"bench-commit-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(n)},
                           {u"writes"_s, QJsonArray{platform::document_json::encodeWrite(write)}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The next of the run's commit numbers. Google Benchmark calls each benchmark several times (one
// iteration first, then as many as it needs): a number made anew in each call would repeat the
// first call's commits, whose client id the server answers from its receipt and whose data leaves
// the note unchanged, so that no listener would hear of them.
int nextCommitNumber()
{
    static int n = 0;
    return ++n;
}

void seedNote(Client& client)
{
    if (client.send("POST", u"/v1/commit"_s, commitBody(nextCommitNumber())).first != 200) {
        qFatal("Cannot seed the note");
    }
}

void reportPercentiles(benchmark::State& state, std::vector<double> micros)
{
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double share) {
        return micros.at(std::min(micros.size() - 1, static_cast<size_t>(share * static_cast<double>(micros.size()))));
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void BM_HttpsGetDocument(benchmark::State& state)
{
    BenchServer& server = BenchServer::get();
    Client client(server);
    seedNote(client);
    const QString path = u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(kNote));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto [status, body] = client.send("GET", path);
        if (status != 200) {
            state.SkipWithError("the get failed");
            break;
        }
        bytes = body.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HttpsGetDocument)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The server's static answer.
void BM_HttpsStaticAnswer(benchmark::State& state)
{
    BenchServer& server = BenchServer::get();
    Client client(server);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto [status, body] = client.send("GET", u"/v1/config"_s);
        if (status != 200) {
            state.SkipWithError("the config answer failed");
            break;
        }
        bytes = body.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HttpsStaticAnswer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A commit over HTTPS until the listen socket of another connection receives its update.
void BM_CommitToListenSocket(benchmark::State& state)
{
    BenchServer& server = BenchServer::get();
    Client client(server);
    seedNote(client);
    QWebSocket socket;
    socket.setSslConfiguration(server.tls());
    QList<QJsonObject> messages;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&messages](const QString& text) {
        messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QUrl url = server.team->address();
    url.setScheme(u"wss"_s);
    url.setPath(u"/v1/listen"_s);
    socket.open(url);
    if (!runUntil([&socket] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        qFatal("The listen socket did not open");
    }
    const auto send = [&socket](const QJsonObject& message) {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    const auto snapshots = [&messages] {
        return std::count_if(messages.cbegin(), messages.cend(),
                             [](const QJsonObject& m) { return m.value(u"type"_s) == u"snapshot"_s; });
    };
    send({{u"type"_s, u"token"_s}, {u"token"_s, u"token-u1"_s}});
    send({{u"type"_s, u"listen"_s}, {u"id"_s, u"note"_s}, {u"target"_s, kNote}});
    if (!runUntil([&] { return snapshots() >= 1; })) {
        qFatal("The listener gave no first snapshot");
    }
    std::vector<double> micros;
    for (auto _ : state) {
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        // The commit's answer and the update may come in either order: the update is timed.
        QNetworkReply* reply = client.start("POST", u"/v1/commit"_s, commitBody(nextCommitNumber()));
        if (!runUntil([&] { return snapshots() >= 1; })) {
            state.SkipWithError("no update");
            break;
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
        const bool answered = runUntil([reply] { return reply->isFinished(); })
                              && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
        if (!answered) {
            state.SkipWithError("the commit failed");
            break;
        }
    }
    reportPercentiles(state, micros);
    socket.close();
}
BENCHMARK(BM_CommitToListenSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same commit made in the server's process until its in-process listener hears it.
void BM_CommitToInProcessListener(benchmark::State& state)
{
    BenchServer& server = BenchServer::get();
    const std::shared_ptr<platform::DocumentDatabase>& database = server.team->database();
    const platform::DocumentDatabase::Access access{platform::Caller::nobody(), true};
    QObject context;
    int heard = 0;
    platform::DocumentListenerHub::Target target;
    target.documentPath = kNote;
    database->addListener(
        target, access, &context, [&heard](const QList<platform::DocumentSnapshot>&) { ++heard; },
        [](const platform::BackendError&) {});
    if (!runUntil([&heard] { return heard >= 1; })) {
        qFatal("The listener gave no first snapshot");
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const int before = heard;
        QElapsedTimer clock;
        clock.start();
        bool committed = false;
        QList<platform::DocumentWrite> writes{
            {platform::DocumentWrite::Kind::Set, kNote, {{u"n"_s, nextCommitNumber()}}, {}, std::nullopt}};
        QCoro::connect(database->commit(std::move(writes), access), &context, [&committed](auto&&) { committed = true; });
        if (!runUntil([&] { return heard > before; })) {
            state.SkipWithError("no update");
            break;
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
        runUntil([&committed] { return committed; });
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_CommitToInProcessListener)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A bare NOTIFY on one connection until another that LISTENs receives it.
void BM_BareNotifyToListen(benchmark::State& state)
{
    BenchServer& server = BenchServer::get();
    const QByteArray conninfo = server.connection.toUtf8();
    PGconn* listening = PQconnectdb(conninfo.constData());
    PGconn* notifying = PQconnectdb(conninfo.constData());
    if (PQstatus(listening) != CONNECTION_OK || PQstatus(notifying) != CONNECTION_OK) {
        qFatal("Cannot connect");
    }
    PQclear(PQexec(listening, "LISTEN bench_channel"));
    std::vector<double> micros;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PQclear(PQexec(notifying, "NOTIFY bench_channel"));
        bool received = false;
        while (!received) {
            pollfd watched = {PQsocket(listening), POLLIN, 0};
            if (::poll(&watched, 1, kWaitLimitMs) <= 0) {
                break;
            }
            PQconsumeInput(listening);
            while (PGnotify* notification = PQnotifies(listening)) {
                received = true;
                PQfreemem(notification);
            }
        }
        if (!received) {
            state.SkipWithError("no notification");
            break;
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    reportPercentiles(state, micros);
    PQfinish(listening);
    PQfinish(notifying);
}
BENCHMARK(BM_BareNotifyToListen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
