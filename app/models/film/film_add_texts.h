#pragma once

#include <app/models/film/film_video.h>
#include <app/models/film/game.h>
#include <app/models/film/tag_migration_result.h>

#include <QHash>
#include <QString>
#include <QStringList>

// The texts and choices of the film room's creation flows (the game pickers, the cloud film
// picker, the pending link uploads) and of its tag clean-up, decided without a window.
namespace film_add_texts {

// What a film is called in the pickers: its title, else its file name, else "Game film".
QString filmName(const FilmVideo& film);
// "ready", or the status's name ("uploading", "processing", "errored").
QString statusText(const FilmVideo& film);
// The cloud film picker's small line, parts joined by " · ": "by " + who uploaded it (its uploader's
// name, else the member's name, else "unknown"); the creation date yyyy-MM-dd (local time) when
// known; its length (filmLengthText) when known; the status; and "no game yet", "in 1 game" or
// "in n games".
QString cloudFilmLine(const FilmVideo& film, const QHash<QString, QString>& memberNames);
// A game picker's row line: the week label and the season, each when not empty, joined by " · ".
QString gamePickLine(const Game& game);

// The pending link uploads' heading: "Pending — uploaded via link (n)".
QString pendingHeading(qsizetype count);
// A pending upload's line: "from " + the uploader's name (else "unknown") + " · " + the status,
// then " · " + its size when known.
QString pendingLine(const FilmVideo& film);
// The filing sheet's first choice: "New game", then ` — "<title>"` when the film has a title.
QString newGameChoice(const FilmVideo& film);
// The opponent of a game made to file a link upload: its title, or "Uploaded via link".
QString filedGameOpponent(const FilmVideo& film);
// The delete question's text, naming the uploader or "the link".
QString deleteUploadMessage(const FilmVideo& film);

// The teach tape made from a game: "<game title> · teach tape".
QString teachTapeTitle(const Game& game);
// Shown when the chosen game has no live plays.
QString noPlaysMessage(const Game& game);

// The tag clean-up's message: "Cleaned up r legacy tag(s) — w play(s) moved to the new down / Red
// Zone tags."; empty when nothing changed.
QString tagMigrationMessage(const TagMigrationResult& result);

} // namespace film_add_texts
