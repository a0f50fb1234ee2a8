// Transient messages: one at a time, each for its duration (4 s, 2 s, 8 s), the rest queued in
// order; time is driven by a manual timer.

#include <app/widgets/app_button.h>
#include <app/widgets/transient_message_host.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A window with a message host whose clock stands still until the test advances it, so durations
// are exact and cost no real waiting.
struct HostFixture {
    KitTestWindow window;
    TransientMessageHost* host = nullptr;
    ManualTimerSource* timer = nullptr;

    HostFixture()
    {
        host = new TransientMessageHost(window.window());
        auto manual = std::make_unique<ManualTimerSource>();
        // The host takes ownership of the timer source, so the plain pointer is taken before the
        // move. It is valid only while the host keeps this source.
        timer = manual.get();
        host->setTimerSource(std::move(manual));
    }
};

TEST(TransientMessageHostTest, MessagesShowInOrderEachForItsDuration)
{
    HostFixture f;
    QSignalSpy shown(f.host, &TransientMessageHost::messageShown);
    // The three messages are added in one go: the first shows at once with the default duration,
    // the others wait behind it.
    f.host->showMessage(u"Saved"_s);
    f.host->showMessage(u"Uploading…"_s, TransientMessageHost::kShortDurationMs);
    f.host->showMessage(u"Couldn't save: disk full"_s, TransientMessageHost::kLongDurationMs);

    const struct {
        QString text;
        int durationMs;
    } expected[] = {
        {u"Saved"_s, 4000},
        {u"Uploading…"_s, 2000},
        {u"Couldn't save: disk full"_s, 8000},
    };
    for (const auto& step : expected) {
        SCOPED_TRACE(step.text.toStdString());
        ASSERT_EQ(f.host->currentText(), step.text);
        EXPECT_EQ(f.host->currentDurationMs(), step.durationMs);
        EXPECT_TRUE(f.host->isVisible());
        // Stopping one millisecond short and then adding the last one pins the moment of change.
        // For the first message that is 3999 and then 1, after which the next round must find the
        // second message already showing.
        f.timer->advanceMs(step.durationMs - 1);
        EXPECT_EQ(f.host->currentText(), step.text) << "still showing just before its time is up";
        f.timer->advanceMs(1);
    }
    EXPECT_FALSE(f.host->isShowingMessage());
    EXPECT_FALSE(f.host->isVisible());
    ASSERT_EQ(shown.count(), 3);
    // Third emission, first argument: the signal carries the text of the message.
    EXPECT_EQ(shown.at(2).at(0).toString(), u"Couldn't save: disk full"_s);
}

TEST(TransientMessageHostTest, LaterMessagesWaitAndDismissingMovesOn)
{
    HostFixture f;
    f.host->showMessage(u"First"_s);
    // A quarter of the first message's time is used up before the second arrives, so a timer
    // carried over would show up as 3000 in the check of the delay below.
    f.timer->advanceMs(1000);
    f.host->showMessage(u"Second"_s);
    EXPECT_EQ(f.host->currentText(), u"First"_s);
    EXPECT_EQ(f.host->queuedCount(), 1);
    f.host->dismissCurrent();
    EXPECT_EQ(f.host->currentText(), u"Second"_s);
    EXPECT_EQ(f.timer->delayMs(), 4000) << "the next message gets its full time";
    f.host->showMessage(u"Third"_s);
    // Second is showing and Third is queued at this point; clearing drops both, where dismissing
    // would have moved on to Third.
    f.host->clear();
    EXPECT_FALSE(f.host->isShowingMessage());
    EXPECT_EQ(f.host->queuedCount(), 0);
}

TEST(TransientMessageHostTest, ActionRunsAndHidesTheMessage)
{
    HostFixture f;
    int undone = 0;
    f.host->showMessage(u"Play deleted"_s, TransientMessageHost::kDefaultDurationMs,
                        TransientMessageHost::Action{u"Undo"_s, [&undone] { ++undone; }});
    ASSERT_TRUE(f.host->actionButton()->isVisible());
    EXPECT_EQ(f.host->actionButton()->text(), u"Undo"_s);
    // One click does both things, running the action and ending the message, without the timer
    // being advanced.
    QTest::mouseClick(f.host->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(f.host->isShowingMessage());
}

TEST(TransientMessageHostTest, WidgetsFindTheHostOfTheirArea)
{
    HostFixture f;
    f.window.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    // The search starts from a page deep inside the navigator, not from the window the host was
    // created for, so code in a page needs no pointer to the host.
    EXPECT_EQ(TransientMessageHost::of(f.window.navigator()->currentPage()), f.host);
    TransientMessageHost::showFor(f.window.navigator()->currentPage(), u"Copied"_s, TransientMessageHost::kShortDurationMs);
    EXPECT_EQ(f.host->currentText(), u"Copied"_s);
    const QRect area = f.window.window()->rect();
    // The message moves into place over time, so its final position is waited for. Both bottoms
    // are QRect's last row inside the rectangle, so their difference is the true gap of 16.
    EXPECT_TRUE(testing_support::waitUntil([&] { return f.host->geometry().bottom() == area.bottom() - 16; }))
        << "slides up to 16 pixels above the bottom edge";
    EXPECT_EQ(f.host->geometry().center().x(), area.center().x());
    EXPECT_GE(f.host->width(), 344);
}

} // namespace
