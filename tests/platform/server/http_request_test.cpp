/*
 * Exercises the parsing of HTTP request heads from plain byte arrays, with no socket involved.
 * parseHead turns a complete head into a request or a refusal status, canStartRequest judges a
 * beginning that may still be incomplete, and isOwnHost compares a Host value with a port. The
 * refusal tables matter as much as the accepted input, since they fix how strict the parser must
 * stay.
 */
#include <platform/server/http_request.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::HttpRequest;

TEST(HttpRequest, ParsesAWellFormedHead)
{
    // The head is passed without the blank line that would end it, and the empty line in front
    // must be skipped.
    const auto request = HttpRequest::parseHead("\r\nPUT /video/up/a%2Fb?token=x%3Dy&n=1 HTTP/1.1\r\n"
                                               "Host: 127.0.0.1:4000\r\n"
                                               "content-length:  12 \r\n"
                                               "X-Empty:\r\n"
                                               "Connection: keep-alive, Close\r\n"
                                               "Expect: 100-Continue");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method(), "PUT");
    // The path stays percent-encoded, so "%2F" inside a name cannot be mistaken for a separator.
    EXPECT_EQ(request->path(), u"/video/up/a%2Fb"_s);
    EXPECT_EQ(request->query().queryItemValue(u"token"_s, QUrl::FullyDecoded), u"x=y"_s);
    EXPECT_EQ(request->contentLength(), 12);
    // Field names match in any case, and the spaces around the value are trimmed.
    EXPECT_EQ(request->header("CONTENT-LENGTH"), "12");
    EXPECT_TRUE(request->hasHeader("x-empty"));
    EXPECT_EQ(request->header("X-Empty"), "");
    // "Close" counts in any case and within a list, and wins over "keep-alive" beside it.
    EXPECT_FALSE(request->keepsAlive());
    EXPECT_TRUE(request->expectsContinue());
    EXPECT_EQ(request->version(), HttpRequest::Version::Http11);

    // Without a Connection field, HTTP/1.0 does not keep the connection, and an absent
    // Content-Length reads as 0.
    const auto old = HttpRequest::parseHead("GET / HTTP/1.0\r\nHost: localhost:1");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->keepsAlive());
    EXPECT_EQ(old->contentLength(), 0);
}

TEST(HttpRequest, RefusesWhatCouldBeReadTwoWays)
{
    struct Case {
        const char* name;
        QByteArray head;
        int status;
    };
    // Rows that append this carry one valid Host, so their refusal comes from the named defect and
    // not from a missing Host, which also gives 400.
    const QByteArray host = "\r\nHost: 127.0.0.1:80";
    // Equal duplicate lengths are refused just like a list. Chunked coding alone gets 411, which
    // asks for a length, but together with a length the body has two conflicting framings and gets
    // 400.
    const Case cases[] = {
        {"garbage", "GARBAGE", 400},
        {"no target", "GET HTTP/1.1" + host, 400},
        {"extra word", "GET / HTTP/1.1 x" + host, 400},
        {"two spaces", "GET  / HTTP/1.1" + host, 400},
        {"absolute form", "GET http://evil/ HTTP/1.1" + host, 400},
        {"space in target", "GET /a b HTTP/1.1" + host, 400},
        {"control in target", "GET /a\x01 HTTP/1.1" + host, 400},
        {"not http", "GET / FTP/1.1" + host, 400},
        {"lower case version", "GET / http/1.1" + host, 400},
        {"version 2", "GET / HTTP/2.0" + host, 505},
        {"method with slash", "G/ET / HTTP/1.1" + host, 400},
        {"bare LF", "GET / HTTP/1.1\nHost: 127.0.0.1:80", 400},
        {"CR inside a field", "GET / HTTP/1.1" + host + "\r\nX: a\rb", 400},
        {"folded field", "GET / HTTP/1.1" + host + "\r\nX: a\r\n b", 400},
        {"space before colon", "GET / HTTP/1.1" + host + "\r\nX : a", 400},
        {"no colon", "GET / HTTP/1.1" + host + "\r\nX", 400},
        {"NUL in value", QByteArray("GET / HTTP/1.1") + host + QByteArray("\r\nX: a\0b", 9), 400},
        {"no host", "GET / HTTP/1.1", 400},
        {"two hosts", "GET / HTTP/1.1" + host + host, 400},
        {"two lengths", "POST / HTTP/1.1" + host + "\r\nContent-Length: 5\r\nContent-Length: 5", 400},
        {"length list", "POST / HTTP/1.1" + host + "\r\nContent-Length: 5, 5", 400},
        {"negative length", "POST / HTTP/1.1" + host + "\r\nContent-Length: -1", 400},
        {"signed length", "POST / HTTP/1.1" + host + "\r\nContent-Length: +5", 400},
        {"huge length", "POST / HTTP/1.1" + host + "\r\nContent-Length: 99999999999999999999", 400},
        {"chunked", "POST / HTTP/1.1" + host + "\r\nTransfer-Encoding: chunked", 411},
        {"chunked and length", "POST / HTTP/1.1" + host + "\r\nTransfer-Encoding: chunked\r\nContent-Length: 3", 400},
    };
    for (const Case& c : cases) {
        // Reset for each row: no row expects 0, so a refusal that leaves the status unset fails
        // the test.
        int status = 0;
        EXPECT_FALSE(HttpRequest::parseHead(c.head, &status)) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

// True means only that the bytes so far could still grow into a request; false means that no
// further bytes can help.
TEST(HttpRequest, GarbageIsRecognisedBeforeALineEnds)
{
    struct Case {
        QByteArray start;
        bool canStart;
    };
    // Empty input rules nothing out yet. "GET x" fails because a target must begin with a slash,
    // and forty letters without a space are too long for a method.
    const Case cases[] = {
        {"", true},
        {"GE", true},
        {"GET", true},
        {"GET ", true},
        {"GET /", true},
        {"\r\n\r\nPOST /x", true},
        {"GET x", false},
        {"\x16\x03\x01\x02\x00", false}, // a TLS handshake
        {" GET /", false},
        {"GET\r\n", false},
        {QByteArray(40, 'A'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpRequest::canStartRequest(c.start), c.canStart) << c.start.toHex().constData();
    }
}

// A web page whose DNS name resolves to the loopback address still sends that name in Host, so the
// name has to be checked and not just where the connection came from.
TEST(HttpRequest, OnlyLoopbackNamesWithTheOwnPortAreThisServer)
{
    struct Case {
        QByteArray host;
        bool own;
    };
    // The port is compared as a number made of digits only: "04711" equals 4711, but "+4711" is
    // refused.
    const Case cases[] = {
        {"127.0.0.1:4711", true},
        {"localhost:4711", true},
        {"LocalHost:4711", true},
        {"[::1]:4711", true},
        {"127.0.0.1:04711", true},
        {"127.0.0.1", false},        // port 80
        {"127.0.0.1:4712", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:47110", false},
        {"127.0.0.1:+4711", false},
        {"evil.example:4711", false}, // a rebound DNS name
        {"localhost.:4711", false},
        {"127.0.0.2:4711", false},
        {"[::1]", false},
        {"", false},
        {"127.0.0.1:4711@evil", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpRequest::isOwnHost(c.host, 4711), c.own) << c.host.constData();
    }
}
