#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The metadata of one stored file.
struct StorageObject {
    QString path;        // "team_profiles/<uid>/avatar.png"
    QString contentType; // as given when it was written
    qint64 sizeBytes = 0;
    QString md5Hash;     // base64 of the MD5 digest of the bytes
    QDateTime timeCreated;
    QDateTime updated;
    qint64 generation = 0; // grows with every write of the path
};

} // namespace platform
