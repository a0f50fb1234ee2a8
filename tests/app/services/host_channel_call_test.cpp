/*
 * Checks that a coroutine waiting on a host method ends with an error once its messenger is
 * destroyed. recordFailure awaits the call and leaves the outcome in a shared optional, which the
 * test polls.
 */
#include <app/services/host_channel_call.h>

#include <engine/binary_messenger.h>
#include <engine/engine_messenger.h>
#include <engine/method_channel.h>

#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The optional stays unset while the call waits, then holds an empty string on success or the
// error text. Both parameters are taken by value, so the coroutine keeps its own copies while it
// is suspended.
QCoro::Task<void> recordFailure(engine::MethodChannel channel, std::shared_ptr<std::optional<QString>> failure)
{
    try {
        co_await callHostMethodValue(channel, u"stopSession"_s);
        *failure = QString();
    } catch (const std::exception& error) {
        *failure = QString::fromUtf8(error.what());
    }
}

} // namespace

// A call whose messenger goes away before anybody answers it ends with an error instead of waiting
// for ever: whether the message was still queued or the other side held its responder.
TEST(HostChannelCallTest, ACallLeftUnansweredByAMessengerThatGoesAwayFails)
{
    struct Case {
        const char* name;
        bool handlerHoldsTheResponder;
    };
    for (const Case& c : {Case{"queued", false}, Case{"held by the other side", true}}) {
        SCOPED_TRACE(c.name);
        auto messenger = std::make_unique<engine::EngineMessenger>();
        std::unique_ptr<engine::BinaryResponder> held;
        if (c.handlerHoldsTheResponder) {
            messenger->hostSide().setMessageHandler(
                u"gridwright/test"_s, [&held](const QByteArray&, std::unique_ptr<engine::BinaryResponder> responder) {
                    held = std::move(responder);
                });
        }
        auto failure = std::make_shared<std::optional<QString>>();
        QCoro::Task<void> call = recordFailure(engine::MethodChannel(messenger->appSide(), u"gridwright/test"_s), failure);
        // Without this wait the message could still be queued, and the case would repeat the first
        // one.
        if (c.handlerHoldsTheResponder) {
            ASSERT_TRUE(testing_support::waitUntil([&held] { return held != nullptr; }));
        }
        // The messenger goes first, so a held responder outlives it.
        messenger.reset();
        held.reset();
        ASSERT_TRUE(testing_support::waitUntil([failure] { return failure->has_value(); }));
        EXPECT_TRUE(failure->value().startsWith(u"channel-no-answer: "_s)) << failure->value().toStdString();
    }
}
