/*
 * Runs document reads, queries and commits against a DocumentStorage, judges unprivileged ones by
 * the access rules, and tells listeners' refreshes what changed. Reads run inside a ReadScope, so
 * one call sees one state of the storage; SharedRead stretches that state, with its decoded rows,
 * over several calls. A commit normalises the writes, takes the storage's commit, applies the
 * writes in memory, judges them, and then persists the changed documents under one sequence
 * number. Own changes are remembered beside the commit log, so that takeChanges and refreshQuery
 * can often update a result without reading the log or running the query again.
 */
#include "document_engine.h"

#include "document_codec.h"
#include "document_mutations.h"
#include "document_path.h"
#include "document_values.h"
#include "field_index.h"
#include "query_result_update.h"
#include "write_normalizer.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include "sqlite_document_storage.h"

#include <algorithm>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The most paths of its own commits a connection keeps for its next takeChanges; beyond, it reads the log.
constexpr qsizetype kMaxOwnPaths = 1024;
// The most candidates whose room a query keeps for the next one.
constexpr qsizetype kMaxKeptCandidates = 4096;

// Ends the current call by throwing. Callers need no cleanup of their own: unwinding ends the read
// (ReadScope) or abandons the commit (CommitScope).
[[noreturn]] void fail(const QString& code, const QString& message, const QVariantMap& details = {})
{
    throw BackendError(code, message, details);
}

// A commit of the storage, abandoned unless it finishes.
class CommitScope {
public:
    // The commit begins while the members are initialised. If beginCommit throws, no CommitScope
    // exists, its destructor does not run, and abandonCommit is not called for a commit that never
    // began.
    explicit CommitScope(DocumentStorage& storage) : m_storage(storage), m_last(storage.beginCommit()) {}
    ~CommitScope()
    {
        if (!m_finished) {
            m_storage.abandonCommit();
        }
    }
    // Not copyable: a second owner would abandon or finish the same storage commit again.
    CommitScope(const CommitScope&) = delete;
    CommitScope& operator=(const CommitScope&) = delete;

    const DocumentStorage::LastCommit& last() const { return m_last; }
    void finish(qint64 sequence, qint64 commitMicros, bool changed)
    {
        m_finished = true; // a failure to finish has ended the commit too
        m_storage.finishCommit(sequence, commitMicros, changed);
    }

private:
    DocumentStorage& m_storage;
    DocumentStorage::LastCommit m_last;
    bool m_finished = false;
};

// The text goes into the details of a permission-denied failure. The empty text after the switch
// answers a value outside the named cases.
QString operationName(DocumentRules::Operation operation)
{
    switch (operation) {
    case DocumentRules::Operation::Get:
        return u"get"_s;
    case DocumentRules::Operation::List:
        return u"list"_s;
    case DocumentRules::Operation::Create:
        return u"create"_s;
    case DocumentRules::Operation::Update:
        return u"update"_s;
    case DocumentRules::Operation::Delete:
        return u"delete"_s;
    }
    return {};
}

} // namespace

// ------------------------------------------------------------------------------------------------

// A read of the storage, so that everything one call reads comes from one state of it: inside a
// shared read, that one.
class DocumentEngine::ReadScope {
public:
    // Scopes nest by counting: the outermost one begins the storage's read and the last to leave
    // ends it, so a method may open one without knowing whether its caller has.
    explicit ReadScope(DocumentEngine& engine) : m_engine(engine) { m_engine.enterRead(); }
    ~ReadScope() { m_engine.leaveRead(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    DocumentEngine& m_engine;
};

// A stored document with both its bytes and its decoded fields. The bytes stay because persist
// compares them with the new encoding and hands them back to the storage.
struct DocumentEngine::StoredRow {
    qint64 id = 0;
    QByteArray blob;
    QVariantMap data;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
    // The bytes could not be decoded: `data` is then empty and must not be taken for a document
    // without fields.
    bool damaged = false;
};

// What a commit does to one document, after all its writes to that path are folded together. No
// `original` means it was not stored before; neither `original` nor `current` means a deletion of
// something that was not there, which persist ignores.
struct DocumentEngine::PendingDocument {
    QString path;
    std::optional<StoredRow> original;
    // The fields the commit leaves; nothing when it deletes the document.
    std::optional<QVariantMap> current;
    // The index entries of `current` (FieldIndex::entriesOf).
    QList<FieldIndex::Entry> entries;
};

std::unique_ptr<DocumentEngine> DocumentEngine::open(const QString& filePath, QString* error, const Clock* clock)
{
    std::unique_ptr<SqliteDocumentStorage> storage = SqliteDocumentStorage::open(filePath, error);
    if (!storage) {
        return nullptr;
    }
    return open(std::move(storage), error, clock);
}

// Takes ownership of the storage. A BackendError while reading the last commit becomes a message
// and a null result, and the engine made so far is destroyed with its storage.
std::unique_ptr<DocumentEngine> DocumentEngine::open(std::unique_ptr<DocumentStorage> storage, QString* error,
                                                     const Clock* clock)
{
    std::unique_ptr<DocumentEngine> engine(new DocumentEngine());
    engine->m_clock = clock;
    engine->m_storage = std::move(storage);
    try {
        ReadScope scope(*engine);
        // Change tracking starts at the last commit already in the storage, so takeChanges reports
        // what comes later and not the history.
        engine->m_seenSequence = engine->lastCommitSequence();
        // Equal to the sequence seen, so that a first commit made here directly after it continues
        // the chain that rememberOwnChanges checks.
        engine->m_ownThrough = engine->m_seenSequence;
    } catch (const BackendError& e) {
        if (error != nullptr) {
            *error = u"Cannot open the document database: "_s + e.message();
        }
        return nullptr;
    }
    engine->externalDataChanged();
    return engine;
}

// Defaulted here, where the nested types declared in the class, such as StoredRow, are complete.
DocumentEngine::~DocumentEngine() = default;

// Reads and decodes one document; nothing when it is not stored. Inside an open shared read the
// answer comes from m_sharedRows when the path was asked for before. A damaged document fails with
// data-loss unless the caller tolerates it, as a commit does for documents it may replace or
// delete.
std::optional<DocumentEngine::StoredRow> DocumentEngine::loadRow(const QString& path, bool tolerateDamage)
{
    const bool shared = m_sharedReads > 0 && m_readOpen;
    std::optional<StoredRow> row;
    // Without a shared read `known` is simply the end iterator, so the storage is asked.
    if (const auto known = shared ? m_sharedRows.constFind(path) : m_sharedRows.cend(); known != m_sharedRows.cend()) {
        row = known.value();
    } else {
        if (std::optional<DocumentStorage::StoredRow> stored = m_storage->loadRow(path)) {
            row.emplace();
            row->id = stored->id;
            row->blob = std::move(stored->blob);
            row->createMicros = stored->createMicros;
            row->updateMicros = stored->updateMicros;
            row->version = stored->version;
            if (std::optional<QVariantMap> data = DocumentCodec::decode(row->blob)) {
                row->data = std::move(*data);
            } else {
                row->damaged = true;
            }
        }
        // Kept before the damage check below, and also when there is no such document: later calls
        // in the shared read repeat neither the lookup nor the decoding, whichever tolerance they
        // ask for.
        if (shared) {
            m_sharedRows.insert(path, row);
        }
    }
    if (row && row->damaged && !tolerateDamage) {
        fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(path));
    }
    return row;
}

// Depth and openness are separate because a SharedRead counts as a holder before anything is read,
// and restart() closes the read while holders remain. In both cases the next enterRead opens the
// storage's read. If beginRead throws, neither value has changed.
void DocumentEngine::enterRead()
{
    if (!m_readOpen) {
        m_storage->beginRead();
        m_readOpen = true;
    }
    ++m_readDepth;
}

void DocumentEngine::leaveRead()
{
    // The openness check covers a SharedRead under which nothing was read, or whose read restart()
    // closed: there is no storage read to end.
    if (--m_readDepth == 0 && m_readOpen) {
        closeRead();
    }
}

// Ends the storage's read and forgets what was kept from it: rows and last commit belong to that
// one state and would be stale in the next. The depth stays as it is, since restart() calls this
// with holders still counted.
void DocumentEngine::closeRead()
{
    m_readOpen = false;
    m_sharedRows.clear();
    m_sharedLastCommit.reset();
    m_storage->endRead();
}

// Within an open shared read the storage is asked once and the answer kept, since it cannot differ
// inside one state. Otherwise each call asks. The callers here hold a ReadScope, so the number
// matches the documents they read beside it.
qint64 DocumentEngine::lastCommitSequence()
{
    if (m_sharedReads == 0 || !m_readOpen) {
        return m_storage->lastCommit().sequence;
    }
    if (!m_sharedLastCommit) {
        m_sharedLastCommit = m_storage->lastCommit().sequence;
    }
    return *m_sharedLastCommit;
}

// Tells whether `sequence` is exactly the last commit of the state being read. With changes
// through 41 and a last commit of 42 it answers false, and the refresh must then go to the
// storage. Zero or less stands for an unknown commit and is refused without asking.
bool DocumentEngine::seesNoCommitAfter(qint64 sequence)
{
    if (sequence <= 0) {
        return false;
    }
    ReadScope scope(*this);
    return lastCommitSequence() == sequence;
}

DocumentEngine::SharedRead::SharedRead(DocumentEngine& engine) : m_engine(engine)
{
    // The storage's read begins with the first call that reads.
    ++m_engine.m_readDepth;
    ++m_engine.m_sharedReads;
}

// Ends the storage's read if this was the last holder and a read is open; an enclosing scope or
// SharedRead keeps it open.
DocumentEngine::SharedRead::~SharedRead()
{
    --m_engine.m_sharedReads;
    m_engine.leaveRead();
}

// Lets the calls that follow see newer commits without ending the SharedRead: the next enterRead
// opens a fresh read. Call it between calls, since a call in progress would lose the state it is
// reading.
void DocumentEngine::SharedRead::restart()
{
    if (m_engine.m_readOpen) {
        m_engine.closeRead();
    }
}

// The generation rises with each call, even when the same rules are given again, so a holder that
// compares generations sees that a replacement took place.
void DocumentEngine::setRules(std::shared_ptr<const DocumentRules> rules)
{
    std::lock_guard lock(m_rulesMutex);
    m_rules = std::move(rules);
    ++m_rulesGeneration;
}

quint64 DocumentEngine::rulesGeneration() const
{
    std::lock_guard lock(m_rulesMutex);
    return m_rulesGeneration;
}

// Answers a shared pointer of the caller's own, so rules replaced during a call stay alive until
// that call has finished with them.
std::shared_ptr<const DocumentRules> DocumentEngine::currentRules() const
{
    std::lock_guard lock(m_rulesMutex);
    return m_rules;
}

// Prepares a request whose readDocument lets the rules look at other documents. The closure holds
// `this` and `cache` by pointer, so the request must not outlive either. Paths the rules ask for
// are added to m_ruleReads, from which a listener can know which other documents its permission
// depends on.
DocumentRules::Request DocumentEngine::ruleRequest(DocumentRules::Operation operation, const Access& access,
                                                   RuleReadCache* cache)
{
    DocumentRules::Request request;
    request.operation = operation;
    request.caller = access.caller;
    request.readDocument = [this, cache](const QString& otherPath) -> std::optional<QVariantMap> {
        if (cache != nullptr) {
            if (const auto kept = cache->constFind(otherPath); kept != cache->cend()) {
                // Recorded although nothing is read: the decision depends on this document just as
                // much when its fields come from the cache.
                m_ruleReads.insert(otherPath);
                return kept.value();
            }
        }
        // Anything but a document path reads as a missing document rather than as a failure, and
        // is not recorded.
        if (!DocumentPath::parse(otherPath).isDocument()) {
            return std::nullopt;
        }
        // Recorded before the read, so that the dependence is known even when loadRow throws for a
        // damaged document.
        m_ruleReads.insert(otherPath);
        auto row = loadRow(otherPath);
        std::optional<QVariantMap> data = row ? std::optional<QVariantMap>(std::move(row->data)) : std::nullopt;
        // A missing document is cached as well, so that asking about it again costs no lookup.
        if (cache != nullptr) {
            cache->insert(otherPath, data);
        }
        return data;
    };
    return request;
}

// Fills the request for one path and throws permission-denied unless the rules permit it. With
// SegmentsGiven::OfCollection the request must already hold the collection's segments plus one
// place: for "teams/t1/members/u7" the list "teams", "t1", "members" stays and the last place
// becomes "u7", which saves splitting the path for each result.
void DocumentEngine::authorize(const DocumentRules* rules, DocumentRules::Request& request, const QString& path,
                               bool isCollection, const DocumentSnapshot& existing,
                               const std::optional<QVariantMap>& incoming, SegmentsGiven segments)
{
    request.path = path;
    if (segments == SegmentsGiven::OfCollection) {
        // The request holds the segments of the document's collection and one more for the
        // document's identifier: only that one changes.
        request.segments.last() = path.mid(path.lastIndexOf(u'/') + 1);
    } else {
        request.segments = path.split(u'/');
    }
    request.isCollection = isCollection;
    request.existing = existing;
    request.incoming = incoming;
    // Without rules everything that gets here is refused. Privileged callers are let through by
    // the calling methods, which skip this one.
    if (!rules || !rules->permits(request)) {
        fail(u"permission-denied"_s, u"Missing or insufficient permissions."_s,
             {{u"path"_s, path}, {u"operation"_s, operationName(request.operation)}});
    }
}

DocumentSnapshot DocumentEngine::get(const QString& documentPath, const Access& access)
{
    // Starts afresh, so that after the call m_ruleReads describes this call alone.
    m_ruleReads.clear();
    requireDocumentPath(documentPath);
    ReadScope scope(*this);
    return readDocument(documentPath, access);
}

// Answers one snapshot per path, in the order given. The paths are checked before anything is
// read, and one document refused or damaged fails the whole call.
QList<DocumentSnapshot> DocumentEngine::getAll(const QStringList& documentPaths, const Access& access)
{
    m_ruleReads.clear();
    for (const QString& documentPath : documentPaths) {
        requireDocumentPath(documentPath);
    }
    QList<DocumentSnapshot> snapshots;
    snapshots.reserve(documentPaths.size());
    ReadScope scope(*this);
    for (const QString& documentPath : documentPaths) {
        snapshots.append(readDocument(documentPath, access));
    }
    return snapshots;
}

void DocumentEngine::requireDocumentPath(const QString& documentPath)
{
    const DocumentPath path = DocumentPath::parse(documentPath);
    if (!path.isDocument()) {
        // A well-formed path that names something other than a document gets its own message; a
        // malformed one gets the parser's.
        fail(u"invalid-argument"_s, path.isValid() ? u"\"%1\" is not a document path"_s.arg(documentPath) : path.error());
    }
}

// Reads first and judges afterwards, because the rules see the document as `existing`. A missing
// document is judged too, so an unprivileged caller may get permission-denied instead of learning
// that it does not exist. The caller checks the path and holds the ReadScope.
DocumentSnapshot DocumentEngine::readDocument(const QString& documentPath, const Access& access)
{
    std::optional<StoredRow> row = loadRow(documentPath);
    // The fields loadRow decoded go to the caller as they are.
    const DocumentSnapshot snapshot =
        row ? DocumentSnapshot(documentPath, true, std::move(row->data), Timestamp::fromMicros(row->createMicros),
                               Timestamp::fromMicros(row->updateMicros), row->version)
            : DocumentSnapshot(documentPath, false);
    if (!access.privileged) {
        DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Get, access);
        // The temporary shared pointer lives until the end of this statement, which keeps the
        // rules alive while they judge.
        authorize(currentRules().get(), request, documentPath, false, snapshot, std::nullopt);
    }
    return snapshot;
}

// --- Queries -----------------------------------------------------------------------------------

void DocumentEngine::readCandidates(const QueryPlanner::Plan& plan, QList<QueryCandidate>& candidates)
{
    // Used when the plan may bring the same document more than once; the first row of a path is
    // taken and later ones are skipped.
    QSet<QString> seen;
    // Called for each row the storage finds. A plan whose candidates are already the results has
    // each document decoded whole at once; for other plans just the fields the plan needs are
    // extracted, and runQuery decodes the documents that select() picks.
    m_storage->readCandidates(plan, [&](const DocumentStorage::RowView& row) {
        const QByteArrayView pathUtf8 = row.pathUtf8;
        const char* data = row.data.data();
        const qsizetype size = row.data.size();
        // A result read before and unchanged since shares what was decoded then.
        const DecodedDocumentCache::Document* known =
            plan.candidatesAreResults ? m_decoded.find(pathUtf8, row.data) : nullptr;
        QString path;
        if (known) {
            path = known->path;
        } else if (!DocumentCodec::asciiText(pathUtf8.data(), pathUtf8.size(), path)) {
            path = QString::fromUtf8(pathUtf8);
        }
        // Decided before a place in `candidates` is made, so that a repeated row leaves no empty
        // candidate behind.
        if (plan.mayRepeat) {
            if (seen.contains(path)) {
                return;
            }
            seen.insert(path);
        }
        // Made in its place in the list, so that nothing is moved once read.
        QueryCandidate& candidate = candidates.emplace_back();
        candidate.path = std::move(path);
        bool readable = true;
        if (plan.candidatesAreResults) {
            // Straight from the storage's memory into the fields the caller reads.
            std::optional<QVariantMap> fields;
            if (known) {
                // A copy, so that moving the fields into the candidate below leaves the cached
                // document intact.
                fields = known->fields;
            } else {
                fields = DocumentCodec::decode(data, size, &m_keyCache, &m_textCache);
                if (fields) {
                    // `path` was moved into the candidate above, so the candidate's own path is
                    // the one to use here.
                    m_decoded.keep(pathUtf8, row.data, candidate.path, *fields);
                }
            }
            readable = fields.has_value();
            if (readable) {
                // The values stand in the order of plan.fieldSegments and are taken before the
                // fields are moved away.
                candidate.values.reserve(plan.fieldSegments.size());
                for (const QStringList& segments : plan.fieldSegments) {
                    candidate.values.append(document_values::valueAt(*fields, segments));
                }
                candidate.fields = std::move(*fields);
                candidate.decoded = true;
            }
        } else {
            // This constructor copies the bytes, so the candidate can be decoded after the storage
            // has moved on from this row.
            candidate.blob = QByteArray(data, size);
            candidate.values.resize(plan.fields.size());
            readable = DocumentCodec::extract(data, size, plan.fields, candidate.values.data());
        }
        // One unreadable document fails the whole query; leaving it out would give a result that
        // looks complete and is not.
        if (!readable) {
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
        }
        candidate.createMicros = row.createMicros;
        candidate.updateMicros = row.updateMicros;
        candidate.version = row.version;
    });
}

// Prepares the check of a query's results. For a collection query of an unprivileged caller the
// collection itself is judged first, so a refusal comes before any document is read. A collection
// group has no single collection to judge, so there the results alone are judged. The request
// points to `query`, which must outlive the returned check.
DocumentEngine::ListCheck DocumentEngine::beginList(const QueryDefinition& query, const Access& access,
                                                    RuleReadCache* cache)
{
    ListCheck check{currentRules(), ruleRequest(DocumentRules::Operation::List, access, cache)};
    check.request.query = &query;
    if (!query.isCollectionGroup()) {
        if (!access.privileged) {
            authorize(check.rules.get(), check.request, query.collectionPath, true, DocumentSnapshot(), std::nullopt);
        }
        // The request keeps the collection's segments; each result sets only its identifier.
        check.request.segments = query.collectionPath.split(u'/');
        // The empty place that authorize overwrites with each identifier: "teams/t1/members"
        // becomes "teams", "t1", "members", "". This is set up after the collection was judged,
        // since that call put in segments without the extra place.
        check.request.segments.append(QString());
    }
    return check;
}

// The same preparation as beginList without judging the collection, for a refresh that still holds
// a valid decision on it.
DocumentEngine::ListCheck DocumentEngine::listCheckOf(const QueryDefinition& query, const Access& access)
{
    ListCheck check{currentRules(), ruleRequest(DocumentRules::Operation::List, access)};
    check.request.query = &query;
    if (!query.isCollectionGroup()) {
        check.request.segments = query.collectionPath.split(u'/');
        check.request.segments.append(QString());
    }
    return check;
}

// Results of a collection query reuse the prepared segments. Those of a group query may lie in
// different collections, so their paths are split one by one.
void DocumentEngine::authorizeResult(ListCheck& check, const QueryDefinition& query, const DocumentSnapshot& result)
{
    authorize(check.rules.get(), check.request, result.path(), false, result, std::nullopt,
              query.isCollectionGroup() ? SegmentsGiven::No : SegmentsGiven::OfCollection);
}

// Tells whether one result's judgement holds for all of them. Needs the segments as beginList or
// listCheckOf left them, since the last one is cut off to get the collection's. Without rules it
// answers false, and authorize then refuses the results.
bool DocumentEngine::judgesFirstForAll(const ListCheck& check, const QueryDefinition& query)
{
    // Every result of a collection query sits in that collection, whose segments the request
    // holds before the one for a result's identifier.
    const QStringList& held = check.request.segments;
    return !query.isCollectionGroup() && check.rules
           && check.rules->judgesDocumentsAlike(held.first(held.size() - 1), DocumentRules::Operation::List);
}

// Judges results already in hand for another caller or again, without running the query.
// `positions` narrows this to some of them: with 0 and 3 the first and fourth results are judged;
// null means all. A collection query has its collection judged even when there are no results.
// Documents the rules read go through `cache`, so a caller can share them between several
// judgements.
void DocumentEngine::judgeQuery(const QueryPlanner::Plan& plan, const Access& access,
                                const QList<DocumentSnapshot>& results, const QList<qsizetype>* positions,
                                RuleReadCache& cache)
{
    m_ruleReads.clear();
    if (access.privileged) {
        return;
    }
    const QueryDefinition& query = plan.query;
    ReadScope scope(*this);
    ListCheck check = beginList(query, access, &cache);
    const bool judgeOnce = judgesFirstForAll(check, query);
    const qsizetype count = positions != nullptr ? positions->size() : results.size();
    for (qsizetype at = 0; at < count; ++at) {
        authorizeResult(check, query, results.at(positions != nullptr ? positions->at(at) : at));
        if (judgeOnce) {
            break;
        }
    }
}

// The counterpart of judgeQuery for a single document already read; `cache` serves the rules'
// reads in the same way.
void DocumentEngine::judgeDocument(const DocumentSnapshot& document, const Access& access, RuleReadCache& cache)
{
    m_ruleReads.clear();
    if (access.privileged) {
        return;
    }
    ReadScope scope(*this);
    DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Get, access, &cache);
    authorize(currentRules().get(), request, document.path(), false, document, std::nullopt);
}

// Plans the query, reads the candidates, selects and orders the rows, and then makes and judges
// the snapshots. Everything is read within one ReadScope. A refused or damaged document ends the
// call with nothing answered.
QList<DocumentSnapshot> DocumentEngine::runQuery(const QueryDefinition& input, const Access& access)
{
    m_ruleReads.clear();
    QueryPlanner::Plan plan = QueryPlanner::plan(input);
    const QueryDefinition& query = plan.query;
    ReadScope scope(*this);
    ListCheck check = beginList(query, access);

    // Left to the storage and done before reading: `plan` is passed on changeable, and
    // readCandidates follows it as it stands afterwards.
    if (!plan.equalityFilters.isEmpty()) {
        m_storage->chooseAmongEqualities(plan);
    }
    // The list of candidates keeps its room from one query to the next (up to a bound).
    QList<QueryCandidate> candidates = std::exchange(m_candidates, {});
    readCandidates(plan, candidates);
    const QList<qsizetype> rows = QueryPlanner::select(plan, candidates);
    // The room of results given back serves when it fits these without much to spare (the
    // caller may keep its results for long).
    QList<DocumentSnapshot> results;
    // For 100 rows a spare list with room for 100 to 200 is taken. A smaller one would have to
    // grow, and a larger one would tie up memory for as long as the caller keeps its results.
    if (m_spareResults.capacity() >= rows.size() && m_spareResults.capacity() <= 2 * rows.size()) {
        results = std::exchange(m_spareResults, {});
    }
    results.reserve(rows.size());
    // Rules that cannot tell one document of the collection from another judge the first result
    // for all of them.
    bool judgeEach = !access.privileged;
    // Settled once for the query, since the rules and the collection stay the same for the whole
    // loop.
    const bool judgeOnce = judgeEach && judgesFirstForAll(check, query);
    for (const qsizetype row : rows) {
        QueryCandidate& candidate = candidates[row];
        const Timestamp createTime = Timestamp::fromMicros(candidate.createMicros);
        const Timestamp updateTime = Timestamp::fromMicros(candidate.updateMicros);
        // Candidates that were only extracted from still lack their full fields; those decoded
        // while reading skip this.
        if (!candidate.decoded) {
            // Read whole only now that it is a result, here rather than on the caller's thread.
            std::optional<QVariantMap> fields =
                DocumentCodec::decode(candidate.blob.constData(), candidate.blob.size(), &m_keyCache, &m_textCache);
            if (!fields) {
                fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
            }
            candidate.fields = std::move(*fields);
        }
        results.append(DocumentSnapshot(std::move(candidate.path), true, std::move(candidate.fields), createTime,
                                        updateTime, candidate.version));
        if (judgeEach) {
            authorizeResult(check, query, results.constLast());
            // After the first result, judging goes on only when one judgement cannot stand for the
            // others.
            judgeEach = !judgeOnce;
        }
    }
    // Emptied before it is kept, so that no document data survives in m_candidates, just the room.
    // If the query throws, the list is lost and m_candidates simply starts empty next time.
    candidates.clear();
    if (candidates.capacity() <= kMaxKeptCandidates) {
        m_candidates = std::move(candidates);
    }
    return results;
}

// Keeps the room of a finished result list for the next runQuery. A list shared with someone else
// is dropped instead, since clearing it would free no room for reuse, and so is one with room for
// more than kMaxKeptCandidates.
void DocumentEngine::recycleResults(QList<DocumentSnapshot>&& documents)
{
    QList<DocumentSnapshot> given = std::move(documents);
    if (given.isDetached() && given.capacity() <= kMaxKeptCandidates) {
        given.clear(); // keeps the room of a list no one else holds
        m_spareResults = std::move(given);
    }
}

// Puts a returned result aside so that its documents can be freed in small steps by freeReleased.
// Above kMaxHeldDocuments the oldest lists are freed at once. The newest stays even if it exceeds
// the bound alone, so the bound is not strict.
void DocumentEngine::holdReleased(QList<DocumentSnapshot>&& documents)
{
    if (documents.isEmpty()) {
        recycleResults(std::move(documents));
        return;
    }
    m_heldDocuments += documents.size();
    m_heldResults.append(std::move(documents));
    while (m_heldDocuments > kMaxHeldDocuments && m_heldResults.size() > 1) {
        QList<DocumentSnapshot> oldest = m_heldResults.takeFirst();
        m_heldDocuments -= oldest.size();
        recycleResults(std::move(oldest));
    }
}

// Frees up to `maxDocuments` held documents, oldest list first, and tells whether more remain.
// With steps of 100, a list of 250 takes three calls (100, 100, 50), and the last one hands its
// room to recycleResults. What is left of the budget goes to the decoded-document cache.
bool DocumentEngine::freeReleased(qsizetype maxDocuments)
{
    qsizetype budget = maxDocuments;
    while (!m_heldResults.isEmpty() && budget > 0) {
        QList<DocumentSnapshot>& oldest = m_heldResults.first();
        if (!oldest.isDetached()) {
            // Held elsewhere too: letting go of it frees nothing yet.
            m_heldDocuments -= oldest.size();
            // Not charged to the budget, since no document is destroyed here. The count is lowered
            // first, while the list's size can still be read.
            m_heldResults.removeFirst();
            continue;
        }
        const qsizetype count = std::min(budget, oldest.size());
        oldest.resize(oldest.size() - count); // keeps the list's room
        m_heldDocuments -= count;
        budget -= count;
        if (oldest.isEmpty()) {
            recycleResults(m_heldResults.takeFirst());
        }
    }
    // Then what the decoded-document cache dropped to make room during the reads.
    const bool droppedRemain = budget > 0 ? m_decoded.freeDropped(budget) : m_decoded.droppedCount() > 0;
    return !m_heldResults.isEmpty() || droppedRemain;
}

// For a caller that keeps neither plan nor path prints: both are made for this one call.
QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const Access& access,
                                                     const QList<DocumentSnapshot>& previous,
                                                     const QSet<QString>& changedPaths)
{
    const QueryPlanner::Plan plan = QueryPlanner::plan(input);
    QList<size_t> pathPrints;
    return refreshQuery(input, plan, access, previous, changedPaths, pathPrints);
}

// For a caller that knows the changed paths but not the written documents. With `written` empty,
// the changed documents in the query's scope are read from the storage.
QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const QueryPlanner::Plan& plan,
                                                     const Access& access, const QList<DocumentSnapshot>& previous,
                                                     const QSet<QString>& changedPaths, QList<size_t>& pathPrints)
{
    Changes changes;
    changes.paths = changedPaths;
    return refreshQuery(input, plan, access, previous, changes, pathPrints);
}

// Brings `previous` up to date from the documents that changed, instead of running the query
// again. `changes` must cover what was committed since `previous` was read, and `pathPrints` must
// belong to `previous` or differ from it in size. When the update cannot be told from the changed
// documents alone, the query is run afresh. `listDecision` carries the judgement of the collection
// from one refresh to the next, and `turnover` receives what left and what changed.
QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const QueryPlanner::Plan& plan,
                                                     const Access& access, QList<DocumentSnapshot> previous,
                                                     const Changes& changes, QList<size_t>& pathPrints,
                                                     std::shared_ptr<const ListDecision>* listDecision,
                                                     Turnover* turnover)
{
    const QSet<QString>& changedPaths = changes.paths;
    m_ruleReads.clear();
    const QueryDefinition& query = plan.query;
    std::optional<QueryResultUpdate::Outcome> outcome;
    {
        ReadScope scope(*this);
        // Whether the stored documents are those the changes account for: no commit came after
        // them (asked of the log once, within this read).
        std::optional<bool> noLaterCommit;
        const auto nothingCommittedSince = [&] {
            if (!noLaterCommit) {
                noLaterCommit = seesNoCommitAfter(changes.through);
            }
            return *noLaterCommit;
        };
        const ListDecision* kept = listDecision != nullptr && !access.privileged ? listDecision->get() : nullptr;
        // An earlier decision still stands when the rules are the same object, the changed paths
        // are fully known, none of the documents read for it is among them, and no commit came
        // after the changes. The last condition comes last because it may ask the log.
        const bool decided = kept != nullptr && !changes.everything && kept->rules == currentRules()
                             && std::none_of(kept->reads.keyBegin(), kept->reads.keyEnd(),
                                             [&changedPaths](const QString& path) { return changedPaths.contains(path); })
                             && nothingCommittedSince();
        ListCheck check = decided ? listCheckOf(query, access) : beginList(query, access);
        if (decided) {
            // What the rules read for the decision, unchanged since, serves the results' checks.
            check.rules = kept->rules;
            check.request.readCache = kept->reads;
        }

        // Only the changed documents of the query's scope are read; the results the commit did
        // not write keep their places and were judged when first read.
        const QueryResultUpdate update(plan);
        QList<DocumentSnapshot> entering;
        // In path order, so that a refresh reads (and fails on a damaged document) the same way each time.
        QStringList changed(changedPaths.cbegin(), changedPaths.cend());
        std::sort(changed.begin(), changed.end());
        for (const QString& path : std::as_const(changed)) {
            const QString parent = DocumentPath::parentText(path);
            // For "teams/t1/members/u7" a collection query compares the whole parent
            // "teams/t1/members", while a group query compares just its last segment, "members".
            const bool inScope = query.isCollectionGroup()
                                     ? DocumentPath::lastSegmentText(parent) == query.collectionGroup
                                     : parent == query.collectionPath;
            if (!inScope) {
                continue;
            }
            const auto written = changes.written.constFind(path);
            if (written != changes.written.cend()) {
                // The documents this connection's commits wrote are what is stored while no
                // commit came after them.
                std::optional<QVariantMap> stored =
                    nothingCommittedSince() ? DocumentCodec::readBack(written->data()) : std::nullopt;
                // When the commit's fields cannot be used, because a later commit exists or
                // readBack answers nothing, the document is loaded from the storage below.
                if (stored) {
                    DocumentSnapshot snapshot(path, true, std::move(*stored), written->createTime(),
                                              written->updateTime(), written->version());
                    if (update.admits(snapshot)) {
                        entering.append(std::move(snapshot));
                    }
                    continue;
                }
            }
            std::optional<StoredRow> row = loadRow(path);
            // Deleted: it does not enter, and its path among changedPaths tells the update that it
            // was written.
            if (!row) {
                continue;
            }
            DocumentSnapshot snapshot(path, true, std::move(row->data), Timestamp::fromMicros(row->createMicros),
                                      Timestamp::fromMicros(row->updateMicros), row->version);
            if (update.admits(snapshot)) {
                entering.append(std::move(snapshot));
            }
        }
        // One print per previous result, in the same order. A differing size, as with an empty
        // list on the first refresh, means they must be computed.
        if (pathPrints.size() != previous.size()) {
            pathPrints = QueryResultUpdate::pathPrints(previous);
        }
        outcome = update.applyTaking(previous, changedPaths, std::move(entering), &pathPrints);
        if (outcome && !access.privileged) {
            // Results at other positions were not written by these changes, so just these are
            // judged. The first refusal ends the refresh by throwing.
            for (const qsizetype position : std::as_const(outcome->changed)) {
                authorizeResult(check, query, outcome->results.at(position));
            }
        }
        // A new decision is stored when the collection was judged in this call, or when judging
        // the results made the rules read more documents (say three where two were kept). It is a
        // new object rather than a change to the old one, which others may still hold. Privileged
        // access involves no decision, so none is kept.
        if (listDecision != nullptr) {
            if (access.privileged) {
                listDecision->reset();
            } else if (!decided || check.request.readCache.size() != kept->reads.size()) {
                *listDecision = std::make_shared<const ListDecision>(ListDecision{check.rules, check.request.readCache});
            }
        }
    }
    if (!outcome) {
        // A full limit that documents never among the results may fill now: read afresh (with
        // a list check of its own, whose reads are the ones the caller learns of).
        pathPrints.clear();
        // The decision goes too: runQuery judges the collection itself and does not hand its
        // decision back.
        if (listDecision != nullptr) {
            listDecision->reset();
        }
        QList<DocumentSnapshot> results = runQuery(input, access);
        // Nothing was carried over, so the whole previous result is given out as having left, no
        // positions are named, and the last value marks a fresh read.
        if (turnover != nullptr) {
            *turnover = Turnover{std::move(previous), {}, true};
        }
        return results;
    }
    // These prints belong to the new results; the caller passes both to the next refresh.
    pathPrints = std::move(outcome->prints);
    if (turnover != nullptr) {
        *turnover = Turnover{std::move(outcome->left), std::move(outcome->changed), false};
    }
    return std::move(outcome->results);
}

// --- Commits -----------------------------------------------------------------------------------

qint64 DocumentEngine::nextCommitMicros(qint64 lastMicros)
{
    qint64 now = 0;
    // The system clock is read directly in microseconds, because the Clock interface is used here
    // in milliseconds.
    if (m_clock == nullptr || m_clock == &Clock::system()) {
        now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    } else {
        // A clock at 1500 ms gives 1500000 for each commit in that millisecond. The rule below
        // then makes the second one 1500001, and a clock set back continues from the last commit
        // in the same way.
        now = m_clock->nowMs() * 1000;
    }
    // Commit times never repeat and never go backwards, also across connections.
    return std::max(now, lastMicros + 1);
}

// Applies all the writes or none. Whatever throws before finish() leaves through CommitScope,
// which abandons the storage's commit, including documents already persisted. With a
// `receiptPath`, a document stored there in the same commit marks it as applied.
DocumentEngine::CommitResult DocumentEngine::commit(const QList<DocumentWrite>& input, const Access& access,
                                                    const QString& receiptPath)
{
    // Everything that can be checked without the stored documents is checked before the lock.
    const QList<DocumentWrite> writes = WriteNormalizer::normalize(input, kMaxWritesPerCommit);

    m_ruleReads.clear();
    CommitScope transaction(*m_storage);
    const DocumentStorage::LastCommit last = transaction.last();
    // Provisional: the number is used up only if something changes. After commit 41, a commit that
    // changes nothing leaves 41 as the last, and the next one tries 42 again.
    const qint64 sequence = last.sequence + 1;
    const qint64 commitMicros = nextCommitMicros(last.micros);

    // A receipt found means that this commit was applied before: its time is answered with no
    // changes, and the open commit is abandoned on return. A damaged receipt still proves that
    // much, so the time it was stored stands in for the unreadable one.
    if (!receiptPath.isEmpty()) {
        if (const std::optional<StoredRow> receipt = loadRow(receiptPath, true)) {
            const QVariant time = receipt->damaged ? QVariant() : receipt->data.value(u"commitTime"_s);
            return CommitResult{time.canConvert<Timestamp>() ? time.value<Timestamp>()
                                                             : Timestamp::fromMicros(receipt->updateMicros),
                                0, true};
        }
    }
    QList<PendingDocument> documents =
        applyWrites(writes, access, QVariant::fromValue(Timestamp::fromMicros(commitMicros)));
    // Added after applyWrites, so the access rules do not judge it, and persisted with the other
    // documents, so it exists exactly when they were committed. Its `original` stays empty because
    // none was found above.
    if (!receiptPath.isEmpty()) {
        PendingDocument receipt;
        receipt.path = receiptPath;
        receipt.current = QVariantMap{{u"commitTime"_s, QVariant::fromValue(Timestamp::fromMicros(commitMicros))}};
        documents.append(std::move(receipt));
    }
    // What each document will cost the index is known, and a document too costly refused, before
    // anything is written.
    for (PendingDocument& document : documents) {
        if (document.current) {
            document.entries = FieldIndex::entriesOf(*document.current);
            // Privileged callers are exempt from this limit, but their entries are computed all
            // the same, since persist passes them to the storage.
            if (!access.privileged && document.entries.size() > kMaxIndexEntries) {
                fail(u"invalid-argument"_s,
                     u"The document %1 would have %2 indexed values (fields and distinct array elements); "
                     "a document may have at most %3"_s.arg(document.path)
                         .arg(document.entries.size())
                         .arg(kMaxIndexEntries));
            }
        }
    }
    int changed = 0;
    QStringList changedPaths;
    // The changed documents as stored, for the refresh of this connection's listeners.
    QList<DocumentSnapshot> written;
    for (const PendingDocument& document : documents) {
        // False when the document stays as it was. It then gets no entry in the change log and
        // does not count, so listeners are not refreshed for it.
        if (persist(document, commitMicros, sequence)) {
            m_storage->recordChange(sequence, commitMicros, document.path);
            changedPaths.append(document.path);
            if (document.current) {
                // A replaced document keeps its creation time; a new one is created at the
                // commit's time.
                const qint64 createMicros = document.original ? document.original->createMicros : commitMicros;
                written.append(DocumentSnapshot(document.path, true, *document.current,
                                                Timestamp::fromMicros(createMicros),
                                                Timestamp::fromMicros(commitMicros), sequence));
            }
            ++changed;
        }
    }
    // Before the changes are remembered: if finishing throws, this connection must not believe in
    // a commit that did not happen.
    transaction.finish(sequence, commitMicros, changed > 0);
    rememberOwnChanges(last.sequence, changed > 0 ? sequence : last.sequence, changedPaths, written);
    return CommitResult{Timestamp::fromMicros(commitMicros), changed};
}

// Works out in memory what the writes leave of each document, judges them, and answers the
// documents written, in the order of their first write. Nothing is stored here. Several writes to
// one path build on each other: an update after a set sees the fields which that set left.
QList<DocumentEngine::PendingDocument> DocumentEngine::applyWrites(const QList<DocumentWrite>& writes,
                                                                   const Access& access, const QVariant& commitTime)
{
    // The state of one document while the writes are applied. `original` stays as loaded, and
    // `current` follows the writes and is nothing while the document does not exist.
    struct Working {
        std::optional<StoredRow> original;
        std::optional<QVariantMap> current;
        // The stored fields are unreadable and no write of this commit has replaced them yet.
        bool damaged = false;
        bool touched = false;
    };
    QHash<QString, Working> working;
    QStringList touched;
    // Held for the whole commit, so that all its writes are judged by the same rules.
    const std::shared_ptr<const DocumentRules> rules = currentRules();
    DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Create, access);
    request.time = commitTime.value<Timestamp>();
    // A write noted for judging, with the document as it stood just before that write and as it
    // leaves it (nothing for a deletion).
    struct RuleCheck {
        DocumentRules::Operation operation;
        DocumentSnapshot existing;
        std::optional<QVariantMap> incoming;
    };
    QList<RuleCheck> checks;

    for (const DocumentWrite& write : writes) {
        // The storage is read at the first write to a path; later writes find the working state.
        auto it = working.find(write.path);
        if (it == working.end()) {
            Working entry;
            // A damaged document can still be replaced or deleted; merges and updates need its
            // fields and fail below.
            entry.original = loadRow(write.path, true);
            if (entry.original) {
                entry.current = entry.original->data;
                entry.damaged = entry.original->damaged;
            }
            it = working.insert(write.path, std::move(entry));
        }
        Working& doc = it.value();
        // Compared with the stored version, not with what earlier writes of this commit did. An
        // expected version of 0 demands that the document does not exist.
        if (write.expectedVersion) {
            const qint64 storedVersion = doc.original ? doc.original->version : 0;
            if (storedVersion != *write.expectedVersion) {
                fail(u"aborted"_s, u"The document %1 changed since the transaction read it"_s.arg(write.path));
            }
        }
        // Its work is done by the version check above. It is neither judged nor marked as touched,
        // so a document that is only verified is not persisted.
        if (write.kind == DocumentWrite::Kind::Verify) {
            continue;
        }
        const bool existed = doc.current.has_value();
        const bool needsFields = write.kind == DocumentWrite::Kind::Merge || write.kind == DocumentWrite::Kind::Update;
        if (needsFields && doc.damaged) {
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(write.path));
        }
        std::optional<QVariantMap> next;
        switch (write.kind) {
        case DocumentWrite::Kind::Set:
            next = document_mutations::applySet(write.data, commitTime);
            break;
        case DocumentWrite::Kind::Merge: {
            // Merging into a missing document starts from empty fields and so creates it, unlike
            // an update, which fails.
            QVariantMap merged = doc.current.value_or(QVariantMap());
            document_mutations::applyMerge(merged, write.data, commitTime);
            next = std::move(merged);
            break;
        }
        case DocumentWrite::Kind::Update: {
            if (!existed) {
                fail(u"not-found"_s, u"No document to update: %1"_s.arg(write.path), {{u"path"_s, write.path}});
            }
            QVariantMap updated = *doc.current;
            document_mutations::applyUpdate(updated, write.fields, commitTime);
            next = std::move(updated);
            break;
        }
        // `next` stays empty, which is how a deletion is expressed from here on.
        case DocumentWrite::Kind::Delete:
        case DocumentWrite::Kind::Verify:
            break;
        }
        // The operation follows the working state, not the stored one: a set after a delete in the
        // same commit counts as a creation. The check keeps its own copies, because later writes
        // may change the document again.
        if (!access.privileged) {
            const DocumentRules::Operation operation =
                write.kind == DocumentWrite::Kind::Delete
                    ? DocumentRules::Operation::Delete
                    : (existed ? DocumentRules::Operation::Update : DocumentRules::Operation::Create);
            const DocumentSnapshot existing =
                doc.current ? DocumentSnapshot(write.path, true, *doc.current) : DocumentSnapshot(write.path, false);
            checks.append({operation, existing, next});
        }
        doc.current = std::move(next);
        // Getting here with a damaged document means that it was replaced or deleted, so its
        // unreadable fields no longer matter to later writes.
        doc.damaged = false;
        if (!doc.touched) {
            doc.touched = true;
            touched.append(write.path);
        }
    }

    // Every write is judged once all of them are applied, so that a rule can see the documents as
    // the whole commit leaves them (a team created together with the user document naming it).
    request.readDocumentAfter = [this, &working](const QString& otherPath) -> std::optional<QVariantMap> {
        // A path the commit touches or verifies is answered from the working state, where a
        // deleted document reads as nothing; others come from the storage.
        if (const auto it = working.constFind(otherPath); it != working.cend()) {
            return it->current;
        }
        auto row = DocumentPath::parse(otherPath).isDocument() ? loadRow(otherPath) : std::nullopt;
        return row ? std::optional<QVariantMap>(std::move(row->data)) : std::nullopt;
    };
    // The first refusal throws and with it the whole commit fails.
    for (const RuleCheck& ruleCheck : std::as_const(checks)) {
        request.operation = ruleCheck.operation;
        authorize(rules.get(), request, ruleCheck.existing.path(), false, ruleCheck.existing, ruleCheck.incoming);
    }

    QList<PendingDocument> documents;
    documents.reserve(touched.size());
    for (const QString& path : std::as_const(touched)) {
        // The working states may be moved out now, since judging, which read them through
        // readDocumentAfter, is over.
        Working& doc = working[path];
        documents.append(PendingDocument{path, std::move(doc.original), std::move(doc.current)});
    }
    return documents;
}

// Stores one document's outcome and tells whether the storage changed. Needs an open commit, and
// `document.entries` must already be filled.
bool DocumentEngine::persist(const PendingDocument& document, qint64 commitMicros, qint64 sequence)
{
    const QString& path = document.path;
    const std::optional<StoredRow>& original = document.original;
    if (!document.current && !original) {
        return false; // deleted what never existed
    }
    // The earlier fields are handed to the storage together with the row. For a damaged document
    // they are unknown, and nothing is passed rather than empty fields.
    const std::optional<QVariantMap> originalFields =
        original && !original->damaged ? std::optional<QVariantMap>(original->data) : std::nullopt;
    std::optional<DocumentStorage::StoredRow> originalRow;
    if (original) {
        originalRow = DocumentStorage::StoredRow{original->id, original->blob, original->createMicros,
                                                 original->updateMicros, original->version};
    }
    if (!document.current) {
        // `originalRow` is set here: a document with neither original nor current was turned away
        // above.
        m_storage->deleteDocument(path, *originalRow, originalFields);
        return true;
    }
    // The writes were normalised, which refuses every text the codec cannot hold.
    const QByteArray blob = DocumentCodec::encode(*document.current);
    // The size is known only after encoding, when other documents of the commit may already be
    // written; the throw takes those back through CommitScope.
    if (blob.size() > kMaxDocumentBytes) {
        fail(u"invalid-argument"_s, u"The document %1 would exceed %2 bytes"_s.arg(path).arg(kMaxDocumentBytes));
    }
    if (original && original->blob == blob) {
        return false; // Unchanged: no new version, no change event.
    }
    m_storage->writeDocument({path, originalRow, originalFields, *document.current, blob, document.entries},
                             commitMicros, sequence);
    return true;
}

// --- Change tracking ---------------------------------------------------------------------------

bool DocumentEngine::externalDataChanged()
{
    // The storage comes first so that it is asked each time. The second part reports a possible
    // change once after takeChanges answered from its own paths, because it did not look in the
    // log then and another connection may have committed meanwhile.
    const bool changed = m_storage->externalDataChanged() || m_answeredFromOwnPaths;
    m_answeredFromOwnPaths = false;
    return changed;
}

// Keeps the paths and documents of this connection's commits, so that takeChanges need not read
// the log. This holds only while no other connection's commit lies between them.
void DocumentEngine::rememberOwnChanges(qint64 previousSequence, qint64 sequence, const QStringList& paths,
                                        const QList<DocumentSnapshot>& written)
{
    // Another connection's commit came after the last one known here: only the log tells its paths.
    if (previousSequence != m_ownThrough) {
        // With m_ownThrough at 41 and a previous commit of 43, others made 42 and 43, and the
        // paths kept here no longer tell everything.
        m_ownComplete = false;
    }
    // Stays so until takeChanges has read the log, which clears the remembered paths as well.
    if (!m_ownComplete) {
        m_ownWritten.clear();
        return;
    }
    m_ownThrough = sequence;
    for (const QString& path : paths) {
        m_ownPaths.insert(path);
        // What an earlier commit left there is gone (this one may have deleted it).
        m_ownWritten.remove(path);
    }
    for (const DocumentSnapshot& document : written) {
        m_ownWritten.insert(document.path(), document);
    }
    if (m_ownWritten.size() > kMaxWrittenKept) {
        m_ownWritten.clear(); // the refresh reads them instead
    }
    // Beyond the bound, one read of the log replaces a set that would keep growing while nobody
    // takes the changes.
    if (m_ownPaths.size() > kMaxOwnPaths) {
        m_ownComplete = false;
        m_ownPaths.clear();
        m_ownWritten.clear();
    }
}

// Hands out what was committed since the last call and moves the position on, so a change is told
// once. With 40 seen and own commits 41 and 42, the answer holds the paths of both, through 42,
// without touching the log.
DocumentEngine::Changes DocumentEngine::takeChanges()
{
    Changes changes;
    if (m_ownComplete && m_ownThrough > m_seenSequence) {
        changes.paths = std::exchange(m_ownPaths, {});
        changes.written = std::exchange(m_ownWritten, {});
        changes.through = m_ownThrough;
        m_seenSequence = m_ownThrough;
        // Makes the next externalDataChanged answer true, so that the log gets looked at after
        // this shortcut.
        m_answeredFromOwnPaths = true;
        return changes;
    }
    changes = changesSince(m_seenSequence);
    // The log tells everything through `latest`: own commits are remembered afresh from there.
    const qint64 latest = changes.through;
    m_seenSequence = latest;
    m_ownPaths.clear();
    m_ownWritten.clear();
    m_ownThrough = latest;
    m_ownComplete = true;
    return changes;
}

// Reads the log after `sequence` without moving the tracking position. The last commit and the
// paths come from one ReadScope, so `through` matches the paths exactly. When `sequence` is
// already the last commit, the answer is empty.
DocumentEngine::Changes DocumentEngine::changesSince(qint64 sequence)
{
    Changes changes;
    ReadScope scope(*this);
    const qint64 latest = lastCommitSequence();
    if (latest > sequence) {
        DocumentStorage::ChangedPaths changed = m_storage->changesSince(sequence);
        // When the log cannot give the complete list, the caller must treat any document as
        // possibly changed.
        changes.everything = !changed.complete;
        changes.paths = std::move(changed.paths);
    } else if (latest < sequence) {
        // A commit this store never made: nothing can be vouched for.
        changes.everything = true;
    }
    changes.through = latest;
    return changes;
}

} // namespace platform

