/*
 * Builds whole playbooks as PDF bytes and reads them back to check page counts, text, colours and
 * fonts. bookPlay and folder make the input, the fixture's build runs the PdfBuilder task with a
 * fixed date and site address, and the pdf_test helpers open the result. A book runs cover,
 * contents, then one page per play, so page indexes count from 0 while printed numbers count from
 * 1: with one contents page the first play is at index 2 and prints as page 3. Other tests call
 * the static helpers for positions, notes, titles and the logo directly, without a book.
 */
#include <app/render/pdf/pdf_builder.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/utils/player_color_names.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using testing_support::failureOf;
using testing_support::runTask;

// The label doubles as the id, so players without a label share an empty id. Despite the name, the
// two flags also let a test make a defender, or a player who is marked as both. The colour needs
// its alpha byte (0xFF......), because fromRgba keeps it.
Player offensive(const QString& label, QRgb color = 0xFF000000, bool isOffense = true, bool isDefender = false)
{
    return Player{.id = label, .position = {0.5, 0.6}, .color = QColor::fromRgba(color), .label = label,
                  .isOffense = isOffense, .isDefender = isDefender};
}

// The last argument is the id of the play's own folder, not its name. It is set apart from the
// list of ids a folder holds, so a play can name one folder while another one lists it.
Play bookPlay(const QString& id, const QString& name, const QString& folder)
{
    Play play(id, LocalDateTime::fromLocal(QDate(2025, 3, 1), QTime(9, 0)));
    play.name = name;
    play.groupId = folder;
    play.players = {offensive(u"QB"_s, 0xFFFFFFFF), offensive(u"X"_s, 0xFF2196F3)};
    return play;
}

// Takes the ids as given: they need not belong to a play, and the plays' own groupId is left
// alone. The tests use this to make unknown ids, shared plays and folders that disagree with their
// plays.
PlayGroup folder(const QString& id, const QString& name, const QStringList& playIds)
{
    PlayGroup group;
    group.id = id;
    group.name = name;
    group.playIds = playIds;
    return group;
}

class PdfBuilderTest : public pdf_test::FontsSuite {
protected:
    // Returns a new value at each call, so a test can empty one face of its copy without touching
    // the next book.
    PdfBuilder::Faces faces() const { return PdfBuilder::Faces::fromSystem(fonts()); }

    QByteArray build(const PdfBuilder::Book& book)
    {
        // The date is fixed because the cover prints its month; with today's date the check for
        // March 2025 would depend on when the test runs. A run that yields no value becomes an
        // empty byte array, which leaves the failing to the caller's own checks.
        PdfBuilder::Options options;
        options.generatedOn = QDate(2025, 3, 15);
        options.footerSiteAddress = u"gridwright.test"_s;
        // A book of 200 plays takes a while in the checking build.
        return runTask(PdfBuilder::build(faces(), book, options), 120000).value_or(QByteArray());
    }
};

TEST_F(PdfBuilderTest, PagesAndCoverCountsFollowTheTickedFolders)
{
    const QList<Play> plays{bookPlay(u"p1"_s, u"Slant"_s, u"f1"_s), bookPlay(u"p2"_s, u"Post"_s, u"f2"_s),
                            bookPlay(u"p3"_s, u"Wheel"_s, u"f2"_s)};
    const QList<PlayGroup> folders{folder(u"f1"_s, u"Red Zone"_s, {u"p1"_s, u"p2"_s}),
                                   folder(u"f2"_s, u"Openers"_s, {u"p2"_s, u"p3"_s}),
                                   folder(u"f3"_s, u"Formations only"_s, {u"missing"_s})};
    // Pages are the cover, one contents page and the plays. Folder f1 lists p1 and p2, though p2
    // names f2 as its own folder, so it gives 1 + 1 + 2 = 4. Ticking f2 as well adds only p3,
    // since p2 is already in: 5. With no play to print, the contents page goes too and the cover
    // stands alone.
    const struct {
        const char* what;
        QStringList ticked;
        int pages;
        QString count;
    } cases[] = {
        {"one play: cover and its page", {u"f1"_s}, 4, u"2 plays"_s},
        {"shared play printed once", {u"f1"_s, u"f2"_s}, 5, u"3 plays"_s},
        {"folder without plays", {u"f3"_s}, 1, u"0 plays"_s},
        {"nothing ticked", {}, 1, u"0 plays"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = build({folders, false, u"Eagles"_s, plays, c.ticked});
        pdf_test::ReadBack pdf(bytes);
        ASSERT_TRUE(pdf.ok());
        EXPECT_EQ(pdf.pageCount(), c.pages);
        EXPECT_TRUE(pdf.text(0).contains(c.count)) << pdf.text(0).toStdString();
        EXPECT_TRUE(pdf.text(0).contains(u"March 2025"_s));
        EXPECT_TRUE(pdf.text(0).contains(u"Eagles"_s));
    }
    // A book of one play has no contents page either, so the play follows the cover at index 1 and
    // prints as page 2. The folder still lists p2, which is not among the plays here and is passed
    // over.
    pdf_test::ReadBack single(build({folders, false, u"One"_s, {plays.at(0)}, {u"f1"_s}}));
    EXPECT_EQ(single.pageCount(), 2);
    EXPECT_TRUE(single.text(0).contains(u"1 play"_s));
    EXPECT_TRUE(single.text(1).contains(u"Slant"_s));
    EXPECT_TRUE(single.text(1).contains(u"PG. 2"_s));
}

TEST_F(PdfBuilderTest, PlayPagesFollowThePlayListAndTheContentsListThem)
{
    // The plays and the folders are in opposite orders on purpose. The contents must follow the
    // folders, with Red Zone before Openers, while the pages must follow the play list, with Slant
    // before Post; in any other arrangement one order could pass for the other.
    const QList<Play> plays{bookPlay(u"p1"_s, u"Slant"_s, u"f2"_s), bookPlay(u"p2"_s, u"Post"_s, u"f1"_s)};
    const QList<PlayGroup> folders{folder(u"f1"_s, u"Red Zone"_s, {u"p2"_s}), folder(u"f2"_s, u"Openers"_s, {u"p1"_s})};
    pdf_test::ReadBack pdf(build({folders, false, u"Eagles"_s, plays, {u"f1"_s, u"f2"_s}}));
    ASSERT_EQ(pdf.pageCount(), 4);
    const QString contents = pdf.text(1);
    EXPECT_TRUE(contents.contains(u"Table of Contents"_s));
    EXPECT_LT(contents.indexOf(u"RED ZONE"_s), contents.indexOf(u"OPENERS"_s));
    EXPECT_TRUE(pdf.text(2).contains(u"Slant"_s));
    EXPECT_TRUE(pdf.text(3).contains(u"Post"_s));
    EXPECT_TRUE(pdf.text(3).contains(u"gridwright.test"_s));
}

// Every play of the book is listed once in the contents with the number of the page it is printed
// on, the contents running on to as many pages as they need, and no entry comes near the footer.
// Read back as a reader sees it: pdftotext's layout, the ink of each entry, qpdf's check.
TEST_F(PdfBuilderTest, TheContentsListEveryPlayWithItsPageAndKeepClearOfTheFooter)
{
    const struct {
        int plays;
        int perFolder;
        int contentsPages;
    } cases[] = {{30, 10, 2}, {300, 25, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plays << " plays");
        QList<Play> plays;
        QList<PlayGroup> folders;
        for (int i = 0; i < c.plays; ++i) {
            const QString folderId = u"f%1"_s.arg(i / c.perFolder);
            if (i % c.perFolder == 0) {
                // The folder has to exist before its first play is added, because the id is
                // appended to the last folder in the list. With 10 plays per folder, plays 0, 10
                // and 20 each open a new one.
                folders.append(folder(folderId, u"Folder %1"_s.arg(i / c.perFolder), {}));
            }
            // Numbers are padded to three digits so that no name is the start of another: a search
            // for \"Play 001\" cannot hit \"Play 010\", and the patterns below can ask for exactly
            // three digits.
            plays.append(bookPlay(u"p%1"_s.arg(i), u"Play %1"_s.arg(i + 1, 3, 10, QLatin1Char('0')), folderId));
            folders.last().playIds.append(plays.last().id);
        }
        // Two plays the folder lists whose own folder was taken from them, and one whose own folder
        // is another (unticked) folder: all three are printed, so all three are listed.
        plays[3].groupId.reset();
        plays[c.plays - 1].groupId.reset();
        plays[5].groupId = u"spare"_s;
        // This folder lists no plays and is left out of the ticked ids. Its heading must still
        // appear in the contents, because play 5 names it as its own folder and is printed through
        // the list of folder 0.
        folders.append(folder(u"spare"_s, u"Spare"_s, {}));
        QStringList ticked;
        for (const PlayGroup& group : folders) {
            if (group.id != u"spare"_s) {
                ticked.append(group.id);
            }
        }
        const QByteArray bytes = build({folders, false, u"Eagles"_s, plays, ticked});
        // Written before the checks, so that a book which fails them can still be opened and
        // looked at.
        QFile gallery(render_test::galleryDir() + u"/playbook_contents_%1.pdf"_s.arg(c.plays));
        ASSERT_TRUE(gallery.open(QIODevice::WriteOnly));
        gallery.write(bytes);
        gallery.close();
        ASSERT_TRUE(pdf_test::qpdfChecks(bytes));
        const QStringList pages = pdf_test::layoutText(bytes);
        // For the two cases this is 1 + 2 + 30 = 33 and 1 + 11 + 300 = 312 pages. A play dropped
        // or printed twice would shift the sum.
        ASSERT_EQ(pages.size(), 1 + c.contentsPages + c.plays);

        // Each play's page, from the play pages themselves.
        QHash<QString, int> printedOn;
        // Starts at the first page after the contents, index 3 in the case of 30 plays, which is
        // printed page 4. The contents pages are left out because they hold the same names.
        static const QRegularExpression playName(u"Play \\d{3}"_s);
        for (int page = 1 + c.contentsPages; page < pages.size(); ++page) {
            const QString name = playName.match(pages.at(page)).captured();
            ASSERT_FALSE(name.isEmpty()) << "page " << page + 1;
            printedOn.insert(name, page + 1);
        }
        // Two pages with the same name would share one key in the hash, so a full count proves
        // that the names are all different.
        ASSERT_EQ(printedOn.size(), c.plays);

        // Each entry: the play's name, then its page number at the end of the line.
        static const QRegularExpression entry(u"^\\s*(Play \\d{3})\\s+(\\d+)\\s*$"_s,
                                              QRegularExpression::MultilineOption);
        QHash<QString, int> listed;
        pdf_test::ReadBack pdf(bytes);
        for (int page = 1; page <= c.contentsPages; ++page) {
            SCOPED_TRACE(testing::Message() << "contents page " << page + 1);
            EXPECT_TRUE(pages.at(page).contains(u"Table of Contents"_s));
            EXPECT_TRUE(pages.at(page).contains(u"PG. %1"_s.arg(page + 1)));
            int entries = 0;
            for (auto it = entry.globalMatch(pages.at(page)); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                // Checked before the insert, which would silently replace an earlier entry and
                // hide the duplicate from the comparison at the end.
                EXPECT_FALSE(listed.contains(match.captured(1))) << match.captured(1).toStdString() << " twice";
                listed.insert(match.captured(1), match.captured(2).toInt());
                // The ink of the entry (from the page's top) stays 10 points or more above the
                // footer's line, 22 points from the bottom.
                const QRectF ink = pdf.textBounds(page, match.captured(1));
                ASSERT_FALSE(ink.isEmpty()) << match.captured(1).toStdString();
                EXPECT_LE(ink.bottom(), 792.0 - 22.0 - 10.0) << match.captured(1).toStdString();
                ++entries;
            }
            EXPECT_GT(entries, 0);
        }
        // Compares names and page numbers in both directions: a play missing from the contents, an
        // entry without a page and a wrong number all make the two hashes differ.
        EXPECT_EQ(listed, printedOn);
        EXPECT_TRUE(pages.at(1).contains(u"FOLDER 0"_s));
        EXPECT_TRUE(pages.at(c.contentsPages).contains(u"SPARE"_s));
        // A folder whose entries run on to the next page is named again there.
        EXPECT_TRUE(pages.at(2).contains(u"(CONTINUED)"_s)) << pages.at(2).toStdString();
    }
}

TEST_F(PdfBuilderTest, ABlueTagColoursTheHeaderBarAndTheTableHeader)
{
    Play play = bookPlay(u"p1"_s, u"Blue"_s, u"f1"_s);
    play.tags = {PlayTag{u"Pass"_s, TagColor::blue}};
    Play other = bookPlay(u"p2"_s, u"Plain"_s, u"f1"_s);
    pdf_test::ReadBack pdf(build({{folder(u"f1"_s, u"F"_s, {u"p1"_s, u"p2"_s})}, false, u"B"_s, {play, other}, {u"f1"_s}}));
    ASSERT_EQ(pdf.pageCount(), 4);
    // Compares red, green and blue with a tolerance of 2 per channel and ignores alpha.
    const auto near = [](QRgb actual, QRgb expected) {
        return std::abs(qRed(actual) - qRed(expected)) <= 2 && std::abs(qGreen(actual) - qGreen(expected)) <= 2
            && std::abs(qBlue(actual) - qBlue(expected)) <= 2;
    };
    const QImage blue = pdf.render(2);
    // Bar at (300, 790); table header at (300, 296).
    EXPECT_TRUE(near(pdf_test::pixelAt(blue, 300, 790), qRgb(0x21, 0x96, 0xF3)));
    // The table header is the tag colour moved 70 % of the way to white, channel by channel: red
    // goes from 33 to 33 + 222 x 0.7 = 188.4, rounded to 188.
    const int light[3] = {static_cast<int>(std::lround(0x21 + (255 - 0x21) * 0.7)),
                          static_cast<int>(std::lround(0x96 + (255 - 0x96) * 0.7)),
                          static_cast<int>(std::lround(0xF3 + (255 - 0xF3) * 0.7))};
    EXPECT_TRUE(near(pdf_test::pixelAt(blue, 300, 296), qRgb(light[0], light[1], light[2])));
    const QImage plain = pdf.render(3);
    EXPECT_TRUE(near(pdf_test::pixelAt(plain, 300, 790), qRgb(162, 162, 162)));
    // Without a tag the two greys are fixed separately. The 70 % mix of 162 would be 227, which is
    // outside the tolerance around 224.
    EXPECT_TRUE(near(pdf_test::pixelAt(plain, 300, 296), qRgb(224, 224, 224)));
}

// Covers the order of the position rows and who gets one. In the flag case the two unlabelled red
// players share one row, named after the colour. In the tackle case the unlabelled player gets no
// row at all. The last case shows that isDefender decides: Z is left out although it is marked as
// offense too.
TEST(PdfBuilderPositions, OrderOfFlagAndTackleLabels)
{
    const QRgb red = 0xFFF44336;
    const QRgb blue = 0xFF2196F3;
    const struct {
        const char* what;
        bool tackle;
        QList<Player> players;
        QStringList expected;
    } cases[] = {
        {"flag: QB first, colour names for unlabelled players, one row per colour",
         false,
         {offensive(u"X"_s), offensive(u""_s, red), offensive(u"QB"_s), offensive(u""_s, blue), offensive(u""_s, red)},
         {u"QB"_s, u"X"_s, colorName(QColor::fromRgba(red)), colorName(QColor::fromRgba(blue))}},
        {"tackle: the line-up order first, then the others",
         true,
         {offensive(u"RT"_s), offensive(u"QB"_s), offensive(u"WR"_s), offensive(u"C"_s), offensive(u""_s)},
         {u"QB"_s, u"C"_s, u"RT"_s, u"WR"_s}},
        {"defenders are not listed",
         false,
         {offensive(u"M"_s, 0xFF000000, false, true), offensive(u"Z"_s, 0xFF000000, true, true)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Play play;
        play.players = c.players;
        EXPECT_EQ(PdfBuilder::_orderedPositions(play, c.tackle), c.expected);
    }
}

TEST_F(PdfBuilderTest, NotesWrapAtTheBoxWidthAndLineBreaksEndLines)
{
    const PdfFont& regular = fonts().robotoRegular();
    const QStringList lines = PdfBuilder::_noteLines(u"Read the flat defender then hit the slant over the middle\nHot: fade"_s, regular);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.last(), u"Hot: fade"_s);
    // Stops before the last line, which was compared above. advanceWidth is for a font size of 1,
    // so the factor 10 gives the width at the size of the notes.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines.at(i).toStdString());
        EXPECT_LE(regular.advanceWidth(lines.at(i)) * 10.0, PdfBuilder::kNotesWidth);
        // The next line's first word would not have fitted (except after the line break).
        if (i + 2 < lines.size()) {
            // Proves that the wrap is greedy: a line may end only where one more word and its
            // space would pass the box width. Without this, one word per line would pass the test
            // too.
            const QString next = lines.at(i) + u' ' + lines.at(i + 1).section(u' ', 0, 0);
            EXPECT_GT(regular.advanceWidth(next) * 10.0, PdfBuilder::kNotesWidth);
        }
    }
    // A word of 60 letters is neither cut nor dropped: it takes a line to itself, and the words
    // around it move to their own lines.
    const QString longWord(60, u'W');
    EXPECT_EQ(PdfBuilder::_noteLines(u"a "_s + longWord + u" b"_s, regular), (QStringList{u"a"_s, longWord, u"b"_s}));
}

TEST_F(PdfBuilderTest, TruncateCutsWithOneEllipsis)
{
    const PdfFont& bold = fonts().robotoBold();
    EXPECT_EQ(PdfBuilder::_truncate(u"Slant"_s, bold, 22.0, 556.0), u"Slant"_s);
    const QString cut = PdfBuilder::_truncate(QString(200, u'M'), bold, 22.0, 556.0);
    EXPECT_TRUE(cut.endsWith(u'\u2026'));
    EXPECT_LE(bold.advanceWidth(cut) * 22.0, 556.0);
    // Puts one more M before the ellipsis and expects it not to fit, so the cut must be the
    // longest possible and not merely short enough. The ellipsis is a single character, so
    // removing one from the end leaves the bare letters.
    EXPECT_GT(bold.advanceWidth(QString(cut.left(cut.size() - 1) + u"M\u2026"_s)) * 22.0, 556.0);
    // When not even the ellipsis fits, the result is empty, so a caller gets no text that runs
    // over.
    EXPECT_EQ(PdfBuilder::_truncate(u"Slant"_s, bold, 22.0, 1.0), QString());
}

// One book gathers a position of NaN and infinity, names of 300 letters, a note word of 3000
// letters and an id without a play, and must still come out complete. A missing font face is the
// one input here that has to end in an error.
TEST_F(PdfBuilderTest, BadInputGivesABookOrAClearError)
{
    Play broken = bookPlay(u"p1"_s, QString(300, u'N'), u"f1"_s);
    broken.players.first().position = QPointF(std::nan(""), std::numeric_limits<double>::infinity());
    broken.notes.generalNotes = QString(3000, u'x') + u" end"_s;
    QList<Play> many{broken};
    QStringList ids{u"p1"_s, u"gone"_s};
    for (int i = 2; i <= 200; ++i) {
        many.append(bookPlay(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), u"f1"_s));
        ids.append(u"p%1"_s.arg(i));
    }
    pdf_test::ReadBack pdf(build({{folder(u"f1"_s, u"All"_s, ids)}, false, QString(300, u'B'), many, {u"f1"_s}}));
    ASSERT_TRUE(pdf.ok());
    // The cover, seven pages of contents (31 entries under a heading on each) and the plays.
    EXPECT_EQ(pdf.pageCount(), 1 + 7 + 200);
    EXPECT_TRUE(pdf.text(0).contains(u"200 plays"_s));

    PdfBuilder::Faces noBold = faces();
    noBold.bold.reset();
    // The faces go in as a parameter by value and not as a capture: a coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object and end with it.
    const QString failure = runTask(failureOf([](PdfBuilder::Faces f) -> QCoro::Task<void> {
                                        PdfBuilder::Options options;
                                        co_await PdfBuilder::build(std::move(f), PdfBuilder::Book{}, options);
                                    }(noBold)))
                                .value_or(QString());
    EXPECT_EQ(failure, u"Font not found: Roboto-Bold"_s);
}

// A book of the sample plays, written to the render gallery to be looked at (pdftoppm).
TEST_F(PdfBuilderTest, GalleryBookOfSamplePlays)
{
    Play flag = sample_plays::flagPlay();
    flag.name = u"Trips Right Slant Wheel With A Name Far Too Long For The Header Bar Of Its Page"_s;
    flag.groupId = u"f1"_s;
    flag.tags = {PlayTag{u"Red zone"_s, TagColor::red}};
    flag.notes.conceptFamily = u"Spacing"_s;
    flag.notes.formation = u"Trips Right"_s;
    flag.notes.shiftMotion = u"Z short motion"_s;
    flag.notes.progression = u"Flat, curl, post, checkdown to the center on every down"_s;
    flag.notes.generalNotes = u"Read the flat defender; if he widens, hit the curl.\nHot: fade to the boundary."_s;
    flag.notes.positionNotes = {{u"QB"_s, u"Three-step drop, eyes on the flat"_s}, {u"C"_s, u"Snap and release to the flat"_s}};
    Play tackle = sample_plays::tacklePlay();
    tackle.name = u"Power O"_s;
    tackle.groupId = u"f2"_s;
    tackle.notes.runSchemeProtection = u"Gap, pull the backside guard"_s;
    tackle.notes.positionNotes = {{u"RB"_s, u"Follow the puller"_s}};
    // The empty name is deliberate: the last page, index 4 after cover, contents and two plays,
    // has to show a substitute title.
    Play plain = bookPlay(u"p3"_s, QString(), u"f2"_s);
    const QList<PlayGroup> folders{folder(u"f1"_s, u"Red Zone"_s, {flag.id}), folder(u"f2"_s, u"Openers"_s, {tackle.id, u"p3"_s})};
    const QByteArray bytes = build({folders, false, u"Eagles 2025 Playbook"_s, {flag, tackle, plain}, {u"f1"_s, u"f2"_s}});
    pdf_test::ReadBack pdf(bytes);
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf.pageCount(), 5);
    EXPECT_TRUE(pdf.text(4).contains(u"Untitled"_s));
    EXPECT_TRUE(pdf_test::qpdfChecks(bytes));
    // Every font of the book is embedded, the three Roboto faces among them.
    const QStringList fonts = pdf_test::fontTable(bytes).split(u'\n', Qt::SkipEmptyParts).mid(2);
    // The two heading lines of the table were skipped above. Without this check an empty table
    // would let the loop below pass with nothing tested.
    ASSERT_FALSE(fonts.isEmpty());
    // The first yes is the embedding column and is required; the next two columns may say either,
    // and two numbers end the row. Anchoring at the end keeps font names and encodings out of the
    // match.
    static const QRegularExpression embedded(u"\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"_s);
    for (const QString& font : fonts) {
        EXPECT_TRUE(embedded.match(font).hasMatch()) << font.toStdString();
    }
    for (const char* face : {"Roboto-Regular", "Roboto-Bold", "Roboto-Italic"}) {
        EXPECT_TRUE(fonts.join(u'\n').contains(QLatin1StringView(face))) << face;
    }
    QFile file(render_test::galleryDir() + u"/playbook_book.pdf"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PdfBuilderLogo, TheIconRendersAtItsSize)
{
    QStringList lines;
    // The callback collects what the loader reports, so the empty list shows that the icon loaded
    // without a message. The size alone would not tell that.
    const QImage logo = PdfBuilder::_loadLogo([&lines](const QString& line) { lines.append(line); });
    EXPECT_EQ(logo.size(), QSize(256, 256));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(PdfBuilder::_monthYear(QDate(2025, 3, 15)), u"March 2025"_s);
}

} // namespace
