#pragma once

#include <QString>

// What joining (or checking) a team code answered.
struct JoinTeamResult {
    QString teamId;
    // Empty when the backend named none.
    QString teamName;
    bool alreadyMember = false;
};
