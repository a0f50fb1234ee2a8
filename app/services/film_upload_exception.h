#pragma once

#include <app/services/film_service_exception.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {
class BackendError;
}

// A failed cloud-function call of the upload path ("createFilmUploadUrl", "reconcileMuxAssets"):
// the function's error code, its message (which carries a reason word such as "mux-asset-limit";
// the code when the function gave none) and its details when they were a map. Its text is the
// sentence for the user (describeUploadFailure). A FilmServiceException of kind Function, so that
// a screen that catches the film services' failures catches these too; its what() is the
// sentence for the user.
class FilmUploadException : public FilmServiceException {
public:
    FilmUploadException(QString code, std::optional<QString> message, std::optional<QVariantMap> details);
    // From the cloud function's error: message empty → the code; details kept when a map.
    static FilmUploadException fromBackendError(const platform::BackendError& error);

    const std::optional<QVariantMap>& details() const { return m_details; }
    QString userMessage() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    std::optional<QVariantMap> m_details;
    QByteArray m_what;
};

// The user's sentence for an upload-path failure: reason words first, then codes (the film
// room's fixed table).
QString describeUploadFailure(const QString& code, const QString& reason, const std::optional<QVariantMap>& details);

// True when another try may succeed.
bool isRetryableUploadFailure(const QString& code, const QString& reason);
