/*
 * Builds the user-facing sentences about teams, members, codes and links from the values passed
 * in. roleLabel is the shared source of role words, and the sentences that use a role in running
 * text lower-case its label. Empty names are replaced separately in each function, because the
 * fitting words differ with the sentence.
 */
#include "team_texts.h"

#include <app/models/film/join_team_exception.h>
#include <app/models/film/team_role.h>

using namespace Qt::StringLiterals;

namespace team_texts {

QString roleLabel(const QString& role)
{
    if (role == TeamRole::owner) {
        return u"Owner"_s;
    }
    if (role == TeamRole::coach) {
        return u"Coach"_s;
    }
    if (role == TeamRole::player) {
        return u"Player"_s;
    }
    if (role.isEmpty()) {
        return u"Member"_s;
    }
    return role;
}

QString teamDisplayName(const QString& teamName)
{
    return teamName.isEmpty() ? u"My Team"_s : teamName;
}

QString teamRowTitle(const QString& teamName, bool isOwnTeam)
{
    if (!teamName.isEmpty()) {
        return teamName;
    }
    return isOwnTeam ? u"My Team"_s : u"Team"_s;
}

QString teamRowSubtitle(bool isOwnTeam, const QString& myRole, bool available)
{
    // Tested first, so even the own team reads as no longer available when it can't be read.
    if (!available) {
        return u"No longer available"_s;
    }
    if (isOwnTeam) {
        return u"Your team · Owner"_s;
    }
    return roleLabel(myRole);
}

QString codeUsageLine(const TeamCode& code)
{
    // Uses equal to or above the maximum count as spent: 34 of 35 shows the count, 35 of 35 the
    // other text. A maximum of 0 is spent from the start.
    if (code.uses < code.maxUses) {
        return QString::number(code.uses) + u" of "_s + QString::number(code.maxUses)
               + u" uses · coaches enter it under Join a team."_s;
    }
    return u"All "_s + QString::number(code.maxUses) + u" uses spent — regenerate to invite more."_s;
}

QString uploadLinkSubtitle(const TeamUploadLink& link, platform::Timestamp now)
{
    return describeLinkExpiry(link.expiresAt, now) + u" · "_s + QString::number(link.uses) + u" upload"_s
           + (link.uses == 1 ? QString() : u"s"_s);
}

QString memberName(const TeamMember& member)
{
    const QString name = member.displayName.trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    // Differs from TeamMember::nameOrFallback, which says "Coach " for players too.
    return (member.role == TeamRole::player ? u"Player "_s : u"Coach "_s) + shortUid(member.uid);
}

QString memberRoleEntry(const QString& role, const QString& memberRole)
{
    if (role == memberRole) {
        return roleLabel(role) + u" (current)"_s;
    }
    // The label is lower-cased because it follows a verb: "coach" becomes "Coach" and then "Make
    // coach".
    return u"Make "_s + roleLabel(role).toLower();
}

QString removeMemberTitle(const QString& role)
{
    // Only the three known roles are named in the question; roleLabel would pass an unknown role's
    // stored text straight into the title.
    if (role == TeamRole::owner || role == TeamRole::coach || role == TeamRole::player) {
        return u"Remove "_s + roleLabel(role).toLower() + u"?"_s;
    }
    return u"Remove member?"_s;
}

QString roleChangedText(const QString& name, const QString& role)
{
    // The name goes in unchanged, so an empty one would leave the sentence without a subject;
    // memberName supplies one that is not empty.
    return name + u" is now a "_s + roleLabel(role).toLower();
}

QString joinPreviewTitle(const QString& teamName)
{
    return u"Join "_s + (teamName.isEmpty() ? u"the team"_s : teamName) + u" as…"_s;
}

QString joinErrorText(const QString& reason)
{
    if (reason == JoinTeamException::invalidCode) {
        return u"That code isn't valid. Check it with your head coach."_s;
    }
    if (reason == JoinTeamException::codeExhausted) {
        return u"This code has been used the maximum number of times."_s;
    }
    if (reason == JoinTeamException::ownTeam) {
        return u"That's your own team's code."_s;
    }
    // Any reason not matched above ends here, so a new one shows this general text until it gets
    // its own branch.
    return u"Couldn't join the team. Try again."_s;
}

QString joinedMessage(const QString& teamName, bool alreadyMember)
{
    if (alreadyMember) {
        return u"You're already on "_s + (teamName.isEmpty() ? u"that team"_s : teamName) + u"."_s;
    }
    return u"Joined "_s + (teamName.isEmpty() ? u"the team"_s : teamName) + u"."_s;
}

} // namespace team_texts
