/*
 * Tests the call sheet PDF in two stages. Layout::layout turns a sheet, a template and font
 * metrics into pages of placed blocks, texts and boxes, and the first tests inspect those
 * directly, using made-up metrics whose sums can be done by hand. The later tests run
 * CallSheetPdfBuilder::build with real fonts, read the bytes back and compare them with a layout
 * computed from matching metrics. Both stages share the helpers that build sheets and templates
 * and search the placed texts.
 */
#include <app/models/call_sheet/builtin_templates.h>
#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/render/pdf/call_sheet_pdf_builder.h>
#include <app/render/pdf/call_sheet_pdf_layout.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Layout = CallSheetPdfLayout;

namespace {

// Round metrics that make every figure exact: ascent 0.8, descent 0.2, every character 0.5 wide.
double halfPointAdvance(QStringView text)
{
    // Depends on the length alone, so expected widths need no font file.
    return 0.5 * double(text.size());
}

Layout::Metrics fixedMetrics()
{
    Layout::Metrics metrics;
    // Both faces get identical figures, so bold and regular text of the same size measure the same
    // in these tests.
    for (Layout::FaceMetrics* face : {&metrics.regular, &metrics.bold}) {
        face->ascent = 0.8;
        face->descent = 0.2;
        face->advanceWidth = &halfPointAdvance;
    }
    return metrics;
}

TemplateColumn bucketColumn(const QString& title, int groups, int slotCount,
                            CallSheetColumnType type = CallSheetColumnType::buckets, bool called = false)
{
    TemplateColumn column{title, type, called, {}};
    for (int g = 0; g < groups; ++g) {
        // Titles count from 1 while the keys of a sheet count from 0: the group titled "G1" in the
        // first column has the key "0/0".
        column.groups.append({u"G"_s + QString::number(g + 1), slotCount});
    }
    return column;
}

CallSheetTemplate templateOf(QList<TemplateColumn> columns)
{
    return CallSheetTemplate{u"t"_s, u"T"_s, std::nullopt, std::move(columns), defaultColorKey()};
}

CallSheet sheetWith(const QString& name = QString(), const QString& opponent = QString(), const QString& week = QString())
{
    CallSheet sheet;
    sheet.id = u"s1"_s;
    // Stays the same whichever template a test uses, because layout and build receive the template
    // as a separate argument.
    sheet.templateId = u"option_1"_s;
    sheet.name = name;
    sheet.opponent = opponent;
    sheet.week = week;
    // A filled colour key brings a legend that pushes the blocks down; tests that need exact block
    // positions clear it.
    sheet.colorKey = defaultColorKey();
    return sheet;
}

// The groups of each block, as "title: g0 g1 ...".
QStringList blockShapes(const QList<Layout::ColumnBlock>& blocks)
{
    // Flattening blocks to strings lets one comparison cover titles, order and grouping. A block
    // without parts becomes its title, a colon and a trailing space, as in "Empty: ".
    QStringList shapes;
    for (const Layout::ColumnBlock& block : blocks) {
        QStringList groups;
        for (const Layout::GroupPart& part : block.parts) {
            groups.append(QString::number(part.group));
        }
        shapes.append(block.title + u": "_s + groups.join(u' '));
    }
    return shapes;
}

// Every text of the pages, in order.
QStringList textsOf(const QList<Layout::Page>& pages)
{
    // Duplicates are kept, so callers can check that a text was placed exactly once.
    QStringList texts;
    for (const Layout::Page& page : pages) {
        for (const Layout::Text& text : page.texts) {
            texts.append(text.text);
        }
    }
    return texts;
}

const Layout::Text* findText(const Layout::Page& page, const QString& text)
{
    // Returns the first text that matches in full, or null. The pointer refers into the given
    // page, so that page must outlive it.
    for (const Layout::Text& placed : page.texts) {
        if (placed.text == text) {
            return &placed;
        }
    }
    return nullptr;
}

// One column and the blocks it should be cut into. The column is passed as number 0, so the keys
// in slotCounts, which read "column/group", start with 0.
struct CutCase {
    const char* name;
    TemplateColumn column;
    QMap<QString, int> slotCounts;
    QStringList expected;
};

TEST(CallSheetPdfLayout, ColumnsAreCutIntoBlocksByWeight)
{
    // The expected cuts agree with a weight of slots plus one for each group and a limit of 24 for
    // each block. Six groups of three weigh 6 * 4 = 24 and fit, and so do twelve situations at 2
    // each. With one group raised to four slots, the first five weigh 4 + 4 + 5 + 4 + 4 = 21, and
    // a sixth would make 25. A group over the limit is not cut at this stage.
    const CutCase cases[] = {
        {"seven groups of three: six fill a block of weight 24", bucketColumn(u"Run"_s, 7, 3), {},
         {u"Run: 0 1 2 3 4 5"_s, u"Run (cont.): 6"_s}},
        {"twenty-one situations: blocks of 12 and 9",
         bucketColumn(u"Sit"_s, 21, 1, CallSheetColumnType::situations), {},
         {u"Sit: 0 1 2 3 4 5 6 7 8 9 10 11"_s, u"Sit (cont.): 12 13 14 15 16 17 18 19 20"_s}},
        {"a group of 30 slots stands alone and closes the block before it", bucketColumn(u"Pass"_s, 3, 3),
         {{u"0/1"_s, 30}}, {u"Pass: 0"_s, u"Pass (cont.): 1"_s, u"Pass (cont.): 2"_s}},
        {"a raised count changes the cutting", bucketColumn(u"Run"_s, 6, 3), {{u"0/2"_s, 4}},
         {u"Run: 0 1 2 3 4"_s, u"Run (cont.): 5"_s}},
        {"six groups of three fit one block", bucketColumn(u"Run"_s, 6, 3), {}, {u"Run: 0 1 2 3 4 5"_s}},
        {"a column without groups gives one empty block", bucketColumn(u"Empty"_s, 0, 3), {}, {u"Empty: "_s}},
        {"a script of 100 slots is one block", bucketColumn(u"Script"_s, 1, 100, CallSheetColumnType::script), {},
         {u"Script: 0"_s}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallSheet sheet = sheetWith();
        sheet.slotCounts = c.slotCounts;
        EXPECT_EQ(blockShapes(Layout::columnBlocks(sheet, 0, c.column)), c.expected);
    }

    // The first block takes the overridden title, and so do the continuations.
    CallSheet sheet = sheetWith();
    // The "col/" key replaces a column's title, and "(cont.)" is then added to the replacement.
    sheet.overrides.insert(u"col/0"_s, u"Runs"_s);
    EXPECT_EQ(blockShapes(Layout::columnBlocks(sheet, 0, bucketColumn(u"Run"_s, 7, 3))),
              (QStringList{u"Runs: 0 1 2 3 4 5"_s, u"Runs (cont.): 6"_s}));
}

TEST(CallSheetPdfLayout, TitleAndSubtitleFollowTheSheet)
{
    // The title is the name, or else the opponent, or else "Call Sheet". Surrounding spaces are
    // dropped, and a numeric week gets "Week" before it while "Bye" is printed as it is.
    const struct {
        const char* name;
        const char* opponent;
        const char* week;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {"", "", "", "Call Sheet", ""},
        {"", " Bears ", " 3 ", "vs Bears", "vs Bears   |   Week 3"},
        {"Plan", "", "Bye", "Plan", "Bye"},
        {"Plan", "Bears", "", "Plan", "vs Bears"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const CallSheet sheet = sheetWith(QString::fromUtf8(c.name), QString::fromUtf8(c.opponent), QString::fromUtf8(c.week));
        EXPECT_EQ(Layout::subtitle(sheet), QString::fromUtf8(c.subtitle));
        const QList<Layout::Page> pages = Layout::layout(sheet, templateOf({}), fixedMetrics());
        // Even a template without columns yields one page, since the title still has to stand
        // somewhere.
        ASSERT_EQ(pages.size(), 1);
        const Layout::Text* title = findText(pages.first(), QString::fromUtf8(c.title));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->face, Layout::Face::bold);
        EXPECT_EQ(title->size, 18.0);
        // The margin is 18 and the ascent 0.8 * 18 = 14.4, which puts the baseline at y = 32.4.
        EXPECT_EQ(title->baseline, QPointF(18, 18 + 0.8 * 18));
        const Layout::Text* sub = findText(pages.first(), QString::fromUtf8(c.subtitle));
        // With an empty subtitle the search is for an empty string, so this also demands that no
        // empty text is placed.
        EXPECT_EQ(sub != nullptr, *c.subtitle != 0);
        if (sub) {
            // Standing on the row's bottom with the title, ending at the right edge.
            EXPECT_DOUBLE_EQ(sub->baseline.y() + 0.2 * 11, title->baseline.y() + 0.2 * 18);
            // The page is 792 points wide, and 792 - 18 leaves 774 as the right edge of the text
            // area.
            EXPECT_DOUBLE_EQ(sub->baseline.x() + sub->width, 774.0);
            EXPECT_EQ(sub->color, QColor(0x61, 0x61, 0x61));
        }
    }
}

TEST(CallSheetPdfLayout, LinesBordersAndTheFooterKeepTheirRules)
{
    CallSheet sheet = sheetWith(u"Plan"_s);
    // An empty key removes the legend, so the block's top depends on the title block alone.
    sheet.colorKey.clear();
    // The key reads column, group, slot. The entry holds the play's text, its concept id, here
    // none, and its called mark.
    sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{u"Dive"_s, std::nullopt, true});
    const CallSheetTemplate tmpl = templateOf({bucketColumn(u"Run"_s, 1, 2)});
    const QList<Layout::Page> pages = Layout::layout(sheet, tmpl, fixedMetrics());
    ASSERT_EQ(pages.size(), 1);
    const Layout::Page& page = pages.first();

    // The footer line ends at the right edge of the text area, its descent on the area's foot.
    const Layout::Text* footer = findText(page, u"Page 1 of 1"_s);
    ASSERT_NE(footer, nullptr);
    // The page is 612 points high, so its text area ends at 612 - 18 = 594.
    EXPECT_DOUBLE_EQ(footer->baseline.y() + 0.2 * 8, 594.0);
    EXPECT_DOUBLE_EQ(footer->baseline.x() + footer->width, 774.0);
    EXPECT_EQ(footer->color, QColor(0x75, 0x75, 0x75));

    // No legend: the blocks start 8 below the title block (18 high, 6 under it).
    ASSERT_EQ(page.blocks.size(), 1);
    const QRectF block = page.blocks.first().rect;
    EXPECT_EQ(block.topLeft(), QPointF(18, 18 + 18 + 6 + 8));
    EXPECT_EQ(block.width(), 175.0);
    // Strip: 3 + 10 + 3; padding 4; label 8 + 2; two slots of 13 each followed by 2; 5 under the
    // group; padding 4. The 1 pt border takes no room.
    EXPECT_DOUBLE_EQ(block.height(), 16 + 4 + 8 + 2 + 2 * (13 + 2) + 5 + 4);
    const Layout::Text* label = findText(page, u"G1"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->baseline.x(), block.left() + 4);
    EXPECT_DOUBLE_EQ(label->baseline.y(), block.top() + 16 + 4 + 0.8 * 8);
    // A called play in a column without called boxes: struck, and no box beside it.
    const Layout::Text* play = findText(page, u"Dive"_s);
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->struck);
    // 4 is the block's padding and 3 the space inside the slot. A called box would move the text
    // further right, as the next test shows.
    EXPECT_DOUBLE_EQ(play->baseline.x(), block.left() + 4 + 3);
    // Called boxes are 8 wide and everything else placed here is wider, so a minimum of 9 is
    // enough to show that there are none.
    for (const Layout::Box& box : page.boxes) {
        EXPECT_GE(box.rect.width(), 9.0) << "a called box was placed";
    }
}

TEST(CallSheetPdfLayout, SlotsCarryTheirConceptsCalledBoxesAndRaisedCounts)
{
    CallSheet sheet = sheetWith(u"Plan"_s);
    sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{u"Power"_s, u"run"_s, true});
    // The id "deleted" is not in the default colour key, so the slot has to fall back to white
    // with black text.
    sheet.slotEntries.insert(u"0/0/1"_s, SlotEntry{u"Ghost"_s, u"deleted"_s, false});
    // Index 4 is the fifth slot, beyond the three of the template; the raised count below makes
    // room for it.
    sheet.slotEntries.insert(u"0/0/4"_s, SlotEntry{u"Extra"_s});
    sheet.slotCounts.insert(u"0/0"_s, 5);
    const CallSheetTemplate tmpl = templateOf({bucketColumn(u"Run"_s, 1, 3, CallSheetColumnType::buckets, true)});
    // The page is copied out of the temporary list, which keeps the pointers returned by findText
    // valid for the rest of the test.
    const Layout::Page page = Layout::layout(sheet, tmpl, fixedMetrics()).first();

    const Layout::Text* power = findText(page, u"Power"_s);
    const Layout::Text* ghost = findText(page, u"Ghost"_s);
    ASSERT_TRUE(power && ghost && findText(page, u"Extra"_s));
    EXPECT_EQ(power->color, QColor(Qt::white));
    EXPECT_TRUE(power->struck);
    EXPECT_EQ(ghost->color, QColor(Qt::black));

    int coloured = 0;
    int bordered = 0;
    int calledBoxes = 0;
    for (const Layout::Box& box : page.boxes) {
        // Swatches must be skipped before the fill is compared: the legend shows the run concept
        // in the same green as its slot and would be counted as a coloured slot.
        if (box.rect.width() == 9.0) {
            continue; // the legend's swatches
        }
        // Box carries no kind here, so the test tells boxes apart by size, fill and corner radius,
        // and the order of these branches matters.
        if (box.rect.width() == 8.0) {
            ++calledBoxes;
        } else if (box.fill == QColor(0xFF2E7D32)) {
            ++coloured;
            EXPECT_FALSE(box.border.has_value());
        } else if (box.radius == 2.0 && box.border) {
            ++bordered;
            EXPECT_EQ(*box.border, QColor(0xBD, 0xBD, 0xBD));
            EXPECT_EQ(box.borderWidth, 1.0);
        }
    }
    // Of five slots, only Power has a known concept. Ghost, Extra and the two empty slots are
    // bordered, and all five have a called box, empty ones included.
    EXPECT_EQ(coloured, 1);
    EXPECT_EQ(bordered, 4);
    EXPECT_EQ(calledBoxes, 5);
    // Text stands after the called box and its 3 points of space.
    EXPECT_DOUBLE_EQ(power->baseline.x(), 18 + 4 + 3 + 8 + 3);
}

// Checks that every block and text of every page lies inside the page's text area.
void expectInsidePages(const QList<Layout::Page>& pages)
{
    for (qsizetype p = 0; p < pages.size(); ++p) {
        for (const Layout::PlacedBlock& block : pages.at(p).blocks) {
            EXPECT_GE(block.rect.top(), 18.0) << "page " << p;
            // The last 8 points above 594 belong to the footer line, so blocks must end at 586 or
            // higher.
            EXPECT_LE(block.rect.bottom(), 594.0 - 8.0) << "page " << p << " " << block.block.title.toStdString();
            EXPECT_LE(block.rect.right(), 774.0);
        }
        for (const Layout::Text& text : pages.at(p).texts) {
            // Right-aligned text gets its x by subtracting its width, so adding the width again
            // can miss 774 by a rounding error.
            EXPECT_LE(text.baseline.x() + text.width, 774.0 + 1e-9) << text.text.toStdString();
            EXPECT_GE(text.baseline.x(), 18.0);
        }
    }
}

TEST(CallSheetPdfLayout, AScriptOfAHundredSlotsIsSplitIntoPiecesThatFitAndNumberedOnce)
{
    CallSheet sheet = sheetWith(u"Long script"_s);
    sheet.slotCounts.insert(u"1/0"_s, 100);
    // Fills slots 0, 7, ... 98, which puts plays at both ends of the script and spreads the rest
    // over its pieces.
    for (int s = 0; s < 100; s += 7) {
        sheet.slotEntries.insert(CallSheetKeys::slot(1, 0, s), SlotEntry{u"Play "_s + QString::number(s + 1)});
    }
    // The script is the second column, so its keys start with "1/" and its pieces follow a block
    // of another column.
    const CallSheetTemplate tmpl =
        templateOf({bucketColumn(u"Run"_s, 2, 3), bucketColumn(u"First 7"_s, 1, 7, CallSheetColumnType::script)});
    const QList<Layout::Page> pages = Layout::layout(sheet, tmpl, fixedMetrics());
    const QStringList texts = textsOf(pages);
    for (int n = 1; n <= 100; ++n) {
        // The count compares whole strings, so "1." is not found in "11.". Exactly one hit for
        // each number means that no slot is lost or repeated where the script is split.
        EXPECT_EQ(texts.count(QString::number(n) + u'.'), 1) << n;
    }
    for (int s = 0; s < 100; s += 7) {
        EXPECT_EQ(texts.count(u"Play "_s + QString::number(s + 1)), 1) << s;
    }
    expectInsidePages(pages);

    QStringList pieces;
    int slotsPrinted = 0;
    for (const Layout::Page& page : pages) {
        for (const Layout::PlacedBlock& block : page.blocks) {
            // Blocks carry their template column's index, which picks out the script's pieces
            // whatever their title.
            if (block.block.column == 1) {
                pieces.append(block.block.title);
                ASSERT_EQ(block.block.parts.size(), 1);
                // endSlot is one past the last slot, so the difference is the number of slots in
                // the piece.
                slotsPrinted += block.block.parts.first().endSlot - block.block.parts.first().firstSlot;
            }
        }
    }
    EXPECT_EQ(slotsPrinted, 100);
    // At 13 points and a gap of 2 for each slot, a hundred slots need about 1500 points, while the
    // text area is 576 high. One piece could never hold them.
    ASSERT_GE(pieces.size(), 2);
    EXPECT_EQ(pieces.first(), u"First 7"_s);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces.at(i), u"First 7 (cont.)"_s);
    }
    // Every number stands clear of its slot, "100." too.
    for (const Layout::Page& page : pages) {
        for (const Layout::Text& text : page.texts) {
            // Slot numbers are the bold texts ending in a full stop; titles such as "First 7
            // (cont.)" end in a bracket and are passed over.
            if (!text.text.endsWith(u'.') || text.face != Layout::Face::bold) {
                continue;
            }
            for (const Layout::Box& box : page.boxes) {
                // Finds the slot that belongs to a number: a box with slot corners whose height
                // spans the number's baseline and which lies no more than 40 points to the right.
                // The limit keeps slots of neighbouring blocks out of the comparison.
                if (box.radius == 2.0 && box.rect.top() < text.baseline.y() && box.rect.bottom() > text.baseline.y()
                    && box.rect.right() > text.baseline.x() && box.rect.left() < text.baseline.x() + 40) {
                    EXPECT_LE(text.baseline.x() + text.width, box.rect.left()) << text.text.toStdString();
                }
            }
        }
    }
    // The group label is repeated on every piece.
    EXPECT_EQ(texts.count(u"G1"_s), 1 + pieces.size());
    // Footers count the pages.
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // The total is known only once all pages are laid out, so each footer is checked against
        // the final count.
        EXPECT_NE(findText(pages.at(p), u"Page %1 of %2"_s.arg(p + 1).arg(pages.size())), nullptr);
    }
}

TEST(CallSheetPdfLayout, RowsNeverSplitAndLaterPagesStartAtTheTop)
{
    // Option 6 with every concept group at 7 slots: many tall rows.
    const CallSheetTemplate tmpl = builtin_templates::resolveTemplate(u"option_6"_s).value();
    CallSheet sheet = sheetWith(u"Tall"_s);
    for (int g = 0; g < tmpl.columns.at(3).groups.size(); ++g) {
        sheet.slotCounts.insert(CallSheetKeys::group(3, g), 7);
    }
    const QList<Layout::Page> pages = Layout::layout(sheet, tmpl, fixedMetrics());
    ASSERT_GE(pages.size(), 3);
    expectInsidePages(pages);
    for (qsizetype p = 1; p < pages.size(); ++p) {
        // Guards the call to first() below, which needs a list that is not empty.
        ASSERT_FALSE(pages.at(p).blocks.isEmpty());
        EXPECT_EQ(pages.at(p).blocks.first().rect.top(), 18.0) << "page " << p;
        // The title is placed on the first page only, which is why later pages can start their
        // blocks right at the margin.
        EXPECT_EQ(findText(pages.at(p), u"Tall"_s), nullptr);
    }
    // Blocks of one row share their top, and a row's blocks are on one page.
    for (const Layout::Page& page : pages) {
        // Rows hold four blocks, so every fourth block starts a new one, and the minimum covers a
        // short last row. A row broken across two pages would shift the groups of four and mix
        // blocks of different heights on the page.
        for (qsizetype i = 0; i < page.blocks.size(); i += 4) {
            for (qsizetype j = i; j < std::min(i + 4, page.blocks.size()); ++j) {
                EXPECT_EQ(page.blocks.at(j).rect.top(), page.blocks.at(i).rect.top());
            }
        }
    }
}

// ---- The PDF itself, read back with QtPdf ----

class CallSheetPdfBuilderTest : public pdf_test::FontsSuite {
protected:
    // The sheet's PDF in the standard faces, checked to read back.
    static QByteArray build(const CallSheet& sheet, const CallSheetTemplate& tmpl)
    {
        // The two empty optionals stand where the gallery test passes its regular and bold fonts;
        // without them the standard faces are used.
        const PdfResult result = CallSheetPdfBuilder::build(fonts(), std::nullopt, std::nullopt, sheet, tmpl);
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // bytes, so a failed build is recorded here and callers check the PDF they read back.
        EXPECT_TRUE(result.ok()) << result.error().toStdString();
        return result.bytes();
    }
    static Layout::Metrics standardMetrics()
    {
        // Has to name the faces that build uses by default. With other widths or heights, the page
        // counts and the positions sampled from the layout would no longer match the PDF.
        return {Layout::FaceMetrics::of(fonts().helvetica()), Layout::FaceMetrics::of(fonts().helveticaBold())};
    }
};

TEST_F(CallSheetPdfBuilderTest, PagesAndFootersReadBack)
{
    // A slotCount of 0 leaves the template's own counts alone; 7 is set for every group of every
    // column to force more than one page.
    const struct {
        const char* templateId;
        int slotCount;
    } cases[] = {{"blank", 0}, {"option_1", 0}, {"option_6", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        const CallSheetTemplate tmpl = builtin_templates::resolveTemplate(QString::fromUtf8(c.templateId)).value();
        CallSheet sheet = sheetWith(QString(), u"Bears"_s, u"3"_s);
        if (c.slotCount > 0) {
            for (int col = 0; col < tmpl.columns.size(); ++col) {
                for (int g = 0; g < tmpl.columns.at(col).groups.size(); ++g) {
                    sheet.slotCounts.insert(CallSheetKeys::group(col, g), c.slotCount);
                }
            }
        }
        // The expected count comes from the layout itself, so this test shows that the builder
        // writes each laid-out page and leaves the page breaks to the layout tests.
        const int expectedPages = int(Layout::layout(sheet, tmpl, standardMetrics()).size());
        pdf_test::ReadBack pdf(build(sheet, tmpl));
        ASSERT_TRUE(pdf.ok());
        ASSERT_EQ(pdf.pageCount(), expectedPages);
        if (QLatin1StringView(c.templateId) == "blank"_L1) {
            EXPECT_EQ(expectedPages, 1);
        } else if (c.slotCount > 0) {
            EXPECT_GT(expectedPages, 1);
        }
        for (int p = 0; p < pdf.pageCount(); ++p) {
            // Landscape Letter in points: 11 * 72 by 8.5 * 72.
            EXPECT_EQ(pdf.pageSize(p), QSizeF(792, 612));
            EXPECT_TRUE(pdf.text(p).contains(u"Page %1 of %2"_s.arg(p + 1).arg(expectedPages))) << p;
            // The sheet has no name, so the opponent serves as title, and title and subtitle both
            // appear on the first page only.
            EXPECT_EQ(pdf.text(p).contains(u"vs Bears"_s), p == 0);
        }
        EXPECT_TRUE(pdf.text(0).contains(u"Week 3"_s));
    }
}

TEST_F(CallSheetPdfBuilderTest, ConceptSlotsAreFilledInTheirColourAndOrphanedOnesAreWhiteInGrey)
{
    CallSheet sheet = sheetWith(u"Colours"_s);
    sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{u"Power"_s, u"shot"_s});
    sheet.slotEntries.insert(u"0/0/1"_s, SlotEntry{u"Ghost"_s, u"removed"_s});
    const CallSheetTemplate tmpl = templateOf({bucketColumn(u"Run"_s, 1, 2)});
    // The layout supplies the text positions that are sampled in the rendered page below.
    const Layout::Page layoutPage = Layout::layout(sheet, tmpl, standardMetrics()).first();
    const Layout::Text* power = findText(layoutPage, u"Power"_s);
    const Layout::Text* ghost = findText(layoutPage, u"Ghost"_s);
    ASSERT_TRUE(power && ghost);

    pdf_test::ReadBack pdf(build(sheet, tmpl));
    ASSERT_TRUE(pdf.ok());
    const QImage page = pdf.render(0);
    const QRgb shot = qRgb(0xC6, 0x28, 0x28);
    // Inside each slot, right of its text, and on its left border.
    const int right = int(18 + 4 + 175 - 8 - 4);
    // The page is rendered at one pixel per point, so layout coordinates serve as pixel
    // coordinates. Three points above the baseline falls inside the slot, away from its top and
    // bottom borders.
    const int powerRow = int(power->baseline.y() - 3);
    const int ghostRow = int(ghost->baseline.y() - 3);
    EXPECT_TRUE(render_test::sameColor(page.pixel(right, powerRow), shot, 6));
    EXPECT_TRUE(render_test::sameColor(page.pixel(right, ghostRow), qRgb(255, 255, 255), 6));
    // x = 22 is the margin of 18 plus the padding of 4, where the slot's border runs. The
    // tolerance is wider than for the fills because a thin line can blend with its surroundings.
    EXPECT_TRUE(render_test::sameColor(page.pixel(22, ghostRow), qRgb(0xBD, 0xBD, 0xBD), 24));
    // White text on the concept's colour, black text on white (rendered finer, so that the
    // strokes of 8 pt letters show their own colour).
    const QImage fine = pdf.render(0, 4.0);
    const auto glyphBox = [](const Layout::Text* text) {
        // Coordinates are multiplied by 4 to match the finer rendering. The box starts 5 points
        // above the baseline, and its 20 pixels reach down to it.
        return QRect(int(text->baseline.x() * 4), int((text->baseline.y() - 5) * 4), int(text->width * 4), 20);
    };
    EXPECT_GT(render_test::countColor(fine, glyphBox(power), qRgb(255, 255, 255), 30), 20);
    // White letters on red may blend into lighter reds but not into near-black, so a single dark
    // pixel means the wrong text colour.
    EXPECT_EQ(render_test::countColor(fine, glyphBox(power), qRgb(0, 0, 0), 60), 0);
    EXPECT_GT(render_test::countColor(fine, glyphBox(ghost), qRgb(0, 0, 0), 30), 20);
}

TEST_F(CallSheetPdfBuilderTest, BadInputStillPrints)
{
    const struct {
        const char* name;
        CallSheet sheet;
        CallSheetTemplate tmpl;
    } cases[] = {
        {"a template without columns", sheetWith(u"Plan"_s), templateOf({})},
        {"a name of 300 characters", sheetWith(QString(300, u'W')), builtin_templates::resolveTemplate(u"blank"_s).value()},
        {"a play name of 2000 characters without a space",
         [] {
             // A lambda called on the spot lets a sheet be altered after sheetWith while it is
             // still part of the table.
             CallSheet sheet = sheetWith(u"Plan"_s);
             // Text without a space offers no place to break a line, so it has to be made to fit
             // in some other way; expectInsidePages checks that it ends by the right edge.
             sheet.slotEntries.insert(u"0/0/0"_s, SlotEntry{QString(2000, u'x'), u"run"_s});
             return sheet;
         }(),
         builtin_templates::resolveTemplate(u"blank"_s).value()},
        {"an empty colour key", [] {
             CallSheet sheet = sheetWith(u"Plan"_s);
             sheet.colorKey.clear();
             return sheet;
         }(), builtin_templates::resolveTemplate(u"option_2"_s).value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Layout::Page> pages = Layout::layout(c.sheet, c.tmpl, standardMetrics());
        expectInsidePages(pages);
        pdf_test::ReadBack pdf(build(c.sheet, c.tmpl));
        ASSERT_TRUE(pdf.ok());
        // Compared with the layout of the same input, so an odd sheet may take as many pages as it
        // needs but must not lose one.
        EXPECT_EQ(pdf.pageCount(), pages.size());
    }
}

// Writes the sheets people look at (pdftoppm -r 150) into the render gallery: the first template
// filled with concepts and called marks, two other templates, and the 100-slot script.
TEST_F(CallSheetPdfBuilderTest, WritesTheGallery)
{
    const auto save = [](const QString& name, const QByteArray& bytes) {
        QFile file(render_test::galleryDir() + u"/call_sheet_"_s + name + u".pdf"_s);
        // The lambda returns nothing, so ASSERT is allowed, but it leaves only the lambda: after a
        // failed open the test goes on to the next file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const PdfFont& regular = fonts().robotoRegular();
    const PdfFont& bold = fonts().robotoBold();

    const CallSheetTemplate option1 = builtin_templates::resolveTemplate(u"option_1"_s).value();
    CallSheet filled = sheetWith(QString(), u"Bears"_s, u"3"_s);
    const QStringList plays{u"Power"_s, u"Mesh"_s, u"Stick"_s, u"Bubble screen"_s, u"Four verts"_s, u"Double post"_s,
                            u"Counter trey"_s};
    // Counts slots across all columns, so that plays, concepts, gaps and marks repeat at different
    // intervals and meet in many combinations.
    int n = 0;
    for (int c = 0; c < option1.columns.size(); ++c) {
        const TemplateColumn& column = option1.columns.at(c);
        for (int g = 0; g < column.groups.size(); ++g) {
            // A situation is filled as a single slot, whatever count its group carries.
            const int count = column.type == CallSheetColumnType::situations ? 1 : column.groups.at(g).slotCount;
            for (int s = 0; s < count; ++s, ++n) {
                // Leaves every fifth slot empty. The loop header still advances n, so the pattern
                // moves on.
                if (n % 5 == 4) {
                    continue;
                }
                const ColorConcept& item = defaultColorKey().at(n % 6);
                // At n = 3 the slot gets "Bubble screen" with the unknown concept "gone" and no
                // mark; at n = 5 it gets "Double post" with the sixth concept, marked as called.
                filled.slotEntries.insert(CallSheetKeys::slot(c, g, s),
                                          SlotEntry{plays.at(n % plays.size()), n % 11 == 3 ? u"gone"_s : item.id, n % 4 == 1});
            }
        }
    }
    // Set after the loop, which goes by the template's counts, so slots added by this raise stay
    // blank.
    filled.slotCounts.insert(u"0/0"_s, 4);
    filled.overrides.insert(u"col/1"_s, u"Passing"_s);
    save(u"option_1_filled"_s, CallSheetPdfBuilder::build(fonts(), regular, bold, filled, option1).bytes());
    for (const char* id : {"option_6", "option_8"}) {
        const CallSheetTemplate tmpl = builtin_templates::resolveTemplate(QString::fromUtf8(id)).value();
        save(QString::fromUtf8(id), CallSheetPdfBuilder::build(fonts(), regular, bold, sheetWith(u"Plan"_s, u"Lions"_s), tmpl).bytes());
    }
    CallSheet script = sheetWith(u"Script"_s, QString(), u"Playoffs"_s);
    script.slotCounts.insert(u"3/0"_s, 100);
    // Every third slot is filled, giving 34 plays with empty slots between them.
    for (int s = 0; s < 100; s += 3) {
        script.slotEntries.insert(CallSheetKeys::slot(3, 0, s), SlotEntry{plays.at(s % plays.size()), u"quick"_s});
    }
    save(u"script_100"_s, CallSheetPdfBuilder::build(fonts(), regular, bold, script, option1).bytes());
}

} // namespace
