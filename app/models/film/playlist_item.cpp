/*
 * Converts one playlist entry to and from its stored map, both ways under the same two keys, which
 * must stay equal.
 */
#include "playlist_item.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

QVariantMap PlaylistItem::toMap() const
{
    return {{u"gameId"_s, gameId}, {u"clipId"_s, clipId}};
}

DocumentReadResult<PlaylistItem> PlaylistItem::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    PlaylistItem item;
    item.gameId = reader.text("gameId"_L1);
    item.clipId = reader.text("clipId"_L1);
    return reader.finish(std::move(item));
}
