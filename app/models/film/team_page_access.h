#pragma once

#include <app/models/film/resolved_team.h>

// What a user may see and do on the team page, decided by the resolved team alone: the owner is
// the user looking at the own team, an editor a user whose role is owner or coach. While an action
// runs, every control that starts one is disabled on top of this (the copy buttons are not
// actions and stay enabled).
struct TeamPageAccess {
    bool rename = false;
    // The "Your teams" switcher: only with teams joined besides the own team.
    bool switcher = false;
    // The join-code card and its copy button.
    bool codeCard = false;
    // "Generate", "Revoke" and "Regenerate".
    bool manageCode = false;
    // The upload-link card, "Copy link" and "Create link" / "New link".
    bool linkCard = false;
    bool revokeLink = false;
    // Role changes and removals, on members whose role is not "owner".
    bool memberMenus = false;

    bool operator==(const TeamPageAccess&) const = default;
};

TeamPageAccess teamPageAccess(const ResolvedTeam& team);
