/*
 * Manages teams through the cloud backend: their members, join codes and upload links, and which
 * team the signed-in user is working in. Live values come from streams over documents and queries;
 * joining, provisioning and creating codes or links go through backend functions, while renames,
 * roles, removals and revocations are direct document writes. Resolving the active team combines
 * provisioning, memberships and the stored preference. Longer coroutines work on a copied Handles,
 * and no method reads a member after its first co_await, so a suspended task does not depend on
 * the service object.
 */
#include "team_service.h"

#include <app/models/film/join_team_exception.h>
#include <app/models/film/read_documents.h>
#include <app/models/film/team_context.h>
#include <app/models/film/team_role.h>
#include <app/services/film_games_service.h>
#include <app/services/film_service_support.h>
#include <app/utils/image_resize.h>

#include <platform/auth/auth_backend.h>
#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/functions/functions_backend.h>
#include <platform/log.h>
#include <platform/storage/storage_backend.h>

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::QueryOperator;

namespace {

// The function failures that mean the backend could not be reached, as opposed to a refusal.
bool isUnreachable(const platform::BackendError& error)
{
    return error.code() == u"unavailable"_s || error.code() == u"deadline-exceeded"_s || error.code() == u"internal"_s;
}

// A text a function must answer; its absence fails the call.
QString requiredAnswerText(const QVariantMap& answer, const QString& key, const QString& function)
{
    // A missing key yields an invalid QVariant, so absent and wrongly typed answers fail the same
    // way. An empty string still passes.
    const QVariant value = answer.value(key);
    if (value.typeId() != QMetaType::QString) {
        throw FilmServiceException(FilmServiceException::Kind::Function, u"invalid-response"_s,
                                   function + u" answered without \""_s + key + u"\""_s);
    }
    return value.toString();
}

QString answerTextOr(const QVariantMap& answer, const QString& key, const QString& fallback)
{
    const QVariant value = answer.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// The file's download address names the path, not what is stored there: a photo saved again keeps
// it, and everything that keeps pictures by address (the image cache, a roster row) would go on
// showing the old one. The address stored for a photo therefore also names the stored version; the
// file server reads only the token.
QUrl addressOfVersion(QUrl address, qint64 generation)
{
    QUrlQuery query(address);
    // An earlier version is dropped first so the address carries a single one: "?alt=media&v=3"
    // with generation 7 becomes "?alt=media&v=7".
    query.removeAllQueryItems(u"v"_s);
    query.addQueryItem(u"v"_s, QString::number(generation));
    address.setQuery(query);
    return address;
}

// Accepts a number in whichever of these types the answer holds. A fraction is cut towards zero,
// so 1500.9 gives 1500; NaN, infinity, text and a missing value give none.
std::optional<qint64> answerMilliseconds(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return qint64(std::trunc(number));
    }
    default:
        return std::nullopt;
    }
}

// Member documents with their team taken from where each sits.
DocumentReadResult<QList<TeamMember>> readMembers(const QList<platform::DocumentSnapshot>& documents)
{
    QList<TeamMember> members;
    members.reserve(documents.size());
    for (const platform::DocumentSnapshot& document : documents) {
        DocumentReadResult<TeamMember> member =
            TeamMember::fromDoc(document.id(), document.data(), TeamMember::teamIdOfPath(document.path()));
        if (!member.ok()) {
            return member.error().inDocument(document.path());
        }
        members.append(std::move(member).value());
    }
    return members;
}

// Owners first, then by joinedAt; a member without one counts as joined at the start of the year
// 0, so before everyone with one.
void sortMembers(QList<TeamMember>& members)
{
    // The owner test decides whenever the two differ, so a late-joining owner still precedes an
    // early coach. The stable sort leaves members with equal join times in the order they arrived.
    std::stable_sort(members.begin(), members.end(), [](const TeamMember& a, const TeamMember& b) {
        if (a.isOwner() != b.isOwner()) {
            return a.isOwner();
        }
        return a.joinedAt < b.joinedAt;
    });
}

// A join code or an upload link switched off.
QCoro::Task<void> deactivateTeamDocument(platform::DocumentReference document)
{
    // The document is kept and marked inactive; activeCodeStream and uploadLinksStream query for
    // active == true, so it drops out of their results.
    const QVariantMap fields{{u"active"_s, false}, {u"updatedAt"_s, serverTime()}};
    co_await fromDatabase(document.update(fields));
}

QString loggableFailure(const std::exception& error)
{
    if (const auto* film = dynamic_cast<const FilmServiceException*>(&error)) {
        return film->text();
    }
    return QString::fromUtf8(error.what());
}

// What the user document says of the user's teams: the preferred one, the own one it names, and
// that team's document as read now (none when missing or unreadable).
struct UserTeams {
    std::optional<QString> preferred;
    QString filmTeamId;
    std::optional<Team> filmTeam;
};

// The two reads run in sequence because the second needs the team id from the first. Fields are
// filled as they arrive, so if the team read throws, the preference and filmTeamId already found
// are still returned.
QCoro::Task<UserTeams> readUserTeams(platform::DocumentStore firestore, std::optional<QString> uid)
{
    UserTeams teams;
    if (!uid) {
        co_return teams;
    }
    try {
        const platform::DocumentSnapshot user = co_await firestore.collection(u"users"_s).doc(*uid).get();
        const QVariant preferred = user.get(u"activeFilmTeamId"_s);
        if (preferred.typeId() == QMetaType::QString && !preferred.toString().isEmpty()) {
            teams.preferred = preferred.toString();
        }
        const QVariant own = user.get(u"filmTeamId"_s);
        if (own.typeId() == QMetaType::QString) {
            teams.filmTeamId = own.toString();
        }
        if (!teams.filmTeamId.isEmpty()) {
            const platform::DocumentSnapshot team =
                co_await firestore.collection(u"teams"_s).doc(teams.filmTeamId).get();
            DocumentReadResult<std::optional<Team>> read = readOptionalDocument<Team>(team);
            if (read.ok()) {
                teams.filmTeam = std::move(read).value();
            }
        }
    } catch (const std::exception&) {
        // What cannot be read counts as missing: the caller reads the own team again.
    }
    co_return teams;
}

} // namespace

// A null clock selects the system one. A clock passed in is held by plain pointer and must outlive
// the service and its upload link streams, which keep using it.
TeamService::TeamService(platform::CloudApp& app, const platform::Clock* clock)
    : m_handles{&app, app.firestore()}, m_clock(clock != nullptr ? clock : &platform::Clock::system())
{
}

// ---- Who and where ----

platform::CloudApp& TeamService::_app(const Handles& handles)
{
    // The app may have closed by the time a suspended task resumes, so the handle is tested at
    // each use instead of once up front.
    if (!handles.app) {
        throw FilmServiceException::fromBackend(
            platform::BackendError(u"unavailable"_s, u"The cloud backend is not running."_s));
    }
    return *handles.app;
}

// No app, nobody signed in and an empty uid all read as none, so callers have one case to handle
// and no document path is built from an empty uid.
std::optional<QString> TeamService::_uid(const Handles& handles)
{
    if (!handles.app) {
        return std::nullopt;
    }
    const std::optional<platform::AuthUser> user = handles.app->auth().currentUser();
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

platform::DocumentReference TeamService::teamDoc(const QString& teamId) const
{
    return m_handles.firestore.collection(u"teams"_s).doc(teamId);
}

// Members sit under their team at teams/{teamId}/members, with the user's uid as document id;
// myMember, setMemberRole and removeMember rely on that.
platform::CollectionReference TeamService::membersRef(const QString& teamId) const
{
    return teamDoc(teamId).collection(u"members"_s);
}

platform::CollectionReference TeamService::_codesRef() const
{
    return m_handles.firestore.collection(u"teamCodes"_s);
}

platform::CollectionReference TeamService::_linksRef() const
{
    return m_handles.firestore.collection(u"teamUploadLinks"_s);
}

// Shared by createCode and createUploadLink, which differ in the function called and in the answer
// key holding the new code or token. The value comes from the backend, and an answer without it
// fails the call.
QCoro::Task<QString> TeamService::_makeForTeam(Handles handles, QString function, QString teamId, QString answerKey)
{
    const QVariantMap request{{u"teamId"_s, teamId}};
    const QVariantMap answer = co_await callFunction(handles, function, request);
    co_return requiredAnswerText(answer, answerKey, function);
}

// Turns a BackendError from the call into a FilmServiceException. joinWithCode and _ensureOwnTeam
// call the backend directly because they need the original error: one for its message, the other
// for its code.
QCoro::Task<QVariantMap> TeamService::callFunction(Handles handles, QString name, QVariantMap data)
{
    try {
        QVariantMap answer = co_await _app(handles).functions().call(name, data);
        co_return answer;
    } catch (const platform::BackendError& error) {
        throw FilmServiceException::fromFunction(error);
    }
}

// ---- Teams and memberships ----

FilmSubscription TeamService::membersStream(QString teamId, QObject* context, OnValue<QList<TeamMember>> onValue,
                                            OnError onError)
{
    auto read = [](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<TeamMember>> {
        DocumentReadResult<QList<TeamMember>> members = readMembers(documents);
        if (!members.ok()) {
            return members;
        }
        QList<TeamMember> sorted = std::move(members).value();
        sortMembers(sorted);
        return sorted;
    };
    return film_stream::listen<QList<TeamMember>>(membersRef(teamId), context, std::move(read), std::move(onValue),
                                                  std::move(onError));
}

QCoro::Task<std::optional<TeamMember>> TeamService::myMember(QString teamId)
{
    const std::optional<QString> uid = _uid(m_handles);
    if (!uid) {
        co_return std::nullopt;
    }
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(membersRef(teamId).doc(*uid).get());
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    const QList<TeamMember> members = valueOf(readMembers({snapshot}));
    // first() has an element here: one snapshot went in, and a successful readMembers yields one
    // member per document.
    co_return members.first();
}

QCoro::Task<QList<TeamMember>> TeamService::myMemberships()
{
    return _myMemberships(m_handles);
}

// A failure is logged and answered with an empty list, so callers cannot tell it from a user
// without memberships. _resolveActiveTeam then simply sees no joined teams.
QCoro::Task<QList<TeamMember>> TeamService::_myMemberships(Handles handles)
{
    const std::optional<QString> uid = _uid(handles);
    if (!uid) {
        co_return QList<TeamMember>();
    }
    try {
        // The collection group query reaches the members collections of all teams at once, which
        // is why it matches on the uid field and not on a document path. The team of each result
        // is taken from its path in readMembers.
        const platform::QuerySnapshot snapshot = co_await fromDatabase(
            handles.firestore.collectionGroup(u"members"_s).where(u"uid"_s, QueryOperator::Equal, *uid).get());
        co_return valueOf(readMembers(snapshot.documents()));
    } catch (const std::exception& error) {
        platform::logLine(u"[TeamService] myMemberships failed: "_s + loggableFailure(error));
    }
    co_return QList<TeamMember>();
}

FilmSubscription TeamService::teamStream(QString teamId, QObject* context, OnValue<std::optional<Team>> onValue,
                                         OnError onError)
{
    auto read = [](const platform::DocumentSnapshot& document) { return readOptionalDocument<Team>(document); };
    return film_stream::listen<std::optional<Team>>(teamDoc(teamId), context, std::move(read), std::move(onValue),
                                                    std::move(onError));
}

QCoro::Task<std::optional<Team>> TeamService::getTeam(QString teamId)
{
    return _getTeam(m_handles, std::move(teamId));
}

QCoro::Task<std::optional<Team>> TeamService::_getTeam(Handles handles, QString teamId)
{
    try {
        const platform::DocumentSnapshot snapshot =
            co_await fromDatabase(handles.firestore.collection(u"teams"_s).doc(teamId).get());
        DocumentReadResult<std::optional<Team>> team = readOptionalDocument<Team>(snapshot);
        if (team.ok()) {
            co_return std::move(team).value();
        }
    } catch (const std::exception&) {
        // A team that cannot be read counts as missing.
    }
    co_return std::nullopt;
}

// A name that is blank after trimming is ignored without a write or an error; " Hawks " is stored
// as "Hawks".
QCoro::Task<void> TeamService::renameTeam(QString teamId, QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        co_return;
    }
    const QVariantMap fields{{u"name"_s, trimmed}};
    co_await fromDatabase(teamDoc(teamId).update(fields));
}

// ---- The own team and the active team ----

QCoro::Task<QString> TeamService::ensureOwnTeam(QString sport)
{
    return _ensureOwnTeam(m_handles, std::move(sport));
}

// Asks the backend function first and provisions from the client when that function cannot be
// reached. A refusal, or an answer without teamId, goes to the caller as an exception and does not
// trigger the fallback.
QCoro::Task<QString> TeamService::_ensureOwnTeam(Handles handles, QString sport)
{
    std::optional<QString> unreachableCode;
    try {
        const QVariantMap data{{u"sport"_s, sport}};
        const QVariantMap answer = co_await _app(handles).functions().call(u"ensureFilmTeam"_s, data);
        co_return requiredAnswerText(answer, u"teamId"_s, u"ensureFilmTeam"_s);
    } catch (const platform::BackendError& error) {
        if (!isUnreachable(error)) {
            throw FilmServiceException::fromFunction(error);
        }
        // co_await is not allowed inside a catch block, so the code is carried out and the
        // fallback runs after the handler.
        unreachableCode = error.code();
    }
    platform::logLine(u"[TeamService] ensureFilmTeam fn failed ("_s + *unreachableCode
                      + u"); falling back to client provisioning"_s);
    // The call failed because the app closed meanwhile: there is nothing left to provision with.
    FilmGamesService games(_app(handles));
    // Awaited here, not returned as a task, so that the local games service stays alive in this
    // coroutine's frame until provisioning ends.
    co_return co_await games.ensureFilmTeam(sport);
}

QCoro::Task<std::optional<QString>> TeamService::preferredTeamId()
{
    return _preferredTeamId(m_handles);
}

QCoro::Task<std::optional<QString>> TeamService::_preferredTeamId(Handles handles)
{
    const std::optional<QString> uid = _uid(handles);
    if (!uid) {
        co_return std::nullopt;
    }
    try {
        const platform::DocumentSnapshot user = co_await handles.firestore.collection(u"users"_s).doc(*uid).get();
        const QVariant value = user.get(u"activeFilmTeamId"_s);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
            co_return value.toString();
        }
    } catch (const std::exception&) {
        // An unreadable preference counts as none.
    }
    co_return std::nullopt;
}

QCoro::Task<void> TeamService::setPreferredTeamId(QString teamId)
{
    return _setPreferredTeamId(m_handles, std::move(teamId));
}

QCoro::Task<void> TeamService::_setPreferredTeamId(Handles handles, QString teamId)
{
    const std::optional<QString> uid = _uid(handles);
    if (!uid) {
        co_return;
    }
    const QVariantMap fields{{u"activeFilmTeamId"_s, teamId}};
    // Merging writes this one field and leaves the rest of the user document, such as filmTeamId,
    // as it was; a plain set would replace the document.
    co_await fromDatabase(handles.firestore.collection(u"users"_s).doc(*uid).set(fields, platform::SetMode::Merge));
}

QCoro::Task<ResolvedTeam> TeamService::resolveActiveTeam()
{
    return _resolveActiveTeam(m_handles);
}

// Picks between the own team and a joined one. Memberships are reduced to the teams other than the
// own one, and resolveActiveTeamId chooses from those and the stored preference. A chosen joined
// team that can be read is returned at once; otherwise the own team is the answer.
QCoro::Task<ResolvedTeam> TeamService::_resolveActiveTeam(Handles handles)
{
    // The reads that do not depend on one another are in flight together (a task starts at once):
    // the memberships, and the user's preference with the team the user document names, beside
    // the own team's provisioning. A read left unawaited finishes on its own.
    QCoro::Task<QString> ensuring = _ensureOwnTeam(handles);
    QCoro::Task<QList<TeamMember>> membershipsRead = _myMemberships(handles);
    QCoro::Task<UserTeams> userTeamsRead = readUserTeams(handles.firestore, _uid(handles));
    // Awaited first because the membership filter below needs the own team's id. If provisioning
    // fails, the exception leaves here and the two other results go unused.
    const QString ownTeamId = co_await std::move(ensuring);
    QList<TeamMember> joined;
    const QList<TeamMember> memberships = co_await std::move(membershipsRead);
    QStringList joinedIds;
    for (const TeamMember& membership : memberships) {
        // The memberships can include the own team, which must not count as joined: memberships of
        // A and B with own team A leave just B, and joinedTeamCount 1.
        if (!membership.teamId.isEmpty() && membership.teamId != ownTeamId) {
            joined.append(membership);
            joinedIds.append(membership.teamId);
        }
    }
    UserTeams userTeams = co_await std::move(userTeamsRead);
    const QString choice = resolveActiveTeamId(joinedIds, ownTeamId, userTeams.preferred);

    ResolvedTeam resolved;
    resolved.ownTeamId = ownTeamId;
    resolved.joinedTeamCount = int(joined.size());
    if (choice != ownTeamId) {
        const std::optional<Team> team = co_await _getTeam(handles, choice);
        if (team) {
            resolved.teamId = team->id;
            resolved.teamName = team->name;
            resolved.isOwn = false;
            // A default in case no joined membership matches; the loop below replaces it with the
            // role from the matching member document.
            resolved.role = QString(TeamRole::coach);
            for (const TeamMember& membership : joined) {
                if (membership.teamId == choice) {
                    resolved.role = membership.role;
                }
            }
            co_return resolved;
        }
        // The joined team is gone: the own team becomes the preference.
        co_await _setPreferredTeamId(handles, ownTeamId);
    }
    // The team the user document named serves when provisioning kept it as the own team (a
    // new own team is read now).
    std::optional<Team> own;
    // The user document was read while provisioning was running, so it may name another team. If
    // it says T1 and provisioning answered T2, the team read with it is passed over and T2 is
    // fetched.
    if (userTeams.filmTeamId == ownTeamId && userTeams.filmTeam) {
        own = std::move(userTeams.filmTeam);
    } else {
        own = co_await _getTeam(handles, ownTeamId);
    }
    resolved.teamId = ownTeamId;
    resolved.teamName = own ? own->name : QString();
    resolved.isOwn = true;
    resolved.role = QString(TeamRole::owner);
    co_return resolved;
}

QCoro::Task<QString> TeamService::activeTeamId()
{
    return _activeTeamId(m_handles);
}

// This is the full resolution, not a cheap lookup: it may provision the own team and rewrite the
// stored preference.
QCoro::Task<QString> TeamService::_activeTeamId(Handles handles)
{
    const ResolvedTeam resolved = co_await _resolveActiveTeam(handles);
    co_return resolved.teamId;
}

// ---- Joining ----

QCoro::Task<JoinTeamResult> TeamService::joinWithCode(QString code, QString role, JoinMode mode)
{
    // Normalised before the check, so what is validated is also what is sent. A code that fails is
    // refused without a backend call.
    const QString normalized = normalizeTeamCode(code);
    if (!isValidTeamCode(normalized)) {
        throw JoinTeamException(QString(JoinTeamException::invalidCode));
    }
    // An unassignable role is replaced by coach here, whereas setMemberRole refuses it with an
    // exception.
    QVariantMap request{{u"code"_s, normalized},
                        {u"role"_s, TeamRole::isAssignable(role) ? role : QString(TeamRole::coach)}};
    if (mode == JoinMode::DryRun) {
        request.insert(u"dryRun"_s, true);
    }
    QVariantMap answer;
    try {
        answer = co_await _app(m_handles).functions().call(u"joinTeamWithCode"_s, request);
    } catch (const platform::BackendError& error) {
        throw JoinTeamException::fromMessage(error.message());
    }
    JoinTeamResult result;
    // The team id is indispensable and its absence fails the call; the name falls back to empty
    // text, and alreadyMember to false unless the answer holds a real boolean.
    result.teamId = requiredAnswerText(answer, u"teamId"_s, u"joinTeamWithCode"_s);
    result.teamName = answerTextOr(answer, u"teamName"_s, QString());
    const QVariant alreadyMember = answer.value(u"alreadyMember"_s);
    result.alreadyMember = alreadyMember.typeId() == QMetaType::Bool && alreadyMember.toBool();
    co_return result;
}

// Goes through joinWithCode, so a malformed code fails in the same way as for a real join. The
// request differs by its dryRun flag, and coach merely fills the role argument.
QCoro::Task<JoinTeamResult> TeamService::previewCode(QString code)
{
    return joinWithCode(std::move(code), QString(TeamRole::coach), JoinMode::DryRun);
}

// ---- Members ----

QCoro::Task<void> TeamService::setMemberRole(QString teamId, QString memberUid, QString role)
{
    if (!TeamRole::isAssignable(role)) {
        throw FilmServiceException::argument(u"role"_s, u"not assignable"_s, role);
    }
    const QVariantMap fields{{u"role"_s, role}, {u"updatedAt"_s, serverTime()}};
    co_await fromDatabase(membersRef(teamId).doc(memberUid).update(fields));
}

QCoro::Task<void> TeamService::removeMember(QString teamId, QString memberUid)
{
    co_await fromDatabase(membersRef(teamId).doc(memberUid).remove());
}

QCoro::Task<void> TeamService::updateMyProfile(QString displayName, std::optional<QByteArray> picture, QString teamId)
{
    return _updateMyProfile(m_handles, std::move(displayName), std::move(picture), std::move(teamId));
}

// The order matters: the picture is stored first and its address then goes into the same update as
// the name, so a failed upload changes nothing in the member document. Without a picture, photoUrl
// is left out of the update and keeps its value.
QCoro::Task<void> TeamService::_updateMyProfile(Handles handles, QString displayName, std::optional<QByteArray> picture,
                                                QString teamId)
{
    const std::optional<QString> signedIn = _uid(handles);
    if (!signedIn) {
        throw FilmServiceException::notSignedIn();
    }
    const QString uid = *signedIn;
    QVariantMap changes{{u"updatedAt"_s, serverTime()}, {u"displayName"_s, displayName.trimmed()}};
    if (picture) {
        const image_resize::ResizedImage resized = image_resize::resizeImageBytes(*picture);
        if (!resized.ok()) {
            throw FilmServiceException(FilmServiceException::Kind::Argument, u"invalid-argument"_s, resized.error);
        }
        // One fixed path per user, independent of the team, so a new picture takes the place of
        // the old one. That is why addressOfVersion adds the generation put() reports.
        const QString path = u"team_profiles/"_s + uid + u"/avatar.png"_s;
        try {
            const platform::StorageObject stored = co_await _app(handles).storage().put(path, resized.png, u"image/png"_s);
            const QUrl address = co_await _app(handles).storage().downloadUrl(path);
            changes.insert(u"photoUrl"_s, addressOfVersion(address, stored.generation).toString());
        } catch (const platform::BackendError& error) {
            throw FilmServiceException::fromBackend(error);
        }
    }
    // This changes the member document of one team; the user's entries in other teams keep their
    // name and photo address.
    const platform::DocumentReference member =
        handles.firestore.collection(u"teams"_s).doc(teamId).collection(u"members"_s).doc(uid);
    co_await fromDatabase(member.update(changes));
}

// ---- Join codes ----

FilmSubscription TeamService::activeCodeStream(QString teamId, QObject* context,
                                               OnValue<std::optional<TeamCode>> onValue, OnError onError)
{
    const platform::Query query =
        _codesRef().where(u"teamId"_s, QueryOperator::Equal, teamId).where(u"active"_s, QueryOperator::Equal, true).limit(1);
    auto read = [](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<std::optional<TeamCode>> {
        // Having no active code is a regular value, an empty optional, and not an error, so
        // listeners can show that the team has none.
        if (documents.isEmpty()) {
            return std::optional<TeamCode>();
        }
        return readOptionalDocument<TeamCode>(documents.first());
    };
    return film_stream::listen<std::optional<TeamCode>>(query, context, std::move(read), std::move(onValue),
                                                        std::move(onError));
}

QCoro::Task<QString> TeamService::createCode(QString teamId)
{
    return _makeForTeam(m_handles, u"createTeamCode"_s, std::move(teamId), u"code"_s);
}

// The code itself is the document id in teamCodes. It is used as given, without the normalising
// that joinWithCode does, so pass it exactly as stored.
QCoro::Task<void> TeamService::revokeCode(QString code)
{
    return deactivateTeamDocument(_codesRef().doc(code));
}

// ---- Upload links ----

FilmSubscription TeamService::uploadLinksStream(QString teamId, QObject* context,
                                                OnValue<QList<TeamUploadLink>> onValue, OnError onError)
{
    const platform::Query query =
        _linksRef().where(u"teamId"_s, QueryOperator::Equal, teamId).where(u"active"_s, QueryOperator::Equal, true);
    // The pointer is copied so that the read does not capture this and can run without the
    // service; the clock still has to outlive the stream.
    const platform::Clock* clock = m_clock;
    auto read = [clock](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<TeamUploadLink>> {
        DocumentReadResult<QList<TeamUploadLink>> links = readDocuments<TeamUploadLink>(documents);
        if (!links.ok()) {
            return links;
        }
        // The query selects on active alone; whether a link is still usable is judged here,
        // against one time taken per read so that all links in a list are measured alike.
        const platform::Timestamp now = platform::Timestamp::fromMSecs(clock->nowMs());
        QList<TeamUploadLink> usable;
        for (const TeamUploadLink& link : links.value()) {
            if (link.isUsable(now)) {
                usable.append(link);
            }
        }
        // Newest first; a link without createdAt counts as made in the year 0, so it comes last.
        std::stable_sort(usable.begin(), usable.end(),
                         [](const TeamUploadLink& a, const TeamUploadLink& b) { return a.createdAt > b.createdAt; });
        return usable;
    };
    return film_stream::listen<QList<TeamUploadLink>>(query, context, std::move(read), std::move(onValue),
                                                      std::move(onError));
}

QCoro::Task<QString> TeamService::createUploadLink(QString teamId)
{
    return _makeForTeam(m_handles, u"createTeamUploadLink"_s, std::move(teamId), u"token"_s);
}

// The token is the link's document id in teamUploadLinks, so no query is needed to find it.
QCoro::Task<void> TeamService::revokeUploadLink(QString token)
{
    return deactivateTeamDocument(_linksRef().doc(token));
}

// A failed call throws, but one that succeeds with missing or wrongly typed fields does not: the
// status then becomes "invalid", the team name empty, and expiresAt stays at its default.
QCoro::Task<UploadLinkResolution> TeamService::resolveUploadLink(QString token)
{
    const QVariantMap request{{u"token"_s, token}};
    const QVariantMap answer = co_await callFunction(m_handles, u"resolveTeamUploadLink"_s, request);
    UploadLinkResolution resolution;
    if (const std::optional<qint64> ms = answerMilliseconds(answer.value(u"expiresAtMs"_s))) {
        resolution.expiresAt = platform::Timestamp::fromMSecs(*ms);
    }
    resolution.status = answerTextOr(answer, u"status"_s, u"invalid"_s);
    resolution.teamName = answerTextOr(answer, u"teamName"_s, QString());
    co_return resolution;
}
