#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Where an upload goes: the answer of the cloud function "createFilmUploadUrl".
struct FilmUploadTarget {
    QString teamId;
    // The video document made for the upload; the upload job's id when present.
    std::optional<QString> videoId;
    // The video service's upload id; the job's id when there is no video id.
    QString uploadId;
    QString uploadUrl;
    // The take document made for a take upload.
    std::optional<QString> takeId;

    // Reads the function's answer; std::runtime_error when a required key is missing or not text.
    static FilmUploadTarget fromMap(const QVariantMap& map);

    bool operator==(const FilmUploadTarget&) const = default;
};

// What "createFilmUploadUrl" is asked for: game film (with its game, when it has one) or a take
// (with its tape, cut, section and order).
struct FilmUploadRequest {
    QString assetType; // "game" or "take"
    QString fileName;
    qint64 sizeBytes = 0;
    QString teamId;
    QString title;
    std::optional<QString> cutId;
    std::optional<QString> gameId;
    std::optional<qint64> order;
    std::optional<QString> sectionId;
    std::optional<QString> tapeId;

    // The function's request: the optional keys only when given, in the order the function
    // documents ("tapeId", "cutId", "sectionId", "order", "title", "opponent", "videoType",
    // "assetType", "fileName", "sizeBytes", "teamId", "gameId").
    QVariantMap toMap() const;
};
