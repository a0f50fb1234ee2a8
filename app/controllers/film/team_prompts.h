#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/models/film/join_team_result.h>
#include <app/models/film/team_member.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the team page asks of the user: the team's new name, the own profile sheet and the join
// screen, beside the confirmations and menus every screen asks (ScreenPrompts). The screen
// answers with its dialogs, sheets and pages; tests answer from a script.
class TeamPrompts : public ScreenPrompts {
public:
    // The name typed, trimmed; nothing for "Cancel".
    virtual QCoro::Task<std::optional<QString>> askTeamName(QString currentName) = 0;
    // Opens the profile sheet of the user's member document in the team (none: no document).
    virtual QCoro::Task<void> editProfile(std::optional<TeamMember> member, QString teamId) = 0;
    // Opens the join screen; what it answered, nothing when the user left it.
    virtual QCoro::Task<std::optional<JoinTeamResult>> joinTeam() = 0;
};
