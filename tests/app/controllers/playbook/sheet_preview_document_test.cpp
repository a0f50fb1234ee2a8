// The print screen's preview pages against the printed sheet: each page drawn for the screen must
// show what QtPdf shows of the same page of the sheet's PDF, and differ visibly from any other page
// or option.

#include <app/controllers/playbook/sheet_preview_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>


using namespace Qt::StringLiterals;

namespace {

// Shares of differing pixels: below the first, two pictures show the same page; above the second,
// they show another.
constexpr double kSamePage = 0.01;
constexpr double kOtherPage = 0.015;

// The share of the pixels of two pictures of one size whose colours differ by more than 24 in a
// channel, once each is smoothed over 3 x 3 pixels (two renderers antialias an edge a pixel apart).
double shareDiffering(const QImage& a, const QImage& b)
{
    const auto smoothed = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_RGB32).scaled(image.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = smoothed(a);
    const QImage y = smoothed(b);
    if (x.size() != y.size() || x.isNull()) {
        return 1.0;
    }
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 24) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(x.width() * x.height());
}

// Nine plays (two pages) of flag and tackle diagrams, each tagged with another colour.
QList<Play> ninePlays()
{
    QList<Play> plays;
    for (int i = 0; i < 9; ++i) {
        Play play = i % 2 == 0 ? sample_plays::flagPlay() : sample_plays::tacklePlay();
        play.id = u"play-%1"_s.arg(i);
        play.name = u"Play %1 Trips Right"_s.arg(i + 1);
        play.tags = {PlayTag{u"tag"_s, static_cast<TagColor>(i % 6)}};
        plays.append(play);
    }
    return plays;
}

class SheetPreviewDocumentTest : public pdf_test::FontsSuite {};

TEST_F(SheetPreviewDocumentTest, EachShownPageIsThePrintedPage)
{
    const QList<Play> plays = ninePlays();
    QList<Play> swapped = plays;
    swapped.swapItemsAt(0, 1);
    const struct {
        PlaybookPdfService::SheetOptions options;
        const char* name;
    } cases[] = {
        {{}, "100"},
        {{.highlightTag = false, .showNames = false, .sizePercent = 60.0}, "60_plain"},
    };
    for (const auto& c : cases) {
        const PdfResult sheet = PlaybookPdfService::buildPlaybookPdf(fonts(), plays, c.options);
        ASSERT_TRUE(sheet.ok());
        pdf_test::ReadBack printed(sheet.bytes());
        ASSERT_TRUE(printed.ok());
        SheetPreviewDocument shown(fonts(), plays, c.options);
        ASSERT_EQ(shown.pageCount(), printed.pageCount()) << c.name;
        ASSERT_EQ(shown.pageCount(), 2);
        QList<QImage> pdfPages;
        for (int page = 0; page < shown.pageCount(); ++page) {
            EXPECT_EQ(shown.pagePointSize(page), printed.pageSize(page));
            const QImage preview = shown.renderPage(page, QSize(612, 792));
            pdfPages.append(printed.render(page, 1.0));
            const QString suffix = u"%1_p%2.png"_s.arg(QLatin1StringView(c.name)).arg(page + 1);
            ASSERT_TRUE(preview.save(render_test::galleryDir() + u"/wristband_preview_"_s + suffix));
            ASSERT_TRUE(pdfPages.last().save(render_test::galleryDir() + u"/wristband_printed_"_s + suffix));
            EXPECT_LT(shareDiffering(preview, pdfPages.last()), kSamePage) << c.name << " page " << page + 1;
        }
        // What a wrong or stale page would show is told apart: the other page, the sheet before two
        // plays changed places, the sheet with other options.
        EXPECT_GT(shareDiffering(shown.renderPage(1, QSize(612, 792)), pdfPages.at(0)), kOtherPage) << c.name;
        SheetPreviewDocument stale(fonts(), swapped, c.options);
        EXPECT_GT(shareDiffering(stale.renderPage(0, QSize(612, 792)), pdfPages.at(0)), kOtherPage) << c.name;
        PlaybookPdfService::SheetOptions other = c.options;
        other.highlightTag = !other.highlightTag;
        SheetPreviewDocument otherOptions(fonts(), plays, other);
        EXPECT_GT(shareDiffering(otherOptions.renderPage(0, QSize(612, 792)), pdfPages.at(0)), kOtherPage) << c.name;
    }
}

TEST_F(SheetPreviewDocumentTest, PagesItDoesNotHaveAreNull)
{
    SheetPreviewDocument shown(fonts(), {}, {});
    ASSERT_EQ(shown.pageCount(), 1) << "a sheet without plays is one page of empty cards";
    EXPECT_FALSE(shown.renderPage(0, QSize(306, 396)).isNull());
    EXPECT_EQ(shown.renderPage(0, QSize(306, 396)).size(), QSize(306, 396));
    for (const int page : {-1, 1}) {
        EXPECT_TRUE(shown.renderPage(page, QSize(612, 792)).isNull());
        EXPECT_TRUE(shown.pagePointSize(page).isEmpty());
    }
    EXPECT_TRUE(shown.renderPage(0, QSize()).isNull());
}

} // namespace
