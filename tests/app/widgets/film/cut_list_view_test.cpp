/*
 * Checks the list of film cuts from two sides: where the parts of a row land, and how the list
 * answers clicks, model changes and tooltip requests. The layout test calls CutRowDelegate
 * directly on a rectangle of its own and needs no widget. The other tests share a fixture with a
 * shown list over a model. They ask the list for a row's current layout and aim mouse or help
 * events at those spots in the viewport, so no text position is hard-coded. Signals, row
 * rectangles, the tooltip text and the menu anchor are what they read back.
 */
#include <app/controllers/film/game_cuts_model.h>
#include <app/widgets/film/cut_list_view.h>
#include <app/widgets/film/cut_row_delegate.h>

#include <tests/app/models/film/film_test_data.h>

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Times follow from the number: row 2 spans 20 s to 28 s and its subtitle reads 00:20 – 00:28. The
// seconds go straight after "00:", so numbers 1 to 5 give a real clock time, while 6 would read
// 00:60.
GameCutRow row(const QString& id, int number, QList<CutRowChip> chips = {}, bool editor = true, qsizetype viewers = 0)
{
    GameCutRow made;
    made.cut = film_test::cut(id, number * 10.0, number * 10.0 + 8.0);
    made.number = number;
    made.subtitle = u"00:%1 – 00:%2"_s.arg(number * 10).arg(number * 10 + 8);
    made.chips = std::move(chips);
    made.editor = editor;
    made.viewerCount = viewers;
    return made;
}

CutRowChip chip(CutRowChip::Kind kind, const QString& text, bool pinned = false)
{
    CutRowChip made;
    made.kind = kind;
    made.text = text;
    made.pinned = pinned;
    return made;
}

// A list 360 wide of three editor rows, shown.
class CutListViewTest : public ::testing::Test {
protected:
    // The model is declared before the list, so it is built first and destroyed last, and the
    // pointer passed here stays valid for the list's whole life.
    CutListViewTest() : list(&model)
    {
        // Row b alone has a chip, which makes it the tall row between two plain ones. The height
        // and tooltip tests rely on that.
        model.setItems({row(u"a"_s, 1), row(u"b"_s, 2, {chip(CutRowChip::Kind::play, u"Trips Right"_s)}), row(u"c"_s, 3)});
        list.resize(360, 400);
        list.show();
        // A fatal ASSERT cannot be used in a constructor, so a window that is not exposed in time
        // is recorded as a failure and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // In viewport coordinates, read afresh on each call, so it follows the model. The title lies
    // left of the menu button, so a click here is a tap on the row itself.
    QPoint titleOf(const QString& id) const { return list.rowLayout(id).title.center(); }

    GameCutsModel model;
    CutListView list;
};

} // namespace

TEST(CutRowLayout, TrailingPartsFromTheRightAndChipsCutAtTheTextColumn)
{
    QFont font;
    // Together these texts are wider than the text column of any case below, so the last chip has
    // to drop out.
    const QList<CutRowChip> many{chip(CutRowChip::Kind::side, u"O"_s), chip(CutRowChip::Kind::down, u"3rd"_s, true),
                                 chip(CutRowChip::Kind::tag, u"Blitz against the trips formation"_s),
                                 chip(CutRowChip::Kind::tag, u"Red zone and goal line"_s),
                                 chip(CutRowChip::Kind::tag, u"Never reached"_s)};
    const struct {
        const char* what;
        GameCutRow row;
        bool menu;
        bool viewers;
    } cases[] = {
        {"an editor's watched row", row(u"a"_s, 1, many, true, 12), true, true},
        {"an editor's unwatched row", row(u"a"_s, 1, many, true, 0), true, false},
        {"a player's watched row", row(u"a"_s, 1, many, false, 3), false, true},
        {"a player's row", row(u"a"_s, 1, {}, false, 0), false, false},
    };
    for (const auto& c : cases) {
        // The height depends on the row and the font, so it is asked for first and the rectangle
        // is built to fit. Its top is 100, not 0, so that a part placed without the row's offset
        // is noticed.
        const int height = CutRowDelegate::rowHeight(c.row, font);
        const QRect rect(0, 100, 300, height);
        const CutRowLayout parts = CutRowDelegate::layout(c.row, rect, font);
        // 12 px in from the left and 8 px below the row's top. The text column then starts at 12 +
        // 24 + 12 = 48.
        EXPECT_EQ(parts.icon, QRect(12, 108, 24, 24)) << c.what;
        EXPECT_EQ(parts.title.left(), 48) << c.what;
        EXPECT_EQ(parts.subtitle.left(), 48) << c.what;
        // QRect::bottom() is the last pixel inside, so + 3 means a gap of 2 px. The chips further
        // down use + 5 for a gap of 4 px.
        EXPECT_EQ(parts.subtitle.top(), parts.title.bottom() + 3) << c.what;
        // The exclusive right edge of the space still free, moved left as parts claim it. With a
        // menu, 288 puts the button at 248 to 288, and a 12 px gap leaves 236 as the edge for the
        // viewer count, or for the text if nobody watched.
        int right = 300 - 12;
        if (c.menu) {
            EXPECT_EQ(parts.menu, QRect(right - 40, 100 + (height - 40) / 2, 40, 40)) << c.what;
            right = parts.menu.left() - 12;
        } else {
            EXPECT_TRUE(parts.menu.isEmpty()) << c.what;
        }
        if (c.viewers) {
            EXPECT_EQ(parts.viewers.right() + 1, right) << c.what;
            EXPECT_EQ(parts.eye.width(), 16) << c.what;
            EXPECT_EQ(parts.eye.right() + 1 + 3, parts.viewers.left()) << c.what;
            right = parts.eye.left() - 12;
        } else {
            EXPECT_TRUE(parts.eye.isEmpty()) << c.what;
        }
        EXPECT_EQ(parts.textRight, right) << c.what;
        EXPECT_EQ(parts.title.right() + 1, right) << c.what;
        // Fatal, because the checks below read the first chip, which an empty list does not have.
        ASSERT_EQ(parts.chips.isEmpty(), c.row.chips.isEmpty()) << c.what;
        if (parts.chips.isEmpty()) {
            EXPECT_LE(parts.subtitle.bottom(), rect.bottom() - 8) << c.what;
            continue;
        }
        // In the cut's order from the text column's start, 4 apart; the pinned down wears its pin;
        // none starts past the column's end.
        EXPECT_EQ(parts.chips.first().rect.left(), 48) << c.what;
        EXPECT_EQ(parts.chips.first().rect.top(), parts.subtitle.bottom() + 5) << c.what;
        EXPECT_LE(parts.chips.first().rect.bottom(), rect.bottom() - 8) << c.what;
        EXPECT_EQ(parts.chips.at(1).text, u"📌 3rd"_s) << c.what;
        for (qsizetype i = 1; i < parts.chips.size(); ++i) {
            EXPECT_EQ(parts.chips.at(i).rect.left(), parts.chips.at(i - 1).rect.right() + 1 + 4) << c.what;
            EXPECT_LT(parts.chips.at(i).rect.left(), parts.textRight) << c.what;
        }
        EXPECT_LT(parts.chips.size(), many.size()) << c.what;
    }
    // A row with chips is taller than one without; the menu button never sticks out of a row.
    EXPECT_GT(CutRowDelegate::rowHeight(row(u"a"_s, 1, many), font), CutRowDelegate::rowHeight(row(u"a"_s, 1), font));
    // The text of a plain row may be lower than the 40 px button, so the button with 8 px above
    // and below it sets the least height.
    EXPECT_GE(CutRowDelegate::rowHeight(row(u"a"_s, 1), font), 40 + 16);
}

TEST_F(CutListViewTest, ATapPlaysItsRowAndTheMenuButtonAsksForTheMenuOnly)
{
    // The spies count over the whole test, so later checks compare running totals: a gesture that
    // must do nothing leaves both at 1.
    QSignalSpy played(&list, &CutListView::rowActivated);
    QSignalSpy menus(&list, &CutListView::menuRequested);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, titleOf(u"b"_s));
    ASSERT_EQ(played.size(), 1);
    // This signal carries the row's position counted from 0, so b, numbered 2, reports 1. The menu
    // signal carries the cut's id instead.
    EXPECT_EQ(played.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(menus.isEmpty());

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowLayout(u"c"_s).menu.center());
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.at(0).at(0).toString(), u"c"_s);
    EXPECT_EQ(played.size(), 1);

    // Pressed on one row and released on another, or pressed on the menu and released beside it:
    // nothing, as with buttons.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, titleOf(u"a"_s));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, titleOf(u"c"_s));
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.rowLayout(u"a"_s).menu.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, titleOf(u"a"_s));
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, titleOf(u"a"_s));
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(menus.size(), 1);

    // A player's row has no menu: its right end plays it.
    model.setItems({row(u"a"_s, 1, {}, false)});
    // An editor's button spans from 52 to 12 px off the right edge, so the same click at 30 px
    // would have hit it there.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.viewport()->width() - 30, list.rowRect(u"a"_s).center().y()));
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(menus.size(), 1);
    EXPECT_EQ(list.menuAnchor(u"a"_s), nullptr);
}

TEST_F(CutListViewTest, ARowThatGainsOrLosesChipsChangesHeightAndMovesTheRowsBelow)
{
    // Both reference heights come from the fixture's rows, since the real values depend on the
    // font.
    const int plain = list.rowRect(u"a"_s).height();
    const int withChips = list.rowRect(u"b"_s).height();
    ASSERT_GT(withChips, plain);
    const struct {
        const char* what;
        QList<GameCutRow> rows;
        int heightOfA;
    } steps[] = {
        {"a gains a side", {row(u"a"_s, 1, {chip(CutRowChip::Kind::side, u"O"_s)}), row(u"b"_s, 2, {chip(CutRowChip::Kind::play, u"Trips Right"_s)}), row(u"c"_s, 3)}, withChips},
        {"a loses it", {row(u"a"_s, 1), row(u"b"_s, 2, {chip(CutRowChip::Kind::play, u"Trips Right"_s)}), row(u"c"_s, 3)}, plain},
    };
    for (const auto& step : steps) {
        model.setItems(step.rows);
        // Lets pending layout work run before the rectangles are read.
        QApplication::processEvents();
        // A side chip on a gives the height that a play chip gives b, so the kind of chip makes no
        // difference here.
        EXPECT_EQ(list.rowRect(u"a"_s).height(), step.heightOfA) << step.what;
        // With an inclusive bottom(), + 1 means the rows touch, with neither a gap nor an overlap.
        EXPECT_EQ(list.rowRect(u"b"_s).top(), list.rowRect(u"a"_s).bottom() + 1) << step.what;
        EXPECT_EQ(list.rowRect(u"c"_s).top(), list.rowRect(u"b"_s).bottom() + 1) << step.what;
    }
}

TEST_F(CutListViewTest, TipsNameTheMenuAndTheLinkedPlaysChip)
{
    const CutRowLayout parts = list.rowLayout(u"b"_s);
    ASSERT_EQ(parts.chips.size(), 1);
    EXPECT_EQ(parts.chips.first().text, u"Trips Right"_s);
    const struct {
        QPoint at;
        QString tip;
    } cases[] = {
        {parts.chips.first().rect.center(), u"Linked to this playbook play"_s},
        {parts.menu.center(), u"Play menu"_s},
    };
    for (const auto& c : cases) {
        // Sent straight to the viewport, so no hover delay has to pass. The spot is given both in
        // the viewport's and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, c.at, list.viewport()->mapToGlobal(c.at));
        QApplication::sendEvent(list.viewport(), &help);
        // The tooltip text is shared by the whole application. The two cases expect different
        // texts, so one left over from the first cannot satisfy the second.
        EXPECT_EQ(QToolTip::text(), c.tip);
        QToolTip::hideText();
    }
}

TEST_F(CutListViewTest, TheMenuOpensUnderTheRowsButton)
{
    QWidget* anchor = list.menuAnchor(u"c"_s);
    ASSERT_NE(anchor, nullptr);
    EXPECT_TRUE(anchor->isVisible());
    // geometry() is relative to the anchor's parent, so this holds when the anchor is placed in
    // the same coordinates as the row's layout.
    EXPECT_EQ(anchor->geometry(), list.rowLayout(u"c"_s).menu);
}
