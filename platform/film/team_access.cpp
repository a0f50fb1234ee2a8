/*
 * Decides what standing a caller has in a team by looking at two documents, the team's and the
 * caller's member document. roleOf does the judging through a request's read function, and the
 * three yes-or-no checks reduce its answer. roleOfCaller fetches the same documents from a store
 * first and then hands roleOf a request that serves them from memory, so both routes share one set
 * of decisions.
 */
#include "team_access.h"

#include <platform/documents/document_path.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>

#include <QHash>

using namespace Qt::StringLiterals;

namespace platform {

bool TeamAccess::isTeamId(const QString& teamId)
{
    return !teamId.isEmpty() && DocumentPath::segmentError(teamId).isEmpty();
}

TeamAccess::Role TeamAccess::roleOf(const DocumentRules::Request& request, const QString& teamId)
{
    if (!request.caller.isSignedIn() || !isTeamId(teamId)) {
        return Role::None;
    }
    const QString uid = request.caller.uid;
    if (const std::optional<QVariantMap> team = request.read(u"teams/"_s + teamId)) {
        const QVariant owner = team->value(u"ownerId"_s);
        // The type is checked because toString would turn a stored number 42 into "42", which
        // could then equal a uid.
        if (owner.typeId() == QMetaType::QString && owner.toString() == uid) {
            return Role::Owner;
        }
    }
    // The uid is about to become part of a path, where a slash would address a different document.
    // Ownership above only compares text, so it is settled before this.
    if (!DocumentPath::segmentError(uid).isEmpty()) {
        return Role::None;
    }
    // Joined rather than formatted with arg(): the rules ask this for every result they judge.
    const std::optional<QVariantMap> member = request.read(u"teams/"_s + teamId + u"/members/"_s + uid);
    if (!member) {
        return Role::None;
    }
    const QVariant role = member->value(u"role"_s);
    if (!role.isValid() || role.isNull()) {
        return Role::Coach;
    }
    // Unexpected values fall to the weakest role: 7 gives Reader here, and "Coach" with a capital
    // gives Reader at the end.
    if (role.typeId() != QMetaType::QString) {
        return Role::Reader;
    }
    const QString text = role.toString();
    if (text == u"owner"_s) {
        return Role::Owner;
    }
    if (text == u"coach"_s) {
        return Role::Coach;
    }
    return text == u"player"_s ? Role::Player : Role::Reader;
}

QCoro::Task<TeamAccess::Role> TeamAccess::roleOfCaller(DocumentStore privileged, Caller caller, QString teamId)
{
    if (!caller.isSignedIn() || !isTeamId(teamId)) {
        co_return Role::None;
    }
    // roleOf reads at most these two documents; they are fetched first so that it can judge
    // synchronously, exactly as it does for the access rules.
    QStringList paths{u"teams/"_s + teamId};
    if (DocumentPath::segmentError(caller.uid).isEmpty()) {
        paths.append(u"teams/%1/members/%2"_s.arg(teamId, caller.uid));
    }
    QHash<QString, std::optional<QVariantMap>> documents;
    for (const QString& path : std::as_const(paths)) {
        const DocumentSnapshot snapshot = co_await privileged.doc(path).get();
        documents.insert(path, snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt);
    }
    DocumentRules::Request request;
    request.caller = caller;
    // Capturing by reference works because roleOf finishes before this coroutine's locals go.
    request.readDocument = [&documents](const QString& path) { return documents.value(path); };
    co_return roleOf(request, teamId);
}

bool TeamAccess::isMember(const DocumentRules::Request& request, const QString& teamId)
{
    return roleOf(request, teamId) != Role::None;
}

bool TeamAccess::isEditor(const DocumentRules::Request& request, const QString& teamId)
{
    return isEditorRole(roleOf(request, teamId));
}

bool TeamAccess::isOwner(const DocumentRules::Request& request, const QString& teamId)
{
    return roleOf(request, teamId) == Role::Owner;
}

} // namespace platform
