#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QVariantMap>

#include <optional>

// Public upload links: an address that lets someone without an account upload game film to a
// team. The address is the web application's base address, "/#/upload/" and a 32-character token.
// None of these functions fails.

// The upload token of a public upload-link route: the whole name must be "/upload/" followed by
// exactly 32 ASCII letters or digits, optionally "/", then optionally "?" and a query without line
// breaks. Nothing for any other name, and for none.
std::optional<QString> uploadTokenFromRoute(const std::optional<QString>& routeName);

// The link's address: `webAppAddress` (the deployment's web application, without a trailing "/")
// followed by "/#/upload/" and the token.
QString uploadLinkUrl(const QString& webAppAddress, const QString& token);

// How long a link has left, as shown beside it: "expired" without an expiry or once it has passed;
// from one day on the days left to the nearest day, halves up ("expires in 1 day" up to 36 hours,
// "expires in 7 days" for a link just made to last 7 days), below one day the whole hours
// ("expires in 1 hour", "expires in 5 hours"), below one hour "expires in under an hour".
QString describeLinkExpiry(const std::optional<platform::Timestamp>& expiresAt, platform::Timestamp now);

// A public upload link of a team (document teamUploadLinks/{token}), made by the backend's
// "createTeamUploadLink" and revoked by the team's owner.
struct TeamUploadLink {
    QString token;
    std::optional<platform::Timestamp> createdAt;
    std::optional<platform::Timestamp> expiresAt;
    bool active = false;
    qint64 uses = 0;

    // True without an expiry and from the moment of the expiry on.
    bool isExpired(platform::Timestamp now) const;
    // Active and not expired.
    bool isUsable(platform::Timestamp now) const;

    // Also checks the kinds of "teamId", "teamName" and "createdBy" (text), which are read and not
    // kept.
    static DocumentReadResult<TeamUploadLink> fromDoc(const QString& id, const QVariantMap& data);
};

// What the backend tells about an upload link: its status word ("active", "expired", "revoked",
// "invalid"), its expiry and the team's name, never the team itself.
struct UploadLinkResolution {
    std::optional<platform::Timestamp> expiresAt;
    QString status;
    QString teamName;
};
