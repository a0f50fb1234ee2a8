// Pages that slide: in from the right over the page beneath, out again when popped, turned back
// when popped part-way, and ended at once by any other change of the stack. Frames come from a
// manual frame clock, so every position is exact.

#include <app/navigation/navigator.h>
#include <app/navigation/page_slide.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/doubles/manual_frame_clock.h>
#include <tests/support/test_support.h>

#include <QEasingCurve>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// A navigator with a home page and a hand-driven clock. The window is declared first because nav
// is initialised from it.
struct SlideFixture {
    KitTestWindow window;
    Navigator* nav = window.navigator();
    ManualFrameClock* clock = nullptr;
    QPointer<QWidget> home = KitTestWindow::page(u"home"_s);

    SlideFixture()
    {
        auto owned = std::make_unique<ManualFrameClock>();
        // The navigator owns the clock once it is handed over, so the fixture keeps a plain
        // pointer for advancing it. That pointer is good only as long as the navigator keeps this
        // clock.
        clock = owned.get();
        nav->setFrameClock(std::move(owned));
        nav->setRootPage(home);
    }

    int width() const { return nav->width(); }
    // Where a page stands after `ms` of a slide in that started in place 0.
    int offsetAfter(int ms) const
    {
        // Works out the expected place separately from the navigator: ease the elapsed share of
        // the time, then round the distance still to go to whole pixels. At half the time the
        // eased value is 0.875, so an eighth of the width is left.
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(ms / double(PageSlide::kDurationMs));
        return static_cast<int>(std::lround((1.0 - eased) * width()));
    }
};

// The position is the share of time passed, before easing. At 0.5 the left edge is 800 * (1 -
// 0.875) = 100. Values outside 0 to 1 are held at the ends: -0.5 stands at 800 like 0, and 1.5 at
// 0 like 1. Only the left edge moves.
TEST(PageSlideTest, APageStandsWhereItsEasedPositionPutsIt)
{
    const QRect area(0, 0, 800, 600);
    struct Case {
        double position;
        int left;
    };
    // OutCubic: 1 - (1 - p)^3, so half-way in the page has travelled 7/8 of the way.
    for (const Case c : {Case{0.0, 800}, Case{0.5, 100}, Case{1.0, 0}, Case{-0.5, 800}, Case{1.5, 0}}) {
        const QRect at = PageSlide::pageGeometry(area, c.position);
        EXPECT_EQ(at.left(), c.left) << c.position;
        EXPECT_EQ(at.size(), area.size());
        EXPECT_EQ(at.top(), 0);
    }
}

TEST(PageSlideTest, APushedPageSlidesInOverThePageBeneathWhichStaysShownUntilItIsIn)
{
    SlideFixture f;
    QPointer<QWidget> designer = KitTestWindow::page(u"designer"_s);
    QCoro::Task<QVariant> result = f.nav->push(designer, {}, PageTransition::slide);
    // The stack changed at once; only the picture moves.
    EXPECT_EQ(f.nav->currentPage(), designer);
    EXPECT_EQ(f.nav->routes().last().transition, PageTransition::slide);
    // Before the first frame the page already stands one full width to the right, just outside the
    // view, so it never flashes up in its final place.
    EXPECT_EQ(designer->x(), f.width());
    EXPECT_TRUE(f.home->isVisible());
    EXPECT_TRUE(designer->isVisible());

    f.clock->advanceMs(125);
    EXPECT_EQ(designer->x(), f.offsetAfter(125));
    EXPECT_TRUE(f.home->isVisible());

    // The two steps of 125 ms make up the whole slide. At its end the page fills the navigator,
    // the covered page is hidden, and the clock stops, so no frames are asked for while nothing
    // moves.
    f.clock->advanceMs(125);
    EXPECT_EQ(designer->geometry(), f.nav->rect());
    EXPECT_FALSE(f.home->isVisible());
    EXPECT_EQ(f.nav->runningSlide(), nullptr);
    EXPECT_FALSE(f.clock->isRunning());
}

TEST(PageSlideTest, PoppingAPageWhileItComesInTurnsItBackFromWhereItStands)
{
    SlideFixture f;
    QPointer<QWidget> designer = KitTestWindow::page(u"designer"_s);
    QCoro::Task<QVariant> result = f.nav->push(designer, {}, PageTransition::slide);
    f.clock->advanceMs(100);
    // Keeps the place the page has reached, to show that the way back starts there.
    const int reached = designer->x();
    ASSERT_LT(reached, f.width());

    EXPECT_TRUE(f.nav->pop(7));
    // The pusher hears at once; the home page is the top page again and takes the clicks.
    EXPECT_EQ(runTask(std::move(result))->toInt(), 7);
    EXPECT_EQ(f.nav->currentPage(), f.home);
    EXPECT_TRUE(f.home->isVisible());
    ASSERT_FALSE(designer.isNull());
    EXPECT_EQ(designer->x(), reached) << "no jump when it turns";
    // The leaving page still lies over home while it slides out, so it must let the mouse through
    // or it would catch clicks meant for home.
    EXPECT_TRUE(designer->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Back out the way it came: 100 ms of travel.
    f.clock->advanceMs(50);
    // 50 ms back leaves the page part-way, further right than where it turned; the next 50 ms use
    // up the 100 ms it had come in.
    EXPECT_GT(designer->x(), reached);
    f.clock->advanceMs(50);
    EXPECT_EQ(f.nav->runningSlide(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return designer.isNull(); })) << "a page that went out is released";
    EXPECT_EQ(f.home->geometry(), f.nav->rect());
}

TEST(PageSlideTest, APoppedSlidingPageGoesOutOverThePageItUncovers)
{
    SlideFixture f;
    QPointer<QWidget> designer = KitTestWindow::page(u"designer"_s);
    QCoro::Task<QVariant> result = f.nav->push(designer, {}, PageTransition::slide);
    f.clock->advanceMs(PageSlide::kDurationMs);
    ASSERT_FALSE(f.home->isVisible());

    // The pop names no transition: the route remembers that it was pushed with a slide and leaves
    // the same way.
    f.nav->pop();
    EXPECT_TRUE(f.home->isVisible());
    ASSERT_FALSE(designer.isNull());
    EXPECT_TRUE(designer->isVisible());
    // Nothing has moved yet at the moment of the pop; home is shown first so that there is
    // something to uncover.
    EXPECT_EQ(designer->x(), 0);
    f.clock->advanceMs(125);
    // Going out, the eased position runs backwards: 125 ms out stands where 125 ms in stood.
    EXPECT_EQ(designer->x(), f.offsetAfter(125));
    f.clock->advanceMs(125);
    EXPECT_TRUE(waitUntil([&] { return designer.isNull(); }));
}

// Each change runs on a fresh fixture with a slide of designer over middle under way. Whatever the
// change, the slide must not linger: the page jumps to its final place, the page beneath is hidden
// and the clock stops.
TEST(PageSlideTest, AnyOtherChangeOfTheStackEndsARunningSlideInItsFinalState)
{
    enum class Change { pushStandard, resize, removeAnother };
    for (const Change change : {Change::pushStandard, Change::resize, Change::removeAnother}) {
        SlideFixture f;
        QPointer<QWidget> middle = KitTestWindow::page(u"middle"_s);
        QCoro::Task<QVariant> first = f.nav->push(middle);
        QPointer<QWidget> designer = KitTestWindow::page(u"designer"_s);
        QCoro::Task<QVariant> second = f.nav->push(designer, {}, PageTransition::slide);
        f.clock->advanceMs(60);
        ASSERT_NE(f.nav->runningSlide(), nullptr);
        switch (change) {
        // The new page covers designer without a slide, so designer ends up hidden instead of in
        // full view.
        case Change::pushStandard: {
            QCoro::Task<QVariant> third = f.nav->push(KitTestWindow::page(u"other"_s));
            EXPECT_FALSE(designer->isVisible());
            break;
        }
        case Change::resize:
            f.window.window()->resize(700, 500);
            // The navigator's new size makes the running slide's distances out of date, so the
            // page must fill the new area at once.
            f.nav->setGeometry(f.window.window()->rect());
            EXPECT_EQ(designer->geometry(), f.nav->rect());
            EXPECT_FALSE(middle->isVisible());
            break;
        case Change::removeAnother:
            // Home is neither of the two pages in the slide, yet removing it ends the slide too.
            f.nav->removeRoute(f.home);
            EXPECT_EQ(designer->geometry(), f.nav->rect());
            EXPECT_FALSE(middle->isVisible());
            break;
        }
        EXPECT_EQ(f.nav->runningSlide(), nullptr) << static_cast<int>(change);
        EXPECT_FALSE(f.clock->isRunning());
    }
}

// The exception to the rule above: taking away the very page the slide passes over does not end
// the slide. Its pusher gets the result at once, but the widget stays until it is covered, or the
// slide would run over a hole.
TEST(PageSlideTest, APageRemovedBeneathASlideStaysUntilTheSlideIsIn)
{
    SlideFixture f;
    QPointer<QWidget> middle = KitTestWindow::page(u"middle"_s);
    QCoro::Task<QVariant> first = f.nav->push(middle);
    QPointer<QWidget> designer = KitTestWindow::page(u"designer"_s);
    QCoro::Task<QVariant> second = f.nav->push(designer, {}, PageTransition::slide);
    f.clock->advanceMs(60);
    f.nav->removeRoute(middle, 3);
    EXPECT_EQ(runTask(std::move(first))->toInt(), 3);
    ASSERT_NE(f.nav->runningSlide(), nullptr);
    EXPECT_TRUE(middle->isVisible()) << "the slide still passes over it";
    // Home is now the next route below, but showing it mid-slide would change the picture under
    // the moving page.
    EXPECT_FALSE(f.home->isVisible());
    // 60 ms had already passed, so a full duration more goes beyond the end; the slide simply
    // finishes.
    f.clock->advanceMs(PageSlide::kDurationMs);
    EXPECT_EQ(f.nav->runningSlide(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return middle.isNull(); }));
    EXPECT_FALSE(f.home->isVisible());
    EXPECT_EQ(designer->geometry(), f.nav->rect());
}

// Builds its own window because SlideFixture would already have set a home page. With no page
// beneath, a push that asks for a slide puts the page in its final place at once and never starts
// the clock.
TEST(PageSlideTest, TheFirstPageHasNothingToSlideOver)
{
    KitTestWindow window;
    auto owned = std::make_unique<ManualFrameClock>();
    ManualFrameClock* clock = owned.get();
    window.navigator()->setFrameClock(std::move(owned));
    QWidget* page = KitTestWindow::page(u"first"_s);
    QCoro::Task<QVariant> result = window.navigator()->push(page, {}, PageTransition::slide);
    EXPECT_EQ(window.navigator()->runningSlide(), nullptr);
    EXPECT_EQ(page->geometry(), window.navigator()->rect());
    EXPECT_FALSE(clock->isRunning());
}

} // namespace
