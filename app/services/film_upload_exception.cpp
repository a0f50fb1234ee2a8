/*
 * Turns a failed call of an upload function into an exception that carries the sentence to show
 * the user. fromBackendError reduces the backend's error to a code, an optional message and
 * optional details; the constructor fills the base class from them and then builds the sentence
 * once, through userMessage and describeUploadFailure. The message doubles as the reason word,
 * which describeUploadFailure and isRetryableUploadFailure match before they look at the code.
 */
#include "film_upload_exception.h"

#include <platform/backend_error.h>

using namespace Qt::StringLiterals;

namespace {

// The message a function's error carries, or its code when it carries none.
QString uploadMessageOrCode(const QString& code, const std::optional<QString>& message)
{
    return message && !message->isEmpty() ? *message : code;
}

} // namespace

FilmUploadException::FilmUploadException(QString code, std::optional<QString> message, std::optional<QVariantMap> details)
    : FilmServiceException(Kind::Function, code, uploadMessageOrCode(code, message)), m_details(std::move(details))
{
    // The sentence is kept as bytes because what() hands out a pointer into m_what, so that
    // pointer is good only while the exception lives. It is built in the body, once the base class
    // and m_details, which userMessage reads, are set.
    m_what = userMessage().toUtf8();
}

FilmUploadException FilmUploadException::fromBackendError(const platform::BackendError& error)
{
    std::optional<QVariantMap> details;
    if (!error.details().isEmpty()) {
        details = error.details();
    }
    return FilmUploadException(error.code(), error.message().isEmpty() ? std::nullopt : std::optional(error.message()),
                               details);
}

QString FilmUploadException::userMessage() const
{
    return describeUploadFailure(code(), message(), m_details);
}

QString describeUploadFailure(const QString& code, const QString& reason, const std::optional<QVariantMap>& details)
{
    // A missing key gives an invalid QVariant, whose text is empty, so absent details, a missing
    // muxMessage and a blank one all lead to the sentence without the service's own words.
    const QString serviceMessage = details ? details->value(u"muxMessage"_s).toString().trimmed() : QString();
    if (reason == u"mux-asset-limit"_s) {
        return u"The Mux account has hit its asset limit"_s
               + (serviceMessage.isEmpty() ? QString() : u" ("_s + serviceMessage + u')')
               + u". Delete old film or takes, or upgrade the Mux plan, then try again."_s;
    }
    if (reason == u"mux-rate-limited"_s) {
        return u"Mux is rate-limiting uploads right now — try again in a moment."_s;
    }
    if (reason == u"mux-unavailable"_s) {
        return u"Mux didn't answer. Check the connection and try again."_s;
    }
    if (reason == u"mux-credentials"_s) {
        return u"The server's Mux credentials were rejected — an admin needs to fix the Mux secrets."_s;
    }
    if (reason == u"mux-rejected"_s) {
        return u"Mux rejected the upload"_s + (serviceMessage.isEmpty() ? u"."_s : u": "_s + serviceMessage);
    }
    if (reason == u"storage-cap-reached"_s) {
        return u"The team's film storage is full. Delete some film to free space."_s;
    }
    if (reason == u"index-missing"_s) {
        const QVariant where = details ? details->value(u"where"_s) : QVariant();
        return u"The server needs a Firestore index for that query — an admin must deploy it ("_s
               + (where.isValid() ? where.toString() : u"see the function log"_s) + u")."_s;
    }
    if (reason == u"mux-asset-not-found"_s) {
        const QString assetId = details ? details->value(u"assetId"_s).toString() : QString();
        return u"Mux has no asset "_s + assetId + u" — it was deleted on Mux and can't be recovered."_s;
    }
    if (reason == u"firestore-denied"_s || reason == u"firestore-unavailable"_s || reason == u"firestore-failed"_s) {
        return u"The database call failed ("_s + reason + u"). Try again."_s;
    }
    if (code == u"unauthenticated"_s) {
        return u"Sign in again to upload."_s;
    }
    if (code == u"permission-denied"_s) {
        return u"Only coaches on this team can upload."_s;
    }
    if (code == u"unavailable"_s || code == u"deadline-exceeded"_s) {
        return u"The server didn't answer. Check the connection and try again."_s;
    }
    if (code == u"invalid-argument"_s) {
        return u"The upload request was invalid ("_s + reason + u")."_s;
    }
    // When the function gave no message the reason is the code itself, so a bare "internal" reads
    // "Upload failed (internal: internal)."
    return u"Upload failed ("_s + code + u": "_s + reason + u")."_s;
}

bool isRetryableUploadFailure(const QString& code, const QString& reason)
{
    // The reason outranks the code: "unavailable" with the reason "mux-asset-limit" gives false,
    // while "unavailable" with a reason not listed here gives true.
    if (reason == u"mux-unavailable"_s || reason == u"mux-rate-limited"_s) {
        return true;
    }
    if (reason == u"mux-asset-limit"_s || reason == u"storage-cap-reached"_s) {
        return false;
    }
    return code == u"unavailable"_s || code == u"deadline-exceeded"_s || code == u"internal"_s || code == u"unknown"_s
           || code == u"aborted"_s;
}
