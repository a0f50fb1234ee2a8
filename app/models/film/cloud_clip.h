#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One clip of a game (document teams/{teamId}/games/{gameId}/clips/{clipId}, written by the server).
struct CloudClip {
    QString id;
    QString teamId;
    QString gameId;
    QString season;
    QString opponent;
    QString unit = QStringLiteral("O");
    QStringList tags;
    qint64 playNumber = 0;
    // The playbook play that the clip shows.
    std::optional<QString> playId;
    QString status = QStringLiteral("processing");
    std::optional<QString> muxPlaybackId;

    // Ready to play: status "ready" with a playback id.
    bool isReady() const;

    // Also checks "week" (text), "createdAt" (timestamp) and "playRef" (PlayRef), not kept.
    static DocumentReadResult<CloudClip> fromDoc(const QString& id, const QVariantMap& data);
};
