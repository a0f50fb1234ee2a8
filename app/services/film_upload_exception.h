#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace platform {
class BackendError;
}

// A failed cloud-function call of the upload path ("createFilmUploadUrl", "reconcileMuxAssets"):
// the function's error code, its message (which carries a reason word such as "mux-asset-limit";
// the code when the function gave none) and its details when they were a map. Its text is the
// sentence for the user (describeUploadFailure).
class FilmUploadException : public std::exception {
public:
    FilmUploadException(QString code, std::optional<QString> message, std::optional<QVariantMap> details);
    // From the cloud function's error: message empty → the code; details kept when a map.
    static FilmUploadException fromBackendError(const platform::BackendError& error);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<QVariantMap>& details() const { return m_details; }
    QString userMessage() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    std::optional<QVariantMap> m_details;
    QByteArray m_what;
};

// The user's sentence for an upload-path failure: reason words first, then codes (the film
// room's fixed table).
QString describeUploadFailure(const QString& code, const QString& reason, const std::optional<QVariantMap>& details);

// True when another try may succeed.
bool isRetryableUploadFailure(const QString& code, const QString& reason);
