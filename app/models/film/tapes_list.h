#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/game_watch_summary.h>
#include <app/models/film/team_member.h>
#include <app/models/film/viewer_watch_stats.h>

#include <platform/documents/timestamp.h>

#include <QHash>
#include <QList>
#include <QString>

// What the tapes list shows and how the viewers sheet of a tape reads.

// One row of the tapes list: a section header, a note ("Nothing published yet.") or a tape.
struct TapeListRow {
    enum class Kind { header, note, tape };
    Kind kind = Kind::tape;
    // The header's or the note's words.
    QString text;
    FilmTape tape;
    bool isNew = false;

    friend bool operator==(const TapeListRow& a, const TapeListRow& b)
    {
        return a.kind == b.kind && a.text == b.text && a.tape.id == b.tape.id && a.isNew == b.isNew;
    }
};

// The list for a coach or anyone else, from the tapes of the stream and the user's seen times:
// a coach with drafts sees "Drafts", the drafts in stream order and "Published"; everyone sees the
// published tapes newest publication first (those without a time last), or "Nothing published
// yet.". Only published tapes are NEW.
QList<TapeListRow> tapesListRows(const QList<FilmTape>& tapes, const QHash<QString, platform::Timestamp>& seen,
                                 bool isCoach);

// "No tapes yet. Film Room → + → Teach tape." for a coach, else "No tapes yet. Your coaches will
// publish film reviews here.".
QString tapesEmptyText(bool isCoach);

// "Teach tape · 3 plays · 2d ago · NEW": the kind, the plays, the publication's age (published tapes
// with a time) and the NEW mark.
QString tapeTileSubtitle(const FilmTape& tape, bool isNew, platform::Timestamp now);

// A member with what they watched of a tape (empty figures when they have none).
struct TapeViewerEntry {
    TeamMember member;
    ViewerWatchStats stats;

    bool hasWatched() const { return stats.secondsWatched > 0; }
};

// One entry per member, most seconds first (members in their order on equal seconds).
QList<TapeViewerEntry> tapeViewerEntries(const QList<TeamMember>& members, const GameWatchSummary& summary);

// "Who watched · " and the tape's title.
QString tapeViewersTitle(const FilmTape& tape);
// "2 of 3 watched · 4m 5s total".
QString tapeViewersSummaryLine(const QList<TapeViewerEntry>& entries, double totalSeconds);
// The share of the tape the member saw, in whole percent.
int tapeViewerPercent(const FilmTape& tape, const TapeViewerEntry& entry);
// "Hasn't watched", or "50% · 4m 5s · last 2d ago · 1 cut skipped".
QString tapeViewerLine(const FilmTape& tape, const TapeViewerEntry& entry, platform::Timestamp now);
