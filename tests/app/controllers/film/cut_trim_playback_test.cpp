/*
 * Checks how the trimming of a cut is shown on film: where playback jumps to, whether it runs, and
 * where the session will stop it. The fixture joins a session, a cut list and an editor without a
 * player, and a test that needs film calls attach first. Previews then act on the player through
 * the session, so the tests read the position and playing state from the fake player and the stop
 * point from the session.
 */
#include <app/controllers/film/cut_editor.h>
#include <app/controllers/film/cut_trim_playback.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/game_cut_list.h>

#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

FilmCut cutOf(const QString& id, double start, double end)
{
    FilmCut cut;
    cut.id = id;
    cut.videoId = u"v1"_s;
    cut.startSec = start;
    cut.endSec = end;
    return cut;
}

// Trims shown on a session that plays a 100 s fake film; the editor writes nothing here.
class CutTrimPlaybackTest : public ::testing::Test {
protected:
    CutTrimPlaybackTest()
    {
        session = new FilmPlaybackSession(FilmPlaybackSession::Options{}, &owner);
        list = new GameCutList(nullptr, &owner);
        list->update(ListUpdate<FilmCut>{{cutOf(u"a"_s, 0, 5), cutOf(u"b"_s, 12, 22)}, 0, 0});
        CutEditor::Dependencies editing;
        editing.storedCuts = [this]() -> const QList<FilmCut>& { return list->cuts(); };
        editing.isShown = [] { return true; };
        editor = new CutEditor(std::move(editing), &owner);
        CutTrimPlayback::Dependencies dependencies;
        dependencies.session = session;
        dependencies.editor = editor;
        dependencies.list = list;
        dependencies.durationSec = [] { return 100.0; };
        dependencies.isShown = [] { return true; };
        trims = new CutTrimPlayback(std::move(dependencies), &owner);
    }

    // Kept out of the constructor so that a test can also run without a player. Call it once per
    // test, since a second call would destroy the player that the session still has attached.
    FakeVideoPlayer* attach()
    {
        player = std::make_unique<FakeVideoPlayer>();
        player->setDuration(100.0);
        EXPECT_EQ(testing_support::runTask(player->open(QUrl(u"file:///film.mp4"_s))), std::optional<bool>(true));
        session->attach(player.get());
        return player.get();
    }

    // Declared first, so that the session (a child of owner) lets go of it before it goes.
    std::unique_ptr<FakeVideoPlayer> player;
    QObject owner;
    FilmPlaybackSession* session = nullptr;
    GameCutList* list = nullptr;
    CutEditor* editor = nullptr;
    CutTrimPlayback* trims = nullptr;
};

} // namespace

TEST_F(CutTrimPlaybackTest, NothingWithoutAPlayer)
{
    EXPECT_FALSE(trims->beginSheet());
    trims->previewEnd(12, 20);
    trims->previewStart(12);
    // A cut is selected first, so that a missing selection is not why trimSelected returns
    // nothing.
    list->select(1);
    EXPECT_FALSE(trims->trimSelected(0.0, 0.5).has_value());
    EXPECT_FALSE(session->stopPoint().has_value());
}

// The end plays its last second up to it; the start pauses on it; the sheet stops playback.
TEST_F(CutTrimPlaybackTest, AnEndPlaysItsLastSecondAndAStartPausesOnIt)
{
    FakeVideoPlayer* film = attach();
    // A moved end starts one second before it but not before the cut's start: 20 gives 19, while
    // 12.5 would give 11.5 and is held at 12. A moved start seeks to itself, pauses and leaves no
    // stop point.
    const struct {
        const char* name;
        double start;
        double end;
        bool endMoved;
        double at;
        bool playing;
        std::optional<double> stop;
    } cases[] = {
        {"end", 12, 20, true, 19, true, 20.0},
        {"a short play's end from its start", 12, 12.5, true, 12, true, 12.5},
        {"start", 13, 20, false, 13, false, std::nullopt},
    };
    // The rows share one player and session, so the last row also shows that the running playback
    // and the stop point at 12.5 from the row before are cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trims->preview(TimeSpan{c.start, c.end}, c.endMoved);
        EXPECT_EQ(film->position(), c.at);
        EXPECT_EQ(film->isPlaying(), c.playing);
        EXPECT_EQ(session->stopPoint(), c.stop);
    }
    // The last row left the film paused, so it has to play again before beginSheet can be seen to
    // stop it.
    trims->previewEnd(12, 20);
    ASSERT_TRUE(film->isPlaying());
    EXPECT_TRUE(trims->beginSheet());
    EXPECT_FALSE(film->isPlaying());
    EXPECT_FALSE(session->stopPoint().has_value());
}

TEST_F(CutTrimPlaybackTest, AFailedKeyTrimGoesBackToTheStoredStart)
{
    FakeVideoPlayer* film = attach();
    // The preview leaves the film playing towards 24, an end that was not stored. Cut b is stored
    // as 12 to 22, so going back must land on 12.
    trims->previewEnd(12, 24);
    trims->backToStored(u"b"_s);
    EXPECT_FALSE(film->isPlaying());
    EXPECT_EQ(film->position(), 12.0);
    EXPECT_FALSE(session->stopPoint().has_value());
}
