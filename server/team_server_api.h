#pragma once

#include <platform/caller.h>
#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace platform {
class AccessTokenVerifier;
class BackendError;
class AuthService;
class SessionService;
class DocumentDatabase;
class FunctionDispatcher;
class LoopbackHttpServer;
} // namespace platform

namespace server {

class AuthRequestLimits;
class TeamAuthRoutes;

// The team server's protocol under "/v1/", JSON in and out (values tagged by kind,
// platform::document_json):
//   GET  /v1/config                 {"protocolVersion", "publicBase", "apiBase"}
//   GET  /v1/documents/<path>       a document snapshot (the path percent-encoded as one piece)
//   POST /v1/query                  {"query"} → {"documents": [snapshots]}
//   POST /v1/commit                 {"clientId", "writes"} → {"commitTime"}; a commit sent again
//                                   with the same client id (by the same caller) is applied once
//                                   and answers the first one's time (while its receipt is kept,
//                                   CommitReceiptPruner)
//   POST /v1/functions/<name>       {"data"} → {"result"}, the dispatcher's codes, its time-out
//   POST /v1/auth/…                 sign-up, sign-in, refresh, sign-out and the password-reset
//                                   mail (TeamAuthRoutes)
//   GET  /v1/listen                 upgraded to a WebSocket of live listeners: the access token
//                                   first, then listen/unlisten by id; snapshots carry the change
//                                   sequence and, after the first, only what changed; a client
//                                   that comes back resumes after each listener's last sequence
//                                   (TeamListenService, ListenSession, which hold the messages)
// A failure answers {"code", "message", "details"} with the HTTP status that fits the code
// (statusOf); a refused field is named in details.field.
//
// The caller is what the request's "Authorization: Bearer <token>" says once the verifier has
// checked it; without the field the caller is nobody (the rules decide), and a field that is not
// a bearer token, or a token the verifier refuses, answers 401. Nothing over the protocol reaches
// the backend's own rights.
class TeamServerApi : public QObject {
    Q_OBJECT

public:
    static constexpr int kProtocolVersion = 1;
    // Bodies of commits and queries (a commit holds up to 500 writes).
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    struct Options {
        std::shared_ptr<platform::DocumentDatabase> database;
        platform::FunctionDispatcher* dispatcher = nullptr;
        std::shared_ptr<platform::AccessTokenVerifier> tokens;
        // The accounts and sessions behind /v1/auth/; without them those routes answer
        // "unimplemented".
        std::shared_ptr<platform::AuthService> auth;
        std::shared_ptr<platform::SessionService> sessions;
        // The limits on the /v1/auth/ routes; none without it.
        std::shared_ptr<AuthRequestLimits> authLimits;
        // The address clients use ("https://teams.example.org").
        QUrl publicBase;
        std::chrono::milliseconds functionTimeout{60'000};
    };

    TeamServerApi(Options options, platform::LoopbackHttpServer& server, QObject* parent = nullptr);
    ~TeamServerApi() override;

    // The HTTP status of a hosted error code.
    static int statusOf(const QString& code);
    // Answers a failure as {"code", "message", "details"} with `status` (0: statusOf its code);
    // an internal failure is logged and answered without its words.
    static void sendFailure(platform::HttpResponder& responder, const platform::BackendError& error, int status = 0);
    // The caller a request's Authorization field names, as the verifier checks it (see above).
    static QCoro::Task<platform::Caller> verifiedCaller(platform::HttpRequest request,
                                                        std::shared_ptr<platform::AccessTokenVerifier> tokens);
    // The document where a commit with `clientId` by `uid` leaves its receipt.
    static QString receiptPath(const QString& uid, const QString& clientId);

private:
    QCoro::Task<void> serve(platform::HttpRequest request, QString subPath, platform::HttpResponder responder);
    QCoro::Task<QByteArray> answer(platform::HttpRequest request, QString subPath);

    Options m_options;
    std::unique_ptr<TeamAuthRoutes> m_auth;
    platform::LoopbackHttpServer& m_server;
    quint64 m_route = 0;
};

} // namespace server
