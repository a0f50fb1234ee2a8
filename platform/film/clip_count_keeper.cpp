/*
 * Keeps one document per game with the number of clips for each play. Two paths lead to it:
 * recount runs as a trigger for the games touched by a commit, and countEveryGame rebuilds the
 * whole database. Both decide through countedPlay which clips count, build the document with
 * countsDocument and let writeFor choose between a Set, a Delete and no write. Because of these
 * shared steps, a full count after correct recounts finds nothing to change.
 */
#include "clip_count_keeper.h"

#include <platform/documents/document_engine.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/document_values.h>
#include <platform/documents/query_definition.h>

#include <QSet>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// Where the backend notes that the data it holds has been counted.
const QString kMarkerPath = u"backendState/clipCounts"_s;
// Raising this number makes countIfNeverCounted count again wherever the marker holds a lower one.
constexpr qint64 kMarkerVersion = 1;

struct CountedGame {
    QString teamId;
    QString gameId;

    friend bool operator==(const CountedGame&, const CountedGame&) = default;
};

// Lets CountedGame be a QHash key; it must cover the same fields as operator==, so that equal keys
// hash alike.
size_t qHash(const CountedGame& key, size_t seed = 0)
{
    return qHashMulti(seed, key.teamId, key.gameId);
}

// The play a stored clip counts for under (teamId, gameId); nothing when it counts for none.
std::optional<QString> countedPlay(const QString& teamId, const QString& gameId, const QVariantMap& clip)
{
    // The ids come from the clip's path; a clip whose own fields name another team or game counts
    // for neither.
    if (dv::textAt(clip, u"teamId"_s) != teamId || dv::textAt(clip, u"gameId"_s) != gameId) {
        return std::nullopt;
    }
    const QString playId = dv::textAt(clip, u"playId"_s);
    return playId.isEmpty() ? std::nullopt : std::optional<QString>(playId);
}

// The counts document of a game, or nothing when no clip counts.
std::optional<QVariantMap> countsDocument(const QString& teamId, const QString& gameId,
                                          const QHash<QString, qint64>& byPlay)
{
    if (byPlay.isEmpty()) {
        return std::nullopt;
    }
    QVariantMap plays;
    qint64 total = 0;
    // Counts of 2 for one play and 1 for another give a total of 3, so clips always equals the sum
    // over plays.
    for (auto it = byPlay.cbegin(); it != byPlay.cend(); ++it) {
        plays.insert(it.key(), it.value());
        total += it.value();
    }
    return QVariantMap{{u"teamId"_s, teamId}, {u"gameId"_s, gameId}, {u"clips"_s, total}, {u"plays"_s, plays}};
}

// The write that brings the stored counts to `wanted`; nothing when they already agree.
std::optional<DocumentWrite> writeFor(const QString& path, const std::optional<QVariantMap>& stored,
                                      const std::optional<QVariantMap>& wanted)
{
    // With nothing wanted, a stored document is deleted; if there is none either, no write is
    // needed.
    if (!wanted) {
        if (!stored) {
            return std::nullopt;
        }
        DocumentWrite write;
        write.path = path;
        write.kind = DocumentWrite::Kind::Delete;
        return write;
    }
    if (stored && dv::identical(QVariant(*stored), QVariant(*wanted))) {
        return std::nullopt;
    }
    DocumentWrite write;
    write.path = path;
    write.kind = DocumentWrite::Kind::Set;
    write.data = *wanted;
    return write;
}

std::optional<QVariantMap> storedAt(DocumentEngine& engine, const QString& path)
{
    const DocumentSnapshot snapshot = engine.get(path, DocumentTriggers::kBackend);
    return snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt;
}

} // namespace

QString ClipCountKeeper::clipsPattern()
{
    return u"teams/{teamId}/games/{gameId}/clips/{clipId}"_s;
}

QString ClipCountKeeper::countsPath(const QString& teamId, const QString& gameId)
{
    return u"teams/%1/clipCounts/%2"_s.arg(teamId, gameId);
}

void ClipCountKeeper::install(DocumentTriggers& triggers)
{
    // The counts lie at teams/…/clipCounts/…, outside this pattern, so writing them does not set
    // off another recount.
    triggers.onWrite(clipsPattern(), &ClipCountKeeper::recount);
}

QHash<QString, qint64> ClipCountKeeper::countByPlay(const QString& teamId, const QString& gameId,
                                                    const QList<QVariantMap>& clips)
{
    QHash<QString, qint64> byPlay;
    for (const QVariantMap& clip : clips) {
        if (const std::optional<QString> playId = countedPlay(teamId, gameId, clip)) {
            ++byPlay[*playId];
        }
    }
    return byPlay;
}

void ClipCountKeeper::recount(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes)
{
    // Only the games where what counts changed: a clip that came, went, or names another play.
    QList<CountedGame> games;
    for (const DocumentTriggers::Change& change : changes) {
        // Team and game come from the path, which is the same before and after a change, so one
        // key serves both states.
        const CountedGame key{change.params.value(u"teamId"_s), change.params.value(u"gameId"_s)};
        const std::optional<QString> before =
            change.before ? countedPlay(key.teamId, key.gameId, *change.before) : std::nullopt;
        const std::optional<QString> after =
            change.after ? countedPlay(key.teamId, key.gameId, *change.after) : std::nullopt;
        // Relinking a clip from one play to another differs and queues the game; a new clip
        // without a play is empty on both sides and does not. The contains check keeps a batch of
        // 30 clips in one game down to a single query.
        if (before != after && !games.contains(key)) {
            games.append(key);
        }
    }
    QList<DocumentWrite> writes;
    for (const CountedGame& key : std::as_const(games)) {
        // All clips of the game are read, not just the changed ones, because the count is taken
        // from scratch.
        QueryDefinition query;
        query.collectionPath = u"teams/%1/games/%2/clips"_s.arg(key.teamId, key.gameId);
        QList<QVariantMap> clips;
        for (const DocumentSnapshot& clip : engine.runQuery(query, DocumentTriggers::kBackend)) {
            clips.append(clip.data());
        }
        const QString path = countsPath(key.teamId, key.gameId);
        const std::optional<QVariantMap> wanted =
            countsDocument(key.teamId, key.gameId, countByPlay(key.teamId, key.gameId, clips));
        if (std::optional<DocumentWrite> write = writeFor(path, storedAt(engine, path), wanted)) {
            writes.append(std::move(*write));
        }
    }
    DocumentTriggers::commitAsBackend(engine, writes);
}

int ClipCountKeeper::countEveryGame(DocumentEngine& engine)
{
    QHash<CountedGame, QHash<QString, qint64>> counted;
    // Remembers the games as they are first met, so the writes follow the query's order and not
    // that of the hash.
    QList<CountedGame> order;
    QueryDefinition clipsQuery;
    clipsQuery.collectionGroup = u"clips"_s;
    for (const DocumentSnapshot& clip : engine.runQuery(clipsQuery, DocumentTriggers::kBackend)) {
        const std::optional<QHash<QString, QString>> params = DocumentRules::matchPath(clipsPattern(), clip.path());
        if (!params) {
            continue; // a collection of that name elsewhere
        }
        const CountedGame key{params->value(u"teamId"_s), params->value(u"gameId"_s)};
        if (const std::optional<QString> playId = countedPlay(key.teamId, key.gameId, clip.data())) {
            // Must be tested before the increment below, which creates the entry and would make
            // the game look already known.
            if (!counted.contains(key)) {
                order.append(key);
            }
            ++counted[key][*playId];
        }
    }

    QHash<QString, QVariantMap> stored;
    QueryDefinition countsQuery;
    countsQuery.collectionGroup = u"clipCounts"_s;
    for (const DocumentSnapshot& counts : engine.runQuery(countsQuery, DocumentTriggers::kBackend)) {
        // The group query finds any collection named clipCounts; only those directly under a team
        // belong here and may be deleted below.
        if (DocumentRules::matchPath(u"teams/{teamId}/clipCounts/{gameId}"_s, counts.path())) {
            stored.insert(counts.path(), counts.data());
        }
    }

    QList<DocumentWrite> writes;
    // Paths of games with at least one counted clip. A stored document whose path is not among
    // them is out of date and is removed by the last loop.
    QSet<QString> kept;
    for (const CountedGame& key : std::as_const(order)) {
        const QString path = countsPath(key.teamId, key.gameId);
        kept.insert(path);
        const std::optional<QVariantMap> before =
            stored.contains(path) ? std::optional<QVariantMap>(stored.value(path)) : std::nullopt;
        // Each game in order has a counted clip, so countsDocument yields a document here and the
        // result is a Set or nothing, never a Delete.
        if (std::optional<DocumentWrite> write =
                writeFor(path, before, countsDocument(key.teamId, key.gameId, counted.value(key)))) {
            writes.append(std::move(*write));
        }
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!kept.contains(it.key())) {
            if (std::optional<DocumentWrite> write = writeFor(it.key(), it.value(), std::nullopt)) {
                writes.append(std::move(*write));
            }
        }
    }
    DocumentTriggers::commitAsBackend(engine, writes);
    return static_cast<int>(writes.size());
}

void ClipCountKeeper::countIfNeverCounted(DocumentEngine& engine)
{
    const std::optional<QVariantMap> marker = storedAt(engine, kMarkerPath);
    // A marker without a version reads as 0, which is below 1, so the count runs.
    if (marker && marker->value(u"version"_s).toLongLong() >= kMarkerVersion) {
        return;
    }
    // Counting comes before the marker. If it throws, no marker is written and the next call
    // starts over, which does no harm because only differing documents are written.
    countEveryGame(engine);
    DocumentWrite write;
    write.path = kMarkerPath;
    write.kind = DocumentWrite::Kind::Set;
    write.data = QVariantMap{{u"version"_s, kMarkerVersion}};
    engine.commit({write}, DocumentTriggers::kBackend);
}

} // namespace platform
