/*
 * Carries out reads, writes and removals over a blob folder and the index that points into it.
 * Both kinds of write, bytes in memory or a staged file, first make a whole blob on disk and then
 * meet in switchTo(), which moves the path to it and clears away whichever blob lost. Removal goes
 * the other way, row first and file second. What an interruption leaves behind is a file without a
 * row, and the constructor sweeps old ones of these out of the folder.
 */
#include "storage_volume.h"

#include <platform/backend_error.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Makes the folder's entries (a file just made or renamed there) survive a crash of the machine.
bool syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

// Writes the bytes to a new owner-only file and forces them to disk.
void writeBlob(const QString& filePath, const QByteArray& bytes)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failBackend(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, file.errorString()));
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    const QString reason = file.errorString();
    file.close();
    if (!written || !syncFolder(QFileInfo(filePath).absolutePath())) {
        QFile::remove(filePath);
        failBackend(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, reason));
    }
}

} // namespace

StorageVolume::StorageVolume(std::unique_ptr<StorageIndex> index, QString blobDirectory)
    : m_index(std::move(index)), m_blobDirectory(std::move(blobDirectory))
{
    removeLeftovers();
}

StorageVolume::~StorageVolume() = default;

QString StorageVolume::blobPath(const QString& blobName) const
{
    return QDir(m_blobDirectory).filePath(blobName);
}

QString StorageVolume::stagingPath(const QString& blobName) const
{
    return blobPath(blobName) + QLatin1String(kStagingSuffix);
}

void StorageVolume::removeLeftovers()
{
    // Only files older than this are candidates, as a young one may belong to an upload still
    // running or a row not yet written. If kStaleSeconds were 3600, an opening at 10:00 would keep
    // a file changed at 09:30 and consider one from 08:30.
    const QDateTime oldestKept = QDateTime::currentDateTimeUtc().addSecs(-kStaleSeconds);
    QStringList stale;
    QDirIterator files(m_blobDirectory, QDir::Files);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        if (info.lastModified().toUTC() < oldestKept) {
            stale.append(info.fileName());
        }
    }
    if (stale.isEmpty()) {
        return;
    }
    QSet<QString> named;
    try {
        // Asked after the folder was listed: a file that gains its row in between is then found
        // among the names and kept. Staged files carry the suffix and are in no row, so abandoned
        // ones go too.
        named = m_index->namedBlobs();
    } catch (const BackendError&) {
        // Left for the next opening: what the rows name is not known now.
        return;
    }
    for (const QString& name : stale) {
        if (!named.contains(name)) {
            QFile::remove(blobPath(name));
        }
    }
}

std::optional<StorageIndex::Row> StorageVolume::find(const QString& path)
{
    return m_index->find(path);
}

StorageIndex::Row StorageVolume::existing(const QString& path)
{
    auto row = find(path);
    if (!row) {
        failBackend(u"not-found"_s, u"No object exists at %1."_s.arg(path));
    }
    return std::move(*row);
}

// Owns the entry's blob from here on: a failed switch deletes it, and callers need no cleanup of
// their own. The replaced blob goes only after the index has switched.
StorageObject StorageVolume::switchTo(const StorageIndex::Entry& entry)
{
    StorageIndex::Switched switched;
    try {
        switched = m_index->switchTo(entry);
    } catch (...) {
        QFile::remove(blobPath(entry.blobName));
        throw;
    }
    if (!switched.replacedBlob.isEmpty()) {
        QFile::remove(blobPath(switched.replacedBlob));
    }
    return switched.row.object;
}

StorageObject StorageVolume::put(const Write& write)
{
    writeBlob(blobPath(write.blobName), write.bytes);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(write.bytes, QCryptographicHash::Md5).toBase64());
    // The braces fill Entry in its declared order, with several QStrings side by side, so a
    // swapped pair would still compile.
    return switchTo({write.path, write.blobName, write.contentType, write.bytes.size(), md5, write.newToken, write.nowMs});
}

StorageObject StorageVolume::putStaged(const StagedWrite& write)
{
    const QString staged = stagingPath(write.blobName);
    const QString blob = blobPath(write.blobName);
    QFile file(staged);
    if (!file.open(QIODevice::ReadOnly)) {
        QFile::remove(staged);
        failBackend(u"internal"_s, u"Cannot read %1: %2"_s.arg(staged, file.errorString()));
    }
    // A file of exactly maxBytes passes: with 100, a size of 100 is stored and 101 is refused.
    // Checked ahead of hashing, so an oversized file is not read.
    if (file.size() > write.maxBytes) {
        file.close();
        QFile::remove(staged);
        failBackend(u"resource-exhausted"_s, u"The file is larger than %1 bytes."_s.arg(write.maxBytes));
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Reads the file through to its end in pieces, so a large upload is not held in memory whole.
    const bool hashed = md5.addData(&file);
    const qint64 sizeBytes = file.size();
    file.close();
    // The staged bytes were forced to disk as they were received; the rename makes them the blob.
    if (!hashed || !QFile::rename(staged, blob) || !syncFolder(m_blobDirectory)) {
        // Both names are tried, as a failed rename leaves the staged one and a failed folder sync
        // the final one.
        QFile::remove(staged);
        QFile::remove(blob);
        failBackend(u"internal"_s, u"Cannot store the upload as %1."_s.arg(blob));
    }
    return switchTo({write.path, write.blobName, write.contentType, sizeBytes,
                     QString::fromLatin1(md5.result().toBase64()), write.newToken, write.nowMs});
}

QByteArray StorageVolume::readBytes(const QString& path)
{
    const QString filePath = blobPath(existing(path).blobName);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        failBackend(u"internal"_s, u"Cannot read %1: %2"_s.arg(filePath, file.errorString()));
    }
    return file.readAll();
}

void StorageVolume::remove(const QString& path)
{
    // The index answers the blob name as it deletes the row, so no lookup is needed beforehand.
    const std::optional<QString> blob = m_index->remove(path);
    if (!blob) {
        failBackend(u"not-found"_s, u"No object exists at %1."_s.arg(path));
    }
    QFile::remove(blobPath(*blob));
}

} // namespace platform
