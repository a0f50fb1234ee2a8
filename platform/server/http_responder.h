#pragma once

#include <platform/server/http_request.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace platform {

class LoopbackHttpLink;

// The one answer to one request of the loopback server. Handlers may answer at once or keep it
// (it moves) and answer later, from any thread; once the request's connection is gone answering
// does nothing. A responder dropped without an answer answers 500.
//
// A HEAD request gets the head of what its GET would get. Answers carry Content-Length; the
// server adds "Connection: close" and closes when the client asked so, when a request body was
// left unread that is too large to skip, or after a refusal.
class HttpResponder {
public:
    // Where a streamed request body goes: into this file (created owner-only when missing) from
    // byte `offset` on, overwriting what is there.
    struct BodyTarget {
        QString filePath;
        qint64 offset = 0;
    };
    struct BodyResult {
        enum class Outcome {
            Received,    // every announced byte is in the file and forced to disk
            Interrupted, // the client went away or stalled; the connection is closed
            Failed,      // the file could not be opened or written; answer, the server then closes
        };
        Outcome outcome = Outcome::Interrupted;
        qint64 bytesWritten = 0; // from `offset`, also when not Received
        QString error;
    };
    // Receives the result and the responder that answers the request.
    using BodyCallback = std::function<void(const BodyResult& result, HttpResponder responder)>;

    // A callback waiting for a body, with the object whose lifetime bounds it. The callback runs
    // on the thread that owns the server (where `context` must live), and not once `context` is
    // gone (the request then gets 500).
    struct BodyWaiter {
        QPointer<QObject> context;
        BodyCallback callback;
    };

    HttpResponder() = default;
    HttpResponder(std::shared_ptr<LoopbackHttpLink> link, quint64 connectionId, quint64 exchangeId);
    HttpResponder(HttpResponder&& other) noexcept;
    HttpResponder& operator=(HttpResponder&& other) noexcept;
    HttpResponder(const HttpResponder&) = delete;
    HttpResponder& operator=(const HttpResponder&) = delete;
    ~HttpResponder();

    // False once it has answered (or handed itself on).
    bool isValid() const { return m_link != nullptr; }

    // Answers with a body held in memory (pages, small documents; files go through sendFile).
    // `headers` may carry Content-Type and others; the server sets Content-Length and
    // Connection itself and drops header fields that are malformed.
    void send(int status, QByteArray body = {}, HttpHeaders headers = {});
    // Answers with the file's bytes, read from disk piece by piece as the client takes them:
    // 200 with the whole file, 206 with Content-Range for a single satisfiable Range, 416 for one
    // past the end; Accept-Ranges always. Several ranges, or a Range with If-Range (no validators
    // are sent, so none can match), get the whole file. A file that cannot be opened answers 404
    // exactly like send(404), so that a missing file and a refused request look the same.
    void sendFile(QString filePath, HttpHeaders headers = {});
    // For routes that stream bodies: writes the request body into the target as it arrives, in
    // pieces, never holding it whole, then calls `callback` with the result and a responder on
    // the server owner's thread. A client waiting for "100 Continue" gets it now. Ends this
    // responder.
    void receiveBody(BodyTarget target, QObject* context, BodyCallback callback);

private:
    void release();

    std::shared_ptr<LoopbackHttpLink> m_link;
    quint64 m_connectionId = 0;
    quint64 m_exchangeId = 0;
};

} // namespace platform
