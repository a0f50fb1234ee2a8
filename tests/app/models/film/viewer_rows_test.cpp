// The rows and texts of the viewers sheet and the per-viewer cut breakdown.

#include <app/models/film/viewer_rows.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TeamMember member(const QString& uid, const QString& name)
{
    TeamMember m;
    m.uid = uid;
    m.displayName = name;
    return m;
}

// The last watched time is set to 1000 ms in every case, even for a viewer with no seconds and no
// sessions. The subtitle test measures its "2d ago" from that moment.
ViewerWatchStats stats(const QString& uid, double seconds, qint64 sessions = 1, QStringList cuts = {})
{
    ViewerWatchStats s;
    s.uid = uid;
    s.secondsWatched = seconds;
    s.sessions = sessions;
    s.cutsSeenIds = std::move(cuts);
    s.lastWatchedAt = platform::Timestamp::fromMSecs(1000);
    return s;
}

FilmCut cut(const QString& id)
{
    FilmCut c;
    c.id = id;
    return c;
}

} // namespace

TEST(ViewerRowsTest, MembersAndFormerViewersSortedByTimeWatched)
{
    // "gone" has watch time but is not among the members, and u1 and u3 are members without watch
    // time. The rows must hold both kinds: three members and one former viewer make four.
    GameWatchSummary summary;
    summary.viewers.insert(u"u2"_s, stats(u"u2"_s, 30));
    summary.viewers.insert(u"gone"_s, stats(u"gone"_s, 90, 2, {u"c1"_s}));
    summary.totalSeconds = 120;
    const QList<ViewerRowData> rows =
        viewerRows({member(u"u1"_s, u"Ann Lee"_s), member(u"u2"_s, u"Bo"_s), member(u"u3"_s, u"Cy"_s)}, summary);
    ASSERT_EQ(rows.size(), 4);
    // Without a member record there is no name to show, so the row gets a fixed name and initials,
    // and its key comes from the uid in the summary.
    EXPECT_EQ(rows.at(0).name(), u"Former coach"_s);
    EXPECT_EQ(rows.at(0).initials(), u"?"_s);
    EXPECT_EQ(rows.at(0).viewerKey(), u"gone"_s);
    EXPECT_EQ(rows.at(1).name(), u"Bo"_s);
    EXPECT_EQ(rows.at(2).name(), u"Ann Lee"_s) << "equal seconds keep member order";
    EXPECT_EQ(rows.at(3).name(), u"Cy"_s);
    EXPECT_FALSE(rows.at(2).hasWatched());
    // The counts come from the rows, so the former coach is part of both numbers: Bo and "gone"
    // watched, out of four. The total of 120 s is passed in separately and reads 2m 0s.
    EXPECT_EQ(viewersSheetSummaryLine(rows, summary.totalSeconds), u"2 of 4 coaches watched · 2m 0s total"_s);
    EXPECT_EQ(viewersSheetTitle(u"vs Eagles"_s), u"Who watched · vs Eagles"_s);
}

TEST(ViewerRowsTest, SubtitlesAndCounts)
{
    const platform::Timestamp now = platform::Timestamp::fromMSecs(1000 + 2 * 86400000LL);
    // The first row has a last watched time but no sessions or seconds, and must still read as not
    // watched. The other two cover the singular and plural forms of cuts and sessions.
    const struct {
        const char* name;
        ViewerRowData row;
        QString subtitle;
    } cases[] = {
        {"never watched", {member(u"u1"_s, u"A"_s), stats(u"u1"_s, 0, 0), {}}, u"Hasn't watched"_s},
        {"one of each", {member(u"u1"_s, u"A"_s), stats(u"u1"_s, 12, 1, {u"c1"_s}), {}},
         u"Last watched 2d ago · 1 cut · 1 session"_s},
        {"several", {std::nullopt, stats(u"x"_s, 12, 3, {u"c1"_s, u"c2"_s}), u"x"_s},
         u"Last watched 2d ago · 2 cuts · 3 sessions"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewerRowSubtitle(c.row, now), c.subtitle) << c.name;
    }
    // One member who has not watched.
    const QList<ViewerRowData> alone = viewerRows({member(u"u1"_s, u"A"_s)}, GameWatchSummary());
    // The noun follows the number of rows, so one row gives "coach", and a total of zero is shown
    // as a dash.
    EXPECT_EQ(viewersSheetSummaryLine(alone, 0), u"0 of 1 coach watched · — total"_s);
}

TEST(ViewerRowsTest, BreakdownCountsOnlyTheGamesCutsTheViewerSaw)
{
    QMap<QString, CutWatchSummary> summaries;
    // The viewer's 45 s are made up of 5 s on a cut the game still has and 40 s on one it no
    // longer lists.
    summaries[u"c1"_s].viewers.insert(u"u1"_s, 5.0);
    summaries[u"deleted"_s].viewers.insert(u"u1"_s, 40.0);
    ViewerRowData row{member(u"u1"_s, u"A"_s), stats(u"u1"_s, 45), {}};
    // The seconds come from the row's own stats and the seen count from the listed cuts: c1 has an
    // entry for u1 and c2 has none, so 1 of 2.
    EXPECT_EQ(cutBreakdownSummaryLine(row, {cut(u"c1"_s), cut(u"c2"_s)}, summaries), u"45s total · 1 of 2 cuts seen"_s);
    // Only cuts that were later deleted: the seconds count, no cut of the game does.
    EXPECT_EQ(cutBreakdownSummaryLine(row, {cut(u"c2"_s)}, summaries), u"45s total · 0 of 1 cuts seen"_s);
    EXPECT_EQ(cutBreakdownSummaryLine(row, {}, summaries), u"45s total · 0 of 0 cuts seen"_s);
    // An unknown viewer and an unknown cut both give zero seconds, so callers need not check for
    // an entry first.
    EXPECT_EQ(cutSecondsOf(summaries, u"c1"_s, u"u2"_s), 0.0);
    EXPECT_EQ(cutSecondsOf(summaries, u"nope"_s, u"u1"_s), 0.0);
}
