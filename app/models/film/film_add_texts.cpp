/*
 * Turns films, games and the tag clean-up's result into finished English text for the film room.
 * Every function reads its arguments and returns a new text; no state is kept, so the calls need
 * no order. The film lines share statusText, and the counts of games and plays go through
 * countedWord, which keeps their wording the same.
 */
#include "film_add_texts.h"

#include <app/models/enum_traits.h>
#include <app/models/film/cloud_storage_listing.h>
#include <app/models/film/film_length_text.h>
#include <app/models/film/film_room_texts.h>
#include <app/models/film/format_bytes.h>

#include <QDateTime>

#include <chrono>

using namespace Qt::StringLiterals;

namespace film_add_texts {

namespace {

// Only exactly 1 takes the singular: 0 gives "0 plays", 1 gives "1 play".
QString countedWord(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

QString filmName(const FilmVideo& film)
{
    if (!film.title.isEmpty()) {
        return film.title;
    }
    return film.fileName.isEmpty() ? u"Game film"_s : film.fileName;
}

QString statusText(const FilmVideo& film)
{
    return QString(enumName(film.status));
}

QString cloudFilmLine(const FilmVideo& film, const QHash<QString, QString>& memberNames)
{
    QStringList parts{u"by "_s + cloud_storage::uploaderName(film, memberNames)};
    if (film.createdAt) {
        // The conversion to local time comes before the formatting because it can change the day:
        // 23:30 UTC on 1 March reads as 2 March in a zone two hours ahead.
        parts.append(film.createdAt->toDateTime().toLocalTime().toString(u"yyyy-MM-dd"_s));
    }
    // The test asks whether a length is stored, not whether it is above zero: a stored 0 still
    // adds "0 s".
    if (film.durationSeconds) {
        parts.append(filmLengthText(std::chrono::seconds(*film.durationSeconds)));
    }
    parts.append(statusText(film));
    const qsizetype games = film.gameIds.size();
    parts.append(games == 0 ? u"no game yet"_s : u"in "_s + countedWord(games, u"game"_s, u"games"_s));
    return parts.join(u" · "_s);
}

QString gamePickLine(const Game& game)
{
    return film_room_texts::gameCardSubtitle(game);
}

QString pendingHeading(qsizetype count)
{
    return u"Pending — uploaded via link ("_s + QString::number(count) + u')';
}

QString pendingLine(const FilmVideo& film)
{
    // A missing name and an empty one are treated alike. The presence test has to come first,
    // since the other two uses dereference the value.
    const QString uploader = film.uploaderName && !film.uploaderName->isEmpty() ? *film.uploaderName : u"unknown"_s;
    QString line = u"from "_s + uploader + u" · "_s + statusText(film);
    if (film.sizeBytes) {
        line += u" · "_s + formatBytes(*film.sizeBytes);
    }
    return line;
}

QString newGameChoice(const FilmVideo& film)
{
    return film.title.isEmpty() ? u"New game"_s : u"New game — \""_s + film.title + u'"';
}

QString filedGameOpponent(const FilmVideo& film)
{
    return film.title.isEmpty() ? u"Uploaded via link"_s : film.title;
}

QString deleteUploadMessage(const FilmVideo& film)
{
    const QString uploader = film.uploaderName && !film.uploaderName->isEmpty() ? *film.uploaderName : u"the link"_s;
    return u"Remove the film from "_s + uploader + u"? This frees its storage and can't be undone."_s;
}

QString teachTapeTitle(const Game& game)
{
    return game.title() + u" · teach tape"_s;
}

QString noPlaysMessage(const Game& game)
{
    return u"No plays on "_s + game.title() + u" yet — open it and tap Split at the end of each play."_s;
}

QString tagMigrationMessage(const TagMigrationResult& result)
{
    // The empty text tells the caller that there is nothing to announce.
    if (!result.changed()) {
        return {};
    }
    // "legacy" stands between the number and its noun, so countedWord can't build this first
    // count. One removed tag and three rewritten plays give "Cleaned up 1 legacy tag — 3 plays
    // moved to the new down / Red Zone tags."
    return u"Cleaned up "_s + QString::number(result.removed.size()) + u" legacy "_s
           + (result.removed.size() == 1 ? u"tag"_s : u"tags"_s) + u" — "_s
           + countedWord(result.rewritten, u"play"_s, u"plays"_s) + u" moved to the new down / Red Zone tags."_s;
}

} // namespace film_add_texts
