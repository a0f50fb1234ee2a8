/*
 * Checks a clip's play reference without keeping it: the PlayRef handed to finish is empty.
 */
#include "play_ref.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<PlayRef> PlayRef::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    for (const auto key : {"uid"_L1, "playId"_L1}) {
        // An absent key is reported only while nothing has failed before it.
        if (!reader.optionalText(key) && !reader.failed()) {
            reader.fail(QString(key), u"is missing; text is required"_s);
        }
    }
    reader.checkText("collection"_L1);
    reader.checkText("groupId"_L1);
    return reader.finish(PlayRef{});
}
