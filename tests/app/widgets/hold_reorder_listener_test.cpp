// The hold-to-reorder list driven as a user would: press, hold (a manual timer moves time), move,
// release. Timing of the lift and the hold, the slop, and the drop index convention.

#include <app/widgets/hold_reorder_listener.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rows of one fixed height let the drop tests work out positions: row i starts at 40 * i, and the
// list is exactly five rows high.
constexpr int kReorderRowHeight = 40;

class ReorderRow : public QWidget {
public:
    explicit ReorderRow(const QString& name) { setObjectName(name); }
    QSize sizeHint() const override { return {200, kReorderRowHeight}; }
};

// Builds a shown list of five rows named a to e whose clock moves only through advanceMs(). The
// object names identify the rows, so order() can tell how a drop rearranged them.
struct ReorderFixture {
    KitTestWindow window;
    HoldReorderListener* list = nullptr;
    ManualTimerSource* timer = nullptr;

    ReorderFixture()
    {
        list = new HoldReorderListener(window.window());
        auto manual = std::make_unique<ManualTimerSource>();
        // Taken before the move, because manual is null afterwards. The list then owns the timer
        // source and this pointer only borrows it.
        timer = manual.get();
        list->setTimerSource(std::move(manual));
        QList<QWidget*> rows;
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
            rows.append(new ReorderRow(name));
        }
        list->setItems(rows);
        list->setGeometry(0, 0, 200, 5 * kReorderRowHeight);
        list->show();
    }

    QWidget* row(int index) const { return list->items().at(index); }
    // Follows the list's current order and layout, so tests read the start point before pressing.
    // After a drop the same index may name another row.
    QPoint centreOf(int index) const { return row(index)->mapToGlobal(row(index)->rect().center()); }

    // Pointer events as the window system delivers them to the pressed row (the implicit grab).
    void send(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) const
    {
        // The local position is worked out afresh from the global one, so both agree even if the
        // row has moved under the pointer. As in Qt's own events, a move names no button of its
        // own but still reports the held ones.
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        // Delivery is synchronous, so an expectation can follow directly without running the event
        // loop.
        QApplication::sendEvent(target, &event);
    }
    void press(QWidget* target, QPoint global) const { send(target, QEvent::MouseButtonPress, global, Qt::LeftButton); }
    void move(QWidget* target, QPoint global) const { send(target, QEvent::MouseMove, global, Qt::LeftButton); }
    void release(QWidget* target, QPoint global) const { send(target, QEvent::MouseButtonRelease, global, Qt::NoButton); }

    QStringList order() const
    {
        QStringList names;
        for (QWidget* item : list->items()) {
            names.append(item->objectName());
        }
        return names;
    }
};

} // namespace

TEST(HoldReorderListenerTest, AShortHoldLiftsAndSettlesWithoutCompletingTheHold)
{
    ReorderFixture f;
    QSignalSpy held(f.list, &HoldReorderListener::holdCompleted);
    QWidget* target = f.row(1);
    const QPoint start = f.centreOf(1);
    f.press(target, start);
    f.timer->advanceMs(499);
    EXPECT_EQ(f.list->liftedIndex(), -1);
    // The lift has to come after 499 ms and by 700 ms, while the hold is still short of its full
    // second.
    f.timer->advanceMs(201); // 700 ms
    EXPECT_EQ(f.list->liftedIndex(), 1);
    EXPECT_GT(target->width(), 200) << "a lifted row is drawn larger";
    EXPECT_NE(target->graphicsEffect(), nullptr) << "and with a shadow";
    f.release(target, start);
    EXPECT_EQ(f.list->liftedIndex(), -1);
    EXPECT_EQ(target->graphicsEffect(), nullptr);
    // Takes the clock well past one second from the press: a hold timer left running after the
    // release would be caught here.
    f.timer->advanceMs(1000);
    EXPECT_EQ(held.count(), 0);
}

TEST(HoldReorderListenerTest, HoldingStillOneSecondCompletesTheHoldAndSettles)
{
    ReorderFixture f;
    QSignalSpy held(f.list, &HoldReorderListener::holdCompleted);
    const QPoint start = f.centreOf(3);
    f.press(f.row(3), start);
    f.timer->advanceMs(999);
    EXPECT_EQ(held.count(), 0);
    // The hold completes at exactly 1000 ms. The signal carries the row's index and the global
    // position of the pointer.
    f.timer->advanceMs(1);
    ASSERT_EQ(held.count(), 1);
    EXPECT_EQ(held.at(0).at(0).toInt(), 3);
    EXPECT_EQ(held.at(0).at(1).toPoint(), start);
    EXPECT_EQ(f.list->liftedIndex(), -1) << "the row settles when the hold completes";
}

TEST(HoldReorderListenerTest, AMoveBeyondEightPixelsCancelsTheHold)
{
    const struct {
        QPoint offset;
        bool cancels;
    } cases[] = {
        {{8, 0}, false}, {{0, -8}, false}, {{9, 0}, true}, {{0, 9}, true}, {{7, 7}, true}, {{5, 6}, false},
    };
    // The slop is a straight-line distance: (7, 7) is about 9.9 away and cancels, although neither
    // axis exceeds 8, while (5, 6) is about 7.8 and does not. A distance of exactly 8 is still
    // allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
        ReorderFixture f;
        QSignalSpy held(f.list, &HoldReorderListener::holdCompleted);
        const QPoint start = f.centreOf(2);
        f.press(f.row(2), start);
        // At 600 ms the row is already lifted, so a cancelling move also has to settle it. The 400
        // ms that follow bring an undisturbed hold to its full second.
        f.timer->advanceMs(600);
        f.move(f.row(2), start + c.offset);
        EXPECT_EQ(f.list->liftedIndex(), c.cancels ? -1 : 2);
        f.timer->advanceMs(400);
        EXPECT_EQ(held.count(), c.cancels ? 0 : 1);
        f.move(f.row(2), start + QPoint(0, 3 * kReorderRowHeight));
        EXPECT_EQ(f.list->draggedIndex(), c.cancels ? -1 : 2) << "only a completed hold drags";
        f.release(f.row(2), start);
    }
}

// The new index counts the places before the row is taken out. Moving c from 2 to 4 removes it
// first, which shifts the later places down by one, so it lands at 3. A move upwards, such as 4 to
// 0, needs no such correction.
TEST(HoldReorderListenerTest, DragAfterTheHoldDropsByTheReorderConvention)
{
    const struct {
        int from;
        int toRowCentre; // the pointer's row (5: below the last row)
        int newIndex;
        QStringList order;
    } cases[] = {
        {2, 4, 4, {u"a"_s, u"b"_s, u"d"_s, u"c"_s, u"e"_s}}, // index 2 of 5 to 4 lands at 3
        {2, 5, 5, {u"a"_s, u"b"_s, u"d"_s, u"e"_s, u"c"_s}},
        {4, 0, 0, {u"e"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ReorderFixture f;
        QSignalSpy reordered(f.list, &HoldReorderListener::reordered);
        QWidget* target = f.row(c.from);
        const QPoint start = f.centreOf(c.from);
        f.press(target, start);
        f.timer->advanceMs(1000);
        // The pointer ends a little above the middle of the row it is dropped on.
        const int rowsDown = c.toRowCentre - c.from;
        // From row 2 to row 4 the pointer travels 75, from about 99 to 174, just above that row's
        // middle at 180, which means a drop before it. With 5 it ends near 214, below the last
        // row.
        const QPoint end = start + QPoint(0, rowsDown * kReorderRowHeight - 5);
        // The first move of 12 exceeds the slop of 8 and starts the drag. The second one then sets
        // the drop place.
        f.move(target, start + QPoint(0, rowsDown > 0 ? 12 : -12));
        EXPECT_EQ(f.list->draggedIndex(), c.from);
        f.move(target, end);
        EXPECT_EQ(f.list->dropIndex(), c.newIndex);
        f.release(target, end);
        ASSERT_EQ(reordered.count(), 1);
        EXPECT_EQ(reordered.at(0).at(0).toInt(), c.from);
        // The signal reports the uncorrected index, so a receiver has to apply the same convention
        // to its own data.
        EXPECT_EQ(reordered.at(0).at(1).toInt(), c.newIndex);
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.list->draggedIndex(), -1);
        EXPECT_EQ(f.list->liftedIndex(), -1);
    }
}

TEST(HoldReorderListenerTest, TheEventLoopKeepsRunningDuringADrag)
{
    ReorderFixture f;
    QWidget* target = f.row(0);
    const QPoint start = f.centreOf(0);
    f.press(target, start);
    f.timer->advanceMs(1000);
    f.move(target, start + QPoint(0, 30));
    ASSERT_EQ(f.list->draggedIndex(), 0);
    bool ran = false;
    // A drag that ran a blocking loop of its own or held up the event loop would keep this queued
    // call from running or end the drag. Afterwards cancel() has to leave the order as it was.
    QTimer::singleShot(0, f.list, [&] { ran = true; });
    testing_support::runUntilIdle();
    EXPECT_TRUE(ran) << "queued work runs while the item is held in the drag";
    EXPECT_EQ(f.list->draggedIndex(), 0);
    f.list->cancel();
    EXPECT_EQ(f.order(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
}

TEST(HoldReorderListenerTest, ADragThatStartsAtOnceNeedsNoHoldAndStillMeetsTheSlop)
{
    const struct {
        int firstMovePx;
        int heldMs;
        bool dragsAtFirstMove;
        int holdsCompleted;
    } cases[] = {
        {9, 0, true, 0},     // beyond the slop at once: a drag, no menu
        {8, 0, false, 1},    // exactly the slop: still a press, so the hold completes and then drags
        {12, 600, true, 0},  // lifted, then moved: the move ends the hold and drags
        {12, 1000, true, 1}, // held still first: the hold completes, then the drag as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstMovePx << "px after " << c.heldMs << " ms");
        ReorderFixture f;
        f.list->setDragStart(HoldReorderListener::DragStart::atOnce);
        QSignalSpy held(f.list, &HoldReorderListener::holdCompleted);
        QSignalSpy reordered(f.list, &HoldReorderListener::reordered);
        QWidget* target = f.row(0);
        const QPoint start = f.centreOf(0);
        f.press(target, start);
        f.timer->advanceMs(c.heldMs);
        f.move(target, start + QPoint(0, c.firstMovePx));
        EXPECT_EQ(f.list->draggedIndex(), c.dragsAtFirstMove ? 0 : -1);
        // A hold that became a drag never completes afterwards.
        f.timer->advanceMs(1000);
        EXPECT_EQ(held.count(), c.holdsCompleted);
        // The pointer goes 85 down, from about 19 to 104, just past the middle of row 2. So a
        // leaves the first place and b takes it.
        const QPoint end = start + QPoint(0, 2 * kReorderRowHeight + 5);
        f.move(target, end);
        f.release(target, end);
        EXPECT_EQ(reordered.count(), 1);
        EXPECT_EQ(f.order().first(), u"b"_s);
    }
}
