/*
 * Paints a playbook as a PDF: a cover, contents pages when more than one play is included, then
 * one page per included play. build picks the plays and lays out the contents before painting,
 * because the number of contents pages decides the number of the first play page. The page
 * painters receive a BookPage, a bundle of references to the canvas and to objects that build
 * keeps alive, and start with the header bar, which also paints the white background. Coordinates
 * are points with y growing upwards, so running positions are lowered by subtraction. A missing
 * face or a failed finish ends the build with a PdfBuildError.
 */
#include "pdf_builder.h"

#include <app/models/play_tag.h>
#include <app/render/app_fonts.h>
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/pdf_result.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/utils/player_color_names.h>

#include <QElapsedTimer>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr double kBookPageWidth = 612.0;
constexpr double kBookPageHeight = 792.0;
// The bar reaches exactly to the page top: 712 + 80 = 792. Changing one of these values means
// changing the others with it.
constexpr double kBarBottom = 712.0;
constexpr double kBarHeight = 80.0;
constexpr double kFooterLine = 22.0;
constexpr double kDiagramLeft = 10.0;
constexpr double kDiagramBottom = 332.84;
// The diagram's height follows from its width, 469.6 / 1.275 = about 368.3, so its top lies near
// 701.2, under the bar's edge at 712. Its right edge, 10 + 469.6 = 479.6, stays 10 short of the
// rail.
constexpr double kDiagramWidth = 469.6;
constexpr double kDiagramAspect = 1.275;
constexpr double kRailX = 489.6;
// Shared top edge of the assignments table and the notes box, and the lower end of the rail above
// them, so these parts meet without a gap.
constexpr double kBandTop = 322.0;
constexpr double kTableRight = 489.6;
constexpr double kTableHeaderBottom = 294.0;
constexpr double kQbDivider = 280.8;

QColor bookGrey(double level)
{
    const auto channel = static_cast<float>(level);
    return QColor::fromRgbF(channel, channel, channel);
}

const QColor kChromeGrey = bookGrey(0.635);

// Holds references, so the fonts have to outlive it; build keeps them as locals of its coroutine
// frame, which survive its suspensions.
struct BookFaces {
    const PdfFont& regular;
    const PdfFont& bold;
    const PdfFont& italic;
};

// Made afresh for each page and passed down to the painters. It owns nothing and must not be kept
// beyond the call.
struct BookPage {
    PdfCanvas& canvas;
    const BookFaces& faces;
    const QImage& logo;
    const QString& footerSiteAddress;
};

// Advances are per unit of font size, hence the multiplication. The text is measured as given;
// callers whose text may hold line breaks pass it through PdfFont::oneLine or _truncate first.
double widthOf(const PdfFont& font, double size, QStringView text)
{
    return font.advanceWidth(text) * size;
}

// ---- Header bar and footer --------------------------------------------------------------------

void drawHeaderBarContent(const BookPage& page, int pageNumber, const QString& title, double titleSize,
                          const QColor& color, bool withLogo)
{
    // Must run before anything else on the page: the white fill covers the whole page and would
    // hide what was painted earlier.
    PdfCanvas& canvas = page.canvas;
    canvas.setFillColor(Qt::white);
    canvas.fillRect(QRectF(0.0, 0.0, kBookPageWidth, kBookPageHeight));
    canvas.setFillColor(color);
    canvas.fillRect(QRectF(0.0, kBarBottom, kBookPageWidth, kBarHeight));
    canvas.setFillColor(Qt::white);
    canvas.drawText(page.faces.bold, 14.0, QPointF(10.0, 769.4), QString::number(pageNumber));
    // A logo that failed to load counts as no logo, so the title then gets the full room, from 46
    // to 46 + 556 = 602.
    const bool logo = withLogo && !page.logo.isNull();
    if (logo) {
        canvas.drawImage(page.logo, QRectF(538.0, 720.0, 64.0, 64.0));
    }
    const QString shown = title.isEmpty() ? u"Untitled"_s : title;
    const QString cut = PdfBuilder::_truncate(shown, page.faces.bold, titleSize, logo ? 494.0 : 556.0);
    canvas.setFillColor(Qt::white);
    // Centres the title in the bar, taking 0.9 of the font size as its height: at size 22 the
    // baseline is 712 + (80 - 19.8) / 2 = 742.1.
    canvas.drawText(page.faces.bold, titleSize, QPointF(46.0, kBarBottom + (kBarHeight - 0.9 * titleSize) / 2.0), cut);
}

void drawFooter(const BookPage& page, int pageNumber, const QColor& color)
{
    PdfCanvas& canvas = page.canvas;
    canvas.setStrokeColor(color);
    canvas.setLineWidth(0.8);
    canvas.strokeLine(QPointF(0.0, kFooterLine), QPointF(kBookPageWidth, kFooterLine));
    canvas.setFillColor(Qt::black);
    if (!page.footerSiteAddress.isEmpty()) {
        canvas.drawText(page.faces.regular, 8.5, QPointF(10.0, 11.5), page.footerSiteAddress);
    }
    const QString number = u"PG. "_s + QString::number(pageNumber);
    // Right-aligned at 602, which mirrors the left inset of 10 on a page 612 wide, so the number's
    // width is needed to find its start.
    canvas.drawText(page.faces.regular, 8.5, QPointF(602.0 - widthOf(page.faces.regular, 8.5, number), 11.5), number);
}

void drawCentred(PdfCanvas& canvas, const PdfFont& font, double size, double baseline, const QString& text)
{
    // 306 is half the page width; the text starts half of its one-line width to the left of it.
    canvas.drawText(font, size, QPointF(306.0 - widthOf(font, size, PdfFont::oneLine(text)) / 2.0, baseline), text);
}

// ---- Cover and contents -----------------------------------------------------------------------

void buildCoverPage(const BookPage& page, const QString& name, qsizetype playCount, const QDate& generatedOn)
{
    // The cover is page 1 by definition; build numbers the contents from 2 on that basis.
    drawHeaderBarContent(page, 1, u"GRIDWRIGHT"_s, 14.0, kChromeGrey, true);
    PdfCanvas& canvas = page.canvas;
    canvas.setFillColor(Qt::black);
    drawCentred(canvas, page.faces.bold, 32.0, 383.0, name);
    canvas.setFillColor(kChromeGrey);
    drawCentred(canvas, page.faces.regular, 12.0, 357.0,
                QString::number(playCount) + (playCount == 1 ? u" play"_s : u" plays"_s));
    canvas.setFillColor(bookGrey(0.6));
    drawCentred(canvas, page.faces.regular, 10.0, 52.0, PdfBuilder::_monthYear(generatedOn));
    drawFooter(page, 1, kChromeGrey);
}

// One page of the contents: its header and footer with the page's number, its folder headings and
// its entries, each entry's page number right-aligned after a dotted leader.
void buildTocPage(const BookPage& page, int pageNumber, const QList<PdfBuilder::ContentsLine>& lines,
                  const QList<PlayGroup>& folders, const QList<const Play*>& included, int firstPlayPage)
{
    drawHeaderBarContent(page, pageNumber, u"Table of Contents"_s, 20.0, kChromeGrey, false);
    PdfCanvas& canvas = page.canvas;
    const PdfFont& regular = page.faces.regular;
    const PdfFont& bold = page.faces.bold;
    for (const PdfBuilder::ContentsLine& line : lines) {
        // The meaning of y depends on the kind of line: for a folder it is the top of the heading,
        // whose baseline lies 15.5 lower, while for a play it is the baseline itself.
        // _contentsPages stores it accordingly, so both places must change together.
        const double y = line.y;
        // Folder lines carry -1 as their play, so they have to be finished here before the code
        // below uses that index.
        if (line.kind == PdfBuilder::ContentsLine::Kind::folder) {
            const QString name = folders.at(line.folder).name.toUpper();
            canvas.setFillColor(kChromeGrey);
            canvas.drawText(bold, 11.5, QPointF(24.0, y - 15.5),
                            PdfBuilder::_truncate(line.continued ? name + u" (CONTINUED)"_s : name, bold, 11.5, 564.0));
            canvas.setStrokeColor(bookGrey(0.878));
            canvas.setLineWidth(0.6);
            canvas.strokeLine(QPointF(24.0, y - 20.5), QPointF(588.0, y - 20.5));
            continue;
        }
        // line.play is an index into the included plays, and build paints them in that same order,
        // so the sum is the real page: with the first play on page 3, index 4 is on page 7.
        const QString number = QString::number(firstPlayPage + line.play);
        const double numberLeft = 582.0 - widthOf(regular, 11.0, number);
        // The 38 is the name's left edge at 30 plus a gap of at least 8 before the number.
        const QString name = PdfBuilder::_truncate(included.at(line.play)->name, bold, 11.0, numberLeft - 38.0);
        canvas.setFillColor(Qt::black);
        canvas.drawText(bold, 11.0, QPointF(30.0, y), name);
        const double nameEnd = 30.0 + widthOf(bold, 11.0, name);
        // The leader keeps 4 from the name and 6 from the number. A name that uses all its room
        // ends 8 before the number, which leaves less than those 10, and the leader is left out.
        if (numberLeft - 6.0 > nameEnd + 4.0) {
            canvas.setStrokeColor(bookGrey(0.878));
            canvas.setLineWidth(0.5);
            canvas.setLineDash({2.0, 3.0}, 0.0);
            canvas.strokeLine(QPointF(nameEnd + 4.0, y + 3.85), QPointF(numberLeft - 6.0, y + 3.85));
            // The dash pattern is canvas state; without this reset the rule under the next heading
            // and the footer line would be dashed too.
            canvas.setSolidLine();
        }
        canvas.setFillColor(bookGrey(0.5));
        canvas.drawText(regular, 11.0, QPointF(numberLeft, y), number);
    }
    drawFooter(page, pageNumber, kChromeGrey);
}

// ---- Play page --------------------------------------------------------------------------------

void drawNotesRail(const BookPage& page, const Play& play, const QColor& header)
{
    PdfCanvas& canvas = page.canvas;
    canvas.setStrokeColor(bookGrey(0.898));
    canvas.setLineWidth(0.5);
    canvas.strokeLine(QPointF(kRailX, kBandTop), QPointF(kRailX, kBarBottom));
    const PlayNotes& notes = play.notes;
    // Pairs each heading with a pointer to its note, so the notes are not copied; the pointers are
    // valid as long as the play is.
    const std::array<std::pair<QString, const QString*>, 5> sections{{
        {u"Concept / Family"_s, &notes.conceptFamily},
        {u"Formation"_s, &notes.formation},
        {u"Shift / Motion"_s, &notes.shiftMotion},
        {u"Run Scheme / Pass Pro"_s, &notes.runSchemeProtection},
        {u"Progression"_s, &notes.progression},
    }};
    // Each section takes 11.5 + 15 + 12 = 38.5 whether or not it has a note, so a heading sits at
    // the same height on each play page. Five sections end at 698 - 192.5 = 505.5, well above the
    // limits tested in the loop; those matter once sections are added or the steps grow.
    double y = 698.0;
    for (const auto& [label, note] : sections) {
        if (y < 334.0) {
            continue;
        }
        y -= 11.5;
        canvas.setFillColor(header);
        canvas.drawText(page.faces.bold, 9.5, QPointF(503.6, y), label.toUpper());
        y -= 15.0;
        if (y < kBandTop) {
            continue;
        }
        if (!note->isEmpty()) {
            canvas.setFillColor(Qt::black);
            // The note is cut to one line that ends at 503.6 + 94.4 = 598 at the latest.
            canvas.drawText(page.faces.italic, 11.0, QPointF(503.6, y), PdfBuilder::_truncate(*note, page.faces.italic, 11.0, 94.4));
        }
        y -= 12.0;
    }
}

void drawAssignmentsTable(const BookPage& page, const Play& play, bool isTackle, const PdfBuilder::PageColors& colors)
{
    const QStringList positions = PdfBuilder::_orderedPositions(play, isTackle);
    // Without positions not even the table's header or frame is painted.
    if (positions.isEmpty()) {
        return;
    }
    PdfCanvas& canvas = page.canvas;
    canvas.setFillColor(colors.light);
    canvas.fillRect(QRectF(0.0, kTableHeaderBottom, kTableRight, kBandTop - kTableHeaderBottom));
    canvas.setFillColor(colors.header);
    canvas.drawText(page.faces.bold, 11.0, QPointF(10.0, 303.05), u"Position"_s);
    canvas.drawText(page.faces.bold, 11.0, QPointF(82.0, 303.05), u"Assignment"_s);
    canvas.setStrokeColor(colors.header);
    canvas.setLineWidth(0.4);
    canvas.strokeLine(QPointF(72.0, kTableHeaderBottom), QPointF(72.0, kBandTop));
    canvas.setLineWidth(0.8);
    canvas.strokeLine(QPointF(0.0, kTableHeaderBottom), QPointF(kTableRight, kTableHeaderBottom));

    // Puts QB first whatever the order of positions, so that the tall row is at the top; the
    // remaining positions keep their order.
    QStringList rows;
    if (positions.contains(u"QB"_s)) {
        rows.append(u"QB"_s);
    }
    for (const QString& position : positions) {
        if (position != u"QB"_s) {
            rows.append(position);
        }
    }
    double top = kTableHeaderBottom;
    int drawn = 0;
    for (const QString& key : rows) {
        const bool qb = key == u"QB"_s;
        // The QB row is twice as high and is split by a second divider. With 272 between header
        // and footer line, a QB row and ten others fit: 294 - 44 - 220 = 30.
        const double height = qb ? 44.0 : 22.0;
        const double bottom = top - height;
        // A row that would cross the footer line ends the table, and the rows after it are not
        // painted. In a table with QB a twelfth row would end at 30 - 22 = 8, below 22.
        if (bottom < kFooterLine) {
            break;
        }
        canvas.setFillColor(drawn % 2 == 0 ? QColor(Qt::white) : bookGrey(0.961));
        canvas.fillRect(QRectF(0.0, bottom, kTableRight, height));
        canvas.setFillColor(colors.header);
        // 36 is the middle of the position column, 72 wide. The baseline treats the text as 9.9
        // high, which puts it 6.05 above the bottom of a normal row and 17.05 above that of the QB
        // row.
        canvas.drawText(page.faces.bold, 11.0,
                        QPointF(36.0 - widthOf(page.faces.bold, 11.0, PdfFont::oneLine(key)) / 2.0, bottom + (height - 9.9) / 2.0), key);
        canvas.setStrokeColor(bookGrey(0.898));
        canvas.setLineWidth(0.3);
        canvas.strokeLine(QPointF(72.0, bottom), QPointF(72.0, top));
        // The position key doubles as the lookup key of its note, so the strings from
        // _orderedPositions must match those under which the notes are stored.
        const QString assignment = play.notes.positionNotes.value(key);
        if (!assignment.isEmpty()) {
            canvas.setFillColor(Qt::black);
            // The text stops 10 before the next vertical line: 82 + 188.8 = 270.8 for the QB
            // divider at 280.8, and 82 + 397.6 = 479.6 for the table's edge at 489.6.
            canvas.drawText(page.faces.regular, 10.0, QPointF(82.0, bottom + (height - 9.0) / 2.0),
                            PdfBuilder::_truncate(assignment, page.faces.regular, 10.0, qb ? 188.8 : 397.6));
        }
        if (qb) {
            canvas.strokeLine(QPointF(kQbDivider, bottom), QPointF(kQbDivider, top));
        }
        canvas.strokeLine(QPointF(0.0, bottom), QPointF(kTableRight, bottom));
        top = bottom;
        ++drawn;
    }
    // The frame comes last because the row fills would cover its inner half, and because its
    // height is known only now: top is the bottom of the last painted row.
    canvas.setStrokeColor(Qt::black);
    canvas.setLineWidth(0.6);
    canvas.strokeRect(QRectF(0.0, top, kTableRight, kBandTop - top));
}

void drawNotesBox(const BookPage& page, const Play& play, const QColor& header)
{
    PdfCanvas& canvas = page.canvas;
    canvas.setStrokeColor(Qt::black);
    canvas.setLineWidth(1.0);
    canvas.strokeRect(QRectF(kRailX, kFooterLine, kBookPageWidth - kRailX, kBandTop - kFooterLine));
    canvas.setFillColor(header);
    canvas.drawText(page.faces.bold, 11.0, QPointF(499.6, 302.1), u"Notes \u2013"_s);
    if (play.notes.generalNotes.isEmpty()) {
        return;
    }
    QList<PdfCanvas::PlacedText> lines;
    double baseline = 287.1;
    // Baselines run from 287.1 down in steps of 13 and stop before 32, which gives room for 20
    // lines, the last at 40.1. Further lines are not painted.
    for (const QString& line : PdfBuilder::_noteLines(play.notes.generalNotes, page.faces.regular)) {
        if (baseline < 32.0) {
            break;
        }
        lines.append({QPointF(499.6, baseline), line});
        baseline -= 13.0;
    }
    canvas.setFillColor(Qt::black);
    canvas.drawTexts(page.faces.regular, 10.0, lines);
}

void buildPlayPage(const BookPage& page, const Play& play, int pageNumber, bool isTackle)
{
    // The colours of the play's first tag are used for the bar, headings, table and footer alike,
    // so they are worked out once for the page.
    const PdfBuilder::PageColors colors = PdfBuilder::_tagColors(play);
    drawHeaderBarContent(page, pageNumber, play.name, 22.0, colors.header, true);
    PlaybookPdfService::drawDiagram(page.canvas, play, page.faces.bold, page.faces.regular,
                                    QRectF(kDiagramLeft, kDiagramBottom, kDiagramWidth, kDiagramWidth / kDiagramAspect));
    drawNotesRail(page, play, colors.header);
    drawAssignmentsTable(page, play, isTackle, colors);
    drawNotesBox(page, play, colors.header);
    drawFooter(page, pageNumber, colors.header);
}

// Returns a reference into the caller's optional, which must stay alive while it is used; build
// copies the font at once. Both an unset and a null face raise the error, before the document is
// created.
const PdfFont& requireFace(const std::optional<PdfFont>& face, const QString& name)
{
    if (!face || face->isNull()) {
        throw PdfBuildError(u"Font not found: "_s + name);
    }
    return *face;
}

} // namespace

PdfBuilder::Faces PdfBuilder::Faces::fromSystem(const PdfFonts& fonts)
{
    Faces faces;
    // If Roboto is not loaded the faces are left as constructed and nothing is reported here; a
    // face that is missing comes to light in requireFace.
    if (AppFonts::robotoLoaded()) {
        faces.regular = fonts.robotoRegular();
        faces.bold = fonts.robotoBold();
        faces.italic = fonts.robotoItalic();
    }
    return faces;
}

// The arguments are taken by value because the coroutine can suspend between pages: references to
// a caller's temporaries could dangle by then, whereas copies live in the coroutine's frame.
QCoro::Task<QByteArray> PdfBuilder::build(Faces faces, Book book, Options options)
{
    const std::function<void(const QString&)> log = options.log ? options.log : [](const QString&) {};
    const PdfFont regular = requireFace(faces.regular, u"Roboto-Regular"_s);
    const PdfFont bold = requireFace(faces.bold, u"Roboto-Bold"_s);
    const PdfFont italic = requireFace(faces.italic, u"Roboto-Italic"_s);
    const BookFaces bookFaces{regular, bold, italic};

    // The plays the selected folders list are included; the folders are found by id and by the
    // plays they list at once, for the contents (see _contentsPages).
    QHash<QString, qsizetype> folderById;
    // Maps a play to the index of the first selected folder listing it, in book order. A play
    // listed by selected folders 1 and 3 maps to 1; a play found in unselected folders alone has
    // no entry and is left out of the book.
    QHash<QString, qsizetype> firstSelectedFolderOf;
    for (qsizetype f = 0; f < book.folders.size(); ++f) {
        const PlayGroup& folder = book.folders.at(f);
        // When two folders share an id, the first one keeps it.
        if (!folderById.contains(folder.id)) {
            folderById.insert(folder.id, f);
        }
        if (book.selectedFolderIds.contains(folder.id)) {
            for (const QString& id : folder.playIds) {
                if (!firstSelectedFolderOf.contains(id)) {
                    firstSelectedFolderOf.insert(id, f);
                }
            }
        }
    }
    // Play pages follow the order of book.plays, not that of the folders, so page numbers in the
    // contents rise within a folder but may jump back at the next. The pointers refer into
    // book.plays, which must not be changed from here on.
    QList<const Play*> included;
    for (const Play& play : book.plays) {
        if (firstSelectedFolderOf.contains(play.id)) {
            included.append(&play);
        }
    }

    const QImage logo = _loadLogo(log);
    PdfDocument document(book.name);
    const qsizetype n = included.size();
    // A book with one play gets no contents, which puts the play on page 2; with one contents page
    // the plays start on page 3. An empty selection gives just the cover.
    const QList<QList<ContentsLine>> contents =
        n > 1 ? _contentsPages(book.folders, folderById, firstSelectedFolderOf, included) : QList<QList<ContentsLine>>();
    const int firstPlayPage = 2 + static_cast<int>(contents.size());
    const QString footer = options.footerSiteAddress;
    QElapsedTimer slice;
    slice.start();
    const auto page = [&](PdfCanvas& canvas) { return BookPage{canvas, bookFaces, logo, footer}; };
    buildCoverPage(page(document.newPage()), book.name, n, options.generatedOn);
    for (qsizetype i = 0; i < contents.size(); ++i) {
        buildTocPage(page(document.newPage()), 2 + static_cast<int>(i), contents.at(i), book.folders, included,
                     firstPlayPage);
    }
    for (qsizetype j = 0; j < n; ++j) {
        // The clock has been running since before the cover and is read only between play pages,
        // so a slice can overrun by the time of one page, and the cover and contents are painted
        // without a pause.
        if (slice.elapsed() >= options.sliceMs) {
            // The window paints and takes input between slices of pages.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Restarted after the wait, so that time spent by the rest of the program does not
            // count against the next slice.
            slice.restart();
        }
        buildPlayPage(page(document.newPage()), *included.at(j), firstPlayPage + static_cast<int>(j), book.isTackle);
    }
    const PdfResult result = document.finish();
    if (!result.ok()) {
        throw PdfBuildError(result.error());
    }
    QByteArray bytes = result.bytes();
    co_return bytes;
}

// Works in two passes: it first gives each included play a single home folder, then walks the
// folders in order, lowering y from kContentsTop and opening a new page when the next line would
// fall below kContentsBottom. Folders without entries get no heading.
QList<QList<PdfBuilder::ContentsLine>> PdfBuilder::_contentsPages(const QList<PlayGroup>& folders,
                                                                  const QHash<QString, qsizetype>& folderById,
                                                                  const QHash<QString, qsizetype>& firstSelectedFolderOf,
                                                                  const QList<const Play*>& included)
{
    // The folder each play is listed under.
    QList<QList<qsizetype>> entries(folders.size());
    for (qsizetype i = 0; i < included.size(); ++i) {
        const Play& play = *included.at(i);
        // The play's own group wins if such a folder exists, even one that is not selected;
        // otherwise the first selected folder listing the play is its home. A play of group B that
        // was included through selected folder A therefore appears under B.
        qsizetype home = play.groupId ? folderById.value(*play.groupId, -1) : -1;
        if (home < 0) {
            home = firstSelectedFolderOf.value(play.id, -1);
        }
        if (home >= 0) {
            entries[home].append(i);
        }
    }

    constexpr double kHeadingHeight = 24.5;
    constexpr double kEntryHeight = 20.0;
    constexpr double kFolderGap = 16.0;
    QList<QList<ContentsLine>> pages;
    double y = kContentsTop;
    const auto startPage = [&] {
        pages.append(QList<ContentsLine>());
        y = kContentsTop;
    };
    // Opens the first page up front, since the code below relies on pages.last() existing.
    startPage();
    for (qsizetype f = 0; f < folders.size(); ++f) {
        if (entries.at(f).isEmpty()) {
            continue;
        }
        // A heading stands only with at least its first entry under it.
        if (y - kHeadingHeight - kEntryHeight < kContentsBottom && !pages.last().isEmpty()) {
            // An empty page is exempt from the test, because a new one would offer no more room
            // and would leave a blank page behind.
            startPage();
        }
        // Stored before y is lowered, as a heading is placed by its top; entries are stored after
        // lowering, as they are placed by their baseline. From a heading at 700 the first entry is
        // at 700 - 24.5 - 20 = 655.5.
        pages.last().append(ContentsLine{ContentsLine::Kind::folder, f, -1, false, y});
        y -= kHeadingHeight;
        for (const qsizetype play : entries.at(f)) {
            // For the first entry the test above has already made room, so a break here normally
            // falls between two entries, and the folder's heading is repeated as continued.
            if (y - kEntryHeight < kContentsBottom) {
                startPage();
                pages.last().append(ContentsLine{ContentsLine::Kind::folder, f, -1, true, y});
                y -= kHeadingHeight;
            }
            y -= kEntryHeight;
            pages.last().append(ContentsLine{ContentsLine::Kind::play, f, play, false, y});
        }
        // The gap may take y below the bottom limit; the test before the next heading then starts
        // a new page.
        y -= kFolderGap;
    }
    return pages;
}

// Returns the text on one line, cut with an ellipsis if it is wider than maxWidth. Lengths are
// tried from the longest down, so the first candidate that fits keeps the most text.
QString PdfBuilder::_truncate(QStringView text, const PdfFont& font, double size, double maxWidth)
{
    const QString line = PdfFont::oneLine(text);
    if (widthOf(font, size, line) <= maxWidth) {
        return line;
    }
    for (qsizetype length = line.size() - 1; length >= 0; --length) {
        // Cutting right after a high surrogate would leave half a character, so that length is
        // skipped.
        if (length > 0 && line.at(length - 1).isHighSurrogate()) {
            continue;
        }
        const QString candidate = line.left(length) + u'\u2026';
        if (widthOf(font, size, candidate) <= maxWidth) {
            return candidate;
        }
    }
    // Reached when not even the ellipsis fits; callers then draw an empty text.
    return QString();
}

QStringList PdfBuilder::_orderedPositions(const Play& play, bool isTackle)
{
    QList<const Player*> offense;
    for (const Player& player : play.players) {
        // Both flags are tested, so a player marked as offense and defender at once gets no row.
        if (player.isOffense && !player.isDefender) {
            offense.append(&player);
        }
    }
    QStringList result;
    // Tackle play: unlabelled players are skipped, known labels come in the fixed order and the
    // others follow as they first appear. Labels C, TE, QB give QB, C, TE.
    if (isTackle) {
        QStringList labels;
        for (const Player* player : offense) {
            if (!player->label.isEmpty() && !labels.contains(player->label)) {
                labels.append(player->label);
            }
        }
        static const std::array<QString, 11> kTackleOrder{u"QB"_s, u"RB"_s, u"X"_s,  u"Y"_s,  u"Z"_s, u"H"_s,
                                                          u"LT"_s, u"LG"_s, u"C"_s, u"RG"_s, u"RT"_s};
        for (const QString& key : kTackleOrder) {
            if (labels.contains(key)) {
                result.append(key);
            }
        }
        for (const QString& label : labels) {
            if (!result.contains(label)) {
                result.append(label);
            }
        }
        return result;
    }
    const bool hasQb = std::any_of(offense.cbegin(), offense.cend(), [](const Player* p) { return p->label == u"QB"_s; });
    if (hasQb) {
        result.append(u"QB"_s);
    }
    for (const Player* player : offense) {
        if (player->label == u"QB"_s) {
            continue;
        }
        // Outside tackle play an unlabelled player is listed by the name of his colour. Keys are
        // unique, so two unlabelled players of the same colour share one row and one note.
        const QString key = player->label.isEmpty() ? colorName(player->color) : player->label;
        if (!result.contains(key)) {
            result.append(key);
        }
    }
    return result;
}

QStringList PdfBuilder::_noteLines(const QString& notes, const PdfFont& regular)
{
    // The two-character break stands first in the pattern; otherwise \r\n would match as two
    // breaks and add an empty line.
    static const QRegularExpression kLineBreak(u"\r\n|\r|\n"_s);
    QStringList lines;
    for (const QString& paragraph : notes.split(kLineBreak)) {
        QString line;
        // Tells "no word yet" from an empty first word, which a leading space produces. Testing
        // line for emptiness instead would lose that space; repeated spaces survive in the same
        // way.
        bool started = false;
        for (const QString& word : paragraph.split(u' ')) {
            if (!started) {
                line = word;
                started = true;
            } else if (widthOf(regular, 10.0, QString(line + u' ' + word)) <= kNotesWidth) {
                line += u' ' + word;
            } else {
                // The finished line is stored and the word opens the next one. Words are never
                // split, so one wider than kNotesWidth stays whole. The size 10 measured above
                // must match the size drawNotesBox paints with.
                lines.append(line);
                line = word;
            }
        }
        // Stores the rest of the paragraph; an empty paragraph gives an empty line, which keeps
        // blank lines in the notes.
        lines.append(line);
    }
    return lines;
}

PdfBuilder::PageColors PdfBuilder::_tagColors(const Play& play)
{
    if (play.tags.isEmpty()) {
        return {kChromeGrey, bookGrey(0.878)};
    }
    QColor header = displayColor(play.tags.first().color);
    // Drops any transparency of the tag colour, so the bar is painted solid.
    header.setAlpha(255);
    return {header, _lighten(header)};
}

QColor PdfBuilder::_lighten(const QColor& color)
{
    // Moves a channel 70 % of the way to white: 0.2 becomes 0.2 + 0.8 x 0.7 = 0.76, and 1 stays 1.
    const auto toWhite = [](float c) { return c + (1.0f - c) * 0.7f; };
    return QColor::fromRgbF(toWhite(color.redF()), toWhite(color.greenF()), toWhite(color.blueF()));
}

QString PdfBuilder::_monthYear(const QDate& date)
{
    // The month is named in English whatever the system's locale, in line with the fixed English
    // texts of the book.
    return QLocale(QLocale::English).monthName(date.month(), QLocale::LongFormat) + u' ' + QString::number(date.year());
}

QImage PdfBuilder::_loadLogo(const std::function<void(const QString&)>& log)
{
    QSvgRenderer renderer(QString::fromLatin1(kLogoAsset));
    if (!renderer.isValid()) {
        if (log) {
            log(QString::fromUtf8(kLogoFailedLine));
        }
        // A missing logo does not stop the build: the null image makes the header bar leave it
        // out.
        return QImage();
    }
    QImage logo(kLogoPixels, kLogoPixels, QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels, so the image is cleared before the logo is drawn over
    // it.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    renderer.render(&painter);
    // Ends painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return logo;
}
