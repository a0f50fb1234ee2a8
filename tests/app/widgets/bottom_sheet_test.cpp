// The bottom sheet: rests at its snap heights, steps between them from the keyboard, snaps after
// a drag, and goes away when dragged well down or on Escape.

#include <app/widgets/bottom_sheet.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// The window is 600 high, so the snap fractions 0.5 and 0.9 stand for 300 and 540 pixels in the
// tests below.
struct SheetFixture {
    KitTestWindow window{Brightness::light, QSize(800, 600)};
    BottomSheet* sheet = new BottomSheet(new QLabel(u"Sheet content"_s));
    QCoro::Task<QVariant> result;

    SheetFixture()
    {
        window.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
        // Given in descending order on purpose: the sheet is expected to sort them, so that snap 0
        // is the lowest height.
        sheet->setSnapFractions({0.9, 0.5});
        result = sheet->open(window.navigator()->currentPage());
    }

    QWidget* handle() const { return sheet->findChild<QWidget*>(u"dragHandle"_s); }
    int panelTopWhenSettled() const
    {
        // The panel has arrived once its bottom edge meets the sheet's. Reading its top any
        // earlier could catch it on the way.
        waitUntil([this] { return sheet->panel()->geometry().bottom() == sheet->rect().bottom(); });
        return sheet->panel()->geometry().top();
    }
};

TEST(BottomSheetTest, RestsAtTheLowestSnapAndStepsWithTheArrowKeys)
{
    SheetFixture f;
    EXPECT_EQ(f.sheet->snapFractions(), (QList<qreal>{0.5, 0.9}));
    EXPECT_EQ(f.sheet->restingHeight(), 300);
    EXPECT_EQ(f.panelTopWhenSettled(), 300);
    ASSERT_TRUE(f.handle()->hasFocus());
    f.window.press(Qt::Key_Up);
    EXPECT_EQ(f.sheet->currentSnap(), 1);
    EXPECT_EQ(f.sheet->panel()->geometry().height(), 540);
    f.window.press(Qt::Key_Down);
    EXPECT_EQ(f.sheet->currentSnap(), 0);
    // The window is 800 wide, so without the limit the panel could have filled all of it.
    EXPECT_EQ(f.sheet->panel()->width(), 640) << "never wider than 640";
}

TEST(BottomSheetTest, DraggingSnapsToTheNearestHeightOrDismisses)
{
    SheetFixture f;
    f.panelTopWhenSettled();
    QWidget* handle = f.handle();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 200));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 200));
    EXPECT_EQ(f.sheet->currentSnap(), 1) << "500 high is nearer 540 than 300";

    // The sheet now stands at 540, so dragging down by 420 leaves 120, far enough under the lowest
    // snap of 300 to dismiss it instead of snapping back.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, 420));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 420));
    const std::optional<QVariant> value = runTask(std::move(f.result));
    ASSERT_TRUE(value.has_value());
    // Two levels are checked: the task did finish, and its answer is an invalid QVariant, which is
    // how a dismissal differs from finish() with a value.
    EXPECT_FALSE(value->isValid());
    EXPECT_EQ(f.window.navigator()->depth(), 1);
}

TEST(BottomSheetTest, EscapeDismissesAndFinishAnswersAValue)
{
    {
        // The block ends this fixture's life before the second one opens its own window and sheet.
        SheetFixture f;
        f.window.press(Qt::Key_Escape);
        EXPECT_FALSE(runTask(std::move(f.result))->isValid());
    }
    {
        SheetFixture f;
        f.sheet->finish(u"clip-7"_s);
        EXPECT_EQ(runTask(std::move(f.result))->toString(), u"clip-7"_s);
    }
}

} // namespace
