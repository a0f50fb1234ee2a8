/*
 * Drives FilmMobileUpload against a scripted HTTP server and hand-advanced timers, so that chunk
 * ranges, retries, time-outs and cancelling can be checked without sitting through the real
 * delays. A test fills the server's script first and then calls startUpload; the callbacks write
 * into the fixture's one Outcome while the server records what it received. Time-outs come from
 * the test advancing the timers, so an advance has to wait until the request or retry delay it is
 * meant for exists. The last two tests check the status query and the Range parser by themselves.
 */
#include <app/services/film_mobile_upload.h>

#include <platform/server/loopback_http_server.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/app/services/upload_test_support.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using upload_testing::ScriptedUploadServer;

namespace {

// What a transfer reported.
struct Outcome {
    QList<qint64> committed;
    QList<double> progress;
    QStringList log;
    std::optional<QString> error;
    bool done = false;

    // True after either ending, so a wait on it also returns when a transfer fails, and the test
    // can then show the error instead of running into its time limit.
    bool finished() const { return done || error.has_value(); }
};

class FilmMobileUploadTest : public ::testing::Test {
protected:
    // Only the length matters to these tests, so resize sets it without writing data. The size is
    // also the file name: a second call with the same size in one test reuses the same path.
    QString makeFile(qint64 size)
    {
        const QString path = dir.filePath(u"film-%1.bin"_s.arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    // Constructing the upload is enough to start it. The callbacks capture the fixture, and the
    // caller must keep the returned pointer for as long as the transfer should run.
    std::unique_ptr<FilmMobileUpload> startUpload(const QString& path, qint64 startOffset = 0)
    {
        FilmMobileUpload::Callbacks callbacks;
        callbacks.onCommitted = [this](qint64 offset) { outcome.committed.append(offset); };
        callbacks.onProgress = [this](double percent) { outcome.progress.append(percent); };
        callbacks.onError = [this](const QString& text) { outcome.error = text; };
        callbacks.onDone = [this] { outcome.done = true; };
        callbacks.log = [this](const QString& line) { outcome.log.append(line); };
        return std::make_unique<FilmMobileUpload>(path, server.url(), startOffset, callbacks, timers.factory());
    }

    QList<QByteArray> ranges() const
    {
        QList<QByteArray> out;
        for (const auto& request : server.received) {
            out.append(request.contentRange);
        }
        return out;
    }

    QTemporaryDir dir;
    ScriptedUploadServer server;
    cloud_test::ManualTimers timers;
    // Written by the callbacks of whichever upload is running; a test with several transfers has
    // to reset it between them.
    Outcome outcome;
};

TEST_F(FilmMobileUploadTest, ChunksFollowTheServersRangeOrTheChunkEnd)
{
    // 308 without Range moves to the chunk's end; a Range ending at 4999999 resends from 5000000.
    server.script = {{308, {}}, {308, "bytes=0-4999999"}, {308, "bytes=0-19999999"}, {201, {}}};
    // 25000000 bytes in chunks of 8388608 make the three chunks named in the log, yet four
    // requests go out, because the second answer moves the offset back.
    auto upload = startUpload(makeFile(25'000'000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }, 20000));
    EXPECT_TRUE(outcome.done);
    // The third request again spans a full chunk: 5000000 + 8388608 - 1 = 13388607. The answer to
    // it reaches 19999999, beyond what was sent, and is followed all the same, so the last request
    // starts at 20000000 and stops at the file's last byte.
    EXPECT_EQ(ranges(), (QList<QByteArray>{"bytes 0-8388607/25000000", "bytes 8388608-16777215/25000000",
                                           "bytes 5000000-13388607/25000000", "bytes 20000000-24999999/25000000"}));
    EXPECT_EQ(server.received.at(3).bodyBytes, 5'000'000);
    // Committed offsets may go backwards, here from 8388608 to 5000000. The last one comes from
    // the 201, which carries no Range, and equals the file's size.
    EXPECT_EQ(outcome.committed, (QList<qint64>{8388608, 5000000, 20000000, 25000000}));
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 100.0);
    EXPECT_TRUE(outcome.log.contains(u"mobile upload start: size=25000000 chunk=8388608 chunks=3"_s));
    EXPECT_TRUE(outcome.log.contains(u"PUT bytes 0-8388607/25000000 (attempt 1)"_s));
    EXPECT_TRUE(outcome.log.contains(u"chunk status=308 range=null"_s));
    EXPECT_TRUE(outcome.log.contains(u"final PUT success (201)"_s));
}

TEST_F(FilmMobileUploadTest, FilesAtAndJustPastOneChunk)
{
    // The sizes sit on both sides of the boundary: 8388608 bytes fit one request, and one byte
    // more needs a second request whose range starts and ends at 8388608.
    const struct {
        qint64 size;
        QList<QByteArray> ranges;
    } cases[] = {
        {8'388'608, {"bytes 0-8388607/8388608"}},
        {8'388'609, {"bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609"}},
    };
    for (const auto& c : cases) {
        // Both cases share the fixture. Without these resets the first case's requests would be
        // compared again, and its done flag would end the second wait at once.
        server.received.clear();
        outcome = {};
        server.script = {{308, "bytes=0-8388607"}, {200, {}}};
        if (c.size == 8'388'608) {
            server.script = {{200, {}}};
        }
        auto upload = startUpload(makeFile(c.size));
        ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }, 20000));
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(ranges(), c.ranges);
    }
}

TEST_F(FilmMobileUploadTest, ARefusedChunkEndsTheTransferWithoutARetry)
{
    // The 308 lets the first chunk through, so the refusal meets the second one.
    server.script = {{308, {}}, {403, {}}};
    auto upload = startUpload(makeFile(10'000'000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.error, u"Upload failed: server responded 403."_s);
    EXPECT_EQ(server.received.size(), 2u);
    // Zero covers both kinds of timer: no retry is waiting, and the refused chunk's own time limit
    // is gone too.
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(FilmMobileUploadTest, SixTimeOutsInARowStallTheTransfer)
{
    // An entry ending in true leaves its request unanswered, so the chunk timer has to end it.
    for (int i = 0; i < 6; ++i) {
        server.script.push_back({0, {}, true});
    }
    auto upload = startUpload(makeFile(1000));
    for (size_t request = 1; request <= 6; ++request) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return server.received.size() == request; }));
        timers.advanceAll(FilmMobileUpload::kChunkTimeoutMs);
        // One first try and five retries make six requests. After the sixth time-out the transfer
        // gives up, so waiting for another retry delay here would fail.
        if (request < 6) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return timers.activeCount() == 1; }));
            timers.advanceAll(FilmMobileUpload::kRetryDelayMs);
        }
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.error, u"Upload stalled and could not recover (timeout after 120s)."_s);
    EXPECT_TRUE(outcome.log.contains(u"retry at offset=0 (timeout after 120s), attempt 5"_s));
}

// A chunk that cannot be read whole (the file shrank after the transfer measured it) is retried
// like a network failure and, still short after five retries, stalls the transfer without
// sending a short body.
TEST_F(FilmMobileUploadTest, AChunkThatCannotBeReadIsRetriedAndThenStalls)
{
    server.script.push_back({0, {}, true});
    const QString path = makeFile(10'000'000);
    auto upload = startUpload(path);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.received.size() == 1; }));
    // The first chunk still needs 8388608 bytes, but only 5000000 are left, so each retry from
    // offset 0 comes up short.
    ASSERT_TRUE(QFile::resize(path, 5'000'000));
    timers.advanceAll(FilmMobileUpload::kChunkTimeoutMs);
    // The waits watch the timers and the outcome, not the server, because a retry that fails to
    // read sends nothing. Five delays are enough to reach the stall; the sixth pass is only an
    // upper bound.
    for (int retry = 0; retry < 6 && !outcome.finished(); ++retry) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return timers.activeCount() == 1 || outcome.finished(); }));
        timers.advanceAll(FilmMobileUpload::kRetryDelayMs);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.error, u"Upload stalled and could not recover (file read failed: the file ended early)."_s);
    EXPECT_TRUE(outcome.log.contains(u"retry at offset=0 (file read failed: the file ended early), attempt 5"_s));
    EXPECT_EQ(server.received.size(), 1u);
}

TEST_F(FilmMobileUploadTest, AnAnswerAfterFiveTimeOutsStartsTheCountAgain)
{
    // Five time-outs use up every retry of the first chunk. If the answer that follows did not
    // reset the count, the next time-out would stall the transfer.
    for (int i = 0; i < 5; ++i) {
        server.script.push_back({0, {}, true});
    }
    server.script.push_back({308, "bytes=0-8388607"});
    for (int i = 0; i < 5; ++i) {
        server.script.push_back({0, {}, true});
    }
    server.script.push_back({201, {}});
    auto upload = startUpload(makeFile(9'000'000));
    size_t expected = 0;
    for (int timeOut = 0; timeOut < 10; ++timeOut) {
        // The expected totals run 1 to 5, then jump to 7 and go on to 11. The last retry delay
        // leads to request 12, which gets the 201.
        ++expected;
        if (timeOut == 5) {
            ++expected; // the answered chunk, then the next one's first try
        }
        ASSERT_TRUE(testing_support::waitUntil([&] { return server.received.size() == expected; })) << timeOut;
        timers.advanceAll(FilmMobileUpload::kChunkTimeoutMs);
        ASSERT_TRUE(testing_support::waitUntil([&] { return timers.activeCount() == 1; }));
        timers.advanceAll(FilmMobileUpload::kRetryDelayMs);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(server.received.back().contentRange, "bytes 8388608-8999999/9000000");
}

TEST_F(FilmMobileUploadTest, CancellingStopsAtOnceAndReportsNothing)
{
    server.script = {{0, {}, true}};
    auto upload = startUpload(makeFile(1000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.received.size() == 1; }));
    upload->cancel();
    // A transfer that still listened to its timer would take this as a time-out and leave a retry
    // delay active.
    timers.advanceAll(FilmMobileUpload::kChunkTimeoutMs);
    EXPECT_EQ(timers.activeCount(), 0);
    EXPECT_FALSE(outcome.finished());
    EXPECT_TRUE(outcome.committed.isEmpty());
}

TEST_F(FilmMobileUploadTest, EmptyFilesAndMissingFilesNeedNoRequest)
{
    auto empty = startUpload(makeFile(0));
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_TRUE(outcome.done);
    outcome = {};
    // A start offset equal to the size leaves nothing to send, so this ends like the empty file.
    auto atEnd = startUpload(makeFile(500), 500);
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_TRUE(outcome.done);
    outcome = {};
    auto missing = startUpload(dir.filePath(u"gone.mp4"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.error, u"Couldn't read the file."_s);
    // The server's record was not cleared in between, so this covers all three transfers.
    EXPECT_TRUE(server.received.empty());
}

TEST_F(FilmMobileUploadTest, TheStatusQuestionAnswersWhatTheAddressHolds)
{
    // 200 and 201 mean the whole 5000 bytes are held. A 308 without Range means 0 here, unlike
    // during a transfer, where it counts the chunk just sent as taken.
    const struct {
        ScriptedUploadServer::Answer answer;
        std::optional<qint64> held;
    } cases[] = {
        {{200, {}}, 5000}, {{201, {}}, 5000}, {{308, "bytes=0-99"}, 100}, {{308, {}}, 0}, {{404, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        server.script = {c.answer};
        const auto held = testing_support::runTask(FilmMobileUpload::queryCommittedOffset(server.url(), 5000, timers.factory()));
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(*held, c.held) << c.answer.status;
        EXPECT_EQ(server.received.back().contentRange, "bytes */5000");
    }

    server.script = {{0, {}, true}};
    // The outer optional tells whether the query has finished, the inner one what it answered.
    auto silent = std::make_shared<std::optional<std::optional<qint64>>>();
    // The query runs in the background because the test must advance the timer while it is
    // pending. Everything it needs is a parameter, which the coroutine's frame keeps.
    auto ask = [](QString url, TimerFactory factory, std::shared_ptr<std::optional<std::optional<qint64>>> out) -> QCoro::Task<void> {
        *out = co_await FilmMobileUpload::queryCommittedOffset(url, 5000, factory);
    };
    ask(server.url(), timers.factory(), silent);
    ASSERT_TRUE(testing_support::waitUntil([&] { return timers.activeCount() == 1; }));
    timers.advanceAll(FilmMobileUpload::kStatusTimeoutMs);
    ASSERT_TRUE(testing_support::waitUntil([&] { return silent->has_value(); }));
    EXPECT_EQ(**silent, std::nullopt);
}

TEST(NextOffsetFromRangeTest, TheNumberAfterTheLastDashPlusOne)
{
    // The last dash counts, so "0-4-9" gives 9 + 1 = 10, and spaces around the number are ignored.
    // Without a dash or a number there is no offset.
    const struct {
        std::optional<QString> range;
        std::optional<qint64> offset;
    } cases[] = {
        {std::nullopt, std::nullopt},      {u"bytes=0-8388607"_s, 8388608}, {u"bytes=0- 99 "_s, 100},
        {u"bytes=0"_s, std::nullopt},      {u"bytes=0-x"_s, std::nullopt},  {u"0-4-9"_s, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextOffsetFromRange(c.range), c.offset) << c.range.value_or(u"null"_s).toStdString();
    }
}

} // namespace
