#pragma once

#include <platform/backend_error.h>

#include <QByteArray>

namespace remote::remote_error_answer {

// The failure a team server's answer stands for. The server answers a failure as
// {"code", "message", "details"} with the HTTP status that fits the code; the code is the hosted
// service's ("not-found", "permission-denied", "wrong-password", ...), the same the embedded
// backend throws, so that the app's texts apply unchanged. An answer without that body (a proxy's
// page, a cut-off body) gets the code its status stands for and a message naming the status.
platform::BackendError decode(int httpStatus, const QByteArray& body);

// The code that an HTTP status stands for when the answer does not name one.
QString codeOfStatus(int httpStatus);

} // namespace remote::remote_error_answer
