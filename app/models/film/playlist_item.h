#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

// One clip of a playlist. Items have no identity of their own: two with the same game and clip
// are the same item.
struct PlaylistItem {
    QString gameId;
    QString clipId;

    bool sameAs(const PlaylistItem& other) const { return gameId == other.gameId && clipId == other.clipId; }

    // {"gameId", "clipId"}.
    QVariantMap toMap() const;
    static DocumentReadResult<PlaylistItem> fromMap(const QVariantMap& map);
};
