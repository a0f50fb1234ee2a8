#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/game.h>

#include <QString>

// One row of the film room's plays browser: a live cut with its game and its number in that game.
struct PlayRow {
    FilmCut cut;
    Game game;
    // The 1-based place of the cut among the live cuts of its game, in sortCuts order.
    int number = 1;

    QString name() const { return cut.displayName(number); }
};
