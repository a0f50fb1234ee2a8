#pragma once

#include <platform/documents/document_triggers.h>

#include <QHash>
#include <QList>
#include <QString>

namespace platform {

class DocumentEngine;

// The backend's count of a game's clips by playbook play, so that a screen showing how many clips
// each play has reads one small document per game instead of every clip of the team.
//
// teams/{teamId}/clipCounts/{gameId} holds `teamId`, `gameId`, `clips` (the clips counted) and
// `plays`, a map from play id to the number of the game's clips that name it. A clip counts when
// it lies under that team and game, its `teamId` and `gameId` fields name them, and its `playId`
// is a text that is not empty, whatever its status. A game with no counted clip has no document.
// Members of the team read the documents; no client writes them (the access rules grant nothing
// but reading).
//
// After every commit that writes a clip whose play, team or game changed (created, deleted,
// relinked), the counts of the games it was and is under are taken again from the stored clips in
// the same worker job, before the writer hears back, so they are sums, never increments, and a
// lost write cannot skew them; a document that would not change is not written. Clip writes that
// change nothing counted (status, media, tags) cost no read.
//
// Data stored before the counts existed is counted once, when the backend first opens it with
// the keeper (countIfNeverCounted); a marker document records that it was done.
class ClipCountKeeper {
public:
    // The clips the keeper follows.
    static QString clipsPattern();
    // The path of a game's counts.
    static QString countsPath(const QString& teamId, const QString& gameId);

    // Makes `triggers` keep the counts after clip writes.
    static void install(DocumentTriggers& triggers);

    // Brings the counts of the games that the changed clips belong to (before and after) up to date.
    static void recount(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes);

    // Counts every game's clips afresh, writes the counts that differ and removes counts of games
    // that have no counted clip. Answers the number of documents written or removed.
    static int countEveryGame(DocumentEngine& engine);

    // countEveryGame, once per database: does nothing when the marker says it was done.
    static void countIfNeverCounted(DocumentEngine& engine);

    // Counts of play ids over `clips` (clip documents of one game, as stored), as kept in `plays`.
    static QHash<QString, qint64> countByPlay(const QString& teamId, const QString& gameId,
                                              const QList<QVariantMap>& clips);
};

} // namespace platform
