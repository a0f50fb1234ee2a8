#pragma once

#include <app/models/film/team_role.h>

#include <QString>

// Which team is active for the signed-in user, and the user's place in it.
struct ResolvedTeam {
    QString teamId;
    // The user's own team.
    QString ownTeamId;
    QString teamName;
    bool isOwn = false;
    // The user's role in the active team.
    QString role;
    // Memberships in teams other than the own team.
    int joinedTeamCount = 0;

    bool canEdit() const { return TeamRole::canEdit(role); }
};
