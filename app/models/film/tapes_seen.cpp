/*
 * Reads a user document into the banner's dismissal time and a table of seen times by tape id.
 */
#include "tapes_seen.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<TapesSeen> TapesSeen::fromUserDoc(const QString& uid, const QVariantMap& data)
{
    DocumentReader reader(data, uid);
    TapesSeen result;
    result.bannerSeenAt = reader.timestamp("tapesBannerSeenAt"_L1);
    // A missing map becomes an empty one, so no tape counts as seen.
    const QVariantMap seen = reader.optionalMap("filmTapesSeen"_L1).value_or(QVariantMap());
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        // Without this test, an entry that can't be converted would be stored as a default
        // timestamp.
        if (it.value().typeId() == qMetaTypeId<platform::Timestamp>()) {
            result.seen.insert(it.key(), it.value().value<platform::Timestamp>());
        }
    }
    return reader.finish(std::move(result));
}
