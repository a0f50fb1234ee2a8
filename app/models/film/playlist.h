#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/playlist_item.h>

#include <QList>
#include <QString>
#include <QVariantMap>

// A reel of clips (document teams/{teamId}/playlists/{playlistId}).
struct Playlist {
    QString id;
    QString name = QStringLiteral("Playlist");
    QList<PlaylistItem> items;
    // "flag" when absent, null or empty.
    QString mode = QStringLiteral("flag");

    // Each entry of "items" must be a map; also checks that "createdAt" is a timestamp.
    static DocumentReadResult<Playlist> fromDoc(const QString& id, const QVariantMap& data);
};
