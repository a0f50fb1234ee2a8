#pragma once

#include <app/models/enum_traits.h>
#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Where an uploaded video stands at the video service. Stored by name.
enum class FilmVideoStatus { uploading, processing, ready, errored };

template <>
struct EnumTraits<FilmVideoStatus> {
    static constexpr std::array names{"uploading", "processing", "ready", "errored"};
};

// One uploaded video, a game film or a recorded take (document teams/{teamId}/videos/{videoId},
// created and mostly written by the server).
struct FilmVideo {
    QString id;
    // The primary game.
    std::optional<QString> gameId;
    // Every game the video belongs to; without the key, the primary game alone (or none).
    QStringList gameIds;
    // The video service's playback id; none until the video is playable.
    std::optional<QString> muxPlaybackId;
    // "processing", "ready" and "errored" read as themselves, anything else as uploading.
    FilmVideoStatus status = FilmVideoStatus::uploading;
    QString title;
    // "game", "take", or "legacy" for videos from before the asset type was written.
    QString assetType = QStringLiteral("legacy");
    QString fileName;
    std::optional<qint64> sizeBytes;
    std::optional<QString> uploadedBy;
    QString uploadedVia = QStringLiteral("app");
    std::optional<QString> uploaderName;
    // True only when the stored value is the boolean true.
    bool pendingReview = false;
    std::optional<qint64> durationSeconds;
    std::optional<platform::Timestamp> createdAt;

    bool isGameAsset() const;
    // gameIds without every entry equal to `gameId`, order kept.
    QStringList otherGameIds(const QString& gameId) const;

    // Also checks the kinds of "teamId", "muxUploadId", "muxAssetId", "opponent", "videoType"
    // (text), "gameDate" (timestamp) and "storageHours" (number), which are not kept.
    static DocumentReadResult<FilmVideo> fromDoc(const QString& id, const QVariantMap& data);
};
