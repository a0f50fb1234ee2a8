#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QVariantMap>

#include <optional>

// A narrated take of a recorded tape (document filmTapeTakes/{takeId}): a video of the coach's
// screen and voice for one play, or a section's intro. Created and updated by the server side of
// the take upload; this system only reads and deletes it.
struct FilmTapeTake {
    QString id;
    QString teamId;
    // None marks a section intro take.
    std::optional<QString> cutId;
    // The section of an intro take.
    std::optional<QString> sectionId;
    QString videoId;
    std::optional<double> durationSec;
    // "ready" when playable, "failed" when processing failed, else still uploading or processing.
    QString status = QStringLiteral("uploading");
    std::optional<platform::Timestamp> createdAt;

    bool isReady() const;
    bool isFailed() const;

    // Also checks "tapeId" (text), "order" (number) and "createdBy" (text), not kept.
    static DocumentReadResult<FilmTapeTake> fromDoc(const QString& id, const QVariantMap& data);
};
