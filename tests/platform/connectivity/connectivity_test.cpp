/*
 * Checks the subscription and query behaviour of Connectivity, first on FakeConnectivity, then on
 * QtConnectivity with and without a backend. subscribe() returns before anything is heard and the
 * first answer comes through the event loop, so tests run the loop before looking at what a Heard
 * recorded. Later changes and errors from the fake arrive directly within setOnline() and
 * reportError(). A subscription lasts until its handle is cancelled or replaced, or its context
 * object is destroyed.
 */
#include <tests/support/doubles/fake_connectivity.h>
#include <platform/connectivity/qt_connectivity.h>

#include <tests/support/test_support.h>

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::ConnectivityError;
using platform::ConnectivitySubscription;
using platform::FakeConnectivity;
using platform::QtConnectivity;
using testing_support::runUntilIdle;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// What one subscriber heard, in order.
struct Heard {
    QList<bool> states;
    QStringList errors;

    // The callbacks capture this Heard by address, so it must stay in place and outlive the
    // subscription; the tests declare it before the handle, which is therefore destroyed first.
    ConnectivitySubscription listen(platform::Connectivity& source, QObject* context)
    {
        return source.subscribe(
            context, [this](bool online) { states.append(online); },
            [this](const QString& error) { errors.append(error); });
    }
};

// Turns a thrown ConnectivityError into a plain value that runTask() can hand back; an empty text
// means the check succeeded. The source must outlive the task.
QCoro::Task<QString> checkError(platform::Connectivity* source)
{
    try {
        co_await source->checkOnline();
    } catch (const ConnectivityError& error) {
        co_return error.message();
    }
    co_return QString();
}

TEST(Connectivity, SubscriberHearsCurrentStateLaterThenEachChange)
{
    FakeConnectivity source(/*online=*/false);
    QObject context;
    Heard heard;
    ConnectivitySubscription subscription = heard.listen(source, &context);
    EXPECT_TRUE(heard.states.isEmpty()); // never answered inside subscribe()
    ASSERT_TRUE(waitUntil([&] { return !heard.states.isEmpty(); }));
    EXPECT_EQ(heard.states, QList<bool>{false});

    source.setOnline(true);
    source.setOnline(true); // no change, nothing heard
    source.setOnline(false);
    source.reportError(u"stream broke"_s);
    // The event loop does not run between the changes and this check. The first false is the
    // initial answer; the repeated setOnline(true) adds nothing.
    EXPECT_EQ(heard.states, (QList<bool>{false, true, false}));
    EXPECT_EQ(heard.errors, QStringList{u"stream broke"_s});
}

TEST(Connectivity, ChangeBeforeTheFirstAnswerReplacesIt)
{
    FakeConnectivity source(/*online=*/true);
    QObject context;
    Heard heard;
    ConnectivitySubscription subscription = heard.listen(source, &context);
    source.setOnline(false);
    // Running until idle, rather than until something is heard, gives a stale initial true the
    // chance to show up as a second entry.
    runUntilIdle();
    EXPECT_EQ(heard.states, QList<bool>{false});
}

TEST(Connectivity, NothingIsHeardAfterCancelOrWhenTheContextGoes)
{
    FakeConnectivity source;
    Heard cancelledEarly;
    Heard cancelledLater;
    Heard contextGone;
    QObject context;
    auto shortLived = std::make_unique<QObject>();

    ConnectivitySubscription early = cancelledEarly.listen(source, &context);
    ConnectivitySubscription later = cancelledLater.listen(source, &context);
    ConnectivitySubscription orphan = contextGone.listen(source, shortLived.get());
    early.cancel(); // before even the first answer
    ASSERT_TRUE(waitUntil([&] { return !cancelledLater.states.isEmpty() && !contextGone.states.isEmpty(); }));
    later = ConnectivitySubscription(); // replacing the handle cancels the old subscription
    // The handle still exists, but destroying the context alone must end its subscription.
    shortLived.reset();
    EXPECT_FALSE(orphan.isActive());

    source.setOnline(false);
    source.reportError(u"late"_s);
    runUntilIdle();
    EXPECT_TRUE(cancelledEarly.states.isEmpty());
    EXPECT_EQ(cancelledLater.states, QList<bool>{true});
    EXPECT_EQ(contextGone.states, QList<bool>{true});
    EXPECT_TRUE(cancelledLater.errors.isEmpty());
}

TEST(Connectivity, CheckAnswersTheStateOrTheFailure)
{
    FakeConnectivity source(/*online=*/false);
    // The optional keeps an answer of offline apart from a task that gave no answer.
    EXPECT_EQ(runTask(source.checkOnline()), std::optional<bool>(false));
    source.setOnline(true);
    EXPECT_EQ(runTask(source.checkOnline()), std::optional<bool>(true));
    source.setCheckFailure(u"no answer from the network manager"_s);
    EXPECT_EQ(runTask(checkError(&source)).value(), u"no answer from the network manager"_s);
    // Two checks were answered and one failed; the failed one counts too, though the source was
    // still set online.
    EXPECT_EQ(source.checkCount(), 3);
}

TEST(QtConnectivity, WithoutBackendReportsOnlineAndLogsOnce)
{
    // The capture must exist before the object below, because the missing backend is logged before
    // anyone subscribes.
    testing_support::LogCapture log;
    QtConnectivity connectivity(QtConnectivity::Backend::None);
    EXPECT_FALSE(connectivity.hasBackend());
    EXPECT_TRUE(connectivity.isOnline());
    EXPECT_EQ(log.lines(), QStringList{u"[Connectivity] No network information backend; reporting online"_s});

    QObject context;
    Heard heard;
    ConnectivitySubscription subscription = heard.listen(connectivity, &context);
    ASSERT_TRUE(waitUntil([&] { return !heard.states.isEmpty(); }));
    EXPECT_EQ(heard.states, QList<bool>{true});
    EXPECT_EQ(runTask(connectivity.checkOnline()), std::optional<bool>(true));
}

TEST(QtConnectivity, SystemBackendAnswersItsOwnState)
{
    // Whatever this machine offers: a back end that reports, or the fixed online state.
    testing_support::LogCapture log;
    QtConnectivity connectivity;
    EXPECT_EQ(log.contains(u"[Connectivity] No network information backend"_s), !connectivity.hasBackend());
    QObject context;
    Heard heard;
    ConnectivitySubscription subscription = heard.listen(connectivity, &context);
    ASSERT_TRUE(waitUntil([&] { return !heard.states.isEmpty(); }));
    // Only the first entry is compared, since a real backend may report further changes while the
    // loop runs.
    EXPECT_EQ(heard.states.first(), connectivity.isOnline());
    EXPECT_EQ(runTask(connectivity.checkOnline()), std::optional<bool>(connectivity.isOnline()));
}

TEST(QtConnectivity, ReachabilityCountsAsOnlineOnlyWhenTheInternetMayBeReached)
{
    using R = QNetworkInformation::Reachability;
    // Unknown counts as online, so a backend that cannot tell does not make the application act as
    // offline. Local and Site mean a network is there but the internet is not known to be
    // reachable through it, so they count as offline.
    const struct {
        R reachability;
        bool online;
    } cases[] = {{R::Online, true}, {R::Unknown, true}, {R::Disconnected, false}, {R::Local, false}, {R::Site, false}};
    for (const auto& item : cases) {
        EXPECT_EQ(QtConnectivity::isOnlineReachability(item.reachability), item.online)
            << static_cast<int>(item.reachability);
    }
}

} // namespace
