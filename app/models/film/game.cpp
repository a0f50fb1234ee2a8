/*
 * Reads a game from its document and builds its display title, which falls back to "Game" without
 * an opponent.
 */
#include "game.h"

#include <app/models/film/cut_side.h>
#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

QString Game::title() const
{
    return opponent.isEmpty() ? u"Game"_s : u"vs "_s + opponent;
}

DocumentReadResult<Game> Game::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    Game game;
    game.id = id;
    game.teamId = reader.text("teamId"_L1);
    game.week = reader.text("week"_L1);
    game.season = reader.text("season"_L1);
    game.opponent = reader.text("opponent"_L1);
    // Covers an absent and an empty mode with one test; any other text is kept as stored, so
    // readers of mode may meet values besides the two known ones.
    const QString mode = reader.text("mode"_L1);
    game.mode = mode.isEmpty() ? u"flag"_s : mode;
    game.stickyTags = reader.textList("stickyTags"_L1);
    game.currentSide = cutSideOf(reader.value("currentSide"_L1));
    reader.checkTimestamp("createdAt"_L1);
    return reader.finish(std::move(game));
}
