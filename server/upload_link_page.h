#pragma once

#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {
class FunctionDispatcher;
class LoopbackHttpServer;
} // namespace platform

namespace server {

// The page a team's upload link opens in a web browser: "<public address>/upload/<token>".
// People outside the team name themselves, pick a film and send it to the team; the film then
// waits among the team's pending link uploads for a coach to file it.
//
// Upload links as the app hands them out, "<web application address>/#/upload/<token>", reach
// the server as "/" (or "/upload/" when the address names that folder): those answer a page whose
// script goes on to "/upload/<token>" (serveAddressRouter).
//
// GET "<token>" asks "resolveTeamUploadLink" and answers, for an active link, the page with its
// form and script; for an unknown (404), expired or revoked (410) link, a page of its own that
// says so, with no form and no script, so that it can ask for no upload address. The script
// ("assets/upload_page.js", beside "assets/upload_page.css"; all three are resources of this
// library) calls "createLinkUploadUrl" and sends the file in chunks of chunkBytes through the
// video service's resumable upload protocol on the same origin. It remembers each upload's
// address in the browser's localStorage under the token and the file's name, size and
// modification time; when the same file is chosen again it asks the server how many bytes it
// holds and goes on from there.
//
// Every answer of the route forbids framing, scripts, styles and connections from anywhere but
// this server, forms, and referrers (Content-Security-Policy, X-Frame-Options,
// X-Content-Type-Options, Referrer-Policy); pages are never cached (the address is the secret).
// Texts from the link's documents are escaped; the script sets every text as text.
class UploadLinkPage : public QObject {
    Q_OBJECT

public:
    static constexpr char kRoutePrefix[] = "/upload/";
    static constexpr char kContentSecurityPolicy[] =
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

    struct Options {
        platform::FunctionDispatcher* dispatcher = nullptr;
        // Bytes per request the script sends (the app's chunk size).
        qint64 chunkBytes = qint64(8) * 1024 * 1024;
        std::chrono::milliseconds functionTimeout{60'000};
    };

    UploadLinkPage(Options options, platform::LoopbackHttpServer& server, QObject* parent = nullptr);
    ~UploadLinkPage() override;

    // Answers a request for `path` outside the route: "/" gets the page that reads an upload
    // link's "#/upload/<token>" and goes on to its page; anything else 404.
    void serveAddressRouter(const platform::HttpRequest& request, const QString& path,
                            platform::HttpResponder responder) const;

    // The header fields every answer of the route carries.
    static platform::HttpHeaders securityHeaders();
    // The page for a link in `status` (as "resolveTeamUploadLink" answers it: "active", "expired",
    // "revoked", "invalid"; anything else: the server could not tell).
    static QByteArray render(const QString& status, const QString& teamName, qint64 chunkBytes);

private:
    QCoro::Task<void> serve(platform::HttpRequest request, QString subPath, platform::HttpResponder responder);

    Options m_options;
    platform::LoopbackHttpServer& m_server;
    quint64 m_route = 0;
};

} // namespace server
