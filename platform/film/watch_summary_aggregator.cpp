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
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// Most writes one commit of the aggregation holds (the database's limit for a commit).
constexpr int kWritesPerCommit = DocumentEngine::kMaxWritesPerCommit;

// How far apart a run's seconds and the time it covers may be and still count as fitting: well
// above the rounding of seconds since the epoch, well below anything a viewer could watch.
constexpr double kSpanToleranceSec = 1.0e-3;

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

// What the session's first write carried (WatchSummaryAggregator::openingKey()), never more
// than its seconds or the rules' opening; where it was not recorded, as much as it could have been.
double openingOf(const QVariantMap& data, double seconds)
{
    const double most = std::min(seconds, WatchSummaryAggregator::kSessionOpeningSec);
    const QVariant recorded = data.value(WatchSummaryAggregator::openingKey());
    const dv::Kind kind = dv::kindOf(recorded);
    if ((kind != dv::Kind::Integer && kind != dv::Kind::Double) || !std::isfinite(recorded.toDouble())) {
        return most;
    }
    return std::clamp(recorded.toDouble(), 0.0, most);
}

// Where a session's credited seconds lie in wall-clock time, in seconds from `origin`: they end
// by its last write (`lastHeartbeatAt`) and began when it started (`startedAt`, its first write)
// less what that first write carried, and never later than the seconds themselves before the end.
// So the span holds every second the session credited, and the rules keep a span no longer than
// the session's life plus its opening.
struct Span {
    double from = 0.0;
    double to = 0.0;
    double seconds = 0.0;
};

std::optional<Span> spanOf(const QVariantMap& data, double seconds, qint64 originMicros)
{
    std::optional<Timestamp> last = timestampAt(data, u"lastHeartbeatAt"_s);
    std::optional<Timestamp> started = timestampAt(data, u"startedAt"_s);
    if (!last) {
        last = started;
    }
    if (!started) {
        started = last;
    }
    if (!last) {
        return std::nullopt;
    }
    const auto at = [originMicros](const Timestamp& t) {
        return static_cast<double>(t.microsSinceEpoch - originMicros) / 1.0e6;
    };
    const double to = at(*last);
    const double from = std::min(at(*started) - openingOf(data, seconds), to - seconds);
    return Span{from, to, seconds};
}

// The seconds a viewer watched over some of their sessions: sessions whose spans overlap count
// together no more than the wall-clock time their spans cover, since one viewer watches one
// thing at a time. Sessions apart in time (one after another, on one device or several) keep
// their full seconds, and so does a single session. A session without times counts alone.
double watchedSeconds(const QList<const QVariantMap*>& sessions)
{
    // Times relative to the earliest write keep the arithmetic exact to the microsecond.
    qint64 originMicros = std::numeric_limits<qint64>::max();
    for (const QVariantMap* data : sessions) {
        for (const QString& key : {u"lastHeartbeatAt"_s, u"startedAt"_s}) {
            if (const std::optional<Timestamp> t = timestampAt(*data, key)) {
                originMicros = std::min(originMicros, t->microsSinceEpoch);
            }
        }
    }
    double total = 0.0;
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(sessions.size()));
    for (const QVariantMap* data : sessions) {
        const double seconds = secondsOf(data->value(u"secondsWatched"_s));
        if (const std::optional<Span> span = spanOf(*data, seconds, originMicros)) {
            spans.push_back(*span);
        } else {
            total += seconds;
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // Each run of overlapping spans covers one stretch of time from its first start to its
    // latest end.
    const auto addRun = [&total](double from, double to, double seconds) {
        const double covered = to - from;
        // Rounding must not shave a figure that fits.
        total += seconds <= covered + kSpanToleranceSec ? seconds : covered;
    };
    for (size_t i = 0; i < spans.size();) {
        double from = spans[i].from;
        double to = spans[i].to;
        double seconds = 0.0;
        for (; i < spans.size() && spans[i].from < to; ++i) {
            to = std::max(to, spans[i].to);
            seconds += spans[i].seconds;
        }
        addRun(from, to, seconds);
    }
    return total;
}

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
        QList<const QVariantMap*> all;
        QHash<QString, QList<const QVariantMap*>> byCut;
        all.reserve(sessions.size());
        for (const Session& session : std::as_const(sessions)) {
            all.append(&session.data);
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
                if (!byCut.contains(cutId)) {
                    figures.cutsSeen.append(cutId);
                }
                byCut[cutId].append(&session.data);
            }
        }
        figures.seconds = watchedSeconds(all);
        for (auto it = byCut.cbegin(); it != byCut.cend(); ++it) {
            figures.secondsByCut.insert(it.key(), watchedSeconds(it.value()));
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

QString WatchSummaryAggregator::openingKey()
{
    return u"openingSec"_s;
}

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
    // A session that started with this commit (made, or its start set again) keeps what its
    // first write carried, before the sessions are read for the summaries.
    QList<DocumentWrite> openings;
    for (const DocumentTriggers::Change& change : changes) {
        if (!change.after
            || (change.before
                && dv::identical(change.before->value(u"startedAt"_s), change.after->value(u"startedAt"_s)))) {
            continue;
        }
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Merge;
        write.path = change.path;
        write.data.insert(openingKey(), secondsOf(change.after->value(u"secondsWatched"_s)));
        openings.append(std::move(write));
    }
    if (!openings.isEmpty()) {
        DocumentTriggers::commitAsBackend(engine, openings);
    }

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
