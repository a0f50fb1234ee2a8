/*
 * Answers the protocol's JSON requests: one prefix route on the HTTP server starts a coroutine per
 * request, which picks the operation from path and method, awaits the database, the dispatcher or
 * the auth routes, and sends the resulting bytes with 200. Refusals travel as thrown BackendErrors
 * up to serve, and sendFailure turns them into a status and a JSON body, so the routing code in
 * answer has no responder to deal with. Config and auth requests branch off before the bearer
 * token is checked; the later routes act as the verified caller. A request may outlast this
 * object, so members are not read after a wait without a check.
 */
#include "team_server_api.h"

#include "commit_receipt_pruner.h"
#include "team_auth_routes.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_json.h>
#include <platform/documents/document_path.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/log.h>
#include <platform/server/loopback_http_server.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace server {

using platform::BackendError;
using platform::Caller;
namespace json = platform::document_json;

namespace {

// Inside a coroutine the exception surfaces at the co_await in serve. Being noreturn, it also lets
// answer end on such a call without a co_return.
[[noreturn]] void failRequest(const QString& code, const QString& message, const QString& field = {})
{
    // Without a field the details stay an empty object, so a refusal that concerns no input, such
    // as a stopping server, names none.
    QVariantMap details;
    if (!field.isEmpty()) {
        details.insert(u"field"_s, field);
    }
    throw BackendError(code, message, details);
}

QJsonObject bodyObject(const platform::HttpRequest& request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    // An empty body is a parse error as well, so a POST without one is refused here.
    if (error.error != QJsonParseError::NoError) {
        failRequest(u"invalid-argument"_s, u"The body is not JSON: %1 at byte %2"_s.arg(error.errorString()).arg(error.offset),
               u"body"_s);
    }
    // An array is valid JSON too, and object() would turn it into an empty object, hiding the
    // mistake behind complaints about missing fields.
    if (!document.isObject()) {
        failRequest(u"invalid-argument"_s, u"The body must be a JSON object"_s, u"body"_s);
    }
    return document.object();
}

QByteArray encoded(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A client's commit identifier: what a client makes once per commit (a UUID, say).
bool isClientId(const QString& text)
{
    static const QRegularExpression kPattern(u"^[A-Za-z0-9_-]{8,128}$"_s);
    return kPattern.match(text).hasMatch();
}

// no-store keeps caches from holding answers that depend on who asked.
const platform::HttpHeaders kJsonHeaders = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};

} // namespace

// m_auth is built from m_options, not from the parameter, which has been moved from by then. This
// relies on the header declaring m_options before m_auth.
TeamServerApi::TeamServerApi(Options options, platform::LoopbackHttpServer& server, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_auth(std::make_unique<TeamAuthRoutes>(m_options.auth, m_options.sessions, m_options.authLimits)),
      m_server(server)
{
    platform::HttpRouteOptions routeOptions;
    routeOptions.maxBodyBytes = kMaxBodyBytes;
    m_route = m_server.addRoute(
        u"/v1/"_s,
        [this](const platform::HttpRequest& request, const QString& subPath, platform::HttpResponder responder) {
            // The returned Task is dropped: a QCoro coroutine starts at once and runs on without
            // it. serve therefore takes its arguments by value, as these references end with the
            // handler's call.
            serve(request, subPath, std::move(responder));
        },
        routeOptions);
}

TeamServerApi::~TeamServerApi()
{
    // The handler holds a bare this, so the route must go first. Coroutines already waiting are
    // not stopped by it, hence the QPointer in answer.
    m_server.removeRoute(m_route);
}

int TeamServerApi::statusOf(const QString& code)
{
    static const QHash<QString, int> kStatus = {
        {u"invalid-argument"_s, 400},    {u"failed-precondition"_s, 400}, {u"out-of-range"_s, 400},
        {u"unauthenticated"_s, 401},     {u"permission-denied"_s, 403},   {u"not-found"_s, 404},
        {u"already-exists"_s, 409},      {u"aborted"_s, 409},             {u"cancelled"_s, 409},
        {u"resource-exhausted"_s, 429},  {u"unimplemented"_s, 501},       {u"unavailable"_s, 503},
        {u"deadline-exceeded"_s, 504},
        // The authentication service's codes.
        {u"invalid-email"_s, 400},       {u"weak-password"_s, 400},       {u"wrong-password"_s, 400},
        {u"invalid-credential"_s, 400},  {u"user-not-found"_s, 400},      {u"email-already-in-use"_s, 409},
        {u"user-disabled"_s, 403},       {u"operation-not-allowed"_s, 403}, {u"too-many-requests"_s, 429},
        {u"invalid-refresh-token"_s, 401}, {u"user-token-expired"_s, 401}, {u"network-request-failed"_s, 503},
    };
    // A code that is not in the table, "internal" among them, becomes 500, so a new code needs a
    // row here to be reported as anything else.
    return kStatus.value(code, 500);
}

QString TeamServerApi::receiptPath(const QString& uid, const QString& clientId)
{
    // The NUL keeps the two parts apart: without it, uid "ab" with "cdefghijk" and uid "a" with
    // "bcdefghijk" would share one receipt. A client id that passed isClientId holds no NUL.
    const QByteArray key = uid.toUtf8() + '\0' + clientId.toUtf8();
    // The digest is 64 hex digits, so whatever characters the uid holds, the receipt's name is a
    // single path segment.
    return QString::fromLatin1(CommitReceiptPruner::kCollection) + u'/'
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

// Nobody awaits this task, so an exception that got past these handlers would be lost; each one is
// turned into an answer here.
QCoro::Task<void> TeamServerApi::serve(platform::HttpRequest request, QString subPath, platform::HttpResponder responder)
{
    try {
        QByteArray body = co_await answer(std::move(request), std::move(subPath));
        responder.send(200, std::move(body), kJsonHeaders);
    } catch (const BackendError& error) {
        sendFailure(responder, error);
    } catch (const std::exception& error) {
        // Wrapped as "internal", the exception's text goes to the log and the client gets the
        // general message.
        sendFailure(responder, BackendError(u"internal"_s, QString::fromLocal8Bit(error.what())));
    }
}

void TeamServerApi::sendFailure(platform::HttpResponder& responder, const BackendError& error, int status)
{
    QString message = error.message();
    if (error.code() == u"internal"_s || error.code() == u"internal-error"_s) {
        // Internals stay in the log.
        platform::logLine(u"[TeamServerApi] internal failure: %1"_s.arg(error.message()));
        message = u"The server failed"_s;
    }
    const QJsonObject failure{{u"code"_s, error.code()},
                              {u"message"_s, message},
                              {u"details"_s, QJsonObject::fromVariantMap(error.details())}};
    platform::HttpHeaders headers = kJsonHeaders;
    // A limit's waiting time in the details, say 30, is sent as "Retry-After: 30" too, for clients
    // that read only the header.
    if (const QVariant retryAfter = error.details().value(u"retryAfterSeconds"_s); retryAfter.isValid()) {
        headers.append({"Retry-After", QByteArray::number(retryAfter.toLongLong())});
    }
    responder.send(status != 0 ? status : statusOf(error.code()), encoded(failure), headers);
}

// Static and given its own share of the verifier, so a wait in verify does not depend on the route
// object that asked; the storage routes use it as well.
QCoro::Task<Caller> TeamServerApi::verifiedCaller(platform::HttpRequest request,
                                                  std::shared_ptr<platform::AccessTokenVerifier> tokens)
{
    const QByteArray field = request.header("Authorization");
    // Presence is tested apart from the value: an empty field must be refused below, not pass as
    // nobody.
    if (!request.hasHeader("Authorization")) {
        co_return Caller::nobody();
    }
    // "Bearer " is 7 bytes, so a field of just that length carries no token.
    if (!field.startsWith("Bearer ") || field.size() <= 7) {
        failRequest(u"unauthenticated"_s, u"The Authorization field must be a bearer access token"_s, u"Authorization"_s);
    }
    if (!tokens) {
        failRequest(u"unauthenticated"_s, u"This server accepts no access tokens"_s, u"Authorization"_s);
    }
    co_return co_await tokens->verify(QString::fromLatin1(field.sliced(7).trimmed()));
}

QCoro::Task<QByteArray> TeamServerApi::answer(platform::HttpRequest request, QString subPath)
{
    const QByteArray method = request.method();
    const bool isGet = method == "GET" || method == "HEAD";
    const bool isPost = method == "POST";
    if (subPath == u"config"_s) {
        if (!isGet) {
            failRequest(u"invalid-argument"_s, u"Use GET for /v1/config"_s, u"method"_s);
        }
        QUrl api = m_options.publicBase;
        api.setPath(u"/v1/"_s);
        co_return encoded({{u"protocolVersion"_s, kProtocolVersion},
                           {u"publicBase"_s, m_options.publicBase.toString()},
                           {u"apiBase"_s, api.toString()}});
    }

    // Handed over before any token is checked, as a client that is signing in has none yet.
    if (subPath.startsWith(u"auth/"_s)) {
        co_return co_await m_auth->answer(std::move(request), subPath.sliced(5));
    }

    // Every other route acts for the caller.
    QPointer self(this);
    // A share of its own keeps the database alive through the waits below, even if this object
    // goes meanwhile.
    const std::shared_ptr<platform::DocumentDatabase> database = m_options.database;
    const Caller caller = co_await verifiedCaller(request, m_options.tokens);
    // The object may have been destroyed during the wait. This must come before the next use of a
    // member, such as m_options for the functions.
    if (!self) {
        failRequest(u"unavailable"_s, u"The server is stopping"_s);
    }
    const platform::DocumentDatabase::Access access{caller, false};

    if (subPath.startsWith(u"documents/"_s)) {
        if (!isGet) {
            failRequest(u"invalid-argument"_s, u"Use GET to read a document"_s, u"method"_s);
        }
        // Decoding comes after the prefix is cut off: "documents/teams%2Fabc" reads the document
        // "teams/abc".
        const QString path = QUrl::fromPercentEncoding(subPath.sliced(10).toUtf8());
        const platform::DocumentSnapshot snapshot = co_await database->get(path, access);
        co_return encoded(json::encodeSnapshot(snapshot));
    }
    // Only POST routes follow, so a GET of /v1/query answers 404.
    if (!isPost) {
        failRequest(u"not-found"_s, u"No such route: %1 /v1/%2"_s.arg(QString::fromLatin1(method), subPath), u"path"_s);
    }
    if (subPath == u"query"_s) {
        const QJsonObject body = bodyObject(request);
        const platform::QueryDefinition query = json::decodeQuery(body.value(u"query"_s), u"query"_s);
        const QList<platform::DocumentSnapshot> documents = co_await database->runQuery(query, access);
        // The snapshots keep the order of the query's result; no match gives an empty array, not a
        // failure.
        QJsonArray out;
        for (const platform::DocumentSnapshot& document : documents) {
            out.append(json::encodeSnapshot(document));
        }
        co_return encoded({{u"documents"_s, out}});
    }
    if (subPath == u"commit"_s) {
        const QJsonObject body = bodyObject(request);
        const QString clientId = body.value(u"clientId"_s).toString();
        // A missing or non-string clientId has become an empty string and fails here on its
        // length; a UUID with hyphens, 36 characters, passes.
        if (!isClientId(clientId)) {
            failRequest(u"invalid-argument"_s, u"clientId: expected 8 to 128 letters, digits, \"-\" or \"_\""_s, u"clientId"_s);
        }
        QList<platform::DocumentWrite> writes = json::decodeWrites(body.value(u"writes"_s), u"writes"_s);
        // The receipt's path includes the uid, so two callers who pick the same client id do not
        // take each other's commits for resends.
        const platform::Timestamp time =
            co_await database->commit(std::move(writes), access, receiptPath(caller.uid, clientId));
        // Sent as text so that no digit is lost, whatever number type the client's JSON reader
        // uses.
        co_return encoded({{u"commitTime"_s, QString::number(time.microsSinceEpoch)}});
    }
    if (subPath.startsWith(u"functions/"_s)) {
        const QString name = subPath.sliced(10);
        // Looked up before the body is parsed, so an unknown name answers 404 even with a
        // malformed body.
        if (!m_options.dispatcher->hasFunction(name)) {
            failRequest(u"not-found"_s, u"No function named \"%1\""_s.arg(name), u"name"_s);
        }
        const QJsonObject body = bodyObject(request);
        QVariantMap data;
        // "data" may be left out and the function then gets an empty map, but the body itself must
        // still be an object, at least {}.
        if (body.contains(u"data"_s)) {
            data = json::decodeMap(body.value(u"data"_s), u"data"_s);
        }
        // No wait lies between the check of self and this call, so m_options can still be read;
        // after it only locals are used.
        const QVariantMap result =
            co_await m_options.dispatcher->invoke(name, std::move(data), caller, m_options.functionTimeout);
        co_return encoded({{u"result"_s, json::encodeMap(result)}});
    }
    failRequest(u"not-found"_s, u"No such route: %1 /v1/%2"_s.arg(QString::fromLatin1(method), subPath), u"path"_s);
}

} // namespace server
