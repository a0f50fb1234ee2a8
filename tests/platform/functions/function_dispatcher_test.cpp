/*
 * Calls registered functions through a client and checks what comes back: the handler's result, or
 * an error with a code, a message and details. A call goes from the client, which asks for the
 * current caller, through the dispatcher to a handler coroutine, and its answer returns by way of
 * the event loop. The helpers turn a call into a plain Outcome, so the tests compare values
 * instead of catching exceptions. The timing tests hold a handler at a gate, which lets them
 * choose whether the answer comes before or after the deadline.
 */
#include <platform/functions/function_dispatcher.h>
#include <platform/functions/functions_client.h>

#include <platform/backend_error.h>
#include <tests/support/test_support.h>

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::BackendError;
using platform::Caller;
using platform::FunctionDispatcher;
using platform::FunctionsClient;
using testing_support::runUntilIdle;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// What a call ended with: the result, or the error's three parts.
struct Outcome {
    QVariantMap result;
    QString code; // empty on success
    QString message;
    QVariantMap details;
};

// The name and data are taken by value, because a coroutine keeps its parameters across suspension
// but not what a reference refers to. The client is a bare pointer and must outlive the task. Only
// BackendError is caught; another exception would surface from the task and fail the test.
QCoro::Task<Outcome> callAndCatch(FunctionsClient* client, QString name, QVariantMap data,
                                  std::chrono::milliseconds timeout)
{
    Outcome outcome;
    try {
        outcome.result = co_await client->call(name, data, timeout);
    } catch (const BackendError& error) {
        outcome.code = error.code();
        outcome.message = error.message();
        outcome.details = error.details();
    }
    co_return outcome;
}

// Runs the task to its end before returning, so the caller may pass temporaries. Tests that need
// to act while a call is pending use callAndCatch directly.
Outcome callNow(FunctionsClient& client, const QString& name, const QVariantMap& data = {},
                std::chrono::milliseconds timeout = FunctionsClient::kDefaultTimeout)
{
    return runTask(callAndCatch(&client, name, data, timeout)).value();
}

// Handlers (coroutines are free functions; the registered lambdas only forward to them).

QCoro::Task<QVariantMap> echo(QVariantMap data, Caller caller)
{
    // Hands back what the handler received, so a test can check the arguments from the outside.
    co_return QVariantMap{{u"data"_s, data}, {u"uid"_s, caller.uid}, {u"anonymous"_s, caller.isAnonymous}};
}

QCoro::Task<QVariantMap> failWith(BackendError error)
{
    throw error;
    // Never reached, but the co_return makes this a coroutine. Without it the function would throw
    // at the call itself instead of handing the error over through the task.
    co_return {};
}

QCoro::Task<QVariantMap> failUnexpectedly()
{
    // Carries a telling word that must show up in the log but not in the caller's message.
    throw std::runtime_error("database row 17 has a secret-looking field");
    co_return {};
}

// Answers only once the gate opens.
QCoro::Task<QVariantMap> waitForGate(QFuture<void> gate, bool* finished)
{
    co_await gate;
    *finished = true;
    co_return QVariantMap{{u"late"_s, true}};
}

// The order of the members matters: the client is built on the dispatcher and its lambda reads
// m_caller, so both are declared before it and destroyed after it.
class FunctionDispatcherTest : public ::testing::Test {
protected:
    FunctionDispatcherTest()
    {
        m_dispatcher.registerFunction(u"echo"_s, [](QVariantMap data, Caller caller) {
            return echo(std::move(data), std::move(caller));
        });
    }

    FunctionDispatcher m_dispatcher;
    Caller m_caller{u"u1"_s, u"coach@example.com"_s, false};
    // Reads m_caller whenever it is asked, so a test can switch the user between calls without a
    // new client.
    FunctionsClient m_client{m_dispatcher, [this] { return m_caller; }};
};

TEST_F(FunctionDispatcherTest, HandlerGetsTheDataAndTheCallerAtTheMomentOfTheCall)
{
    const QVariantMap data{{u"teamId"_s, u"T1"_s}, {u"nested"_s, QVariantMap{{u"n"_s, 3}}}};
    Outcome outcome = callNow(m_client, u"echo"_s, data);
    ASSERT_TRUE(outcome.code.isEmpty()) << outcome.message.toStdString();
    EXPECT_EQ(outcome.result.value(u"data"_s).toMap(), data);
    EXPECT_EQ(outcome.result.value(u"uid"_s).toString(), u"u1"_s);

    // Same client, new caller: the second call must see the guest, which shows that the identity
    // is not fixed when the client is made.
    m_caller = Caller{u"guest"_s, {}, true, {}};
    outcome = callNow(m_client, u"echo"_s);
    EXPECT_EQ(outcome.result.value(u"uid"_s).toString(), u"guest"_s);
    EXPECT_TRUE(outcome.result.value(u"anonymous"_s).toBool());

    // With an empty caller function the handler still runs and gets an empty uid.
    FunctionsClient nobody(m_dispatcher, {});
    EXPECT_EQ(callNow(nobody, u"echo"_s).result.value(u"uid"_s).toString(), QString());
}

TEST_F(FunctionDispatcherTest, HandlerErrorsArriveWithCodeMessageAndDetails)
{
    const QList<BackendError> errors{
        BackendError(u"invalid-argument"_s, u"x"_s, {{u"reason"_s, u"code-exhausted"_s}}),
        BackendError(u"unauthenticated"_s, u"Sign in first"_s),
        BackendError(u"permission-denied"_s, u"Coaches only"_s, {{u"role"_s, u"player"_s}}),
        BackendError(u"failed-precondition"_s, QString()),
        BackendError(u"unavailable"_s, u"Video service down"_s, {{u"retryAfterMs"_s, 2000}}),
    };
    for (const BackendError& error : errors) {
        // Registers the same name on each pass, so each error replaces the one before. The error
        // is captured by value, since the handler outlives the loop's pass.
        m_dispatcher.registerFunction(u"fails"_s, [error](QVariantMap, Caller) { return failWith(error); });
        const Outcome outcome = callNow(m_client, u"fails"_s);
        EXPECT_EQ(outcome.code, error.code());
        EXPECT_EQ(outcome.message, error.message());
        EXPECT_EQ(outcome.details, error.details()) << error.code().toStdString();
    }
}

TEST_F(FunctionDispatcherTest, UnknownFunctionIsNotFound)
{
    const Outcome outcome = callNow(m_client, u"noSuchFunction"_s);
    EXPECT_EQ(outcome.code, u"not-found"_s);
    EXPECT_TRUE(outcome.message.contains(u"noSuchFunction"_s));
}

// Covers two ways to fail: a throw inside the coroutine, which travels through its task, and a
// throw before there is a task at all. Both must end as "internal" with no details.
TEST_F(FunctionDispatcherTest, OtherFailuresAreInternalWithoutTheirText)
{
    // Capturing has to begin before the calls, as their log lines are checked at the end.
    testing_support::LogCapture log;
    m_dispatcher.registerFunction(u"throwsInside"_s, [](QVariantMap, Caller) { return failUnexpectedly(); });
    // This lambda has no co_await or co_return, so it is an ordinary function and throws as soon
    // as it is invoked.
    m_dispatcher.registerFunction(u"throwsBeforeStarting"_s, [](QVariantMap, Caller) -> QCoro::Task<QVariantMap> {
        throw std::logic_error("handler misconfigured");
    });
    for (const QString& name : {u"throwsInside"_s, u"throwsBeforeStarting"_s}) {
        const Outcome outcome = callNow(m_client, name);
        EXPECT_EQ(outcome.code, u"internal"_s) << name.toStdString();
        EXPECT_FALSE(outcome.message.contains(u"secret"_s));
        EXPECT_TRUE(outcome.details.isEmpty());
    }
    // The cause is kept for the backend's own log.
    EXPECT_TRUE(log.contains(u"[Functions] throwsInside failed: database row 17"_s));
    EXPECT_TRUE(log.contains(u"[Functions] throwsBeforeStarting failed: handler misconfigured"_s));
}

TEST_F(FunctionDispatcherTest, SlowHandlerExceedsItsDeadlineAndItsLateAnswerIsDropped)
{
    testing_support::LogCapture log;
    // A promise used purely as a gate: the handler awaits its future and goes on once finish() is
    // called.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    bool handlerFinished = false;
    m_dispatcher.registerFunction(u"slow"_s, [future = gate->future(), &handlerFinished](QVariantMap, Caller) {
        return waitForGate(future, &handlerFinished);
    });

    // The gate is still shut, so the 20 ms must run out whatever the machine's speed.
    const Outcome outcome = callNow(m_client, u"slow"_s, {}, 20ms);
    EXPECT_EQ(outcome.code, u"deadline-exceeded"_s);
    EXPECT_FALSE(handlerFinished);

    // The handler still runs to its end; nobody hears its answer.
    gate->finish();
    // Also keeps handlerFinished alive until the handler, which holds a pointer to it, has written
    // to it.
    ASSERT_TRUE(waitUntil([&] { return handlerFinished; }));
    EXPECT_TRUE(log.contains(u"[Functions] Late answer of slow dropped"_s));
}

TEST_F(FunctionDispatcherTest, HandlerWithinItsDeadlineAnswers)
{
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    bool handlerFinished = false;
    m_dispatcher.registerFunction(u"slow"_s, [future = gate->future(), &handlerFinished](QVariantMap, Caller) {
        return waitForGate(future, &handlerFinished);
    });
    // Started but not awaited, with a deadline long enough not to interfere while the gate is
    // opened.
    auto call = callAndCatch(&m_client, u"slow"_s, {}, 10s);
    // Lets the call get as far as it can and settle at the gate, so that the answer really follows
    // a wait.
    runUntilIdle();
    gate->finish();
    const Outcome outcome = runTask(std::move(call)).value();
    EXPECT_TRUE(outcome.code.isEmpty());
    EXPECT_TRUE(outcome.result.value(u"late"_s).toBool());
}

TEST_F(FunctionDispatcherTest, AnswersNeverArriveInsideTheCall)
{
    bool answered = false;
    auto call = [](FunctionsClient* client, bool* done) -> QCoro::Task<void> {
        // The lambda captures nothing and takes pointers as parameters, because the lambda object
        // is gone after this statement while its coroutine is still running.
        co_await client->call(u"echo"_s);
        *done = true;
    }(&m_client, &answered);
    // No event loop has run yet, so even a handler that finishes at once may not have answered.
    // Callers can rely on finishing their own setup first.
    EXPECT_FALSE(answered);
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST_F(FunctionDispatcherTest, NonPositiveTimeoutFailsWithoutRunningTheHandler)
{
    bool ran = false;
    m_dispatcher.registerFunction(u"marks"_s, [&ran](QVariantMap data, Caller caller) {
        ran = true;
        return echo(std::move(data), std::move(caller));
    });
    // Zero is the boundary case: the time is already up, so the call fails with the same code as a
    // real timeout.
    EXPECT_EQ(callNow(m_client, u"marks"_s, {}, 0ms).code, u"deadline-exceeded"_s);
    EXPECT_FALSE(ran);
}

TEST_F(FunctionDispatcherTest, CallsInFlightSurviveTheDispatcher)
{
    auto dispatcher = std::make_unique<FunctionDispatcher>();
    dispatcher->registerFunction(u"echo"_s, [](QVariantMap data, Caller caller) {
        return echo(std::move(data), std::move(caller));
    });
    FunctionsClient client(*dispatcher, [] { return Caller{u"u2"_s, {}, false, {}}; });
    auto call = callAndCatch(&client, u"echo"_s, {}, 10s);
    // The call has been made but the event loop has not run since. The client still refers to the
    // destroyed dispatcher, so it must not be used for another call.
    dispatcher.reset();
    EXPECT_EQ(runTask(std::move(call)).value().result.value(u"uid"_s).toString(), u"u2"_s);
}

TEST_F(FunctionDispatcherTest, RegistrationReplacesAndListsNames)
{
    m_dispatcher.registerFunction(u"ensureFilmTeam"_s, [](QVariantMap, Caller) -> QCoro::Task<QVariantMap> {
        return failWith(BackendError(u"internal"_s, u"old"_s));
    });
    m_dispatcher.registerFunction(u"ensureFilmTeam"_s, [](QVariantMap data, Caller caller) {
        return echo(std::move(data), std::move(caller));
    });
    // Success proves that the second handler took over, as the first would have answered
    // "internal".
    EXPECT_TRUE(callNow(m_client, u"ensureFilmTeam"_s).code.isEmpty());
    // The name registered twice is listed once.
    EXPECT_EQ(m_dispatcher.functionNames(), (QStringList{u"echo"_s, u"ensureFilmTeam"_s}));
    EXPECT_TRUE(m_dispatcher.hasFunction(u"echo"_s));
    EXPECT_EQ(FunctionsClient::kDefaultTimeout, 60s);
}

} // namespace
