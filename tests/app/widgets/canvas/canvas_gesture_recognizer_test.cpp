// Mouse presses, moves and releases as the canvas' gestures: tap, drag past the slop, long press,
// right click, hover, and a gesture that loses the pointer.

#include <app/widgets/canvas/canvas_gesture_recognizer.h>

#include <tests/support/doubles/manual_timer_source.h>

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLongPressMs = 500;

// Writes the handler calls to events as text, so a test compares the whole sequence and an extra
// or missing call shows up too. Time moves only through advance(), which keeps the long press
// independent of the real clock.
class CanvasGestureRecognizerTest : public ::testing::Test {
protected:
    CanvasGestureRecognizerTest()
    {
        auto timer = std::make_unique<ManualTimerSource>();
        // Taken before the move below, which leaves timer null. The recognizer owns the object
        // from then on, so this plain pointer is good only while the recognizer lives.
        m_timer = timer.get();
        recognizer = std::make_unique<CanvasGestureRecognizer>(
            std::move(timer), kLongPressMs,
            CanvasGestureRecognizer::Handlers{
                .down = [this](QPointF p) { record(QStringLiteral("down"), p); },
                .tap = [this](QPointF p, Qt::KeyboardModifiers m) {
                    // These are the modifiers at the release: the tap test holds Shift only there
                    // and still expects "shift-tap".
                    record(m.testFlag(Qt::ShiftModifier) ? QStringLiteral("shift-tap") : QStringLiteral("tap"), p);
                },
                .longPress = [this](QPointF p) {
                    record(QStringLiteral("long"), p);
                    // The answer decides whether the gesture ends here. It is read at the time of
                    // the call, so a test can change takeLongPress after the recognizer was built.
                    return takeLongPress;
                },
                .secondaryTap = [this](QPointF p) { record(QStringLiteral("secondary"), p); },
                .dragStart = [this](QPointF p) { record(QStringLiteral("start"), p); },
                .dragUpdate = [this](QPointF p) { record(QStringLiteral("update"), p); },
                .dragEnd = [this] { events.append(QStringLiteral("end")); },
                .hover = [this](QPointF p) { record(QStringLiteral("hover"), p); }});
    }

    // Numbers are written in their shortest form, so 10.0 becomes "10" and 14.5 stays "14.5" in
    // the expected lines.
    void record(const QString& name, QPointF p) { events.append(QStringLiteral("%1 %2,%3").arg(name).arg(p.x()).arg(p.y())); }
    void advance(int ms) { m_timer->advanceMs(ms); }

    std::unique_ptr<CanvasGestureRecognizer> recognizer;
    QStringList events;
    bool takeLongPress = true;

private:
    ManualTimerSource* m_timer = nullptr;
};

TEST_F(CanvasGestureRecognizerTest, AReleaseWithinTheSlopIsATapAtThePress)
{
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    recognizer->move({13, 12}, Qt::LeftButton);  // 3.6 px: a click's jitter
    recognizer->release({13, 12}, Qt::LeftButton, Qt::ShiftModifier);
    // The tap is reported at the press, 10,10, and not at the release, 13,12, so jitter can't
    // shift what gets hit.
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s, u"shift-tap 10,10"_s}));
    EXPECT_FALSE(recognizer->isPressed());
}

TEST_F(CanvasGestureRecognizerTest, AMovePastTheSlopStartsADragAtThePressAndEndsAtTheRelease)
{
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    recognizer->move({14, 10}, Qt::LeftButton);  // exactly the slop: still a press
    EXPECT_FALSE(recognizer->isDragging());
    // At 4.5 pixels the slop of 4 is passed, and this one move gives two events: "start" at the
    // press, 10,10, then "update" at 14.5,10. That way the distance covered within the slop isn't
    // lost.
    recognizer->move({14.5, 10}, Qt::LeftButton);
    recognizer->move({30, 10}, Qt::LeftButton);
    advance(kLongPressMs);  // a drag is never a long press
    recognizer->release({30, 10}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s, u"start 10,10"_s, u"update 14.5,10"_s, u"update 30,10"_s, u"end"_s}));
}

TEST_F(CanvasGestureRecognizerTest, ALongPressTakenEndsTheGestureWithoutTapOrDrag)
{
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    // One millisecond short of the limit nothing may happen yet; the next step reaches exactly
    // 500.
    advance(kLongPressMs - 1);
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s}));
    advance(1);
    // Fifty pixels would normally start a drag, but the taken long press has used up the gesture,
    // so neither this move nor the release adds an event.
    recognizer->move({60, 10}, Qt::LeftButton);
    recognizer->release({60, 10}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s, u"long 10,10"_s}));
}

TEST_F(CanvasGestureRecognizerTest, ALongPressNotTakenLeavesTheTapAndTheDrag)
{
    takeLongPress = false;
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    advance(kLongPressMs);
    recognizer->release({10, 10}, Qt::LeftButton, Qt::NoModifier);
    // The second gesture declines the long press in the same way and then moves 10 pixels, which
    // must still start a drag even though the time has run out.
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    advance(kLongPressMs);
    recognizer->move({20, 10}, Qt::LeftButton);
    recognizer->release({20, 10}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s, u"long 10,10"_s, u"tap 10,10"_s, u"down 10,10"_s, u"long 10,10"_s, u"start 10,10"_s,
                                   u"update 20,10"_s, u"end"_s}));
}

TEST_F(CanvasGestureRecognizerTest, ARightPressIsASecondaryTapAtOnceAndMovesWithoutButtonsHover)
{
    recognizer->move({5, 5}, Qt::NoButton);
    recognizer->press({7, 8}, Qt::RightButton, Qt::NoModifier);
    // A move with the right button held is neither a drag nor a hover, and the release adds
    // nothing, since the secondary tap was already reported at the press.
    recognizer->move({9, 9}, Qt::RightButton);
    recognizer->release({9, 9}, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(events, (QStringList{u"hover 5,5"_s, u"secondary 7,8"_s}));
}

TEST_F(CanvasGestureRecognizerTest, ADragThatLosesThePointerEndsAsOnRelease)
{
    // Cancelled: the window or the focus went away.
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    recognizer->move({40, 10}, Qt::LeftButton);
    // Cancelling a drag still reports "end", so whoever received "start" can finish its work.
    recognizer->cancel();
    // A move whose button is no longer held: the release went elsewhere.
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    recognizer->move({40, 10}, Qt::LeftButton);
    // This move only closes the drag: neither "update 50,10" nor "hover 50,10" is expected.
    recognizer->move({50, 10}, Qt::NoButton);
    // A press that had not become a drag is forgotten: no tap.
    recognizer->press({10, 10}, Qt::LeftButton, Qt::NoModifier);
    recognizer->cancel();
    EXPECT_EQ(events, (QStringList{u"down 10,10"_s, u"start 10,10"_s, u"update 40,10"_s, u"end"_s, u"down 10,10"_s, u"start 10,10"_s,
                                   u"update 40,10"_s, u"end"_s, u"down 10,10"_s}));
    EXPECT_FALSE(recognizer->isPressed());
    // Nothing is left running: a later long-press time does nothing.
    advance(kLongPressMs);
    // Two drags of four events and one lone "down" make nine. A timer still running after cancel()
    // would add a "long" here.
    EXPECT_EQ(events.size(), 9);
}

} // namespace
