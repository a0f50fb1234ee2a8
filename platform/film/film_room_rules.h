#pragma once

#include <platform/documents/document_rules.h>

#include <memory>

namespace platform {

// The access rules of the backend's documents: each user's own documents and the film room's
// teams. Roles come from TeamAccess (owner, coach, player); "member" is any of them, "editor" an
// owner or a coach. Everything not listed is refused. Documents that only the backend writes
// (team creation by its functions, members, clips, takes, ledgers, watch summaries, codes, links)
// get no client write rule: the backend writes them with its own rights.
//
// | documents                                   | read                      | write                                    |
// |---------------------------------------------|---------------------------|------------------------------------------|
// | users/{uid} and below                       | that user                 | that user; a `filmTeamId` they set must   |
// |                                             |                           | name a team they own (as the commit       |
// |                                             |                           | leaves it)                                |
// | teams/{t}                                   | members                   | create: `ownerId` = the caller;           |
// |                                             |                           | update: owner, `name`/`updatedAt` only    |
// | teams/{t}/members/{uid}                     | members; the member self  | the member self: `displayName`,           |
// |                                             |                           | `photoUrl`, `updatedAt` only; owner: the  |
// |                                             |                           | `role` ("coach"/"player") and `updatedAt` |
// |                                             |                           | of a non-owner, or delete one; no create  |
// | teams/{t}/games, playlists, filmTags,       | members                   | editors                                   |
// |   filmMeta                                  |                           |                                           |
// | teams/{t}/callSheets, callSheetTemplates    | editors                   | editors                                   |
// | teams/{t}/videos/{v}                        | members                   | editors update all but the media fields   |
// |                                             |                           | (`muxPlaybackId`, `muxAssetId`,           |
// |                                             |                           | `muxUploadId`, `status`,                  |
// |                                             |                           | `durationSeconds`, `errorReason`,         |
// |                                             |                           | `sizeBytes`), and delete; no create       |
// | teams/{t}/games/{g}/clips/{c}               | members                   | editors delete (nothing else: a clip's    |
// |                                             |                           | media fields are the backend's)           |
// | filmCuts, filmTapes, filmAnnotations        | members of its `teamId`   | editors of its `teamId`                   |
// | filmTapeTakes                               | members of its `teamId`   | editors delete (likewise)                 |
// | filmTeams/{t}, filmWatch/{t}/summary/**,    | members                   | none                                      |
// |   filmWatch/{t}/tapeSummary/{x}             |                           |                                           |
// | filmWatch/{t}/sessions/{s}                  | its viewer; editors       | members, their own (`uid` = the caller,   |
// |                                             |                           | `teamId` = t); later writes change only   |
// |                                             |                           | the figures and times; every write leaves |
// |                                             |                           | figures within reason (see below)         |
// | teamCodes/{c}, teamUploadLinks/{l}          | editors of its `teamId`   | owner: `active` false and `updatedAt`     |
//
// A watch session's times are the backend's: `lastHeartbeatAt` is the server time of each write,
// `startedAt` that of the first (a later write keeps it or starts it again); `secondsWatched`
// and `maxPositionSec` are finite numbers of at least 0, and the seconds at most the time since
// `startedAt` plus the two minutes that a first write may carry. A session names its film, and
// neither figure passes the film's `durationSeconds`: a "clip" session's film is the clip
// (teams/{t}/games/{gameId}/clips/{cutId}), any other's the video in its `videoId`
// (teams/{t}/videos/{videoId}; game film, or the video a cut is part of). A session whose film
// is missing or has no length yet takes no write; sessions stored before they named their film
// stay readable. What a session's first write carried (`openingSec`) is kept by the backend when
// the session starts (WatchSummaryAggregator); no later client write changes it.
//
// On every write: a document under teams/{t} that carries `teamId` carries t, and no write
// changes a stored `teamId`. A top-level document that does not exist may be asked for by any
// signed-in user (its absence says nothing), so that a stream of a deleted tape reads "none".
// A query of a top-level collection that filters on `teamId` is judged by the caller's place in
// that team (so an outsider's query fails even where it would find nothing); every query is also
// judged document by document, so it fails as soon as it would return one document of a team the
// caller may not read. Removing a member fails that member's open streams at once.
class FilmRoomRules {
public:
    static std::shared_ptr<DocumentRules> make();
    // Adds the rules above to `rules`.
    static void addTo(DocumentRules& rules);
};

} // namespace platform
