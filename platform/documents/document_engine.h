#pragma once

#include "decoded_document_cache.h"
#include "document_codec.h"
#include "document_rules.h"
#include "document_snapshot.h"
#include "document_write.h"
#include "field_index.h"
#include "query_definition.h"
#include "query_planner.h"

#include <platform/caller.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class Clock;
class DocumentStorage;

// The query and commit engine of the document database: documents read, queried and committed
// synchronously on a DocumentStorage (an SQLite file embedded, PostgreSQL on the team server).
// The document database runs it on its worker thread; it is not thread-safe apart from setRules.
//
// The QueryPlanner chooses how a query's candidates are read (by paths, through the storage's
// index of field values by the query's most selective filter, or the whole collection), the
// storage reads them, and the planner applies the exact filters, the ordering and the limit to
// the candidates' field values, so that every storage answers alike. Results are decoded here, on
// the database's thread, once each: while they are read when the read brings (nearly) only
// results, otherwise once a filter or the limit has chosen them; the caller's thread only reads
// the fields. The fields of documents read that way are kept (DecodedDocumentCache: up to 4,096
// documents of at most 16 KiB each and 2 MiB of stored bytes in all, which decode to several times
// as much memory) with the bytes they came from, so that a query that reads them again unchanged
// shares them instead of decoding them anew.
//
// A commit is one storage transaction in four steps: the writes are normalised (WriteNormalizer)
// before the write lock is taken; applied to the stored documents, each result judged by the
// access rules; the changed documents persisted with what serves queries; and the commit
// recorded in the change log, from which listeners of this and of other connections learn what
// changed.
//
// Failures throw BackendError with the hosted service's codes.
class DocumentEngine {
public:
    struct Access {
        Caller caller;
        // Trusted backend code (and tests that seed data) bypasses the access rules.
        bool privileged = false;
    };

    struct CommitResult {
        Timestamp commitTime;
        int changedDocuments = 0;
        // The commit's receipt was there already: nothing was written, and commitTime is the
        // time of the commit that left it.
        bool alreadyApplied = false;
    };

    struct Changes {
        QSet<QString> paths;
        // The change log no longer reaches back far enough: treat everything as changed.
        bool everything = false;
        // Of the paths this connection's own commits changed, the documents as those commits left
        // them (fields, times and version as stored; deleted ones are not here). They stand for
        // what is stored only while the last commit is still `through`.
        QHash<QString, DocumentSnapshot> written;
        // The last commit these changes account for (0: not known).
        qint64 through = 0;
    };

    static constexpr int kMaxWritesPerCommit = 500;
    static constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
    // The most index entries (fields and distinct array elements, FieldIndex) one document may
    // have when a caller writes it, so that no document holds the database's one worker, and every
    // read, write and listener behind it, for more than a moment (one at the bound is indexed in
    // about a tenth of a second): a larger one is refused ("invalid-argument") before anything is
    // written. The application's longest array is a folder's list of its plays: a folder of 20,000
    // plays has some 20,000 entries, and kMaxDocumentBytes already holds a folder to about 27,000
    // play identifiers, so no folder that fits in a document is refused for its entries. A tape's
    // cuts and a call sheet's slots come to a few thousand at the very most. The backend's own
    // writes (summaries of a whole team) are not bounded by it.
    static constexpr qsizetype kMaxIndexEntries = 30000;
    static constexpr qsizetype kMaxHeldDocuments = 20000;
    // The most documents of its own commits a connection keeps for the next takeChanges.
    static constexpr qsizetype kMaxWrittenKept = 64;

    // Opens (creating when needed) the database file; nothing and a message when it cannot be
    // used (not a database, a newer format, no permission). The clock gives commit times
    // (defaults to the system clock).
    static std::unique_ptr<DocumentEngine> open(const QString& filePath, QString* error, const Clock* clock = nullptr);
    // The same on a storage opened already.
    static std::unique_ptr<DocumentEngine> open(std::unique_ptr<DocumentStorage> storage, QString* error,
                                                const Clock* clock = nullptr);
    ~DocumentEngine();
    DocumentEngine(const DocumentEngine&) = delete;
    DocumentEngine& operator=(const DocumentEngine&) = delete;

    // Replaces the access rules (thread-safe). Without rules every unprivileged call is refused.
    void setRules(std::shared_ptr<const DocumentRules> rules);

    DocumentSnapshot get(const QString& documentPath, const Access& access);
    // The documents at `documentPaths`, in that order, read together (one consistent state of the
    // store); each is judged by the rules as get() judges it, and one refusal fails them all.
    QList<DocumentSnapshot> getAll(const QStringList& documentPaths, const Access& access);
    QList<DocumentSnapshot> runQuery(const QueryDefinition& query, const Access& access);
    // Takes back results runQuery answered once their reader is done with them: they end here,
    // and the list's room (when no one else holds it) serves the next query's results, so that
    // a large block is neither freed nor made again for every query.
    void recycleResults(QList<DocumentSnapshot>&& documents);
    // The same in pieces, for a thread that has other work to put first: the results are held
    // until freeReleased frees them, up to kMaxHeldDocuments (beyond that the oldest held are
    // recycled at once).
    void holdReleased(QList<DocumentSnapshot>&& documents);
    // Frees up to `maxDocuments` of the held results, oldest first, then of the documents the
    // decoded-document cache dropped; true while some remain.
    bool freeReleased(qsizetype maxDocuments);
    // What runQuery answers now, worked out from what it answered before (`previous`, under the
    // same rules and access) and the paths changed since: only the changed documents of the
    // query's collection are read, judged and placed among the others, which keep their
    // snapshots and places (QueryResultUpdate). Where a full limit may now take in a document
    // that never was a result, the query runs whole. A query whose access rules read a changed
    // document cannot be brought up to date this way: run it again whole.
    QList<DocumentSnapshot> refreshQuery(const QueryDefinition& query, const Access& access,
                                         const QList<DocumentSnapshot>& previous, const QSet<QString>& changedPaths);
    // The same for a caller that keeps the query's plan (QueryPlanner::plan of `query`, which
    // depends on the query alone) and the prints of its results' paths
    // (QueryResultUpdate::pathPrints): `pathPrints` holds those of `previous`, or is empty when
    // they are not known, and is left holding those of the answer, or empty.
    QList<DocumentSnapshot> refreshQuery(const QueryDefinition& query, const QueryPlanner::Plan& plan,
                                         const Access& access, const QList<DocumentSnapshot>& previous,
                                         const QSet<QString>& changedPaths, QList<size_t>& pathPrints);
    // A query's list check as a refresh made it: the rules it was judged under and the documents
    // they read, as read (nothing when absent). It holds for the next refresh of the same query
    // and access while the rules stay and none of those documents changed.
    struct ListDecision {
        std::shared_ptr<const DocumentRules> rules;
        QHash<QString, std::optional<QVariantMap>> reads;
    };
    // Of a refresh: what its answer no longer holds of the previous results, and where it holds
    // what they did not.
    struct Turnover {
        // The previous results the answer no longer holds (all of them when the query ran whole),
        // in no particular order.
        QList<DocumentSnapshot> left;
        // The places in the answer of the documents that came into it; with `whole`, every place.
        QList<qsizetype> entered;
        bool whole = false;
    };
    // The same from what takeChanges answered: a written document that takeChanges hands over is
    // taken as it is instead of being read back, when the read finds no commit after
    // `changes.through` (and its fields read back as they were written). `listDecision`, when
    // given, holds the decision of the last refresh of this query and access (or null) and is
    // left holding this one's: it stands for the query's list check again when `changes` name
    // every change since it was made (the caller re-runs the query whole after any change of a
    // document the rules read), the rules are the same, none of its documents is among
    // `changes.paths` and the read finds no commit after `changes.through`.
    // `previous` is taken: a list no one else holds becomes the answer, changed in place.
    // `turnover`, when given, is left holding the refresh's turnover.
    QList<DocumentSnapshot> refreshQuery(const QueryDefinition& query, const QueryPlanner::Plan& plan,
                                         const Access& access, QList<DocumentSnapshot> previous,
                                         const Changes& changes, QList<size_t>& pathPrints,
                                         std::shared_ptr<const ListDecision>* listDecision = nullptr,
                                         Turnover* turnover = nullptr);
    // Counts the rule sets given to setRules, so that a result judged under older rules is known.
    quint64 rulesGeneration() const;

    // The documents the access rules read for one caller, as they were read (nothing: absent),
    // kept so that the caller's next judgement need not read them again. They stand for what is
    // stored while none of them changes: their keeper forgets each one that does.
    using RuleReadCache = QHash<QString, std::optional<QVariantMap>>;

    // While one lives, everything the engine reads comes from one read of the storage, and each
    // document is loaded from it once however many calls ask for it (the commit the read sees
    // is asked once too): for work that asks the same of many, such as bringing every listener up
    // to date after a commit. No commit is made meanwhile. They nest.
    class SharedRead {
    public:
        explicit SharedRead(DocumentEngine& engine);
        ~SharedRead();
        SharedRead(const SharedRead&) = delete;
        SharedRead& operator=(const SharedRead&) = delete;

        // Ends the storage's read, so that the next call begins another (one that failed may have
        // lost or spoilt it); what was loaded is loaded again.
        void restart();

    private:
        DocumentEngine& m_engine;
    };

    // What a privileged read of a query answered (`plan`: QueryPlanner::plan of the query), judged
    // for `access` as runQuery judges its results: the query's collection, then the results at
    // `positions` (every result when null), only the first of them where the rules judge the
    // collection's documents alike. Throws "permission-denied". The rules take the documents
    // they read from `cache` where it holds them, and keep there those they load; lastRuleReads()
    // names every document they read either way.
    void judgeQuery(const QueryPlanner::Plan& plan, const Access& access, const QList<DocumentSnapshot>& results,
                    const QList<qsizetype>* positions, RuleReadCache& cache);
    // The same for a document a privileged get answered, judged as get judges it.
    void judgeDocument(const DocumentSnapshot& document, const Access& access, RuleReadCache& cache);
    // Whether what is read now holds no commit after `sequence` (false for 0).
    bool seesNoCommitAfter(qint64 sequence);
    // Applies all writes or none. Throws "invalid-argument", "not-found" (update of a missing
    // document), "aborted" (a document changed since a transaction read it),
    // "permission-denied", "unavailable" (the file stayed locked by another writer).
    // With a `receiptPath`, the commit is applied at most once: it stores a receipt there (with
    // the backend's rights, past the rules) in the same transaction, and a commit that finds the
    // receipt writes nothing and answers the first one's time (a client resending a commit whose
    // answer it lost). The receipt holds one field, "commitTime".
    CommitResult commit(const QList<DocumentWrite>& writes, const Access& access, const QString& receiptPath = {});

    // True when another connection committed since the last call, or may have: after takeChanges
    // answered from this connection's own commits (which a commit of another connection may have
    // followed), the next call is true, so that a caller that reads the changes when it is finds
    // every commit.
    bool externalDataChanged();
    // Paths changed by any connection since the last call. When every commit since then was this
    // connection's (each found the one before it last in the change log), the paths they wrote
    // are the answer, without reading the log, with the documents those commits left (up to
    // kMaxWrittenKept of them); a later commit of another connection is then answered by the
    // next call, as if this one had come just before it.
    Changes takeChanges();
    // The paths changed after commit `sequence`, read from the change log without taking them
    // (`everything` when the log no longer reaches back that far), through the last commit.
    Changes changesSince(qint64 sequence);
    // The last commit takeChanges accounted for: every result read since holds it.
    qint64 seenSequence() const { return m_seenSequence; }
    // Documents the access rules read during the last get or runQuery (so that a listener can
    // be re-checked when they change).
    const QSet<QString>& lastRuleReads() const { return m_ruleReads; }

private:
    struct StoredRow;
    struct PendingDocument;

    DocumentEngine() = default;
    // Reads a stored document; a damaged one fails "data-loss" unless `tolerateDamage`, when it
    // comes back marked as damaged, without fields.
    std::optional<StoredRow> loadRow(const QString& path, bool tolerateDamage = false);
    // Fails "invalid-argument" unless `documentPath` names a document.
    static void requireDocumentPath(const QString& documentPath);
    // get() inside a read the caller holds.
    DocumentSnapshot readDocument(const QString& documentPath, const Access& access);
    std::shared_ptr<const DocumentRules> currentRules() const;
    // A request whose documents the rules read come from `cache` where it holds them (and are kept
    // there once loaded), when given.
    DocumentRules::Request ruleRequest(DocumentRules::Operation operation, const Access& access,
                                       RuleReadCache* cache = nullptr);
    // Whether the request already holds the segments of the document's collection (and a last
    // one, which authorize sets to the document's identifier), as for each result of a query.
    enum class SegmentsGiven { No, OfCollection };
    // Fails "permission-denied" unless the rules allow the request on `path`.
    static void authorize(const DocumentRules* rules, DocumentRules::Request& request, const QString& path,
                          bool isCollection, const DocumentSnapshot& existing,
                          const std::optional<QVariantMap>& incoming, SegmentsGiven segments = SegmentsGiven::No);

    // A query's list check: the rules in force and a list request for the query, with the query's
    // collection already allowed (unless privileged) and, for a collection query, its segments
    // held for the check of each result.
    struct ListCheck {
        std::shared_ptr<const DocumentRules> rules;
        DocumentRules::Request request;
    };
    ListCheck beginList(const QueryDefinition& query, const Access& access, RuleReadCache* cache = nullptr);
    // Whether the check of a collection query's first result stands for every result (the rules
    // judge the collection's documents alike).
    static bool judgesFirstForAll(const ListCheck& check, const QueryDefinition& query);
    // The same without judging the collection (its answer known already).
    ListCheck listCheckOf(const QueryDefinition& query, const Access& access);
    // Fails "permission-denied" unless the rules allow the query to return `result`.
    static void authorizeResult(ListCheck& check, const QueryDefinition& query, const DocumentSnapshot& result);

    // Runs a plan's read: adds the candidates, with the values of the plan's fields, to `candidates`.
    void readCandidates(const QueryPlanner::Plan& plan, QList<QueryCandidate>& candidates);

    // The documents a commit's writes touch, in the order first touched, each with the state the
    // writes leave it in; every result is judged by the access rules.
    QList<PendingDocument> applyWrites(const QList<DocumentWrite>& writes, const Access& access,
                                       const QVariant& commitTime);
    // Stores a touched document (row and index entries); false when it is unchanged.
    bool persist(const PendingDocument& document, qint64 commitMicros, qint64 sequence);
    // After a commit of this connection (numbered `sequence`, the same as `previousSequence` when
    // it changed nothing) that found `previousSequence` last in the log: keeps the paths it
    // changed for takeChanges while no other connection's commit came in between, and the
    // documents it left at them (`written`: those it did not delete).
    void rememberOwnChanges(qint64 previousSequence, qint64 sequence, const QStringList& paths,
                            const QList<DocumentSnapshot>& written);
    qint64 nextCommitMicros(qint64 lastMicros);

    // A read of the storage (ReadScope), kept open while a SharedRead lives.
    class ReadScope;
    void enterRead();
    void leaveRead();
    void closeRead();
    // The last commit the read sees (asked once within a shared read).
    qint64 lastCommitSequence();

    std::unique_ptr<DocumentStorage> m_storage;
    // Reads entered and not left; whether the storage's read is open; shared reads living.
    int m_readDepth = 0;
    bool m_readOpen = false;
    int m_sharedReads = 0;
    // Within a shared read: the rows loaded (nothing: absent) and the last commit seen.
    QHash<QString, std::optional<StoredRow>> m_sharedRows;
    std::optional<qint64> m_sharedLastCommit;
    // Empty between queries; holds the room of the last query's candidates.
    QList<QueryCandidate> m_candidates;
    // Empty between queries; holds the room of results given back.
    QList<DocumentSnapshot> m_spareResults;
    // Results given back to be freed in pieces, oldest first, and how many documents they hold.
    QList<QList<DocumentSnapshot>> m_heldResults;
    qsizetype m_heldDocuments = 0;
    const Clock* m_clock = nullptr;
    mutable std::mutex m_rulesMutex;
    std::shared_ptr<const DocumentRules> m_rules;
    quint64 m_rulesGeneration = 0;
    QSet<QString> m_ruleReads;
    // Share the texts of map keys and short texts of values between the documents a query decodes.
    DocumentCodec::KeyCache m_keyCache;
    DocumentCodec::TextCache m_textCache;
    // The fields of documents queries read lately, shared with the next query that reads them unchanged.
    DecodedDocumentCache m_decoded;
    qint64 m_seenSequence = 0;
    // The paths of this connection's commits after m_seenSequence, through the commit numbered
    // m_ownThrough, while those commits are all there were since (else m_ownComplete is false
    // and takeChanges reads the log).
    QSet<QString> m_ownPaths;
    // Of m_ownPaths, the documents as the last commit that changed each left it (none for a
    // deleted one), up to kMaxWrittenKept.
    QHash<QString, DocumentSnapshot> m_ownWritten;
    qint64 m_ownThrough = 0;
    bool m_ownComplete = true;
    // takeChanges answered from m_ownPaths since externalDataChanged last looked.
    bool m_answeredFromOwnPaths = false;
};

} // namespace platform
