/*
 * Checks how the film screen's state is derived, with no backend and no waiting. Each test builds
 * a GameFilmState for game g1, feeds it through its setters the values a screen would receive, and
 * reads the answers back at once. Those answers depend on what has been set so far, so "nothing
 * set yet" is tested apart from "set to empty" or "set to false". No state is shared between the
 * tests.
 */
#include <app/controllers/film/game_film_state.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

FilmVideo videoOf(const QString& id, FilmVideoStatus status)
{
    FilmVideo video;
    video.id = id;
    video.status = status;
    return video;
}

FilmCut cutOf(const QString& id)
{
    FilmCut cut;
    cut.id = id;
    return cut;
}

} // namespace

// The body follows the film stream: nothing yet, its failure, no film, a film not ready, a ready one.
TEST(GameFilmState, TheBodyFollowsTheFilmStream)
{
    using Body = GameFilmState::Body;
    // An absent list means setVideos is never called, which is different from an empty list: the
    // first gives waiting, the second upload. In the row with both a value and a failure, the
    // failure changes only the body; ready stays true because the ready film is still held.
    const struct {
        const char* name;
        std::optional<QList<FilmVideo>> videos;
        bool failed;
        Body body;
        bool ready;
    } cases[] = {
        {"no value yet", std::nullopt, false, Body::waiting, false},
        {"the stream failed", std::nullopt, true, Body::filmError, false},
        {"a failure wins over a value", QList<FilmVideo>{videoOf(u"v1"_s, FilmVideoStatus::ready)}, true,
         Body::filmError, true},
        {"no film", QList<FilmVideo>{}, false, Body::upload, false},
        {"uploading", QList<FilmVideo>{videoOf(u"v1"_s, FilmVideoStatus::uploading)}, false, Body::processing, false},
        {"errored", QList<FilmVideo>{videoOf(u"v1"_s, FilmVideoStatus::errored)}, false, Body::processing, false},
        {"ready", QList<FilmVideo>{videoOf(u"v1"_s, FilmVideoStatus::ready)}, false, Body::player, true},
        {"the first counts", QList<FilmVideo>{videoOf(u"v1"_s, FilmVideoStatus::errored), videoOf(u"v2"_s, FilmVideoStatus::ready)},
         false, Body::processing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFilmState state(u"g1"_s, {});
        if (c.videos) {
            state.setVideos(*c.videos);
        }
        // The failure comes after the value, so that row shows a stream that delivered a film and
        // then broke.
        if (c.failed) {
            state.setVideosFailed();
        }
        EXPECT_EQ(state.body(), c.body);
        EXPECT_EQ(state.isReady(), c.ready);
        // True for a film of any status, errored included; no value and an empty list both give
        // false.
        EXPECT_EQ(state.hasVideo(), c.videos.has_value() && !c.videos->isEmpty());
        EXPECT_FALSE(state.uploadJob().has_value());
    }
}

TEST(GameFilmState, AReadyFilmIsLoadedOnceAndAgainWhenItChanges)
{
    // The argument of filmToLoad is the id of the film already loaded, or nothing. With v1 ready,
    // nothing loaded gives v1 and "v1" gives no film; once v2 replaces it, "v1" gives v2.
    GameFilmState state(u"g1"_s, {});
    EXPECT_FALSE(state.filmToLoad(std::nullopt).has_value());
    state.setVideos({videoOf(u"v1"_s, FilmVideoStatus::processing)});
    EXPECT_FALSE(state.filmToLoad(std::nullopt).has_value()) << "not ready";
    state.setVideos({videoOf(u"v1"_s, FilmVideoStatus::ready)});
    ASSERT_TRUE(state.filmToLoad(std::nullopt).has_value());
    EXPECT_EQ(state.filmToLoad(std::nullopt)->id, u"v1"_s);
    EXPECT_FALSE(state.filmToLoad(u"v1"_s).has_value()) << "loaded already";
    state.setVideos({videoOf(u"v2"_s, FilmVideoStatus::ready)});
    ASSERT_TRUE(state.filmToLoad(u"v1"_s).has_value());
    EXPECT_EQ(state.filmToLoad(u"v1"_s)->id, u"v2"_s);
}

TEST(GameFilmState, TheRoleIsKnownOnceTheMembershipLoaded)
{
    // Before setMember, isEditor is false just as it is for a player, so only isMemberLoaded tells
    // the two apart.
    GameFilmState state(u"g1"_s, {});
    EXPECT_FALSE(state.isMemberLoaded());
    EXPECT_FALSE(state.isEditor());
    state.setMember(false);
    EXPECT_TRUE(state.isMemberLoaded());
    EXPECT_FALSE(state.isEditor());
    state.setMember(true);
    EXPECT_TRUE(state.isEditor());
}

// A player's teach tapes: the published tapes that hold a cut of this game.
TEST(GameFilmState, TeachTapesAreThePublishedTapesWithACutOfTheGame)
{
    GameFilmState state(u"g1"_s, {});
    FilmTape ours;
    ours.id = u"t1"_s;
    // One shared cut is enough: "x" is not among the cuts asked about, but c2 is, so t1 stays
    // while t2, which has only "x", drops out.
    ours.cutIds = {u"x"_s, u"c2"_s};
    ours.published = true;
    FilmTape other;
    other.id = u"t2"_s;
    other.cutIds = {u"x"_s};
    other.published = true;
    EXPECT_TRUE(state.tapesFor({cutOf(u"c1"_s), cutOf(u"c2"_s)}).isEmpty()) << "no tapes yet";
    state.setPublishedTapes({ours, other});
    const QList<FilmTape> tapes = state.tapesFor({cutOf(u"c1"_s), cutOf(u"c2"_s)});
    ASSERT_EQ(tapes.size(), 1);
    EXPECT_EQ(tapes.first().id, u"t1"_s);
    EXPECT_TRUE(state.tapesFor({}).isEmpty());
}
