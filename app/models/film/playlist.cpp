/*
 * Reads a playlist document, letting PlaylistItem::fromMap read each of its items.
 */
#include "playlist.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<Playlist> Playlist::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    Playlist playlist;
    playlist.id = id;
    playlist.name = reader.text("name"_L1, u"Playlist"_s);
    playlist.items = reader.maps<PlaylistItem>("items"_L1, &PlaylistItem::fromMap);
    const QString mode = reader.text("mode"_L1);
    // The mode is read without a default so that one test turns empty text into "flag" too.
    playlist.mode = mode.isEmpty() ? u"flag"_s : mode;
    reader.checkTimestamp("createdAt"_L1);
    return reader.finish(std::move(playlist));
}
