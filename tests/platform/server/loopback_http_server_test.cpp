#include <platform/server/loopback_http_server.h>

#include <tests/platform/server/http_get.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::LoopbackHttpServer;
using testing_support::httpGet;

namespace {

LoopbackHttpServer::Handler answerWith(QByteArray text)
{
    return [text](const QHttpServerRequest&, const QString& subPath, QHttpServerResponder&& responder) {
        responder.write(text + "|" + subPath.toUtf8(), "text/plain");
    };
}

} // namespace

TEST(LoopbackHttpServer, RoutesByLongestPrefixAndAnswers404ElseWhere)
{
    LoopbackHttpServer server;
    ASSERT_NE(server.addRoute(u"/video/"_s, answerWith("video")), 0u);
    ASSERT_NE(server.addRoute(u"/video/thumbs/"_s, answerWith("thumbs")), 0u);
    EXPECT_EQ(server.addRoute(u"/video/"_s, answerWith("again")), 0u);
    EXPECT_EQ(server.addRoute(u"no-slash"_s, answerWith("bad")), 0u);
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.baseUrl().host(), u"127.0.0.1"_s);

    QNetworkAccessManager network;
    const QUrl base = server.baseUrl();
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/video/a%2Fb"_s))).body, "video|a%2Fb");
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/video/thumbs/1.jpg"_s))).body, "thumbs|1.jpg");
    EXPECT_EQ(httpGet(network, base.resolved(QUrl(u"/other"_s))).status, 404);
}

TEST(LoopbackHttpServer, StopsListeningAndKeepsItsPortAcrossRestarts)
{
    QTemporaryDir dir;
    const QString portFile = QDir(dir.path()).filePath(u"server.port"_s);
    LoopbackHttpServer server(portFile);
    const auto route = server.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QUrl address = server.baseUrl().resolved(QUrl(u"/ping/x"_s));
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, address).status, 200);

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(httpGet(network, address).status, 0); // connection refused

    // A new server over the same port file comes back on the same port, so addresses handed out
    // earlier still work; routes survive.
    LoopbackHttpServer again(portFile);
    again.addRoute(u"/ping/"_s, answerWith("pong"));
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.port(), port);
    EXPECT_EQ(httpGet(network, address).body, "pong|x");
    again.stop();

    // When that port is taken, another free one is chosen and remembered.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    server.removeRoute(route);
    ASSERT_TRUE(server.start());
    EXPECT_NE(server.port(), port);
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/ping/x"_s))).status, 404);
}

TEST(LoopbackHttpServer, ARequestLargerThanTheLimitIsRefusedAndItsConnectionClosed)
{
    LoopbackHttpServer server;
    int handled = 0;
    server.addRoute(u"/upload/"_s, [&handled](const QHttpServerRequest& request, const QString&,
                                               QHttpServerResponder&& responder) {
        ++handled;
        responder.write(QByteArray::number(request.body().size()), "text/plain");
    });
    server.setMaxRequestBytes(64 * 1024);
    ASSERT_TRUE(server.start());

    // A request within the limit is answered.
    QTcpSocket small;
    small.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(testing_support::waitUntil([&] { return small.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray body(16 * 1024, 'x');
    small.write("PUT /upload/a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body);
    QByteArray answer;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        answer += small.readAll();
        return answer.endsWith("16384");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200"));
    EXPECT_EQ(handled, 1);

    // One that claims a huge body and keeps sending is cut off: nothing keeps growing.
    QTcpSocket huge;
    huge.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(testing_support::waitUntil([&] { return huge.state() == QAbstractSocket::ConnectedState; }));
    huge.write("PUT /upload/b HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\n");
    const QByteArray chunk(16 * 1024, 'y');
    bool closed = testing_support::waitUntil([&] {
        if (huge.state() == QAbstractSocket::ConnectedState && huge.bytesToWrite() < 4 * chunk.size()) {
            huge.write(chunk);
        }
        return huge.state() == QAbstractSocket::UnconnectedState;
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(handled, 1);

    // A header that never ends counts as well.
    QTcpSocket endless;
    endless.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(testing_support::waitUntil([&] { return endless.state() == QAbstractSocket::ConnectedState; }));
    endless.write("GET /upload/c HTTP/1.1\r\nX-Filler: ");
    closed = testing_support::waitUntil([&] {
        if (endless.state() == QAbstractSocket::ConnectedState && endless.bytesToWrite() < 4 * chunk.size()) {
            endless.write(chunk);
        }
        return endless.state() == QAbstractSocket::UnconnectedState;
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(handled, 1);

    // The server goes on answering.
    QNetworkAccessManager network;
    EXPECT_EQ(httpGet(network, server.baseUrl().resolved(QUrl(u"/upload/d"_s))).body, "0");
    EXPECT_EQ(handled, 2);
}
