#pragma once

#include <platform/storage/storage_index.h>

#include <QByteArray>
#include <QList>

#include <memory>

namespace platform {

class PostgresConnection;
class PostgresResult;

// The team server's storage index: one row per stored path in PostgreSQL, shared by every
// instance (the blobs lie in the media folder they share). The table is made or migrated in one
// transaction under an advisory lock, so that instances starting together do not trip over each
// other. Writers of one path take a transaction-scoped advisory lock on it, so that each learns
// the blob it replaced, whichever instance wrote before it.
//
// A lost connection is opened again on the next call. A call that cannot reach the database
// throws "unavailable" (or "aborted", "deadline-exceeded", "resource-exhausted" when a later try
// may get past it); any other failure "internal", the server's message logged, never passed on.
class PostgresStorageIndex final : public StorageIndex {
public:
    static constexpr int kSchemaVersion = 1;

    // Connects and makes the table when it is missing; nothing and the reason when the database
    // cannot be used or holds a newer format.
    static std::unique_ptr<PostgresStorageIndex> open(const QString& connectionString, QString* error);
    ~PostgresStorageIndex() override;

    std::optional<Row> find(const QString& path) override;
    Switched switchTo(const Entry& entry) override;
    std::optional<QString> remove(const QString& path) override;
    QSet<QString> namedBlobs() override;

private:
    class Transaction;

    explicit PostgresStorageIndex(QByteArray connectionString);
    static bool prepare(PostgresConnection& connection, QString* error);
    PostgresConnection& connection();
    PostgresResult run(const char* sql, const QList<QByteArray>& parameters = {});

    QByteArray m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
};

} // namespace platform
