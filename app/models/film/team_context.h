#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which team the film room opens: the own team, unless the stored preference names another team
// the user has joined. A missing or empty preference, the own team, or a team not among
// `joinedTeamIds` all give the own team.
QString resolveActiveTeamId(const QStringList& joinedTeamIds, const QString& ownTeamId,
                            const std::optional<QString>& preferredTeamId);
