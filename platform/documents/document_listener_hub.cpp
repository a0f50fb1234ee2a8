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

bool sameDocument(const DocumentSnapshot& a, const DocumentSnapshot& b)
{
    if (a.version() != b.version() || a.exists() != b.exists()) {
        return false;
    }
    // A result kept from the last one shares its path's text with it: no need to read the text.
    const QString& path = a.path();
    const QString& other = b.path();
    return (path.constData() == other.constData() && path.size() == other.size()) || path == other;
}

// The fingerprint of `now` from that of `was` (fingerprint(was, no error)): the documents the two
// share at their start and end cancel out, and only the run between is hashed.
size_t fingerprintFrom(size_t wasPrint, const QList<DocumentSnapshot>& was, const QList<DocumentSnapshot>& now)
{
    const qsizetype common = std::min(was.size(), now.size());
    qsizetype head = 0;
    while (head < common && sameDocument(was.at(head), now.at(head))) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < common - head && sameDocument(was.at(was.size() - 1 - tail), now.at(now.size() - 1 - tail))) {
        ++tail;
    }
    size_t sum = wasPrint - countPrint(was.size()) + countPrint(now.size());
    for (qsizetype at = head; at < was.size() - tail; ++at) {
        sum -= documentPrint(was.at(at));
    }
    for (qsizetype at = head; at < now.size() - tail; ++at) {
        sum += documentPrint(now.at(at));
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

// The listeners one result of a refresh serves: those of one group (identical listeners of one
// caller), and of a result brought up to date from a last one, those whose last result it was.
struct SharedResultKey {
    const QString* groupKey = nullptr;
    size_t groupPrint = 0;
    bool fromLast = false;
    size_t lastSignature = 0;

    friend bool operator==(const SharedResultKey& a, const SharedResultKey& b)
    {
        return a.fromLast == b.fromLast && a.lastSignature == b.lastSignature && a.groupPrint == b.groupPrint
               && *a.groupKey == *b.groupKey;
    }
    friend size_t qHash(const SharedResultKey& key, size_t seed)
    {
        return qHashMulti(seed, key.groupPrint, key.fromLast, key.lastSignature);
    }
};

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

bool DocumentListenerHub::canBringUpToDate(const Listener& listener, const DocumentEngine::Changes& changes,
                                           bool rulesReadAChange) const
{
    return listener.target.query && !changes.everything
           && changes.paths.size() <= kMaxChangesBroughtUpToDate && !rulesReadAChange
           && listener.rulesGeneration == m_engine.rulesGeneration();
}

DocumentListenerHub::Result DocumentListenerHub::evaluate(Listener& listener, const DocumentEngine::Changes* changes,
                                                         bool bringUpToDate)
{
    Result result;
    result.rulesGeneration = m_engine.rulesGeneration();
    const bool upToDate = changes != nullptr && bringUpToDate;
    const qsizetype wasCount = listener.documents.size();
    DocumentEngine::Turnover turnover;
    try {
        if (upToDate) {
            if (!listener.plan) {
                // The plan depends on the query alone, which a listener keeps for its life.
                listener.plan = std::make_shared<const QueryPlanner::Plan>(QueryPlanner::plan(*listener.target.query));
            }
            // The last result and its prints are handed over, to be changed in place where no one
            // else holds them; the listener takes the new ones (remember).
            QList<size_t> prints = std::move(listener.pathPrints);
            std::shared_ptr<const DocumentEngine::ListDecision> decision = listener.listDecision;
            result.documents = m_engine.refreshQuery(*listener.target.query, *listener.plan, listener.access,
                                                     std::move(listener.documents), *changes, prints, &decision,
                                                     &turnover);
            result.pathPrints = std::move(prints);
            result.listDecision = std::move(decision);
        } else if (listener.target.query) {
            result.documents = m_engine.runQuery(*listener.target.query, listener.access);
        } else {
            result.documents.append(m_engine.get(listener.target.documentPath, listener.access));
        }
    } catch (const BackendError& error) {
        result.error = error;
    } catch (const std::exception& error) {
        result.error = BackendError(u"internal"_s, QString::fromUtf8(error.what()));
    }
    result.ruleReads = m_engine.lastRuleReads();
    if (upToDate) {
        // The kept documents were judged before; what the rules read for them still counts.
        uniteInto(result.ruleReads, listener.ruleReads);
    }
    // A registered query listener holds its last result with that result's fingerprint: only what
    // differs from it is hashed.
    const bool printedBefore = changes != nullptr && listener.target.query.has_value();
    if (!printedBefore || result.error) {
        result.signature = fingerprint(result.documents, result.error);
    } else if (upToDate) {
        result.signature = fingerprintAfter(listener.signature, wasCount, result.documents, turnover);
    } else {
        result.signature = fingerprintFrom(listener.signature, listener.documents, result.documents);
    }
    // What left the last result is freed between jobs, as the last result itself is (remember).
    m_engine.holdReleased(std::move(turnover.left));
    return result;
}

void DocumentListenerHub::remember(Listener& listener, const Result& result)
{
    listener.signature = result.signature;
    listener.ruleReads = result.ruleReads;
    listener.rulesGeneration = result.rulesGeneration;
    if (listener.target.query) {
        // The last result is freed between jobs: freeing it here would hold up the new one.
        m_engine.holdReleased(std::exchange(listener.documents, result.documents));
        listener.pathPrints = result.pathPrints;
        listener.listDecision = result.error ? nullptr : result.listDecision;
    }
}

DocumentListenerHub::Delivery DocumentListenerHub::add(quint64 id, Target target, DocumentEngine::Access access)
{
    Listener listener;
    listener.groupKey = (target.query ? target.query->canonicalKey() : u"doc:"_s + target.documentPath) + u"|caller:"_s
                        + access.caller.uid + (access.privileged ? u"|privileged"_s : QString());
    listener.groupPrint = qHash(listener.groupKey, size_t(0));
    listener.target = std::move(target);
    listener.access = std::move(access);
    Result result = evaluate(listener);
    if (!result.error) {
        remember(listener, result);
        m_listeners.insert(id, std::move(listener));
    }
    return Delivery{id, std::move(result.documents), std::move(result.error)};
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
    QHash<SharedResultKey, Result> shared;
    QList<quint64> failed;
    for (const auto& [id, entry] : std::as_const(ordered)) {
        Listener& listener = *entry;
        const bool rulesReadAChange = !changes.everything && changed.anyAmong(listener.ruleReads);
        if (!isAffected(listener, changes, changed, rulesReadAChange)) {
            continue;
        }
        // A result brought up to date from a listener's last one serves only listeners that had
        // the same last result; a whole read serves every identical listener.
        const bool bringUpToDate = canBringUpToDate(listener, changes, rulesReadAChange);
        const SharedResultKey key{&listener.groupKey, listener.groupPrint, bringUpToDate,
                                  bringUpToDate ? listener.signature : 0};
        auto it = shared.find(key);
        if (it == shared.end()) {
            it = shared.insert(key, evaluate(listener, &changes, bringUpToDate));
        }
        const Result& result = it.value();
        const bool same = result.signature == listener.signature;
        remember(listener, result);
        if (same) {
            continue;
        }
        deliveries.append(Delivery{id, result.documents, result.error, 0, changes.through});
        if (result.error) {
            failed.append(id);
        }
    }
    for (const quint64 id : std::as_const(failed)) {
        m_listeners.remove(id);
    }
    return deliveries;
}

} // namespace platform
