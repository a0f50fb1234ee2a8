#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One game of a team (document teams/{teamId}/games/{gameId}).
struct Game {
    QString id;
    QString teamId;
    QString week;
    QString season;
    QString opponent;
    // "flag" or "tackle"; an absent, null or empty stored value reads as "flag".
    QString mode = QStringLiteral("flag");
    // Tag ids that the game film screen applies to each new cut.
    QStringList stickyTags;
    // Kept only when it is exactly "O", "D" or "ST".
    std::optional<QString> currentSide;

    // "vs " and the opponent, or "Game" when there is no opponent.
    QString title() const;

    // Also checks that "createdAt" is a timestamp when present.
    static DocumentReadResult<Game> fromDoc(const QString& id, const QVariantMap& data);
};
