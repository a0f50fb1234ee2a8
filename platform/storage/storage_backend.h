#pragma once

#include <platform/storage/storage_object.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace platform {

// The file storage as the application uses it: files at storage paths ("team_profiles/<uid>/
// avatar.png") with a content type, metadata and a download address, each call judged by the
// storage's access rule against the signed-in user. Failures are platform::BackendError with the
// codes "invalid-argument", "permission-denied", "not-found", "resource-exhausted", "unavailable"
// and "internal". The embedded FileStorage keeps the files in the data folder; a team server's
// client reaches the server's storage.
class StorageBackend {
public:
    virtual ~StorageBackend() = default;

    // Stores the bytes at the path (replacing what was there; the download address stays).
    // An empty content type stores "application/octet-stream".
    virtual QCoro::Task<StorageObject> put(QString path, QByteArray bytes, QString contentType) = 0;
    virtual QCoro::Task<QByteArray> getBytes(QString path) = 0;
    virtual QCoro::Task<StorageObject> metadata(QString path) = 0;
    // An address anyone holding it can download the file from.
    virtual QCoro::Task<QUrl> downloadUrl(QString path) = 0;
    virtual QCoro::Task<void> remove(QString path) = 0;

protected:
    StorageBackend() = default;
    StorageBackend(const StorageBackend&) = default;
    StorageBackend& operator=(const StorageBackend&) = default;
};

} // namespace platform
