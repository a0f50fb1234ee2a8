#pragma once

#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game_watch_summary.h>
#include <app/models/film/team_member.h>
#include <app/models/film/viewer_watch_stats.h>

#include <platform/documents/timestamp.h>

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One row of the viewers sheet: a member with their entry of the game's watch summary (zero stats
// when they have none), or a viewer of the summary who is no longer a member.
struct ViewerRowData {
    std::optional<TeamMember> member;
    ViewerWatchStats stats;
    // Only for a row without a member: the key of its entry in the summary.
    QString uid;

    // The member's nameOrFallback, or "Former coach".
    QString name() const;
    // The member's initials, or "?".
    QString initials() const;
    bool hasWatched() const { return stats.secondsWatched > 0; }
    // The key of this viewer in the per-cut summaries: the member's uid, else the row's uid.
    QString viewerKey() const;
};

// A row per member in member order, then a row per summary entry whose uid is no member's, in the
// summary's order; then all sorted by seconds watched, most first (equal seconds keep that order).
QList<ViewerRowData> viewerRows(const QList<TeamMember>& members, const GameWatchSummary& summary);

// "Who watched · " and the game's title.
QString viewersSheetTitle(const QString& gameTitle);
// "1 of 3 coaches watched · 4m 5s total": rows with seconds, all rows ("coach" for exactly one).
QString viewersSheetSummaryLine(const QList<ViewerRowData>& rows, double totalSeconds);
// "Hasn't watched", or "Last watched 2d ago · 1 cut · 3 sessions".
QString viewerRowSubtitle(const ViewerRowData& row, platform::Timestamp now);

// The seconds the viewer watched of the cut: their value in the cut's summary, 0 without one.
double cutSecondsOf(const QMap<QString, CutWatchSummary>& summaries, const QString& cutId, const QString& viewerKey);
// "12m 3s total · 2 of 5 cuts seen" (always "cuts").
QString cutBreakdownSummaryLine(const ViewerRowData& row, const QList<FilmCut>& cuts,
                                const QMap<QString, CutWatchSummary>& summaries);
