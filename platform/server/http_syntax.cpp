/*
 * Checks and compares small pieces of HTTP text for both request parsing and answer writing. The
 * functions keep no state and work on views of the caller's bytes, so a trimmed view lasts only as
 * long as the text it came from. Tokens, list elements and host names are all compared through
 * sameFieldName.
 */
#include "http_syntax.h"

#include <algorithm>

namespace platform::http_syntax {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static constexpr QByteArrayView kSymbols("!#$%&'*+-.^_`|~");
    return kSymbols.contains(c);
}

QByteArrayView trimmedOws(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

bool listHasToken(QByteArrayView list, QByteArrayView token)
{
    qsizetype start = 0;
    // The bound includes the size, so an empty list or a trailing comma yields one empty element.
    // In "keep-alive, close" the comma is at 10, the second element starts at 11, and trimming its
    // leading space leaves "close".
    while (start <= list.size()) {
        qsizetype end = list.indexOf(',', start);
        if (end < 0) {
            end = list.size();
        }
        if (sameFieldName(trimmedOws(list.sliced(start, end - start)), token)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isToken(QByteArrayView text)
{
    // Empty text needs its own test, because all_of is true for it.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isFieldValue(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes above ASCII are negative and would fail the lower bound
        // without this cast. An empty value passes.
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

bool sameFieldName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Keeps the status line complete for any code a handler chooses.
    default: return "Unknown";
    }
}

} // namespace platform::http_syntax
