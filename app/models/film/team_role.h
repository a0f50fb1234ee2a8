#pragma once

#include <QLatin1StringView>
#include <QString>

// The roles of a team's members, stored as text: owners and coaches edit film, players watch.
struct TeamRole {
    static constexpr QLatin1StringView owner{"owner"};
    static constexpr QLatin1StringView coach{"coach"};
    static constexpr QLatin1StringView player{"player"};

    // True for "owner" and "coach" only.
    static bool canEdit(const QString& role) { return role == owner || role == coach; }
    // The roles a member can be given by others or ask for when joining: "coach" and "player".
    static bool isAssignable(const QString& role) { return role == coach || role == player; }
};
