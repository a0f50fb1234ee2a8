#pragma once

#include <platform/documents/document_storage.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;
class QDeadlineTimer;

namespace platform {

class PostgresNotificationListener;

// The team server's document storage: PostgreSQL 15 through libpq, one connection per storage.
//
// A document is a row (path, parent collection, collection identifier, scope key, the document
// codec's bytes, a JSONB projection of its fields, create and update time, version). The scope key
// is the document at the root of the path (a team's or a user's own), by which the tables can
// later be distributed. The codec's bytes are the truth; the projection only finds candidates:
// it holds each index entry of the document (FieldIndex::entriesOf) under a key naming the value's
// kind and field path (a scalar as itself, an array's elements as a list), so that equality, "in"
// and array-contains on any field are containments answered by a GIN (jsonb_path_ops) index, and
// ranges compare the projected value. Text is projected with U+0000 and U+0001 spelt as two
// characters (JSONB holds no U+0000) in a way that keeps both equality and order. The fields the
// application orders or ranges on (createdAt, startSec, label, a receipt's commitTime, …) have
// B-tree indexes of their projected values within a collection, which serve a range on them.
//
// Commits are numbered by one counter row: a commit's transaction first updates it (UPDATE …
// RETURNING), which orders commits of every instance, makes every read inside the commit see the
// commits before it (READ COMMITTED, no retries), and gives the commit its number, which is also
// the documents' version and the change log's sequence. The commit logs its changed paths and
// pg_notify's its number on kNotifyChannel, which this connection listens to (and, once
// wakeOnExternalChanges is called, a listener connection on a thread of its own, which wakes
// the owner at once). Gets and queries
// read one REPEATABLE READ snapshot (begun with the read's first statement and ended without
// waiting, so that a get costs one round trip). A connection the server closed while it was idle
// is opened again before the next call; one lost in the middle of a read or a commit answers that
// call "unavailable" (a commit either committed whole or not at all) and is opened again on the
// next. The changes it missed are then read back from the change log.
//
// SQLSTATEs map to the hosted codes: serialization failures and deadlocks "aborted", lost or
// refused connections and shutdowns "unavailable", exhausted resources "resource-exhausted";
// anything else is "internal", its server message logged and not passed on. Every value goes to
// the server as a parameter.
class PostgresDocumentStorage final : public DocumentStorage {
public:
    // 2: B-tree indexes of the fields the application orders or ranges on.
    // 3: the projection marks an ordered field that holds what its index does not order, so that
    //    an ordered read with a limit takes only the first documents of that index; B-tree
    //    indexes of the equalities the application orders beside (a game's cuts by start).
    // 4: statistics of those equalities' values, so that the planner knows how many documents a
    //    game or a team holds.
    static constexpr int kSchemaVersion = 4;
    // How far the commit counter leaps when the database was restored or copied (claimHistory).
    static constexpr qint64 kRestoreGap = 1'000'000'000;
    static constexpr const char* kNotifyChannel = "gridwright_documents";

    // Connects (libpq connection string) and makes or migrates the schema, in one transaction
    // under an advisory lock so that instances starting together do not trip over each other.
    // Nothing and a message when the database cannot be used (unreachable, a newer schema).
    static std::unique_ptr<PostgresDocumentStorage> open(const QString& connectionString, QString* error);
    // Whether libpq accepts the connection string, and it names no password (which belongs in a
    // passfile, never where a configuration file shows it); false and why.
    static bool isAcceptableConnectionString(const QString& connectionString, QString* error);
    ~PostgresDocumentStorage() override;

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
    // Starts a listener connection of its own ("document-listener") that wakes the owner at
    // each commit of any connection, and whenever it is made again (what was committed while it
    // was down is then read back from the change log by sequence).
    bool wakeOnExternalChanges(std::function<void()> wake) override;

    // The statement that reads a plan's candidates, with its parameters (for tests: EXPLAIN).
    static QByteArray candidateQuery(const QueryPlanner::Plan& plan, QList<QByteArray>& parameters);
    // The JSONB text of a document's projection: its index entries (FieldIndex::entriesOf(fields))
    // and the marks of ordered fields holding what their indexes do not order (for tests and the
    // benchmark's anchor).
    static QByteArray projectionOf(const QList<FieldIndex::Entry>& entries, const QVariantMap& fields);

    class Result;

private:
    struct Connection;

    explicit PostgresDocumentStorage(QByteArray connectionString);
    // Within the schema's transaction: gives the documents of an older format their marks.
    void markUnorderedValues();
    bool connect(QString* error);
    // Inside open()'s transaction: the commit counter keeps the cluster and database its history
    // was written in. Found in another (a restore from a backup, or a copy), the history there has
    // gone on without this one, so numbers it handed out may name other commits here: the counter
    // leaps kRestoreGap ahead and the change log counts as pruned up to there, so that no version
    // or sequence a client holds from before matches a later commit, and a listener resuming
    // from one reads its whole result.
    void claimHistory();
    // Opens the connection again when it was lost; "unavailable" when it cannot.
    void ensureConnected();
    // A statement (prepared once per connection) with text parameters, or a command (BEGIN,
    // COMMIT) without.
    struct Step {
        QByteArray sql;
        QList<QByteArray> parameters;
        bool command = false;
    };
    // Runs steps in one round trip; their results (binary), or the first failure thrown.
    std::vector<Result> runSteps(const QList<Step>& steps, const char* what);
    // Runs one statement; the first statement of a read goes in one round trip with its BEGIN.
    Result run(const QByteArray& sql, const QList<QByteArray>& parameters, const char* what);
    void runCommand(const char* sql, const char* what);
    // Collects the answer to a read's COMMIT, which endRead sent without waiting for it.
    void settle();
    // When the server's next answer is late: never while the schema is made (an index over many
    // documents may take long), else the statement time-out and a grace
    // (PostgresConnection::answerLimit).
    QDeadlineTimer answerDeadline() const;
    // The next result, or the connection closed and "unavailable" thrown when the server is silent
    // past answerDeadline().
    pg_result* nextResult(const char* what);
    // The results of what was sent, like PQexec: the last, or the first failure.
    Result collect(const char* what);
    // A statement or script of constant text; its result, or its failure thrown.
    Result execText(const char* sql, const char* what);
    // Closes a connection whose server stopped answering (its transaction, if any, ends there).
    void dropSilentConnection();
    [[noreturn]] void failWith(const pg_result* result, const char* what);

    QByteArray m_connectionString;
    std::chrono::milliseconds m_answerLimit{0};
    bool m_answersUnbounded = false;
    std::unique_ptr<Connection> m_connection;
    QHash<QByteArray, QByteArray> m_prepared;
    bool m_missedNotifications = false;
    // A read begun whose BEGIN is not sent yet (it goes with the read's first statement), or one
    // open on the server.
    enum class ReadState { None, Pending, Open };
    ReadState m_read = ReadState::None;
    bool m_commitInFlight = false;
    // A commit's (or the schema's) transaction is open on the connection: were it lost, the
    // connection is not made again before the transaction ends.
    bool m_transactionOpen = false;
    // The change log's rows of the commit under way, written with its end.
    QList<Step> m_changeRows;
    // Set by the listener's thread: a commit may have happened since externalDataChanged looked.
    std::atomic<bool> m_woken = false;
    std::unique_ptr<PostgresNotificationListener> m_listener;
};

} // namespace platform
