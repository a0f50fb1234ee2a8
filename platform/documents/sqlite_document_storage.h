#pragma once

#include "document_storage.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class SqliteDatabase;
class SqliteStatement;
class SqliteTransaction;
class WalCheckpointer;

// The embedded document storage: one SQLite file, which other connections (other processes, or
// a second "device" in a test) may share.
//
// Each document is one row (integer id, full path, parent collection, collection identifier,
// encoded fields, create and update time, version). Collection paths, collection identifiers and
// field paths are stored once in a table of names and referred to by number. Every scalar field,
// nested map field and scalar array element has a row in a field index (FieldIndex), ordered by
// collection, through which a query finds its candidates (a collection-group query through every
// collection of its identifier, which a small table lists). Of several equality filters, the read
// goes by the one with the fewest index entries.
//
// A commit is one SQLite transaction under the file's write lock; the change log keeps the last
// 4,096 commits' paths, and the file's data version tells of other connections' commits.
class SqliteDocumentStorage final : public DocumentStorage {
public:
    // Opens (creating when needed) the database file; nothing and a message when it cannot be
    // used (not a database, a newer format, no permission).
    static std::unique_ptr<SqliteDocumentStorage> open(const QString& filePath, QString* error);
    ~SqliteDocumentStorage() override;

    void beginRead() override;
    void endRead() override;
    std::optional<StoredRow> loadRow(const QString& path) override;
    void chooseAmongEqualities(QueryPlanner::Plan& plan) override;
    void readCandidates(const QueryPlanner::Plan& plan, const RowVisitor& visit) override;
    LastCommit beginCommit() override;
    void writeDocument(const Stored& document, qint64 commitMicros, qint64 sequence) override;
    void deleteDocument(const QString& path, const StoredRow& original,
                        const std::optional<QVariantMap>& originalFields) override;
    void recordChange(qint64 sequence, qint64 commitMicros, const QString& path) override;
    void finishCommit(qint64 sequence, qint64 commitMicros, bool changed) override;
    void abandonCommit() noexcept override;
    LastCommit lastCommit() override;
    ChangedPaths changesSince(qint64 sequence) override;
    bool externalDataChanged() override;

private:
    struct Statements;
    enum class NameKind { CollectionPath = 0, CollectionId = 1, Field = 2 };

    SqliteDocumentStorage();
    bool initialise(QString* error);
    qint64 metaValue(const QString& key, qint64 fallback);
    void setMetaValue(const QString& key, qint64 value);
    // The number of a name; 0 when it was never stored (and `create` is false). Names created
    // inside a write transaction become known for good only when it commits.
    qint64 nameId(NameKind kind, const QString& name, bool create);
    SqliteStatement& cachedStatement(const QString& sql);
    // Brings the document's field index entries from those of `before` (nothing: it has none) to
    // `fresh`, rewriting only the entries that differ.
    void writeIndex(qint64 documentId, qint64 parentId, const std::optional<QVariantMap>& before,
                    const QList<FieldIndex::Entry>& fresh);
    // Deletes every index entry of a document whose stored fields cannot be read (so its entries
    // are not known): it looks through the entries of the document's collection.
    void deleteIndexOf(qint64 documentId, qint64 parentId);
    // Drops the change log's oldest commits now and then, after the commit `sequence`.
    void trimChangeLog(qint64 sequence);

    std::unique_ptr<SqliteDatabase> m_db;
    // Copies the log back into the file beside the commits (goes before m_db).
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<SqliteTransaction> m_transaction;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_queryStatements;
    QHash<QString, qint64> m_names[3];
    QHash<QString, qint64> m_pendingNames[3];
    qint64 m_sequenceFloor = 0;
    qint64 m_commitMicrosFloor = 0;
    qint64 m_dataVersion = -1;
};

} // namespace platform
