/*
 * Checks the strip that shows a film's cuts, markers and playhead along time, from which removed
 * spans are taken out. The CutTimelineLayout tests call the layout function alone and compare
 * rectangles worked out by hand. The CutTimelineTest fixture drives the widget: setContent gives
 * it markers, cuts, the selected index and the collapsed timeline, then mouse events must come
 * back as logged callbacks with times of the uncut film. The painting tests render the strip into
 * an image and use its own layout to find the pixels to look at.
 */
#include <app/render/cut_timeline_layout.h>
#include <app/theme/app_theme.h>
#include <app/widgets/film/cut_timeline.h>

#include <tests/app/models/film/film_test_data.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_film_strip.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;

namespace {

// A strip 1000 px wide over a film of 100 s, logging its callbacks.
class CutTimelineTest : public ::testing::Test {
protected:
    // The callbacks write into calls, which is declared before the strip and so exists before it
    // and outlives it. One shared log also records the order of the calls, and it shows unwanted
    // ones.
    CutTimelineTest()
        : strip(CutTimeline::Callbacks{
              [this](double t) { calls.append(u"marker %1"_s.arg(t)); },
              [this](qsizetype i) { calls.append(u"play %1"_s.arg(i)); },
              [this](double t) { calls.append(u"seek %1"_s.arg(t)); },
              [this] { calls.append(u"let go"_s); },
          })
    {
        // With nothing removed, 100 s over 1000 px makes 10 px a second, the scale for reading the
        // tap positions below.
        strip.resize(1000, CutTimeline::kStripHeight);
    }

    QStringList calls;
    CutTimeline strip;
};

} // namespace

TEST(CutTimelineLayout, BlocksMarkersAndPlayheadInCollapsedTime)
{
    // Removing 20 to 30 leaves 90 s on 900 px, so 10 px a second. Times after the gap move back by
    // 10 s: cut b, 40 to 49.5, lies at 30 to 39.5 and covers 300 to 395 px.
    const CollapsedTimeline timeline({{20, 30}}, 100);
    const CutTimelineLayout layout = layoutCutTimeline(
        timeline, {cut(u"a"_s, 0, 9), cut(u"b"_s, 40, 49.5)}, {45}, 35, 1, 900, 44);
    EXPECT_EQ(layout.track, QRectF(0, 12, 900, 20));
    ASSERT_EQ(layout.blocks.size(), 2);
    EXPECT_EQ(layout.blocks.at(0).key, u"strip-play-a"_s);
    EXPECT_EQ(layout.blocks.at(0).rect, QRectF(0, 12, 90, 20));
    EXPECT_FALSE(layout.blocks.at(0).selected);
    // The selected block sticks out 4 px above and below the 20 px track: top 12 - 4 = 8, height
    // 20 + 8 = 28.
    EXPECT_EQ(layout.blocks.at(1).rect, QRectF(300, 8, 95, 28));
    EXPECT_TRUE(layout.blocks.at(1).selected);
    ASSERT_EQ(layout.markers.size(), 1);
    EXPECT_EQ(layout.markers.first(), QRectF(345, 0, 8, 8));
    // The playhead at 35 s maps to 25 s, or 250 px, and its 2 px are centred there.
    EXPECT_EQ(layout.playhead, QRectF(249, 4, 2, 36));
}

TEST(CutTimelineLayout, ATenthOfASecondInTwoHoursStillShowsAndTheRightEdgeClips)
{
    // At this scale a tenth of a second is about 0.014 px, far too thin to see, so the least width
    // decides how the block looks.
    const CollapsedTimeline timeline({}, 7200);
    const CutTimelineLayout layout = layoutCutTimeline(
        timeline, {cut(u"tiny"_s, 3600, 3600.1), cut(u"end"_s, 7199.9, 7200)}, {}, 0, -1, 1000, 44);
    ASSERT_EQ(layout.blocks.size(), 2);
    EXPECT_DOUBLE_EQ(layout.blocks.at(0).rect.left(), 500);
    EXPECT_DOUBLE_EQ(layout.blocks.at(0).rect.width(), 8); // 0.008 of 1000 px
    // Shortened to end at the right edge, but never under 2 px.
    EXPECT_NEAR(layout.blocks.at(1).rect.right(), 1001.9861, 0.001);
    // The block starts at 999.9861, so ending at 1000 would leave it almost no width. The 2 px
    // minimum wins, and it runs slightly past the edge.
    EXPECT_DOUBLE_EQ(layout.blocks.at(1).rect.width(), 2);
    // On 100 px the share of 0.008 gives just 0.8 px, so the 2 px minimum applies here as well.
    const CutTimelineLayout narrow = layoutCutTimeline(timeline, {cut(u"tiny"_s, 3600, 3600.1)}, {}, 0, -1, 100, 44);
    EXPECT_DOUBLE_EQ(narrow.blocks.at(0).rect.width(), 2);
}

TEST(CutTimelineLayout, NoVisibleFilmDrawsNoBlocksNorMarkersAndThePlayheadAtZero)
{
    // The removed span covers the whole film, so there are no visible seconds to scale by. The
    // playhead stands at the left edge whatever the position, here 30 s.
    const CutTimelineLayout layout =
        layoutCutTimeline(CollapsedTimeline({{0, 60}}, 60), {cut(u"a"_s, 0, 60)}, {10}, 30, 0, 500, 44);
    EXPECT_TRUE(layout.blocks.isEmpty());
    EXPECT_TRUE(layout.markers.isEmpty());
    EXPECT_EQ(layout.playhead, QRectF(0, 4, 2, 36));
}

TEST_F(CutTimelineTest, TapsPickAMarkerThenACutThenSeek)
{
    // At 10 px a second the markers lie at 495, 505 and 663 px. Cuts a and b overlap from 200 to
    // 300 px, so that a tap can fall into both.
    strip.setContent({49.5, 50.5, 66.3}, {cut(u"a"_s, 10, 30), cut(u"b"_s, 20, 40), cut(u"c"_s, 60, 70)}, -1,
                     CollapsedTimeline({}, 100));
    for (int x : {500, 250, 650, 550}) {
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, 20));
    }
    // 500 is 5 px from two markers and takes the earlier. 250 lies in a and b and takes the first
    // listed. 650 is 13 px from the last marker, too far to pick it, so cut c gets the tap. 550
    // meets nothing and seeks to 55 s.
    EXPECT_EQ(calls, (QStringList{u"marker 49.5"_s, u"play 0"_s, u"play 2"_s, u"seek 55"_s}));
}

TEST_F(CutTimelineTest, ADragSeeksOnEveryMoveAndEndsLettingGoWithoutATap)
{
    strip.setContent({}, {cut(u"a"_s, 10, 30)}, -1, CollapsedTimeline({{40, 50}}, 100));
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(100, 20));
    for (int x : {150, 400, 450, 1200}) {
        // A move has no button of its own; the left one is given as held down, which is what makes
        // it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 22), strip.mapToGlobal(QPointF(x, 22)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(&strip, &move);
    }
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(1200, 22));
    // 90 visible seconds lie on 1000 px. 150 px gives 13.5 s; 450 px gives 40.5 s, which is past
    // the removed span and becomes 50.5 s. 1200 px is beyond the strip and is held at the film's
    // end. The press logs nothing, and the release adds no tap.
    EXPECT_EQ(calls, (QStringList{u"seek 13.5"_s, u"seek 36"_s, u"seek 50.5"_s, u"seek 100"_s, u"let go"_s}));
}

TEST_F(CutTimelineTest, NothingHappensWhileNoFilmIsVisible)
{
    // There is a marker and a selected cut, but no visible second to map a pixel to. Tap and drag
    // must both stay silent, and so must the letting go at the end.
    strip.setContent({10}, {cut(u"a"_s, 0, 60)}, 0, CollapsedTimeline({{0, 60}}, 60));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(100, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 20), strip.mapToGlobal(QPointF(300, 20)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(CutTimelineTest, PaintsThreeHundredCutsWithTheSelectedOneAndMarkersToPng)
{
    strip.resize(1280, CutTimeline::kStripHeight);
    AppTheme::applyTo(&strip, Brightness::dark);
    strip.setContent(sample_film_strip::markerTimes(), sample_film_strip::cuts(), 43,
                     CollapsedTimeline(sample_film_strip::removedSpans(), sample_film_strip::kFilmSec));
    strip.setPositionSec(3000);
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x12, 0x12, 0x12));
    // Without the DrawWindowBackground flag, the dark fill from above stays wherever the strip
    // paints nothing.
    strip.render(&image, {}, {}, QWidget::DrawChildren);
    ASSERT_TRUE(image.save(render_test::galleryDir() + u"/cut_timeline_300.png"_s));

    // Taken at the size just rendered, so its rectangles tell where the parts were drawn in the
    // image.
    const CutTimelineLayout layout = strip.layout();
    // The playhead's red, a marker's yellow, and the selected block's white border.
    const QPoint playhead = layout.playhead.center().toPoint();
    EXPECT_EQ(image.pixel(playhead), CutTimelineLayout::kPlayheadColor);
    EXPECT_EQ(image.pixel(layout.markers.at(10).center().toPoint()), CutTimelineLayout::kMarkerColor);
    // The block index equals the cut index given to setContent as selected.
    const QRectF selected = layout.blocks.at(43).rect;
    // One pixel below the top edge is on the border and not yet on the block's filling.
    EXPECT_EQ(image.pixel(QPointF(selected.center().x(), selected.top() + 1).toPoint()), qRgb(255, 255, 255));
}

TEST_F(CutTimelineTest, ThePictureFollowsSelectionAndSpansButARenameLeavesItStanding)
{
    AppTheme::applyTo(&strip, Brightness::dark);
    const CollapsedTimeline timeline({}, 100);
    // Renders into a fresh black image, so that two pictures differ only where the strip drew
    // differently.
    const auto shown = [this] {
        QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        strip.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // Just inside the selected block's top edge, where its white border lies.
    const auto borderAt = [&](const QImage& image, qsizetype index) {
        const QRectF block = strip.layout().blocks.at(index).rect;
        return image.pixel(QPointF(block.center().x(), block.top() + 1).toPoint()) == qRgb(255, 255, 255);
    };
    QList<FilmCut> cuts{cut(u"a"_s, 10, 20), cut(u"b"_s, 50, 60)};
    strip.setContent({}, cuts, 0, timeline);
    const QImage first = shown();
    EXPECT_TRUE(borderAt(first, 0));

    strip.setContent({}, cuts, 1, timeline);
    const QImage reselected = shown();
    EXPECT_FALSE(borderAt(reselected, 0));
    EXPECT_TRUE(borderAt(reselected, 1));

    // The block's right end moves from 600 to 800 px, so 750 px, bare track before, must now have
    // the same red value as 550 px inside it.
    cuts[1].endSec = 80;
    strip.setContent({}, cuts, 1, timeline);
    const QImage trimmed = shown();
    EXPECT_EQ(qRed(trimmed.pixel(750, 20)), qRed(trimmed.pixel(550, 20))) << "the longer block reaches 75 s";
    EXPECT_NE(trimmed, reselected);

    cuts[1].name = u"Trips right"_s;
    strip.setContent({}, cuts, 1, timeline);
    // Equal pictures show that a name has no effect on what is drawn; they do not tell whether the
    // strip painted again.
    EXPECT_EQ(shown(), trimmed);
}

TEST(CutTimelineLayout, TheSameBodyIgnoresThePlayheadAndNamesOnly)
{
    const CollapsedTimeline timeline({}, 100);
    const QList<FilmCut> cuts{cut(u"a"_s, 10, 20), cut(u"b"_s, 50, 60)};
    const CutTimelineLayout base = layoutCutTimeline(timeline, cuts, {30}, 5, 0, 1000, 44);
    // QList copies its shared data on the first write, so changing this list leaves cuts, and the
    // cases built from it, as they were.
    QList<FilmCut> renamed = cuts;
    renamed[0].name = u"Opening drive"_s;
    QList<FilmCut> trimmed = cuts;
    trimmed[0].endSec = 21;
    // A case differs from base in a single input, so a wrong answer points at the input that was
    // missed or wrongly counted.
    const struct {
        const char* what;
        CutTimelineLayout other;
        bool same;
    } cases[] = {
        {"playhead moved", layoutCutTimeline(timeline, cuts, {30}, 70, 0, 1000, 44), true},
        {"renamed", layoutCutTimeline(timeline, renamed, {30}, 5, 0, 1000, 44), true},
        {"trimmed", layoutCutTimeline(timeline, trimmed, {30}, 5, 0, 1000, 44), false},
        {"other selected", layoutCutTimeline(timeline, cuts, {30}, 5, 1, 1000, 44), false},
        {"marker added", layoutCutTimeline(timeline, cuts, {30, 40}, 5, 0, 1000, 44), false},
        {"wider", layoutCutTimeline(timeline, cuts, {30}, 5, 0, 1200, 44), false},
        {"film cut out", layoutCutTimeline(CollapsedTimeline({{0, 5}}, 100), cuts, {30}, 5, 0, 1000, 44), false},
    };
    for (const auto& c : cases) {
        // Position and names may differ between equal bodies. Block edges, selection, markers,
        // width and removed spans may not: trimming a by one second moves its edge by 10 px and is
        // enough.
        EXPECT_EQ(sameCutTimelineBody(base, c.other), c.same) << c.what;
    }
}
