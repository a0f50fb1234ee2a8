#include "film_room_rules.h"

#include "team_access.h"
#include "watch_summary_aggregator.h"

#include <platform/documents/document_values.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

using Rules = DocumentRules;
using Op = DocumentRules::Operation;
using Ops = DocumentRules::Operations;
using Request = DocumentRules::Request;
using document_values::textAt;

const QString kTeamId = u"teamId"_s;

constexpr Ops kCreate = Ops(Op::Create);
constexpr Ops kUpdate = Ops(Op::Update);
constexpr Ops kDelete = Ops(Op::Delete);
constexpr Ops kGet = Ops(Op::Get);

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool changesOnly(const Request& request, std::initializer_list<QString> keys)
{
    const QStringList changed = request.changedKeys();
    for (const QString& key : changed) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            return false;
        }
    }
    return true;
}

bool changesNone(const Request& request, std::initializer_list<QString> keys)
{
    const QStringList changed = request.changedKeys();
    return std::none_of(keys.begin(), keys.end(), [&changed](const QString& key) { return changed.contains(key); });
}

// What the video service writes into a video document about its media; the playback id in
// particular decides which film a token of the team may play, and the counted seconds what a
// deletion gives back to the ledger, so nobody else writes them.
bool keepsMediaFields(const Request& request)
{
    return changesNone(request, {u"muxPlaybackId"_s, u"muxAssetId"_s, u"muxUploadId"_s, u"status"_s,
                                 u"durationSeconds"_s, u"storageSeconds"_s, u"errorReason"_s, u"sizeBytes"_s});
}

// A watch session's first write carries what was watched before its document existed, so a
// session may hold this much more than the time since it started.
constexpr double kSessionOpeningSec = WatchSummaryAggregator::kSessionOpeningSec;

std::optional<double> finiteNumber(const QVariant& value)
{
    const document_values::Kind kind = document_values::kindOf(value);
    if (kind != document_values::Kind::Integer && kind != document_values::Kind::Double) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

std::optional<Timestamp> timestampOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<Timestamp>() ? std::optional(value.value<Timestamp>())
                                                                : std::nullopt;
}

// One segment of a document path (an id a write names, before it is put into a path).
bool isPathSegment(const QString& id)
{
    return !id.isEmpty() && !id.contains(u'/') && id != u"."_s && id != u".."_s;
}

// The length in seconds of the film a watch session's positions are in, as the backend wrote it
// (`durationSeconds`, which only the video service writes; for a clip, the length of the span its
// media holds, `mediaSpan`, which only the clip maker writes): a clip's own ("clip" sessions, the
// clip's id in `cutId`), otherwise that of the video the session names in `videoId` (game film,
// or the video a cut of it, also inside a tape, is part of). Nothing when the session names no
// such film or the film has no length yet.
std::optional<double> sessionFilmSeconds(const Request& request, const QVariantMap& session)
{
    const QString teamId = request.param(kTeamId);
    QString path;
    if (textAt(session, u"source"_s) == u"clip"_s) {
        const QString gameId = textAt(session, u"gameId"_s);
        const QString clipId = textAt(session, u"cutId"_s);
        if (!isPathSegment(gameId) || !isPathSegment(clipId)) {
            return std::nullopt;
        }
        path = u"teams/"_s + teamId + u"/games/"_s + gameId + u"/clips/"_s + clipId;
    } else {
        const QString videoId = textAt(session, u"videoId"_s);
        if (!isPathSegment(videoId)) {
            return std::nullopt;
        }
        path = u"teams/"_s + teamId + u"/videos/"_s + videoId;
    }
    const std::optional<QVariantMap> film = request.read(path);
    if (!film) {
        return std::nullopt;
    }
    std::optional<double> seconds = finiteNumber(film->value(u"durationSeconds"_s));
    if (!seconds && film->value(u"mediaSpan"_s).typeId() == QMetaType::QVariantMap) {
        // A clip's media holds the span the clip maker cut (`mediaSpan`); its length is the film's.
        const QVariantMap span = film->value(u"mediaSpan"_s).toMap();
        const std::optional<double> start = finiteNumber(span.value(u"startSec"_s));
        const std::optional<double> end = finiteNumber(span.value(u"endSec"_s));
        if (start && end) {
            seconds = *end - *start;
        }
    }
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

// The figures of a viewer's own watch session as this write leaves them, judged by the backend's
// clock and the film's length, so that the summaries summed from them cannot be inflated:
// `lastHeartbeatAt` is the commit's own time and `startedAt` too when the session is made (later
// it stays, or starts again now); `secondsWatched` and `maxPositionSec` are finite and not
// negative, the seconds are no more than the time since the session started (plus its opening),
// and neither is more than the length of the session's film.
//
// So one session counts its film at most once: a viewer who watches it again in the same session
// (or in one continued within the recorder's resume window) adds nothing past its length. The
// application's recorder writes no more than that (it clamps), so it is never refused for it.
bool holdsPlausibleFigures(const Request& request)
{
    if (!request.time) {
        return false;
    }
    const QVariantMap incoming = request.incomingData();
    const std::optional<Timestamp> heartbeat = timestampOf(incoming.value(u"lastHeartbeatAt"_s));
    const std::optional<Timestamp> started = timestampOf(incoming.value(u"startedAt"_s));
    if (!heartbeat || *heartbeat != *request.time || !started) {
        return false;
    }
    const bool keepsStart = request.operation == Op::Update
                            && document_values::identical(request.existingData().value(u"startedAt"_s),
                                                          incoming.value(u"startedAt"_s));
    if (!keepsStart && *started != *request.time) {
        return false;
    }
    const std::optional<double> seconds = finiteNumber(incoming.value(u"secondsWatched"_s));
    const std::optional<double> position = finiteNumber(incoming.value(u"maxPositionSec"_s));
    if (!seconds || *seconds < 0 || !position || *position < 0) {
        return false;
    }
    const double sinceStartSec = static_cast<double>(request.time->microsSinceEpoch - started->microsSinceEpoch) / 1.0e6;
    if (*seconds > sinceStartSec + kSessionOpeningSec) {
        return false;
    }
    const std::optional<double> filmSeconds = sessionFilmSeconds(request, incoming);
    return filmSeconds && *seconds <= *filmSeconds && *position <= *filmSeconds;
}

// No write changes a stored team identifier (nor adds or removes one).
bool keepsTeamId(const Request& request)
{
    if (request.operation != Op::Update) {
        return true;
    }
    return document_values::identical(request.existingData().value(kTeamId), request.incomingData().value(kTeamId));
}

// A document under teams/{t} that carries a team identifier carries t.
bool belongsTo(const Request& request, const QString& teamId)
{
    const QVariantMap incoming = request.incomingData();
    return !incoming.contains(kTeamId) || (isText(incoming.value(kTeamId)) && incoming.value(kTeamId).toString() == teamId);
}

// The team of a stored top-level document (empty when it has none).
QString storedTeam(const Request& request)
{
    return textAt(request.existingData(), kTeamId);
}

// A query of a top-level collection that names its team is judged by the caller's place in that
// team at once, so it fails even where it would find nothing; any other query is judged document
// by document.
bool mayQueryTopLevel(const Request& request, bool (*mayRead)(const Request&, const QString&))
{
    if (const std::optional<QVariant> team = request.queryEquals(kTeamId)) {
        return isText(*team) && mayRead(request, team->toString());
    }
    return request.caller.isSignedIn();
}

// Reading a top-level film document; a document that does not exist tells nothing.
bool mayReadTopLevel(const Request& request)
{
    if (!request.caller.isSignedIn()) {
        return false;
    }
    if (request.isCollection) {
        return mayQueryTopLevel(request, &TeamAccess::isMember);
    }
    if (request.operation == Op::Get && !request.existing.exists()) {
        return true;
    }
    return TeamAccess::isMember(request, storedTeam(request));
}

bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// filmTapes: editors read every tape of their team; other members only published ones, so a
// draft stays with the coaches. A query by a member who is no editor must ask for published tapes
// only.
bool mayReadTape(const Request& request)
{
    if (!request.caller.isSignedIn()) {
        return false;
    }
    if (request.isCollection) {
        const std::optional<QVariant> published = request.queryEquals(u"published"_s);
        return mayQueryTopLevel(request, published && isTrue(*published) ? &TeamAccess::isMember : &TeamAccess::isEditor);
    }
    if (request.operation == Op::Get && !request.existing.exists()) {
        return true;
    }
    const QString team = storedTeam(request);
    return TeamAccess::isEditor(request, team) ||
           (TeamAccess::isMember(request, team) && isTrue(request.existingData().value(u"published"_s)));
}

// users/{uid}: a `filmTeamId` set or changed here must name a team the user owns once the commit
// is done (a team created in the same commit counts).
bool namesOwnTeam(const Request& request)
{
    if (request.operation == Op::Delete || !request.param(u"rest"_s).isEmpty()) {
        return true;
    }
    const QString key = u"filmTeamId"_s;
    const QVariant before = request.existingData().value(key);
    const QVariant after = request.incomingData().value(key);
    if (document_values::identical(before, after) || !after.isValid() || after.isNull()) {
        return true;
    }
    if (!isText(after)) {
        return false;
    }
    const QString teamId = after.toString();
    if (teamId.isEmpty()) {
        return true;
    }
    if (!TeamAccess::isTeamId(teamId)) {
        return false;
    }
    const std::optional<QVariantMap> team = request.readAfter(u"teams/"_s + teamId);
    return team && textAt(*team, u"ownerId"_s) == request.caller.uid;
}

void addUserRules(Rules& rules)
{
    rules.allow(u"users/{uid}/{rest=**}"_s, Rules::kAll, [](const Request& request) {
        return request.caller.isSignedIn() && request.caller.uid == request.param(u"uid"_s) && namesOwnTeam(request);
    });
}

// Read rules that judge by the caller's role in the team alone: every document of one of the
// team's collections is judged alike, so a query judges its first result for all.
const Rules::Reads kReadsTeamOnly = Rules::Reads::onlyCaptures({u"teamId"_s});

void addTeamRules(Rules& rules)
{
    rules.allow(u"teams/{teamId}"_s, kGet, [](const Request& request) {
        return TeamAccess::isMember(request, request.param(u"teamId"_s));
    });
    rules.allow(u"teams/{teamId}"_s, kCreate, [](const Request& request) {
        return request.caller.isSignedIn() && textAt(request.incomingData(), u"ownerId"_s) == request.caller.uid;
    });
    rules.allow(u"teams/{teamId}"_s, kUpdate, [](const Request& request) {
        return TeamAccess::isOwner(request, request.param(u"teamId"_s)) && changesOnly(request, {u"name"_s, u"updatedAt"_s})
               && isText(request.incomingData().value(u"name"_s));
    });

    const QString members = u"teams/{teamId}/members/{uid}"_s;
    rules.allow(members, Rules::kRead, [](const Request& request) {
        const QString uid = request.param(u"uid"_s);
        return (!uid.isEmpty() && request.caller.isSignedIn() && uid == request.caller.uid)
               || TeamAccess::isMember(request, request.param(u"teamId"_s));
    });
    rules.allow(members, kUpdate, [](const Request& request) {
        const QString teamId = request.param(u"teamId"_s);
        const bool self = request.caller.isSignedIn() && request.param(u"uid"_s) == request.caller.uid;
        if (self) {
            return TeamAccess::isMember(request, teamId)
                   && changesOnly(request, {u"displayName"_s, u"photoUrl"_s, u"updatedAt"_s});
        }
        const QString role = textAt(request.incomingData(), u"role"_s);
        return TeamAccess::isOwner(request, teamId) && textAt(request.existingData(), u"role"_s) != u"owner"_s
               && changesOnly(request, {u"role"_s, u"updatedAt"_s}) && (role == u"coach"_s || role == u"player"_s);
    });
    rules.allow(members, kDelete, [](const Request& request) {
        const bool self = request.param(u"uid"_s) == request.caller.uid;
        return !self && TeamAccess::isOwner(request, request.param(u"teamId"_s))
               && textAt(request.existingData(), u"role"_s) != u"owner"_s;
    });

    // Collections of a team that its editors write: games, reels and tags are read by every
    // member, call sheets and their templates (the game plan) by the editors alone.
    for (const QString& collection : {u"games"_s, u"playlists"_s, u"filmTags"_s, u"filmMeta"_s, u"callSheets"_s,
                                      u"callSheetTemplates"_s}) {
        const QString pattern = u"teams/{teamId}/"_s + collection + u"/{id}"_s;
        const bool editorsRead = collection.startsWith(u"callSheet"_s);
        rules.allow(
            pattern, Rules::kRead,
            [editorsRead](const Request& request) {
                const QString teamId = request.param(u"teamId"_s);
                return editorsRead ? TeamAccess::isEditor(request, teamId) : TeamAccess::isMember(request, teamId);
            },
            kReadsTeamOnly);
        rules.allow(pattern, Rules::kWrite, [](const Request& request) {
            const QString teamId = request.param(u"teamId"_s);
            return TeamAccess::isEditor(request, teamId) && belongsTo(request, teamId) && keepsTeamId(request);
        });
    }
    // Documents of a team that the backend creates and editors may change or delete.
    rules.allow(
        u"teams/{teamId}/videos/{videoId}"_s, Rules::kRead,
        [](const Request& request) { return TeamAccess::isMember(request, request.param(u"teamId"_s)); }, kReadsTeamOnly);
    rules.allow(u"teams/{teamId}/videos/{videoId}"_s, kUpdate, [](const Request& request) {
        const QString teamId = request.param(u"teamId"_s);
        return TeamAccess::isEditor(request, teamId) && belongsTo(request, teamId) && keepsTeamId(request)
               && keepsMediaFields(request);
    });
    rules.allow(u"teams/{teamId}/videos/{videoId}"_s, kDelete, [](const Request& request) {
        return TeamAccess::isEditor(request, request.param(u"teamId"_s));
    });
    rules.allow(
        u"teams/{teamId}/games/{gameId}/clips/{clipId}"_s, Rules::kRead,
        [](const Request& request) { return TeamAccess::isMember(request, request.param(u"teamId"_s)); }, kReadsTeamOnly);
    rules.allow(u"teams/{teamId}/games/{gameId}/clips/{clipId}"_s, kDelete, [](const Request& request) {
        return TeamAccess::isEditor(request, request.param(u"teamId"_s));
    });
    // The backend's count of each game's clips by play: read by members, written by the backend alone.
    rules.allow(
        u"teams/{teamId}/clipCounts/{gameId}"_s, Rules::kRead,
        [](const Request& request) { return TeamAccess::isMember(request, request.param(u"teamId"_s)); }, kReadsTeamOnly);
}

void addFilmRules(Rules& rules)
{
    for (const QString& collection : {u"filmCuts"_s, u"filmAnnotations"_s, u"filmTapeTakes"_s}) {
        rules.allow(collection + u"/{id}"_s, Rules::kRead, &mayReadTopLevel);
    }
    rules.allow(u"filmTapes/{id}"_s, Rules::kRead, &mayReadTape);
    for (const QString& collection : {u"filmCuts"_s, u"filmTapes"_s, u"filmAnnotations"_s}) {
        rules.allow(collection + u"/{id}"_s, kCreate, [](const Request& request) {
            return TeamAccess::isEditor(request, textAt(request.incomingData(), kTeamId));
        });
        rules.allow(collection + u"/{id}"_s, kUpdate | kDelete, [](const Request& request) {
            return TeamAccess::isEditor(request, storedTeam(request)) && keepsTeamId(request);
        });
    }
    rules.allow(u"filmTapeTakes/{id}"_s, kDelete, [](const Request& request) {
        return TeamAccess::isEditor(request, storedTeam(request));
    });

    // What the backend keeps for a team: its ledger and its watch summaries.
    for (const QString& pattern : {u"filmTeams/{teamId}"_s, u"filmWatch/{teamId}/summary/{gameId}"_s,
                                   u"filmWatch/{teamId}/summary/{gameId}/cuts/{cutId}"_s,
                                   u"filmWatch/{teamId}/tapeSummary/{tapeId}"_s}) {
        rules.allow(pattern, Rules::kRead, [](const Request& request) {
            return TeamAccess::isMember(request, request.param(u"teamId"_s));
        });
    }

    // Watch sessions: each viewer writes their own; editors read everyone's.
    const QString sessions = u"filmWatch/{teamId}/sessions/{sessionId}"_s;
    rules.allow(sessions, Rules::kRead, [](const Request& request) {
        const QString teamId = request.param(u"teamId"_s);
        if (request.isCollection || !request.existing.exists()) {
            return TeamAccess::isMember(request, teamId);
        }
        const bool own = request.caller.isSignedIn() && textAt(request.existingData(), u"uid"_s) == request.caller.uid;
        return (own && TeamAccess::isMember(request, teamId)) || TeamAccess::isEditor(request, teamId);
    });
    rules.allow(sessions, kCreate, [](const Request& request) {
        const QString teamId = request.param(u"teamId"_s);
        const QVariantMap incoming = request.incomingData();
        return TeamAccess::isMember(request, teamId) && textAt(incoming, u"uid"_s) == request.caller.uid
               && textAt(incoming, kTeamId) == teamId && holdsPlausibleFigures(request);
    });
    rules.allow(sessions, kUpdate, [](const Request& request) {
        return TeamAccess::isMember(request, request.param(u"teamId"_s))
               && textAt(request.existingData(), u"uid"_s) == request.caller.uid
               && changesOnly(request, {u"secondsWatched"_s, u"maxPositionSec"_s, u"lastHeartbeatAt"_s, u"startedAt"_s})
               && holdsPlausibleFigures(request);
    });

    // Join codes and upload links: made by the backend's functions, shown to editors, revoked by
    // the owner.
    for (const QString& collection : {u"teamCodes"_s, u"teamUploadLinks"_s}) {
        rules.allow(collection + u"/{id}"_s, Rules::kRead, [](const Request& request) {
            if (request.isCollection) {
                return mayQueryTopLevel(request, &TeamAccess::isEditor);
            }
            return TeamAccess::isEditor(request, storedTeam(request));
        });
        rules.allow(collection + u"/{id}"_s, kUpdate, [](const Request& request) {
            const QVariant active = request.incomingData().value(u"active"_s);
            return TeamAccess::isOwner(request, storedTeam(request)) && changesOnly(request, {u"active"_s, u"updatedAt"_s})
                   && active.typeId() == QMetaType::Bool && !active.toBool();
        });
    }
}

} // namespace

std::shared_ptr<DocumentRules> FilmRoomRules::make()
{
    auto rules = std::make_shared<DocumentRules>();
    addTo(*rules);
    return rules;
}

void FilmRoomRules::addTo(DocumentRules& rules)
{
    addUserRules(rules);
    addTeamRules(rules);
    addFilmRules(rules);
}

} // namespace platform
