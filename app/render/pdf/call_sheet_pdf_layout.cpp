/*
 * Places a call sheet's title, colour legend, column blocks and page numbers as boxes and texts on
 * pages, with y growing downwards. Measuring and placing share the same code: the Placer's methods
 * return a height and append to a page only when given one, so both passes must take the same
 * path. Columns are cut into blocks by weight, then by measured height, and gathered into rows.
 * Each row carries a closure that places it once the flow has chosen its page and top. Those
 * closures refer to the Placer, so they must run before layout() returns. Footers come last
 * because they need the page count.
 */
#include "call_sheet_pdf_layout.h"

#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_keys.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/render/pdf/pdf_font.h>

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Layout = CallSheetPdfLayout;
using Face = CallSheetPdfLayout::Face;

const QColor kSheetBorderGrey(0xBD, 0xBD, 0xBD);
const QColor kSheetStripGrey(0xE0, 0xE0, 0xE0);
const QColor kSheetSubtitleGrey(0x61, 0x61, 0x61);
const QColor kSheetFooterGrey(0x75, 0x75, 0x75);
const QColor kSheetUncalledGrey(0x9E, 0x9E, 0x9E);

// The area inside the margins. The body ends one footer line above kTextBottom.
constexpr double kTextLeft = Layout::kMargin;
constexpr double kTextTop = Layout::kMargin;
constexpr double kTextWidth = Layout::kPageWidth - 2 * Layout::kMargin;
constexpr double kTextBottom = Layout::kPageHeight - Layout::kMargin;
constexpr double kBlockPadding = 4.0;
constexpr double kBlockInnerWidth = Layout::kBlockWidth - 2 * kBlockPadding;
constexpr double kScriptNumberWidth = 12.0;
constexpr double kCalledBoxSize = 8.0;

// Measures and wraps texts in the two faces.
class TextMeasure {
public:
    explicit TextMeasure(const Layout::Metrics& metrics) : m_metrics(metrics) {}

    const Layout::FaceMetrics& face(Face face) const { return face == Face::bold ? m_metrics.bold : m_metrics.regular; }
    // Ascent and descent are fractions of the font size, both counted as positive distances from
    // the baseline: 0.75 and 0.25 at size 8 give a line of 8.
    double lineHeight(Face f, double size) const { return (face(f).ascent + face(f).descent) * size; }
    double width(Face f, double size, QStringView text) const
    {
        // Without a measuring function the width is 0, so wrap() leaves a text on one line unless
        // the room is negative.
        return face(f).advanceWidth ? face(f).advanceWidth(text) * size : 0.0;
    }

    // The text in lines no wider than maxWidth: broken at spaces, a word wider than the room at any
    // character (at least one character a line). An empty text is one empty line.
    QStringList wrap(Face f, double size, const QString& text, double maxWidth) const
    {
        const QString flat = PdfFont::oneLine(text);
        if (width(f, size, flat) <= maxWidth) {
            return {flat};
        }
        QStringList lines;
        QString line;
        // With room for five equally wide characters, "go abcdefg" becomes "go", "abcde" and "fg";
        // a following word may still join "fg" if it fits.
        const QStringList words = flat.split(u' ');
        for (const QString& word : words) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (width(f, size, joined) <= maxWidth) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) {
                lines.append(line);
                line.clear();
            }
            // The word alone, cut wherever it overflows.
            for (const QChar character : word) {
                const QString longer = line + character;
                // The check for an empty line lets a first character through even when it is wider
                // than the room, so the loop moves on without adding blank lines.
                if (!line.isEmpty() && width(f, size, longer) > maxWidth) {
                    lines.append(line);
                    line = QString(character);
                } else {
                    line = longer;
                }
            }
        }
        // The last line is still open when the words run out.
        lines.append(line);
        return lines;
    }

private:
    // Only a reference, so the metrics must outlive this object; layout() keeps them as its
    // parameter for the whole run.
    const Layout::Metrics& m_metrics;
};

// What a block, a group or a slot needs while it is measured or placed; `page` is null while
// only measuring.
struct Placer {
    const CallSheet& sheet;
    const CallSheetTemplate& sheetTemplate;
    const TextMeasure& measure;

    // Places the lines from `top` down, from `left` (or ending at `right` when right-aligned);
    // answers their height.
    double lines(Layout::Page* page, const QStringList& texts, Face face, double size, const QColor& color, double left,
                 double top, bool struck = false) const
    {
        // The height depends only on the number of lines, so it is the same with and without a
        // page.
        const double lineHeight = measure.lineHeight(face, size);
        if (page) {
            // Text is positioned by its baseline, which lies one ascent below the top of its line.
            double baseline = top + measure.face(face).ascent * size;
            for (const QString& text : texts) {
                // The measured width travels with the text because the painter needs it as the
                // length of the strike-through.
                page->texts.append({QPointF(left, baseline), text, face, size, color, struck, measure.width(face, size, text)});
                baseline += lineHeight;
            }
        }
        return lineHeight * double(texts.size());
    }

    // One slot box `width` wide at (left, top); answers its height.
    double slot(Layout::Page* page, int c, int g, int s, bool hasCalledColumn, double left, double top, double width) const
    {
        // A slot without an entry is drawn like an empty one.
        const auto found = sheet.slotEntries.constFind(CallSheetKeys::slot(c, g, s));
        const SlotEntry* entry = found != sheet.slotEntries.cend() ? &found.value() : nullptr;
        const bool filled = entry && !entry->isEmpty();
        // The concept can be missing although the slot is filled; the play name is then set in
        // black inside a grey border.
        const std::optional<ColorConcept> item = filled ? sheet.conceptById(entry->conceptId) : std::nullopt;
        // The called box plus a gap of 3, so the text starts 11 further right.
        const double boxLead = hasCalledColumn ? kCalledBoxSize + 3.0 : 0.0;
        // The 6 is 3 of padding on either side. An empty slot wraps to one empty line and so keeps
        // the height of a line.
        const QStringList texts = measure.wrap(Face::regular, 8.0, filled ? entry->playName : QString(), width - 6.0 - boxLead);
        const double textHeight = measure.lineHeight(Face::regular, 8.0) * double(texts.size());
        const double contentHeight = std::max(hasCalledColumn ? kCalledBoxSize : 0.0, textHeight);
        const double height = std::max(13.0, contentHeight + 4.0);
        if (!page) {
            return height;
        }
        Layout::Box box{QRectF(left, top, width, height), std::nullopt, std::nullopt, 0.0, 2.0};
        if (item) {
            box.fill = item->color();
        } else {
            box.border = kSheetBorderGrey;
            box.borderWidth = 1.0;
        }
        page->boxes.append(box);
        // The box and the text are centred separately in the height left between the paddings: in
        // a slot 22 high this is 18, so the box of 8 starts 2 + 5 = 7 below the top.
        const double inner = height - 4.0;
        if (hasCalledColumn) {
            // Read from the entry itself, not from `filled`, so an entry without a play can show a
            // marked box too. Its text has no width, and the painter then draws no strike.
            const bool called = entry && entry->called;
            const QRectF square(left + 3.0, top + 2.0 + (inner - kCalledBoxSize) / 2, kCalledBoxSize, kCalledBoxSize);
            // Appended after the slot's own box so that it is painted on top of it. A box that is
            // not called has no fill and lets the slot's colour show through.
            page->boxes.append({square, called ? std::optional<QColor>(Qt::white) : std::nullopt,
                                called ? QColor(Qt::white) : kSheetUncalledGrey, 0.7, 1.0});
            if (called) {
                page->boxes.append({QRectF(square.center() - QPointF(2, 2), QSizeF(4, 4)), QColor(Qt::black)});
            }
        }
        lines(page, texts, Face::regular, 8.0, item ? QColor(Qt::white) : QColor(Qt::black), left + 3.0 + boxLead,
              top + 2.0 + (inner - textHeight) / 2, entry && entry->called);
        return height;
    }

    // One part of a group at (left, top) in the block's inner width; answers its height.
    double groupPart(Layout::Page* page, int c, const TemplateColumn& column, const Layout::GroupPart& part, double left,
                     double top) const
    {
        const TemplateGroup& group = column.groups.at(part.group);
        double y = top;
        // Situation groups take their label from the template and stack their slots without a gap;
        // in the other column types the sheet supplies the label and 2 pt follow a slot.
        if (column.type == CallSheetColumnType::situations) {
            y += lines(page, measure.wrap(Face::bold, 7.5, group.label, kBlockInnerWidth), Face::bold, 7.5, Qt::black,
                       left, y);
            y += 1.0;
            for (int s = part.firstSlot; s < part.endSlot; ++s) {
                y += slot(page, c, part.group, s, column.hasCalledColumn, left, y, kBlockInnerWidth);
            }
            // The space below the group belongs to its height, so block() can add up the parts
            // without gaps of its own.
            return y + 4.0 - top;
        }
        const QString label = sheet.groupLabel(c, part.group, group);
        y += lines(page, measure.wrap(Face::bold, 8.0, label, kBlockInnerWidth), Face::bold, 8.0, Qt::black, left, y);
        y += 2.0;
        const bool numbered = column.type == CallSheetColumnType::script;
        const double numberHeight = measure.lineHeight(Face::bold, 8.0);
        // 12 wide, or wider when the group's last number needs it ("100.").
        const QString lastNumber = QString::number(sheet.groupSlotCount(c, part.group, group)) + u'.';
        const double numberWidth = std::max(kScriptNumberWidth, measure.width(Face::bold, 8.0, lastNumber) + 2.0);
        for (int s = part.firstSlot; s < part.endSlot; ++s) {
            if (!numbered) {
                y += slot(page, c, part.group, s, column.hasCalledColumn, left, y, kBlockInnerWidth) + 2.0;
                continue;
            }
            const double slotLeft = left + numberWidth;
            const double slotWidth = kBlockInnerWidth - numberWidth;
            // Measured first, because slot and number are both centred in the taller of the two:
            // beside a slot 22 high, a number 9 high starts 6.5 below the row's top.
            const double slotHeight = slot(nullptr, c, part.group, s, column.hasCalledColumn, slotLeft, y, slotWidth);
            const double rowHeight = std::max(slotHeight, numberHeight);
            if (page) {
                slot(page, c, part.group, s, column.hasCalledColumn, slotLeft, y + (rowHeight - slotHeight) / 2, slotWidth);
                // Slots count from 0 and the print from 1. The index runs through the whole group,
                // so a continued part goes on with the next number.
                lines(page, {QString::number(s + 1) + u'.'}, Face::bold, 8.0, Qt::black, left,
                      y + (rowHeight - numberHeight) / 2);
            }
            y += rowHeight + 2.0;
        }
        // The last slot has already added its 2, so 7 pt separate it from what follows.
        return y + 5.0 - top;
    }

    // A block at (left, top); answers its height.
    double block(Layout::Page* page, const Layout::ColumnBlock& block, double left, double top) const
    {
        const TemplateColumn& column = sheetTemplate.columns.at(block.column);
        // Remembers where this block's boxes begin, since the frame's height is known only after
        // the contents are placed.
        const qsizetype frameAt = page ? page->boxes.size() : 0;
        const QStringList titleLines = measure.wrap(Face::bold, 10.0, block.title, Layout::kBlockWidth - 10.0);
        // Titles have 3 above and below and 5 on either side; a wrapped title makes the strip
        // taller and pushes the contents down.
        const double stripHeight = 6.0 + lines(page, titleLines, Face::bold, 10.0, Qt::black, left + 5.0, top + 3.0);
        double y = top + stripHeight + kBlockPadding;
        for (const Layout::GroupPart& part : block.parts) {
            y += groupPart(page, block.column, column, part, left + kBlockPadding, y);
        }
        const double height = y + kBlockPadding - top;
        if (page) {
            // The strip and the frame go under the block's contents.
            page->boxes.insert(frameAt, {QRectF(left, top, Layout::kBlockWidth, height), std::nullopt, kSheetBorderGrey, 1.0, 4.0});
            // Inserted at the same index as the frame, so it ends up before it: strip, frame,
            // contents. The grey fill thus cannot cover the border.
            page->boxes.insert(frameAt, {QRectF(left, top, Layout::kBlockWidth, stripHeight), kSheetStripGrey, std::nullopt,
                                         0.0, 4.0, Layout::Corners::top});
        }
        return height;
    }
};

// A situation group has the single slot 0; the count of other groups comes from the sheet.
int slotCountOf(const CallSheet& sheet, int c, const TemplateColumn& column, int g)
{
    return column.type == CallSheetColumnType::situations ? 1 : sheet.groupSlotCount(c, g, column.groups.at(g));
}

// The block cut into pieces no taller than `maxHeight`, between slots.
QList<Layout::ColumnBlock> splitBlock(const Placer& placer, const Layout::ColumnBlock& block, const QString& contTitle,
                                      double maxHeight)
{
    // Heights do not depend on the position, so measuring at (0, 0) is enough.
    if (placer.block(nullptr, block, 0, 0) <= maxHeight) {
        return {block};
    }
    // Grows a piece slot by slot and measures it again with its title and labels, closing it
    // before the slot that would make it too tall.
    QList<Layout::ColumnBlock> pieces;
    Layout::ColumnBlock current{block.column, block.title, {}};
    for (const Layout::GroupPart& part : block.parts) {
        for (int s = part.firstSlot; s < part.endSlot; ++s) {
            Layout::ColumnBlock candidate = current;
            // The next slot of the same group extends the last part; a new group opens its own
            // part and so gets its label.
            if (!candidate.parts.isEmpty() && candidate.parts.last().group == part.group) {
                candidate.parts.last().endSlot = s + 1;
            } else {
                candidate.parts.append({part.group, s, s + 1});
            }
            // A piece must hold at least one slot before it can be closed. A slot too tall on its
            // own therefore still gets a piece, which may exceed maxHeight.
            if (!current.parts.isEmpty() && placer.block(nullptr, candidate, 0, 0) > maxHeight) {
                pieces.append(current);
                // The cut group opens the new piece, and its label is printed again. Ten slots cut
                // after six become the parts 0 to 6 and 6 to 10, ends excluded, and in a script
                // the second starts with "7.".
                current = Layout::ColumnBlock{block.column, contTitle, {{part.group, s, s + 1}}};
            } else {
                current = std::move(candidate);
            }
        }
    }
    pieces.append(current);
    return pieces;
}

// A row of the body's flow: its height, the space above it, and how it places itself.
struct FlowRow {
    double spaceBefore = 0.0;
    double height = 0.0;
    std::function<void(Layout::Page& page, double top)> place;
};

// Packs the colour key into rows from left to right, in the key's order. An empty key gives no
// rows.
QList<FlowRow> legendRows(const CallSheet& sheet, const TextMeasure& measure, const Placer& placer)
{
    struct Item {
        QColor color;
        QStringList label;
        double width;
        double height;
    };
    QList<FlowRow> rows;
    QList<Item> row;
    double rowWidth = 0.0;
    const auto closeRow = [&] {
        if (row.isEmpty()) {
            return;
        }
        double height = 0.0;
        for (const Item& item : row) {
            height = std::max(height, item.height);
        }
        // The items are copied because `row` is cleared for the next row, while the placer is held
        // by reference. Rows after the first get 4 pt above them.
        rows.append({rows.isEmpty() ? 0.0 : 4.0, height, [items = row, &placer](Layout::Page& page, double top) {
                         double x = kTextLeft;
                         for (const Item& item : items) {
                             // Swatch and label are centred on the item's own height, not on the
                             // row's; items in a row share their top edge.
                             page.boxes.append({QRectF(x, top + (item.height - 9.0) / 2, 9.0, 9.0), item.color,
                                                std::nullopt, 0.0, 2.0});
                             const double labelHeight = placer.measure.lineHeight(Face::regular, 8.0) * double(item.label.size());
                             placer.lines(&page, item.label, Face::regular, 8.0, Qt::black, x + 12.0,
                                          top + (item.height - labelHeight) / 2);
                             x += item.width + 10.0;
                         }
                     }});
        row.clear();
        rowWidth = 0.0;
    };
    for (const ColorConcept& item : sheet.colorKey) {
        // The 12 is the swatch of 9 and a gap of 3. A label wraps only when it is too wide for a
        // whole row.
        const QStringList label = measure.wrap(Face::regular, 8.0, item.label, kTextWidth - 12.0);
        double labelWidth = 0.0;
        for (const QString& line : label) {
            labelWidth = std::max(labelWidth, measure.width(Face::regular, 8.0, line));
        }
        const double width = 12.0 + labelWidth;
        const double height = std::max(9.0, measure.lineHeight(Face::regular, 8.0) * double(label.size()));
        // Items are 10 apart: widths of 50 and 40 use 100 of the row. The first item of a row is
        // taken without this test.
        if (!row.isEmpty() && rowWidth + 10.0 + width > kTextWidth) {
            closeRow();
        }
        rowWidth += (row.isEmpty() ? 0.0 : 10.0) + width;
        row.append({item.color(), label, width, height});
    }
    // The last row is still open here; with nothing collected this does nothing.
    closeRow();
    return rows;
}

} // namespace

CallSheetPdfLayout::FaceMetrics CallSheetPdfLayout::FaceMetrics::of(const PdfFont& font)
{
    // The function holds its own copy of the font, so the metrics do not depend on the argument's
    // lifetime.
    return {font.ascent(), font.descent(), [font](QStringView text) { return font.advanceWidth(text); }};
}

// Joins only the parts that have text. With neither an opponent nor a week the result is empty,
// and layout() then gives the title the full width.
QString CallSheetPdfLayout::subtitle(const CallSheet& sheet)
{
    QStringList parts;
    const QString opponent = sheet.opponent.trimmed();
    if (!opponent.isEmpty()) {
        parts.append(u"vs "_s + opponent);
    }
    const QString week = sheet.printedWeekText();
    if (!week.isEmpty()) {
        parts.append(week);
    }
    return parts.join(u"   |   "_s);
}

// Gathers whole groups into blocks up to kMaxBlockWeight, an estimate in lines that needs no font
// metrics; splitBlock() later checks real heights. A group weighs its slots plus one for the
// label. With a limit of 30, three groups of 12 slots weigh 13 each: two make 26, and the third
// would make 39 and opens a continued block.
QList<CallSheetPdfLayout::ColumnBlock> CallSheetPdfLayout::columnBlocks(const CallSheet& sheet, int column,
                                                                        const TemplateColumn& templateColumn)
{
    const QString title = sheet.columnTitle(column, templateColumn);
    QList<ColumnBlock> blocks;
    ColumnBlock current{column, title, {}};
    int weight = 0;
    for (int g = 0; g < templateColumn.groups.size(); ++g) {
        const int count = slotCountOf(sheet, column, templateColumn, g);
        const int groupWeight = templateColumn.type == CallSheetColumnType::situations ? 2 : count + 1;
        // A group heavier than the limit gets a block to itself instead of being cut here.
        if (!current.parts.isEmpty() && weight + groupWeight > kMaxBlockWeight) {
            blocks.append(current);
            current = ColumnBlock{column, title + u" (cont.)"_s, {}};
            weight = 0;
        }
        current.parts.append({g, 0, count});
        weight += groupWeight;
    }
    // Also reached without groups, so such a column still yields a block with its title.
    blocks.append(current);
    return blocks;
}

QList<CallSheetPdfLayout::Page> CallSheetPdfLayout::layout(const CallSheet& sheet, const CallSheetTemplate& sheetTemplate,
                                                           const Metrics& metrics)
{
    const TextMeasure measure(metrics);
    const Placer placer{sheet, sheetTemplate, measure};
    const double footerHeight = measure.lineHeight(Face::regular, 8.0);
    const double bodyBottom = kTextBottom - footerHeight;

    // Starts with one page, so a sheet without columns still gets its title and a footer.
    QList<Page> pages(1);

    // The title block, on the first page only.
    const QString sub = subtitle(sheet);
    double subWidth = 0.0;
    QStringList subLines;
    if (!sub.isEmpty()) {
        // The subtitle takes at most half the width and wraps beyond that; the title wraps in what
        // is left.
        subWidth = std::min(measure.width(Face::regular, 11.0, sub), kTextWidth / 2);
        subLines = measure.wrap(Face::regular, 11.0, sub, subWidth);
    }
    const QStringList titleLines = measure.wrap(Face::bold, 18.0, sheet.title(), kTextWidth - subWidth);
    const double titleHeight = measure.lineHeight(Face::bold, 18.0) * double(titleLines.size());
    const double subHeight = measure.lineHeight(Face::regular, 11.0) * double(subLines.size());
    const double rowHeight = std::max(titleHeight, subHeight);
    // Title and subtitle are aligned at their bottom edges: the shorter one is moved down by the
    // difference in height.
    placer.lines(&pages[0], titleLines, Face::bold, 18.0, Qt::black, kTextLeft, kTextTop + rowHeight - titleHeight);
    placer.lines(&pages[0], subLines, Face::regular, 11.0, kSheetSubtitleGrey, kTextLeft + kTextWidth - subWidth,
                 kTextTop + rowHeight - subHeight);
    const double firstBodyTop = kTextTop + rowHeight + 6.0;

    // The body's rows: the legend, then the column blocks four to a row.
    QList<FlowRow> rows = legendRows(sheet, measure, placer);
    QList<ColumnBlock> blocks;
    // The body height of a page without the title block. A block of that height does not fit on
    // the first page and moves to the next one whole.
    const double maxBlockHeight = bodyBottom - kTextTop;
    for (int c = 0; c < sheetTemplate.columns.size(); ++c) {
        const TemplateColumn& column = sheetTemplate.columns.at(c);
        const QString contTitle = sheet.columnTitle(c, column) + u" (cont.)"_s;
        for (const ColumnBlock& block : columnBlocks(sheet, c, column)) {
            blocks.append(splitBlock(placer, block, contTitle, maxBlockHeight));
        }
    }
    // n blocks need n widths but only n − 1 gaps, so one gap is added to the room: 430 wide with
    // blocks of 100 and gaps of 10 gives 440 / 110 = 4.
    const int perRow = int((kTextWidth + kBlockSpacing) / (kBlockWidth + kBlockSpacing));
    for (qsizetype first = 0; first < blocks.size(); first += perRow) {
        // Blocks of different columns can share a row, and the last row may be shorter. The
        // tallest block sets the row's height.
        const QList<ColumnBlock> rowBlocks = blocks.mid(first, perRow);
        double height = 0.0;
        for (const ColumnBlock& block : rowBlocks) {
            height = std::max(height, placer.block(nullptr, block, 0, 0));
        }
        // The blocks are copied into the closure, which runs only in the flow below.
        rows.append({kBlockSpacing, height, [rowBlocks, &placer](Page& page, double top) {
                         double x = kTextLeft;
                         for (const ColumnBlock& block : rowBlocks) {
                             const double blockHeight = placer.block(&page, block, x, top);
                             // Records the block's own height, which may be less than the row's.
                             page.blocks.append({block, QRectF(x, top, kBlockWidth, blockHeight)});
                             x += kBlockWidth + kBlockSpacing;
                         }
                     }});
    }
    // An empty legend still leaves the space above the first blocks; without blocks the space
    // under the legend holds nothing and is left out.

    // The flow.
    double y = firstBodyTop;
    bool pageEmpty = true;
    for (const FlowRow& row : rows) {
        double gap = pageEmpty && pages.size() > 1 ? 0.0 : row.spaceBefore;
        // A row is moved whole. With the body ending at 560, a row of 60 after a gap of 8 at y =
        // 500 would reach 568 and so starts the next page. If the first row does not fit under the
        // title, the first page keeps only the title.
        if (y + gap + row.height > bodyBottom && (!pageEmpty || pages.size() == 1)) {
            pages.append(Page());
            y = kTextTop;
            // The space above a row is dropped at the top of a new page.
            gap = 0.0;
        }
        row.place(pages.last(), y + gap);
        y += gap + row.height;
        pageEmpty = false;
    }

    // The footers, now that the count is known.
    const double footerBaseline = kTextBottom - measure.face(Face::regular).descent * 8.0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString footer = u"Page "_s + QString::number(i + 1) + u" of "_s + QString::number(pages.size());
        // Needed to end the footer at the right margin, since texts are placed by their left end.
        const double width = measure.width(Face::regular, 8.0, footer);
        pages[i].texts.append({QPointF(kTextLeft + kTextWidth - width, footerBaseline), footer, Face::regular, 8.0,
                               kSheetFooterGrey, false, width});
    }
    return pages;
}
