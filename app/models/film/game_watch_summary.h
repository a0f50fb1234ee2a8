#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/viewer_watch_stats.h>

#include <platform/documents/timestamp.h>

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// Who watched a game or a tape, and how long (documents filmWatch/{teamId}/summary/{gameId} and
// filmWatch/{teamId}/tapeSummary/{tapeId}, written by the server).
struct GameWatchSummary {
    // The document id when the document does not name its game (for a tape: the tape id).
    QString gameId;
    // By user id.
    QMap<QString, ViewerWatchStats> viewers;
    double totalSeconds = 0.0;
    std::optional<platform::Timestamp> updatedAt;

    // Each value of "viewers" must be a map.
    static DocumentReadResult<GameWatchSummary> fromDoc(const QString& id, const QVariantMap& data);
};
