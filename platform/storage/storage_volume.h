#pragma once

#include <platform/storage/storage_index.h>
#include <platform/storage/storage_object.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The file storage's side on its worker: an index of stored paths (StorageIndex: SQLite for the
// embedded backend, PostgreSQL for the team server) and the folder of blobs it points into. It is
// the connection object of the storage's worker, so every method runs there and the thread that
// uses the storage never waits on disk or on the database.
//
// A write lands in a new blob file first, forced to disk, and only then does the index switch
// the path over to it in one transaction; the replaced blob is removed after. A failed or
// interrupted write therefore leaves the previous version whole: at worst a blob no row names
// stays behind. Uploads received from the network are staged as "<name>.upload" in the same
// folder and renamed to their blob name before the switch. What a process that died left behind
// (staged files, and blobs no row names) is removed when a volume opens, once it is untouched
// for kStaleSeconds: a write under way touches its file far more often, and a blob is named
// within moments of being written, so nothing another instance is writing goes. Failures throw
// BackendError ("not-found", "invalid-argument", "resource-exhausted", "internal", and what the
// index throws).
class StorageVolume {
public:
    static constexpr qint64 kStaleSeconds = 3600;
    static constexpr const char* kStagingSuffix = ".upload";

    // What a write needs from the storage's thread (clock and random source are read there).
    struct Write {
        QString path;
        QByteArray bytes;
        QString contentType;
        QString blobName;
        // The download token of a path written for the first time; a rewrite keeps its token.
        QString newToken;
        qint64 nowMs = 0;
    };

    // A staged upload: its bytes are in "<blobName>.upload"; it becomes the blob `blobName`.
    struct StagedWrite {
        QString path;
        QString blobName;
        QString contentType;
        QString newToken;
        qint64 nowMs = 0;
        qint64 maxBytes = 0;
    };

    StorageVolume(std::unique_ptr<StorageIndex> index, QString blobDirectory);
    ~StorageVolume();
    StorageVolume(const StorageVolume&) = delete;
    StorageVolume& operator=(const StorageVolume&) = delete;

    std::optional<StorageIndex::Row> find(const QString& path);
    // The row of a stored path; "not-found" when there is none.
    StorageIndex::Row existing(const QString& path);
    // Stores the bytes and answers the new metadata; the replaced blob is removed.
    StorageObject put(const Write& write);
    // Stores a staged upload (removed whatever happens); "resource-exhausted" past maxBytes.
    StorageObject putStaged(const StagedWrite& write);
    QByteArray readBytes(const QString& path);
    // Removes the path and its blob; "not-found" when there is none.
    void remove(const QString& path);

    QString blobPath(const QString& blobName) const;
    QString stagingPath(const QString& blobName) const;

private:
    StorageObject switchTo(const StorageIndex::Entry& entry);
    void removeLeftovers();

    std::unique_ptr<StorageIndex> m_index;
    QString m_blobDirectory;
};

} // namespace platform
