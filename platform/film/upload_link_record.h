#pragma once

#include <QString>

#include <optional>

namespace platform {

class DocumentSnapshot;

// A team's upload link as its document teamUploadLinks/{token} stands at one moment: whether it
// may take film now and for which team. One reading serves the function that tells a visitor
// about the link and the one that hands out an upload address through it, so both judge a link
// alike.
struct UploadLinkRecord {
    enum class Status {
        Invalid, // a malformed token, or no such link
        Revoked, // `active` is not the boolean true
        Expired, // the moment has reached `expiresAt`, or the link has none
        Active,
    };

    Status status = Status::Invalid;
    QString teamId;
    // The name the link was made with.
    QString teamName;
    std::optional<qint64> expiresAtMs;

    // Letters and digits, TeamFunctions::kUploadTokenLength of them.
    static bool isToken(const QString& token);
    // The link `document` holds at `nowMs` (Invalid when it does not exist).
    static UploadLinkRecord read(const DocumentSnapshot& document, qint64 nowMs);
    // "invalid", "revoked", "expired" or "active".
    static QString statusName(Status status);

    bool isActive() const { return status == Status::Active; }
};

} // namespace platform
