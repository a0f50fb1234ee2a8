/*
 * Serves the page behind a password-reset link, from the route handler down to the HTML. Each
 * request runs as a detached coroutine that picks a status and a view, and the view is turned into
 * HTML at the end. Showing the form and submitting it both go through the same code check, so a
 * dead link gives the same page either way. Since requests suspend while the authentication
 * service works, the page may be destroyed in between, and the coroutines watch for that through
 * guarded pointers. Expected refusals become views; other errors are logged and end the request.
 */
#include "password_reset_page.h"

#include <platform/auth/auth_service.h>
#include <platform/backend_error.h>
#include <platform/log.h>
#include <platform/server/loopback_http_server.h>

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The texts in newPasswordRule and in submit's "weak-password" branch spell this number out, so
// they must change with it.
constexpr int kResetMinPasswordLength = 6;

const QString kResetModeName = u"resetPassword"_s;
const QString kAskAgain = u"Ask for a new link on the Gridwright sign-in screen: choose \u201cForgot Password?\u201d."_s;

// The sign-up screen's rules for a new password and its confirmation.
QString newPasswordRule(const QString& password)
{
    if (password.isEmpty()) {
        return u"Please enter a password"_s;
    }
    // Counts code points rather than UTF-16 units: three emoji outside the basic plane are 6 units
    // in a QString but only 3 characters here, and are refused.
    if (password.toUcs4().size() < kResetMinPasswordLength) {
        return u"Password must be at least 6 characters"_s;
    }
    return {};
}

// Compares the two entries exactly, without trimming or case folding. As with newPasswordRule, an
// empty result means the rule is met.
QString confirmationRule(const QString& confirmation, const QString& password)
{
    if (confirmation.isEmpty()) {
        return u"Please confirm your password"_s;
    }
    if (confirmation != password) {
        return u"Passwords do not match"_s;
    }
    return {};
}

// Picks the wording for a code that isUnusableCode accepts. The last branch also serves requests
// that never had a usable code, such as a wrong mode, an empty "oobCode" or an unknown path, which
// serve and showForm report as "invalid-action-code".
PasswordResetPage::View unusableView(const QString& code)
{
    PasswordResetPage::View view;
    view.kind = PasswordResetPage::View::Kind::unusable;
    if (code == u"expired-action-code"_s) {
        view.title = u"This link has expired"_s;
        view.message = u"Password reset links work for a limited time. "_s + kAskAgain;
    } else if (code == u"user-disabled"_s) {
        view.title = u"This account has been disabled"_s;
        view.message = u"The password of a disabled account can't be reset."_s;
    } else if (code == u"user-not-found"_s) {
        view.title = u"This link can't be used"_s;
        view.message = u"The account this link was sent for no longer exists."_s;
    } else {
        view.title = u"This link can't be used"_s;
        view.message = u"It has already been used, or it isn't a complete password reset link. "_s + kAskAgain;
    }
    return view;
}

// A page that only tells why nothing was done.
PasswordResetPage::View noticeView(const QString& title, const QString& message)
{
    PasswordResetPage::View view;
    // The unusable kind is borrowed because render then shows just a heading and a paragraph, with
    // no form to send again.
    view.kind = PasswordResetPage::View::Kind::unusable;
    view.title = title;
    view.message = message;
    return view;
}

PasswordResetPage::View refusedOriginView()
{
    return noticeView(u"This request was refused"_s,
                      u"A new password can only be sent from this page itself. Open the link in the mail again."_s);
}

PasswordResetPage::View tooManyAttemptsView()
{
    return noticeView(u"Too many attempts"_s, u"Wait a minute, then open the link in the mail again."_s);
}

// Separates a link that is finished for good from a failure that may pass. showForm rethrows the
// codes not listed here, while submit shows the form again for them. A code added here without its
// own branch in unusableView gets the "already been used" text.
bool isUnusableCode(const QString& code)
{
    return code == u"invalid-action-code"_s || code == u"expired-action-code"_s || code == u"user-disabled"_s
           || code == u"user-not-found"_s;
}

// Replaces <, >, & and the double quote, but not the single quote, so render must keep its
// attribute values in double quotes.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Has to stay inline and self-contained: the Content-Security-Policy set in answer allows inline
// styles and nothing else to load, so a web font or an image address here would be blocked. The
// class names invalid, rule, banner and done are the ones render writes.
const char* const kPageStyle = R"(
body{margin:0;background:#212121;color:#fff;font-family:Roboto,"Helvetica Neue",Arial,sans-serif;}
main{box-sizing:border-box;max-width:480px;margin:0 auto;padding:48px 24px;}
h1{font-size:28px;margin:0 0 12px;}
p{color:#bdbdbd;font-size:16px;line-height:1.5;margin:0 0 24px;}
label{display:block;color:#bdbdbd;font-size:14px;margin:0 0 6px;}
input[type=password]{box-sizing:border-box;width:100%;height:52px;padding:0 14px;border:2px solid transparent;
border-radius:8px;background:#424242;color:#fff;font-size:16px;outline:none;}
input[type=password]:focus{border-color:#2196f3;}
input.invalid{border-color:#ef5350;}
input.invalid:focus{border-color:#ef5350;box-shadow:0 0 0 3px rgba(239,83,80,.35);}
.rule{min-height:18px;color:#ef5350;font-size:13px;margin:4px 0 14px;}
.banner{border:1px solid #ef5350;background:rgba(244,67,54,.1);color:#ef5350;border-radius:8px;padding:12px 14px;
margin:0 0 20px;}
.done{border:1px solid #66bb6a;background:rgba(76,175,80,.1);color:#66bb6a;border-radius:12px;padding:14px 16px;
margin:0 0 20px;}
button{width:100%;height:50px;border:0;border-radius:8px;background:#2196f3;color:#fff;font-size:16px;font-weight:bold;
cursor:pointer;}
button:focus-visible{outline:3px solid #fff;outline-offset:2px;}
)";

} // namespace

PasswordResetPage::PasswordResetPage(AuthService& auth, LoopbackHttpServer& server, QObject* parent)
    : PasswordResetPage(auth, server, Options(), parent)
{
}

PasswordResetPage::PasswordResetPage(AuthService& auth, LoopbackHttpServer& server, Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_auth(&auth), m_server(&server)
{
    HttpRouteOptions routeOptions;
    routeOptions.maxBodyBytes = kMaxFormBytes;
    m_routeId = server.addRoute(
        m_options.routePrefix,
        [this](const HttpRequest& request, const QString& subPath, HttpResponder responder) {
            // The task is dropped on purpose: a QCoro coroutine starts at once and keeps running
            // after its Task object is gone. That is why serve takes its arguments by value, as
            // the references given to this handler need not last until the coroutine resumes.
            QCoro::Task<void> serving = serve(request, subPath, std::move(responder));
            Q_UNUSED(serving)
        },
        routeOptions);
    // The address is worked out once, here. Without a publicBase the server must already be
    // running, or an empty address is handed over.
    auth.setActionUrl(actionUrl());
}

PasswordResetPage::~PasswordResetPage()
{
    // The handler captures this, so the route must not outlive the page. The guarded pointer is
    // null if the server went first, and an id of 0 stands for no route.
    if (m_server && m_routeId != 0) {
        m_server->removeRoute(m_routeId);
    }
}

QUrl PasswordResetPage::actionUrl() const
{
    // A configured public base wins and does not depend on the server running.
    QUrl url = m_options.publicBase;
    if (url.isEmpty()) {
        if (!m_server || !m_server->isRunning()) {
            return {};
        }
        url = m_server->baseUrl();
    }
    // Replaces whatever path the base had rather than appending to it: a base ending in "/app"
    // still gives "/auth/action" with the default options.
    url.setPath(m_options.path);
    return url;
}

// Keeps the fields in body order, duplicates included, and leaves it to the caller to choose
// between them. A name without "=" gets an empty value.
QList<std::pair<QString, QString>> PasswordResetPage::parseForm(const QByteArray& body)
{
    QList<std::pair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // Splits at the first "=" only, so "a=1=2" gives the name "a" and the value "1=2".
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs are replaced before percent-decoding, so that an escaped plus survives:
        // "a+b%2Bc" becomes "a b+c". The other order would turn both into spaces and alter
        // passwords that contain a plus.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

// Builds the whole document from the view alone, reading only the fields that belong to its kind.
// Views carry raw text, so escaping happens here, once, at the point of insertion.
QByteArray PasswordResetPage::render(const View& view, const QString& path)
{
    QString title;
    QString content;
    switch (view.kind) {
    case View::Kind::form: {
        title = u"Reset your password"_s;
        content += u"<h1>Reset your password</h1>"_s;
        content += u"<p>for "_s + escaped(view.email) + u"</p>"_s;
        if (!view.message.isEmpty()) {
            content += u"<div class=\"banner\" role=\"alert\">"_s + escaped(view.message) + u"</div>"_s;
        }
        content += u"<form method=\"post\" action=\""_s + escaped(path) + u"\" autocomplete=\"off\">"_s;
        content += u"<input type=\"hidden\" name=\"mode\" value=\""_s + kResetModeName + u"\">"_s;
        // Carries the code through the post, because the form's action is the bare path without
        // the mail's query.
        content += u"<input type=\"hidden\" name=\"oobCode\" value=\""_s + escaped(view.code) + u"\">"_s;
        // Exactly one input gets the focus. It is the new password when neither or both entries
        // failed, or when only it failed; it is the confirmation when that alone failed. Neither
        // input is given a value, so typed passwords are not sent back in the page.
        const bool passwordInvalid = !view.fieldError.isEmpty();
        const bool confirmInvalid = !view.confirmError.isEmpty();
        content += u"<label for=\"newPassword\">New password</label>"_s;
        content += u"<input type=\"password\" id=\"newPassword\" name=\"newPassword\" autocomplete=\"new-password\""_s
                   + (passwordInvalid ? u" class=\"invalid\" aria-invalid=\"true\""_s : QString())
                   + (passwordInvalid || !confirmInvalid ? u" autofocus"_s : QString()) + u">"_s;
        content += u"<div class=\"rule\" id=\"newPasswordRule\">"_s + escaped(view.fieldError) + u"</div>"_s;
        content += u"<label for=\"confirmPassword\">Confirm new password</label>"_s;
        content += u"<input type=\"password\" id=\"confirmPassword\" name=\"confirmPassword\" autocomplete=\"new-password\""_s
                   + (confirmInvalid ? u" class=\"invalid\" aria-invalid=\"true\""_s : QString())
                   + (confirmInvalid && !passwordInvalid ? u" autofocus"_s : QString()) + u">"_s;
        content += u"<div class=\"rule\" id=\"confirmPasswordRule\">"_s + escaped(view.confirmError) + u"</div>"_s;
        content += u"<button type=\"submit\">Save new password</button></form>"_s;
        break;
    }
    case View::Kind::done:
        title = u"Password changed"_s;
        content += u"<h1>Password changed</h1>"_s;
        content += u"<div class=\"done\" role=\"status\">Your new password is saved.</div>"_s;
        content += u"<p>You can now sign in to Gridwright with your new password. The old one no longer works.</p>"_s;
        break;
    case View::Kind::unusable:
        title = view.title;
        content += u"<h1>"_s + escaped(view.title) + u"</h1>"_s;
        content += u"<p>"_s + escaped(view.message) + u"</p>"_s;
        break;
    }
    const QString page = u"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                         u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                         u"<title>"_s
                         + escaped(title) + u" \u2013 Gridwright</title><style>"_s + QString::fromUtf8(kPageStyle)
                         + u"</style></head><body><main>"_s + content + u"</main></body></html>\n"_s;
    return page.toUtf8();
}

// Sends the page with the headers that every HTML answer here shares. X-Frame-Options repeats the
// policy's frame-ancestors rule for browsers that know only the older header.
void PasswordResetPage::answer(HttpResponder& responder, int status, const QByteArray& html)
{
    responder.send(status, html,
                   {{"Content-Type", "text/html; charset=utf-8"},
                    {"Cache-Control", "no-store"},
                    // Never a referrer for other origins (the address holds the code); for its own
                    // posts the browser then names this origin rather than "null".
                    {"Referrer-Policy", "same-origin"},
                    {"X-Content-Type-Options", "nosniff"},
                    {"X-Frame-Options", "DENY"},
                    {"Content-Security-Policy",
                     "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; "
                     "base-uri 'none'"}});
}

QCoro::Task<void> PasswordResetPage::serve(HttpRequest request, QString subPath, HttpResponder responder)
{
    // Becomes null if the page is destroyed while a co_await below is suspended; members must not
    // be touched after that.
    QPointer<PasswordResetPage> self(this);
    try {
        // The server hands over the path below the route, so the prefix is put back before
        // comparing: "/auth/" plus "action" equals "/auth/action".
        if (m_options.routePrefix + subPath != m_options.path && m_options.otherPaths) {
            m_options.otherPaths(request, m_options.routePrefix + subPath, std::move(responder));
            co_return;
        }
        if (m_options.routePrefix + subPath != m_options.path) {
            answer(responder, 404, render(unusableView(u"invalid-action-code"_s), m_options.path));
            co_return;
        }
        View view;
        if (request.method() == "GET" || request.method() == "HEAD") {
            const QUrlQuery query = request.query();
            if (query.queryItemValue(u"mode"_s) != kResetModeName) {
                view = unusableView(u"invalid-action-code"_s);
            } else {
                // Full decoding gives the code as it was before the link was encoded; the default
                // decoding would leave some percent escapes in place and the lookup would be made
                // with a different text.
                view = co_await showForm(query.queryItemValue(u"oobCode"_s, QUrl::FullyDecoded));
            }
        } else if (request.method() == "POST") {
            // The origin is checked before admitsPost is asked, so a post refused for its origin
            // never reaches that callback. Both checks come before the body is parsed.
            if (!isSameOriginPost(request)) {
                answer(responder, 403, render(refusedOriginView(), m_options.path));
                co_return;
            }
            if (m_options.admitsPost && !m_options.admitsPost(request)) {
                answer(responder, 429, render(tooManyAttemptsView(), m_options.path));
                co_return;
            }
            view = co_await submit(request.body());
        } else {
            responder.send(405, QByteArray(), {{"Allow", "GET, HEAD, POST"}});
            co_return;
        }
        if (!self) {
            co_return; // the dropped responder answers 500
        }
        // Dead links and broken password rules are answered with 200 as well; the view alone tells
        // them apart.
        answer(responder, 200, render(view, m_options.path));
    } catch (const std::exception& error) {
        // Nobody awaits this coroutine, so an exception has to be dealt with here.
        logLine(u"[PasswordResetPage] Error serving the page: "_s + QString::fromUtf8(error.what()));
    }
}

bool PasswordResetPage::isSameOriginPost(const HttpRequest& request) const
{
    // Fetch metadata first: browsers that send it say exactly where the post comes from, and no
    // page can change it. "none" is a post the user started themselves (not from another page);
    // "same-site" is refused too, since every other port of 127.0.0.1 is the same site but
    // another origin.
    const QByteArray fetchSite = request.header("Sec-Fetch-Site").trimmed().toLower();
    if (!fetchSite.isEmpty() && fetchSite != "same-origin" && fetchSite != "none") {
        return false;
    }
    const QByteArray origin = request.header("Origin").trimmed();
    if (origin.isEmpty()) {
        // Neither header: a plain form post from a browser too old to send them. It is taken, as
        // the usual guidance allows where the request carries its own secret: the form only
        // works with the mail's one-time code, which another site cannot know, so a post forged
        // there cannot set a password.
        return true;
    }
    // Browsers send Origin with every cross-origin post, so one that is present must be this
    // server's own. "null" is an opaque origin (a sandboxed frame, a file), refused unless the
    // fetch metadata vouches for the post: a browser whose page had a no-referrer policy sends
    // "null" for its own posts too.
    if (origin == "null") {
        // Anything but "same-origin" and "none" was already refused above, so a header that is
        // present at this point vouches for the post.
        return !fetchSite.isEmpty();
    }
    if (!m_server || !m_server->isRunning()) {
        return false;
    }
    // An Origin header has scheme, host and port but no path, not even a trailing slash, so the
    // path is removed before the texts are compared byte for byte.
    const auto originOf = [](const QUrl& base) {
        return base.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded).toUtf8();
    };
    return origin == originOf(m_server->baseUrl())
           || (!m_options.publicBase.isEmpty() && origin == originOf(m_options.publicBase));
}

// Checks the code with the service and gives a form view for it, or an unusable view that says why
// not. It does not use the code up, so the mail's link can be opened repeatedly before the
// password is set.
QCoro::Task<PasswordResetPage::View> PasswordResetPage::showForm(QString code)
{
    View view;
    if (code.isEmpty() || !m_auth) {
        co_return unusableView(u"invalid-action-code"_s);
    }
    try {
        view.email = co_await m_auth->verifyPasswordResetCode(code);
        view.code = code;
    } catch (const BackendError& error) {
        if (isUnusableCode(error.code())) {
            co_return unusableView(error.code());
        }
        // Other failures say nothing about the link, so they go on to the caller instead of being
        // shown as a dead link.
        throw;
    }
    co_return view;
}

QCoro::Task<PasswordResetPage::View> PasswordResetPage::submit(QByteArray body)
{
    QPointer<PasswordResetPage> self(this);
    QString code;
    QString password;
    QString confirmation;
    // When a field is repeated the last one wins. Fields with other names, the form's own "mode"
    // among them, are ignored.
    for (const auto& [name, value] : parseForm(body)) {
        if (name == u"oobCode"_s) {
            code = value;
        } else if (name == u"newPassword"_s) {
            password = value;
        } else if (name == u"confirmPassword"_s) {
            confirmation = value;
        }
    }
    // The code is checked first: a form for a link that cannot be used any more says so.
    View view = co_await showForm(code);
    // If the page is gone, m_auth is gone with it, so this must return before using it; serve then
    // discards the view.
    if (!self || view.kind != View::Kind::form) {
        co_return view;
    }
    // Both rules run before either result is looked at, so both messages can appear together:
    // "abc" confirmed as "abd" is too short and also does not match.
    view.fieldError = newPasswordRule(password);
    view.confirmError = confirmationRule(confirmation, password);
    if (!view.fieldError.isEmpty() || !view.confirmError.isEmpty()) {
        co_return view;
    }
    try {
        co_await m_auth->confirmPasswordReset(code, password);
    } catch (const BackendError& error) {
        // The code was valid a moment ago, but it may have expired or been used from another tab
        // while this request was suspended.
        if (isUnusableCode(error.code())) {
            co_return unusableView(error.code());
        }
        // The service applies its own rule and may refuse a password that passed the check above.
        // The view still holds the email and code from showForm, so the form can be sent again.
        if (error.code() == u"weak-password"_s) {
            view.fieldError = u"Password must be at least 6 characters"_s;
        } else {
            logLine(u"[PasswordResetPage] Error resetting a password: "_s + error.code());
            view.message = u"Your password could not be changed. Please try again."_s;
        }
        co_return view;
    }
    View done;
    done.kind = View::Kind::done;
    co_return done;
}

} // namespace platform
