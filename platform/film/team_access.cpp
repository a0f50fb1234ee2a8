#include "team_access.h"

#include <platform/documents/document_path.h>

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
        if (owner.typeId() == QMetaType::QString && owner.toString() == uid) {
            return Role::Owner;
        }
    }
    if (!DocumentPath::segmentError(uid).isEmpty()) {
        return Role::None;
    }
    const std::optional<QVariantMap> member = request.read(u"teams/%1/members/%2"_s.arg(teamId, uid));
    if (!member) {
        return Role::None;
    }
    const QVariant role = member->value(u"role"_s);
    if (!role.isValid() || role.isNull()) {
        return Role::Coach;
    }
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

bool TeamAccess::isMember(const DocumentRules::Request& request, const QString& teamId)
{
    return roleOf(request, teamId) != Role::None;
}

bool TeamAccess::isEditor(const DocumentRules::Request& request, const QString& teamId)
{
    const Role role = roleOf(request, teamId);
    return role == Role::Coach || role == Role::Owner;
}

bool TeamAccess::isOwner(const DocumentRules::Request& request, const QString& teamId)
{
    return roleOf(request, teamId) == Role::Owner;
}

} // namespace platform
