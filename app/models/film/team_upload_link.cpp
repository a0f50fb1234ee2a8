/*
 * Handles upload links from both ends: building the address, taking the token back out of a route,
 * and telling whether and how long a link still works. The token is the document's identifier, so
 * a token from a route names the link's document directly. Times are compared with a now passed in
 * by the caller.
 */
#include "team_upload_link.h"

#include <app/models/film/document_reader.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> uploadTokenFromRoute(const std::optional<QString>& routeName)
{
    if (!routeName) {
        return std::nullopt;
    }
    // Anchored at both ends of the whole text: a trailing line break does not match.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        uR"(/upload/([A-Za-z0-9]{32})/?(?:\?[^\n\r\x{2028}\x{2029}]*)?)"_s));
    // The token must be exactly 32 letters or digits. One slash and a query may follow and are
    // ignored, but a further path segment makes the whole route fail.
    const QRegularExpressionMatch match = pattern.match(*routeName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

QString uploadLinkUrl(const QString& webAppAddress, const QString& token)
{
    // The part after "#" has the form uploadTokenFromRoute accepts. The address is expected
    // without a trailing slash, since one is added here.
    return webAppAddress + u"/#/upload/"_s + token;
}

QString describeLinkExpiry(const std::optional<platform::Timestamp>& expiresAt, platform::Timestamp now)
{
    if (!expiresAt || expiresAt->microsSinceEpoch < now.microsSinceEpoch) {
        return u"expired"_s;
    }
    constexpr qint64 kMicrosPerHour = qint64(3600) * 1000 * 1000;
    constexpr qint64 kMicrosPerDay = 24 * kMicrosPerHour;
    const qint64 left = expiresAt->microsSinceEpoch - now.microsSinceEpoch;
    // Days round to the nearest: 36 hours left give (36 + 12) / 24 = 2 days, 35 hours give 1.
    if (left >= kMicrosPerDay) {
        // To the nearest day: a link made a moment ago for 7 days reads "7 days", not "6".
        const qint64 days = (left + kMicrosPerDay / 2) / kMicrosPerDay;
        return u"expires in "_s + QString::number(days) + (days == 1 ? u" day"_s : u" days"_s);
    }
    // Hours round down, unlike days, so 23 hours 59 minutes reads "23 hours" and less than one
    // hour falls through to the last text.
    const qint64 hours = left / kMicrosPerHour;
    if (hours >= 1) {
        return u"expires in "_s + QString::number(hours) + (hours == 1 ? u" hour"_s : u" hours"_s);
    }
    return u"expires in under an hour"_s;
}

bool TeamUploadLink::isExpired(platform::Timestamp now) const
{
    // A link without an expiry time counts as expired, so it is not usable even while active.
    return !expiresAt || now >= *expiresAt;
}

bool TeamUploadLink::isUsable(platform::Timestamp now) const
{
    return active && !isExpired(now);
}

DocumentReadResult<TeamUploadLink> TeamUploadLink::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    TeamUploadLink link;
    link.token = id;
    link.createdAt = reader.timestamp("createdAt"_L1);
    link.expiresAt = reader.timestamp("expiresAt"_L1);
    // A missing "active" reads as false, which leaves the link unusable.
    link.active = reader.boolean("active"_L1, false);
    link.uses = reader.integer("uses"_L1, 0);
    reader.checkText("teamId"_L1);
    reader.checkText("teamName"_L1);
    reader.checkText("createdBy"_L1);
    return reader.finish(std::move(link));
}
