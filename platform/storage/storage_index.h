#pragma once

#include <platform/storage/storage_object.h>

#include <QSet>
#include <QString>

#include <optional>

namespace platform {

// Where the file storage keeps its index of stored paths: one row per path naming its blob (a file
// in the storage's blob folder), its metadata and its download token. The embedded backend keeps
// it in SQLite (SqliteStorageIndex), the team server in PostgreSQL (PostgresStorageIndex), where
// every instance shares it. The blob folder itself is StorageVolume's: an index only points into
// it. Called on one thread at a time (the storage's worker); failures throw BackendError
// ("internal", or what a later try may mend: "unavailable", "aborted", "resource-exhausted").
class StorageIndex {
public:
    struct Row {
        StorageObject object;
        QString blobName;
        QString token;
    };

    // A path's new version, whose blob is already whole on disk.
    struct Entry {
        QString path;
        QString blobName;
        QString contentType;
        qint64 sizeBytes = 0;
        QString md5Hash;
        // The download token of a path stored for the first time; a rewrite keeps its token.
        QString newToken;
        qint64 nowMs = 0;
    };

    struct Switched {
        Row row;
        // The blob the path named before (empty when the path is new), which nothing names now.
        QString replacedBlob;
    };

    virtual ~StorageIndex() = default;

    virtual std::optional<Row> find(const QString& path) = 0;
    // Points the path at the entry's blob in one transaction: a new row (generation 1), or the
    // path's row with its token and creation time kept and its generation one higher. Writers of
    // one path go one after another, so that each learns the blob it replaced. Nothing changes
    // when it throws.
    virtual Switched switchTo(const Entry& entry) = 0;
    // Removes the path's row and answers the blob it named; nothing when there is no row.
    virtual std::optional<QString> remove(const QString& path) = 0;
    // The blobs the rows name.
    virtual QSet<QString> namedBlobs() = 0;
};

} // namespace platform
