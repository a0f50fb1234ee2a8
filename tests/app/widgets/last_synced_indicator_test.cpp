/*
 * Checks the wording and visibility of a sync status label against a fixed time, so no result
 * depends on the real clock. The first two tests call static text functions with a state and a
 * "now", which needs no widget. The last builds the widget with a fake clock and a hand-driven
 * timer, then moves both to see the shown age change on a refresh tick.
 */
#include <app/widgets/last_synced_indicator.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kSyncNow(QDate(2026, 3, 10), QTime(15, 0));

LocalDateTime secondsAgo(qint64 seconds)
{
    return LocalDateTime::fromDateTime(kSyncNow.addSecs(-seconds));
}

} // namespace

TEST(LastSyncedIndicatorText, StateTable)
{
    using State = LastSyncedIndicator::State;
    // Judging by the rows, the state values run: sync on, online, syncing, time of the last sync,
    // number of pending edits. Each row expects the first rule that matches, so sync off beats
    // syncing, and syncing beats offline.
    const struct {
        State state;
        QString text;
    } cases[] = {
        // Sync off: nothing, whatever else holds.
        {State{false, true, false, secondsAgo(0), 0}, QString()},
        {State{false, false, true, std::nullopt, 3}, QString()},
        // Syncing wins, online or not.
        {State{true, true, true, secondsAgo(300), 0}, u"Syncing\u2026"_s},
        {State{true, false, true, std::nullopt, 3}, u"Syncing\u2026"_s},
        // Online: the age of the last sync, or nothing before the first.
        {State{true, true, false, std::nullopt, 0}, QString()},
        {State{true, true, false, secondsAgo(0), 0}, u"Synced just now"_s},
        {State{true, true, false, secondsAgo(59), 0}, u"Synced just now"_s},
        {State{true, true, false, secondsAgo(5 * 60), 0}, u"Synced 5m ago"_s},
        {State{true, true, false, secondsAgo(3 * 3600), 1}, u"Synced 3h ago"_s},
        {State{true, true, false, secondsAgo(2 * 86400), 3}, u"Synced 2d ago"_s},
        // Offline: pending edits.
        {State{true, false, false, secondsAgo(300), 0}, u"Offline"_s},
        {State{true, false, false, std::nullopt, 1}, u"Offline \u2014 1 edit pending"_s},
        {State{true, false, false, secondsAgo(3 * 3600), 3}, u"Offline \u2014 3 edits pending"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastSyncedIndicator::textFor(c.state, kSyncNow), c.text) << c.text.toStdString();
    }
}

TEST(LastSyncedIndicatorText, Ages)
{
    // The rows sit on both sides of each unit change, and ages round down: 47 h is still 1d, 48 h
    // is 2d. The -30 row is a sync time 30 s ahead of now, which must not give a negative age.
    const struct {
        qint64 seconds;
        QString age;
    } cases[] = {
        {-30, u"just now"_s},       {59, u"just now"_s},        {60, u"1m ago"_s},
        {3599, u"59m ago"_s},       {3600, u"1h ago"_s},        {23 * 3600 + 59 * 60, u"23h ago"_s},
        {24 * 3600, u"1d ago"_s},   {47 * 3600, u"1d ago"_s},   {48 * 3600, u"2d ago"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastSyncedIndicator::_formatAge(kSyncNow.addSecs(-c.seconds), kSyncNow), c.age) << c.seconds;
    }
}

TEST(LastSyncedIndicatorView, HiddenWhileSyncIsOffAndTheAgeAdvancesEvery30Seconds)
{
    platform::FakeClock clock(kSyncNow);
    auto timer = std::make_unique<ManualTimerSource>();
    // The indicator takes ownership of the timer, so the raw pointer has to be taken before the
    // move and is good only while the indicator lives.
    ManualTimerSource* timerRef = timer.get();
    QWidget window;
    auto* indicator = new LastSyncedIndicator(clock, std::move(timer), &window);
    window.resize(300, 40);
    indicator->resize(300, 20);
    window.show();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(timerRef->delayMs(), LastSyncedIndicator::kRefreshMs);

    // Synced 40 s ago: "just now"; once the minute has passed, the next tick shows 1m.
    indicator->setState({true, true, false, LocalDateTime::fromDateTime(kSyncNow.addSecs(-40)), 0});
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->label()->text(), u"Synced just now"_s);
    // Clock and timer are separate fakes. The clock moves first so that a tick reads the new time.
    // Here the age reaches 60 s, but only 20 of the 30 seconds have run, so the old text stays.
    clock.advanceMs(20000);
    timerRef->advanceMs(20000);
    EXPECT_EQ(indicator->text(), u"Synced just now"_s);
    clock.advanceMs(10000);
    timerRef->advanceMs(10000);
    EXPECT_EQ(indicator->text(), u"Synced 1m ago"_s);
    EXPECT_EQ(timerRef->delayMs(), LastSyncedIndicator::kRefreshMs);

    indicator->setState({false, true, false, std::nullopt, 0});
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(indicator->sizeHint().isValid() && indicator->isVisible(), false);
}
