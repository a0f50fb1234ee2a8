/*
 * Reads memberships from documents and derives what is shown of a member and what the member may
 * do. The role stays plain text and is judged through TeamRole, so an unknown role can't edit.
 */
#include "team_member.h"

#include <app/models/film/document_reader.h>
#include <app/models/film/team_role.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool TeamMember::isOwner() const
{
    return role == TeamRole::owner;
}

bool TeamMember::canEdit() const
{
    return TeamRole::canEdit(role);
}

QString TeamMember::nameOrFallback() const
{
    const QString name = displayName.trimmed();
    // A display name of spaces only counts as empty; uid "abcdefgh" then gives "Coach abcdef".
    return name.isEmpty() ? u"Coach "_s + shortUid(uid) : name;
}

QString TeamMember::initials() const
{
    // Static, so the pattern is built once and shared by later calls.
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    const QStringList words = displayName.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return u"?"_s;
    }
    // With one word, first and last are the same, and the line below would repeat its letter.
    if (words.size() == 1) {
        return words.first().left(1).toUpper();
    }
    // Middle words are ignored: "Ana Maria Silva" gives "AS".
    return (words.first().left(1) + words.last().left(1)).toUpper();
}

DocumentReadResult<TeamMember> TeamMember::fromDoc(const QString& id, const QVariantMap& data, const QString& teamId)
{
    DocumentReader reader(data, id);
    TeamMember member;
    member.uid = reader.text("uid"_L1, id);
    member.teamId = teamId;
    member.role = reader.text("role"_L1, QString(TeamRole::coach));
    member.displayName = reader.text("displayName"_L1);
    member.photoUrl = reader.optionalText("photoUrl"_L1);
    member.joinedAt = reader.timestamp("joinedAt"_L1);
    return reader.finish(std::move(member));
}

QString TeamMember::teamIdOfPath(const QString& memberPath)
{
    const QStringList segments = memberPath.split(u'/');
    // The count must be exact: a trailing slash adds an empty fifth segment and makes the path
    // fail. It also guards the at() calls, which need those positions to exist.
    if (segments.size() != 4 || segments.at(0) != u"teams"_s || segments.at(2) != u"members"_s) {
        return QString();
    }
    return segments.at(1);
}

QString shortUid(const QString& uid)
{
    return uid.left(6);
}
