/*
 * Checks that a call still running when a film player is closed keeps FilmService alive until it
 * ends, and no longer than that. The cases start four different player controllers on the
 * fixture's service. The loop then drops the test's own hold and the controller, expects the
 * service to be still there, and waits for it to go. A fresh service is made for the next case.
 */
#include <app/controllers/film/cloud_clip_player_controller.h>
#include <app/controllers/film/playlist_player_controller.h>
#include <app/controllers/film/plays_player_controller.h>
#include <app/controllers/film/tape_player_controller.h>
#include <app/services/film_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

// A film player whose read or token is still on its way when the screen closes holds the
// services it calls until the call ends: the controller goes, then the screen's own hold on its
// film service, and the call finishes on a service that is still there.
class FilmPlayersLifetimeTest : public FilmRoomFixture {
protected:
    static platform::VideoPlayerFactory fakePlayers()
    {
        return []() -> std::unique_ptr<platform::VideoPlayer> { return std::make_unique<platform::FakeVideoPlayer>(); };
    }
    static FilmCut cut(const QString& id, const QString& videoId)
    {
        FilmCut made;
        made.id = id;
        made.teamId = u"T1"_s;
        made.gameId = u"g1"_s;
        made.videoId = videoId;
        made.startSec = 0.0;
        made.endSec = 5.0;
        return made;
    }
    static CloudClip clip()
    {
        CloudClip made;
        made.id = u"k1"_s;
        made.teamId = u"T1"_s;
        made.gameId = u"g1"_s;
        made.status = u"ready"_s;
        made.muxPlaybackId = u"pb-k1"_s;
        return made;
    }

    // Made after the base fixture, whose app() it needs. The test must not keep another shared_ptr
    // to it, or the service would never expire.
    std::shared_ptr<FilmService> m_films = std::make_shared<FilmService>(app());
};

TEST_F(FilmPlayersLifetimeTest, AReadOrTokenOnItsWayWhenTheScreenClosesHoldsItsServiceUntilItEnds)
{
    // The tape carries only the ids of its plays, so c1 and c2 have to exist in the store; the
    // plays player gets the same two as ready-made rows. They lie in two different videos.
    seedVideo(u"v1"_s, u"g1"_s, u"ready"_s);
    seedVideo(u"v2"_s, u"g1"_s, u"ready"_s);
    seed(u"filmCuts/c1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v1"_s},
                            {u"startSec"_s, 0.0},   {u"endSec"_s, 5.0}});
    seed(u"filmCuts/c2"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v2"_s},
                            {u"startSec"_s, 0.0},   {u"endSec"_s, 5.0}});
    // The controllers have no type in common here, so they are returned as shared_ptr<void>, which
    // still destroys the real type. The lambdas capture the fixture and read m_films when called,
    // not when the table is built.
    const struct {
        const char* player;
        // Opens the player on the film service and starts it; the screen holds what is answered.
        std::function<std::shared_ptr<void>()> start;
    } cases[] = {
        {"the plays player reading the videos of its plays",
         [this] {
             PlaysPlayerController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.rows = {PlayRow{cut(u"c1"_s, u"v1"_s), Game(), 1}, PlayRow{cut(u"c2"_s, u"v2"_s), Game(), 2}};
             dependencies.backend = PlaysPlayerController::Backend::from(m_films);
             dependencies.makePlayer = fakePlayers();
             auto player = std::make_shared<PlaysPlayerController>(std::move(dependencies));
             player->start();
             return std::shared_ptr<void>(player);
         }},
        {"the tape player reading its tape's plays and marking it seen",
         [this] {
             TapePlayerController::Dependencies dependencies;
             dependencies.teamId = u"T1"_s;
             dependencies.tape.id = u"t1"_s;
             dependencies.tape.teamId = u"T1"_s;
             dependencies.tape.cutIds = {u"c1"_s, u"c2"_s};
             dependencies.backend = TapePlayerController::Backend::from(m_films);
             dependencies.makePlayer = fakePlayers();
             auto player = std::make_shared<TapePlayerController>(std::move(dependencies));
             player->start();
             return std::shared_ptr<void>(player);
         }},
        {"the cloud clip player asking for its clip's token",
         [this] {
             CloudClipPlayerController::Dependencies dependencies;
             dependencies.clips = {clip()};
             dependencies.backend = CloudClipPlayerController::Backend::from(m_films);
             dependencies.makePlayer = fakePlayers();
             auto player = std::make_shared<CloudClipPlayerController>(std::move(dependencies));
             player->start();
             return std::shared_ptr<void>(player);
         }},
        {"the reel player asking for its clip's token",
         [this] {
             PlaylistPlayerController::Dependencies dependencies;
             dependencies.clips = {clip()};
             // Shares ownership of the whole FilmService while pointing at its playback part, so
             // holding the playback service alone keeps the film service alive.
             dependencies.playback = std::shared_ptr<FilmPlaybackService>(m_films, &m_films->playback());
             dependencies.makePlayer = fakePlayers();
             auto player = std::make_shared<PlaylistPlayerController>(std::move(dependencies));
             player->start();
             return std::shared_ptr<void>(player);
         }},
    };
    signInAs("coach");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        std::shared_ptr<void> screen = c.start();
        // Empties m_films, and the pointer taken out of it dies at the end of this statement once
        // the weak one is made. From here only the player and its running calls can hold the
        // service.
        const std::weak_ptr<FilmService> films = std::exchange(m_films, nullptr);
        // The controller goes while its call is still under way; the event loop is not run between
        // this and the next check.
        screen.reset();
        EXPECT_FALSE(films.expired()) << "the call left running no longer holds its service";
        // The other half of the rule: once the call has finished, nothing may go on holding the
        // service. A lasting hold, such as a cycle, would make the wait fail.
        EXPECT_TRUE(waitUntil([&] { return films.expired(); })) << "the call never ended";
        // The next case's start() reads m_films, which is null after the exchange above.
        m_films = std::make_shared<FilmService>(app());
    }
}
