/*
 * Answers a user's role in a team with at most two document reads: the member document decides
 * when it exists, and the team document is read only without one. canEdit() then judges that
 * answer without reading anything.
 */
#include "team_membership.h"

#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>

using namespace Qt::StringLiterals;

namespace platform {

QCoro::Task<std::optional<QString>> TeamMembership::roleOf(DocumentStore privileged, QString teamId, QString uid)
{
    // A slash in either id would add path segments and read a document other than the member's.
    if (teamId.isEmpty() || uid.isEmpty() || teamId.contains(u'/') || uid.contains(u'/')) {
        co_return std::nullopt;
    }
    const DocumentSnapshot member = co_await privileged.doc(u"teams/"_s + teamId + u"/members/"_s + uid).get();
    if (member.exists()) {
        const QVariant role = member.data().value(u"role"_s);
        co_return role.typeId() == QMetaType::QString && !role.toString().isEmpty() ? role.toString() : u"coach"_s;
    }
    const DocumentSnapshot team = co_await privileged.doc(u"teams/"_s + teamId).get();
    if (team.exists() && team.data().value(u"ownerId"_s).toString() == uid) {
        co_return u"owner"_s;
    }
    co_return std::nullopt;
}

bool TeamMembership::canEdit(const std::optional<QString>& role)
{
    return role == u"owner"_s || role == u"coach"_s;
}

} // namespace platform
