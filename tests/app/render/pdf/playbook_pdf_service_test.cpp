#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

using render_test::sameColor;

constexpr QRgb kStockRed = 0xFFF44336;
constexpr QRgb kBackground = 0xFFE0E0E0;  // grey 0.878
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class PlaybookPdfServiceTest : public pdf_test::FontsSuite {
protected:
    static QByteArray sheet(const QList<Play>& plays, const PlaybookPdfService::SheetOptions& options = {})
    {
        const PdfResult result = PlaybookPdfService::buildPlaybookPdf(fonts(), plays, options);
        EXPECT_TRUE(result.ok()) << result.error().toStdString();
        return result.bytes();
    }

    // One Letter page with `play` drawn into `rect` by the sheet's faces.
    static QByteArray diagramPage(const Play& play, const QRectF& rect)
    {
        PdfDocument document;
        PlaybookPdfService::drawDiagram(document.newPage(), play, fonts().helveticaBold(), fonts().helvetica(), rect);
        const PdfResult result = document.finish();
        EXPECT_TRUE(result.ok());
        return result.bytes();
    }
};

Play namedPlay(const QString& name, QList<PlayTag> tags = {})
{
    Play play(name, LocalDateTime::fromLocal(QDate(2026, 1, 15), QTime(12, 0)));
    play.name = name;
    play.tags = std::move(tags);
    return play;
}

QList<Play> playsNamed(const QString& name, int count)
{
    QList<Play> plays;
    for (int i = 0; i < count; ++i) {
        plays.append(namedPlay(name));
    }
    return plays;
}

QRgb grey(int level)
{
    return qRgb(level, level, level);
}

TEST_F(PlaybookPdfServiceTest, PlayPointsMapIntoTheRectangleWithYUp)
{
    const QRectF rect(10, 20, 200, 100);
    EXPECT_EQ(PlaybookPdfService::diagramPoint(QPointF(0.25, 0.2), rect), QPointF(60, 100));
    EXPECT_EQ(PlaybookPdfService::diagramPoint(QPointF(0, 0), rect), QPointF(10, 120));
    EXPECT_EQ(PlaybookPdfService::diagramPoint(QPointF(1, 1), rect), QPointF(210, 20));
    // ... and on the painter of a portrait Letter page.
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter painter(&image);
    const PdfCanvas canvas(painter, QSizeF(612, 792));
    EXPECT_EQ(canvas.toDevice(PlaybookPdfService::diagramPoint(QPointF(0.25, 0.2), rect)), QPointF(60, 692));
}

TEST_F(PlaybookPdfServiceTest, PageLayoutFollowsTheSizePercentage)
{
    const struct {
        double percent;
        PlaybookPdfService::PageLayout layout;
    } cases[] = {
        {100, {324, 158.4, 144, 81, 79.2, 12.96, 66.24, 3, 6}},
        {99, {320.76, 156.816, 145.62, 80.19, 78.408, 12.8304, 65.5776, 4, 5.94}},
        {50, {162, 79.2, 225, 40.5, 39.6, 6.48, 33.12, 4, 3}},
        {25, {81, 39.6, 265.5, 20.25, 19.8, 3.24, 16.56, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const PlaybookPdfService::PageLayout l = PlaybookPdfService::PageLayout::forPercent(c.percent);
        EXPECT_NEAR(l.cardWidth, c.layout.cardWidth, 1e-9);
        EXPECT_NEAR(l.cardHeight, c.layout.cardHeight, 1e-9);
        EXPECT_NEAR(l.left, c.layout.left, 1e-9);
        EXPECT_NEAR(l.cellWidth, c.layout.cellWidth, 1e-9);
        EXPECT_NEAR(l.rowHeight, c.layout.rowHeight, 1e-9);
        EXPECT_NEAR(l.headerHeight, c.layout.headerHeight, 1e-9);
        EXPECT_NEAR(l.diagramHeight, c.layout.diagramHeight, 1e-9);
        EXPECT_EQ(l.copies, c.layout.copies);
        EXPECT_NEAR(l.fontSize, c.layout.fontSize, 1e-9);
    }
}

TEST_F(PlaybookPdfServiceTest, TruncateToFitKeepsTheLongestPrefixThatFitsWithDots)
{
    const PdfFont& bold = fonts().helveticaBold();
    const QString name = u"Trips Right Slant Wheel"_s;  // 67.344 at 6 pt; "..." is 5.004
    const struct {
        QString text;
        double maxWidth;
        QString expected;
    } cases[] = {
        {name, 67.345, name},
        {name, 69.164, name},
        {name, 67.343, u"Trips Right Slant Wh..."_s},  // "Whe..." is as wide as "Wheel"
        {name, 65.828, u"Trips Right Slant Wh..."_s},   // 64.008
        {name, 64.009, u"Trips Right Slant Wh..."_s},
        {name, 64.007, u"Trips Right Slant W..."_s},
        {name, 5.005, u"..."_s},
        {name, 5.003, QString()},
        {name, -1.0, QString()},
        {u"Trips\nRight\tSlant"_s, 100.0, u"Trips Right Slant"_s},
        {QString(), 0.0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.text + u" in "_s + QString::number(c.maxWidth)).toStdString());
        EXPECT_EQ(PlaybookPdfService::truncateToFit(c.text, bold, 6.0, c.maxWidth), c.expected);
    }
    // A character outside the basic plane is cut whole, never in half.
    const QString astral = u"ab"_s + QString::fromUcs4(U"\U0001D11E") + u"cd"_s;
    for (double width = 0; width < 40; width += 0.25) {
        const QString cut = PlaybookPdfService::truncateToFit(astral, bold, 6.0, width);
        for (qsizetype i = 0; i < cut.size(); ++i) {
            ASSERT_FALSE(cut.at(i).isHighSurrogate() && (i + 1 == cut.size() || !cut.at(i + 1).isLowSurrogate())) << width;
        }
    }
}

TEST_F(PlaybookPdfServiceTest, LightColoursByTheBrightnessRule)
{
    const struct {
        QRgb color;
        bool light;
    } cases[] = {
        {0xFFFFEB3B, true},  {0xFFFF9800, true},  {0xFFF44336, false}, {0xFF2196F3, false},
        {0xFF9C27B0, false}, {0xFF4CAF50, false}, {0xFFA0A0A0, false},  // brightness exactly 160
        {0xFFA1A1A1, true},  {0xFFFFFFFF, true},  {0xFF000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QColor::fromRgba(c.color).name().toStdString());
        EXPECT_EQ(PlaybookPdfService::isLight(QColor::fromRgba(c.color)), c.light);
    }
}

TEST_F(PlaybookPdfServiceTest, EightPlaysToAPageAndOnePageWhenThereAreNone)
{
    const struct {
        int plays;
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {8, 1}, {9, 2}, {24, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plays);
        pdf_test::ReadBack pdf(sheet(playsNamed(u"Dive"_s, c.plays)));
        ASSERT_TRUE(pdf.ok());
        ASSERT_EQ(pdf.pageCount(), c.pages);
        for (int page = 0; page < c.pages; ++page) {
            EXPECT_EQ(pdf.pageSize(page), QSizeF(612, 792));
        }
        // Every copy repeats the page's plays; numbers run on across pages.
        const QString last = pdf.text(c.pages - 1);
        EXPECT_EQ(last.count(u"Dive"_s), 3 * (c.plays == 0 ? 0 : (c.plays - 1) % 8 + 1));
        if (c.plays > 8) {
            EXPECT_TRUE(last.contains(u"%1"_s.arg(c.plays)));
        }
    }
}

TEST_F(PlaybookPdfServiceTest, NamesAreCutToTheHeaderAfterTheNumber)
{
    // At 100 % with numbers: one-digit numbers leave 69.164 for the name, two-digit ones 65.828.
    const QList<Play> plays = playsNamed(u"Trips Right Slant Wheel"_s, 12);
    pdf_test::ReadBack numbered(sheet(plays));
    ASSERT_EQ(numbered.pageCount(), 2);
    EXPECT_EQ(numbered.text(0).count(u"Trips Right Slant Wheel"_s), 24);
    EXPECT_EQ(numbered.text(1).count(u"Trips Right Slant Wheel"_s), 3);
    EXPECT_EQ(numbered.text(1).count(u"Trips Right Slant Wh..."_s), 9);

    // Without numbers the name starts at the cell's left + 2 and has room.
    pdf_test::ReadBack unnumbered(sheet(plays, {.showNumbers = false}));
    EXPECT_EQ(unnumbered.text(1).count(u"Trips Right Slant Wheel"_s), 12);
    EXPECT_FALSE(unnumbered.text(1).contains(u"12"_s));

    pdf_test::ReadBack bare(sheet(plays, {.showNames = false, .showNumbers = false}));
    EXPECT_TRUE(bare.text(1).trimmed().isEmpty());
}

TEST_F(PlaybookPdfServiceTest, ANameStartsTwoAndAHalfPointsRightOfTheSeparator)
{
    // Play 12 stands in cell 4 of page 2, whose first copy spans x 387..468 and y 36..48.96 from
    // the top of the page. "12" (6.672 wide at 6 pt) from the cell's left + 2, the separator 2
    // further, the name 2.5 further still; a capital T's ink begins 0.132 right of its pen (22 of
    // 1000 units).
    QList<Play> plays = playsNamed(u"Dive"_s, 11);
    plays.append(namedPlay(u"THE"_s));
    const struct {
        bool numbers;
        double left;
    } cases[] = {{true, 146 + 6.672 + 2 + 2.5 + 0.132}, {false, 146 + 0.132}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        pdf_test::ReadBack pdf(sheet(plays, {.showNumbers = c.numbers}));
        const QRectF name = pdf.textBounds(1, u"THE"_s);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_NEAR(name.left(), 3 * 81 + c.left, 0.05);
        // Flat capitals stand on the baseline, 747.36 above the page's bottom (44.64 from its top).
        EXPECT_NEAR(name.bottom(), 792 - 747.36, 0.05);
    }
}

TEST_F(PlaybookPdfServiceTest, HeadersTakeTheFirstTagsColourWithReadableText)
{
    constexpr double kScale = 4.0;
    const struct {
        TagColor tag;
        bool highlight;
        QRgb fill;
        QRgb text;
    } cases[] = {
        {TagColor::yellow, true, 0xFFFFEB3B, 0xFF000000},
        {TagColor::orange, true, 0xFFFF9800, 0xFF000000},
        {TagColor::red, true, 0xFFF44336, 0xFFFFFFFF},
        {TagColor::blue, true, 0xFF2196F3, 0xFFFFFFFF},
        {TagColor::red, false, 0xFFFFFFFF, 0xFF000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(enumName(c.tag)).toStdString() + (c.highlight ? " highlighted" : " plain"));
        pdf_test::ReadBack pdf(sheet({namedPlay(u"A"_s, {PlayTag{u"t"_s, c.tag}, PlayTag{u"u"_s, TagColor::green}})},
                                     {.highlightTag = c.highlight}));
        const QImage page = pdf.render(0, kScale);
        // The header of cell 1 spans x 144..225 and y 743.04..756; its right end holds no text.
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 220, 749.5, kScale), c.fill, 2)) << std::hex << pdf_test::pixelAt(page, 220, 749.5, kScale);
        // The number "1" stands from x 146 on the baseline 747.36, 4.3 high.
        bool found = false;
        for (double x = 146.0; x < 149.5 && !found; x += 1.0 / kScale) {
            for (double y = 748.0; y < 751.5 && !found; y += 1.0 / kScale) {
                found = sameColor(pdf_test::pixelAt(page, x, y, kScale), c.text, 40);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(PlaybookPdfServiceTest, CopiesAreSeparatedByDashedCutLines)
{
    constexpr double kScale = 4.0;
    const struct {
        double percent;
        QList<double> cutLines;
        double belowLast;
    } cases[] = {
        // Copy i has its top at 756 - i (18 + cardHeight); a cut line 9 below each but the last.
        {100, {588.6, 412.2}, 235.8},
        {50, {667.8, 570.6, 473.4}, 376.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const PlaybookPdfService::PageLayout layout = PlaybookPdfService::PageLayout::forPercent(c.percent);
        pdf_test::ReadBack pdf(sheet({namedPlay(u"A"_s)}, {.sizePercent = c.percent}));
        const QImage page = pdf.render(0, kScale);
        for (const double y : c.cutLines) {
            SCOPED_TRACE(y);
            // Dashes of 4 on, 4 off from left - 12, in grey 0.65 (166).
            const double from = layout.left - 12.0;
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, from + 2, y, kScale), grey(166), 12)) << std::hex << pdf_test::pixelAt(page, from + 2, y, kScale);
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, from + 6, y, kScale), grey(255), 12));
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, from + 10, y, kScale), grey(166), 12));
        }
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, layout.left - 10, c.belowLast, kScale), grey(255), 2));
    }
}

TEST_F(PlaybookPdfServiceTest, ADiagramAtGOneShowsItsColoursAndDashes)
{
    // The rectangle (100, 100, 400, 300) draws at g = 1.
    const QRectF rect(100, 100, 400, 300);
    Play play = namedPlay(u"Probe"_s);
    play.defenseShapes = {DefenseShape{.id = u"z"_s, .position = {0.25, 0.25}, .shapeType = ShapeType::zone, .color = QColor::fromRgba(kStockRed)}};
    play.players = {Player{.id = u"p"_s, .position = {0.75, 0.25}, .color = QColor::fromRgba(kStockRed)}};
    play.routes = {PlayRoute{.id = u"r"_s, .points = {{0.1, 0.55}, {0.9, 0.55}}, .color = Qt::black, .lineStyle = LineStyle::dashed,
                             .lineTip = LineTip::none, .strokeWidth = 2.0}};
    pdf_test::ReadBack pdf(diagramPage(play, rect));
    const QImage page = pdf.render(0);

    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 115), kBackground, 1)) << std::hex << pdf_test::pixelAt(page, 300, 115);
    // The remapped red (209, 16, 22) at 0.3 over the ground.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 200, 325), qRgb(219, 162, 163), 2)) << std::hex << pdf_test::pixelAt(page, 200, 325);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 400, 325), qRgb(209, 16, 22), 2)) << std::hex << pdf_test::pixelAt(page, 400, 325);
    // The route from x 140 to 460 at y 235: dashes of 7.5 from 140 every 12.5, gaps of 5 between.
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 140 + 12.5 * k + 3.75, 235.5), qRgb(0, 0, 0), 2)) << std::hex << pdf_test::pixelAt(page, 140 + 12.5 * k + 3.75, 235.5);
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 140 + 12.5 * k + 10, 235.5), kBackground, 2)) << std::hex << pdf_test::pixelAt(page, 140 + 12.5 * k + 10, 235.5);
    }
    // Flat ends: nothing before the first dash.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 139, 235.5), kBackground, 2));
}

TEST_F(PlaybookPdfServiceTest, ASquiggleBulgesToTheLeftOfTravelFirst)
{
    constexpr double kScale = 4.0;
    const QRectF rect(100, 100, 400, 300);
    Play play = namedPlay(u"Waves"_s);
    // Eastwards at y 160, then westwards at y 220; strokeWidth 1 draws 1.7 wide.
    play.routes = {PlayRoute{.id = u"e"_s, .points = {{0.1, 0.8}, {0.9, 0.8}}, .color = Qt::black, .lineStyle = LineStyle::squiggly,
                             .lineTip = LineTip::none, .strokeWidth = 1.0},
                   PlayRoute{.id = u"w"_s, .points = {{0.9, 0.6}, {0.1, 0.6}}, .color = Qt::black, .lineStyle = LineStyle::squiggly,
                             .lineTip = LineTip::none, .strokeWidth = 1.0}};
    pdf_test::ReadBack pdf(diagramPage(play, rect));
    const QImage page = pdf.render(0, kScale);
    // A wave is 10 long with controls 3 to the side: its halves peak 1.5 off the line.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // Travelling east, left is up.
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 140 + 10 * k + 2.5, 161.5, kScale), qRgb(0, 0, 0), 60));
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 140 + 10 * k + 2.5, 158.5, kScale), kBackground, 20));
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 140 + 10 * k + 7.5, 158.5, kScale), qRgb(0, 0, 0), 60));
        // Travelling west, left is down.
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 460 - 10 * k - 2.5, 218.5, kScale), qRgb(0, 0, 0), 60));
        EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 460 - 10 * k - 2.5, 221.5, kScale), kBackground, 20));
    }
}

TEST_F(PlaybookPdfServiceTest, TackleFieldsShowTheirLevelsHashesAndEndZones)
{
    constexpr double kScale = 2.0;
    // Rectangle (100, 100, 400, 300): T = 30; the first tick row below the top is at y 394.
    const QRectF rect(100, 100, 400, 300);
    const struct {
        FieldLevel level;
        double hashX;
        QList<double> otherX;
    } levels[] = {
        {FieldLevel::nfl, 100 + 0.442 * 400, {100 + 0.375 * 400, 100 + 0.333 * 400}},
        {FieldLevel::college, 100 + 0.375 * 400, {100 + 0.442 * 400, 100 + 0.333 * 400}},
        {FieldLevel::highSchool, 100 + 0.333 * 400, {100 + 0.442 * 400, 100 + 0.375 * 400}},
    };
    for (const auto& l : levels) {
        for (const bool endZone : {false, true}) {
            SCOPED_TRACE(QString(u"%1%2"_s.arg(QString(enumName(l.level)), endZone ? u" end zone"_s : QString())).toStdString());
            Play play = namedPlay(u"Field"_s);
            play.isTackle = true;
            play.fieldLevel = l.level;
            play.endZoneEnabled = endZone;
            pdf_test::ReadBack pdf(diagramPage(play, rect));
            const QImage page = pdf.render(0, kScale);
            // Hash ticks in grey 0.776 (198) over the band at the top.
            const QRgb band = endZone ? grey(187) : grey(205);
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, l.hashX, 394, kScale), grey(198), 4)) << std::hex << pdf_test::pixelAt(page, l.hashX, 394, kScale);
            for (const double x : l.otherX) {
                EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, x, 394, kScale), band, 4)) << std::hex << pdf_test::pixelAt(page, x, 394, kScale);
            }
            // The top tenth (y 370..400): the whole of it at 0.38 with the end zone, its top 0.8 at
            // 0.2 without; the bottom band (y 100..124) at 0.2 in either case.
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 372.5, kScale), endZone ? grey(187) : kBackground, 3)) << std::hex << pdf_test::pixelAt(page, 300, 372.5, kScale);
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 388, kScale), band, 3)) << std::hex << pdf_test::pixelAt(page, 300, 388, kScale);
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 112, kScale), grey(205), 3)) << std::hex << pdf_test::pixelAt(page, 300, 112, kScale);
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 127, kScale), kBackground, 3));
        }
    }
    // A flag field has no hash marks and no bands.
    pdf_test::ReadBack flag(diagramPage(namedPlay(u"Flag"_s), rect));
    const QImage page = flag.render(0, kScale);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 100 + 0.442 * 400, 394, kScale), kBackground, 3));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 300, 388, kScale), kBackground, 3));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 105, 394, kScale), grey(198), 30));

    // In a diagram 20 high the rows are 0.4 apart, closer than a tick is thick (0.5): the first
    // row under the top yard line still stands at y 119.6, between the sideline and 3 points in.
    pdf_test::ReadBack tiny(diagramPage(namedPlay(u"Tiny"_s), QRectF(100, 100, 100, 20)));
    const QImage tinyPage = tiny.render(0, 8.0);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(tinyPage, 101.5, 119.6, 8.0), grey(198), 4)) << std::hex << pdf_test::pixelAt(tinyPage, 101.5, 119.6, 8.0);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(tinyPage, 104, 119.6, 8.0), kBackground, 4));
}

TEST_F(PlaybookPdfServiceTest, EveryFaceIsEmbeddedAndTextOutsideLatin1Prints)
{
    Play play = namedPlay(u"Trips – Mesh “Go”"_s);
    play.textLabels = {TextLabel{.id = u"t"_s, .text = u"Щит"_s, .position = {0.1, 0.5}, .color = Qt::black}};
    play.players = {Player{.id = u"p"_s, .position = {0.5, 0.5}, .color = Qt::white, .label = u"Ж"_s}};
    const QByteArray bytes = sheet({play, namedPlay(u"Щит"_s), namedPlay(u"Trips\nRight\tSlant"_s)});
    EXPECT_EQ(pdf_test::occurrences(bytes, "/Type /FontDescriptor"), 2);
    EXPECT_EQ(pdf_test::occurrences(bytes, "/FontFile2"), 2);
    pdf_test::ReadBack pdf(bytes);
    ASSERT_TRUE(pdf.ok());
    const QString text = pdf.text(0);
    EXPECT_EQ(text.count(u"Trips – Mesh “Go”"_s), 3);
    EXPECT_EQ(text.count(u"Щит"_s), 6);
    EXPECT_EQ(text.count(u"Ж"_s), 3);
    EXPECT_EQ(text.count(u"Trips Right Slant"_s), 3);
}

TEST_F(PlaybookPdfServiceTest, ADamagedPlayCannotStallTheSheet)
{
    Play play = namedPlay(u"Damaged"_s);
    // Runs reaching a billion diagrams away, in every style; points and positions that are not
    // numbers; sizes that are not numbers.
    for (LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        play.routes.append(PlayRoute{.id = u"far"_s, .points = {{0.5, 0.5}, {1e9, 0.5}, {-1e9, -1e9}}, .color = Qt::black,
                                     .lineStyle = style, .lineTip = LineTip::arrow});
        play.routes.append(PlayRoute{.id = u"nan"_s, .points = {{0.5, 0.5}, {kNaN, 0.5}}, .color = Qt::black, .lineStyle = style});
        play.routes.append(PlayRoute{.id = u"inf"_s, .points = {{0.5, 0.5}, {0.6, std::numeric_limits<double>::infinity()}},
                                     .color = Qt::black, .lineStyle = style});
        play.routes.append(PlayRoute{.id = u"huge"_s, .points = {{0.5, 0.5}, {1e300, 1e300}}, .color = Qt::black, .lineStyle = style,
                                     .strokeWidth = kNaN});
    }
    play.players = {Player{.id = u"nan"_s, .position = {kNaN, 0.5}, .color = Qt::black, .label = u"X"_s},
                    Player{.id = u"ok"_s, .position = {0.75, 0.25}, .color = QColor::fromRgba(kStockRed)}};
    play.defenseShapes = {DefenseShape{.id = u"z"_s, .position = {0.25, 0.25}, .shapeType = ShapeType::zone,
                                       .color = QColor::fromRgba(kStockRed), .size = kNaN, .zoneHeight = kNaN},
                          DefenseShape{.id = u"n"_s, .position = {0.5, kNaN}, .shapeType = ShapeType::circle, .color = Qt::black}};
    play.textLabels = {TextLabel{.id = u"t"_s, .text = u"far"_s, .position = {-1e308, 1e308}, .color = Qt::black, .fontSize = kNaN}};

    const QByteArray bytes = sheet({play});
    EXPECT_LT(bytes.size(), 300 * 1024);
    pdf_test::ReadBack pdf(bytes);
    ASSERT_TRUE(pdf.ok());
    // Cell 1 spans x 144..225; its diagram y 676.8..743.04. The sound player and the zone, its size
    // counted as 100 (radius clamp(100 g / 2, 3, 18) = 11.04), still show; the routes show where
    // they cross the diagram.
    const QImage page = pdf.render(0, 4.0);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 144 + 0.75 * 81, 676.8 + 0.75 * 66.24, 4.0), qRgb(209, 16, 22), 3));
    const QPointF zone(144 + 0.25 * 81, 676.8 + 0.75 * 66.24);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, zone.x() + 10.5, zone.y(), 4.0), qRgb(219, 162, 163), 3));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, zone.x() + 12, zone.y(), 4.0), kBackground, 3));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 224, 676.8 + 0.5 * 66.24, 4.0), qRgb(0, 0, 0), 3));
}

} // namespace
