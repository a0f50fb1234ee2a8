/*
 * Checks the list of a team's reels and the screen of a single reel against a backend whose
 * documents the tests seed, change behind the controller's back and read again. Both fixtures have
 * an open() that signs a user in, builds the controller, attaches a spy for its messages, starts
 * it and waits for loading to end. A test then calls the controller as the screen would and
 * compares three things: the rows it shows, the messages it sent and what is stored. A further
 * open() in the same test replaces the controller and the spy, so earlier references no longer
 * hold.
 */
#include "reels_fixture.h"

#include <app/controllers/film/playlist_detail_controller.h>
#include <app/controllers/film/playlists_controller.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/support/controller_test_support.h>

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;
using testing_support::waitUntil;

namespace {

QCoro::Task<ResolvedTeam> teamUnreachable()
{
    throw std::runtime_error("the backend stopped");
    // Never reached, but a function needs a co_ keyword to be a coroutine. With it the exception
    // is kept in the task and reaches whoever awaits it; without it the throw would leave the
    // plain call.
    co_return ResolvedTeam();
}

} // namespace

class PlaylistsControllerTest : public ReelsFixture {
protected:
    // Returns once the phase is neither resolving nor loading. The result of the wait is not
    // passed on, so a test checks the phase it expects.
    PlaylistsController& open(const char* who, const QString& mode = u"flag"_s, bool reachable = true)
    {
        signInAs(who);
        PlaylistsController::Dependencies dependencies;
        dependencies.mode = mode;
        TeamService* teams = &m_teams;
        // Both branches are wrapped in the same std::function type, because a capturing lambda and
        // a function pointer have no common type for the conditional operator.
        dependencies.resolveTeam = reachable ? std::function<QCoro::Task<ResolvedTeam>()>(
                                                   [teams] { return teams->resolveActiveTeam(); })
                                             : std::function<QCoro::Task<ResolvedTeam>()>(&teamUnreachable);
        dependencies.reels = testing_support::unowned(m_films.clips());
        m_controller = std::make_unique<PlaylistsController>(std::move(dependencies));
        m_controller->setPrompts(&m_prompts);
        // Attached before start(), so that a message sent during loading is recorded too.
        m_messages = std::make_unique<QSignalSpy>(m_controller.get(), &PlaylistsController::messageRequested);
        m_controller->start();
        waitUntil([this] {
            const auto phase = m_controller->phase();
            return phase != PlaylistsController::Phase::resolving && phase != PlaylistsController::Phase::loading;
        });
        return *m_controller;
    }
    // "name | subtitle" per reel as listed.
    QStringList listed() const
    {
        QStringList rows;
        for (const Playlist& reel : m_controller->reels()) {
            rows.append(reel.name + u" | "_s + PlaylistsController::subtitle(reel));
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the spy and the controller go before the prompts
    // and services they were given. Keep the services declared first.
    FilmService m_films{app()};
    TeamService m_teams{app()};
    ScriptedReelsPrompts m_prompts;
    std::unique_ptr<PlaylistsController> m_controller;
    std::unique_ptr<QSignalSpy> m_messages;
};

TEST_F(PlaylistsControllerTest, ReelsOfTheModeNewestFirstWithTheirClipCountsAndEditorsOnlyMakeThem)
{
    // The fourth argument sets the age: 3000, 2000, 1000 gives r2, r3, r1. The newest of all, r4
    // at 4000, belongs to the mode "tackle" and must not appear in the "flag" list that open()
    // asks for by default.
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s}, 1000);
    seedReel(u"r2"_s, u"Blitz pickups"_s, {}, 3000);
    seedReel(u"r3"_s, u"Third downs"_s, {u"g1:c1"_s, u"g1:c2"_s, u"g2:c3"_s}, 2000);
    seedReel(u"r4"_s, u"Tackle only"_s, {u"g1:c1"_s}, 4000, u"tackle"_s);
    const struct {
        const char* who;
        bool editor;
    } cases[] = {{"owner", true}, {"coach", true}, {"player", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        PlaylistsController& controller = open(c.who);
        ASSERT_EQ(controller.phase(), PlaylistsController::Phase::list);
        EXPECT_EQ(listed(), (QStringList{u"Blitz pickups | 0 clips"_s, u"Third downs | 3 clips"_s,
                                         u"Red zone | 1 clip"_s}));
        EXPECT_EQ(controller.canEdit(), c.editor);
        EXPECT_EQ(controller.command(u"newReel"_s)->isVisible(), c.editor);
        // Opening is for everyone, with the role that decides the reel's controls.
        QSignalSpy opened(&controller, &PlaylistsController::openRequested);
        controller.openReel(u"r3"_s);
        ASSERT_EQ(opened.size(), 1);
        // The signal carries the team id, the reel itself and the edit right, in that order.
        EXPECT_EQ(opened.first().at(0).toString(), u"T1"_s);
        EXPECT_EQ(opened.first().at(1).value<Playlist>().name, u"Third downs"_s);
        EXPECT_EQ(opened.first().at(2).toBool(), c.editor);
    }
    // A player cannot delete, whatever the screen asks.
    m_prompts.answer = true;
    m_controller->deleteReel(u"r1"_s);
    testing_support::runUntilIdle();
    EXPECT_TRUE(m_prompts.asked.isEmpty());
    EXPECT_TRUE(exists(u"teams/T1/playlists/r1"_s));
}

TEST_F(PlaylistsControllerTest, EmptyListsSayHowReelsAreMadeOrWhereTheyAppear)
{
    const struct {
        const char* who;
        QString detail;
    } cases[] = {{"coach", u"Add clips from a game's clips or a play, or create one with +."_s},
                 {"player", u"Your coaches' reels show up here."_s}};
    for (const auto& c : cases) {
        // No reel is seeded here, so the phase is empty for both roles and just the detail text
        // depends on who is signed in.
        PlaylistsController& controller = open(c.who, u"tackle"_s);
        EXPECT_EQ(controller.phase(), PlaylistsController::Phase::empty) << c.who;
        EXPECT_EQ(controller.emptyText().title, u"No reels yet."_s) << c.who;
        EXPECT_EQ(controller.emptyText().detail, c.detail) << c.who;
    }
}

TEST_F(PlaylistsControllerTest, NewReelAsksForANameAndAnEmptyOneBecomesUntitled)
{
    PlaylistsController& controller = open("coach");
    // No value at all stands for a cancelled prompt: the name was asked for once, but no reel is
    // stored.
    m_prompts.name.reset();
    controller_test::triggerCommand(controller, u"newReel"_s);
    EXPECT_EQ(m_prompts.namesAsked, 1);
    EXPECT_EQ(count(u"teams/T1/playlists"_s), 0);

    // The empty string is an answer, unlike the reset value above, so it does make a reel. It is
    // made second and therefore stands on top of "Goal line".
    for (const QString& typed : {u"Goal line"_s, u""_s}) {
        m_prompts.name = typed;
        controller_test::triggerCommand(controller, u"newReel"_s);
    }
    ASSERT_TRUE(waitUntil([&] { return controller.reels().size() == 2; }));
    // Not opened: it shows up in the list, newest first.
    EXPECT_EQ(listed(), (QStringList{u"Untitled reel | 0 clips"_s, u"Goal line | 0 clips"_s}));
    EXPECT_TRUE(messageTexts(*m_messages).isEmpty());
}

TEST_F(PlaylistsControllerTest, DeletingAsksFirstAndAFailureIsShown)
{
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s});
    PlaylistsController& controller = open("coach");
    // The question is asked and answered with no, so the document must still be there afterwards.
    m_prompts.answer = false;
    controller.deleteReel(u"r1"_s);
    testing_support::runUntilIdle();
    ASSERT_EQ(m_prompts.asked.size(), 1);
    EXPECT_EQ(m_prompts.asked.first().title, u"Delete reel?"_s);
    EXPECT_EQ(m_prompts.asked.first().message, u"Delete \"Red zone\"? Its clips stay in their games."_s);
    EXPECT_EQ(m_prompts.asked.first().actionText, u"Delete"_s);
    EXPECT_TRUE(m_prompts.asked.first().destructive);
    EXPECT_TRUE(exists(u"teams/T1/playlists/r1"_s));

    // The coach is made a player meanwhile: the backend refuses and the screen says so.
    seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"player"_s}});
    m_prompts.answer = true;
    controller.deleteReel(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return !messageTexts(*m_messages).isEmpty(); }));
    EXPECT_EQ(messageTexts(*m_messages),
              QStringList{u"Couldn't delete the reel: permission-denied: Missing or insufficient permissions."_s});
    EXPECT_TRUE(exists(u"teams/T1/playlists/r1"_s));

    // With the role back, the same controller deletes without being opened again; the prompt still
    // answers yes. The reel was the last one, so the list turns empty.
    seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
    controller.deleteReel(u"r1"_s);
    ASSERT_TRUE(waitUntil([&] { return controller.phase() == PlaylistsController::Phase::empty; }));
    EXPECT_FALSE(exists(u"teams/T1/playlists/r1"_s));
}

TEST_F(PlaylistsControllerTest, ATeamOrAListThatCannotBeReadSaysSo)
{
    // The third argument makes the team lookup throw, which must end in the failed phase and not
    // in a list that loads forever.
    PlaylistsController& unreachable = open("coach", u"flag"_s, false);
    EXPECT_EQ(unreachable.phase(), PlaylistsController::Phase::failed);
    EXPECT_FALSE(unreachable.command(u"newReel"_s)->isVisible());

    // The player leaves the team while the list is open: its stream fails.
    PlaylistsController& leaving = open("player");
    ASSERT_EQ(leaving.phase(), PlaylistsController::Phase::empty);
    // The member document gives the right to read. Once it is gone the open list must go from
    // empty to failed by itself, with no call from the screen.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/members/"_s + uid("player")).remove()));
    ASSERT_TRUE(waitUntil([&] { return leaving.phase() == PlaylistsController::Phase::failed; }));
    EXPECT_EQ(QString::fromUtf16(PlaylistsController::kLoadFailed), u"Couldn't load your reels."_s);
}

// ---- One reel ----

class PlaylistDetailControllerTest : public ReelsFixture {
protected:
    // Three clips exist, and their play numbers 3, 7 and 12 return in the row titles, as in "Play
    // 3 · O". Keys like g1:c9 or g3:c4, which tests put into reels, match none of them and
    // therefore come up as missing rows.
    void SetUp() override
    {
        ReelsFixture::SetUp();
        seedClip(u"g1"_s, u"c1"_s, 3, u"O"_s, {u"Blitz"_s});
        seedClip(u"g1"_s, u"c2"_s, 7, u"D"_s);
        seedClip(u"g2"_s, u"c3"_s, 12, u"ST"_s, {u"Punt"_s, u"Return"_s});
    }

    // The reel must be seeded first, since its stored state is read here and handed over. The edit
    // right is passed in and not derived from the user, so a test can let the two disagree.
    PlaylistDetailController& open(const char* who, const QString& reelId, bool canEdit)
    {
        signInAs(who);
        PlaylistDetailController::Dependencies dependencies;
        dependencies.teamId = u"T1"_s;
        dependencies.playlist = reelAsStored(reelId);
        dependencies.canEdit = canEdit;
        dependencies.reels = testing_support::unowned(m_films.clips());
        m_controller = std::make_unique<PlaylistDetailController>(std::move(dependencies));
        m_messages = std::make_unique<QSignalSpy>(m_controller.get(), &PlaylistDetailController::messageRequested);
        m_controller->start();
        waitUntil([this] { return !m_controller->isLoading(); });
        return *m_controller;
    }
    // "position title | subtitle" per row.
    QStringList shown() const
    {
        QStringList rows;
        for (const ReelRow& row : m_controller->rows()) {
            rows.append(QString::number(row.position) + u" "_s + row.title() + u" | "_s + row.subtitle());
        }
        return rows;
    }
    // When the saving flag falls, pending work is run once more so that row updates and messages
    // that follow the save have arrived. Without a running save the wait ends at once.
    void waitForSave()
    {
        waitUntil([this] { return !m_controller->isSaving(); });
        testing_support::runUntilIdle();
    }

    FilmService m_films{app()};
    std::unique_ptr<PlaylistDetailController> m_controller;
    std::unique_ptr<QSignalSpy> m_messages;
};

TEST_F(PlaylistDetailControllerTest, MissingClipsStayAsRowsAreLeftOutOfPlayAllAndCanBeRemoved)
{
    // c9 was deleted, and game g3 with its clips.
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c9"_s, u"g1:c1"_s, u"g3:c4"_s, u"g2:c3"_s});
    PlaylistDetailController& reel = open("coach", u"r1"_s, true);
    ASSERT_FALSE(reel.hasFailed());
    EXPECT_EQ(shown(), (QStringList{u"1 Missing clip | Clip no longer available"_s, u"2 Play 3 · O | 2025 · Blitz"_s,
                                    u"3 Missing clip | Clip no longer available"_s,
                                    u"4 Play 12 · ST | 2025 · Punt · Return"_s}));
    EXPECT_TRUE(reel.command(u"playAll"_s)->isVisible());
    QSignalSpy play(&reel, &PlaylistDetailController::playRequested);
    controller_test::triggerCommand(reel, u"playAll"_s);
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(play.first().at(0).toString(), u"Red zone"_s);
    const auto clips = play.first().at(1).value<QList<CloudClip>>();
    // Four rows, but two clips to play: the resolved ones, in the order of the reel.
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips.at(0).id, u"c1"_s);
    EXPECT_EQ(clips.at(1).id, u"c3"_s);

    // A reorder keeps the missing rows in the save.
    reel.reorder(3, 0);
    waitForSave();
    EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g2:c3"_s, u"g1:c9"_s, u"g1:c1"_s, u"g3:c4"_s}));
    // Indexes count in the list as it is now. Removing 1 takes c9 out of c3, c9, c1, c4, which
    // puts c4 at index 2 for the next call. The wait between them is needed because a change
    // during a save is ignored.
    reel.remove(1);
    waitForSave();
    reel.remove(2);
    waitForSave();
    EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g2:c3"_s, u"g1:c1"_s}));
    EXPECT_EQ(shown(), (QStringList{u"1 Play 12 · ST | 2025 · Punt · Return"_s, u"2 Play 3 · O | 2025 · Blitz"_s}));
    EXPECT_TRUE(messageTexts(*m_messages).isEmpty());
}

TEST_F(PlaylistDetailControllerTest, NoResolvedClipMeansNoPlayAllAndAnEmptyReelSaysSo)
{
    seedReel(u"gone"_s, u"Old"_s, {u"g1:c9"_s});
    seedReel(u"empty"_s, u"New"_s, {});
    // The only row is a missing one, so there is a row to show but nothing to play.
    EXPECT_FALSE(open("player", u"gone"_s, false).command(u"playAll"_s)->isVisible());
    EXPECT_EQ(shown(), QStringList{u"1 Missing clip | Clip no longer available"_s});
    PlaylistDetailController& empty = open("player", u"empty"_s, false);
    EXPECT_TRUE(empty.rows().isEmpty());
    EXPECT_FALSE(empty.command(u"playAll"_s)->isVisible());
}

TEST_F(PlaylistDetailControllerTest, ADragSavesTheWholeListAndAClipAnotherCoachAddedMeanwhileSurvives)
{
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s, u"g1:c2"_s, u"g2:c3"_s, u"g1:c9"_s});
    PlaylistDetailController& reel = open("coach", u"r1"_s, true);
    // Another coach adds a clip and removes one while this screen is open.
    seedClip(u"g2"_s, u"c5"_s, 20, u"O"_s, {u"Screen"_s});
    // A second service on the same app writes to the store past the open controller, whose rows
    // are still c1, c2, c3, c9.
    FilmService other(app());
    // The added clip goes to the end of the stored list; the next write then stores c1, c3, c9,
    // c5, without c2.
    ASSERT_TRUE(testing_support::runTask(other.clips().addClipToPlaylist(u"T1"_s, u"r1"_s, PlaylistItem{u"g2"_s, u"c5"_s})));
    QList<PlaylistItem> withoutC2 = items({u"g1:c1"_s, u"g2:c3"_s, u"g1:c9"_s, u"g2:c5"_s});
    ASSERT_TRUE(testing_support::runTask(other.clips().setPlaylistItems(u"T1"_s, u"r1"_s, withoutC2)));

    // From position 1 to below position 3 (new index 3): it lands at index 2.
    reel.reorder(0, 3);
    EXPECT_TRUE(reel.isSaving());
    // No second change while the first is saved.
    reel.remove(0);
    waitForSave();
    EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g2:c3"_s, u"g1:c1"_s, u"g1:c9"_s, u"g2:c5"_s}));
    // The screen has not shown c5 before, so its row may stand as missing until the clip is read.
    // The size is tested first because last() needs a row.
    ASSERT_TRUE(waitUntil([&] { return shown().size() == 4 && !shown().last().contains(u"Missing"_s); }));
    EXPECT_EQ(shown(), (QStringList{u"1 Play 12 · ST | 2025 · Punt · Return"_s, u"2 Play 3 · O | 2025 · Blitz"_s,
                                    u"3 Missing clip | Clip no longer available"_s,
                                    u"4 Play 20 · O | 2025 · Screen"_s}));

    // Removing an item that stands twice removes both.
    ASSERT_TRUE(testing_support::runTask(other.clips().setPlaylistItems(
        u"T1"_s, u"r1"_s, items({u"g2:c3"_s, u"g1:c1"_s, u"g1:c9"_s, u"g2:c5"_s, u"g2:c3"_s}))));
    PlaylistDetailController& again = open("coach", u"r1"_s, true);
    // Row 4 is the second c3. The item is matched by game and clip, not by position, so the first
    // c3 at row 0 goes as well.
    again.remove(4);
    waitForSave();
    EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g1:c1"_s, u"g1:c9"_s, u"g2:c5"_s}));
}

TEST_F(PlaylistDetailControllerTest, AFailedSaveShowsItsTextPutsTheRowsBackAndLeavesTheStoredOrder)
{
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s, u"g1:c2"_s});
    // Each case spoils the save in its own way after the reel was opened, and names the message
    // that must follow.
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        QString message;
    } cases[] = {
        {"the user is no longer an editor",
         [this] { seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"player"_s}}); },
         u"Couldn't save the reel: permission-denied: Missing or insufficient permissions."_s},
        {"the reel was deleted", [this] { ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/playlists/r1"_s).remove())); },
         u"Couldn't save the reel: not-found: This reel was deleted."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case takes the coach's role away and the second deletes the reel, so both are
        // put back before each round.
        seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s, u"g1:c2"_s});
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
        PlaylistDetailController& reel = open("coach", u"r1"_s, true);
        c.meanwhile();
        // The swap puts c2 first on screen until the save fails; then c1 must be first again.
        reel.reorder(1, 0);
        waitForSave();
        EXPECT_EQ(messageTexts(*m_messages), QStringList{c.message});
        EXPECT_EQ(shown(), (QStringList{u"1 Play 3 · O | 2025 · Blitz"_s, u"2 Play 7 · D | 2025"_s}));
        // In the second case the document is gone, so there is no stored order to compare.
        if (exists(u"teams/T1/playlists/r1"_s)) {
            EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g1:c1"_s, u"g1:c2"_s}));
        }
    }
}

TEST_F(PlaylistDetailControllerTest, APlayerPlaysAReelButCannotChangeIt)
{
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s, u"g1:c2"_s});
    PlaylistDetailController& reel = open("player", u"r1"_s, false);
    reel.reorder(0, 2);
    reel.remove(0);
    testing_support::runUntilIdle();
    // An unchanged store alone would not do as proof, since the backend could also have refused a
    // save. The flag shows that none was started.
    EXPECT_FALSE(reel.isSaving());
    EXPECT_EQ(shown().size(), 2);
    EXPECT_EQ(storedKeys(u"r1"_s), (QStringList{u"g1:c1"_s, u"g1:c2"_s}));
    EXPECT_TRUE(reel.command(u"playAll"_s)->isVisible());
}

TEST_F(PlaylistDetailControllerTest, ClipsThatCannotBeReadSayTheReelCouldNotBeLoaded)
{
    seedReel(u"r1"_s, u"Red zone"_s, {u"g1:c1"_s});
    // An outsider reached the reel somehow: reading its clips is refused.
    PlaylistDetailController& reel = open("outsider", u"r1"_s, false);
    EXPECT_TRUE(reel.hasFailed());
    EXPECT_FALSE(reel.command(u"playAll"_s)->isVisible());
    EXPECT_EQ(QString::fromUtf16(PlaylistDetailController::kLoadFailed), u"Couldn't load this reel."_s);
}
