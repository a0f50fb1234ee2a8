/*
 * Sends PUT requests from UploadHttpClient over real loopback sockets to a small scripted server
 * and compares what both sides saw. A test queues answers, sends with putAndWait, then looks at
 * the result, the recorded requests and the number of accepted connections, which tells reuse from
 * reconnecting. The server lives on the test's own thread and works from socket signals, so it
 * advances while that thread's event loop runs.
 */
#include <app/services/upload_http_client.h>

#include <tests/app/services/upload_test_support.h>
#include <tests/support/test_support.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A server on 127.0.0.1 that reads each request whole (head and Content-Length body) and answers
// it with the next scripted bytes (empty bytes: no answer); an answer may close the connection
// after it is written.
class ScriptedHttpServer {
public:
    // Tests fill this by position, as in {bytes, true}, so the order of the fields matters.
    struct Answer {
        QByteArray bytes;
        bool closeAfter = false;
        bool beforeBody = false; // answer as soon as the head is in, then read and drop the rest
    };
    // The head stops before the blank line, so its last header has no line end. The body stays
    // empty for an answer sent before the body.
    struct Request {
        QByteArray head;
        QByteArray body;
    };

    ScriptedHttpServer()
    {
        // Port 0 lets the system pick a free port, which url() then reads back.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                // Each connection has its own buffer, because a request may arrive over many
                // readyRead signals. The handler holds it for as long as it stays connected to the
                // socket.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    // The rest of an early-answered body is still read, so the sender isn't
                    // stalled, but never parsed as a new request. Such a connection therefore
                    // serves no further request.
                    if (socket->property("dropping").toBool()) {
                        socket->readAll();
                        return;
                    }
                    *buffer += socket->readAll();
                    serve(socket, *buffer);
                });
            }
        });
    }

    QUrl url(const QString& path = u"/up/one?token=a%2Fb"_s) const
    {
        // The path goes in last: its "%2F" would look like the place marker %2 to a later arg()
        // call.
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }

    // Used from the front, one for each request. Once empty, further requests get a plain 308.
    std::vector<Answer> answers;
    std::vector<Request> requests;
    int connections = 0;

private:
    // Handles as many complete requests as the buffer holds and leaves a partial one for the next
    // call, which starts again from the head.
    void serve(QTcpSocket* socket, QByteArray& buffer)
    {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = buffer.first(end);
            qint64 length = 0;
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // The header name with its colon is 15 characters long. Splitting at '\n'
                    // leaves a '\r' on the line, which trimmed() removes: "Content-Length: 3\r"
                    // gives 3. Without the header the length stays 0.
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // A copy, since the entry is erased before its bytes are written. It is only looked at
            // here; taking it now would use up an answer on every partial read of a long body.
            const Answer answer = answers.empty() ? Answer{"HTTP/1.1 308 Resume\r\nContent-Length: 0\r\n\r\n"}
                                                  : answers.front();
            if (answer.beforeBody) {
                answers.erase(answers.begin());
                requests.push_back({head, {}});
                buffer.clear();
                socket->write(answer.bytes);
                socket->setProperty("dropping", true);
                return;
            }
            // The 4 is the blank line "\r\n\r\n": a head of 100 bytes with a body of 3 is complete
            // at 107.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            if (!answers.empty()) {
                answers.erase(answers.begin());
            }
            requests.push_back({head, buffer.mid(end + 4, length)});
            // Bytes past this request stay in the buffer as the start of the next one.
            buffer.remove(0, end + 4 + length);
            socket->write(answer.bytes);
            if (answer.closeAfter) {
                // Qt sends the bytes still waiting to be written before it closes the socket.
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
};

using upload_testing::headerOf;
using upload_testing::putAndWait;

TEST(UploadHttpClientTest, SendsTheWholeBodyWithItsHeadersAndKeepsTheConnection)
{
    ScriptedHttpServer server;
    // The lower-case "range" is looked up as "Range" below, so the case of header names must not
    // matter. The client also has to read off "hello", or it would stand in front of the second
    // answer on the same connection.
    server.answers = {{"HTTP/1.1 308 Resume\r\nrange: bytes=0-2999999\r\nContent-Length: 5\r\n\r\nhello"},
                      {"HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"}};
    UploadHttpClient client;
    QByteArray body(3'000'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Changing bytes reveal a shifted body, which a constant fill would hide. Values wrap at
        // 256: index 37 gives 259, stored as 3.
        body[i] = static_cast<char>(i * 7);
    }

    const auto first = putAndWait(client, server.url(), body, {{"Content-Range", "bytes 0-2999999/3000001"}});
    const auto second = putAndWait(client, server.url(), "x", {{"Content-Range", "bytes 3000000-3000000/3000001"}});

    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 308);
    EXPECT_EQ(headerOf(*first, "Range"), "bytes=0-2999999");
    EXPECT_EQ(second->status, 201);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(server.requests[0].head.startsWith("PUT /up/one?token=a%2Fb HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[0].head.contains("\r\nContent-Range: bytes 0-2999999/3000001"));
    EXPECT_TRUE(server.requests[0].head.contains("\r\nHost: 127.0.0.1:"));
    EXPECT_EQ(server.requests[0].body, body);
    EXPECT_EQ(server.requests[1].body, "x");
    EXPECT_EQ(server.connections, 1);
}

// Every way an answer may end its body, and an answer that comes before the body is sent.
TEST(UploadHttpClientTest, ReadsEveryFormOfAnswerBody)
{
    struct Case {
        const char* name;
        ScriptedHttpServer::Answer answer;
        int status;
        // 1 where the message itself marks its end and the connection stays usable, 2 where the
        // first request leaves it unusable.
        int connectionsForTwo; // connections used by two requests in a row
    };
    // The chunked row carries a chunk extension and a trailer, and both must be consumed for the
    // second request to work on the same connection. The 204 row has no length header, yet must
    // end at its head instead of waiting for a close.
    const Case cases[] = {
        {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"}, 200, 1},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nTrailer: t\r\n\r\n"}, 200, 1},
        {"until close", {"HTTP/1.1 200 OK\r\n\r\nabc", true}, 200, 2},
        {"connection close", {"HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true}, 404, 2},
        {"interim first", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 308 Resume\r\nContent-Length: 0\r\n\r\n"}, 308, 1},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, 204, 1},
        {"before the body", {"HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n", false, true}, 413, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedHttpServer server;
        server.answers = {test.answer, test.answer};
        UploadHttpClient client;
        // An early answer needs a body big enough to be still on its way when the head is
        // answered; 10 bytes could arrive together with the head.
        const QByteArray body(test.answer.beforeBody ? 4'000'000 : 10, 'b');

        const auto first = putAndWait(client, server.url(), body);
        const auto second = putAndWait(client, server.url(), body);

        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->status, test.status) << qPrintable(first->error);
        EXPECT_EQ(second->status, test.status) << qPrintable(second->error);
        EXPECT_EQ(server.connections, test.connectionsForTwo);
    }
}

TEST(UploadHttpClientTest, AKeptConnectionTheServerClosedIsReplacedOnce)
{
    ScriptedHttpServer server;
    // The first answer keeps the connection by its header, but the server closes it anyway.
    server.answers = {{"HTTP/1.1 308 Resume\r\nContent-Length: 0\r\n\r\n", true},
                      {"HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"}};
    UploadHttpClient client;

    const auto first = putAndWait(client, server.url(), "one");
    // Gives the server's close time to reach the client before the second request starts.
    testing_support::runUntilIdle();
    const auto second = putAndWait(client, server.url(), "two");

    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->status, 201) << qPrintable(second->error);
    EXPECT_EQ(server.connections, 2);
    // Exactly two requests: replacing the connection must not send "one" again or "two" twice.
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].body, "two");
}

TEST(UploadHttpClientTest, FailuresCarryTheReasonAndNoStatus)
{
    struct Case {
        const char* name;
        // A function, because the server's port is known only once the row's own server is
        // listening.
        std::function<QUrl(ScriptedHttpServer&)> url;
        QByteArray answer;
    };
    const Case cases[] = {
        {"refused", [](ScriptedHttpServer&) {
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             const quint16 port = closed.serverPort();
             // Listening and closing again yields a port that was just free, so connecting to it
             // is refused.
             closed.close();
             return QUrl(u"http://127.0.0.1:%1/up"_s.arg(port));
         }, {}},
        {"unknown scheme", [](ScriptedHttpServer&) { return QUrl(u"ftp://127.0.0.1/up"_s); }, {}},
        {"not http", [](ScriptedHttpServer& server) { return server.url(); }, "SSH-2.0-x\r\n\r\n"},
        {"closed mid-answer", [](ScriptedHttpServer& server) { return server.url(); }, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedHttpServer server;
        // Every answer is followed by a close. In the last row that cuts the body at 3 of 9
        // promised bytes, so the 200 already received must not be reported as a status.
        server.answers = {{test.answer, true}};
        UploadHttpClient client;

        const auto result = putAndWait(client, test.url(server), "body");

        ASSERT_TRUE(result);
        EXPECT_FALSE(result->status.has_value());
        EXPECT_FALSE(result->error.isEmpty());
    }
}

TEST(UploadHttpClientTest, AnAbortedRequestNeverCallsBack)
{
    ScriptedHttpServer server;
    // An empty answer uses up the request without a reply, which keeps the client waiting until it
    // is aborted.
    server.answers = {{""}};
    UploadHttpClient client;
    bool called = false;
    client.put(server.url(), {}, QByteArray(2'000'000, 'a'), [&called](const UploadHttpClient::Result&) { called = true; });
    // The server records a request only when its body is complete, so the abort comes after all
    // 2,000,000 bytes have arrived.
    testing_support::waitUntil([&] { return !server.requests.empty(); });
    client.abort();
    // A callback that was merely delayed would get its chance to run here.
    testing_support::runUntilIdle();

    EXPECT_FALSE(called);
    const auto next = putAndWait(client, server.url(), "b");
    ASSERT_TRUE(next);
    // The scripted answer is used up, so the 308 is the server's default and shows that the client
    // still works after an abort.
    EXPECT_EQ(next->status, 308);
}

} // namespace
