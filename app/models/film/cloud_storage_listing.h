#pragma once

#include <app/models/film/film_status_rgb.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/models/film/film_video.h>
#include <app/models/film/team_member.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

// What the team's storage bar and the cloud storage list show, decided without a window: the
// bar's colours, icon and lines from the storage ledger, the list's groups and rows from the
// team's videos, and the texts of the rename and delete questions.
namespace cloud_storage {

// The state colours: full, running low, fine. A row's status uses the same three (errored, not
// ready yet, ready).
using film_status_rgb::kAmber;
using film_status_rgb::kGreen;
using film_status_rgb::kRed;

// The bar: the summary ("3.5h of 20h used") in bold, white unless the storage is full (then in
// the state colour); the fill (0..1) in the state colour; a cloud icon, crossed out when full;
// under it "Storage full — delete clips or footage to free space" when full, "Running low on
// storage" at 80 % or more, else no line.
struct BarLook {
    QString summary;
    double fraction = 0.0;
    QColor stateColor;
    bool full = false;
    QString iconName;
    QString warningLine;

    bool operator==(const BarLook&) const = default;
};
BarLook barLook(const FilmStorageLedger& ledger);

// The title when not empty, else the file name when not empty, else "Take" for a take and "Game
// film" for anything else.
QString nameOf(const FilmVideo& film);
// "This removes the film from the video service and every game using it (<games>) and frees
// <M> minute(s).", M being the whole minutes nearest to the duration (halves away from zero; no
// duration counts 0).
QString deleteConfirmText(const FilmVideo& film);
// The delete question's title: Delete "<nameOf>"?
QString deleteTitle(const FilmVideo& film);
// "1 asset in the cloud", "0 assets in the cloud".
QString assetCountText(qsizetype count);

// The team's members by uid: the trimmed display name, or "Coach " and the first six characters
// of the uid.
QHash<QString, QString> memberNames(const QList<TeamMember>& members);
// Who uploaded a film: its uploader's name, else the member name of its uploader, else
// "recovered" for a film brought back by the recovery, else "unknown".
QString uploaderName(const FilmVideo& film, const QHash<QString, QString>& names);
// The row's second line, parts joined by " · ": "by " + the uploader; the creation date
// (yyyy-MM-dd, local time) when known; the length (filmLengthText, never a clock time beside the
// date) when known; the size when known; the status ("ready" or its name); and, except for takes,
// "no game", "in 1 game" or "in n games".
QString detailLine(const FilmVideo& film, const QHash<QString, QString>& names);

// The row's icon and its colour: a microphone for takes, else an hourglass until the film is
// ready and a film icon then; red when errored, amber before ready, green when ready.
struct RowIcon {
    QString iconName;
    QColor color;

    bool operator==(const RowIcon&) const = default;
};
RowIcon rowIcon(const FilmVideo& film);

// The list's groups, in the order they are shown.
enum class Group { notInAnyGame, inGames, recordedTakes };
QString groupName(Group group);
Group groupOf(const FilmVideo& film);

// One line of the list: a group's heading ("In games (3)") or a film's row.
struct Entry {
    enum class Kind { heading, film };

    Kind kind = Kind::film;
    Group group = Group::notInAnyGame;
    // The heading's text, or the film's name (nameOf).
    QString title;
    // The film's detail line; empty for a heading.
    QString detail;
    RowIcon icon;
    // The film shown; empty for a heading.
    FilmVideo film;

    // "heading:<group>" or "film:<video id>".
    QString key() const;
    bool isTake() const { return film.assetType == QStringLiteral("take"); }
    // Whether a row shows the same (the film's fields that a row or its menu read).
    bool sameAs(const Entry& other) const;
};

// Every non-empty group in order, its heading then one row per film in the given order (the
// videos arrive newest first).
QList<Entry> entries(const QList<FilmVideo>& videos, const QHash<QString, QString>& names);

} // namespace cloud_storage
