#pragma once

#include <app/models/film/team_code.h>
#include <app/models/film/team_member.h>
#include <app/models/film/team_upload_link.h>

#include <platform/documents/timestamp.h>

#include <QString>

// The texts of the team page, the profile sheet and the join screen that depend on data.
namespace team_texts {

// "Owner", "Coach", "Player"; "Member" for an empty role; any other role as stored.
QString roleLabel(const QString& role);
// The team's name, or "My Team" when it is empty.
QString teamDisplayName(const QString& teamName);
// A switcher row's title: the name, or "My Team" for the own team and "Team" for another while
// the name is empty or unknown.
QString teamRowTitle(const QString& teamName, bool isOwnTeam);
// A switcher row's subtitle: "Your team · Owner" for the own team, else the label of the user's
// role in that team; "No longer available" when the team can't be read.
QString teamRowSubtitle(bool isOwnTeam, const QString& myRole, bool available);
// "3 of 35 uses · coaches enter it under Join a team.", or "All 35 uses spent — regenerate to
// invite more." once every use is taken.
QString codeUsageLine(const TeamCode& code);
// "expires in 2 days · 1 upload" (uploads with an "s" unless there is exactly one).
QString uploadLinkSubtitle(const TeamUploadLink& link, platform::Timestamp now);
// How a member is listed: the trimmed display name, else "Player " and the short uid for a
// player and "Coach " and the short uid for anyone else.
QString memberName(const TeamMember& member);
// The member menu's entry for `role` ("coach" or "player") of a member whose role is
// `memberRole`: "Coach (current)" for the member's own role, else "Make coach" / "Make player".
QString memberRoleEntry(const QString& role, const QString& memberRole);
// The title of the removal question: "Remove " and the lower-cased role label and "?"; "Remove
// member?" for an empty or unknown role.
QString removeMemberTitle(const QString& role);
// The confirmation after a role change: name + " is now a " + the lower-cased role label.
QString roleChangedText(const QString& name, const QString& role);
// The join screen's role step: "Join " + the team's name (or "the team") + " as…".
QString joinPreviewTitle(const QString& teamName);
// The join screen's error for a JoinTeamException reason.
QString joinErrorText(const QString& reason);
// After joining from the team page: "You're already on X." or "Joined X.".
QString joinedMessage(const QString& teamName, bool alreadyMember);

} // namespace team_texts
