/*
 * Reads per-viewer watch times from a document and counts those who watched. Problems are reported
 * to the DocumentReader, and its finish call at the end produces the result.
 */
#include "cut_watch_summary.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

qsizetype CutWatchSummary::viewerCount() const
{
    qsizetype count = 0;
    for (const double seconds : viewers) {
        if (seconds > 0.0) {
            ++count;
        }
    }
    return count;
}

DocumentReadResult<CutWatchSummary> CutWatchSummary::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    CutWatchSummary summary;
    // Without a map, the summary simply has no viewers.
    const QVariantMap viewers = reader.optionalMap("viewers"_L1).value_or(QVariantMap());
    for (auto it = viewers.cbegin(); it != viewers.cend(); ++it) {
        // The viewer stays in the map with 0 seconds, so viewerCount leaves them out.
        if (DocumentReader::isAbsent(it.value())) {
            summary.viewers.insert(it.key(), 0.0);
            continue;
        }
        QString reason;
        const std::optional<double> seconds = DocumentReader::realOf(it.value(), &reason);
        if (!seconds) {
            // The failure names the entry by its key under viewers, and reading stops at the first
            // bad one.
            reader.fail(u"viewers."_s + it.key(), reason);
            break;
        }
        summary.viewers.insert(it.key(), *seconds);
    }
    reader.checkText("cutId"_L1);
    return reader.finish(std::move(summary));
}
