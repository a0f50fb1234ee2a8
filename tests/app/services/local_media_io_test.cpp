/*
 * Checks the calls that let the user pick a video and reopen it by a stored reference, and the
 * reading of a file's time and size. FakeTrimHost stands at the host's end of the channel: a test
 * sets its answer, runs the task under test on channel(), then compares the result and, in places,
 * the recorded method and arguments. Picking passes host failures on to the caller, while
 * reopening turns them into an empty result. The file facts are read from a real temporary file.
 */
#include <app/services/host_channel_call.h>
#include <app/services/local_media_io.h>

#include <engine/engine_messenger.h>
#include <engine/method_channel.h>

#include <tests/support/test_support.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The host's end of the trim channel, answering each call as the test says.
class FakeTrimHost {
public:
    using Answer = std::function<void(const engine::MethodCall& call, engine::MethodResult& result)>;

    // Both channels share one messenger and one name, so a call made on the app's channel arrives
    // at the handler set on the host's.
    FakeTrimHost() : m_hostChannel(m_messenger.hostSide(), QString::fromUtf16(kFilmTrimChannel)),
                     m_appChannel(m_messenger.appSide(), QString::fromUtf16(kFilmTrimChannel))
    {
        // The call is recorded before it is answered. If no answer is set, the result is destroyed
        // unanswered when the handler returns.
        m_hostChannel.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            calls.append(call);
            if (answer) {
                answer(call, *result);
            }
        });
    }

    engine::MethodChannel& channel() { return m_appChannel; }

    Answer answer;
    QList<engine::MethodCall> calls;

private:
    // Declared before the channels because they are built from its two sides, and members are
    // initialized in declaration order.
    engine::EngineMessenger m_messenger;
    engine::MethodChannel m_hostChannel;
    engine::MethodChannel m_appChannel;
};

TEST(LocalMediaIoTest, PickingGivesThePathAndReferenceOrNothing)
{
    FakeTrimHost host;
    // The path decides: without one the pick is empty, even with a bookmark, while a path with a
    // null bookmark is still a pick.
    const struct {
        QVariant answer;
        std::optional<ImportedVideo> picked;
    } cases[] = {
        {QVariant(), std::nullopt},
        {QVariantMap{{u"bookmark"_s, u"Ym9v"_s}}, std::nullopt},
        {QVariantMap{{u"path"_s, u"/films/a.mp4"_s}, {u"bookmark"_s, u"Ym9v"_s}}, ImportedVideo{u"Ym9v"_s, u"/films/a.mp4"_s}},
        {QVariantMap{{u"path"_s, u"/films/b.mp4"_s}, {u"bookmark"_s, QVariant()}}, ImportedVideo{std::nullopt, u"/films/b.mp4"_s}},
    };
    for (const auto& c : cases) {
        host.answer = [&c](const engine::MethodCall&, engine::MethodResult& result) { result.success(c.answer); };
        const auto picked = testing_support::runTask(pickImportedVideo(host.channel()));
        ASSERT_TRUE(picked.has_value());
        // runTask adds an optional of its own, so the inner one is the picker's answer.
        EXPECT_EQ(*picked, c.picked);
    }
    EXPECT_EQ(host.calls.last().method, u"pickVideoReference"_s);
    EXPECT_FALSE(host.calls.last().arguments.isValid());
}

TEST(LocalMediaIoTest, AHostFailureOrAWrongAnswerReachesThePicker)
{
    FakeTrimHost host;
    // A host error arrives as its code and message joined by a colon: the code picker and the
    // message No window give "picker: No window".
    const struct {
        std::function<void(engine::MethodResult&)> answer;
        QString failure;
    } cases[] = {
        {[](engine::MethodResult& r) { r.error(u"picker"_s, u"No window"_s); }, u"picker: No window"_s},
        {[](engine::MethodResult& r) { r.success(u"/films/a.mp4"_s); },
         u"pickVideoReference answered something other than a map"_s},
        {[](engine::MethodResult& r) { r.success(QVariantMap{{u"path"_s, 5}}); },
         u"pickVideoReference answered a path or bookmark that is not text"_s},
    };
    for (const auto& c : cases) {
        host.answer = [&c](const engine::MethodCall&, engine::MethodResult& result) { c.answer(result); };
        // Drops the picked value, which leaves a task of void to hand to failureOf.
        auto pick = [](engine::MethodChannel channel) -> QCoro::Task<void> { co_await pickImportedVideo(channel); };
        const auto failure = testing_support::runTask(testing_support::failureOf(pick(host.channel())));
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(LocalMediaIoTest, ReopeningAReferenceGivesAPathOrNothingAndNeverFails)
{
    FakeTrimHost host;
    // A null answer and an error must look the same to the caller: an empty path.
    host.answer = [](const engine::MethodCall& call, engine::MethodResult& result) {
        const QString reference = call.argumentMap().value(u"bookmark"_s).toString();
        if (reference == u"good"_s) {
            result.success(u"/films/a.mp4"_s);
        } else if (reference == u"stale"_s) {
            result.success(QVariant());
        } else {
            result.error(u"bad"_s, u"Not a reference"_s);
        }
    };
    EXPECT_EQ(testing_support::runTask(accessBookmarkedSource(host.channel(), u"good"_s)), std::optional<QString>(u"/films/a.mp4"_s));
    EXPECT_EQ(testing_support::runTask(accessBookmarkedSource(host.channel(), u"stale"_s)),
              std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_EQ(testing_support::runTask(accessBookmarkedSource(host.channel(), u"junk"_s)),
              std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_EQ(host.calls.first().method, u"accessSource"_s);
    EXPECT_EQ(host.calls.first().arguments, QVariant(QVariantMap{{u"bookmark"_s, u"good"_s}}));

    // Nobody on the other end answers "nothing" too.
    engine::EngineMessenger lonely;
    engine::MethodChannel unanswered(lonely.appSide(), QString::fromUtf16(kFilmTrimChannel));
    EXPECT_EQ(testing_support::runTask(accessBookmarkedSource(unanswered, u"good"_s)),
              std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST(LocalMediaIoTest, FileFactsOrZeroes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"take.mp4"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // ReadWrite keeps the 1234 bytes, where WriteOnly would empty the file. The time is set after
    // the content has been written and closed, so that no later write moves it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    EXPECT_EQ(testing_support::runTask(sourceFileStats(path)), (FileFacts{1'700'000'000'000, 1234}));
    EXPECT_EQ(testing_support::runTask(sourceFileStats(dir.filePath(u"missing.mp4"_s))), FileFacts{});
    EXPECT_EQ(testing_support::runTask(sourceFileStats(QString())), FileFacts{});
    // A folder must not report a positive size.
    EXPECT_LT(testing_support::runTask(sourceFileStats(dir.path()))->sizeBytes, 1);
}

} // namespace
