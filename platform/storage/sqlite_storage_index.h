#pragma once

#include <platform/sqlite/sqlite_statement_set.h>
#include <platform/storage/storage_index.h>

#include <memory>
#include <optional>

namespace platform {

class SqliteDatabase;

// The embedded backend's storage index: one SQLite file ("storage/storage.db" in the data
// directory) with its statements prepared once.
class SqliteStorageIndex final : public StorageIndex {
public:
    // Opens (creating when needed) the index at `indexPath`; nothing and the reason when it
    // cannot be used (nothing is changed on disk then).
    static std::unique_ptr<SqliteStorageIndex> open(const QString& indexPath, QString* error);
    ~SqliteStorageIndex() override;

    std::optional<Row> find(const QString& path) override;
    Switched switchTo(const Entry& entry) override;
    std::optional<QString> remove(const QString& path) override;
    QSet<QString> namedBlobs() override;

private:
    enum Sql : int;

    explicit SqliteStorageIndex(std::unique_ptr<SqliteDatabase> db);
    bool prepareStatements(QString* error);
    SqliteStatement& statement(Sql sql);

    std::unique_ptr<SqliteDatabase> m_db;
    std::optional<SqliteStatementSet> m_statements;
};

} // namespace platform
