/*
 * Reads how many clips show each play of a game, accepting only whole counts of at least 1.
 */
#include "game_clip_counts.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<GameClipCounts> GameClipCounts::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    GameClipCounts counts;
    counts.gameId = reader.text("gameId"_L1, id);
    // Checks the kind of the total; the value itself isn't kept.
    reader.integer("clips"_L1, 0);
    if (const std::optional<QVariantMap> plays = reader.optionalMap("plays"_L1)) {
        for (auto it = plays->cbegin(); it != plays->cend(); ++it) {
            QString reason;
            const std::optional<qint64> count = DocumentReader::integerOf(it.value(), &reason);
            if (!count) {
                // The path names the play, as in "plays.abc", so the error points to the exact
                // entry. The loop goes on to the remaining entries, and finish() decides the
                // result at the end.
                reader.fail(u"plays."_s + it.key(), reason);
            } else if (*count < 1) {
                reader.fail(u"plays."_s + it.key(), u"holds %1, not a count of clips"_s.arg(*count));
            } else {
                counts.plays.insert(it.key(), *count);
            }
        }
    }
    return reader.finish(std::move(counts));
}
