/*
 * Makes folders, swaps whole files and reads JSON objects, reporting failure through the return
 * value.
 */
#include "owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <unistd.h>

namespace platform {
namespace {

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool OwnerOnlyFiles::makeFolder(const QString& path)
{
    if (!QDir().mkpath(path)) {
        return false;
    }
    QFile::setPermissions(path, kOwnerOnlyFolder);
    return true;
}

bool OwnerOnlyFiles::replace(const QString& path, const QByteArray& bytes, bool forceToDisk)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set while the temporary file is still empty, before any of the content is in it.
    file.setPermissions(kOwnerOnlyFile);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    // fsync() covers only what has left the process, hence the flush() before it, and it has to
    // precede commit(), which renames the temporary file into place.
    if (forceToDisk && ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QJsonObject> OwnerOnlyFiles::readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A failed parse gives a null document, so an empty or broken file ends here, as does an array
    // at the root; {} passes as an empty object.
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace platform
