#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/game.h>

#include <QList>
#include <QString>

// The texts of the film room's games tab.
namespace film_room_texts {

// The small line under a game card's title: the week label and the season, each when not empty,
// joined by " · "; empty when the game has neither.
QString gameCardSubtitle(const Game& game);

// The new-tape banner's line: "New tape: " and the first tape's title, then " (+n more)" for the
// others; empty for no tapes.
QString newTapeBannerText(const QList<FilmTape>& newTapes);

// The confirmation of a game's deletion.
QString deleteGameMessage(const Game& game);

} // namespace film_room_texts
