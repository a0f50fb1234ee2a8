/*
 * Turns the storage ledger and the list of films into what a cloud storage screen shows: the usage
 * bar, the delete dialog's texts and a grouped list of rows. entries() ties most of it together:
 * groupOf sorts the films, then each row gets its name, detail line and icon from the functions
 * above it. The uploader names it needs come from a table that memberNames builds beforehand.
 * Takes are told from other films by their asset type throughout.
 */
#include "cloud_storage_listing.h"

#include <app/models/enum_traits.h>
#include <app/models/film/film_length_text.h>
#include <app/models/film/format_bytes.h>

#include <QDateTime>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace cloud_storage {

namespace {

const QString kTakeType = u"take"_s;

QString plural(qsizetype count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

BarLook barLook(const FilmStorageLedger& ledger)
{
    BarLook look;
    look.summary = ledger.summaryLabel();
    look.fraction = ledger.fraction();
    look.full = ledger.isFull();
    // Full is decided first and overrides the fraction, so the colour and the warning cannot
    // disagree in that state.
    if (look.full) {
        look.stateColor = QColor::fromRgba(kRed);
        look.iconName = u"cloud_off"_s;
        look.warningLine = u"Storage full — delete clips or footage to free space"_s;
    } else {
        // The colour goes by the fraction, while the text below goes by the ledger's own
        // isWarning(); changing 0.8 here affects the colour alone.
        look.stateColor = QColor::fromRgba(look.fraction >= 0.8 ? kAmber : kGreen);
        look.iconName = u"cloud"_s;
        if (ledger.isWarning()) {
            look.warningLine = u"Running low on storage"_s;
        }
    }
    return look;
}

QString nameOf(const FilmVideo& film)
{
    // The first text that is not empty wins: the title, then the file name, then a word for the
    // kind of film.
    if (!film.title.isEmpty()) {
        return film.title;
    }
    if (!film.fileName.isEmpty()) {
        return film.fileName;
    }
    return film.assetType == kTakeType ? u"Take"_s : u"Game film"_s;
}

QString deleteConfirmText(const FilmVideo& film)
{
    // std::lround rounds halves away from zero.
    const long minutes = film.durationSeconds ? std::lround(double(*film.durationSeconds) / 60.0) : 0;
    // 89 seconds read as "1 minute.", 90 as "2 minutes." and 29 as "0 minutes.". A film of unknown
    // length also counts as 0.
    return u"This removes the film from the video service and every game using it ("_s
           + QString::number(film.gameIds.size()) + u") and frees "_s + QString::number(minutes)
           + (minutes == 1 ? u" minute."_s : u" minutes."_s);
}

QString deleteTitle(const FilmVideo& film)
{
    return u"Delete \""_s + nameOf(film) + u"\"?"_s;
}

QString assetCountText(qsizetype count)
{
    return plural(count, u"asset"_s, u"assets"_s) + u" in the cloud"_s;
}

QHash<QString, QString> memberNames(const QList<TeamMember>& members)
{
    QHash<QString, QString> names;
    names.reserve(members.size());
    for (const TeamMember& member : members) {
        // insert() replaces an existing entry, so if an identifier occurs twice the later member's
        // name is used.
        names.insert(member.uid, member.nameOrFallback());
    }
    return names;
}

QString uploaderName(const FilmVideo& film, const QHash<QString, QString>& names)
{
    // A name stored with the film takes precedence over the member table, so it still shows when
    // the uploader is not in the table.
    if (film.uploaderName) {
        return *film.uploaderName;
    }
    if (film.uploadedBy) {
        // An uploader missing from the table is not an error; control goes on to the general words
        // below.
        if (const auto found = names.constFind(*film.uploadedBy); found != names.cend()) {
            return found.value();
        }
    }
    return film.uploadedVia == "recovered"_L1 ? u"recovered"_s : u"unknown"_s;
}

QString detailLine(const FilmVideo& film, const QHash<QString, QString>& names)
{
    QStringList parts{u"by "_s + uploaderName(film, names)};
    if (film.createdAt) {
        // Converted to local time before the date is cut out, so the day is the viewer's and can
        // differ from the UTC day.
        parts.append(film.createdAt->toDateTime().toLocalTime().toString(u"yyyy-MM-dd"_s));
    }
    // Details that are not known are left out instead of being shown as zero or blank, so the
    // number of parts varies from row to row.
    if (film.durationSeconds) {
        parts.append(filmLengthText(std::chrono::seconds(*film.durationSeconds)));
    }
    if (film.sizeBytes) {
        parts.append(formatBytes(*film.sizeBytes));
    }
    parts.append(QString(enumName(film.status)));
    // Takes get no part about games, so they are not marked "no game".
    if (film.assetType != kTakeType) {
        const qsizetype games = film.gameIds.size();
        parts.append(games == 0 ? u"no game"_s : u"in "_s + plural(games, u"game"_s, u"games"_s));
    }
    return parts.join(u" · "_s);
}

RowIcon rowIcon(const FilmVideo& film)
{
    const bool ready = film.status == FilmVideoStatus::ready;
    // A take shows the microphone whatever its status; the colour below still follows the status,
    // so a take that failed has a red microphone.
    QString iconName = film.assetType == kTakeType ? u"mic"_s : ready ? u"movie"_s : u"hourglass_empty"_s;
    const QRgb color = film.status == FilmVideoStatus::errored ? kRed : ready ? kGreen : kAmber;
    return RowIcon{std::move(iconName), QColor::fromRgba(color)};
}

QString groupName(Group group)
{
    switch (group) {
    case Group::notInAnyGame:
        return u"Not in any game"_s;
    case Group::inGames:
        return u"In games"_s;
    case Group::recordedTakes:
        return u"Recorded takes"_s;
    }
    return {};
}

Group groupOf(const FilmVideo& film)
{
    // Tested before the games, so a take stays among the recorded takes even if it has game
    // identifiers.
    if (film.assetType == kTakeType) {
        return Group::recordedTakes;
    }
    return film.gameIds.isEmpty() ? Group::notInAnyGame : Group::inGames;
}

QString Entry::key() const
{
    // The prefixes keep the two kinds apart: a film whose id is "0" cannot clash with the heading
    // of group 0. A film's key does not depend on its title or group, so it survives a change of
    // either.
    return kind == Kind::heading ? u"heading:"_s + QString::number(int(group)) : u"film:"_s + film.id;
}

bool Entry::sameAs(const Entry& other) const
{
    // Compares what the row shows and the film fields behind the delete texts, not the whole film.
    // The film's id is left out, so sameness of the film itself must be judged by key(). If a row
    // comes to depend on another film field, add it here, or a change to it will go unnoticed.
    return kind == other.kind && group == other.group && title == other.title && detail == other.detail
           && icon == other.icon && film.assetType == other.film.assetType && film.title == other.film.title
           && film.gameIds == other.film.gameIds && film.durationSeconds == other.film.durationSeconds;
}

QList<Entry> entries(const QList<FilmVideo>& videos, const QHash<QString, QString>& names)
{
    constexpr Group kOrder[] = {Group::notInAnyGame, Group::inGames, Group::recordedTakes};
    // Indexed by the enumerator's number, so the groups must be numbered from 0 without gaps and
    // each must appear in kOrder; one left out would be dropped from the list or fall outside the
    // array.
    QList<const FilmVideo*> byGroup[std::size(kOrder)];
    for (const FilmVideo& film : videos) {
        // Pointers avoid copying the films while they are sorted. They stay valid because `videos`
        // is not changed during the call.
        byGroup[int(groupOf(film))].append(&film);
    }
    QList<Entry> list;
    // Room for each film and, at most, one heading per group.
    list.reserve(videos.size() + qsizetype(std::size(kOrder)));
    for (const Group group : kOrder) {
        const QList<const FilmVideo*>& films = byGroup[int(group)];
        // A group without films gets no heading either.
        if (films.isEmpty()) {
            continue;
        }
        Entry heading;
        heading.kind = Entry::Kind::heading;
        heading.group = group;
        // The count is that of the group, as in "In games (3)".
        heading.title = groupName(group) + u" ("_s + QString::number(films.size()) + u')';
        list.append(std::move(heading));
        for (const FilmVideo* film : films) {
            Entry row;
            row.group = group;
            row.title = nameOf(*film);
            row.detail = detailLine(*film, names);
            row.icon = rowIcon(*film);
            // The row takes its own copy of the film, so the finished list does not depend on
            // `videos` staying alive.
            row.film = *film;
            list.append(std::move(row));
        }
    }
    return list;
}

} // namespace cloud_storage
