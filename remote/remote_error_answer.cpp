/*
 * Turns a failed HTTP answer into a BackendError. decode() takes the code from the body and asks
 * codeOfStatus() when the body gives none; neither keeps state.
 */
#include "remote_error_answer.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace remote::remote_error_answer {

QString codeOfStatus(int httpStatus)
{
    switch (httpStatus) {
    case 400:
        return u"invalid-argument"_s;
    case 401:
        return u"unauthenticated"_s;
    case 403:
        return u"permission-denied"_s;
    case 404:
        return u"not-found"_s;
    case 409:
        return u"aborted"_s;
    case 413:
    case 429:
        return u"resource-exhausted"_s;
    case 501:
        return u"unimplemented"_s;
    case 502:
    case 503:
        return u"unavailable"_s;
    case 504:
        return u"deadline-exceeded"_s;
    // Statuses without a case end here, 500 among them.
    default:
        return u"internal"_s;
    }
}

platform::BackendError decode(int httpStatus, const QByteArray& body)
{
    // A body that is not JSON parses to a null document, whose object is empty, so the code test
    // below fails and the status decides.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue code = object.value(u"code"_s);
    if (code.isString() && !code.toString().isEmpty()) {
        const QString message = object.value(u"message"_s).toString();
        // The body's code wins over the status: 404 with "wrong-password" stays "wrong-password".
        // Without a message the code doubles as text.
        return platform::BackendError(code.toString(), message.isEmpty() ? code.toString() : message,
                                      object.value(u"details"_s).toObject().toVariantMap());
    }
    return platform::BackendError(codeOfStatus(httpStatus),
                                  u"The team server answered HTTP status %1 without saying why"_s.arg(httpStatus));
}

} // namespace remote::remote_error_answer
