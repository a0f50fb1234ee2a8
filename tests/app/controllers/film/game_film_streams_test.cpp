#include <app/controllers/film/game_film_streams.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Not owning: the services live as long as the test.
template <typename T>
std::shared_ptr<T> held(T& service)
{
    return std::shared_ptr<T>(std::shared_ptr<void>(), &service);
}

// The streams of game g1 of team T1 over the film team's backend, every value written down.
class GameFilmStreamsTest : public FilmTeamFixture {
protected:
    void open(const char* who)
    {
        signInAs(who);
        films = std::make_unique<FilmService>(app());
        teams = std::make_unique<TeamService>(app());
        GameFilmStreams::Sink sink;
        sink.memberLoaded = [this](bool editor) { role = editor ? u"editor"_s : u"player"_s; };
        sink.videosChanged = [this](const QList<FilmVideo>& videos) { videoValues.append(videos.size()); };
        sink.videosFailed = [] {};
        sink.cutsUpdated = [this](const ListUpdate<FilmCut>& update) { cutValues.append(update.items.size()); };
        sink.cutsEnded = [] {};
        sink.tagsChanged = [](const QHash<QString, QString>&) {};
        sink.annotationsChanged = [](const QList<FilmAnnotation>&) {};
        sink.watchSummariesChanged = [this](const QMap<QString, CutWatchSummary>&) { ++summaryValues; };
        sink.publishedTapesChanged = [this](const QList<FilmTape>&) { ++tapeValues; };
        sink.gameRead = [this](const Game& game) { gameTitle = game.opponent; };
        GameFilmStreams::Services services{held(films->games()), held(films->cuts()), held(films->drawings()),
                                           held(films->tapes()),  held(films->watch()), held(*teams)};
        streams = std::make_unique<GameFilmStreams>(u"T1"_s, u"g1"_s, services, std::move(sink), [this] { return shown; },
                                                    TaskFailureHandler{});
        streams->start();
    }

    std::unique_ptr<FilmService> films;
    std::unique_ptr<TeamService> teams;
    std::unique_ptr<GameFilmStreams> streams;
    bool shown = true;
    QString role;
    QList<qsizetype> videoValues;
    QList<qsizetype> cutValues;
    int summaryValues = 0;
    int tapeValues = 0;
    QString gameTitle;
};

} // namespace

// An editor gets the role, the film, the cuts and the watch summaries, never the published tapes;
// a cut written later comes through the stream.
TEST_F(GameFilmStreamsTest, AnEditorFollowsTheFilmTheCutsAndTheWatchSummaries)
{
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"opponent"_s, u"Falcons"_s}});
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 0, 5));
    open("coach");
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return role == u"editor"_s && !videoValues.isEmpty() && !cutValues.isEmpty() && summaryValues > 0
               && gameTitle == u"Falcons"_s;
    }));
    EXPECT_EQ(cutValues.last(), 1);
    EXPECT_EQ(videoValues.last(), 0);
    EXPECT_EQ(tapeValues, 0);
    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 10, 15));
    ASSERT_TRUE(testing_support::waitUntil([&] { return cutValues.last() == 2; }));
}

TEST_F(GameFilmStreamsTest, APlayerFollowsThePublishedTapes)
{
    open("player");
    ASSERT_TRUE(testing_support::waitUntil([&] { return role == u"player"_s && tapeValues > 0; }));
    EXPECT_EQ(summaryValues, 0);
}

// Cancelled (the screen closed), nothing more is delivered.
TEST_F(GameFilmStreamsTest, NothingComesOnceCancelled)
{
    open("coach");
    ASSERT_TRUE(testing_support::waitUntil([&] { return !cutValues.isEmpty(); }));
    streams->cancel();
    const qsizetype delivered = cutValues.size();
    seed(u"filmCuts/c3"_s, cutData(u"g1"_s, 20, 25));
    // A read that ends after the cancel shows nothing either: the backend's answer to a fresh
    // read comes after any listener's would have.
    testing_support::runTask(backend().collection(u"filmCuts"_s).get());
    EXPECT_EQ(cutValues.size(), delivered);
}
