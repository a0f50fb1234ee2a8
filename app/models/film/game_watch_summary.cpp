/*
 * Reads a stored watch summary into a GameWatchSummary, handing each entry of the viewers map to
 * ViewerWatchStats::fromMap with the entry's key as user id.
 */
#include "game_watch_summary.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<GameWatchSummary> GameWatchSummary::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    GameWatchSummary summary;
    summary.gameId = reader.text("gameId"_L1, id);
    const QVariantMap viewers = reader.optionalMap("viewers"_L1).value_or(QVariantMap());
    // Entries after the first failing one are not read, since the document's result is a failure
    // by then.
    for (auto it = viewers.cbegin(); it != viewers.cend() && !reader.failed(); ++it) {
        const QString uid = it.key();
        const std::optional<ViewerWatchStats> stats = reader.readMap<ViewerWatchStats>(
            u"viewers."_s + uid, it.value(), [&uid](const QVariantMap& map) { return ViewerWatchStats::fromMap(uid, map); });
        if (stats) {
            // An entry that gave no stats is left out of the map.
            summary.viewers.insert(uid, *stats);
        }
    }
    summary.totalSeconds = reader.real("totalSeconds"_L1, 0.0);
    summary.updatedAt = reader.timestamp("updatedAt"_L1);
    return reader.finish(std::move(summary));
}
