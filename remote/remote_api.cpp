/*
 * Turns document and function calls into JSON requests and reads the answers back into typed
 * values. Each call checks the connection, builds a request, awaits send and decodes what returns;
 * errors thrown by send pass through unchanged. After the co_await no member is touched, so a call
 * in flight does not need this object to stay alive.
 */
#include "remote_api.h"

#include <platform/backend_error.h>
#include <platform/documents/document_json.h>
#include <platform/uuid_source.h>

#include <QJsonArray>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace remote {

using platform::BackendError;
namespace json = platform::document_json;

namespace {

BackendError noConnection()
{
    return BackendError(u"unavailable"_s, u"The connection to the team server was closed"_s);
}

// Reads an answer with the protocol's decoders; what they refuse is the server's fault, not the
// caller's.
template <typename Read>
auto readAnswer(const QString& what, Read&& read)
{
    // A decoder's complaint, such as "documents: expected a list" with the code invalid-argument,
    // would read as the caller's mistake; it is rethrown as internal with its text kept.
    try {
        return std::forward<Read>(read)();
    } catch (const BackendError& error) {
        throw BackendError(u"internal"_s, u"The team server's answer to %1 cannot be read: %2"_s.arg(what, error.message()));
    }
}

} // namespace

RemoteApi::RemoteApi(RemoteConnection& connection) : RemoteApi(connection, Options()) {}

RemoteApi::RemoteApi(RemoteConnection& connection, Options options)
    : m_connection(&connection), m_options(std::move(options))
{
}

QCoro::Task<platform::DocumentSnapshot> RemoteApi::getDocument(QString path)
{
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw noConnection();
    }
    RemoteConnection::Request request;
    request.method = "GET";
    // Percent-encoding turns the slashes inside the path into %2F, so users/a travels as the
    // single segment users%2Fa.
    request.path = u"documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path));
    const QJsonObject answer = co_await connection->send(std::move(request));
    co_return readAnswer(u"a read"_s, [&] { return json::decodeSnapshot(answer, u"document"_s); });
}

QCoro::Task<QList<platform::DocumentSnapshot>> RemoteApi::runQuery(platform::QueryDefinition query)
{
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw noConnection();
    }
    RemoteConnection::Request request;
    request.path = u"query"_s;
    request.body = QJsonObject{{u"query"_s, json::encodeQuery(query)}};
    const QJsonObject answer = co_await connection->send(std::move(request));
    co_return readAnswer(u"a query"_s, [&] {
        const QJsonValue documents = answer.value(u"documents"_s);
        if (!documents.isArray()) {
            throw BackendError(u"invalid-argument"_s, u"documents: expected a list"_s);
        }
        QList<platform::DocumentSnapshot> out;
        const QJsonArray list = documents.toArray();
        out.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            out.append(json::decodeSnapshot(list.at(i), u"documents[%1]"_s.arg(i)));
        }
        return out;
    });
}

QCoro::Task<platform::Timestamp> RemoteApi::commit(QList<platform::DocumentWrite> writes)
{
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw noConnection();
    }
    QJsonArray encoded;
    for (const platform::DocumentWrite& write : writes) {
        encoded.append(json::encodeWrite(write));
    }
    platform::UuidSource& uuids = m_options.uuids != nullptr ? *m_options.uuids : platform::UuidSource::system();
    RemoteConnection::Request request;
    request.path = u"commit"_s;
    // Later calls, other than Independent ones, are held until a Sequenced one has ended, so they
    // cannot overtake the commit.
    request.order = RemoteConnection::Order::Sequenced;
    // The client id is part of the body, so a resend inside send carries the same one; a fresh id
    // for each attempt would make a repeat look like a new commit.
    request.body = QJsonObject{{u"clientId"_s, uuids.newUuid()}, {u"writes"_s, encoded}};
    const QJsonObject answer = co_await connection->send(std::move(request));
    bool ok = false;
    // The time travels as a decimal string: "1500000" gives 1500000 microseconds, while a missing
    // value or a JSON number reads as an empty string and fails the parse.
    const qint64 micros = answer.value(u"commitTime"_s).toString().toLongLong(&ok);
    if (!ok) {
        throw BackendError(u"internal"_s, u"The team server's answer to a commit names no commit time"_s);
    }
    co_return platform::Timestamp::fromMicros(micros);
}

QCoro::Task<QVariantMap> RemoteApi::callFunction(QString name, QVariantMap data)
{
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw noConnection();
    }
    RemoteConnection::Request request;
    request.path = u"functions/"_s + QString::fromLatin1(QUrl::toPercentEncoding(name));
    request.body = QJsonObject{{u"data"_s, json::encodeMap(data)}};
    // A repeat could double a function's effects, so send fails the call if the answer is lost
    // after some of the body was written.
    request.resend = RemoteConnection::Resend::Never;
    request.answerWithin = m_options.functionAnswerWithin;
    const QJsonObject answer = co_await connection->send(std::move(request));
    co_return readAnswer(u"a function call"_s, [&] { return json::decodeMap(answer.value(u"result"_s), u"result"_s); });
}

} // namespace remote
