/*
 * Exercises FilmRoomController on top of a seeded in-process backend, from team resolution through
 * games, covers, the tape banner, deletion and retry. A typical test seeds documents, calls open()
 * to sign in and start a controller, waits for the state it needs, then checks the controller's
 * getters, its commands and the signals it sends. The work is asynchronous, so a check follows
 * either a wait for a state or a run until idle; the latter is how a test shows that nothing more
 * happened. The services, prompts and image loader are fixture members, shared by the controllers
 * that a test opens one after another.
 */
#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/providers/cached_image_loader.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/app/support/controller_test_support.h>

#include <platform/backend_error.h>
#include <platform/documents/document_database.h>

#include <QImage>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;
using controller_test::triggerCommand;

namespace {

// Answers each fetch with the same still whatever the URL, so an image of 64 by 48 in a cover can
// be recognised as having come through the loader.
QCoro::Task<std::optional<QImage>> greyStill(QUrl)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    co_return image;
}

// Fails a backend function from inside its task. The co_return after the throw is never reached,
// but it makes this a coroutine: without it the exception would leave the call itself instead of
// being delivered to whoever awaits the task.
QCoro::Task<QVariantMap> backendStopped(QVariantMap, platform::Caller)
{
    throw platform::BackendError(u"aborted"_s, u"the backend stopped"_s);
    co_return QVariantMap();
}

} // namespace

// Holds one controller at a time together with what it depends on. Members are destroyed in
// reverse order of declaration, so the spy and the controller go before the prompts, the images
// and the services they were given.
class FilmRoomControllerTest : public FilmRoomFixture {
protected:
    // Returns once the team is either resolved or failed; the games may still be loading, so tests
    // that read the list call waitForGames() next. The user is signed in before the controller
    // exists, because start() resolves the team for whoever is signed in.
    FilmRoomController& open(const char* who, const QString& mode = u"flag"_s)
    {
        signInAs(who);
        // Assigning destroys the controller of an earlier open(), so a reference kept from that
        // call must not be used afterwards.
        m_controller = std::make_unique<FilmRoomController>(dependencies(mode));
        m_controller->setPrompts(&m_prompts);
        // The spy is attached before start(), so that a message sent during start-up is recorded
        // too. It is renewed with each controller and therefore holds only the messages of the
        // current one.
        m_messages = std::make_unique<QSignalSpy>(m_controller.get(), &FilmRoomController::messageRequested);
        m_controller->start();
        waitForTeam();
        return *m_controller;
    }
    // Hands out parts of the one FilmService through aliasing pointers: each points at a part but
    // shares ownership of the whole, so the service lives as long as any part is held.
    FilmRoomController::Dependencies dependencies(const QString& mode)
    {
        FilmRoomController::Dependencies made;
        made.mode = mode;
        made.games = std::shared_ptr<FilmGamesService>(m_films, &m_films->games());
        made.tapes = std::shared_ptr<FilmTapesService>(m_films, &m_films->tapes());
        made.playback = std::shared_ptr<FilmPlaybackService>(m_films, &m_films->playback());
        made.teams = m_teams;
        // A plain pointer that shares no ownership: the loader has to outlive the controller,
        // which the member order sees to.
        made.images = &m_images;
        return made;
    }
    // Ends on failure as well as on success, and drops the result of the wait, so callers assert
    // the state they expect.
    void waitForTeam()
    {
        testing_support::waitUntil([this] { return m_controller->teamState() != FilmRoomController::TeamState::resolving; });
    }
    // A list that failed to load ends this wait as well; the test of unreadable games relies on
    // that.
    void waitForGames()
    {
        testing_support::waitUntil([this] { return m_controller->gamesState() != FilmRoomController::GamesState::loading; });
    }
    // Reads the display text row by row from the top, so comparing the result checks the order as
    // well as the contents.
    QStringList titles() const
    {
        QStringList shown;
        for (int row = 0; row < m_controller->gamesModel()->rowCount(); ++row) {
            shown.append(m_controller->gamesModel()->index(row).data().toString());
        }
        return shown;
    }

    std::shared_ptr<FilmService> m_films = std::make_shared<FilmService>(app());
    std::shared_ptr<TeamService> m_teams = std::make_shared<TeamService>(app());
    CachedImageLoader m_images{greyStill};
    ScriptedFilmRoomPrompts m_prompts;
    // Declared after the services, images and prompts so that it is destroyed before them.
    std::unique_ptr<FilmRoomController> m_controller;
    std::unique_ptr<QSignalSpy> m_messages;
};

// Goes through the three roles against the same team T1, which the owner owns and the other two
// have chosen as their active team.
TEST_F(FilmRoomControllerTest, TabsAndEditorCommandsFollowTheRoleInTheResolvedTeam)
{
    const struct {
        const char* who;
        QStringList tabs;
        bool isOwn;
        bool canAdd;
    } cases[] = {
        {"player", {u"Games"_s, u"Plays"_s}, false, false},
        {"coach", {u"Games"_s, u"Plays"_s, u"Cloud storage"_s}, false, true},
        {"owner", {u"Games"_s, u"Plays"_s, u"Cloud storage"_s}, true, true},
    };
    for (const auto& c : cases) {
        FilmRoomController& controller = open(c.who);
        // Stops the test here if resolution failed, since the lines below dereference team().
        ASSERT_EQ(controller.teamState(), FilmRoomController::TeamState::resolved) << c.who;
        EXPECT_EQ(controller.team()->teamId, u"T1"_s) << c.who;
        EXPECT_EQ(controller.team()->isOwn, c.isOwn) << c.who;
        // Recovery needs both ownership and editing rights: the coach can add but does not own T1,
        // so false && true gives false, and only the owner gets true.
        EXPECT_EQ(controller.offersRecovery(), c.isOwn && c.canAdd) << c.who;
        EXPECT_EQ(controller.teamNameLine(), u"Hawks"_s) << c.who;
        EXPECT_EQ(controller.tabTitles(), c.tabs) << c.who;
        EXPECT_EQ(controller.command(u"add"_s)->isVisible(), c.canAdd) << c.who;
        EXPECT_TRUE(controller.command(u"openTapes"_s)->isEnabled()) << c.who;
        EXPECT_FALSE(controller.command(u"retry"_s)->isVisible()) << c.who;
    }
}

// Covers filtering by mode, order by creation time and the wording of a row. Of the four games g2
// is flag and drops out, leaving g4 (4000), g3 (3000) and g1 (1000) in that order.
TEST_F(FilmRoomControllerTest, ATackleRoomListsOnlyTackleGamesNewestFirstWithWeekAndSeason)
{
    seedGame(u"g1"_s, u"tackle"_s, u"Eagles"_s, 1000, u"12"_s, u"2025"_s);
    seedGame(u"g2"_s, u"flag"_s, u"Owls"_s, 2000, u"3"_s);
    seedGame(u"g3"_s, u"tackle"_s, u"Bears"_s, 3000, u"Playoffs"_s);
    // No opponent, week or season: the title falls back to "Game" and the subtitle is empty.
    seedGame(u"g4"_s, u"tackle"_s, QString(), 4000);
    FilmRoomController& controller = open("player", u"tackle"_s);
    waitForGames();
    EXPECT_EQ(titles(), (QStringList{u"Game"_s, u"vs Bears"_s, u"vs Eagles"_s}));
    FilmGamesModel* games = controller.gamesModel();
    // A numeric week gets the word "Week" in front while other text is shown as it is, and a
    // season is joined on with a dot: "12" and "2025" give "Week 12 · 2025", "Playoffs" alone
    // stays "Playoffs".
    const auto subtitle = [games](int row) { return games->index(row).data(FilmGamesModel::SubtitleRole).toString(); };
    EXPECT_EQ(subtitle(0), QString());
    EXPECT_EQ(subtitle(1), u"Playoffs"_s);
    EXPECT_EQ(subtitle(2), u"Week 12 · 2025"_s);

    // A flag game added later never shows; a tackle one does.
    seedGame(u"g5"_s, u"flag"_s, u"Hens"_s, 5000);
    // Written after the flag game on purpose. If g5 were let through, the list would reach four
    // rows with "vs Hens" among them and the checks below would fail.
    seedGame(u"g6"_s, u"tackle"_s, u"Rams"_s, 6000);
    testing_support::waitUntil([&] { return titles().size() == 4; });
    EXPECT_EQ(titles().first(), u"vs Rams"_s);
    EXPECT_FALSE(titles().contains(u"vs Hens"_s));
}

// Asking for a cover is what starts its lookup: the first call answers loading, and coverChanged
// tells when the answer is in.
TEST_F(FilmRoomControllerTest, ACoverIsTheFirstReadyStillOrThePlaceholderAndIsFetchedOncePerGame)
{
    seedGame(u"ready"_s, u"flag"_s, u"Eagles"_s, 1000);
    seedGame(u"processing"_s, u"flag"_s, u"Owls"_s, 2000);
    seedGame(u"bare"_s, u"flag"_s, u"Bears"_s, 3000);
    seedVideo(u"v1"_s, u"ready"_s, u"ready"_s);
    seedVideo(u"v2"_s, u"processing"_s, u"processing"_s);
    FilmRoomController& controller = open("player");
    waitForGames();
    using State = FilmRoomController::Cover::State;
    // Created before the first cover() call, so that the three expected signals, one for each
    // game, are all counted.
    QSignalSpy covers(&controller, &FilmRoomController::coverChanged);
    for (const QString& id : {u"ready"_s, u"processing"_s, u"bare"_s}) {
        EXPECT_EQ(controller.cover(id).state, State::loading);
    }
    testing_support::waitUntil([&] { return covers.size() == 3; });
    EXPECT_EQ(controller.cover(u"ready"_s).state, State::image);
    // The size is that of greyStill's image, which shows that the cover holds the fetched still.
    EXPECT_EQ(controller.cover(u"ready"_s).image.size(), QSize(64, 48));
    EXPECT_EQ(controller.cover(u"processing"_s).state, State::none);
    EXPECT_EQ(controller.cover(u"bare"_s).state, State::none);
    // Asked again (a repaint), nothing is fetched again.
    controller.cover(u"ready"_s);
    // Gives a repeated lookup the chance to run, so that the counts below would show it.
    testing_support::runUntilIdle();
    // Three games were looked up but only one has a ready film, so three requests lead to a single
    // image fetch.
    EXPECT_EQ(controller.coverRequestCount(), 3);
    EXPECT_EQ(m_images.fetchCount(), 1);
}

// The team's videos are followed: a game whose film finishes processing gets its still, one
// whose film goes gets the placeholder again, and the videos' statuses follow for the upload rows;
// a change to another game's film fetches nothing.
TEST_F(FilmRoomControllerTest, ACoverFollowsItsFilmTurningReadyOrGoingWhileTheRoomIsOpen)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    seedGame(u"g2"_s, u"flag"_s, u"Owls"_s, 2000);
    seedVideo(u"v1"_s, u"g1"_s, u"processing"_s);
    FilmRoomController& controller = open("player");
    waitForGames();
    using State = FilmRoomController::Cover::State;
    // Attached once the games have answered, so the first report of v1 may or may not be counted;
    // the check at the end of the test therefore uses a lower bound.
    QSignalSpy statuses(&controller, &FilmRoomController::videoStatusesChanged);
    controller.cover(u"g1"_s);
    controller.cover(u"g2"_s);
    // The condition calls cover() again on each poll, yet the request count below stays at two,
    // one for each game: asking repeatedly does not start new lookups.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return controller.cover(u"g1"_s).state == State::none && controller.cover(u"g2"_s).state == State::none
               && controller.videoStatuses().value(u"v1"_s) == FilmVideoStatus::processing;
    }));
    EXPECT_EQ(controller.coverRequestCount(), 2);

    // Writes v1 again under the same id, which turns its status from processing to ready.
    seedVideo(u"v1"_s, u"g1"_s, u"ready"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller.cover(u"g1"_s).state == State::image; }));
    EXPECT_EQ(controller.cover(u"g1"_s).videoId, u"v1"_s);
    EXPECT_EQ(controller.videoStatuses().value(u"v1"_s), FilmVideoStatus::ready);
    EXPECT_EQ(controller.cover(u"g2"_s).state, State::none);
    // Two first lookups plus one for g1 after its film turned ready; g2 was not looked up again.
    EXPECT_EQ(controller.coverRequestCount(), 3);

    // Another game's film: g1's cover is not fetched again.
    seedVideo(u"v2"_s, u"g2"_s, u"processing"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller.videoStatuses().contains(u"v2"_s); }));
    testing_support::runUntilIdle();
    EXPECT_EQ(controller.coverRequestCount(), 3);

    // The film is deleted: the placeholder again.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/videos/v1"_s).remove()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller.cover(u"g1"_s).state == State::none; }));
    EXPECT_FALSE(controller.videoStatuses().contains(u"v1"_s));
    // At least three changes follow the first lookups: v1 turning ready, v2 appearing and v1
    // going.
    EXPECT_GE(statuses.size(), 3);
}

// Follows the banner through a whole round: shown, used to open the tape, dismissed, and shown
// again for a later tape.
TEST_F(FilmRoomControllerTest, TheBannerNamesTheNewestUnwatchedTapeUntilDismissedAndComesBackForALaterOne)
{
    seedPublishedTape(u"t1"_s, u"Red zone"_s, 1000);
    // The spaces around the title check that the banner trims it. This tape is the newer of two
    // unwatched ones, so the text names it and counts the other as "(+1 more)".
    seedPublishedTape(u"t2"_s, u"  Third downs "_s, 2000);
    FilmRoomController& controller = open("player");
    testing_support::waitUntil([&] { return !controller.bannerText().isEmpty(); });
    EXPECT_EQ(controller.bannerText(), u"New tape: Third downs (+1 more)"_s);
    ASSERT_EQ(controller.newTapes().size(), 2);

    QSignalSpy navigation(&controller, &FilmRoomController::navigationRequested);
    triggerCommand(controller, u"watchTape"_s);
    ASSERT_EQ(navigation.size(), 1);
    // The route travels as the first argument of the signal and is unpacked from its QVariant.
    const auto route = navigation.first().first().value<FilmRoomRoute>();
    EXPECT_EQ(route.destination, FilmRoomRoute::Destination::tapePlayer);
    EXPECT_EQ(route.tape->id, u"t2"_s);

    triggerCommand(controller, u"dismissBanner"_s);
    testing_support::waitUntil([&] { return controller.bannerText().isEmpty(); });
    // The dismissal is stored as a time in the user's own document, and that time is what later
    // tapes are measured against.
    EXPECT_TRUE(read(u"users/"_s + uid("player")).contains(u"tapesBannerSeenAt"_s));

    // Only a tape published after the dismissal brings it back.
    const auto seenAt = read(u"users/"_s + uid("player")).value(u"tapesBannerSeenAt"_s).value<platform::Timestamp>();
    // Published one minute after the stored dismissal. The tapes from 1000 and 2000 ms lie before
    // it, so the banner names this one alone, without a count of others.
    seedPublishedTape(u"t3"_s, u"Blitz"_s, seenAt.toMSecsSinceEpoch() + 60'000);
    testing_support::waitUntil([&] { return !controller.bannerText().isEmpty(); });
    EXPECT_EQ(controller.bannerText(), u"New tape: Blitz"_s);
}

// The player's attempt comes first, and the prompts answer yes by default, so a missing role check
// would show up as a recorded question and a deleted game.
TEST_F(FilmRoomControllerTest, AnEditorDeletesAGameAfterConfirmingAndAPlayerCannot)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    // A clip stored beneath the game, to check that deleting the game takes its clips along.
    seed(u"teams/T1/games/g1/clips/c1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}});

    FilmRoomController& player = open("player");
    waitForGames();
    player.deleteGame(u"g1"_s);
    testing_support::runUntilIdle();
    EXPECT_TRUE(m_prompts.asked.isEmpty());
    EXPECT_TRUE(exists(u"teams/T1/games/g1"_s));

    // Replaces the player's controller, so the player reference above is no longer valid from here
    // on.
    FilmRoomController& coach = open("coach");
    waitForGames();
    m_prompts.answer = false;
    coach.deleteGame(u"g1"_s);
    testing_support::runUntilIdle();
    // One question in total: the coach's. The count has to be right before first() is read.
    ASSERT_EQ(m_prompts.asked.size(), 1);
    EXPECT_EQ(m_prompts.asked.first().title, u"Delete game?"_s);
    EXPECT_EQ(m_prompts.asked.first().message, u"Delete \"vs Eagles\" and its saved clips? This can't be undone."_s);
    EXPECT_EQ(m_prompts.asked.first().actionText, u"Delete"_s);
    EXPECT_TRUE(m_prompts.asked.first().destructive);
    EXPECT_TRUE(exists(u"teams/T1/games/g1"_s));

    m_prompts.answer = true;
    coach.deleteGame(u"g1"_s);
    // The message is awaited before the store is read, so the checks below look at a finished
    // deletion.
    testing_support::waitUntil([&] { return !messageTexts(*m_messages).isEmpty(); });
    EXPECT_EQ(messageTexts(*m_messages), QStringList{u"Game deleted"_s});
    EXPECT_FALSE(exists(u"teams/T1/games/g1"_s));
    EXPECT_FALSE(exists(u"teams/T1/games/g1/clips/c1"_s));
    testing_support::waitUntil([&] { return coach.gamesModel()->rowCount() == 0; });
}

// Resolution goes through the backend function "ensureFilmTeam", so swapping the registered
// handler takes the backend down and brings it back.
TEST_F(FilmRoomControllerTest, AFailedResolutionOffersTryAgainWhichWorksOnceTheBackendIsBack)
{
    // Registered before open(), because the controller calls the function as soon as it starts.
    app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, backendStopped);
    FilmRoomController& controller = open("owner");
    EXPECT_EQ(controller.teamState(), FilmRoomController::TeamState::failed);
    EXPECT_TRUE(controller.tabTitles().isEmpty());
    EXPECT_TRUE(controller.command(u"retry"_s)->isVisible());
    EXPECT_FALSE(controller.command(u"add"_s)->isVisible());
    EXPECT_FALSE(controller.command(u"openTapes"_s)->isEnabled());
    // The team page stays reachable without a resolved team, unlike the tapes.
    EXPECT_TRUE(controller.command(u"openTeam"_s)->isEnabled());

    // Still down: it fails again.
    triggerCommand(controller, u"retry"_s);
    // This wait ends at once in any state but resolving, so it relies on the retry having already
    // left the failed state when it begins.
    waitForTeam();
    EXPECT_EQ(controller.teamState(), FilmRoomController::TeamState::failed);

    app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, [](QVariantMap, platform::Caller) {
        return FilmRoomFixture::answerTeam(u"T1"_s);
    });
    triggerCommand(controller, u"retry"_s);
    waitForTeam();
    ASSERT_EQ(controller.teamState(), FilmRoomController::TeamState::resolved);
    EXPECT_EQ(controller.team()->teamId, u"T1"_s);
    EXPECT_FALSE(controller.command(u"retry"_s)->isVisible());
}

// Checks that the value the team page closes with decides: an empty result or false leaves the
// room alone, true starts a new resolution.
TEST_F(FilmRoomControllerTest, OnlyATrueResultOfTheTeamPageResolvesTheTeamAgain)
{
    FilmRoomController& controller = open("owner");
    // The games list loads once the team is known; its arrival changes the state too.
    waitForGames();
    QSignalSpy navigation(&controller, &FilmRoomController::navigationRequested);
    triggerCommand(controller, u"openTeam"_s);
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.first().first().value<FilmRoomRoute>().team->teamId, u"T1"_s);

    // Created after the games have arrived, so any change counted here comes from the two calls
    // below.
    QSignalSpy changes(&controller, &FilmRoomController::stateChanged);
    controller.teamPageClosed(QVariant());
    controller.teamPageClosed(false);
    testing_support::runUntilIdle();
    EXPECT_EQ(changes.size(), 0);

    // The owner chose the joined team meanwhile... the owner has none, so the own team comes back.
    controller.teamPageClosed(true);
    // Checked without a wait: the state turns to resolving within the call itself.
    EXPECT_EQ(controller.teamState(), FilmRoomController::TeamState::resolving);
    waitForTeam();
    EXPECT_EQ(controller.teamState(), FilmRoomController::TeamState::resolved);
}

// One game is readable, the other has text where its creation time should be. That one document
// fails the whole list, but not the team or its tabs.
TEST_F(FilmRoomControllerTest, UnreadableGamesShowTheirMessageWhileTheTeamStaysOpen)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    seed(u"teams/T1/games/bad"_s, {{u"teamId"_s, u"T1"_s}, {u"mode"_s, u"flag"_s}, {u"createdAt"_s, u"yesterday"_s}});
    FilmRoomController& controller = open("coach");
    waitForGames();
    EXPECT_EQ(controller.gamesState(), FilmRoomController::GamesState::failed);
    EXPECT_EQ(controller.teamState(), FilmRoomController::TeamState::resolved);
    EXPECT_EQ(controller.tabTitles().size(), 3);
    EXPECT_EQ(QString::fromUtf16(FilmRoomController::kGamesFailed), u"Couldn't load your games."_s);
}

// The grid's first frame waits only for the games: the team's videos and tapes are listened to
// once the games have answered, and then the upload statuses and the banner follow as before.
TEST_F(FilmRoomControllerTest, TheTeamsVideosAndTapesAreReadOnlyOnceTheGamesHaveAnswered)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    seedVideo(u"v1"_s, u"g1"_s, u"processing"_s);
    // Taken before the controller exists, so that the differences below leave out listeners that
    // were already there.
    const qsizetype before = app().database()->listenerCount();
    signInAs("owner");
    m_controller = std::make_unique<FilmRoomController>(dependencies(u"flag"_s));
    std::optional<qsizetype> listenersWhileResolved;
    // Does the steps of open() by hand, because this handler has to be connected before start() to
    // see the moment the team resolves.
    QObject::connect(m_controller.get(), &FilmRoomController::stateChanged, m_controller.get(), [&] {
        // Keeps only the first count taken in the resolved state; later state changes come when
        // more listeners are already open.
        if (!listenersWhileResolved && m_controller->teamState() == FilmRoomController::TeamState::resolved) {
            listenersWhileResolved = app().database()->listenerCount() - before;
        }
    });
    m_controller->start();
    waitForTeam();
    ASSERT_TRUE(listenersWhileResolved.has_value());
    EXPECT_EQ(*listenersWhileResolved, 1) << "only the games are listened to until they answer";
    waitForGames();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return m_controller->videoStatuses().value(u"v1"_s) == FilmVideoStatus::processing; }));
    // One listener each for the games, the videos and the tapes is the least there can be by now.
    EXPECT_GE(app().database()->listenerCount() - before, 3);
}
