/*
 * Pins down what a failed upload call tells the user, whether it is worth another try, and how the
 * retry helper acts on that. The first two tests run tables of code and reason through the
 * deciding functions, and the third builds the exception from a backend error. The retry tests
 * start a coroutine without awaiting it: ScriptedStart throws one scripted code per try, and each
 * pause sits in ManualTimers until the test moves them, so a test has to wait for a timer, advance
 * it, and then look at the tries.
 */
#include <app/services/film_upload_exception.h>
#include <app/services/retry_upload_start.h>

#include <tests/app/services/cloud_test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A known reason decides the text, whatever the code: internal with mux-unavailable speaks of Mux.
// An unknown one leaves it to the code, as permission-denied with "whatever" does, and when
// neither has a text of its own both are shown, as in "internal: boom".
TEST(FilmUploadExceptionTest, ReasonsComeBeforeCodes)
{
    const struct {
        QString code;
        QString reason;
        // Details can extend a text but aren't required: " 10 assets " is trimmed and put in
        // brackets, while a muxMessage of blanks counts as none.
        std::optional<QVariantMap> details;
        QString text;
    } cases[] = {
        {u"internal"_s, u"mux-asset-limit"_s, QVariantMap{{u"muxMessage"_s, u"  "_s}},
         u"The Mux account has hit its asset limit. Delete old film or takes, or upgrade the Mux plan, then try again."_s},
        {u"internal"_s, u"mux-asset-limit"_s, QVariantMap{{u"muxMessage"_s, u" 10 assets "_s}},
         u"The Mux account has hit its asset limit (10 assets). Delete old film or takes, or upgrade the Mux plan, then try again."_s},
        {u"internal"_s, u"mux-rate-limited"_s, {}, u"Mux is rate-limiting uploads right now — try again in a moment."_s},
        {u"internal"_s, u"mux-unavailable"_s, {}, u"Mux didn't answer. Check the connection and try again."_s},
        {u"internal"_s, u"mux-credentials"_s, {},
         u"The server's Mux credentials were rejected — an admin needs to fix the Mux secrets."_s},
        {u"internal"_s, u"mux-rejected"_s, {}, u"Mux rejected the upload."_s},
        {u"internal"_s, u"mux-rejected"_s, QVariantMap{{u"muxMessage"_s, u"bad file"_s}}, u"Mux rejected the upload: bad file"_s},
        {u"resource-exhausted"_s, u"storage-cap-reached"_s, {},
         u"The team's film storage is full. Delete some film to free space."_s},
        {u"failed-precondition"_s, u"index-missing"_s, {},
         u"The server needs a Firestore index for that query — an admin must deploy it (see the function log)."_s},
        {u"failed-precondition"_s, u"index-missing"_s, QVariantMap{{u"where"_s, u"videos by createdAt"_s}},
         u"The server needs a Firestore index for that query — an admin must deploy it (videos by createdAt)."_s},
        {u"not-found"_s, u"mux-asset-not-found"_s, QVariantMap{{u"assetId"_s, u"A1"_s}},
         u"Mux has no asset A1 — it was deleted on Mux and can't be recovered."_s},
        {u"internal"_s, u"firestore-denied"_s, {}, u"The database call failed (firestore-denied). Try again."_s},
        {u"unauthenticated"_s, u"unauthenticated"_s, {}, u"Sign in again to upload."_s},
        {u"permission-denied"_s, u"whatever"_s, {}, u"Only coaches on this team can upload."_s},
        {u"unavailable"_s, u"x"_s, {}, u"The server didn't answer. Check the connection and try again."_s},
        {u"deadline-exceeded"_s, u"x"_s, {}, u"The server didn't answer. Check the connection and try again."_s},
        {u"invalid-argument"_s, u"sizeBytes-invalid"_s, {}, u"The upload request was invalid (sizeBytes-invalid)."_s},
        {u"internal"_s, u"boom"_s, {}, u"Upload failed (internal: boom)."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeUploadFailure(c.code, c.reason, c.details), c.text) << c.reason.toStdString();
    }
}

// The reason wins over the code in both directions: permission-denied is retried when the reason
// is mux-rate-limited, and unavailable is not when the reason is storage-cap-reached.
TEST(FilmUploadExceptionTest, WhatIsWorthAnotherTry)
{
    const struct {
        QString code;
        QString reason;
        bool retry;
    } cases[] = {
        {u"internal"_s, u"mux-unavailable"_s, true},      {u"permission-denied"_s, u"mux-rate-limited"_s, true},
        {u"unavailable"_s, u"mux-asset-limit"_s, false}, {u"unavailable"_s, u"storage-cap-reached"_s, false},
        {u"unavailable"_s, u"x"_s, true},                {u"deadline-exceeded"_s, u"x"_s, true},
        {u"internal"_s, u"x"_s, true},                   {u"unknown"_s, u"x"_s, true},
        {u"aborted"_s, u"x"_s, true},                    {u"permission-denied"_s, u"x"_s, false},
        {u"invalid-argument"_s, u"x"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRetryableUploadFailure(c.code, c.reason), c.retry) << c.code.toStdString() << " " << c.reason.toStdString();
    }
}

TEST(FilmUploadExceptionTest, AFunctionErrorWithoutMessageCarriesItsCode)
{
    // With an empty message the code takes its place, hence "internal: internal", and an empty
    // details map becomes nullopt rather than an empty map.
    const FilmUploadException bare = FilmUploadException::fromBackendError(platform::BackendError(u"internal"_s, QString()));
    EXPECT_EQ(bare.message(), u"internal"_s);
    EXPECT_EQ(bare.details(), std::nullopt);
    EXPECT_EQ(QString::fromUtf8(bare.what()), u"Upload failed (internal: internal)."_s);
    const FilmUploadException denied = FilmUploadException::fromBackendError(
        platform::BackendError(u"permission-denied"_s, u"nope"_s, {{u"k"_s, 1}}));
    EXPECT_EQ(denied.userMessage(), u"Only coaches on this team can upload."_s);
    EXPECT_EQ(denied.details(), QVariantMap({{u"k"_s, 1}}));
}

// A run that fails with the given codes, one per try, then succeeds.
struct ScriptedStart {
    QStringList failures;
    int tries = 0;

    // Counts the try before it can fail, so `tries` includes failed ones. Past the end of the list
    // it returns the number of the try: with two failures the third returns 3. The script is held
    // by pointer and has to outlive the task.
    static QCoro::Task<int> attempt(ScriptedStart* script)
    {
        const int index = script->tries++;
        if (index < script->failures.size()) {
            throw FilmUploadException(script->failures.at(index), std::nullopt, std::nullopt);
        }
        co_return index + 1;
    }
};

TEST(RetryUploadStartTest, RetryableFailuresAreTriedAgainAfterOneAndThenTwoSeconds)
{
    cloud_test::ManualTimers timers;
    ScriptedStart script{{u"unavailable"_s, u"unavailable"_s}};
    // Shared so that the coroutine, which nobody awaits, still has a place to write if the test
    // returns early.
    auto result = std::make_shared<std::optional<int>>();
    auto run = [](ScriptedStart* s, cloud_test::ManualTimers* t, std::shared_ptr<std::optional<int>> out) -> QCoro::Task<void> {
        std::function<QCoro::Task<int>()> attempt = [s] { return ScriptedStart::attempt(s); };
        *out = co_await retryUploadStart<int>(attempt, t->factory());
    };
    run(&script, &timers, result);
    // The first try failed at once; its pause is a timer that only the test moves.
    EXPECT_EQ(script.tries, 1);
    ASSERT_EQ(timers.activeCount(), 1);
    timers.advanceAll(999);
    EXPECT_EQ(script.tries, 1);
    timers.advanceAll(1);
    // Both halves matter: advancing before the second pause has its timer would move nothing, and
    // the third try would never come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return script.tries == 2 && timers.activeCount() == 1; }));
    timers.advanceAll(1999);
    EXPECT_EQ(script.tries, 2);
    timers.advanceAll(1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, 3);
}

// The first case stops at once because its code isn't retryable. In the second, internal would be
// worth another try, so it is the limit of three tries that ends it.
TEST(RetryUploadStartTest, OtherFailuresAndTheThirdFailureArePassedOn)
{
    const struct {
        QStringList failures;
        int tries;
        QString text;
    } cases[] = {
        {{u"permission-denied"_s}, 1, u"Only coaches on this team can upload."_s},
        {{u"unavailable"_s, u"unavailable"_s, u"internal"_s}, 3, u"Upload failed (internal: internal)."_s},
    };
    for (const auto& c : cases) {
        cloud_test::ManualTimers timers;
        ScriptedStart script{c.failures};
        auto failure = std::make_shared<QString>();
        auto run = [](ScriptedStart* s, cloud_test::ManualTimers* t, std::shared_ptr<QString> out) -> QCoro::Task<void> {
            std::function<QCoro::Task<int>()> attempt = [s] { return ScriptedStart::attempt(s); };
            try {
                co_await retryUploadStart<int>(attempt, t->factory());
            } catch (const FilmUploadException& error) {
                *out = error.userMessage();
            }
        };
        run(&script, &timers, failure);
        while (failure->isEmpty()) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return !failure->isEmpty() || timers.activeCount() > 0; }));
            // 2000 ms covers the longer pause, so one step fires whichever of the two is waiting.
            // A failure that needed no pause has already filled the text and skips the loop.
            timers.advanceAll(2000);
        }
        EXPECT_EQ(script.tries, c.tries);
        EXPECT_EQ(*failure, c.text);
    }
}

} // namespace
