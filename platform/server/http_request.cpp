/*
 * Turns the raw bytes of a request head into an HttpRequest and answers questions about it
 * afterwards. While a head is still incomplete, canStartRequest judges its first bytes; parseHead
 * then splits the whole head into lines, checks the request line, goes through the fields in
 * order, and gives back either a filled request or a status. The Host helpers work on their
 * arguments alone and need no parsed request.
 */
#include "http_request.h"

#include "http_syntax.h"

#include <algorithm>

namespace platform {
namespace {

using http_syntax::isFieldValue;
using http_syntax::isToken;
using http_syntax::isTokenChar;
using http_syntax::listHasToken;
using http_syntax::sameFieldName;
using http_syntax::trimmedOws;

constexpr qsizetype kMaxMethodBytes = 32;
// Up to 18 digits always fits in a qint64.
constexpr qsizetype kMaxLengthDigits = 18;

// "/path?query" with visible ASCII only and no fragment: what clients send to an origin server.
bool isOriginForm(QByteArrayView target)
{
    // Bytes above ASCII fail one of the two bounds, whether char is signed or not.
    return target.startsWith('/') && std::all_of(target.begin(), target.end(), [](char c) {
               return c > 0x20 && c < 0x7f && c != '#';
           });
}

bool isDigits(QByteArrayView text)
{
    // Empty text does not count as digits, so an empty Content-Length or port is turned down.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool HttpRequest::canStartRequest(QByteArrayView start)
{
    // CR and LF are skipped one at a time because the bytes so far may stop in the middle of a
    // pair; parseHead skips whole pairs.
    while (!start.isEmpty() && (start.front() == '\r' || start.front() == '\n')) {
        start = start.sliced(1);
    }
    const qsizetype space = start.indexOf(' ');
    const QByteArrayView method = space < 0 ? start : start.first(space);
    // With no space yet, all the bytes count as the beginning of a method. An empty start passes
    // as well, since more may follow.
    if (method.size() > kMaxMethodBytes || !std::all_of(method.begin(), method.end(), isTokenChar)) {
        return false;
    }
    if (space < 0) {
        return true;
    }
    // "GET " and "GET /" may still grow into a request line; "GET x" cannot, nor can a line that
    // begins with a space.
    return space > 0 && (start.size() == space + 1 || start.at(space + 1) == '/');
}

std::optional<HttpRequest> HttpRequest::parseHead(QByteArrayView head, int* errorStatus)
{
    auto refused = [errorStatus](int status) -> std::optional<HttpRequest> {
        if (errorStatus != nullptr) {
            *errorStatus = status;
        }
        return std::nullopt;
    };
    // Empty lines before the request line are allowed (and ignored).
    while (head.startsWith("\r\n")) {
        head = head.sliced(2);
    }
    QList<QByteArrayView> lines;
    // Runs at least once, so an empty head yields one empty line, which then fails as a request
    // line. For "GET / HTTP/1.1", CRLF, "Host: a" the first end is 14, the next start 16 and the
    // last end 23; start becomes 25, past the size, and the loop stops.
    for (qsizetype start = 0; start <= head.size();) {
        qsizetype end = head.indexOf("\r\n", start);
        if (end < 0) {
            end = head.size();
        }
        const QByteArrayView line = head.sliced(start, end - start);
        // A lone CR or LF would let two readers of this head disagree about where lines end.
        if (line.contains('\r') || line.contains('\n')) {
            return refused(400);
        }
        lines.append(line);
        start = end + 2;
    }

    HttpRequest request;
    const QByteArrayView requestLine = lines.value(0);
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    // The line must hold exactly two spaces, so the three parts can be cut in one way only.
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0) {
        return refused(400);
    }
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    if (!isToken(method) || method.size() > kMaxMethodBytes || !isOriginForm(target)) {
        return refused(400);
    }
    // The size is tested first because the fixed positions after it rely on it. "HTTP/1.10" has
    // nine bytes and gets 400 here, while the well-formed "HTTP/2.0" goes on to get 505.
    if (version.size() != 8 || !version.startsWith("HTTP/") || version.at(6) != '.'
        || !isDigits(version.sliced(5, 1)) || !isDigits(version.sliced(7, 1))) {
        return refused(400);
    }
    if (version.at(5) != '1') {
        return refused(505);
    }
    request.m_method = method.toByteArray();
    request.m_target = target.toByteArray();
    // A minor version other than 0 is handled as 1.1.
    request.m_version = version.at(7) == '0' ? Version::Http10 : Version::Http11;
    const qsizetype question = target.indexOf('?');
    request.m_path = QString::fromLatin1(question < 0 ? target : target.first(question));
    if (question >= 0) {
        request.m_query = QUrlQuery(QString::fromLatin1(target.sliced(question + 1)));
    }

    int hosts = 0;
    int lengths = 0;
    bool transferEncoding = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A name must be a token directly followed by the colon; folded lines are not accepted.
        if (colon <= 0 || !isToken(line.first(colon))) {
            return refused(400);
        }
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmedOws(line.sliced(colon + 1));
        if (!isFieldValue(value)) {
            return refused(400);
        }
        if (sameFieldName(name, "Host")) {
            ++hosts;
        } else if (sameFieldName(name, "Content-Length")) {
            // Two lengths, even equal ones, or a list: readers could frame the body differently.
            if (++lengths > 1 || !isDigits(value) || value.size() > kMaxLengthDigits) {
                return refused(400);
            }
            // At most 18 digits reach this point, so the conversion cannot overflow.
            request.m_contentLength = value.toLongLong();
        } else if (sameFieldName(name, "Transfer-Encoding")) {
            // Just noted for now: the status to refuse with depends on whether a Content-Length
            // appears, and that may come in a later line.
            transferEncoding = true;
        }
        request.m_headers.append({name.toByteArray(), value.toByteArray()});
    }
    if (hosts != 1) {
        return refused(400);
    }
    if (transferEncoding) {
        // With a length as well the framing is ambiguous; alone, the client may retry with one.
        return refused(lengths > 0 ? 400 : 411);
    }
    return request;
}

bool HttpRequest::isOwnHost(QByteArrayView host, quint16 port)
{
    // The last colon is the one before the port, as "[::1]:8080" has others inside its brackets. A
    // bare "[::1]" ends in a bracket and so has no port.
    const qsizetype colon = host.lastIndexOf(':');
    if (colon < 0 || host.endsWith(']')) {
        return false; // no port: port 80, never this server's
    }
    const QByteArrayView name = host.first(colon);
    const QByteArrayView portText = host.sliced(colon + 1);
    // Five digits cannot overflow toUInt, and a number above 65535 equals no quint16.
    if (!isDigits(portText) || portText.size() > 5 || portText.toUInt() != port) {
        return false;
    }
    return name == "127.0.0.1" || sameFieldName(name, "localhost") || name == "[::1]";
}

bool HttpRequest::namesHost(QByteArrayView host, QByteArrayView name, quint16 port, quint16 defaultPort)
{
    if (host.size() == name.size()) {
        return port == defaultPort && sameFieldName(host, name);
    }
    // Something must follow the colon. With the 11 bytes of "example.com" as name, "example.com:"
    // has 12 and fails, while "example.com:8443" has 16 and goes on to the port check.
    if (host.size() <= name.size() + 1 || host[name.size()] != ':' || !sameFieldName(host.first(name.size()), name)) {
        return false;
    }
    const QByteArrayView portText = host.sliced(name.size() + 1);
    return isDigits(portText) && portText.size() <= 5 && portText.toUInt() == port;
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // The first field of that name wins. An empty result can also mean a field sent with an empty
    // value; hasHeader tells the two apart.
    for (const auto& [fieldName, value] : m_headers) {
        if (sameFieldName(fieldName, name)) {
            return value;
        }
    }
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [name](const auto& field) { return sameFieldName(field.first, name); });
}

bool HttpRequest::keepsAlive() const
{
    // Looks for "close" among the list's elements, so "keep-alive, close" ends the connection too.
    // A missing field gives an empty list, which names nothing.
    return m_version == Version::Http11 && !listHasToken(header("Connection"), "close");
}

bool HttpRequest::expectsContinue() const
{
    return m_version == Version::Http11 && sameFieldName(header("Expect"), "100-continue");
}

} // namespace platform
