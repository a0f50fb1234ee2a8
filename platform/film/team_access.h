#pragma once

#include <platform/documents/document_rules.h>
#include <platform/documents/document_store.h>

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// The caller's place in a team as the access rules see it, read from teams/{teamId} and
// teams/{teamId}/members/{uid} as they stand before the write being judged (each read once per
// request, and recorded, so that a live listener is judged again when either changes).
//
// The team's `ownerId` makes its owner, with or without a member document (a team made by the
// application's own provisioning has none). Otherwise the member document decides: "owner",
// "coach" and "player" are themselves; a member document without a role counts as a coach, as
// the application reads it; any other role may read and not write. No member document, no
// signed-in caller, or a team identifier that is not one plain path segment: no access.
class TeamAccess {
public:
    enum class Role { None, Reader, Player, Coach, Owner };

    static Role roleOf(const DocumentRules::Request& request, const QString& teamId);
    // The same judgement for the backend's functions: the team and member documents are read
    // through `privileged` (the backend's own rights) as they stand now.
    static QCoro::Task<Role> roleOfCaller(DocumentStore privileged, Caller caller, QString teamId);

    // Reads the team's documents.
    static bool isMember(const DocumentRules::Request& request, const QString& teamId);
    // Writes games, cuts, tags, annotations, tapes and playlists: an owner or a coach.
    static bool isEditor(const DocumentRules::Request& request, const QString& teamId);
    // An owner or a coach.
    static bool isEditorRole(Role role) { return role == Role::Coach || role == Role::Owner; }
    // Renames the team, revokes its codes and links, changes roles and removes members.
    static bool isOwner(const DocumentRules::Request& request, const QString& teamId);

    // True when `teamId` can name a team document (non-empty text, one path segment).
    static bool isTeamId(const QString& teamId);
};

} // namespace platform
