#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace platform {

// What the video service knows about an upload from the moment its address is handed out: whose
// film it is and which documents stand for it. Kept with the upload and then with its asset, so
// that a lost video document can be made again from the asset alone.
struct VideoUploadMetadata {
    QString teamId;
    QString videoId;
    // "game" or "take".
    QString assetType;
    QString title;
    QString fileName;
    // The game of a game film; empty when none was named.
    QString gameId;
    // The tape, cut and section of a take (empty for game film; cutId empty for a section intro).
    QString tapeId;
    QString takeId;
    QString cutId;
    QString sectionId;
    std::optional<qint64> order;
    // The uid of the member who asked for the address; empty for a link upload.
    QString uploadedBy;
    // How the film came: empty for a member's upload through the app, "link" for film sent by
    // someone outside the team through an upload link, who named themselves `uploaderName`; such
    // film waits for a coach to file it under a game.
    QString uploadedVia;
    QString uploaderName;
    // The size announced when the address was made; nothing longer is accepted.
    qint64 announcedBytes = 0;
    qint64 createdAtMs = 0;

    bool isTake() const { return assetType == QLatin1String("take"); }
    bool isLinkUpload() const { return uploadedVia == QLatin1String("link"); }

    QJsonObject toJson() const;
    // Nothing when a required field (team, video, asset type, announced size) is missing or of
    // another kind.
    static std::optional<VideoUploadMetadata> fromJson(const QJsonObject& json);

    bool operator==(const VideoUploadMetadata&) const = default;
};

} // namespace platform
