/*
 * Checks the stored preference against the joined teams, so a preference for a team the user is no
 * longer in falls back to the own team.
 */
#include "team_context.h"

QString resolveActiveTeamId(const QStringList& joinedTeamIds, const QString& ownTeamId,
                            const std::optional<QString>& preferredTeamId)
{
    if (!preferredTeamId || preferredTeamId->isEmpty() || *preferredTeamId == ownTeamId) {
        return ownTeamId;
    }
    return joinedTeamIds.contains(*preferredTeamId) ? *preferredTeamId : ownTeamId;
}
