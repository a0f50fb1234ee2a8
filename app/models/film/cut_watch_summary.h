#pragma once

#include <app/models/film/document_read_result.h>

#include <QMap>
#include <QString>
#include <QVariantMap>

// Seconds each viewer watched one cut (documents filmWatch/{teamId}/summary/{gameId}/cuts/{cutId},
// written by the server).
struct CutWatchSummary {
    // Seconds by user id; a null value reads as 0.
    QMap<QString, double> viewers;

    // The viewers with more than 0 seconds.
    qsizetype viewerCount() const;

    // Also checks that "cutId" is text, not kept.
    static DocumentReadResult<CutWatchSummary> fromDoc(const QString& id, const QVariantMap& data);
};
