#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace platform {

// The video service's files and folders are the owner's alone (files 0600, folders 0700).
struct OwnerOnlyFiles {
    // Makes the folder (and its parents) and keeps it the owner's; false when it cannot.
    static bool makeFolder(const QString& path);
    // Replaces the file with the bytes as one step (the old file stays whole until the new one is
    // complete); with forceToDisk, the new bytes reach the disk before the switch.
    static bool replace(const QString& path, const QByteArray& bytes, bool forceToDisk);
    // The JSON object in the file; nothing when it cannot be read or is not one.
    static std::optional<QJsonObject> readJsonObject(const QString& path);
};

} // namespace platform
