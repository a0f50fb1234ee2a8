/*
 * Checks what the tape list and the sheet of a tape's viewers show for given data. The tests hand
 * tapes, seen times, members and watch totals straight to the notices of the screen's controller
 * or of the sheet, then read the labels, buttons and tiles back. The helpers build tapes dated
 * from the present clock and flatten the list into one string per visible row, so a whole list is
 * compared at once. Tapes are sent before seen times, since a tape's NEW mark depends on both.
 * Where a replaced tile must be gone, the event loop is run dry before looking.
 */
#include <app/controllers/film/tapes_controller.h>
#include <app/screens/film/tapes_screen.h>
#include <app/widgets/film/tape_tile.h>
#include <app/widgets/film/tape_viewers_sheet.h>
#include <app/theme/app_theme.h>

#include <tests/support/test_support.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The qint64 type makes days * kDayMs a 64-bit product: 30 days are 2,592,000,000 ms, more than a
// 32-bit int holds.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Counts back from the clock at the moment of the call, so the expected ages such as "3d ago" hold
// on whatever day the tests run.
platform::Timestamp daysAgo(int days)
{
    return platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch() - days * kDayMs);
}

// The number of plays becomes that many cut ids: 4 gives c0 to c3, the ids the viewers' statistics
// refer to. A recorded tape is labelled "Teach tape" in the rows, one made of cuts "Playlist". The
// team is T1, the one the screens are opened for.
FilmTape listedTape(const QString& id, const QString& title, bool published, std::optional<platform::Timestamp> at,
                    int plays, bool recorded = true)
{
    FilmTape tape;
    tape.id = id;
    tape.teamId = u"T1"_s;
    tape.title = title;
    tape.published = published;
    tape.publishedAt = at;
    tape.mode = recorded ? u"recorded"_s : u"cuts"_s;
    for (int i = 0; i < plays; ++i) {
        tape.cutIds.append(u"c%1"_s.arg(i));
    }
    return tape;
}

// "H:<header>", "N:<note>", or "<title> | <subtitle> | dot | viewers | edit" per row.
QStringList shown(TapesScreen& screen)
{
    QStringList out;
    QWidget* rows = screen.findChild<QWidget*>(u"tapes-list"_s);
    // The walk follows the object tree, not positions on the screen, so the order of the lines is
    // the order in which the list holds its children.
    const QList<QWidget*> children = rows->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // isVisibleTo() leaves out a row that is hidden itself or lies on a hidden page of the
        // screen.
        if (!child->isVisibleTo(&screen)) {
            continue;
        }
        if (child->objectName() == u"tapes-header"_s) {
            out.append(u"H:"_s + static_cast<QLabel*>(child)->text());
        } else if (child->objectName() == u"tapes-note"_s) {
            out.append(u"N:"_s + static_cast<QLabel*>(child)->text());
        } else if (auto* tile = qobject_cast<TapeTile*>(child)) {
            QString line = tile->titleText() + u" | "_s + tile->subtitleText();
            const QString id = tile->objectName();
            // findChild() finds hidden widgets too, so the dot and the buttons count as soon as
            // they exist below the tile. A row expected without them must not have them at all.
            line += tile->findChild<QWidget*>(u"unwatched-"_s + id) ? u" | dot"_s : QString();
            line += tile->findChild<QAbstractButton*>(u"tape-viewers-"_s + id) ? u" | viewers"_s : QString();
            line += tile->findChild<QAbstractButton*>(u"tape-edit-"_s + id) ? u" | edit"_s : QString();
            out.append(line);
        }
    }
    return out;
}

// The expected rows fix several rules at once: drafts come first and have no viewers button,
// published tapes run from newest to oldest with undated ones last, and a player gets neither
// headers nor buttons.
TEST(TapesScreenTest, RolesAndTapesGiveTheirHeadersTilesAndButtons)
{
    // The space after the title is deliberate: the row is expected to read "Install", trimmed.
    const FilmTape draft = listedTape(u"d1"_s, u"Install "_s, false, std::nullopt, 1);
    const FilmTape older = listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(3), 0, false);
    const FilmTape newer = listedTape(u"p2"_s, u""_s, true, daysAgo(1), 2);
    const FilmTape undated = listedTape(u"p3"_s, u"Old reel"_s, true, std::nullopt, 5);
    TapesSeen seen;
    // Opened before it was published again, opened after, and opened without a publishing time.
    seen.seen.insert(u"p1"_s, daysAgo(4));
    // Opened now, a day after publishing, so p2 is not NEW. p1 was opened 4 days ago but published
    // 3 days ago, so it is.
    seen.seen.insert(u"p2"_s, platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch()));
    seen.seen.insert(u"p3"_s, daysAgo(9));

    // The tapes go in with older before newer, so the expected order cannot come from merely
    // keeping the input order. Headers appear when there are drafts; with drafts alone the
    // Published header stays and a note stands below it.
    const struct {
        const char* name;
        bool coach;
        QList<FilmTape> tapes;
        QStringList rows;
    } cases[] = {
        {"a coach with drafts", true, {draft, older, newer, undated},
         {u"H:Drafts"_s, u"Install | Teach tape · 1 play | edit"_s, u"H:Published"_s,
          u"Untitled tape | Teach tape · 2 plays · 1d ago | viewers | edit"_s,
          u"Week 1 | Playlist · 0 plays · 3d ago · NEW | dot | viewers | edit"_s,
          u"Old reel | Teach tape · 5 plays | viewers | edit"_s}},
        {"a coach with drafts only", true, {draft},
         {u"H:Drafts"_s, u"Install | Teach tape · 1 play | edit"_s, u"H:Published"_s, u"N:Nothing published yet."_s}},
        {"a coach without drafts", true, {newer}, {u"Untitled tape | Teach tape · 2 plays · 1d ago | viewers | edit"_s}},
        {"a player", false, {older, newer}, {u"Untitled tape | Teach tape · 2 plays · 1d ago"_s,
                                             u"Week 1 | Playlist · 0 plays · 3d ago · NEW | dot"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case, so no tiles or seen times carry over and the loading page
        // can be checked before the first tapes arrive.
        TapesScreen screen(u"T1"_s, c.coach);
        screen.resize(700, 800);
        screen.show();
        EXPECT_EQ(screen.bodyPage(), u"loading"_s);
        // NEW is first computed against no seen times, then against the user's marks.
        screen.controller()->tapesChanged(c.tapes);
        screen.controller()->seenChanged(seen);
        EXPECT_EQ(screen.bodyPage(), u"list"_s);
        EXPECT_EQ(shown(screen), c.rows);
    }
}

// Covers the message page and what a failure does to a list already shown. An empty list is an
// answer, not a wait: it leaves the loading page for a text that depends on whether the user is a
// coach.
TEST(TapesScreenTest, EmptyListsFailuresAndTheSeenStream)
{
    const struct {
        bool coach;
        QString text;
    } empties[] = {{true, u"No tapes yet. Film Room → + → Teach tape."_s},
                   {false, u"No tapes yet. Your coaches will publish film reviews here."_s}};
    for (const auto& c : empties) {
        TapesScreen screen(u"T1"_s, c.coach);
        screen.show();
        screen.controller()->tapesChanged({});
        EXPECT_EQ(screen.bodyPage(), u"message"_s);
        EXPECT_EQ(screen.findChild<QLabel*>(u"tapes-message"_s)->text(), c.text);
    }
    TapesScreen screen(u"T1"_s, false);
    screen.show();
    const FilmTape tape = listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(2), 3);
    screen.controller()->tapesChanged({tape});
    TapesSeen seen;
    // Opened 1 day ago, after publishing 2 days ago, so the row starts without NEW.
    seen.seen.insert(u"p1"_s, daysAgo(1));
    screen.controller()->seenChanged(seen);
    EXPECT_EQ(shown(screen), QStringList{u"Week 1 | Teach tape · 3 plays · 2d ago"_s});
    // Signed out or failing: nothing is seen.
    screen.controller()->seenFailed();
    EXPECT_EQ(shown(screen), QStringList{u"Week 1 | Teach tape · 3 plays · 2d ago · NEW | dot"_s});
    // A failure of the tapes takes the place of the list, even with a row already on show.
    screen.controller()->tapesFailed();
    EXPECT_EQ(screen.bodyPage(), u"message"_s);
    EXPECT_EQ(screen.findChild<QLabel*>(u"tapes-message"_s)->text(), u"Couldn't load tapes."_s);
}

// A change rebuilds only the tiles it touches: a tape whose NEW mark or title changed gets a new
// tile, the others keep theirs, and the order follows the list.
TEST(TapesScreenTest, AChangeRebuildsOnlyTheTilesItTouches)
{
    TapesScreen screen(u"T1"_s, false);
    screen.resize(700, 800);
    screen.show();
    FilmTape first = listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(2), 3);
    const FilmTape second = listedTape(u"p2"_s, u"Week 2"_s, true, daysAgo(1), 2);
    screen.controller()->tapesChanged({first, second});
    // Tiles carry the id of their tape as object name, so the lookup gives whichever tile stands
    // for the tape now.
    const auto tileOf = [&screen](const QString& id) {
        return screen.findChild<TapeTile*>(id, Qt::FindChildrenRecursively);
    };
    // QPointer turns null when its tile is destroyed. That tells a replaced tile from a kept one
    // even if a new tile were to be allocated at the old address.
    QPointer<TapeTile> firstTile = tileOf(u"p1"_s);
    QPointer<TapeTile> secondTile = tileOf(u"p2"_s);
    ASSERT_TRUE(firstTile && secondTile);

    TapesSeen seen;
    seen.seen.insert(u"p2"_s, platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch()));
    screen.controller()->seenChanged(seen);
    // Gives deletions left to the event loop their turn, so that isNull() below speaks of a
    // finished rebuild.
    testing_support::runUntilIdle();
    EXPECT_EQ(tileOf(u"p1"_s), firstTile.data());
    EXPECT_TRUE(secondTile.isNull());
    EXPECT_EQ(shown(screen), (QStringList{u"Week 2 | Teach tape · 2 plays · 1d ago"_s,
                                          u"Week 1 | Teach tape · 3 plays · 2d ago · NEW | dot"_s}));

    // The earlier pointer is null by now; the tile built for the changed NEW mark is the one that
    // must survive the next change.
    secondTile = tileOf(u"p2"_s);
    first.title = u"Week 1 (cut down)"_s;
    // Publishing now moves Week 1 ahead of Week 2, published a day ago. The untouched Week 2 tile
    // has to change its place without being rebuilt.
    first.publishedAt = platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch());
    screen.controller()->tapesChanged({first, second});
    testing_support::runUntilIdle();
    EXPECT_EQ(tileOf(u"p2"_s), secondTile.data());
    EXPECT_TRUE(firstTile.isNull());
    EXPECT_EQ(shown(screen), (QStringList{u"Week 1 (cut down) | Teach tape · 3 plays · just now · NEW | dot"_s,
                                          u"Week 2 | Teach tape · 2 plays · 1d ago"_s}));
}

// The share comes from cuts, not seconds: Ann saw 4 of 4 cuts, so 100% and 0 skipped; Bo saw 1 of
// 4, so 25% and 3 skipped.
TEST(TapeViewersSheetTest, ThreeMembersSortedByTimeWithTheirShareAndSkippedCuts)
{
    const FilmTape tape = listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(2), 4);
    TapeViewersSheet sheet(u"T1"_s, tape, nullptr, nullptr);
    sheet.resize(600, 500);
    sheet.show();
    EXPECT_EQ(sheet.findChild<QLabel*>(u"tape-viewers-title"_s)->text(), u"Who watched · Week 1"_s);
    // Before members and summary arrive the sheet already has a readable line, with a dash in
    // place of the total.
    EXPECT_EQ(sheet.findChild<QLabel*>(u"tape-viewers-summary"_s)->text(), u"0 of 0 watched · — total"_s);

    TeamMember owner;
    // Without a display name the row falls back to the role and the first six characters of the
    // uid: owner123456 reads "Coach owner1".
    owner.uid = u"owner123456"_s;
    owner.role = u"owner"_s;
    TeamMember ann;
    ann.uid = u"ann"_s;
    ann.displayName = u"Ann Lee"_s;
    TeamMember bo;
    bo.uid = u"bo"_s;
    bo.displayName = u"Bo"_s;
    GameWatchSummary summary;
    // 245 seconds are 4m 5s, the sum of Ann's 200 and Bo's 45.
    summary.totalSeconds = 245;
    ViewerWatchStats annStats;
    annStats.uid = u"ann"_s;
    annStats.secondsWatched = 200;
    // Ann's last viewing is older than Bo's, yet she must come first: the order goes by time
    // watched, not by how recent it is.
    annStats.lastWatchedAt = daysAgo(2);
    annStats.cutsSeenIds = {u"c0"_s, u"c1"_s, u"c2"_s, u"c3"_s};
    ViewerWatchStats boStats;
    boStats.uid = u"bo"_s;
    boStats.secondsWatched = 45;
    boStats.lastWatchedAt = daysAgo(1);
    boStats.cutsSeenIds = {u"c1"_s};
    summary.viewers.insert(u"ann"_s, annStats);
    summary.viewers.insert(u"bo"_s, boStats);
    sheet.membersChanged({owner, ann, bo});
    sheet.summaryChanged(summary);

    EXPECT_EQ(sheet.findChild<QLabel*>(u"tape-viewers-summary"_s)->text(), u"2 of 3 watched · 4m 5s total"_s);
    QStringList lines;
    // Rows are looked up by uid, so these lines check the texts alone; the order is checked
    // through entries() below. The owner has no statistics and hence no ring.
    for (const char* uid : {"ann", "bo", "owner123456"}) {
        QWidget* row = sheet.findChild<QWidget*>(u"tape-viewer-"_s + QString::fromLatin1(uid));
        ASSERT_NE(row, nullptr) << uid;
        lines.append(row->findChild<QLabel*>(u"tape-viewer-name"_s)->text() + u" | "_s +
                     row->findChild<QLabel*>(u"tape-viewer-line"_s)->text() +
                     (row->findChild<QWidget*>(u"tape-viewer-ring"_s) ? u" | ring"_s : QString()));
    }
    EXPECT_EQ(lines, (QStringList{u"Ann Lee | 100% · 3m 20s · last 2d ago · 0 cuts skipped | ring"_s,
                                  u"Bo | 25% · 45s · last 1d ago · 3 cuts skipped | ring"_s,
                                  u"Coach owner1 | Hasn't watched"_s}));
    ASSERT_EQ(sheet.entries().size(), 3);
    EXPECT_EQ(sheet.entries().at(0).member.uid, u"ann"_s);
    EXPECT_EQ(sheet.entries().at(2).member.uid, u"owner123456"_s);
}

TEST(TapeViewersSheetTest, TheTitleIsWrittenInTheInkOfItsRowsWhereverTheSheetIsMade)
{
    // The sheet is made on its own (under the application's palette) and only then joins the dark
    // bottom sheet; its rows come once the members arrive.
    auto* sheet = new TapeViewersSheet(u"T1"_s, listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(2), 4), nullptr,
                                       nullptr);
    QWidget darkSurface;
    QPalette dark = darkSurface.palette();
    dark.setColor(QPalette::WindowText, AppTheme::dark().colors.onSurface);
    dark.setColor(QPalette::Window, AppTheme::dark().colors.surface);
    darkSurface.setPalette(dark);
    // Makes the sheet a child, so that it takes on the surface's palette, and hands its ownership
    // to the surface, which deletes it at the end of the test.
    sheet->setParent(&darkSurface);
    TeamMember ann;
    ann.uid = u"ann"_s;
    ann.displayName = u"Ann Lee"_s;
    GameWatchSummary summary;
    ViewerWatchStats annStats;
    annStats.uid = u"ann"_s;
    annStats.secondsWatched = 30;
    annStats.lastWatchedAt = daysAgo(1);
    summary.viewers.insert(u"ann"_s, annStats);
    sheet->membersChanged({ann});
    sheet->summaryChanged(summary);

    const QColor title = sheet->findChild<QLabel*>(u"tape-viewers-title"_s)->palette().color(QPalette::WindowText);
    const QColor name = sheet->findChild<QWidget*>(u"tape-viewer-ann"_s)
                            ->findChild<QLabel*>(u"tape-viewer-name"_s)
                            ->palette()
                            .color(QPalette::WindowText);
    EXPECT_EQ(title, name);
    // Equal colours alone would also pass if both were dark; the lightness shows that the ink
    // suits the dark surface.
    EXPECT_GT(title.lightnessF(), 0.7);
}

TEST(TapeViewersSheetTest, TheListLeavesTheSheetsSurfaceShowing)
{
    // The sheet paints nothing of its own: the bottom sheet's surface (here a colour no theme uses)
    // shows through it, under the rows and below them, whatever the palette's window colour is.
    class Surface final : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(250, 0, 250)); }
    };
    Surface surface;
    QPalette palette = surface.palette();
    // A window colour unlike the painted one, so that a list or viewport filling itself from the
    // palette would show up in the picture.
    palette.setColor(QPalette::Window, QColor(20, 20, 20));
    surface.setPalette(palette);
    auto* sheet = new TapeViewersSheet(u"T1"_s, listedTape(u"p1"_s, u"Week 1"_s, true, daysAgo(2), 4), nullptr,
                                       nullptr, &surface);
    surface.resize(600, 500);
    sheet->resize(600, 500);
    TeamMember ann;
    ann.uid = u"ann"_s;
    ann.displayName = u"Ann Lee"_s;
    sheet->membersChanged({ann});
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));

    const QImage picture = surface.grab().toImage();
    // In a surface of 600 by 500 one point lies 20 pixels above the bottom edge, the other 10
    // pixels from the right edge. Picture and widget coordinates agree at a device pixel ratio of
    // 1; at 2, the point (300, 480) would be (150, 240) in the widget.
    EXPECT_EQ(picture.pixelColor(300, 480), QColor(250, 0, 250));
    EXPECT_EQ(picture.pixelColor(590, 150), QColor(250, 0, 250));
}

} // namespace
