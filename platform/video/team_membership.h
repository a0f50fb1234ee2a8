#pragma once

#include <platform/documents/document_store.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Who a user is in a team, as the backend's functions check it: the role of the member document
// teams/{teamId}/members/{uid} ("owner", "coach" or "player"; a document without a role counts as
// "coach", as the film room reads it), or "owner" for the team document's ownerId without a
// member document. Nothing for anyone else. Read with the backend's own rights.
class TeamMembership {
public:
    static QCoro::Task<std::optional<QString>> roleOf(DocumentStore privileged, QString teamId, QString uid);

    static bool canEdit(const std::optional<QString>& role);
};

} // namespace platform
