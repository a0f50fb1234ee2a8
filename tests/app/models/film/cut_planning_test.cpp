/*
 * Checks the two calculations behind editing cuts: planCutAt decides what a cut at the playhead
 * should do, and trimRange works out the new times when the edges of a cut are moved. Both keep
 * pieces at least half a second long. Inputs that allow no sensible answer give no plan from the
 * first and the stored times from the second.
 */
#include <app/models/film/cut_planning.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using film_test::cut;

namespace {

constexpr double kCutNaN = std::numeric_limits<double>::quiet_NaN();

// The plan expected when no cut covers t: no existing cut is named, and two new spans meet at t.
CutPlan gap(double start, double t, double end)
{
    return CutPlan{std::nullopt, std::nullopt, {TimeSpan{start, t}, TimeSpan{t, end}}, true};
}

// The plan expected inside a cut: it carries the id and old end of that cut, with one new span
// from t to that end.
CutPlan split(const QString& id, double t, double end)
{
    return CutPlan{id, end, {TimeSpan{t, end}}, false};
}

} // namespace

TEST(PlanCutAt, SplitsACutOrFillsTheGapAroundThePlayhead)
{
    const QList<FilmCut> twoCuts{cut(u"a"_s, 0, 10), cut(u"b"_s, 20, 30)};
    // Half a second is the least distance to either boundary, and exactly that much is allowed:
    // 10.5 after a cut ending at 10 works, 10.2 does not. Where two cuts touch, at 10, there is
    // nothing to split.
    const struct {
        QList<FilmCut> cuts;
        double t;
        double duration;
        std::optional<CutPlan> plan;
    } cases[] = {
        {twoCuts, 15, 40, gap(10, 15, 20)},
        {{}, 10, 60, gap(0, 10, 60)},
        {{cut(u"c"_s, 5, 20)}, 5.3, 60, std::nullopt},
        {{cut(u"c"_s, 5, 20)}, 12, 60, split(u"c"_s, 12, 20)},
        {{cut(u"c"_s, 5, 20)}, 19.6, 60, std::nullopt},
        {{cut(u"a"_s, 0, 10), cut(u"b"_s, 10, 20)}, 10, 60, std::nullopt},
        {{cut(u"a"_s, 0, 10)}, 10.2, 30, std::nullopt},
        {{cut(u"a"_s, 0, 10)}, 10.5, 30, gap(10, 10.5, 30)},
        {twoCuts, 0.4, 40, std::nullopt},
        {{}, 39.6, 40, std::nullopt},
        {{}, 39.5, 40, gap(0, 39.5, 40)},
        // Unsorted cuts: the nearest ends on either side bound the gap.
        {{cut(u"b"_s, 30, 35), cut(u"a"_s, 0, 5), cut(u"c"_s, 22, 25), cut(u"d"_s, 7, 9)}, 15, 40, gap(9, 15, 22)},
        {{}, 10, 0, std::nullopt},
        {{}, kCutNaN, 60, std::nullopt},
        {{}, 10, kCutNaN, std::nullopt},
        {{}, 10, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planCutAt(c.cuts, c.t, c.duration), c.plan) << "t=" << c.t << " D=" << c.duration;
    }
}

TEST(TrimRange, KeepsHalfASecondInsideTheFilm)
{
    const double d = 60;
    const struct {
        FilmCut cut;
        double startDelta;
        double endDelta;
        TimeSpan span;
    } cases[] = {
        {cut(u"c"_s, 10, 20), 0, -9.8, {10, 10.5}},
        {cut(u"c"_s, 10, 20), 9.8, 0, {19.5, 20}},
        {cut(u"c"_s, 0.2, 5), -1, 0, {0, 5}},
        {cut(u"c"_s, d - 0.3, d), 0, 1, {d - 0.5, d}},
        {cut(u"c"_s, 0, 0.3), -1, 0, {0, 0.5}},
        {cut(u"c"_s, 10, 20), 2, 3, {12, 23}},
        {cut(u"c"_s, 10, 20), -15, 50, {0, d}},
        // A cut stored end before start comes out the right way round and long enough.
        {cut(u"c"_s, 20, 10), 0, 1, {20, 20.5}},
        {cut(u"c"_s, 20, 10), 0, 0, {9.5, 10}},
    };
    for (const auto& c : cases) {
        // The moved edge gives way: 20 - 9.8 = 10.2 is too close to 10, so the end stops at 10.5.
        // When the film boundary leaves no room, the other edge moves, as with 0 to 0.3, which
        // grows to 0.5.
        const TimeSpan span = trimRange(c.cut, d, c.startDelta, c.endDelta);
        // The tolerance absorbs binary rounding in sums such as 20 - 9.8.
        EXPECT_NEAR(span.start, c.span.start, 1e-9) << c.cut.startSec << " " << c.startDelta << " " << c.endDelta;
        EXPECT_NEAR(span.end, c.span.end, 1e-9) << c.cut.startSec << " " << c.startDelta << " " << c.endDelta;
    }
}

TEST(TrimRange, ChangesNothingWhenNoRangeCanBeMadeOrAValueIsNoNumber)
{
    const FilmCut c = cut(u"c"_s, 10, 20);
    const TimeSpan unchanged{10, 20};
    // A film of 0.3 s cannot hold half a second, so the stored times come back as they are,
    // without being clamped to the film.
    EXPECT_EQ(trimRange(c, 0.3, 0, 1), unchanged);
    EXPECT_EQ(trimRange(c, -5, 1, 0), unchanged);
    EXPECT_EQ(trimRange(c, kCutNaN, 1, 0), unchanged);
    EXPECT_EQ(trimRange(c, 60, kCutNaN, 0), unchanged);
    EXPECT_EQ(trimRange(c, 60, 0, std::numeric_limits<double>::infinity()), unchanged);
}
