#pragma once

#include <QMetaType>
#include <QString>

// What joining (or checking) a team code answered.
struct JoinTeamResult {
    QString teamId;
    // Empty when the backend named none.
    QString teamName;
    bool alreadyMember = false;
};
Q_DECLARE_METATYPE(JoinTeamResult)
