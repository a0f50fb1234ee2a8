/*
 * Judges an upload link from a document already fetched and a moment passed in, reading neither
 * the store nor a clock. The token's form is tested apart from this: read never calls isToken, so
 * that check is left to its caller.
 */
#include "upload_link_record.h"

#include "team_functions.h"

#include <platform/documents/document_snapshot.h>
#include <platform/documents/timestamp.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace platform {

bool UploadLinkRecord::isToken(const QString& token)
{
    // Anchoring makes the whole text match; unanchored, a 33-character token would pass on its
    // first 32.
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(u"[A-Za-z0-9]{%1}"_s.arg(TeamFunctions::kUploadTokenLength)));
    return kPattern.match(token).hasMatch();
}

UploadLinkRecord UploadLinkRecord::read(const DocumentSnapshot& document, qint64 nowMs)
{
    UploadLinkRecord link;
    if (!document.exists()) {
        return link;
    }
    const QVariantMap stored = document.data();
    // A value of another type reads as empty instead of being converted, so a number 7 does not
    // become "7".
    const auto text = [&stored](const QString& key) {
        const QVariant value = stored.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    link.teamId = text(u"teamId"_s);
    link.teamName = text(u"teamName"_s);
    const QVariant expiresAt = stored.value(u"expiresAt"_s);
    if (expiresAt.metaType() == QMetaType::fromType<Timestamp>()) {
        link.expiresAtMs = expiresAt.value<Timestamp>().toMSecsSinceEpoch();
    }
    const QVariant active = stored.value(u"active"_s);
    // Checked before expiry, so a deactivated link past its time reads Revoked. The type test
    // keeps toBool from accepting a stored 1 or "true".
    if (active.typeId() != QMetaType::Bool || !active.toBool()) {
        link.status = Status::Revoked;
    } else if (!link.expiresAtMs || nowMs >= *link.expiresAtMs) {
        link.status = Status::Expired;
    } else {
        link.status = Status::Active;
    }
    return link;
}

QString UploadLinkRecord::statusName(Status status)
{
    switch (status) {
    case Status::Revoked:
        return u"revoked"_s;
    case Status::Expired:
        return u"expired"_s;
    case Status::Active:
        return u"active"_s;
    case Status::Invalid:
        break;
    }
    // Also answers for a value outside the enumeration.
    return u"invalid"_s;
}

} // namespace platform
