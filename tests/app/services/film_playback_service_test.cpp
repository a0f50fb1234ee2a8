/*
 * Checks how FilmPlaybackService gets, caches and renews playback tokens and builds stream and
 * picture addresses from them. The fixture tests put a scripted token function behind the service,
 * and its numbered answers tok1, tok2 and so on show which request a result came from. Script and
 * service share one fake clock, so advancing it ages a cached token. The closing tests use
 * application objects instead of the script: one destroys the app around a pending call, the other
 * fetches real addresses until a token runs out.
 */
#include <app/services/film_playback_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_state_error.h>
#include <tests/app/support/cloud_test_app.h>

#include <platform/auth/auth_service.h>
#include <platform/backend_error.h>
#include <platform/functions/function_dispatcher.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What runTask gives for a task that finished with an optional address.
using Maybe = std::optional<std::optional<QString>>;

// The token function as a script: each call is recorded and answered with a new token that
// expires `lifetimeMs` after the clock's now, or fails when `failure` is set.
struct TokenScript {
    // Set by the fixture's constructor; answer() needs it for any token that gets an expiry.
    platform::FakeClock* clock = nullptr;
    qint64 lifetimeMs = 3'600'000;
    std::optional<platform::BackendError> failure;
    bool withoutExpiry = false;
    QList<QVariantMap> requests;

    // The coroutine keeps only a pointer to the script, so the script must outlive the task, while
    // the request is its own copy.
    static QCoro::Task<QVariantMap> answer(TokenScript* script, QVariantMap request)
    {
        // Recorded before the failure check, so a refused call uses up a number too: after one
        // failure the next token is tok2.
        script->requests.append(request);
        if (script->failure) {
            throw *script->failure;
        }
        QVariantMap result{{u"token"_s, QString(u"tok"_s + QString::number(script->requests.size()))}};
        if (!script->withoutExpiry) {
            result.insert(u"expiresAtMs"_s, script->clock->nowMs() + script->lifetimeMs);
        }
        co_return result;
    }
};

class FilmPlaybackServiceTest : public ::testing::Test {
protected:
    FilmPlaybackServiceTest()
        : service(FilmPlaybackService::Backend{[this](QVariantMap request) { return TokenScript::answer(&script, request); },
                                               [] { return u"https://stream.test/"_s; },
                                               [] { return u"https://image.test/"_s; }},
                  &clock)
    {
        script.clock = &clock;
    }

    // The game id g1 is passed only together with a clip. A task that gives no value turns into an
    // empty string, which matches no expected token.
    QString token(std::optional<QString> videoId, std::optional<QString> clipId = std::nullopt,
                  std::optional<double> timeSec = std::nullopt, const QString& type = u"video"_s)
    {
        const auto result = testing_support::runTask(
            service.getPlaybackToken(u"t1"_s, videoId, clipId ? std::optional(u"g1"_s) : std::nullopt, clipId, timeSec, type));
        return result.value_or(QString());
    }

    // The playback id is what makes the video count as ready; resetting it gives the pending video
    // of a later test.
    FilmVideo readyVideo() const
    {
        FilmVideo video;
        video.id = u"v1"_s;
        video.muxPlaybackId = u"PB1"_s;
        return video;
    }

    platform::FakeClock clock;
    TokenScript script;
    // Declared last, so it is built after the clock and the script its backend refers to, and
    // destroyed before them.
    FilmPlaybackService service;
};

TEST_F(FilmPlaybackServiceTest, OneCallPerKeyWhileTheTokenLasts)
{
    // Id and type are both part of the key: the second call finds v1:video in the cache, while the
    // thumbnail type needs a token of its own. Four calls thus make three requests.
    EXPECT_EQ(token(u"v1"_s), u"tok1"_s);
    EXPECT_EQ(token(u"v1"_s), u"tok1"_s);
    EXPECT_EQ(token(u"v1"_s, std::nullopt, std::nullopt, u"thumbnail"_s), u"tok2"_s);
    // A clip's key is its own id even when a video is named too.
    EXPECT_EQ(token(u"v1"_s, u"c1"_s), u"tok3"_s);
    EXPECT_EQ(script.requests.size(), 3);
    // Arguments that were not given are left out of the request. Comparing whole maps would also
    // catch a key sent with an empty value.
    EXPECT_EQ(script.requests.at(0), (QVariantMap{{u"teamId"_s, u"t1"_s}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"video"_s}}));
    EXPECT_EQ(script.requests.at(2), (QVariantMap{{u"teamId"_s, u"t1"_s}, {u"videoId"_s, u"v1"_s}, {u"gameId"_s, u"g1"_s},
                                                  {u"clipId"_s, u"c1"_s}, {u"type"_s, u"video"_s}}));
    EXPECT_EQ(FilmPlaybackService::cacheKey(u"v1"_s, u"c1"_s, u"video"_s, std::nullopt), u"c1:video"_s);
    EXPECT_EQ(FilmPlaybackService::cacheKey(u"v1"_s, std::nullopt, u"thumbnail"_s, 12.345), u"v1:thumbnail:12.345"_s);
}

TEST_F(FilmPlaybackServiceTest, ATokenNearItsEndOrRefusedIsAskedForAgain)
{
    EXPECT_EQ(token(u"v1"_s), u"tok1"_s);
    // With one millisecond more than the margin left, the cached token is still handed out. When
    // exactly the margin is left, a new one is requested.
    clock.advanceMs(script.lifetimeMs - FilmPlaybackService::kExpiryMarginMs - 1);
    EXPECT_EQ(token(u"v1"_s), u"tok1"_s);
    clock.advanceMs(1);
    EXPECT_EQ(token(u"v1"_s), u"tok2"_s);

    // The token is forgotten by its text, not by its key, and although it had not expired the next
    // call for v1 asks again.
    service.forgetPlaybackToken(u"tok2"_s);
    EXPECT_EQ(token(u"v1"_s), u"tok3"_s);
    EXPECT_EQ(script.requests.size(), 3);

    // A token whose expiry the function does not name stays until it is refused.
    script.withoutExpiry = true;
    EXPECT_EQ(token(u"v2"_s), u"tok4"_s);
    // Thirty days are 2592000000 ms, more than a 32-bit int holds, so the LL suffix makes the
    // product 64-bit.
    clock.advanceMs(30LL * 24 * 3600 * 1000);
    EXPECT_EQ(token(u"v2"_s), u"tok4"_s);
}

TEST_F(FilmPlaybackServiceTest, FailuresAreNotCachedAndReachTheCaller)
{
    script.failure = platform::BackendError(u"permission-denied"_s, u"nope"_s);
    auto ask = [](FilmPlaybackService* s) -> QCoro::Task<void> { co_await s->getPlaybackToken(u"t1"_s, u"v1"_s); };
    EXPECT_EQ(testing_support::runTask(testing_support::failureOf(ask(&service))), u"permission-denied: nope"_s);
    script.failure.reset();
    // The failed call was request 1. An answer of tok2 shows that the failure was not kept under
    // the key.
    EXPECT_EQ(token(u"v1"_s), u"tok2"_s);
}

TEST_F(FilmPlaybackServiceTest, FrameAndStillAddresses)
{
    // Frame times are rounded to the millisecond before they are used: 12.3454 becomes 12.345 and
    // 12.3456 becomes 12.346. These are two keys with two tokens, and the repeated third call is
    // served from the cache.
    const auto first = testing_support::runTask(service.frameThumbnailUrl(u"t1"_s, readyVideo(), 12.3454));
    const auto second = testing_support::runTask(service.frameThumbnailUrl(u"t1"_s, readyVideo(), 12.3456));
    const auto again = testing_support::runTask(service.frameThumbnailUrl(u"t1"_s, readyVideo(), 12.3456));
    // A frame's address carries no time; the time went into the token request as timeSec.
    EXPECT_EQ(first, std::optional(u"https://image.test/PB1/thumbnail.jpg?token=tok1"_s));
    EXPECT_EQ(second, std::optional(u"https://image.test/PB1/thumbnail.jpg?token=tok2"_s));
    EXPECT_EQ(again, second);
    ASSERT_EQ(script.requests.size(), 2);
    EXPECT_DOUBLE_EQ(script.requests.at(0).value(u"timeSec"_s).toDouble(), 12.345);
    EXPECT_DOUBLE_EQ(script.requests.at(1).value(u"timeSec"_s).toDouble(), 12.346);
    EXPECT_EQ(script.requests.at(1).value(u"type"_s).toString(), u"thumbnail"_s);

    // The still names time=1 in the address itself, and it shares no token with the two frames.
    EXPECT_EQ(testing_support::runTask(service.thumbnailUrl(u"t1"_s, readyVideo())),
              Maybe(u"https://image.test/PB1/thumbnail.jpg?time=1&token=tok3"_s));
    // This only puts together what it is given. It asks for no token, which is why the clip below
    // gets tok4.
    EXPECT_EQ(service.playbackUrl(u"PB1"_s, u"tokX"_s), u"https://stream.test/PB1.m3u8?token=tokX"_s);

    CloudClip clip;
    clip.id = u"c1"_s;
    clip.teamId = u"t1"_s;
    clip.gameId = u"g1"_s;
    clip.muxPlaybackId = u"PBC"_s;
    EXPECT_EQ(testing_support::runTask(service.clipThumbnailUrl(clip)),
              Maybe(u"https://image.test/PBC/thumbnail.jpg?time=1&token=tok4"_s));
    EXPECT_EQ(script.requests.last().value(u"clipId"_s).toString(), u"c1"_s);
}

TEST_F(FilmPlaybackServiceTest, AVideoWithoutPlaybackIdHasNoStillAndNoFrame)
{
    FilmVideo pending = readyVideo();
    pending.muxPlaybackId.reset();
    // The expected value is a finished task without an address, which differs from a task that
    // gave nothing at all.
    EXPECT_EQ(testing_support::runTask(service.thumbnailUrl(u"t1"_s, pending)), Maybe(std::optional<QString>()));
    // The prefix "state: " is added only for a FilmStateError, so the text compared below also
    // proves the exception's type.
    auto frame = [](FilmPlaybackService* s, FilmVideo video) -> QCoro::Task<void> {
        try {
            co_await s->frameThumbnailUrl(u"t1"_s, video, 1.0);
        } catch (const FilmStateError& error) {
            throw std::runtime_error("state: " + error.message().toStdString());
        }
    };
    EXPECT_EQ(testing_support::runTask(testing_support::failureOf(frame(&service, pending))), u"state: video not ready"_s);
    // A still swallows the backend's failure and gives no address, while getPlaybackToken passes
    // it on to the caller.
    script.failure = platform::BackendError(u"unavailable"_s, u"down"_s);
    EXPECT_EQ(testing_support::runTask(service.thumbnailUrl(u"t1"_s, readyVideo())), Maybe(std::optional<QString>()));
    // Only the last call got as far as the backend: the missing playback id is noticed before a
    // token is requested.
    EXPECT_TRUE(script.requests.size() == 1);
}

FilmVideo playableVideo()
{
    FilmVideo video;
    video.id = u"v1"_s;
    video.muxPlaybackId = u"PB1"_s;
    return video;
}

// The request is taken by value, so the coroutine does not depend on the lambda that called it.
// The answer names no expiry.
QCoro::Task<QVariantMap> answerToken(QVariantMap /*request*/)
{
    co_return QVariantMap{{u"token"_s, u"tok1"_s}};
}

// The code a task failed with: "" when it succeeded, "?" for a failure that is no film failure.
QCoro::Task<void> recordCode(QCoro::Task<QString> task, std::shared_ptr<std::optional<QString>> code)
{
    try {
        co_await std::move(task);
        *code = QString();
    } catch (const FilmServiceException& error) {
        *code = error.code();
    } catch (...) {
        *code = u"?"_s;
    }
}

// The application closing while a frame's address waits for its token: the token still arrives
// (the backend's function had it ready), and the address, built after the wait, fails
// "unavailable" instead of asking the closed app for its image base.
TEST(FilmPlaybackServiceClosingApp, AFrameAddressAskedForWhileTheAppClosesFailsUnavailable)
{
    // App and service live on the heap so that the test can destroy them while the address is
    // still pending.
    auto cloud = std::make_unique<CloudTestApp>();
    cloud->app().functionDispatcher().registerFunction(
        u"getFilmPlaybackToken"_s, [](QVariantMap request, platform::Caller) { return answerToken(std::move(request)); });
    auto service = std::make_unique<FilmPlaybackService>(cloud->app());
    auto failure = std::make_shared<std::optional<QString>>();
    QCoro::Task<void> asking = recordCode(service->frameThumbnailUrl(u"t1"_s, playableVideo(), 2.0), failure);

    // The service goes before the app it was built on. The pending task is held by recordCode's
    // frame, so it outlives both and has to finish without them.
    service.reset();
    cloud.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return failure->has_value(); }));
    testing_support::runUntilIdle();
    // An empty code would mean that an address was built after all, and "?" that the failure had
    // another type.
    EXPECT_EQ(*failure, std::optional(u"unavailable"_s));
    // With the app gone before the call, the token request itself fails the same way.
    auto second = std::make_shared<std::optional<QString>>();
    {
        auto doomed = std::make_unique<CloudTestApp>();
        FilmPlaybackService orphan(doomed->app());
        doomed.reset();
        QCoro::Task<void> late = recordCode(orphan.getPlaybackToken(u"t1"_s, u"v1"_s), second);
        // The wait stays inside the block, so the service lives until its call has ended.
        ASSERT_TRUE(testing_support::waitUntil([&] { return second->has_value(); }));
    }
    EXPECT_EQ(*second, std::optional(u"unavailable"_s));
}

// With the real backend: an address built from a cached token plays until the token runs out,
// and then the service asks for a new one that plays again.
TEST(FilmPlaybackServiceBackendTest, TheCacheNeverHandsOutATokenThatNoLongerPlays)
{
    // Backend and service get the same clock, so the expiry one of them sets is measured by the
    // other on the same time.
    static platform::FakeClock clock{QDateTime::currentDateTime()};
    QTemporaryDir dir;
    video_testing::VideoBackend backend(dir.path(), &clock);
    backend.seedTeam(u"t1"_s, u"owner"_s, {{u"player"_s, u"player"_s}});
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    const QByteArray bytes = video_testing::readAll(clip);
    const auto made = backend.call(u"createFilmUploadUrl"_s,
                                   {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"c.mp4"_s}, {u"sizeBytes"_s, bytes.size()},
                                    {u"teamId"_s, u"t1"_s}, {u"title"_s, u"c"_s}},
                                   u"owner"_s);
    ASSERT_TRUE(made.result);
    // The spy must exist before the upload, or a quick publication could go unseen.
    QSignalSpy published(&backend.video(), &platform::VideoService::videoPublished);
    QNetworkAccessManager network;
    ASSERT_EQ(video_testing::httpSend(network, "PUT", QUrl(made.result->value(u"uploadUrl"_s).toString()), {}, bytes).status, 201);
    // The 201 only says that the bytes arrived. The playback id is read after the video has been
    // published.
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));
    const QString videoId = made.result->value(u"videoId"_s).toString();
    const QString playbackId = backend.document(u"teams/t1/videos/"_s + videoId).value(u"muxPlaybackId"_s).toString();

    ASSERT_TRUE(testing_support::runTask(backend.app().auth().signInAnonymously()).has_value());
    const QString uid = backend.app().auth().currentUser()->uid;
    // The upload above named its caller as owner, but the service calls as the user signed in on
    // the app. This document makes that user a member of the team.
    backend.setDocument(u"teams/t1/members/"_s + uid, {{u"role"_s, u"player"_s}});
    FilmPlaybackService service(backend.app(), &clock);
    const QString first = *testing_support::runTask(service.getPlaybackToken(u"t1"_s, videoId));
    EXPECT_EQ(video_testing::httpSend(network, "GET", QUrl(service.playbackUrl(playbackId, first))).status, 200);

    // This leaves the first token exactly the margin: the service already replaces it, though it
    // would still play.
    clock.advanceMs(platform::VideoService::Options().tokenLifetimeMs - FilmPlaybackService::kExpiryMarginMs);
    const QString second = *testing_support::runTask(service.getPlaybackToken(u"t1"_s, videoId));
    EXPECT_NE(second, first);
    EXPECT_EQ(video_testing::httpSend(network, "GET", QUrl(service.playbackUrl(playbackId, second))).status, 200);
    // The first token has now reached its full lifetime and its address is refused, which shows
    // that the service had switched in time.
    clock.advanceMs(FilmPlaybackService::kExpiryMarginMs);
    EXPECT_EQ(video_testing::httpSend(network, "GET", QUrl(service.playbackUrl(playbackId, first))).status, 403);
}

} // namespace
