/*
 * Turns tapes, seen times and watch figures into the rows and texts of the tapes list and of a
 * tape's viewers. The rows come from splitting the tapes into published ones and drafts, then
 * sorting only the published. For the viewers, tapeViewerEntries joins members with the summary
 * first, and the summary line, the percentage and the line per viewer read those entries. The
 * current time is passed in, so equal arguments give equal rows and entries.
 */
#include <app/models/film/tapes_list.h>

#include <app/models/film/tape_watching.h>
#include <app/models/film/watch_time_text.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

QList<TapeListRow> tapesListRows(const QList<FilmTape>& tapes, const QHash<QString, platform::Timestamp>& seen,
                                 bool isCoach)
{
    QList<FilmTape> published;
    QList<FilmTape> drafts;
    for (const FilmTape& tape : tapes) {
        (tape.published ? published : drafts).append(tape);
    }
    // Having a time is compared before the time itself. Two tapes that both lack one compare as
    // equal, and the stable sort leaves them in stream order.
    std::stable_sort(published.begin(), published.end(), [](const FilmTape& a, const FilmTape& b) {
        if (a.publishedAt.has_value() != b.publishedAt.has_value()) {
            return a.publishedAt.has_value();
        }
        // Here both tapes have a time or neither has, so testing a also covers the dereference of
        // b.
        return a.publishedAt && *a.publishedAt > *b.publishedAt;
    });
    QList<TapeListRow> rows;
    // Both headers depend on there being drafts to show: without them, or for anyone but a coach,
    // the published tapes stand without a heading.
    if (isCoach && !drafts.isEmpty()) {
        rows.append({TapeListRow::Kind::header, u"Drafts"_s, {}, false});
        for (const FilmTape& tape : drafts) {
            rows.append({TapeListRow::Kind::tape, {}, tape, false});
        }
        rows.append({TapeListRow::Kind::header, u"Published"_s, {}, false});
    }
    // A coach with drafts only gets this note under the "Published" header. With no tapes at all
    // the note is the whole result.
    if (published.isEmpty()) {
        rows.append({TapeListRow::Kind::note, u"Nothing published yet."_s, {}, false});
    }
    for (const FilmTape& tape : published) {
        const auto at = seen.constFind(tape.id);
        const std::optional<platform::Timestamp> seenAt =
            at == seen.constEnd() ? std::nullopt : std::optional<platform::Timestamp>(*at);
        rows.append({TapeListRow::Kind::tape, {}, tape, tapeIsUnwatched(tape, seenAt)});
    }
    return rows;
}

QString tapesEmptyText(bool isCoach)
{
    return isCoach ? u"No tapes yet. Film Room → + → Teach tape."_s
                   : u"No tapes yet. Your coaches will publish film reviews here."_s;
}

QString tapeTileSubtitle(const FilmTape& tape, bool isNew, platform::Timestamp now)
{
    const qsizetype plays = tape.cutIds.size();
    QString text = tape.isRecorded() ? u"Teach tape · "_s : u"Playlist · "_s;
    text += QString::number(plays) + u" "_s + (plays == 1 ? u"play"_s : u"plays"_s);
    if (tape.published && tape.publishedAt) {
        text += u" · "_s + formatLastWatched(tape.publishedAt, now);
    }
    if (isNew) {
        text += u" · NEW"_s;
    }
    return text;
}

// The members drive the result: figures in the summary for a uid that is not among them produce no
// entry.
QList<TapeViewerEntry> tapeViewerEntries(const QList<TeamMember>& members, const GameWatchSummary& summary)
{
    QList<TapeViewerEntry> entries;
    entries.reserve(members.size());
    for (const TeamMember& member : members) {
        TapeViewerEntry entry;
        entry.member = member;
        // A uid the summary lacks gives default figures with an empty uid, which is filled in
        // below so that the entry's figures still name their member.
        entry.stats = summary.viewers.value(member.uid);
        if (entry.stats.uid.isEmpty()) {
            entry.stats.uid = member.uid;
        }
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TapeViewerEntry& a, const TapeViewerEntry& b) {
        return a.stats.secondsWatched > b.stats.secondsWatched;
    });
    return entries;
}

QString tapeViewersTitle(const FilmTape& tape)
{
    return u"Who watched · "_s + tape.displayTitle();
}

// The total is the caller's figure and is not summed from the entries, so it may include viewers
// who are not listed.
QString tapeViewersSummaryLine(const QList<TapeViewerEntry>& entries, double totalSeconds)
{
    const auto watched = std::count_if(entries.begin(), entries.end(),
                                       [](const TapeViewerEntry& entry) { return entry.hasWatched(); });
    // The time is appended after both arg calls, so its text is not searched for placeholders.
    return u"%1 of %2 watched · "_s.arg(watched).arg(entries.size()) + formatWatchTime(totalSeconds) + u" total"_s;
}

int tapeViewerPercent(const FilmTape& tape, const TapeViewerEntry& entry)
{
    const QStringList& seenIds = entry.stats.cutsSeenIds;
    // Seen ids become a set because their order and repeats don't matter; what is counted is the
    // tape's plays.
    return tapeWatchedPercent(tape, QSet<QString>(seenIds.begin(), seenIds.end()));
}

QString tapeViewerLine(const FilmTape& tape, const TapeViewerEntry& entry, platform::Timestamp now)
{
    // Seconds decide, not cuts: a member with seen cuts but zero seconds still reads as not having
    // watched.
    if (!entry.hasWatched()) {
        return u"Hasn't watched"_s;
    }
    const QStringList& seenIds = entry.stats.cutsSeenIds;
    // An unseen cut that occurs twice in the tape counts as two skipped. With 4 plays and 3 of
    // them seen, the line says 75% and 1 cut skipped.
    const qsizetype skipped = tapeCutsSkipped(tape, QSet<QString>(seenIds.begin(), seenIds.end())).size();
    return QString::number(tapeViewerPercent(tape, entry)) + u"% · "_s + formatWatchTime(entry.stats.secondsWatched) +
           u" · last "_s + formatLastWatched(entry.stats.lastWatchedAt, now) + u" · "_s + QString::number(skipped) +
           (skipped == 1 ? u" cut skipped"_s : u" cuts skipped"_s);
}
