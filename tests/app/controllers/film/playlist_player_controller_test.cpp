/*
 * Plays reels of made-up clips through the reel player and checks which clip is loaded, what the
 * texts and commands show, and how many video players were made. A test calls open(), which builds
 * a controller over the fixture's playback service, starts it and runs pending work; the test then
 * moves the current fake player's position, fails it or triggers commands. The token counter and
 * the list of made players carry on across open() calls within a test, so a test that counts
 * players per reel clears the list first.
 */
#include <app/controllers/film/playlist_player_controller.h>
#include <app/services/film_playback_service.h>

#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QAction>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;
using testing_support::waitUntil;

namespace {

// A playable clip differs in two fields: status "ready" and a playback id built from the clip id,
// so clip "b" is opened at /stream/pb-b.m3u8. Otherwise the status is "processing" and no playback
// id is set.
CloudClip reelClip(const QString& id, bool playable = true, const QString& unit = u"O"_s, QStringList tags = {})
{
    CloudClip clip;
    clip.id = id;
    clip.teamId = u"T1"_s;
    clip.gameId = u"g1"_s;
    clip.unit = unit;
    clip.tags = std::move(tags);
    clip.status = playable ? u"ready"_s : u"processing"_s;
    if (playable) {
        clip.muxPlaybackId = u"pb-"_s + id;
    }
    return clip;
}

} // namespace

// The reel player over scripted tokens ("tok1", "tok2", ...) and fake players 10 s long.
class PlaylistPlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FilmPlaybackService::Backend backend;
        backend.callTokenFunction = [this](QVariantMap request) -> QCoro::Task<QVariantMap> {
            // Counted before the token text is built, so the first request gives tok1 and the next
            // tok2. A test can thus tell a fresh token from a reused one.
            ++tokenCalls;
            lastRequest = request;
            co_return QVariantMap{{u"token"_s, u"tok%1"_s.arg(tokenCalls)}};
        };
        backend.streamBase = [] { return u"http://127.0.0.1:9/stream/"_s; };
        backend.imageBase = [] { return u"http://127.0.0.1:9/image/"_s; };
        playback = std::make_shared<FilmPlaybackService>(std::move(backend), nullptr);
    }

    PlaylistPlayerController& open(QList<CloudClip> clips, int startIndex = 0)
    {
        PlaylistPlayerController::Dependencies dependencies;
        dependencies.title = u"Red zone"_s;
        dependencies.clips = std::move(clips);
        dependencies.startIndex = startIndex;
        dependencies.playback = playback;
        // The caller owns the player; the list keeps a bare pointer that goes stale once the owner
        // destroys it. Use the list for counting and player() for the one in use.
        dependencies.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            // Read when a player is made, so a test sets nextOpenFailure before it calls open().
            player->setOpenFailure(nextOpenFailure);
            players.push_back(player.get());
            return player;
        };
        // Replacing the controller destroys the one before, so a reference returned by an earlier
        // open() must not be used after this.
        controller = std::make_unique<PlaylistPlayerController>(std::move(dependencies));
        controller->start();
        testing_support::runUntilIdle();
        return *controller;
    }
    FakeVideoPlayer* player() const { return static_cast<FakeVideoPlayer*>(controller->player()); }
    QString playing() const { return player() != nullptr ? player()->openedAddress().path() : QString(); }
    void endClip()
    {
        // 10.0 is the full length of a fake player, so this frame is the end of the clip. A player
        // must be loaded.
        player()->showFrameAt(10.0);
        testing_support::runUntilIdle();
    }

    std::shared_ptr<FilmPlaybackService> playback;
    std::unique_ptr<PlaylistPlayerController> controller;
    std::vector<FakeVideoPlayer*> players;
    int tokenCalls = 0;
    QVariantMap lastRequest;
    QString nextOpenFailure;
};

TEST_F(PlaylistPlayerControllerTest, ClipsWithoutFilmAreSkippedEachEndMovesOnAndTheLastStops)
{
    // Only b and d have film. Starting at index 0 the reel passes over a and loads b, yet the
    // caption still counts the whole list: clip 2 of 4.
    PlaylistPlayerController& reel =
        open({reelClip(u"a"_s, false), reelClip(u"b"_s), reelClip(u"c"_s, false), reelClip(u"d"_s, true, u"D"_s,
                                                                                            {u"Blitz"_s, u"Red zone"_s})});
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(reel.index(), 1);
    EXPECT_EQ(playing(), u"/stream/pb-b.m3u8"_s);
    EXPECT_EQ(player()->openedAddress().query(), u"token=tok1"_s);
    EXPECT_EQ(lastRequest.value(u"clipId"_s).toString(), u"b"_s);
    EXPECT_EQ(lastRequest.value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(lastRequest.value(u"type"_s).toString(), u"video"_s);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(reel.caption(), u"Clip 2 of 4 · O"_s);
    player()->showFrameAt(4.5);
    EXPECT_EQ(reel.timeText(), u"00:04 / 00:10"_s);
    EXPECT_TRUE(reel.command(u"previous"_s)->isEnabled());
    EXPECT_TRUE(reel.command(u"next"_s)->isEnabled());

    endClip();
    // The checks below need the new player as well as the new index, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return reel.index() == 3 && player() != nullptr; }));
    EXPECT_EQ(playing(), u"/stream/pb-d.m3u8"_s);
    EXPECT_EQ(reel.caption(), u"Clip 4 of 4 · D · Blitz, Red zone"_s);
    EXPECT_FALSE(reel.command(u"next"_s)->isEnabled());

    // After the last clip playback stays where it ended.
    endClip();
    EXPECT_EQ(reel.index(), 3);
    // Two players for four clips: the clips without film never got one.
    EXPECT_EQ(players.size(), 2u);
    EXPECT_FALSE(reel.isPlaying());
    EXPECT_EQ(player()->position(), 10.0);
    EXPECT_TRUE(reel.errorText().isEmpty());

    // Back onto a clip without film moves forward again to the clip after it.
    reel.command(u"previous"_s)->trigger();
    testing_support::runUntilIdle();
    EXPECT_EQ(reel.index(), 3);
    EXPECT_EQ(players.size(), 3u);

    // A reel whose last clip has no film says so when it is reached.
    PlaylistPlayerController& none = open({reelClip(u"a"_s, false), reelClip(u"b"_s, false)});
    EXPECT_EQ(none.errorText(), u"No playable clips in this reel yet."_s);
    EXPECT_EQ(none.player(), nullptr);
    EXPECT_FALSE(none.command(u"playPause"_s)->isEnabled());
}

TEST_F(PlaylistPlayerControllerTest, TheEndIsHandledOnceWhicheverRuleSeesItFirst)
{
    const struct {
        const char* name;
        double pauseAt;
    } cases[] = {{"a pause within 80 ms of the end", 9.95}, {"the player's end", 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the expected two are the players of clips a and b.
        players.clear();
        PlaylistPlayerController& reel = open({reelClip(u"a"_s), reelClip(u"b"_s), reelClip(u"c"_s)});
        FakeVideoPlayer* first = player();
        // 9.95 is 50 ms before the end, so there the pause ends the clip. At 10.0 the frame
        // already ends it and the pause comes as a second notice, which must not skip b.
        first->showFrameAt(c.pauseAt);
        first->pause();
        testing_support::runUntilIdle();
        ASSERT_TRUE(waitUntil([&] { return reel.index() == 1 && player() != nullptr; }));
        // The next clip loads once however many notices follow.
        EXPECT_EQ(players.size(), 2u);
    }
    // A pause earlier than that is only a pause.
    players.clear();
    PlaylistPlayerController& reel = open({reelClip(u"a"_s), reelClip(u"b"_s)});
    // 200 ms before the end, outside the 80 ms window.
    player()->showFrameAt(9.8);
    reel.togglePlay();
    testing_support::runUntilIdle();
    EXPECT_EQ(reel.index(), 0);
    EXPECT_FALSE(reel.isPlaying());
    EXPECT_EQ(reel.command(u"playPause"_s)->text(), u"Play"_s);
    reel.togglePlay();
    EXPECT_EQ(reel.command(u"playPause"_s)->text(), u"Pause"_s);
}

TEST_F(PlaylistPlayerControllerTest, AnExpiredTokenIsReloadedOnceAndAStoppedServiceShowsItsText)
{
    PlaylistPlayerController& reel = open({reelClip(u"a"_s), reelClip(u"b"_s)});
    // Gives the reload a position to restore: the second player must start at 6.0, not at 0.
    player()->showFrameAt(6.0);
    player()->failPlayback(u"403 token expired"_s);
    ASSERT_TRUE(waitUntil([&] { return players.size() == 2 && player() != nullptr; }));
    EXPECT_EQ(player()->openedAddress().query(), u"token=tok2"_s);
    EXPECT_EQ(player()->position(), 6.0);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(reel.index(), 0);
    EXPECT_TRUE(reel.errorText().isEmpty());

    // The video service stopped: the second failure of the clip is shown.
    player()->failPlayback(u"connection refused"_s);
    testing_support::runUntilIdle();
    EXPECT_EQ(reel.errorText(), u"Couldn't load this clip."_s);
    EXPECT_EQ(reel.player(), nullptr);
    EXPECT_EQ(players.size(), 2u);
    // Moving on still works.
    reel.command(u"next"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return player() != nullptr; }));
    EXPECT_TRUE(reel.errorText().isEmpty());
    EXPECT_EQ(reel.index(), 1);

    // A clip that does not open says so too.
    nextOpenFailure = u"404"_s;
    // A start index of 7 in a reel of one clip is brought back to 0.
    PlaylistPlayerController& broken = open({reelClip(u"a"_s)}, 7);
    EXPECT_EQ(broken.index(), 0);
    EXPECT_EQ(broken.errorText(), u"Couldn't load this clip."_s);
}
