/*
 * Derives every permission from three facts: ownership governs changes, the right to edit shows
 * the cards, and the joined count shows the switcher.
 */
#include "team_page_access.h"

TeamPageAccess teamPageAccess(const ResolvedTeam& team)
{
    const bool owner = team.isOwn;
    const bool editor = team.canEdit();
    TeamPageAccess access;
    access.rename = owner;
    access.switcher = team.joinedTeamCount > 0;
    access.codeCard = editor;
    access.manageCode = owner;
    access.linkCard = editor;
    access.revokeLink = owner;
    access.memberMenus = owner;
    return access;
}
