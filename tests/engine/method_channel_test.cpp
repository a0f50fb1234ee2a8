/*
 * Sends method calls between an application side and a host side joined in one process and checks
 * what comes back. The application's messages pass through the server's table, while the host
 * channel sits directly on the engine messenger. A handler answers through the MethodResult it is
 * given, and the caller's callback then receives a MethodOutcome: a success, an error with a code,
 * or not implemented. Callbacks arrive through the event loop, so a test waits for its outcome to
 * be filled in before reading it. The cases also cover handlers that answer twice, late, from
 * another thread or not at all.
 */
#include <engine/engine_messenger.h>
#include <engine/messenger_table.h>
#include <engine/method_channel.h>
#include <engine/standard_codec.h>

#include <tests/support/test_support.h>

#include <QThread>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodOutcome;
using engine::MethodResult;
using testing_support::waitUntil;

namespace {

// The application reaches the host through the C table, as libApp.so does.
class MethodChannelTest : public ::testing::Test {
protected:
    // The order of these members matters: each is built from ones above it, and destruction runs
    // the other way, so the channels go before the messengers they use.
    engine::EngineMessenger engineMessenger;
    engine::MessengerTableServer server{engineMessenger.appSide()};
    engine::TableMessenger appMessenger{server.table()};
    MethodChannel hostChannel{engineMessenger.hostSide(), u"gridwright/test"_s};
    MethodChannel appChannel{appMessenger, u"gridwright/test"_s};
};

TEST_F(MethodChannelTest, AnswersArriveQueuedOnTheMainThreadAfterTheCallReturns)
{
    QVariantMap received;
    hostChannel.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        received = call.argumentMap();
        // Answering at once must still not run the caller's callback inside this handler.
        result->success(QVariantMap{{u"ok"_s, true}});
    });

    bool answered = false;
    bool returned = false;
    bool answeredBeforeReturn = false;
    QThread* answerThread = nullptr;
    // The callback compares against a flag that is set just after invokeMethod returns, so it can
    // tell a nested call from a queued one.
    appChannel.invokeMethod(u"ping"_s, QVariantMap{{u"n"_s, qint64(3)}}, [&](const MethodOutcome& outcome) {
        answeredBeforeReturn = !returned;
        answerThread = QThread::currentThread();
        EXPECT_TRUE(outcome.isSuccess());
        EXPECT_TRUE(outcome.value.toMap()[u"ok"_s].toBool());
        answered = true;
    });
    returned = true;
    // The handler may have answered already, but the callback must not have run before the event
    // loop gets its turn.
    EXPECT_FALSE(answered);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(answeredBeforeReturn);
    EXPECT_EQ(answerThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(received[u"n"_s].toLongLong(), 3);
}

TEST_F(MethodChannelTest, UnknownMethodAnswersNotImplemented)
{
    hostChannel.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == u"known"_s) {
            result->success();
            return;
        }
        // The handler itself reports a method it does not know; this is a different outcome from
        // the error given when no handler is set.
        result->notImplemented();
    });
    std::optional<MethodOutcome> outcome;
    appChannel.invokeMethod(u"nope"_s, {}, [&](const MethodOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->isNotImplemented());
}

TEST_F(MethodChannelTest, NoHandlerGivesAClearError)
{
    std::optional<MethodOutcome> outcome;
    // No handler is set on the host channel, yet the caller still gets an answer and is not left
    // waiting.
    appChannel.invokeMethod(u"anything"_s, {}, [&](const MethodOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->isError());
    EXPECT_EQ(outcome->code, QString::fromUtf16(engine::kChannelErrorNoHandler));
    // The message names the channel, which tells a developer where the handler is missing.
    EXPECT_TRUE(outcome->message.contains(u"gridwright/test"_s));
}

TEST_F(MethodChannelTest, ErrorsCarryCodeMessageAndDetails)
{
    hostChannel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->error(u"bad_args"_s, u"Missing path"_s, QVariantMap{{u"field"_s, u"path"_s}});
        result->success(); // ignored: the first answer counts
    });
    std::optional<MethodOutcome> outcome;
    int answers = 0;
    appChannel.invokeMethod(u"trim"_s, {}, [&](const MethodOutcome& o) {
        outcome = o;
        ++answers;
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // Gives a second answer time to arrive; checking the count right after the first would miss
    // it.
    testing_support::runUntilIdle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(outcome->code, u"bad_args"_s);
    EXPECT_EQ(outcome->message, u"Missing path"_s);
    EXPECT_EQ(outcome->details.toMap()[u"field"_s].toString(), u"path"_s);
}

TEST_F(MethodChannelTest, AHandlerThatKeepsNoResultStillAnswersOnce)
{
    // The result is destroyed unanswered when the handler returns. That must itself produce an
    // answer, or the caller would wait for ever.
    hostChannel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
    std::optional<MethodOutcome> outcome;
    appChannel.invokeMethod(u"forgetful"_s, {}, [&](const MethodOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->isError());
    EXPECT_EQ(outcome->code, QString::fromUtf16(engine::kChannelErrorNoAnswer));
}

TEST_F(MethodChannelTest, DelayedAnswerFromAnotherThreadArrivesOnTheMainThread)
{
    hostChannel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // The result moves out of the handler into the worker's function, so it stays alive after
        // the handler has returned. It is answered, and may be released, on the worker thread.
        QThread* worker = QThread::create([r = std::shared_ptr<MethodResult>(std::move(result))] { r->success(42); });
        // Nobody keeps a pointer to the thread, so it deletes itself once it has finished.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    });
    QThread* answerThread = nullptr;
    std::optional<MethodOutcome> outcome;
    appChannel.invokeMethod(u"slow"_s, {}, [&](const MethodOutcome& o) {
        outcome = o;
        answerThread = QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->value.toLongLong(), 42);
    // The answer was given on the worker, but the callback must run on the main thread, so callers
    // need no locking.
    EXPECT_EQ(answerThread, QCoreApplication::instance()->thread());
}

TEST_F(MethodChannelTest, HostCallsReachTheApplicationSide)
{
    QString seen;
    // The roles are swapped here: the application side handles and the host side calls, so the
    // request crosses the table in the other direction.
    appChannel.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        seen = call.method;
        result->success();
    });
    std::optional<MethodOutcome> outcome;
    hostChannel.invokeMethod(u"recordEvent"_s, QVariantMap{{u"kind"_s, u"captureEnded"_s}},
                             [&](const MethodOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(seen, u"recordEvent"_s);
    EXPECT_TRUE(outcome->isSuccess());
}

TEST_F(MethodChannelTest, UnencodableArgumentsFailWithoutSending)
{
    int calls = 0;
    hostChannel.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });
    std::optional<MethodOutcome> outcome;
    // A raw byte array is not a value the codec can encode. The failure still comes back through
    // the callback, so callers have one place to handle errors.
    appChannel.invokeMethod(u"x"_s, QVariant(QByteArray("raw")), [&](const MethodOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->isError());
    // The count shows that the error arose on the sending side and not from the handler.
    EXPECT_EQ(calls, 0);
}

TEST_F(MethodChannelTest, MalformedBytesNeverReachTheHandler)
{
    int calls = 0;
    hostChannel.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });
    std::optional<MethodOutcome> outcome;
    // Goes past the channel, which would encode a proper call, and sends raw bytes under the same
    // channel name. The answer therefore has to be decoded by hand.
    appMessenger.send(u"gridwright/test"_s, QByteArray::fromHex("07ff"), [&](std::optional<QByteArray> answer) {
        outcome = answer ? engine::StandardCodec::decodeOutcome(*answer) : MethodOutcome();
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->isError());
    EXPECT_EQ(outcome->code, QString::fromUtf16(engine::kChannelErrorMalformed));
    // The bytes are turned down before a MethodCall is made, so a handler can rely on getting a
    // decoded call.
    EXPECT_EQ(calls, 0);
}

// Reached by the handler below without going through its own captures, which the test watches.
std::weak_ptr<int> g_handlerCapture;
// Set inside the handler and read after the answer has arrived, because the handler's own state is
// gone by then.
bool g_captureAliveAfterRemoval = false;
// The handler reaches its channel through this pointer, which leaves the shared integer as its one
// capture.
MethodChannel* g_selfRemovingChannel = nullptr;

TEST_F(MethodChannelTest, AnApplicationHandlerMayRemoveItselfWhileItRuns)
{
    auto capture = std::make_shared<int>(1);
    // A weak pointer watches the integer without keeping it alive. Once the local pointer is moved
    // into the handler, the integer lives exactly as long as the handler's captures do.
    g_handlerCapture = capture;
    g_captureAliveAfterRemoval = false;
    g_selfRemovingChannel = &appChannel;
    appChannel.setMethodCallHandler([capture = std::move(capture)](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // Replaces the function that is running at this moment. If the channel destroyed it here,
        // the read of the capture below would touch freed memory.
        g_selfRemovingChannel->setMethodCallHandler({});
        // The running handler must outlive its own removal.
        g_captureAliveAfterRemoval = !g_handlerCapture.expired();
        result->success(qint64(*capture));
    });

    std::optional<MethodOutcome> first;
    hostChannel.invokeMethod(u"once"_s, QVariantMap(), [&](const MethodOutcome& o) { first = o; });
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(g_captureAliveAfterRemoval);
    ASSERT_TRUE(first->isSuccess());
    EXPECT_EQ(first->value.toLongLong(), 1);
    // Staying alive for the running call must not become a leak: when the call is over, the
    // removed handler and its capture are gone.
    EXPECT_TRUE(g_handlerCapture.expired());

    std::optional<MethodOutcome> second;
    // The removal holds for later calls, which get the same error as a channel that never had a
    // handler.
    hostChannel.invokeMethod(u"again"_s, QVariantMap(), [&](const MethodOutcome& o) { second = o; });
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(second->isError());
    EXPECT_EQ(second->code, QString::fromUtf16(engine::kChannelErrorNoHandler));
}

} // namespace
