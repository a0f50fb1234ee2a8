#pragma once

#include <app/models/film/document_read_result.h>

#include <QHash>
#include <QString>
#include <QVariantMap>

// How many of a game's clips show each playbook play (document teams/{teamId}/clipCounts/{gameId},
// kept by the server as the game's clips change). A game without such a document has no clip
// that names a play.
struct GameClipCounts {
    QString gameId;
    // Play id -> number of the game's clips that name it (each at least 1).
    QHash<QString, qint64> plays;

    // The game is the document's id when "gameId" is missing; a count that is not a positive
    // whole number fails the read.
    static DocumentReadResult<GameClipCounts> fromDoc(const QString& id, const QVariantMap& data);
};
