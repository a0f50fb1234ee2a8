/*
 * Reads one viewer's entry of a watch summary through a DocumentReader. The uid comes from the
 * caller because it is the entry's key, not a field of the map.
 */
#include "viewer_watch_stats.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<ViewerWatchStats> ViewerWatchStats::fromMap(const QString& uid, const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    ViewerWatchStats stats;
    stats.uid = uid;
    stats.secondsWatched = reader.real("secondsWatched"_L1, 0.0);
    stats.sessions = reader.integer("sessions"_L1, 0);
    stats.lastWatchedAt = reader.timestamp("lastWatchedAt"_L1);
    stats.cutsSeenIds = reader.textList("cutsSeenIds"_L1);
    return reader.finish(std::move(stats));
}
