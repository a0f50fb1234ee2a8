#include <platform/server/loopback_http_server.h>
#include <platform/server/loopback_http_stats.h>

#include <tests/platform/server/http_get.h>
#include <tests/platform/server/raw_http_client.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::HttpRequest;
using platform::HttpResponder;
using platform::LoopbackHttpLimits;
using platform::LoopbackHttpServer;
using testing_support::httpGet;
using testing_support::RawHttpClient;
using testing_support::waitUntil;
using BodyOutcome = HttpResponder::BodyResult::Outcome;

namespace {

LoopbackHttpServer::Handler answerWith(QByteArray text)
{
    return [text](const HttpRequest&, const QString& subPath, HttpResponder responder) {
        responder.send(200, text + "|" + subPath.toUtf8(), {{"Content-Type", "text/plain"}});
    };
}

// A request as a careful client writes it.
QByteArray requestBytes(const QByteArray& methodAndTarget, quint16 port, const QByteArray& fields = {},
                        const QByteArray& body = {})
{
    QByteArray bytes = methodAndTarget + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + fields;
    if (!body.isEmpty()) {
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return bytes + "\r\n" + body;
}

// The value of a header field in one raw answer, empty when absent.
QByteArray fieldOf(const QByteArray& answer, const QByteArray& name)
{
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n") + 2);
    const qsizetype at = head.toLower().indexOf(QByteArray("\r\n" + name.toLower() + ":"));
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + 2 + name.size() + 1;
    return head.mid(start, head.indexOf("\r\n", start) - start).trimmed();
}

QByteArray bodyOf(const QByteArray& answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// Under AddressSanitizer the resident size is mostly the sanitizer's: freed blocks wait in its
// quarantine, and every block carries red zones and shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeasuresTheCode = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeasuresTheCode = false;
#else
constexpr bool kResidentSizeMeasuresTheCode = true;
#endif
#else
constexpr bool kResidentSizeMeasuresTheCode = true;
#endif

// How long a wait in a test about memory may last: long enough for any load, short of the suite's
// own time-out.
constexpr int kPatienceMs = 240'000;

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// "/upload/<name>": streams the body into <directory>/<name>, records the result, answers 201.
void addUploadRoute(LoopbackHttpServer& server, const QString& directory, QObject* context,
                    std::vector<HttpResponder::BodyResult>* results)
{
    server.addRoute(
        u"/upload/"_s,
        [directory, context, results](const HttpRequest&, const QString& name, HttpResponder responder) {
            responder.receiveBody({QDir(directory).filePath(name)}, context,
                                  [results](const HttpResponder::BodyResult& result, HttpResponder answer) {
                                      results->push_back(result);
                                      answer.send(201);
                                  });
        },
        {platform::HttpRouteOptions::Body::Streamed});
}

QByteArray patternedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

} // namespace

TEST(LoopbackHttpServer, RoutesByLongestPrefixAndAnswers404ElseWhere)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.addRoute(u"/video/"_s, answerWith("video")), 0u);
    ASSERT_NE(server.addRoute(u"/video/thumbs/"_s, answerWith("thumbs")), 0u);
    EXPECT_EQ(server.addRoute(u"/video/"_s, answerWith("again")), 0u);
    EXPECT_EQ(server.addRoute(u"no-slash"_s, answerWith("bad")), 0u);
    QThread* handlerThread = nullptr;
    server.addRoute(u"/where/"_s, [&handlerThread](const HttpRequest&, const QString&, HttpResponder responder) {
        handlerThread = QThread::currentThread();
        responder.send(204);
    });
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.baseUrl().host(), u"127.0.0.1"_s);

    QNetworkAccessManager network;
    const QUrl base = server.baseUrl();
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/video/a%2Fb"_s))).body, "video|a%2Fb");
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/video/thumbs/1.jpg"_s))).body, "thumbs|1.jpg");
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/other"_s))).status, 404);

    // Sockets are served on the server's own thread; handlers run on the owner's.
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/where/"_s))).status, 204);
    EXPECT_EQ(handlerThread, QThread::currentThread());
    ASSERT_NE(server.serverThread(), nullptr);
    EXPECT_NE(server.serverThread(), QThread::currentThread());
    EXPECT_EQ(server.serverThread()->objectName(), u"loopback-http"_s);
}

// A request that asks to switch protocols on an upgrade route leaves the server: its socket goes
// to the route's handler on the owner's thread with the request, and what the client sent after
// it, still unread, so that the new protocol's library reads its own handshake.
TEST(LoopbackHttpServer, AnUpgradeHandsTheSocketOverWithItsRequestUnread)
{
    LoopbackHttpServer server;
    std::unique_ptr<QTcpSocket> taken;
    QThread* handlerThread = nullptr;
    ASSERT_NE(server.addUpgradeRoute(u"/switch"_s,
                                     [&](const HttpRequest& request, QTcpSocket* socket) {
                                         handlerThread = QThread::currentThread();
                                         EXPECT_EQ(request.header("Upgrade"), "websocket");
                                         taken.reset(socket);
                                     }),
              0u);
    EXPECT_EQ(server.addUpgradeRoute(u"/switch"_s, [](const HttpRequest&, QTcpSocket* socket) { delete socket; }), 0u);
    ASSERT_NE(server.addRoute(u"/"_s, answerWith("routed")), 0u);
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();

    // Without the Upgrade field, and on other paths, requests are routed as any other.
    for (const QByteArray& request : {requestBytes("GET /switch", server.port()),
                                      requestBytes("GET /switchboard", server.port(), "Upgrade: websocket\r\n")}) {
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.sendAll(request));
        ASSERT_TRUE(client.waitForAnswers());
        EXPECT_EQ(client.status(), 200);
        EXPECT_TRUE(bodyOf(client.answer()).startsWith("routed|")) << client.answer().toStdString();
    }
    EXPECT_EQ(server.stats().upgradedConnections, 0);

    const QByteArray head = requestBytes("GET /switch", server.port(), "Upgrade: websocket\r\nConnection: Upgrade\r\n");
    const QByteArray following = patternedBytes(3000);
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.sendAll(QByteArray(head + following)));
    ASSERT_TRUE(waitUntil([&] { return taken != nullptr; }));
    EXPECT_EQ(handlerThread, QThread::currentThread());
    EXPECT_EQ(taken->thread(), QThread::currentThread());
    EXPECT_EQ(taken->parent(), nullptr);
    QByteArray unread;
    ASSERT_TRUE(waitUntil([&] {
        unread += taken->readAll();
        return unread.size() >= head.size() + following.size();
    }));
    EXPECT_EQ(unread, QByteArray(head + following));
    // The socket is the handler's now: it answers on it, and the server counts it no more.
    taken->write("HTTP/1.1 101 Switching Protocols\r\n\r\nhello");
    ASSERT_TRUE(waitUntil([&] {
        client.poll();
        return client.received().endsWith("hello");
    }));
    EXPECT_EQ(server.stats().upgradedConnections, 1);
    EXPECT_TRUE(waitUntil([&] { return server.stats().connections == 0; }));
}

TEST(LoopbackHttpServer, StopsListeningAndKeepsItsPortAcrossRestarts)
{
    QTemporaryDir dir;
    const QString portFile = QDir(dir.path()).filePath(u"server.port"_s);
    LoopbackHttpServer server(portFile);
    const auto route = server.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QString token = server.addressToken("secret");
    const QUrl address = server.baseUrl().resolved(QUrl(u"/ping/x"_s));
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, address).status, 200);

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(httpGet(network, address).status, 0); // connection refused

    // A new server over the same port file comes back on the same port, so addresses handed out
    // earlier still work, tokens included; routes survive.
    LoopbackHttpServer again(portFile);
    again.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.port(), port);
    EXPECT_EQ(httpGet(network, address).body, "pong|x");
    EXPECT_TRUE(again.isAddressToken(token, "secret"));
    again.stop();

    // When that port is taken, another free one is chosen and remembered.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    server.removeRoute(route);
    ASSERT_TRUE(server.start());
    EXPECT_NE(server.port(), port);
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).status, 404);
}

// A start in the background hands out nothing until it is finished; then it is the same server
// as one started at once: the remembered port, the same address key, the port file written.
TEST(LoopbackHttpServer, AStartInTheBackgroundServesOnceFinished)
{
    QTemporaryDir dir;
    const QString portFile = QDir(dir.path()).filePath(u"server.port"_s);
    auto earlier = std::make_unique<LoopbackHttpServer>(portFile);
    ASSERT_TRUE(earlier->start());
    const quint16 port = earlier->port();
    const QString token = earlier->addressToken("secret");
    earlier.reset();
    LoopbackHttpServer server(portFile);
    server.addRoute(u"/ping/"_s, answerWith("pong"));
    server.startInBackground();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.port(), 0);
    EXPECT_TRUE(server.baseUrl().isEmpty());
    EXPECT_TRUE(server.addressToken("secret").isEmpty());
    EXPECT_FALSE(server.isAddressToken(token, "secret"));

    QString error;
    ASSERT_TRUE(server.finishStart(&error)) << error.toStdString();
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.port(), port);
    EXPECT_TRUE(server.isAddressToken(token, "secret"));
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).body, "pong|x");
    ASSERT_NE(server.serverThread(), nullptr);
    EXPECT_NE(server.serverThread(), QThread::currentThread());
    EXPECT_TRUE(server.finishStart()); // nothing pending any more
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine().trimmed(), QByteArray::number(port));
}

// A start in the background that cannot listen says why when it is finished, or when the server
// is started again, and leaves no thread behind; one never finished ends with its server.
TEST(LoopbackHttpServer, AStartInTheBackgroundThatCannotListenSaysWhy)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    const quint16 taken = squatter.serverPort();

    LoopbackHttpServer server;
    server.startInBackground(taken);
    QString error;
    EXPECT_FALSE(server.finishStart(&error));
    EXPECT_TRUE(error.contains(QString::number(taken))) << error.toStdString();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.serverThread(), nullptr);
    EXPECT_EQ(server.port(), 0);

    server.startInBackground(taken);
    error.clear();
    EXPECT_FALSE(server.start(0, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    EXPECT_NE(server.port(), taken);

    LoopbackHttpServer abandoned;
    abandoned.startInBackground();
}

// Another process that now holds the remembered port receives what earlier addresses send. Their
// tokens must be worthless here from then on, for good.
TEST(LoopbackHttpServer, TokensOfAddressesIssuedForATakenPortNeverWorkAgain)
{
    QTemporaryDir dir;
    const QString portFile = QDir(dir.path()).filePath(u"server.port"_s);
    quint16 firstPort = 0;
    QString firstToken;
    {
        LoopbackHttpServer first(portFile);
        ASSERT_TRUE(first.start());
        firstPort = first.port();
        firstToken = first.addressToken("secret");
        EXPECT_EQ(firstToken.size(), 43);
        EXPECT_TRUE(first.isAddressToken(firstToken, "secret"));
        EXPECT_FALSE(first.isAddressToken(firstToken, "other"));
        EXPECT_FALSE(first.isAddressToken(QString(), "secret"));
    }
    EXPECT_EQ(QFile::permissions(portFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    auto squatter = std::make_unique<QTcpServer>();
    ASSERT_TRUE(squatter->listen(QHostAddress::LocalHost, firstPort));
    QString secondToken;
    {
        LoopbackHttpServer second(portFile);
        ASSERT_TRUE(second.start());
        EXPECT_NE(second.port(), firstPort);
        EXPECT_FALSE(second.isAddressToken(firstToken, "secret"));
        secondToken = second.addressToken("secret");
        EXPECT_NE(secondToken, firstToken);
        EXPECT_TRUE(second.isAddressToken(secondToken, "secret"));
    }
    squatter.reset();
    {
        // The second port is the remembered one now, and its addresses keep working.
        LoopbackHttpServer third(portFile);
        ASSERT_TRUE(third.start());
        EXPECT_TRUE(third.isAddressToken(secondToken, "secret"));
        EXPECT_FALSE(third.isAddressToken(firstToken, "secret"));
    }
    {
        // Even back on the first port, the first key does not come back.
        LoopbackHttpServer fourth(portFile);
        ASSERT_TRUE(fourth.start(firstPort));
        EXPECT_FALSE(fourth.isAddressToken(firstToken, "secret"));
        EXPECT_FALSE(fourth.isAddressToken(secondToken, "secret"));
    }
}

// The socket listens on the starting thread when that thread runs an event loop; a thread without
// one (a plain std::thread) has the server's own thread listen, and either way it serves.
TEST(LoopbackHttpServer, ServesWhenStartedFromAThreadWithoutAnEventLoop)
{
    LoopbackHttpServer server;
    server.addRoute(u"/ping/"_s, answerWith("pong"));
    bool started = false;
    std::thread([&] { started = server.start(); }).join();
    ASSERT_TRUE(started);
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).body, "pong|x");
}

// The port file is written beside the start; an address handed out finds it on disk, so that the
// address still holds when the process ends right after (no stop, no destructor).
TEST(LoopbackHttpServer, AnAddressHandedOutFindsThePortFileWritten)
{
    QTemporaryDir dir;
    const QString portFile = QDir(dir.path()).filePath(u"nested/server.port"_s);
    LoopbackHttpServer server(portFile);
    ASSERT_TRUE(server.start());
    const QString token = server.addressToken("secret");
    ASSERT_EQ(token.size(), 43);
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine().trimmed(), QByteArray::number(server.port()));
}

TEST(LoopbackHttpServer, RequestsBeyondTheLimitsAreRefusedAndTheirConnectionsClosed)
{
    LoopbackHttpServer server;
    int handled = 0;
    platform::HttpRouteOptions options;
    options.maxBodyBytes = 64 * 1024;
    server.addRoute(
        u"/upload/"_s,
        [&handled](const HttpRequest& request, const QString&, HttpResponder responder) {
            ++handled;
            responder.send(200, QByteArray::number(request.body().size()), {{"Content-Type", "text/plain"}});
        },
        options);
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();

    // A request within the limit is answered.
    RawHttpClient small(port);
    ASSERT_TRUE(small.sendAll(requestBytes("PUT /upload/a", port, {}, QByteArray(16 * 1024, 'x'))));
    ASSERT_TRUE(small.waitForAnswers());
    EXPECT_EQ(small.status(), 200);
    EXPECT_EQ(bodyOf(small.answer()), "16384");
    EXPECT_EQ(handled, 1);

    struct Case {
        const char* name;
        QByteArray start;
        int status;
    };
    const Case cases[] = {
        {"a body that claims too much", requestBytes("PUT /upload/b", port, "Content-Length: 1000000000\r\n"), 413},
        {"a head that never ends", "GET /upload/c HTTP/1.1\r\nX-Filler: ", 431},
        {"a request line that never ends", "GET /upload/" + QByteArray(100, 'd'), 414},
    };
    const QByteArray chunk(16 * 1024, 'y');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port);
        ASSERT_TRUE(client.sendAll(c.start));
        // The client keeps sending; nothing keeps growing, and the connection ends.
        EXPECT_TRUE(waitUntil([&] {
            client.sendSome(chunk);
            return client.poll();
        }, 10000));
        EXPECT_EQ(client.status(), c.status);
        EXPECT_EQ(fieldOf(client.answer(), "Connection"), "close");
    }
    EXPECT_EQ(handled, 1);
    EXPECT_LE(server.stats().peakBufferedBytes, server.limits().maxBufferedBytes);

    // The server goes on answering.
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/upload/d"_s))).body, "0");
    EXPECT_EQ(handled, 2);
}

TEST(LoopbackHttpServer, MalformedRequestsAreRefusedBeforeAnyHandlerAndTheirConnectionsClosed)
{
    LoopbackHttpServer server;
    int handled = 0;
    server.addRoute(u"/"_s, [&handled](const HttpRequest&, const QString&, HttpResponder responder) {
        ++handled;
        responder.send(200, "ok");
    });
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";

    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    const Case cases[] = {
        {"garbage line", "GARBAGE\r\n\r\n", 400},
        {"garbage without a line end", QByteArray::fromHex("16030100a5010000a103"), 400},
        {"no version", "GET /\r\n" + host + "\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400},
        {"differing lengths", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 400},
        {"chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"rebound name", "GET / HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\n\r\n", 421},
        {"other port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port + 1) + "\r\n\r\n", 421},
        {"default port", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 421},
        {"unknown major version", "GET / HTTP/3.0\r\n" + host + "\r\n", 505},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client(port);
        ASSERT_TRUE(client.sendAll(c.bytes));
        EXPECT_TRUE(client.waitForClose());
        EXPECT_EQ(client.status(), c.status);
        EXPECT_EQ(client.answerCount(), 1);
        EXPECT_EQ(fieldOf(client.answer(), "Connection"), "close");
    }
    EXPECT_EQ(handled, 0);

    // Well-formed requests on one connection, sent ahead, are answered in order.
    RawHttpClient good(port);
    ASSERT_TRUE(good.sendAll(QByteArray(requestBytes("GET /a", port) + requestBytes("HEAD /b", port)
                                        + requestBytes("POST /c", port, {}, "body"))));
    ASSERT_TRUE(waitUntil([&] { return good.received().count("HTTP/1.1 200 OK") == 3 || good.poll(); }));
    EXPECT_EQ(good.received().count("Content-Length: 2\r\n"), 3);
    EXPECT_EQ(good.received().count("ok"), 2); // HEAD carries the length but no body
    EXPECT_FALSE(good.poll());
    EXPECT_EQ(handled, 3);
}

// More connections than allowed: the ones that have waited longest without a complete request
// make room, so a normal request is answered at once.
TEST(LoopbackHttpServer, ConnectionsBeyondTheLimitTakeThePlaceOfIdleOnes)
{
    LoopbackHttpServer server;
    LoopbackHttpLimits limits;
    limits.maxConnections = 8;
    server.setLimits(limits);
    server.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(server.start());

    std::vector<std::unique_ptr<RawHttpClient>> hogs;
    for (int i = 0; i < 24; ++i) {
        hogs.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(hogs.back()->isOpen());
        if (i % 2 == 0) {
            hogs.back()->sendSome("GET /ping/ HTT"); // a head that never ends
        }
    }
    ASSERT_TRUE(waitUntil([&] { return server.stats().evictedConnections >= 16; }));
    EXPECT_LE(server.stats().connections, limits.maxConnections);
    EXPECT_TRUE(hogs.front()->waitForClose());
    EXPECT_FALSE(hogs.back()->poll());

    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).body, "pong|x");
    EXPECT_LE(server.stats().connections, limits.maxConnections);
}

// Connections busy with an upload are not closed for newcomers, who get 503 instead; an upload
// that stalls ends after the idle time-out, and the server answers again.
TEST(LoopbackHttpServer, StalledUploadsTimeOutAndBusyOnesAreNotEvicted)
{
    QTemporaryDir dir;
    LoopbackHttpServer server;
    LoopbackHttpLimits limits;
    limits.maxConnections = 3;
    limits.idleTimeoutMs = 1000;
    server.setLimits(limits);
    std::vector<HttpResponder::BodyResult> results;
    QObject context;
    addUploadRoute(server, dir.path(), &context, &results);
    server.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();

    const QByteArray part(100 * 1024, 'u');
    std::vector<std::unique_ptr<RawHttpClient>> uploads;
    for (int i = 0; i < 3; ++i) {
        uploads.push_back(std::make_unique<RawHttpClient>(port));
        const QByteArray head = requestBytes("PUT /upload/" + QByteArray::number(i), port, "Content-Length: 1048576\r\n");
        ASSERT_TRUE(uploads.back()->sendAll(QByteArray(head + part)));
    }
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 3; ++i) {
            if (QFileInfo(QDir(dir.path()).filePath(QString::number(i))).size() < part.size()) {
                return false;
            }
        }
        return true;
    }));

    RawHttpClient newcomer(port);
    EXPECT_TRUE(newcomer.waitForClose());
    EXPECT_EQ(newcomer.status(), 503);
    EXPECT_EQ(server.stats().refusedConnections, 1);

    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    for (const auto& result : results) {
        EXPECT_EQ(result.outcome, BodyOutcome::Interrupted);
        EXPECT_EQ(result.bytesWritten, part.size());
    }
    for (const auto& upload : uploads) {
        EXPECT_TRUE(upload->waitForClose());
        EXPECT_EQ(upload->answerCount(), 0); // an interrupted body gets no answer
    }
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).body, "pong|x");
}

TEST(LoopbackHttpServer, AHeadMustEndInTimeAndIdleConnectionsAreClosed)
{
    LoopbackHttpServer server;
    LoopbackHttpLimits limits;
    limits.headerTimeoutMs = 300;
    limits.idleTimeoutMs = 600;
    server.setLimits(limits);
    server.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(server.start());

    // Bytes that keep coming do not stretch the head's time, empty lines before it neither.
    struct Trickle {
        QByteArray start;
        QByteArray drop;
    };
    for (const Trickle& t : {Trickle{"GET /ping/ HTTP/1.1\r\nX-Slow: ", "z"}, Trickle{"\r\n", "\r\n"}}) {
        SCOPED_TRACE(t.start.toStdString());
        RawHttpClient trickle(server.port());
        ASSERT_TRUE(trickle.sendAll(t.start));
        QElapsedTimer clock;
        clock.start();
        qint64 sentAtMs = 0;
        EXPECT_TRUE(waitUntil([&] {
            if (clock.elapsed() - sentAtMs >= 50) {
                trickle.sendSome(t.drop);
                sentAtMs = clock.elapsed();
            }
            return trickle.poll();
        }));
        EXPECT_EQ(trickle.status(), 408);
    }

    // A connection that sends nothing is closed without an answer; one that finished a request
    // gets its answer and is then closed the same way.
    RawHttpClient silent(server.port());
    RawHttpClient done(server.port());
    ASSERT_TRUE(done.sendAll(requestBytes("GET /ping/a", server.port())));
    EXPECT_TRUE(silent.waitForClose());
    EXPECT_TRUE(done.waitForClose());
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_EQ(done.answerCount(), 1);
    EXPECT_EQ(bodyOf(done.answer()), "pong|a");
    EXPECT_TRUE(waitUntil([&] { return server.stats().connections == 0; }));
}

TEST(LoopbackHttpServer, FilesAreStreamedWithHeadAndSingleRanges)
{
    QTemporaryDir dir;
    const QByteArray content = patternedBytes(1024 * 1024 + 7);
    QFile file(QDir(dir.path()).filePath(u"clip.ts"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    LoopbackHttpServer server;
    server.addRoute(u"/files/"_s, [&dir](const HttpRequest&, const QString& name, HttpResponder responder) {
        responder.sendFile(QDir(dir.path()).filePath(name), {{"Content-Type", "video/mp2t"}});
    });
    server.addRoute(u"/refused/"_s, [](const HttpRequest&, const QString&, HttpResponder responder) {
        responder.send(404);
    });
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QByteArray size = QByteArray::number(content.size());

    struct Case {
        QByteArray method;
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET", {}, 200, {}, content},
        {"GET", "bytes=0-9", 206, "bytes 0-9/" + size, content.left(10)},
        {"GET", "bytes=1048570-", 206, "bytes 1048570-1048582/" + size, content.mid(1048570)},
        {"GET", "bytes=-5", 206, "bytes 1048578-1048582/" + size, content.right(5)},
        {"GET", "bytes=" + size + "-", 416, "bytes */" + size, {}},
        {"GET", "bytes=0-1,5-6", 200, {}, content},
        {"HEAD", {}, 200, {}, {}},
        {"HEAD", "bytes=100-199", 206, "bytes 100-199/" + size, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.range.toStdString());
        RawHttpClient client(port);
        client.expectHeadOnly(c.method == "HEAD");
        const QByteArray fields = c.range.isEmpty() ? QByteArray() : "Range: " + c.range + "\r\n";
        ASSERT_TRUE(client.sendAll(requestBytes(c.method + " /files/clip.ts", port, fields)));
        ASSERT_TRUE(client.waitForAnswers());
        const QByteArray answer = client.answer();
        EXPECT_EQ(client.status(), c.status);
        EXPECT_EQ(fieldOf(answer, "Content-Range"), c.contentRange);
        EXPECT_EQ(fieldOf(answer, "Accept-Ranges"), "bytes");
        EXPECT_EQ(bodyOf(answer), c.body);
        const qint64 length = c.method == "HEAD" && c.status == 200 ? content.size()
                              : c.method == "HEAD"                   ? 100
                                                                     : c.body.size();
        EXPECT_EQ(fieldOf(answer, "Content-Length").toLongLong(), length);
        if (c.status != 416) {
            EXPECT_EQ(fieldOf(answer, "Content-Type"), "video/mp2t");
        }
        EXPECT_FALSE(client.poll()); // the connection stays for the next request
    }

    // A missing file is answered exactly like a refusal.
    RawHttpClient missing(port);
    RawHttpClient refused(port);
    ASSERT_TRUE(missing.sendAll(requestBytes("GET /files/none.ts", port)));
    ASSERT_TRUE(refused.sendAll(requestBytes("GET /refused/clip.ts", port)));
    ASSERT_TRUE(missing.waitForAnswers());
    ASSERT_TRUE(refused.waitForAnswers());
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.received(), refused.received());

    // An ordinary client reads the whole file as it was.
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/files/clip.ts"_s))).body, content);
}

TEST(LoopbackHttpServer, StreamedBodiesLandOnDiskAtTheirOffset)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(u"upload.bin"_s);
    QFile initial(target);
    ASSERT_TRUE(initial.open(QIODevice::WriteOnly));
    initial.write("0123456789");
    initial.close();

    LoopbackHttpServer server;
    QObject context;
    platform::HttpRouteOptions streamed{platform::HttpRouteOptions::Body::Streamed};
    server.addRoute(
        u"/upload/"_s,
        [&](const HttpRequest& request, const QString& subPath, HttpResponder responder) {
            if (subPath == u"refuse"_s) {
                responder.send(403);
                return;
            }
            const qint64 offset = request.query().queryItemValue(u"offset"_s).toLongLong();
            responder.receiveBody({target, offset}, &context,
                                  [](const HttpResponder::BodyResult& result, HttpResponder answer) {
                                      const bool received = result.outcome == BodyOutcome::Received;
                                      answer.send(received ? 201 : 500, QByteArray::number(result.bytesWritten));
                                  });
        },
        streamed);
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();

    // A client that waits for "100 Continue" gets it before it sends the body.
    RawHttpClient client(port);
    ASSERT_TRUE(client.sendAll(requestBytes("PUT /upload/x?offset=4", port,
                                            "Expect: 100-continue\r\nContent-Length: 6\r\n")));
    ASSERT_TRUE(client.waitForAnswers());
    EXPECT_EQ(client.status(0), 100);
    ASSERT_TRUE(client.sendAll("abcdef"));
    ASSERT_TRUE(client.waitForAnswers(2));
    EXPECT_EQ(client.status(1), 201);
    EXPECT_EQ(bodyOf(client.answer(1)), "6");

    // The same connection carries on: a small body the handler refuses is skipped, a second
    // part is appended.
    ASSERT_TRUE(client.sendAll(QByteArray(requestBytes("PUT /upload/refuse", port, {}, "ignored")
                                          + requestBytes("PUT /upload/x?offset=10", port, {}, "XY"))));
    ASSERT_TRUE(client.waitForAnswers(4));
    EXPECT_EQ(client.status(2), 403);
    EXPECT_EQ(client.status(3), 201);
    EXPECT_FALSE(client.poll());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "0123abcdefXY");

    // A large body the handler does not want ends the connection with the answer.
    RawHttpClient large(port);
    ASSERT_TRUE(large.sendAll(requestBytes("PUT /upload/refuse", port, "Content-Length: 10000000\r\n")));
    EXPECT_TRUE(large.waitForClose());
    EXPECT_EQ(large.status(), 403);
    EXPECT_EQ(fieldOf(large.answer(), "Connection"), "close");
}

TEST(LoopbackHttpServer, AnUnansweredRequestGets500AndAnswersMayComeFromAnyThread)
{
    LoopbackHttpServer server;
    std::thread answerer;
    server.addRoute(u"/dropped/"_s, [](const HttpRequest&, const QString&, HttpResponder) {});
    server.addRoute(u"/throws/"_s, [](const HttpRequest&, const QString&, HttpResponder) {
        throw std::runtime_error("handler failed");
    });
    server.addRoute(u"/later/"_s, [&answerer](const HttpRequest&, const QString&, HttpResponder responder) {
        answerer = std::thread([held = std::move(responder)]() mutable { held.send(200, "late"); });
    });
    ASSERT_TRUE(server.start());
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/dropped/"_s))).status, 500);
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/throws/"_s))).status, 500);
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/later/"_s))).body, "late");
    answerer.join();
}

// Many connections each holding part of a large body: the server's memory stays within its
// limits (bodies streamed go to disk; bodies held in memory stop at the budget), where holding
// them would take well over a hundred megabytes.
TEST(LoopbackHttpServer, MemoryStaysBoundedWhileConnectionsHoldPartialBodies)
{
    if (!kResidentSizeMeasuresTheCode) {
        GTEST_SKIP() << "the resident size under AddressSanitizer is the sanitizer's";
    }
    QTemporaryDir dir;
    LoopbackHttpServer server;
    LoopbackHttpLimits limits;
    limits.maxConnections = 48;
    limits.maxBufferedBytes = 4 * 1024 * 1024;
    limits.maxBufferedBodyBytes = 1024 * 1024;
    // What is checked is memory, not time: no connection is closed for being slow, and every wait
    // lasts until the work is done (the bound only ends a hang before the suite's own time-out),
    // so a machine busy with other work can only make the test take longer.
    limits.headerTimeoutMs = kPatienceMs;
    limits.idleTimeoutMs = kPatienceMs;
    server.setLimits(limits);
    QObject context;
    std::vector<HttpResponder::BodyResult> results;
    addUploadRoute(server, dir.path(), &context, &results);
    server.addRoute(u"/form/"_s, answerWith("form"));
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    QNetworkAccessManager network;
    ASSERT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/form/warm"_s))).status, 200);
    const qint64 before = residentBytes();

    // 24 uploads of 4 MiB each, every one announcing 64 MiB.
    constexpr int kUploads = 24;
    constexpr qint64 kSentPerUpload = 4 * 1024 * 1024;
    const QByteArray chunk(256 * 1024, 'b');
    std::vector<std::unique_ptr<RawHttpClient>> uploads;
    std::vector<qint64> sent(kUploads, 0);
    for (int i = 0; i < kUploads; ++i) {
        uploads.push_back(std::make_unique<RawHttpClient>(port));
        ASSERT_TRUE(uploads.back()->sendAll(
            requestBytes("PUT /upload/" + QByteArray::number(i), port, "Content-Length: 67108864\r\n"), kPatienceMs));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            bool all = true;
            for (int i = 0; i < kUploads; ++i) {
                const qint64 left = kSentPerUpload - sent[i];
                sent[i] += uploads[i]->sendSome(QByteArrayView(chunk).first(qMin<qint64>(left, chunk.size())));
                all = all && sent[i] == kSentPerUpload;
            }
            return all;
        },
        kPatienceMs));

    // 16 bodies of nearly 1 MiB held in memory: the budget of 4 MiB takes only a few.
    std::vector<std::unique_ptr<RawHttpClient>> forms;
    const QByteArray nearlyAll(1024 * 1024 - 1, 'f');
    for (int i = 0; i < 16; ++i) {
        forms.push_back(std::make_unique<RawHttpClient>(port));
        ASSERT_TRUE(forms.back()->sendAll(requestBytes("POST /form/" + QByteArray::number(i), port,
                                                       "Content-Length: 1048576\r\n"),
                                          kPatienceMs));
        forms.back()->sendSome(nearlyAll);
    }
    ASSERT_TRUE(waitUntil([&] {
        int refused = 0;
        for (const auto& form : forms) {
            form->poll();
            refused += form->status() == 503 ? 1 : 0;
        }
        return refused >= 12;
    }, kPatienceMs));
    // Everything streamed has reached the disk.
    ASSERT_TRUE(waitUntil(
        [&] {
            qint64 total = 0;
            for (int i = 0; i < kUploads; ++i) {
                total += QFileInfo(QDir(dir.path()).filePath(QString::number(i))).size();
            }
            return total == kUploads * kSentPerUpload;
        },
        kPatienceMs));

    const qint64 grown = residentBytes() - before;
    EXPECT_LT(grown, 32 * 1024 * 1024) << "resident memory grew by " << grown << " bytes";
    EXPECT_LE(server.stats().peakBufferedBytes, limits.maxBufferedBytes);
    EXPECT_LE(server.stats().bufferedBytes, limits.maxBufferedBytes);

    // And a normal request is still answered.
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/form/x"_s))).body, "form|x");
}
