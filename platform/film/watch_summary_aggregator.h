#pragma once

#include <platform/documents/document_triggers.h>

#include <QList>

namespace platform {

class DocumentEngine;

// The backend's accounting of watch time: after every write of a watch session
// (filmWatch/{teamId}/sessions/{sessionId}) it brings the summaries that the film screens read up
// to date, in the same worker job, before the writer hears back.
//
// A session holds absolute figures (`secondsWatched` so far, `lastHeartbeatAt` of its latest
// write), so the summaries are sums over the stored sessions, never increments: a viewer's entry
// is recomputed from all of that viewer's sessions of the game (or tape) on each write, and a
// lost or repeated write cannot skew it. How sessions are summed:
//
// - Game summary filmWatch/{t}/summary/{gameId}: every session with that `gameId` counts, whatever
//   its source ("game", "cut", "clip") and whether it was watched inside a tape. Per viewer (the
//   session's `uid`): `secondsWatched` = the sum of the sessions' `secondsWatched`; `sessions` =
//   the number of sessions; `lastWatchedAt` = the latest `lastHeartbeatAt` (else `startedAt`);
//   `cutsSeenIds` = the distinct `cutId`s of the viewer's "cut" sessions, in the order first
//   watched (by `startedAt`, then session id). `totalSeconds` = the sum of the viewers'
//   `secondsWatched`; `gameId` names the game and `updatedAt` is the time of the summing commit.
// - Cut summary filmWatch/{t}/summary/{gameId}/cuts/{cutId}: `viewers` maps each uid to the sum of
//   that viewer's "cut" sessions of the cut (clip sessions name clips, not cuts, and are left
//   out); `cutId` names the cut.
// - Tape summary filmWatch/{t}/tapeSummary/{tapeId}: the game summary's figures over the sessions
//   whose `tapeId` is the tape, under `tapeId` instead of `gameId`.
//
// A seconds value that is not a finite number of at least 0 counts as 0. A summary, or a viewer
// entry in it, whose sessions are all gone is removed. Sessions changed by one commit are summed
// in one commit of the backend; should that fail (it is logged), the viewer's next session write
// sums everything again.
class WatchSummaryAggregator {
public:
    // The sessions the aggregator follows.
    static QString sessionsPattern();

    // Makes `triggers` run the aggregation after session writes.
    static void install(DocumentTriggers& triggers);

    // Brings the summaries that the changed sessions (before and after) belong to up to date.
    static void aggregate(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes);
};

} // namespace platform
