// The pop-up menu: keyboard choice skipping disabled items, dismissal, and placement at its anchor.

#include <app/widgets/app_icon_button.h>
#include <app/widgets/popup_menu.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// Opens a menu on a page in a test window and checks what its task answers and where its panel
// lies. The fixture adds four items and a separator and sets the anchor; tests that need another
// look or more items set them before open(). The task ends with the chosen item's id, or with an
// invalid QVariant when the menu is dismissed. Tests that only measure call finish() to end it
// themselves.
struct MenuFixture {
    KitTestWindow window;
    QWidget* page = KitTestWindow::page(u"home"_s);
    AppIconButton* anchor = new AppIconButton(u"more_vert"_s, u"More"_s, page);
    PopupMenu* menu = new PopupMenu();

    explicit MenuFixture(QPoint anchorAt = {700, 20})
    {
        anchor->setGeometry(QRect(anchorAt, QSize(40, 40)));
        window.navigator()->setRootPage(page);
        // The indexes the tests use count items and not the separator: rename 0, move 1
        // (disabled), duplicate 2, delete 3.
        menu->addItem(u"rename"_s, u"Rename"_s, u"edit"_s);
        menu->addItem(PopupMenu::Item{u"move"_s, u"Move to folder"_s, u"folder"_s, false});
        menu->addItem(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s);
        menu->addSeparator();
        menu->addItem(PopupMenu::Item{u"delete"_s, u"Delete"_s, u"delete"_s, true, true});
        menu->setAnchor(anchor);
    }
};

TEST(PopupMenuTest, ArrowKeysSkipDisabledItemsAndEnterChooses)
{
    MenuFixture f;
    QCoro::Task<QVariant> chosen = f.menu->open(f.page);
    // Nothing is highlighted at first, so the first Down lands on item 0 and does not step past
    // it.
    f.window.press(Qt::Key_Down);
    EXPECT_EQ(f.menu->highlightedIndex(), 0);
    f.window.press(Qt::Key_Down);
    EXPECT_EQ(f.menu->highlightedIndex(), 2) << "the disabled item is skipped";
    f.window.press(Qt::Key_Up);
    EXPECT_EQ(f.menu->highlightedIndex(), 0);
    // The search goes on from the highlighted item: from 0, D finds Duplicate at 2, and a second D
    // moves on to Delete at 3.
    f.window.press(Qt::Key_D);
    EXPECT_EQ(f.menu->highlightedIndex(), 2) << "typing a letter jumps to the next item starting with it";
    f.window.press(Qt::Key_D);
    EXPECT_EQ(f.menu->highlightedIndex(), 3);
    f.window.press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(chosen))->toString(), u"delete"_s);
}

TEST(PopupMenuTest, EscapeOrAClickOutsideDismisses)
{
    for (bool useEscape : {true, false}) {
        MenuFixture f;
        QCoro::Task<QVariant> chosen = f.menu->open(f.page);
        if (useEscape) {
            f.window.press(Qt::Key_Escape);
        } else {
            // The click goes to the menu widget itself, at a point far from the panel under the
            // anchor at the top right.
            QTest::mouseClick(f.menu, Qt::LeftButton, {}, QPoint(10, 500));
        }
        EXPECT_FALSE(runTask(std::move(chosen))->isValid());
    }
}

TEST(PopupMenuTest, OpensBelowItsAnchorOrAboveWhenThereIsNoRoom)
{
    {
        // The anchor is 40 by 40, so its lower edge is at 20 + 40 = 60, where the panel must
        // start, flush with the anchor's left edge at 100.
        MenuFixture f({100, 20});
        QCoro::Task<QVariant> chosen = f.menu->open(f.page);
        const QRect panel = f.menu->panel()->geometry();
        EXPECT_EQ(panel.top(), 60);
        EXPECT_EQ(panel.left(), 100);
        EXPECT_GE(panel.width(), 112);
        EXPECT_LE(panel.width(), 280);
    }
    {
        MenuFixture f({780 - 40, 540});
        QCoro::Task<QVariant> chosen = f.menu->open(f.page);
        const QRect panel = f.menu->panel()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so 539 means the panel ends right
        // above the anchor's top at 540.
        EXPECT_EQ(panel.bottom(), 539) << "opens upwards from the anchor's top";
        // Starting at the anchor's left edge, 740, even a panel of the least width, 112, would
        // reach 852, so it has to shift left.
        EXPECT_LE(panel.right(), 800 - 8) << "kept inside the window";
    }
}

// Rows, icons and text follow the look; the panel is wide enough that no item's text is cut with
// an ellipsis, whatever fraction of a pixel its width ends in.
TEST(PopupMenuTest, RowsFollowTheLookAndNoTextIsCut)
{
    struct LookCase {
        PopupMenu::Look look;
        int rowHeight;
        int textPixels;
    };
    // A text size of 0 means that the look sets none to check.
    const LookCase cases[] = {
        {PopupMenu::Look{}, 48, 0},
        {PopupMenu::Look::compact(), 36, 13},
        {PopupMenu::Look{.cornerRadius = 12}, 48, 0},
    };
    // These join the fixture's four items, and the widest one has to set the panel's width.
    const QStringList texts{u"Edit Title"_s, u"Add Plays"_s, u"Add to Folder"_s, u"Delete"_s, u"Wide Wide Wide Menu Entry"_s};
    for (const LookCase& c : cases) {
        MenuFixture f;
        f.menu->setLook(c.look);
        for (const QString& text : texts) {
            f.menu->addItem(text, text, u"edit"_s);
        }
        QCoro::Task<QVariant> chosen = f.menu->open(f.page);
        testing_support::runUntilIdle();
        EXPECT_EQ(f.menu->itemRect(0).height(), c.rowHeight);
        EXPECT_EQ(f.menu->itemRect(1).top() - f.menu->itemRect(0).top(), c.rowHeight);
        if (c.textPixels > 0) {
            EXPECT_EQ(f.menu->itemFont().pixelSize(), c.textPixels);
        }
        const QFontMetricsF metrics(f.menu->itemFont(), f.menu->panel());
        // What is left for text after 12 pixels of padding on each side, the icon and the gap
        // after it.
        const qreal room = f.menu->panel()->width() - 2 * 12 - c.look.iconSize - c.look.iconGap;
        for (const PopupMenu::Item& item : f.menu->items()) {
            EXPECT_LE(metrics.horizontalAdvance(item.text), room) << item.text.toStdString();
            // elidedText() gives the text back unchanged only if it fits, so this catches a cut
            // that the width comparison alone might miss.
            EXPECT_EQ(metrics.elidedText(item.text, Qt::ElideRight, room), item.text) << item.text.toStdString();
        }
        // Nothing is chosen here, so the menu is ended by hand; the task can then run out before
        // the fixture goes.
        f.menu->finish();
        (void)runTask(std::move(chosen));
    }
}

} // namespace

TEST(PopupMenuTest, ASecondLineWidensTheMenuUntilItReadsWholeAndWithinItsLimit)
{
    // `whole` says whether the second line must fit. The long one must not, as the panel may not
    // grow past 400 pixels.
    const struct {
        const char* subtitle;
        bool whole;
    } cases[] = {
        {"Find video service assets with no record here", true},
        {"", true},
        {"A second line far too long to be read whole in any menu that fits beside a phone-sized screen", false},
    };
    for (const auto& c : cases) {
        MenuFixture f;
        f.menu->setLook(PopupMenu::Look{.itemHeight = 60});
        PopupMenu::Item item{u"recover"_s, u"Recover missing film"_s, u"restore"_s};
        item.subtitle = QString::fromUtf8(c.subtitle);
        f.menu->addItem(item);
        QCoro::Task<QVariant> chosen = f.menu->open(f.page);
        testing_support::runUntilIdle();
        QFont subtitleFont = f.menu->itemFont();
        // Rebuilds the smaller font of the second line. pixelSize() is -1 for a font sized in
        // points; such a font is made 1.5 points smaller below, while one sized in pixels loses 2,
        // so 13 becomes 11.
        subtitleFont.setPixelSize(subtitleFont.pixelSize() > 0 ? subtitleFont.pixelSize() - 2 : -1);
        if (subtitleFont.pixelSize() < 0) {
            subtitleFont.setPointSizeF(f.menu->itemFont().pointSizeF() - 1.5);
        }
        const QFontMetricsF metrics(subtitleFont, f.menu->panel());
        // At the widest panel, 400, this leaves 400 - 24 - 24 - 12 = 340 pixels for the text.
        const qreal room = f.menu->panel()->width() - 2 * 12 - 24 - 12;
        // Compared both ways: a short line that is cut fails, and so does a long line that fits.
        EXPECT_EQ(metrics.horizontalAdvance(item.subtitle) <= room, c.whole) << c.subtitle;
        EXPECT_LE(f.menu->panel()->width(), 400) << c.subtitle;
        f.menu->finish();
        (void)runTask(std::move(chosen));
    }
}
