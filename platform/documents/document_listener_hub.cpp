#include "document_listener_hub.h"

#include "document_path.h"

#include <QVarLengthArray>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// A result's fingerprint is the sum of one hash per document and one of their count, so that a
// result that differs from the last one in a run of documents is printed from that run alone.
// Order does not count: a query orders its documents by their contents, and a path and a version
// name one content, so the same documents make the same result.
size_t documentPrint(const DocumentSnapshot& document)
{
    return qHashMulti(0x5bd1e995, document.path(), document.exists(), document.version());
}

size_t countPrint(qsizetype count)
{
    return qHashMulti(0x2545f491, count);
}

size_t fingerprint(const QList<DocumentSnapshot>& documents, const std::optional<BackendError>& error)
{
    size_t sum = countPrint(documents.size());
    for (const DocumentSnapshot& document : documents) {
        sum += documentPrint(document);
    }
    if (error) {
        sum += qHashMulti(0x9e3779b9, error->code(), error->message());
    }
    return sum;
}

// The fingerprint of `now`, brought up to date from results of `wasCount` documents printed
// `wasPrint` (fingerprint(was, no error)) with `turnover`: as fingerprintFrom answers, from the
// documents that left and came alone.
size_t fingerprintAfter(size_t wasPrint, qsizetype wasCount, const QList<DocumentSnapshot>& now,
                        const DocumentEngine::Turnover& turnover)
{
    size_t sum = wasPrint - countPrint(wasCount) + countPrint(now.size());
    for (const DocumentSnapshot& document : turnover.left) {
        sum -= documentPrint(document);
    }
    if (turnover.whole) {
        for (const DocumentSnapshot& document : now) {
            sum += documentPrint(document);
        }
    } else {
        for (const qsizetype at : turnover.entered) {
            sum += documentPrint(now.at(at));
        }
    }
    return sum;
}

// The listeners one read of a refresh serves: those of one target, and of a read brought up to
// date from a last result, those whose last result it was.
struct ReadKey {
    const QString* targetKey = nullptr;
    size_t targetPrint = 0;
    bool fromLast = false;
    size_t lastSignature = 0;

    friend bool operator==(const ReadKey& a, const ReadKey& b)
    {
        return a.fromLast == b.fromLast && a.lastSignature == b.lastSignature && a.targetPrint == b.targetPrint
               && *a.targetKey == *b.targetKey;
    }
    friend size_t qHash(const ReadKey& key, size_t seed)
    {
        return qHashMulti(seed, key.targetPrint, key.fromLast, key.lastSignature);
    }
};

// Failures that leave the storage's read as it was: the rules' refusal and a request refused
// before anything was read. After any other, the read is begun again.
bool leavesTheReadWhole(const BackendError& error)
{
    return error.code() == u"permission-denied"_s || error.code() == u"invalid-argument"_s;
}

// `into` with the members of `other` too. A set that holds them all already is left as it is,
// not copied from the one it shares (the engine's last rule reads).
void uniteInto(QSet<QString>& into, const QSet<QString>& other)
{
    if (into.size() < other.size()) {
        const QSet<QString> mine = std::exchange(into, other);
        for (const QString& path : mine) {
            if (!into.contains(path)) {
                into.insert(path);
            }
        }
        return;
    }
    for (const QString& path : other) {
        if (!into.contains(path)) {
            into.insert(path);
        }
    }
}

} // namespace

// The paths one refresh's changes name and the collections that hold them, by path and by name,
// asked of listener after listener: a few are looked for one by one (cheaper than hashing them
// into sets), more in sets.
class DocumentListenerHub::ChangedPaths {
public:
    explicit ChangedPaths(const QSet<QString>& paths) : m_paths(paths), m_few(paths.size() <= kFew)
    {
        for (const QString& path : paths) {
            QString parent = DocumentPath::parentText(path);
            QString group = DocumentPath::lastSegmentText(parent);
            if (m_few) {
                m_fewPaths.append(&path);
                if (!m_fewParents.contains(parent)) {
                    m_fewParents.append(std::move(parent));
                }
                if (!m_fewGroups.contains(group)) {
                    m_fewGroups.append(std::move(group));
                }
            } else {
                m_parents.insert(std::move(parent));
                m_groups.insert(std::move(group));
            }
        }
    }

    // Whether one of the paths is among `others`.
    bool anyAmong(const QSet<QString>& others) const
    {
        if (others.isEmpty()) {
            return false;
        }
        if (!m_few) {
            return others.intersects(m_paths);
        }
        return std::any_of(m_fewPaths.cbegin(), m_fewPaths.cend(), [&others](const QString* path) {
            return others.contains(*path);
        });
    }
    bool hasParent(const QString& collectionPath) const
    {
        return m_few ? m_fewParents.contains(collectionPath) : m_parents.contains(collectionPath);
    }
    bool hasGroup(const QString& collectionId) const
    {
        return m_few ? m_fewGroups.contains(collectionId) : m_groups.contains(collectionId);
    }

private:
    static constexpr qsizetype kFew = 8;
    const QSet<QString>& m_paths;
    const bool m_few;
    QVarLengthArray<const QString*, kFew> m_fewPaths;
    QVarLengthArray<QString, kFew> m_fewParents;
    QVarLengthArray<QString, kFew> m_fewGroups;
    QSet<QString> m_parents;
    QSet<QString> m_groups;
};

DocumentListenerHub::TargetRead DocumentListenerHub::read(DocumentEngine::SharedRead& shared, Listener& listener,
                                                         const DocumentEngine::Changes* changes, bool bringUpToDate)
{
    TargetRead read;
    read.rulesGeneration = m_engine.rulesGeneration();
    // Read with the backend's own rights: judged for each listener afterwards.
    const DocumentEngine::Access pastTheRules{Caller::nobody(), true};
    try {
        if (listener.target.query && !listener.plan) {
            // The plan depends on the query alone, which a listener keeps for its life.
            listener.plan = std::make_shared<const QueryPlanner::Plan>(QueryPlanner::plan(*listener.target.query));
        }
        read.plan = listener.plan;
        if (changes != nullptr && bringUpToDate && !listener.target.query) {
            // A document listener's last result stands unless its document changed.
            if (changes->paths.contains(listener.target.documentPath)) {
                read.documents.append(m_engine.get(listener.target.documentPath, pastTheRules));
                read.signature = fingerprint(read.documents, std::nullopt);
                read.entered = QList<qsizetype>{0};
            } else {
                read.documents = listener.documents;
                read.signature = listener.signature;
                read.entered = QList<qsizetype>();
            }
        } else if (changes != nullptr && bringUpToDate) {
            QList<size_t> prints = listener.pathPrints;
            DocumentEngine::Turnover turnover;
            read.documents = m_engine.refreshQuery(*listener.target.query, *listener.plan, pastTheRules,
                                                   listener.documents, *changes, prints, nullptr, &turnover);
            if (turnover.whole) {
                read.signature = fingerprint(read.documents, std::nullopt);
            } else {
                read.pathPrints = std::move(prints);
                read.signature = fingerprintAfter(listener.signature, listener.documents.size(), read.documents, turnover);
                read.entered = std::move(turnover.entered);
            }
            // What left the last result is freed between jobs, as the last result itself is.
            m_engine.holdReleased(std::move(turnover.left));
        } else {
            if (listener.target.query) {
                read.documents = m_engine.runQuery(*listener.target.query, pastTheRules);
            } else {
                read.documents.append(m_engine.get(listener.target.documentPath, pastTheRules));
            }
            read.signature = fingerprint(read.documents, std::nullopt);
        }
    } catch (const BackendError& error) {
        read.error = error;
    } catch (const std::exception& error) {
        read.error = BackendError(u"internal"_s, QString::fromUtf8(error.what()));
    }
    if (read.error && !leavesTheReadWhole(*read.error)) {
        shared.restart();
    }
    return read;
}

std::optional<BackendError> DocumentListenerHub::judge(DocumentEngine::SharedRead& shared, Listener& listener,
                                                       const TargetRead& read, bool whole)
{
    std::optional<BackendError> error;
    try {
        if (listener.target.query && read.plan) {
            // A read that failed is judged by the query's collection alone: a caller the rules
            // refuse learns that first, as from a query of their own.
            const QList<qsizetype> none;
            const QList<qsizetype>* positions = read.error ? &none : (whole ? nullptr : &*read.entered);
            m_engine.judgeQuery(*read.plan, listener.access, read.documents, positions, listener.ruleValues);
        } else if (!listener.target.query && !read.error && (whole || !read.entered->isEmpty())) {
            m_engine.judgeDocument(read.documents.constFirst(), listener.access, listener.ruleValues);
        }
    } catch (const BackendError& failure) {
        error = failure;
    } catch (const std::exception& failure) {
        error = BackendError(u"internal"_s, QString::fromUtf8(failure.what()));
    }
    if (error && !leavesTheReadWhole(*error)) {
        shared.restart();
    }
    if (whole) {
        listener.ruleReads = m_engine.lastRuleReads();
        listener.ruleValues.removeIf([&listener](const auto& kept) { return !listener.ruleReads.contains(kept.key()); });
    } else {
        // The documents kept from the last result were judged before; what the rules read for
        // them still counts.
        uniteInto(listener.ruleReads, m_engine.lastRuleReads());
    }
    if (!error) {
        error = read.error;
    }
    return error;
}

void DocumentListenerHub::remember(Listener& listener, const TargetRead& read)
{
    listener.signature = read.signature;
    listener.rulesGeneration = read.rulesGeneration;
    QList<DocumentSnapshot> last = std::exchange(listener.documents, read.documents);
    if (last.isDetached()) {
        // The last holder of the last result frees it between jobs: freeing it here would hold
        // up the new one.
        m_engine.holdReleased(std::move(last));
    }
    listener.pathPrints = read.pathPrints;
}

DocumentListenerHub::Delivery DocumentListenerHub::add(quint64 id, Target target, DocumentEngine::Access access)
{
    Listener listener;
    listener.targetKey = target.query ? target.query->canonicalKey() : u"doc:"_s + target.documentPath;
    listener.targetPrint = qHash(listener.targetKey, size_t(0));
    listener.target = std::move(target);
    listener.access = std::move(access);
    DocumentEngine::SharedRead shared(m_engine);
    TargetRead first = read(shared, listener, nullptr, false);
    std::optional<BackendError> error = judge(shared, listener, first, true);
    if (error) {
        return Delivery{id, {}, std::move(error)};
    }
    remember(listener, first);
    m_listeners.insert(id, std::move(listener));
    return Delivery{id, std::move(first.documents), std::nullopt};
}

void DocumentListenerHub::remove(quint64 id)
{
    m_listeners.remove(id);
}

bool DocumentListenerHub::mayBeAffected(quint64 id, const DocumentEngine::Changes& changes) const
{
    const auto it = m_listeners.constFind(id);
    if (it == m_listeners.cend()) {
        return true;
    }
    const ChangedPaths changed(changes.paths);
    return isAffected(*it, changes, changed, !changes.everything && changed.anyAmong(it->ruleReads));
}

bool DocumentListenerHub::isAffected(const Listener& listener, const DocumentEngine::Changes& changes,
                                     const ChangedPaths& changed, bool rulesReadAChange)
{
    if (changes.everything || rulesReadAChange) {
        return true;
    }
    if (!listener.target.query) {
        return changes.paths.contains(listener.target.documentPath);
    }
    const QueryDefinition& query = *listener.target.query;
    return query.isCollectionGroup() ? changed.hasGroup(query.collectionGroup) : changed.hasParent(query.collectionPath);
}

QList<DocumentListenerHub::Delivery> DocumentListenerHub::refresh(const DocumentEngine::Changes& changes)
{
    QList<Delivery> deliveries;
    if (m_listeners.isEmpty() || (!changes.everything && changes.paths.isEmpty())) {
        return deliveries;
    }
    const ChangedPaths changed(changes.paths);
    // Deliver in registration order so that listeners see a stable sequence.
    QVarLengthArray<std::pair<quint64, Listener*>, 8> ordered;
    ordered.reserve(m_listeners.size());
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        ordered.append({it.key(), &it.value()});
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    DocumentEngine::SharedRead shared(m_engine);
    const quint64 rulesGeneration = m_engine.rulesGeneration();
    // The rules' reads a listener kept stand for what this read sees while the changes name every
    // commit it sees: those the changes name are forgotten, and the rest are still as stored.
    std::optional<bool> keptReadsStand;
    const auto keptReadsStandNow = [&] {
        if (!keptReadsStand) {
            keptReadsStand = !changes.everything && m_engine.seesNoCommitAfter(changes.through);
        }
        return *keptReadsStand;
    };
    QHash<ReadKey, TargetRead> reads;
    QList<quint64> failed;
    for (const auto& [id, entry] : std::as_const(ordered)) {
        Listener& listener = *entry;
        const bool rulesReadAChange = !changes.everything && changed.anyAmong(listener.ruleReads);
        if (!isAffected(listener, changes, changed, rulesReadAChange)) {
            continue;
        }
        const bool sameRules = !changes.everything && listener.rulesGeneration == rulesGeneration;
        if (!sameRules || !keptReadsStandNow()) {
            listener.ruleValues.clear();
        } else if (rulesReadAChange) {
            listener.ruleValues.removeIf([&changes](const auto& kept) { return changes.paths.contains(kept.key()); });
        }
        const bool bringUpToDate = !changes.everything && (listener.target.query ? listener.plan != nullptr
                                                                 && changes.paths.size() <= kMaxChangesBroughtUpToDate
                                                                           : listener.documents.size() == 1);
        const ReadKey key{&listener.targetKey, listener.targetPrint, bringUpToDate,
                          bringUpToDate ? listener.signature : 0};
        auto it = reads.find(key);
        if (it == reads.end()) {
            it = reads.insert(key, read(shared, listener, &changes, bringUpToDate));
        }
        const TargetRead& result = it.value();
        const bool whole = !sameRules || rulesReadAChange || !result.entered;
        const std::optional<BackendError> error = judge(shared, listener, result, whole);
        if (error) {
            deliveries.append(Delivery{id, {}, error, 0, changes.through});
            failed.append(id);
            continue;
        }
        const bool same = result.signature == listener.signature;
        remember(listener, result);
        if (!listener.plan) {
            listener.plan = result.plan;
        }
        if (!same) {
            deliveries.append(Delivery{id, result.documents, std::nullopt, 0, changes.through});
        }
    }
    for (const quint64 id : std::as_const(failed)) {
        m_listeners.remove(id);
    }
    return deliveries;
}

} // namespace platform
