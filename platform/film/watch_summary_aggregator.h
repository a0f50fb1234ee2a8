#pragma once

#include <platform/documents/document_triggers.h>

#include <QList>
#include <QString>

namespace platform {

class DocumentEngine;

// The backend's accounting of watch time: after every write of a watch session
// (filmWatch/{teamId}/sessions/{sessionId}) it brings the summaries that the film screens read up
// to date, in the same worker job, before the writer hears back.
//
// A session holds absolute figures (`secondsWatched` so far, `lastHeartbeatAt` of its latest
// write), so the summaries are worked out from the stored sessions, never increments: a viewer's
// entry is recomputed from all of that viewer's sessions of the game (or tape) on each write, and
// a lost or repeated write cannot skew it.
//
// What a viewer watched of some sessions (`secondsWatched` below): one viewer watches one thing at
// a time, so sessions of theirs that overlap in wall-clock time count together no more than the
// time they cover. A session's span ends at its `lastHeartbeatAt` and starts at its `startedAt`
// less what its first write carried (openingKey(), kept by the backend when the session starts;
// at most kSessionOpeningSec; as much as it could have been for a session that has none), and
// never later than its seconds before the end, so it holds every second the session credited. Sessions apart in time (a
// reload, two devices one after the other, going back to a cut) add up as their seconds; a run
// of overlapping ones gives the smaller of its seconds and the time from its first start to its
// last end. With the rules that hold each session to the film's length and the time since it
// started, no number of sessions written at once shows more than the time they span.
//
// - Game summary filmWatch/{t}/summary/{gameId}: every session with that `gameId` counts, whatever
//   its source ("game", "cut", "clip") and whether it was watched inside a tape. Per viewer (the
//   session's `uid`): `secondsWatched` = what the viewer watched of those sessions; `sessions` =
//   the number of sessions; `lastWatchedAt` = the latest `lastHeartbeatAt` (else `startedAt`);
//   `cutsSeenIds` = the distinct `cutId`s of the viewer's "cut" sessions, in the order first
//   watched (by `startedAt`, then session id). `totalSeconds` = the sum of the viewers'
//   `secondsWatched`; `gameId` names the game and `updatedAt` is the time of the summing commit.
// - Cut summary filmWatch/{t}/summary/{gameId}/cuts/{cutId}: `viewers` maps each uid to what that
//   viewer watched of their "cut" sessions of the cut (clip sessions name clips, not cuts, and
//   are left out); `cutId` names the cut.
// - Tape summary filmWatch/{t}/tapeSummary/{tapeId}: the game summary's figures over the sessions
//   whose `tapeId` is the tape, under `tapeId` instead of `gameId`.
//
// A seconds value that is not a finite number of at least 0 counts as 0; a session without times
// counts alone. A summary, or a viewer entry in it, whose sessions are all gone is removed.
// Sessions changed by one commit are summed in one commit of the backend; should that fail (it is
// logged), the viewer's next session write sums everything again.
class WatchSummaryAggregator {
public:
    // What a session's first write may carry beyond the time since it started: the application's
    // recorder writes once 30 s are pending, or when the viewer leaves, so the seconds watched
    // before the document existed come with its first write.
    static constexpr double kSessionOpeningSec = 120.0;
    // The key under which the backend keeps, in a session, the seconds its first write carried
    // (written when the session starts; no client write changes it).
    static QString openingKey();

    // The sessions the aggregator follows.
    static QString sessionsPattern();

    // Makes `triggers` run the aggregation after session writes.
    static void install(DocumentTriggers& triggers);

    // Brings the summaries that the changed sessions (before and after) belong to up to date.
    static void aggregate(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes);
};

} // namespace platform
