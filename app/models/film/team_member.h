#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QVariantMap>

#include <optional>

// A membership of a team (document teams/{teamId}/members/{uid}), written by the backend's team
// functions; its member edits the profile (display name, photo), the owner the role.
struct TeamMember {
    QString uid;
    // The enclosing team document's identifier; empty when the document sits elsewhere.
    QString teamId;
    // "owner", "coach" or "player"; "coach" when absent.
    QString role = QStringLiteral("coach");
    QString displayName;
    std::optional<QString> photoUrl;
    std::optional<platform::Timestamp> joinedAt;

    bool isOwner() const;
    bool canEdit() const;
    // The display name trimmed, or "Coach " and the short uid when that is empty.
    QString nameOrFallback() const;
    // The first letters of the first and last words of the display name, upper-cased; one letter
    // for one word, "?" for none.
    QString initials() const;

    // "uid" defaults to the document identifier. `teamId` is taken from the document's place.
    static DocumentReadResult<TeamMember> fromDoc(const QString& id, const QVariantMap& data,
                                                  const QString& teamId = QString());
    // The team identifier of a member document's path ("teams/T1/members/u1" gives "T1"); empty
    // for any other path.
    static QString teamIdOfPath(const QString& memberPath);
};

// The first 6 characters of a uid, or the whole uid when it is shorter.
QString shortUid(const QString& uid);
