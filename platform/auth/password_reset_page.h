#pragma once

#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/server/loopback_http_routes.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace platform {

class AuthService;
class LoopbackHttpServer;

// The action page of the embedded authentication service: the page a password-reset mail links
// to, served by the backend's loopback server at "/auth/action" (the hosted service's own action
// page, which this backend stands in for).
//
// GET with "mode=resetPassword" and the mail's "oobCode" checks the code and shows a form for the
// new password (or why the link cannot be used: already used, expired, not valid). The form POSTs
// the code with the new password and its confirmation; the page checks them by the sign-up
// screen's rules, then AuthService::confirmPasswordReset sets the password and uses the code up.
// A failed attempt shows the form again with the reason and changes nothing.
//
// Pages are plain HTML with inline styles and no scripts; they are never cached, never framed,
// send no referrer to other origins (the address holds the code) and may only post back to this
// server. A post that says it comes from another origin (Sec-Fetch-Site other than "same-origin"
// or "none", or an Origin other than this server's) is refused with 403 before anything is read
// or changed.
class PasswordResetPage : public QObject {
    Q_OBJECT
public:
    static constexpr char kPath[] = "/auth/action";
    // Form bodies beyond this are refused before the page sees them.
    static constexpr qint64 kMaxFormBytes = 8 * 1024;

    struct Options {
        // The route the page registers on the server (a path prefix ending in "/") and the page's
        // own path under it; other paths under the route answer 404.
        QString routePrefix = QStringLiteral("/auth/");
        QString path = QString::fromLatin1(kPath);
        // The https address clients reach the server by (the team server's public address): the
        // mail's links name it, and the page's posts may come from its origin too. Without it,
        // the server's own address.
        QUrl publicBase;
        // Asked before a post is read; when it answers false the post is refused with 429 and
        // nothing is read or changed (the team server's limit on attempts per client).
        std::function<bool(const HttpRequest&)> admitsPost;
        // Requests for other paths under the route (the team server's page takes the whole
        // server's "/"); without it they are answered 404 with the page that says the link
        // cannot be used.
        HttpHandler otherPaths;
    };

    // Serves the page on `server` for `auth` and points the reset mail's links at it. Both must
    // outlive the page; the route goes with the page.
    PasswordResetPage(AuthService& auth, LoopbackHttpServer& server, QObject* parent = nullptr);
    PasswordResetPage(AuthService& auth, LoopbackHttpServer& server, Options options, QObject* parent = nullptr);
    ~PasswordResetPage() override;

    // The address of the page on the server as it runs now (empty while it is stopped).
    QUrl actionUrl() const;

    // What a page shows.
    struct View {
        enum class Kind { form, done, unusable };
        Kind kind = Kind::form;
        QString email;      // form: whose password is reset
        QString code;       // form: carried back by the form
        QString title;      // unusable: the heading
        QString message;    // form: the reason the last attempt failed; unusable: what to do
        QString fieldError; // form: the rule the new password broke
        QString confirmError;
    };
    // The page's HTML for a view; every text in it is escaped. The form posts to `path`.
    static QByteArray render(const View& view, const QString& path = QString::fromLatin1(kPath));
    // The fields of an application/x-www-form-urlencoded body ("+" is a space, UTF-8 escapes).
    static QList<std::pair<QString, QString>> parseForm(const QByteArray& body);

private:
    QCoro::Task<void> serve(HttpRequest request, QString subPath, HttpResponder responder);
    // False for a post that says it was sent from another origin.
    bool isSameOriginPost(const HttpRequest& request) const;
    QCoro::Task<View> showForm(QString code);
    QCoro::Task<View> submit(QByteArray body);
    static void answer(HttpResponder& responder, int status, const QByteArray& html);

    Options m_options;
    QPointer<AuthService> m_auth;
    QPointer<LoopbackHttpServer> m_server;
    quint64 m_routeId = 0;
};

} // namespace platform
