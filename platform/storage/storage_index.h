#pragma once

#include <platform/storage/storage_object.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The file storage's side on its worker: the index of stored paths (one SQLite file, with its
// statements prepared once) and the folder of blobs it points into. It is the connection object
// of the storage's SqliteWorker, so every method runs on that worker and the thread that uses the
// storage never waits on disk.
//
// A write lands in a new blob file first (forced to disk) and switches the index over in one
// transaction, so a failed or interrupted write leaves the previous version whole. Failures throw
// BackendError ("not-found", "internal").
class StorageIndex {
public:
    struct Row {
        StorageObject object;
        QString blobName;
        QString token;
    };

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

    // Opens (creating when needed) the index at `indexPath`; nothing and the reason when it
    // cannot be used (nothing is changed on disk then).
    static std::unique_ptr<StorageIndex> open(const QString& indexPath, const QString& blobDirectory, QString* error);
    ~StorageIndex();
    StorageIndex(const StorageIndex&) = delete;
    StorageIndex& operator=(const StorageIndex&) = delete;

    std::optional<Row> find(const QString& path);
    // The row of a stored path; "not-found" when there is none.
    Row existing(const QString& path);
    // Stores the bytes and answers the new metadata; the replaced blob is removed.
    StorageObject put(const Write& write);
    QByteArray readBytes(const QString& path);
    // Removes the path and its blob; "not-found" when there is none.
    void remove(const QString& path);

    QString blobPath(const QString& blobName) const;

private:
    enum Sql : int;

    StorageIndex(std::unique_ptr<SqliteDatabase> db, QString blobDirectory);
    bool prepareStatements(QString* error);
    SqliteStatement& statement(Sql sql);

    std::unique_ptr<SqliteDatabase> m_db;
    QString m_blobDirectory;
    std::optional<SqliteStatementSet> m_statements;
};

} // namespace platform
