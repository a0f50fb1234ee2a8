#pragma once

#include <platform/server/http_request.h>

#include <QByteArray>
#include <QString>

namespace platform {

// What a responder hands to the server thread: a status with a body in memory, or a file to
// stream (the server then picks 200, 206, 416 or 404 itself).
struct LoopbackHttpAnswer {
    int status = 500;
    HttpHeaders headers;
    QByteArray body;
    QString filePath; // set for a file answer
};

} // namespace platform
