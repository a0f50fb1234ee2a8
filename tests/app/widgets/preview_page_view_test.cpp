// A preview page in a scroll area: drawn when it is first painted, at the size it is shown, and
// kept for later paints.

#include <app/widgets/preview_page_view.h>

#include <tests/app/support/fake_print_service.h>

#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

TEST(PreviewPageViewTest, PagesAreDrawnWhenScrolledToAndOnlyOnce)
{
    // The fake document notes each page it is asked to render in renderedPages, which is how
    // drawing is observed here without looking at pixels.
    auto document = std::make_shared<FakePreviewDocument>(6, Qt::red);
    QScrollArea scroll;
    scroll.resize(700, 500);
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    QList<PreviewPageView*> pages;
    for (int page = 0; page < document->pageCount(); ++page) {
        pages.append(new PreviewPageView(document, page, 0.5));
        layout->addWidget(pages.last());
    }
    scroll.setWidget(column);
    scroll.show();
    // Grabbing paints the viewport at once, with no wait for the event loop. Six pages of 398
    // pixels stand in a view 500 high, so page 5 is far below what gets painted.
    scroll.viewport()->grab();
    EXPECT_EQ(pages.first()->size(), QSize(306 + 2, 396 + 2)) << "half a pixel to a point, in a frame line";
    EXPECT_TRUE(document->renderedPages.contains(0));
    EXPECT_FALSE(document->renderedPages.contains(5)) << "a page not scrolled to is not drawn";

    scroll.ensureWidgetVisible(pages.last());
    scroll.viewport()->grab();
    scroll.ensureWidgetVisible(pages.first());
    scroll.viewport()->grab();
    EXPECT_TRUE(document->renderedPages.contains(5)) << "scrolled to, the last page is drawn";
    // The first page has by now been painted twice, before and after the trip to the end. Had the
    // second paint rendered it again, 0 would be listed twice and its count would be 2.
    EXPECT_TRUE(std::all_of(document->renderedPages.begin(), document->renderedPages.end(),
                            [&](int page) { return document->renderedPages.count(page) == 1; }))
        << "a page drawn once is kept";
    EXPECT_TRUE(pages.first()->isRendered());
}

} // namespace
