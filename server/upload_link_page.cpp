/*
 * Holds a route on the server for as long as the object lives and answers each request under it.
 * An empty sub-path gets the address router, two fixed asset names get their resource, and what
 * remains is taken as a link's token. The token goes to a function that gives back a status and a
 * team name. That status alone picks the HTTP code and the template, so the two agree. Every
 * answer leaves through one helper, which adds the content type and the cache rule to the security
 * fields.
 */
#include "upload_link_page.h"

#include <platform/caller.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/log.h>
#include <platform/server/loopback_http_server.h>

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

namespace server {
namespace {

const QString kAssetsPath = u"assets/"_s;

// A resource of the page, read once per answer (they are a few kilobytes).
QByteArray resource(const QString& name)
{
    // A resource that cannot be opened gives an empty array; the caller then sends an empty body
    // under the status it had already chosen.
    QFile file(u":/upload_page/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a link without a form is answered with: the status goes on the response line, the two texts
// into the template's placeholders.
struct Unavailable {
    int status;
    QString title;
    QString message;
};

Unavailable unavailableFor(const QString& status)
{
    if (status == u"expired"_s) {
        return {410, u"This upload link has expired"_s,
                u"Upload links work for a limited time. Ask the coach who sent it for a new link."_s};
    }
    if (status == u"revoked"_s) {
        return {410, u"This upload link was turned off"_s,
                u"The team no longer takes film through it. Ask the coach who sent it for a new link."_s};
    }
    if (status == u"invalid"_s) {
        return {404, u"This upload link doesn't work"_s,
                u"Check that you opened the whole link, or ask the coach who sent it for a new one."_s};
    }
    // Also reached by the "unknown" that serve starts with and by an empty status. Callers test
    // for "active" first, since it would end here too.
    return {503, u"The upload page isn't available right now"_s, u"Try the link again in a few minutes."_s};
}

// Tests for "active" exactly as render does, so that code and page stay in step: "revoked" gives
// 410 with the page that says the link was turned off.
int statusOfPage(const QString& status)
{
    return status == u"active"_s ? 200 : unavailableFor(status).status;
}

// The fields are taken by value because each answer appends its own; the 405 answers pass a set
// that already holds Allow.
void answer(platform::HttpResponder& responder, int status, QByteArray body, const QByteArray& contentType,
            const QByteArray& cacheControl, platform::HttpHeaders headers = UploadLinkPage::securityHeaders())
{
    headers.append({"Content-Type", contentType});
    headers.append({"Cache-Control", cacheControl});
    responder.send(status, std::move(body), std::move(headers));
}

void answerPage(platform::HttpResponder& responder, const QString& status, const QString& teamName, qint64 chunkBytes)
{
    answer(responder, statusOfPage(status), UploadLinkPage::render(status, teamName, chunkBytes),
           "text/html; charset=utf-8", "no-store");
}

} // namespace

UploadLinkPage::UploadLinkPage(Options options, platform::LoopbackHttpServer& server, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_server(server)
{
    platform::HttpRouteOptions routeOptions;
    // Pages and assets are only read: a body is never wanted.
    routeOptions.maxBodyBytes = 1;
    m_route = m_server.addRoute(
        QString::fromLatin1(kRoutePrefix),
        [this](const platform::HttpRequest& request, const QString& subPath, platform::HttpResponder responder) {
            // The coroutine takes its arguments by value, so they outlast this handler while it
            // waits. Dropping the task does not cancel it: QCoro lets it run to its end.
            QCoro::Task<void> serving = serve(request, subPath, std::move(responder));
            Q_UNUSED(serving)
        },
        routeOptions);
}

UploadLinkPage::~UploadLinkPage()
{
    // The route's handler holds this object's address, so the route must not outlive it.
    m_server.removeRoute(m_route);
}

platform::HttpHeaders UploadLinkPage::securityHeaders()
{
    return {{"Content-Security-Policy", kContentSecurityPolicy},
            {"X-Frame-Options", "DENY"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cross-Origin-Resource-Policy", "same-origin"}};
}

QByteArray UploadLinkPage::render(const QString& status, const QString& teamName, qint64 chunkBytes)
{
    // A name that is empty or only spaces would leave a gap in the page's sentences.
    const QString team = teamName.trimmed().isEmpty() ? u"the team"_s : teamName.trimmed();
    QString page;
    if (status == u"active"_s) {
        page = QString::fromUtf8(resource(u"upload_page.html"_s));
        // Written as plain digits for the script: the default of 8 MiB becomes 8388608.
        page.replace(u"{{chunkBytes}}"_s, QString::number(chunkBytes));
    } else {
        const Unavailable unavailable = unavailableFor(status);
        page = QString::fromUtf8(resource(u"upload_link_unavailable.html"_s));
        page.replace(u"{{title}}"_s, unavailable.title.toHtmlEscaped());
        page.replace(u"{{message}}"_s, unavailable.message.toHtmlEscaped());
    }
    // Last, so that nothing in the name is taken for a placeholder.
    page.replace(u"{{teamName}}"_s, team.toHtmlEscaped());
    return page.toUtf8();
}

void UploadLinkPage::serveAddressRouter(const platform::HttpRequest& request, const QString& path,
                                        platform::HttpResponder responder) const
{
    // Checked here as well as in serve, because this method can be called directly for addresses
    // outside the route.
    if (request.method() != "GET" && request.method() != "HEAD") {
        platform::HttpHeaders headers = securityHeaders();
        headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")});
        answer(responder, 405, "Only read here.\n", "text/plain; charset=utf-8", "no-store", headers);
        return;
    }
    if (path != u"/"_s) {
        answer(responder, 404, "Nothing is here.\n", "text/plain; charset=utf-8", "no-store");
        return;
    }
    // The same page serves every link: a browser keeps the part after "#" to itself, so the token
    // is not in this request.
    answer(responder, 200, resource(u"upload_link_router.html"_s), "text/html; charset=utf-8", "no-cache");
}

QCoro::Task<void> UploadLinkPage::serve(platform::HttpRequest request, QString subPath,
                                        platform::HttpResponder responder)
{
    if (request.method() != "GET" && request.method() != "HEAD") {
        platform::HttpHeaders headers = securityHeaders();
        headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")});
        answer(responder, 405, "The upload page is only read.\n", "text/plain; charset=utf-8", "no-store", headers);
        co_return;
    }
    if (subPath.isEmpty()) {
        serveAddressRouter(request, u"/"_s, std::move(responder));
        co_return;
    }
    // Tested before the token, so that a path under "assets/" is never looked up as a link.
    if (subPath.startsWith(kAssetsPath)) {
        const QString name = subPath.sliced(kAssetsPath.size());
        if (name == u"upload_page.js"_s) {
            answer(responder, 200, resource(name), "text/javascript; charset=utf-8", "no-cache");
        } else if (name == u"upload_page.css"_s) {
            answer(responder, 200, resource(name), "text/css; charset=utf-8", "no-cache");
        } else {
            answer(responder, 404, "No such file.\n", "text/plain; charset=utf-8", "no-cache");
        }
        co_return;
    }
    const QString token = QUrl::fromPercentEncoding(subPath.toUtf8());
    // Copied before the wait: after it, the coroutine reads only its own locals and parameters,
    // not this object.
    const qint64 chunkBytes = m_options.chunkBytes;
    // Stays as it is when the call below throws, which leads to the 503 page.
    QString status = u"unknown"_s;
    QString teamName;
    QVariantMap asked{{u"token"_s, token}};
    try {
        // Asked as nobody: the visitor has no session here, only the token.
        const QVariantMap resolved = co_await m_options.dispatcher->invoke(
            u"resolveTeamUploadLink"_s, std::move(asked), platform::Caller::nobody(), m_options.functionTimeout);
        status = resolved.value(u"status"_s).toString();
        teamName = resolved.value(u"teamName"_s).toString();
    } catch (const std::exception& error) {
        platform::logLine(u"[UploadLinkPage] An upload link could not be resolved: %1"_s.arg(QString::fromUtf8(error.what())));
    }
    answerPage(responder, status, teamName, chunkBytes);
}

} // namespace server
