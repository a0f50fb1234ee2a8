#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One viewer in a watch summary: how long and how often the viewer watched, and which cuts.
struct ViewerWatchStats {
    // The key of the viewer's entry in the summary.
    QString uid;
    double secondsWatched = 0.0;
    qint64 sessions = 0;
    std::optional<platform::Timestamp> lastWatchedAt;
    QStringList cutsSeenIds;

    static DocumentReadResult<ViewerWatchStats> fromMap(const QString& uid, const QVariantMap& map);
};
