/*
 * Joins the team's members with a game's watch summary into sorted rows, then words those rows for
 * the viewers sheet and the per-cut breakdown. Viewers are matched by uid throughout: viewerRows
 * uses it to pair members with entries, and viewerKey carries it on to the per-cut summaries.
 */
#include "viewer_rows.h"

#include <app/models/film/watch_time_text.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace

QString ViewerRowData::name() const
{
    return member ? member->nameOrFallback() : u"Former coach"_s;
}

QString ViewerRowData::initials() const
{
    return member ? member->initials() : u"?"_s;
}

QString ViewerRowData::viewerKey() const
{
    // Rows of members leave the row's own uid empty, so lookups must go through this method and
    // not read that field.
    if (member) {
        return member->uid;
    }
    return uid;
}

QList<ViewerRowData> viewerRows(const QList<TeamMember>& members, const GameWatchSummary& summary)
{
    QList<ViewerRowData> rows;
    rows.reserve(members.size() + summary.viewers.size());
    QSet<QString> memberIds;
    for (const TeamMember& member : members) {
        memberIds.insert(member.uid);
        ViewerRowData row;
        row.member = member;
        row.stats = summary.viewers.value(member.uid);
        // Without an entry, value() gives default stats with no uid; it is filled in so that the
        // row's stats still name their viewer.
        if (!summary.viewers.contains(member.uid)) {
            row.stats.uid = member.uid;
        }
        rows.append(row);
    }
    for (auto it = summary.viewers.cbegin(); it != summary.viewers.cend(); ++it) {
        // Members already have their row; adding their entry again would show them twice and count
        // their time double.
        if (memberIds.contains(it.key())) {
            continue;
        }
        ViewerRowData row;
        row.stats = it.value();
        row.uid = it.key();
        rows.append(row);
    }
    // The sort must be stable to keep members ahead of former coaches, and both in their order,
    // when times are equal. With seconds A 0, B 90, C 0 the result is B, A, C.
    std::stable_sort(rows.begin(), rows.end(), [](const ViewerRowData& a, const ViewerRowData& b) {
        return a.stats.secondsWatched > b.stats.secondsWatched;
    });
    return rows;
}

QString viewersSheetTitle(const QString& gameTitle)
{
    return u"Who watched · "_s + gameTitle;
}

QString viewersSheetSummaryLine(const QList<ViewerRowData>& rows, double totalSeconds)
{
    // Former coaches are rows too, so they count on both sides: two members, of whom one watched,
    // and one former coach with time read "2 of 3 coaches watched".
    const auto watched = std::count_if(rows.cbegin(), rows.cend(), [](const ViewerRowData& row) { return row.hasWatched(); });
    return QString::number(watched) + u" of "_s + counted(rows.size(), u"coach"_s, u"coaches"_s) + u" watched · "_s
           + formatWatchTime(totalSeconds) + u" total"_s;
}

QString viewerRowSubtitle(const ViewerRowData& row, platform::Timestamp now)
{
    // Returning early keeps rows without watch time away from the last-watched text, which needs a
    // time they may not have.
    if (!row.hasWatched()) {
        return u"Hasn't watched"_s;
    }
    return u"Last watched "_s + formatLastWatched(row.stats.lastWatchedAt, now) + u" · "_s
           + counted(row.stats.cutsSeenIds.size(), u"cut"_s, u"cuts"_s) + u" · "_s
           + counted(row.stats.sessions, u"session"_s, u"sessions"_s);
}

double cutSecondsOf(const QMap<QString, CutWatchSummary>& summaries, const QString& cutId, const QString& viewerKey)
{
    const auto it = summaries.constFind(cutId);
    // Both a cut without a summary and a summary without this viewer give 0, so callers need not
    // tell them apart.
    return it == summaries.cend() ? 0.0 : it->viewers.value(viewerKey, 0.0);
}

QString cutBreakdownSummaryLine(const ViewerRowData& row, const QList<FilmCut>& cuts,
                                const QMap<QString, CutWatchSummary>& summaries)
{
    const QString key = row.viewerKey();
    // Counts only the cuts passed in, so a summary left over from a cut not in the list cannot
    // push the count above the list's size. The total beside it comes from the row's game stats
    // and is not the sum of the per-cut seconds.
    const auto seen = std::count_if(cuts.cbegin(), cuts.cend(),
                                    [&](const FilmCut& cut) { return cutSecondsOf(summaries, cut.id, key) > 0; });
    return formatWatchTime(row.stats.secondsWatched) + u" total · "_s + QString::number(seen) + u" of "_s
           + QString::number(cuts.size()) + u" cuts seen"_s;
}
