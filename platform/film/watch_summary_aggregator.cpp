#include "watch_summary_aggregator.h"

#include <platform/documents/document_engine.h>
#include <platform/documents/document_values.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// Most writes one commit of the aggregation holds (the database's limit for a commit).
constexpr int kWritesPerCommit = DocumentEngine::kMaxWritesPerCommit;

double secondsOf(const QVariant& value)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind != dv::Kind::Integer && kind != dv::Kind::Double) {
        return 0.0;
    }
    const double seconds = value.toDouble();
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

std::optional<Timestamp> timestampAt(const QVariantMap& data, const QString& key)
{
    const QVariant value = data.value(key);
    if (dv::kindOf(value) != dv::Kind::Timestamp) {
        return std::nullopt;
    }
    return value.value<Timestamp>();
}

struct Session {
    QString path;
    QVariantMap data;
};

// One viewer's sessions of a game or a tape, summed.
struct ViewerFigures {
    double seconds = 0.0;
    qint64 sessions = 0;
    std::optional<Timestamp> lastWatchedAt;
    QStringList cutsSeen;
    // Seconds by cut id, over the "cut" sessions.
    QHash<QString, double> secondsByCut;

    static ViewerFigures of(QList<Session> sessions)
    {
        // The order first watched: by start, then by session id, so that equal runs give equal lists.
        std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
            const qint64 x = timestampAt(a.data, u"startedAt"_s).value_or(Timestamp()).microsSinceEpoch;
            const qint64 y = timestampAt(b.data, u"startedAt"_s).value_or(Timestamp()).microsSinceEpoch;
            return x != y ? x < y : a.path < b.path;
        });
        ViewerFigures figures;
        for (const Session& session : std::as_const(sessions)) {
            const double seconds = secondsOf(session.data.value(u"secondsWatched"_s));
            figures.seconds += seconds;
            ++figures.sessions;
            std::optional<Timestamp> last = timestampAt(session.data, u"lastHeartbeatAt"_s);
            if (!last) {
                last = timestampAt(session.data, u"startedAt"_s);
            }
            if (last && (!figures.lastWatchedAt || *figures.lastWatchedAt < *last)) {
                figures.lastWatchedAt = last;
            }
            const QString cutId = dv::textAt(session.data, u"cutId"_s);
            if (dv::textAt(session.data, u"source"_s) == u"cut"_s && !cutId.isEmpty()) {
                if (!figures.cutsSeen.contains(cutId)) {
                    figures.cutsSeen.append(cutId);
                }
                figures.secondsByCut[cutId] += seconds;
            }
        }
        return figures;
    }

    QVariantMap toMap() const
    {
        QVariantMap map;
        map.insert(u"secondsWatched"_s, seconds);
        map.insert(u"sessions"_s, sessions);
        if (lastWatchedAt) {
            map.insert(u"lastWatchedAt"_s, QVariant::fromValue(*lastWatchedAt));
        }
        map.insert(u"cutsSeenIds"_s, QVariant(cutsSeen));
        return map;
    }
};

// What one run of the aggregation reads and writes: summary documents are read once, changed in
// memory by every viewer entry they receive, and written together at the end.
class Run {
public:
    explicit Run(DocumentEngine& engine) : m_engine(engine) {}

    // The sessions of `uid` in the team's sessions whose `key` is `value`.
    QList<Session> sessions(const QString& teamId, const QString& key, const QString& value, const QString& uid)
    {
        QueryDefinition query;
        query.collectionPath = u"filmWatch/%1/sessions"_s.arg(teamId);
        query.filters.append(QueryFilter{FieldPath::fromDotted(key), QueryOperator::Equal, value});
        query.filters.append(QueryFilter{FieldPath::fromDotted(u"uid"_s), QueryOperator::Equal, uid});
        QList<Session> sessions;
        for (const DocumentSnapshot& snapshot : m_engine.runQuery(query, DocumentTriggers::kBackend)) {
            sessions.append(Session{snapshot.path(), snapshot.data()});
        }
        return sessions;
    }

    QVariantMap& document(const QString& path)
    {
        auto it = m_documents.find(path);
        if (it == m_documents.end()) {
            const DocumentSnapshot stored = m_engine.get(path, DocumentTriggers::kBackend);
            it = m_documents.insert(path, stored.exists() ? stored.data() : QVariantMap());
            m_order.append(path);
        }
        return it.value();
    }

    void commit()
    {
        QList<DocumentWrite> writes;
        for (const QString& path : std::as_const(m_order)) {
            const QVariantMap& data = m_documents.value(path);
            DocumentWrite write;
            write.path = path;
            if (data.value(u"viewers"_s).toMap().isEmpty()) {
                write.kind = DocumentWrite::Kind::Delete;
            } else {
                write.kind = DocumentWrite::Kind::Set;
                write.data = data;
            }
            writes.append(std::move(write));
            if (writes.size() == kWritesPerCommit) {
                m_engine.commit(std::exchange(writes, {}), DocumentTriggers::kBackend);
            }
        }
        if (!writes.isEmpty()) {
            m_engine.commit(writes, DocumentTriggers::kBackend);
        }
    }

private:
    DocumentEngine& m_engine;
    QHash<QString, QVariantMap> m_documents;
    QStringList m_order;
};

// Puts a viewer's figures into a game or tape summary and sums its total again.
void putViewer(QVariantMap& summary, const QString& nameKey, const QString& name, const QString& uid,
               const ViewerFigures& figures)
{
    QVariantMap viewers = summary.value(u"viewers"_s).toMap();
    if (figures.sessions == 0) {
        viewers.remove(uid);
    } else {
        viewers.insert(uid, figures.toMap());
    }
    double total = 0.0;
    for (const QVariant& viewer : std::as_const(viewers)) {
        total += secondsOf(viewer.toMap().value(u"secondsWatched"_s));
    }
    summary.insert(nameKey, name);
    summary.insert(u"viewers"_s, viewers);
    summary.insert(u"totalSeconds"_s, total);
    summary.insert(u"updatedAt"_s, FieldValue::serverTimestamp());
}

struct Key {
    QString teamId;
    QString scope; // a game id or a tape id
    QString uid;

    friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.teamId, key.scope, key.uid);
}

} // namespace

QString WatchSummaryAggregator::sessionsPattern()
{
    return u"filmWatch/{teamId}/sessions/{sessionId}"_s;
}

void WatchSummaryAggregator::install(DocumentTriggers& triggers)
{
    triggers.onWrite(sessionsPattern(), &WatchSummaryAggregator::aggregate);
}

void WatchSummaryAggregator::aggregate(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes)
{
    // Every viewer of every game and tape that a changed session belonged to, before or after.
    QList<Key> games;
    QList<Key> tapes;
    QHash<Key, QSet<QString>> cutsOfGame;
    for (const DocumentTriggers::Change& change : changes) {
        const QString teamId = change.params.value(u"teamId"_s);
        for (const std::optional<QVariantMap>& side : {change.before, change.after}) {
            if (!side) {
                continue;
            }
            const QString uid = dv::textAt(*side, u"uid"_s);
            const QString gameId = dv::textAt(*side, u"gameId"_s);
            const QString tapeId = dv::textAt(*side, u"tapeId"_s);
            const QString cutId = dv::textAt(*side, u"cutId"_s);
            if (uid.isEmpty()) {
                continue;
            }
            if (!gameId.isEmpty()) {
                const Key key{teamId, gameId, uid};
                if (!games.contains(key)) {
                    games.append(key);
                }
                if (dv::textAt(*side, u"source"_s) == u"cut"_s && !cutId.isEmpty()) {
                    cutsOfGame[key].insert(cutId);
                }
            }
            if (!tapeId.isEmpty() && !tapes.contains(Key{teamId, tapeId, uid})) {
                tapes.append(Key{teamId, tapeId, uid});
            }
        }
    }

    Run run(engine);
    for (const Key& key : std::as_const(games)) {
        const ViewerFigures figures = ViewerFigures::of(run.sessions(key.teamId, u"gameId"_s, key.scope, key.uid));
        const QString summaryPath = u"filmWatch/%1/summary/%2"_s.arg(key.teamId, key.scope);
        putViewer(run.document(summaryPath), u"gameId"_s, key.scope, key.uid, figures);
        for (const QString& cutId : cutsOfGame.value(key)) {
            QVariantMap& cut = run.document(summaryPath + u"/cuts/"_s + cutId);
            QVariantMap viewers = cut.value(u"viewers"_s).toMap();
            if (figures.secondsByCut.contains(cutId)) {
                viewers.insert(key.uid, figures.secondsByCut.value(cutId));
            } else {
                viewers.remove(key.uid);
            }
            cut.insert(u"cutId"_s, cutId);
            cut.insert(u"viewers"_s, viewers);
        }
    }
    for (const Key& key : std::as_const(tapes)) {
        const ViewerFigures figures = ViewerFigures::of(run.sessions(key.teamId, u"tapeId"_s, key.scope, key.uid));
        putViewer(run.document(u"filmWatch/%1/tapeSummary/%2"_s.arg(key.teamId, key.scope)), u"tapeId"_s, key.scope,
                  key.uid, figures);
    }
    run.commit();
}

} // namespace platform
