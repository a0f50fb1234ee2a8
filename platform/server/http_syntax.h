#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The pieces of HTTP/1.1 message syntax the loopback server checks, in both directions.
namespace platform::http_syntax {

// A token: a method or a field name ("GET", "Content-Length").
bool isToken(QByteArrayView text);
bool isTokenChar(char c);
// A field value: visible characters, spaces, tabs and bytes above ASCII; no CR, LF or NUL.
bool isFieldValue(QByteArrayView text);
// The text without the spaces and tabs around it.
QByteArrayView trimmedOws(QByteArrayView text);
// Whether a comma-separated field value ("keep-alive, close") names `token`, in any case.
bool listHasToken(QByteArrayView list, QByteArrayView token);
// Field names compare without regard to case.
bool sameFieldName(QByteArrayView a, QByteArrayView b);
// "OK", "Not Found", …; "Unknown" for codes without a common phrase.
QByteArray reasonPhrase(int status);

} // namespace platform::http_syntax
