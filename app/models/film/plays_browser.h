#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/game.h>
#include <app/models/film/play_row.h>
#include <app/models/film/plays_filter.h>

#include <QList>
#include <QStringList>

// The film room's plays browser: every live play of the team's games, numbered per game, and the
// filter over them.

// For each game in the given order, its live cuts in sortCuts order numbered from 1. Cuts of games
// not in the list are left out; a game without cuts gives no rows.
QList<PlayRow> orderPlaysByGames(const QList<FilmCut>& cuts, const QList<Game>& games);

// The rows, in order, whose cut passes every condition of the filter: the game; a side among the
// sides; a down (downFromTags) among the downs; every filter tag (match all) or at least one (any).
QList<PlayRow> filterPlays(const QList<PlayRow>& rows, const PlaysFilter& filter);

// The distinct tag ids of the rows' cuts in first-use order, without "down_1" .. "down_4".
QStringList browserTagChips(const QList<PlayRow>& rows);
