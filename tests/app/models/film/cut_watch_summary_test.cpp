/*
 * Checks how a summary is built from a document map of seconds watched per viewer: which entries
 * count as viewers, and which make the read fail.
 */
#include <app/models/film/cut_watch_summary.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CutWatchSummary, CountsViewersWithTimeWatched)
{
    const QVariantMap viewers{{u"u1"_s, 12.5}, {u"u2"_s, film_test::integer(0)}, {u"u3"_s, QVariant::fromValue(nullptr)},
                              {u"u4"_s, film_test::integer(3)}};
    const CutWatchSummary summary = CutWatchSummary::fromDoc(u"c1"_s, {{u"viewers"_s, viewers}, {u"cutId"_s, u"c1"_s}}).value();
    // The -1.0 fallback tells a stored zero from a missing entry, so the null viewer is kept at
    // 0.0.
    EXPECT_EQ(summary.viewers.value(u"u3"_s, -1.0), 0.0);
    EXPECT_EQ(summary.viewers.value(u"u4"_s), 3.0);
    // Only u1 (12.5) and u4 (3) have time above zero.
    EXPECT_EQ(summary.viewerCount(), 2);
    EXPECT_EQ(CutWatchSummary::fromDoc(u"c1"_s, {}).value().viewerCount(), 0);

    // Text is not converted to a number, even when it spells one.
    const DocumentReadResult<CutWatchSummary> bad = CutWatchSummary::fromDoc(u"c1"_s, {{u"viewers"_s, QVariantMap{{u"u1"_s, u"9"_s}}}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().key, u"viewers.u1"_s);
}
