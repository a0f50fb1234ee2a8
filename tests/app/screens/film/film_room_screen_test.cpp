/*
 * Drives the film room through a whole application window: tests seed documents and sometimes an
 * upload jobs file, sign a user in, open the screen, then click, press keys or change documents
 * and check what the window shows. The fixture makes an owner, a coach and a player of one team,
 * and its opening helper joins sign-in, window start and the push of the screen. Results arrive
 * asynchronously, so tests wait for a visible condition before asserting, and run pending work out
 * before checking that something did not happen. The window and the signed-in user are shared
 * state, so a test that opens the film room as a second user first destroys the window and signs
 * out.
 */
#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/screens/film/film_games_grid.h>
#include <app/screens/film/film_room_screen.h>
#include <app/screens/film/plays_player_screen.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/film/cloud_storage_tab.h>
#include <app/widgets/film/plays_tab.h>
#include <app/widgets/eliding_combo_box.h>
#include <QAbstractItemView>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/segmented_control.h>
#include <QLineEdit>
#include <QListView>
#include <app/screens/film/new_tape_banner.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/controllers/playbook/playbook_controller.h>
#include <app/services/upload_jobs_file.h>
#include <app/models/film/upload_rows.h>
#include <app/providers/cached_image_loader.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/film/upload_progress_row.h>
#include <app/widgets/film/upload_progress_rows.h>
#include <app/widgets/transient_message_host.h>

#include <platform/backend_error.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>

#include <tests/app/services/upload_test_support.h>
#include <tests/app/support/app_window_fixture.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabBar>

using namespace Qt::StringLiterals;

namespace {

// Registered as ensureFilmTeam so that finding the owner's team fails with an aborted error.
QCoro::Task<QVariantMap> filmRoomBackendStopped(QVariantMap, platform::Caller)
{
    throw platform::BackendError(u"aborted"_s, u"the backend stopped"_s);
    // Never reached, but a co_return in the body is what makes this function a coroutine. Without
    // it the throw would leave the call itself instead of being kept in the task and rethrown to
    // whoever awaits it.
    co_return QVariantMap();
}

// Answers with T1, the team that SetUp has already seeded, so a retry that gets this reply lands
// on a team whose documents exist.
QCoro::Task<QVariantMap> filmRoomOwnTeam(QVariantMap, platform::Caller)
{
    co_return QVariantMap{{u"teamId"_s, u"T1"_s}};
}

// Gives the same token whatever the arguments. The test using it also brings an image loader that
// ignores the address it is asked for, so the picture does not depend on the token's text.
QCoro::Task<QVariantMap> filmRoomStillToken(QVariantMap, platform::Caller)
{
    co_return QVariantMap{{u"token"_s, u"tok"_s}};
}

} // namespace

// The film room in the whole window, as the owner, a coach and a player of team T1 ("Hawks")
// meet it.
class FilmRoomScreenTest : public AppWindowFixture {
protected:
    // Sign-up comes first because the team, member and user documents below are built from the
    // uids it returns.
    void SetUp() override
    {
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        // Tests choose their own user, so nobody is left signed in after the sign-ups. The seeding
        // that follows therefore runs without a signed-in user.
        cloud.signOut();
        // The owner is tied to the team by ownerId alone and gets no member document; the coach
        // and the player each get one that carries their role.
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
        seed(u"teams/T1/members/"_s + uid("player"), {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}});
        // The owner's user document names the team in filmTeamId, while the two members name it in
        // activeFilmTeamId, so the screen has to find T1 in both ways.
        seed(u"users/"_s + uid("owner"), {{u"filmTeamId"_s, u"T1"_s}});
        seed(u"users/"_s + uid("coach"), {{u"activeFilmTeamId"_s, u"T1"_s}});
        seed(u"users/"_s + uid("player"), {{u"activeFilmTeamId"_s, u"T1"_s}});
    }

    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }
    // Writes through the privileged store and waits for the result. ASSERT_TRUE needs a void
    // function and returns from this helper only: after a failed write the test is marked failed,
    // but the caller goes on.
    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }
    // The last argument is the creation time in milliseconds since the epoch. It matters where
    // games are listed newest first: a game at 2000 comes before one at 1000.
    void seedGame(const QString& id, const QString& mode, const QString& opponent, qint64 ms)
    {
        seed(u"teams/T1/games/"_s + id, {{u"teamId"_s, u"T1"_s},
                                        {u"mode"_s, mode},
                                        {u"opponent"_s, opponent},
                                        {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(ms))}});
    }

    // Signs in, starts the window and opens the film room of `mode` on top of it.
    FilmRoomScreen* openAs(const char* who, const QString& mode = u"flag"_s)
    {
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        startApp();
        // The push is not awaited here; the screen is picked up by waiting for it to appear in the
        // window.
        detachTask(navigator()->push(new FilmRoomScreen(mode)), nullptr, QString());
        FilmRoomScreen* screen = waitFor<FilmRoomScreen>();
        // Null is handed back when no film room appeared, so callers assert on the pointer before
        // using it.
        if (screen != nullptr) {
            // Waits only for loading to end, whether in the tabs or in the failure message, so the
            // test of a failed team lookup can use this helper too.
            testing_support::waitUntil([screen] { return screen->bodyPage() != u"loading"_s; });
        }
        return screen;
    }
    // The games page may end as the grid or as the empty page; callers check which. Pending work
    // is then run out so that the positions of cards are read from a settled layout.
    static void waitForGames(FilmRoomScreen* screen)
    {
        testing_support::waitUntil([screen] { return screen->gamesPage() != u"loading"_s; });
        testing_support::runUntilIdle();
    }
    static QStringList tabTexts(const FilmRoomScreen* screen)
    {
        QStringList texts;
        for (int i = 0; i < screen->tabs()->count(); ++i) {
            texts.append(screen->tabs()->tabText(i));
        }
        return texts;
    }
    // Holds the card at `point` still for the long press time, then lets go.
    static void longPress(FilmRoomScreen* screen, const QPoint& point)
    {
        // The raw pointer is taken before the move because the grid owns the timer source
        // afterwards, and the test still has to drive it.
        auto timer = std::make_unique<ManualTimerSource>();
        ManualTimerSource* hold = timer.get();
        // The timer must be swapped before the press, since the hold is measured from the press
        // on.
        screen->grid()->setTimerSource(std::move(timer));
        QTest::mousePress(screen->grid()->viewport(), Qt::LeftButton, {}, point);
        // Moves the clock by exactly the threshold without real waiting, and before the release,
        // so the hold is complete while the button is still down.
        hold->advanceMs(FilmGamesGrid::kLongPressMs);
        QTest::mouseRelease(screen->grid()->viewport(), Qt::LeftButton, {}, point);
    }
    // Null while the window holds no dialog. A closed dialog counts as gone only when it has left
    // the object tree, so tests wait for null after closing one.
    AppDialog* dialog() const { return root->findChild<AppDialog*>(); }
    // Empty while there is no message host, so tests can poll it without checking for the host
    // first.
    QString message() const
    {
        auto* host = root->findChild<TransientMessageHost*>();
        return host != nullptr ? host->currentText() : QString();
    }
    QWidget* topPage() const { return navigator()->currentPage(); }

    QHash<QString, QString> m_uids;
};

// Tries the long press, the context menu and the Delete key before the tap, because the tap leaves
// the film room for the game's own screen.
TEST_F(FilmRoomScreenTest, APlayerSeesGamesAndPlaysOnlyAndALongPressDoesNothingWhileATapOpensTheGame)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    FilmRoomScreen* screen = openAs("player");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"tabs"_s);
    EXPECT_EQ(tabTexts(screen), (QStringList{u"Games"_s, u"Plays"_s}));
    EXPECT_EQ(screen->tabs()->objectName(), u"film-room-tabs"_s);
    EXPECT_TRUE(screen->tabs()->isVisible());
    // A widget can count as visible and still be squeezed flat, so the height of the tab bar is
    // checked as well.
    EXPECT_GE(screen->tabs()->height(), 32);
    EXPECT_FALSE(screen->addButton()->isVisible());
    EXPECT_EQ(screen->teamNameLabel()->text(), u"Hawks"_s);
    EXPECT_EQ(screen->topBar()->title(), u"Film Room"_s);
    EXPECT_FALSE(screen->findChild<QWidget*>(u"film-room-pending-uploads"_s)->isVisible());
    waitForGames(screen);
    ASSERT_EQ(screen->gamesPage(), u"grid"_s);

    const QPoint card = screen->grid()->cardRect(u"g1"_s).center();
    longPress(screen, card);
    // The absence of a dialog cannot be waited for. Running pending work out first keeps the check
    // from passing merely because a dialog had no time to appear.
    testing_support::runUntilIdle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(topPage(), screen);

    // Neither the menu nor the Delete key deletes for a player.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, card, screen->grid()->viewport()->mapToGlobal(card));
    // The event goes straight to the viewport, at the card's centre, and is handled before
    // sendEvent returns.
    QApplication::sendEvent(screen->grid()->viewport(), &menu);
    screen->grid()->setFocus();
    // The card is made current and the grid focused so that the key press has a game to act on.
    // Without that, a missing dialog would prove nothing about the player's rights.
    screen->grid()->setCurrentIndex(screen->grid()->model()->index(0, 0));
    QTest::keyClick(screen->grid(), Qt::Key_Delete);
    testing_support::runUntilIdle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>(u"film-room-card-menu"_s), nullptr);

    // The manual timer from the long press is still in place and is not advanced here, so this
    // click ends as a tap.
    QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, card);
    testing_support::waitUntil([this] { return topPage() != nullptr && topPage()->objectName() == u"GameFilmScreen"_s; });
    EXPECT_EQ(topPage()->objectName(), u"GameFilmScreen"_s);
}

// Takes the same game through both ways in: a long press that is cancelled, then the Delete key
// that is confirmed. The second game is there to show that only the chosen one goes.
TEST_F(FilmRoomScreenTest, AnOwnerDeletesAGameFromALongPressOrTheDeleteKeyAfterConfirming)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    seedGame(u"g2"_s, u"flag"_s, u"Owls"_s, 2000);
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(tabTexts(screen), (QStringList{u"Games"_s, u"Plays"_s, u"Cloud storage"_s}));
    EXPECT_TRUE(screen->addButton()->isVisible());
    EXPECT_EQ(screen->addButton()->objectName(), u"film-room-add"_s);
    EXPECT_EQ(screen->addButton()->toolTip(), u"Add"_s);
    // The storage bar and the cloud storage tab have their places once the team is known.
    EXPECT_NE(screen->storageBarSlot()->findChild<QWidget*>(u"film-room-storage-bar"_s), nullptr);
    screen->tabs()->setCurrentIndex(2);
    EXPECT_TRUE(screen->storageTabSlot()->isVisible());
    EXPECT_NE(screen->storageTabSlot()->findChild<QWidget*>(u"film-room-cloud-storage"_s), nullptr);
    // The owner's cloud storage offers "Recover missing film" behind "storage-menu".
    auto* storage = screen->storageTabSlot()->findChild<CloudStorageTab*>();
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->controller()->offersRecovery());
    // The controller offers recovery at once, but the button may appear later, so its visibility
    // is waited for.
    testing_support::waitUntil([storage] { return storage->storageMenuButton()->isVisible(); });
    EXPECT_TRUE(storage->storageMenuButton()->isVisible());
    EXPECT_EQ(storage->storageMenuButton()->objectName(), u"storage-menu"_s);
    // Back to the games, because the presses and card positions below need the grid on show.
    screen->tabs()->setCurrentIndex(0);
    waitForGames(screen);

    // A long press asks; Cancel keeps the game.
    const QPoint card = screen->grid()->cardRect(u"g1"_s).center();
    longPress(screen, card);
    testing_support::waitUntil([this] { return dialog() != nullptr; });
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->actionButton()->text(), u"Delete"_s);
    EXPECT_TRUE(dialog()->actionButton()->isDestructive());
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    // The first dialog must be gone before the next part. Otherwise the later wait for a dialog
    // would be met at once by the old one.
    testing_support::waitUntil([this] { return dialog() == nullptr; });
    EXPECT_EQ(topPage(), screen);
    EXPECT_EQ(screen->controller()->gamesModel()->rowCount(), 2);

    // Delete on the focused card asks again; confirming deletes it.
    screen->grid()->setFocus();
    // The row is looked up by id, so the test does not depend on the order in which the model
    // lists the two games.
    screen->grid()->setCurrentIndex(screen->grid()->model()->index(screen->controller()->gamesModel()->rowOf(u"g1"_s), 0));
    QTest::keyClick(screen->grid(), Qt::Key_Delete);
    testing_support::waitUntil([this] { return dialog() != nullptr; });
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->actionButton(), Qt::LeftButton);
    // The message and the shrinking list are waited for one after the other, so the test does not
    // assume that they change together.
    testing_support::waitUntil([this] { return message() == u"Game deleted"_s; });
    EXPECT_EQ(message(), u"Game deleted"_s);
    testing_support::waitUntil([screen] { return screen->controller()->gamesModel()->rowCount() == 1; });
    // A row of -1 means the id is absent, which shows that g1 went and not the other game.
    EXPECT_EQ(screen->controller()->gamesModel()->rowOf(u"g1"_s), -1);
}

TEST_F(FilmRoomScreenTest, ThePlaysAndCloudStorageTabsAreMadeOnceWhenFirstShownSoThatTheGamesComeFirst)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    waitForGames(screen);
    ASSERT_EQ(screen->gamesPage(), u"grid"_s);
    // The games tab's own panels are there; the other tabs read nothing yet.
    EXPECT_NE(screen->storageBarSlot()->findChild<QWidget*>(u"film-room-storage-bar"_s), nullptr);
    // Counting with findChildren, not asking for one child, would also reveal a page made twice.
    EXPECT_EQ(screen->findChildren<PlaysTab*>().size(), 0);
    EXPECT_EQ(screen->findChildren<CloudStorageTab*>().size(), 0);

    // No wait follows the switch: the page has to exist by the time setCurrentIndex returns.
    screen->tabs()->setCurrentIndex(1);
    EXPECT_EQ(screen->findChildren<PlaysTab*>().size(), 1);
    EXPECT_EQ(screen->findChildren<CloudStorageTab*>().size(), 0);
    screen->tabs()->setCurrentIndex(2);
    EXPECT_EQ(screen->findChildren<CloudStorageTab*>().size(), 1);
    // Coming back to a tab shows the page made before.
    auto* plays = screen->findChild<PlaysTab*>();
    screen->tabs()->setCurrentIndex(0);
    screen->tabs()->setCurrentIndex(1);
    testing_support::runUntilIdle();
    ASSERT_EQ(screen->findChildren<PlaysTab*>().size(), 1);
    // The same pointer shows that the page was kept; a count of one would also fit a page that was
    // deleted and made again.
    EXPECT_EQ(screen->findChild<PlaysTab*>(), plays);
    EXPECT_EQ(screen->findChildren<CloudStorageTab*>().size(), 1);
}

TEST_F(FilmRoomScreenTest, ACoachOfAJoinedTeamHasTheStorageTabWithoutRecovery)
{
    FilmRoomScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(tabTexts(screen), (QStringList{u"Games"_s, u"Plays"_s, u"Cloud storage"_s}));
    screen->tabs()->setCurrentIndex(2);
    auto* storage = screen->storageTabSlot()->findChild<CloudStorageTab*>();
    ASSERT_NE(storage, nullptr);
    EXPECT_FALSE(storage->controller()->offersRecovery());
    // The owner's button appears only after a wait, so pending work is run out before concluding
    // that the coach's stays hidden.
    testing_support::runUntilIdle();
    EXPECT_FALSE(storage->storageMenuButton()->isVisible());
}

TEST_F(FilmRoomScreenTest, WithoutGamesAPlayerIsToldTheCoachesHaveNotAddedOneAndACoachHowToStart)
{
    // Both roles see the same title; only the line below it differs, since a player cannot add a
    // game.
    const struct {
        const char* who;
        QString line;
    } cases[] = {
        {"player", u"Your coaches haven't added a game yet."_s},
        {"coach", u"Add a game, then upload film into it."_s},
    };
    for (const auto& c : cases) {
        FilmRoomScreen* screen = openAs(c.who);
        ASSERT_NE(screen, nullptr);
        waitForGames(screen);
        EXPECT_EQ(screen->gamesPage(), u"empty"_s) << c.who;
        EXPECT_EQ(screen->emptyTitle()->text(), u"No games yet"_s) << c.who;
        EXPECT_EQ(screen->emptyLine()->text(), c.line) << c.who;
        // The window is destroyed before the sign-out, so no open screen lives through the change
        // of user and the next case starts with a fresh window.
        root.reset();
        cloud.signOut();
    }
}

TEST_F(FilmRoomScreenTest, AFailedResolutionShowsOnlyTheMessageAndTryAgainWorksOnceTheBackendIsBack)
{
    // Registered before the screen opens, because opening it is what starts the search for the
    // team.
    cloud.app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, filmRoomBackendStopped);
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyPage(), u"message"_s);
    EXPECT_EQ(screen->messageLabel()->text(), u"Couldn't open the Film Room."_s);
    EXPECT_EQ(screen->retryButton()->text(), u"Try again"_s);
    EXPECT_FALSE(screen->addButton()->isVisible());
    EXPECT_FALSE(screen->tabs()->isVisible());

    // Registering the same name again puts the working function in place of the failing one. The
    // screen stays open, so the recovery comes from its own button and not from reopening it.
    cloud.app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, filmRoomOwnTeam);
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    testing_support::waitUntil([screen] { return screen->bodyPage() == u"tabs"_s; });
    EXPECT_EQ(tabTexts(screen), (QStringList{u"Games"_s, u"Plays"_s, u"Cloud storage"_s}));
    EXPECT_TRUE(screen->addButton()->isVisible());
}

TEST_F(FilmRoomScreenTest, EachPlaybookOpensTheFilmRoomOfItsModeAndATackleRoomListsNoFlagGames)
{
    // With one game of each mode, a list of exactly one game shows that the other mode was
    // filtered out.
    seedGame(u"f1"_s, u"flag"_s, u"Owls"_s, 1000);
    seedGame(u"t1"_s, u"tackle"_s, u"Bears"_s, 2000);
    // Signs in and starts the window by hand, because openAs would push the film room directly and
    // skip the way through the playbook.
    cloud.signIn(u"owner@example.com"_s);
    startApp();
    const struct {
        QWidget* playbook;
        QString mode;
        QString onlyGame;
    } cases[] = {{new PlaybookScreen(), u"flag"_s, u"f1"_s}, {new TacklePlaybookScreen(), u"tackle"_s, u"t1"_s}};
    for (const auto& c : cases) {
        // The cast is unchecked, so it holds only as long as both playbook classes really are
        // PlaybookScreens.
        auto* playbook = static_cast<PlaybookScreen*>(c.playbook);
        detachTask(navigator()->push(playbook), nullptr, QString());
        // The playbook's controller is not there right after the push, and the command below is
        // reached through it.
        EXPECT_TRUE(testing_support::waitUntil([&] { return playbook->controller() != nullptr; }));
        ASSERT_NE(playbook->controller(), nullptr);
        playbook->controller()->command(u"openFilmRoom"_s)->trigger();
        FilmRoomScreen* screen = waitFor<FilmRoomScreen>();
        ASSERT_NE(screen, nullptr) << c.mode.toStdString();
        // Nothing is popped between the cases, so in the second one the flag film room is still on
        // the stack. The mode check also proves that the newly opened room was the one found.
        EXPECT_EQ(screen->mode(), c.mode);
        EXPECT_TRUE(testing_support::waitUntil([screen] { return screen->bodyPage() == u"tabs"_s; }));
        waitForGames(screen);
        const FilmGamesModel* games = screen->controller()->gamesModel();
        ASSERT_EQ(games->rowCount(), 1) << c.mode.toStdString();
        EXPECT_EQ(games->at(0).id, c.onlyGame);
    }
}

TEST_F(FilmRoomScreenTest, EachAppBarActionAndTheBannerOpenTheirScreenAndTheTeamPageComesBackUnchanged)
{
    // A published tape of the team, which the banner announces by title: "Red zone" becomes "New
    // tape: Red zone".
    seed(u"filmTapes/tape1"_s, {{u"teamId"_s, u"T1"_s},
                                {u"title"_s, u"Red zone"_s},
                                {u"cutIds"_s, QVariantList{u"c1"_s}},
                                {u"published"_s, true},
                                {u"publishedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    FilmRoomScreen* screen = openAs("player");
    ASSERT_NE(screen, nullptr);
    testing_support::waitUntil([screen] { return screen->banner()->isVisible(); });
    EXPECT_EQ(screen->banner()->text(), u"New tape: Red zone"_s);
    EXPECT_EQ(screen->banner()->dismissButton()->toolTip(), u"Dismiss"_s);

    // Pairs the object name of a button with that of the page it must open. The first four are app
    // bar actions and the last belongs to the banner.
    const struct {
        QString button;
        QString page;
    } cases[] = {
        {u"film-room-team"_s, u"TeamScreen"_s},
        {u"film-room-tapes"_s, u"TapesScreen"_s},
        {u"film-room-reels"_s, u"PlaylistsScreen"_s},
        {u"film-room-playbook"_s, u"FilmRoomPlaybookScreen"_s},
        {u"new-tape-watch"_s, u"TapePlayerScreen"_s},
    };
    for (const auto& c : cases) {
        auto* button = screen->findChild<QAbstractButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        testing_support::waitUntil([&] { return topPage() != nullptr && topPage()->objectName() == c.page; });
        EXPECT_EQ(topPage()->objectName(), c.page);
        // A label somewhere on the page is a simple sign that it built some content and is not an
        // empty shell.
        EXPECT_EQ(topPage()->findChild<QLabel*>() != nullptr, true);
        navigator()->pop();
        // The film room must be on top again before the next round, or the click would go to a
        // screen that is covered.
        testing_support::waitUntil([&] { return topPage() == screen; });
    }
    // Back from the team page without a change: the same team, not resolved again.
    EXPECT_EQ(screen->bodyPage(), u"tabs"_s);
    EXPECT_EQ(screen->controller()->team()->teamId, u"T1"_s);

    // Dismissing comes last, because the loop above still needs the banner to open the tape.
    QTest::mouseClick(screen->banner()->dismissButton(), Qt::LeftButton);
    testing_support::waitUntil([screen] { return !screen->banner()->isVisible(); });
    EXPECT_FALSE(screen->banner()->isVisible());
}

TEST_F(FilmRoomScreenTest, ADamagedJobsFileIsKeptAsideAndReportedWhileTheFilmRoomOpens)
{
    const QString jobsPath = UploadJobsFile::pathIn(cloud.directory());
    // The file is written before the window has started, so its folder may not exist yet. An
    // existing folder is fine for mkpath too.
    QDir().mkpath(QFileInfo(jobsPath).absolutePath());
    QFile file(jobsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON breaks off after a key, so the file as a whole cannot be parsed.
    file.write("[{\"id\": \"a\", \"state\": ");
    // Closing flushes the bytes to disk before the application reads them.
    file.close();
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyPage(), u"tabs"_s);
    testing_support::waitUntil([this] { return !message().isEmpty(); });
    // Only the fixed beginning is compared; the text after the colon is left open.
    EXPECT_TRUE(message().startsWith(u"Some saved uploads couldn't be read and were kept aside: "_s))
        << message().toStdString();
    // The name of the copy has a varying part, hence the wildcard. Exactly one match means that
    // the damaged file was set aside once.
    const QStringList kept = QDir(QFileInfo(jobsPath).absolutePath()).entryList({u"jobs.damaged-*.json"_s});
    ASSERT_EQ(kept.size(), 1);
    QFile copy(QFileInfo(jobsPath).absolutePath() + u'/' + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy must hold the very bytes written above, so nothing of the damaged content is lost.
    EXPECT_EQ(copy.readAll(), QByteArray("[{\"id\": \"a\", \"state\": "));
}

TEST_F(FilmRoomScreenTest, TheFilmRoomListsOnlyTheSignedInUsersGameUploads)
{
    // Makes a paused upload. With take set, it belongs to a tape: it has a tapeId and a takeId and
    // its gameId is empty. Otherwise it belongs to game g1.
    const auto job = [](const QString& id, const std::optional<QString>& owner, bool take) {
        UploadJob made;
        made.id = id;
        made.teamId = u"T1"_s;
        made.gameId = take ? QString() : u"g1"_s;
        made.fileName = id + u".mp4"_s;
        made.gameTitle = u"vs Eagles"_s;
        made.sizeBytes = 4096;
        made.bytesSent = 1024;
        made.state = UploadJobState::paused;
        made.uid = owner;
        made.createdAtMs = id == u"b"_s ? 2 : 1;
        if (take) {
            made.tapeId = u"T"_s;
            made.takeId = u"take-"_s + id;
        }
        return made;
    };
    // Job a fails on its user, c is the owner's but is a take, and b alone is both the owner's and
    // a game upload. The file is written before the window starts so that the jobs are there when
    // it is read.
    ASSERT_TRUE(UploadJobsFile(UploadJobsFile::pathIn(cloud.directory()))
                    .write({job(u"a"_s, uid("coach"), false), job(u"b"_s, uid("owner"), false),
                            job(u"c"_s, uid("owner"), true)}));
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    testing_support::waitUntil([screen] { return !screen->uploadRows()->rows().isEmpty(); });
    QStringList shown;
    for (const UploadProgressRow* row : screen->uploadRows()->rows()) {
        shown.append(row->job().id);
    }
    // The coach's paused upload is not the owner's, and the owner's take belongs to its tape.
    EXPECT_EQ(shown, QStringList{u"b"_s});
    // The text is made from bytesSent, not from the file's size: 1024 of the 4096 bytes give "1.0
    // KB".
    EXPECT_EQ(screen->uploadRows()->rows().first()->statusLabel()->text(), u"Paused at 1.0 KB"_s);
}

// The video service finishes the film of a game while the film room is open: the game's card
// turns from the placeholder to the film's still and the finished upload's row says the film is
// ready, without reopening anything.
TEST_F(FilmRoomScreenTest, AFilmTurningReadyTurnsItsCardsCoverAndItsUploadRowWithoutReopening)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    // The game's film as the video service keeps it up to date.
    const auto filmIs = [this](const QString& status) {
        // Writes the same document again with only the status changed, so a later call acts as an
        // update of v1 and not as a second film.
        seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s},
                                       {u"gameId"_s, u"g1"_s},
                                       {u"gameIds"_s, QVariantList{u"g1"_s}},
                                       {u"status"_s, status},
                                       {u"assetType"_s, u"game"_s},
                                       {u"muxPlaybackId"_s, u"pb-v1"_s},
                                       {u"uploadedBy"_s, uid("owner")},
                                       {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    };
    filmIs(u"processing"_s);
    UploadJob job;
    job.id = u"v1"_s;
    job.teamId = u"T1"_s;
    job.gameId = u"g1"_s;
    // Names the video document that filmIs writes, which ties this upload to the film whose status
    // changes.
    job.videoId = u"v1"_s;
    job.fileName = u"eagles.mp4"_s;
    job.gameTitle = u"vs Eagles"_s;
    job.sizeBytes = 4096;
    // Sent bytes equal the size and the state is done, so the upload itself is over and only the
    // film's status is left to change the row's text.
    job.bytesSent = 4096;
    job.state = UploadJobState::done;
    job.uid = uid("owner");
    job.createdAtMs = 1;
    ASSERT_TRUE(UploadJobsFile(UploadJobsFile::pathIn(cloud.directory())).write({job}));

    // The video service signs every still, and every still is a red picture.
    cloud.app().functionDispatcher().registerFunction(u"getFilmPlaybackToken"_s, filmRoomStillToken);
    // Returns a plain red picture for whatever address is asked for, so one pixel is enough to
    // tell the still from the placeholder.
    CachedImageLoader stills([](QUrl) -> QCoro::Task<std::optional<QImage>> {
        QImage still(160, 90, QImage::Format_RGB32);
        still.fill(Qt::red);
        co_return still;
    });
    cloud.signIn(u"owner@example.com"_s);
    startApp();
    // The loader has to be provided after the window exists and before the screen is made. openAs
    // leaves no room between those steps, so they are written out here.
    root->providers().provide<CachedImageLoader>(&stills);
    detachTask(navigator()->push(new FilmRoomScreen(u"flag"_s)), nullptr, QString());
    FilmRoomScreen* screen = waitFor<FilmRoomScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([screen] { return screen->bodyPage() == u"tabs"_s; }));
    waitForGames(screen);
    ASSERT_TRUE(testing_support::waitUntil([screen] { return screen->uploadRows()->rows().size() == 1; }));
    // The row is fetched once and read again after the film is ready, so the list has to update it
    // in place; a replaced row would leave this pointer dangling.
    const UploadProgressRow* row = screen->uploadRows()->rows().first();

    // The colour a user sees inside the card's cover, off its centred icon.
    const auto coverColour = [screen] {
        const QRect card = screen->grid()->cardRect(u"g1"_s);
        // The grabbed image is in device pixels while the card's rectangle is in logical ones,
        // hence the ratio. For a card whose left edge is at 12 on a display with ratio 2, the
        // sample is taken at (12 + 16) * 2 = 56.
        const QImage shown = screen->grid()->viewport()->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        return shown.pixelColor(QPointF((card.left() + 16) * ratio, (card.top() + 16) * ratio).toPoint());
    };
    const QColor red(Qt::red);
    // Gives a still that was wrongly asked for the time to arrive before the cover is checked for
    // not being red.
    testing_support::runUntilIdle();
    EXPECT_NE(coverColour(), red);
    EXPECT_EQ(row->statusLabel()->text(), u"Uploaded — the video service is processing the game"_s);

    // The document is the only thing touched from here on; the open screen has to notice the
    // change by itself.
    filmIs(u"ready"_s);
    EXPECT_TRUE(testing_support::waitUntil([&] { return coverColour() == red; }));
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return row->statusLabel()->text() == QString::fromUtf16(upload_rows::kFilmReady); }));
    // The wait compares with the shared constant, and this line pins the wording itself, so a
    // changed constant is noticed.
    EXPECT_EQ(row->statusLabel()->text(), u"Uploaded — the film is ready"_s);
    EXPECT_EQ(screen->topBar()->title(), u"Film Room"_s);
    EXPECT_EQ(topPage(), screen);
}

// At 1280 x 780 with uploads and the new-tape banner above them, the games keep most of the tab:
// the panels scroll within their share instead of squeezing the grid.
TEST_F(FilmRoomScreenTest, TheGamesKeepMostOfTheTabUnderManyPanels)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    QList<UploadJob> jobs;
    // Five uploads make the panel tall enough to compete with the grid for height. They are paused
    // and belong to the signed-in owner, so they are all listed.
    for (int i = 0; i < 5; ++i) {
        UploadJob made;
        made.id = u"job"_s + QString::number(i);
        made.teamId = u"T1"_s;
        made.gameId = u"g1"_s;
        made.fileName = made.id + u".mp4"_s;
        made.gameTitle = u"vs Eagles"_s;
        made.sizeBytes = 4096;
        made.bytesSent = 1024;
        made.state = UploadJobState::paused;
        made.uid = uid("owner");
        made.createdAtMs = i;
        jobs.append(made);
    }
    ASSERT_TRUE(UploadJobsFile(UploadJobsFile::pathIn(cloud.directory())).write(jobs));
    seed(u"filmTapes/tape1"_s, {{u"teamId"_s, u"T1"_s},
                                {u"title"_s, u"Red zone"_s},
                                {u"cutIds"_s, QVariantList{u"c1"_s}},
                                {u"published"_s, true},
                                {u"publishedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    root->resize(1280, 780);
    waitForGames(screen);
    ASSERT_EQ(screen->gamesPage(), u"grid"_s);
    // The grid's height means something only once all five rows and the banner take up their
    // space, so both are waited for before measuring.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return screen->uploadRows()->rows().size() == 5 && screen->banner()->isVisible(); }));
    testing_support::runUntilIdle();
    QWidget* tab = screen->findChild<QWidget*>(u"film-room-games-tab"_s);
    ASSERT_NE(tab, nullptr);
    // The grid must get at least 55 percent of the tab: in a tab 600 pixels high, 330 of them.
    EXPECT_GE(screen->grid()->height(), tab->height() * 0.55)
        << "grid " << screen->grid()->height() << " of " << tab->height();
    // One card shows whole.
    const QRect card = screen->grid()->cardRect(u"g1"_s);
    EXPECT_TRUE(screen->grid()->viewport()->rect().contains(card)) << card.height();
    // Every row is still there to scroll to.
    for (const UploadProgressRow* row : screen->uploadRows()->rows()) {
        // isHidden is true only for a widget that was explicitly hidden, so a row that is merely
        // scrolled out of view passes.
        EXPECT_FALSE(row->isHidden());
    }
}

TEST_F(FilmRoomScreenTest, AnotherUsersPausedUploadWaitsUntilThatUserOpensTheFilmRoom)
{
    // Keeps a list of the uploads that reach it, which shows below whether a transfer was started
    // and for which job.
    upload_testing::ScriptedUploadServer server;
    const QString path = cloud.directory() + u"/game-a.mp4"_s;
    QFile film(path);
    ASSERT_TRUE(film.open(QIODevice::WriteOnly));
    // The file has exactly the 4096 bytes that the job states as its size, so the upload has real
    // content to send when it goes on.
    film.write(QByteArray(4096, 'x'));
    film.close();
    UploadJob job;
    job.id = u"a"_s;
    job.teamId = u"T1"_s;
    job.gameId = u"g1"_s;
    job.videoId = u"a"_s;
    job.uploadUrl = server.url(u"a"_s);
    job.fileName = u"game-a.mp4"_s;
    job.sizeBytes = 4096;
    job.gameTitle = u"vs Eagles"_s;
    job.filePath = path;
    job.state = UploadJobState::paused;
    job.uid = uid("coach");
    job.createdAtMs = 1;
    ASSERT_TRUE(UploadJobsFile(UploadJobsFile::pathIn(cloud.directory())).write({job}));

    // The owner's film room neither lists nor resumes the coach's upload.
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    // Work is run out before the two checks, as both ask that something did not happen.
    testing_support::runUntilIdle();
    EXPECT_TRUE(screen->uploadRows()->rows().isEmpty());
    EXPECT_TRUE(server.received.empty());
    // The screen pointer must not be used after this until openAs sets it again. The jobs file is
    // on disk and outlives the window, which is how the coach's job is still there afterwards.
    root.reset();
    cloud.signOut();

    // The coach opens the film room: the upload is listed and goes on.
    screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    // Nothing is clicked: opening the film room as the upload's own user is enough to make it go
    // on.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !server.received.empty(); }));
    testing_support::waitUntil([screen] { return !screen->uploadRows()->rows().isEmpty(); });
    ASSERT_EQ(screen->uploadRows()->rows().size(), 1);
    EXPECT_EQ(screen->uploadRows()->rows().first()->job().id, u"a"_s);
    EXPECT_EQ(server.received.front().name, u"a"_s);
}

namespace {

// Clicks the widget of that object name, found anywhere in the window, once it shows.
bool clickNamed(QWidget* root, const QString& name)
{
    QWidget* target = nullptr;
    // The widget is searched for anew on each try, since menus and forms are created only when
    // they are opened.
    testing_support::waitUntil([&] {
        target = root->findChild<QWidget*>(name);
        return target != nullptr && target->isVisible();
    });
    // The wait can also end by running out of time. False lets the caller's assertion name the
    // step that failed, instead of clicking a missing or invisible widget.
    if (target == nullptr || !target->isVisible()) {
        return false;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    // Lets the click take effect, so that a menu or form it opens can be found by the next call.
    testing_support::runUntilIdle();
    return true;
}

} // namespace

TEST_F(FilmRoomScreenTest, ACoachAddsAGameThroughTheAddMenuAndTheForm)
{
    FilmRoomScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    waitForGames(screen);
    // Each of these three widgets leads to the next one, so the order matters and a failed step
    // ends the test here.
    ASSERT_TRUE(clickNamed(root.get(), u"film-room-add"_s));
    ASSERT_TRUE(clickNamed(root.get(), u"add-game"_s));
    ASSERT_TRUE(clickNamed(root.get(), u"game-new"_s));
    auto* opponent = root->findChild<AppTextField*>(u"add-game-opponent"_s);
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(root->findChild<AppTextField*>(u"add-game-season"_s)->text(),
              QString::number(QDate::currentDate().year()));
    // The keys go to the inner line edit, as real typing would. The field capitalizes each word
    // while it is typed, so "red hawks" reads "Red Hawks".
    QTest::keyClicks(opponent->lineEdit(), u"red hawks"_s);
    EXPECT_EQ(opponent->text(), u"Red Hawks"_s);
    ASSERT_TRUE(clickNamed(root.get(), u"add-game-create"_s));
    testing_support::waitUntil([this] { return message() == u"Game added"_s; });
    EXPECT_EQ(message(), u"Game added"_s);
    // No game was seeded, so the page has to change from the empty one to the grid when the new
    // game arrives.
    testing_support::waitUntil([screen] { return screen->gamesPage() == u"grid"_s; });
    EXPECT_EQ(screen->controller()->gamesModel()->rowCount(), 1);
    EXPECT_EQ(screen->controller()->gamesModel()->at(0).opponent, u"Red Hawks"_s);
}

TEST_F(FilmRoomScreenTest, APlaylistFromTheAddMenuOpensTheTapeEditor)
{
    FilmRoomScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(clickNamed(root.get(), u"film-room-add"_s));
    ASSERT_TRUE(clickNamed(root.get(), u"add-playlist"_s));
    testing_support::waitUntil([this] { return topPage() != nullptr && topPage()->objectName() == u"TapeEditorScreen"_s; });
    ASSERT_EQ(topPage()->objectName(), u"TapeEditorScreen"_s);
    // The editor opens on a tape that already has an id, although the user has entered nothing
    // yet.
    EXPECT_FALSE(topPage()->property("tapeId").toString().isEmpty());
}

TEST_F(FilmRoomScreenTest, ThePlaysTabFiltersClearsAndOpensThePlayer)
{
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    // The cuts are chosen so that each filter below leaves a different set: side O keeps c1 and
    // c3, red_zone keeps c1, and the third down keeps c2.
    const struct {
        const char* id;
        double start;
        const char* side;
        QStringList tags;
        // The down a coach pinned (0: none); the down tags are those of the game's chain.
        int pinned;
    } cuts[] = {{"c1", 1, "O", {u"red_zone"_s, u"down_1"_s}, 0}, {"c2", 9, "D", {u"down_3"_s}, 3}, {"c3", 20, "O", {}, 0}};
    for (const auto& c : cuts) {
        QVariantMap data{{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v1"_s}, {u"startSec"_s, c.start},
                         {u"endSec"_s, c.start + 4}, {u"side"_s, QString::fromLatin1(c.side)}, {u"tags"_s, c.tags},
                         {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}};
        // A zero means that the field is left out of the document, not that a zero is stored.
        if (c.pinned > 0) {
            data.insert(u"downPinned"_s, c.pinned);
        }
        seed(u"filmCuts/"_s + QString::fromLatin1(c.id), data);
    }
    FilmRoomScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    // The plays tab is made when it is first shown, so it can be looked up only after this switch.
    screen->tabs()->setCurrentIndex(1);
    auto* plays = screen->findChild<PlaysTab*>();
    ASSERT_NE(plays, nullptr);
    testing_support::waitUntil([plays] { return plays->page() == u"content"_s; });
    ASSERT_EQ(plays->page(), u"content"_s);
    EXPECT_EQ(plays->summaryLabel()->toolTip(), u"3 plays"_s);
    EXPECT_EQ(plays->addAllButton()->text(), u"Add all to tape"_s);
    EXPECT_FALSE(plays->clearButton()->isVisible());

    QTest::mouseClick(plays->chip(u"plays-side-O"_s), Qt::LeftButton);
    QTest::mouseClick(plays->chip(u"plays-tag-red_zone"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    // The two filters combine: O leaves c1 and c3, and red_zone then leaves c1. The summary gives
    // the count, then the number of tags, then the side.
    EXPECT_EQ(plays->summaryLabel()->toolTip(), u"1 play · 1 tag · O"_s);
    EXPECT_EQ(plays->addAllButton()->text(), u"Add all filtered"_s);
    EXPECT_TRUE(plays->clearButton()->isVisible());
    EXPECT_FALSE(plays->tagMatch()->isVisible());
    EXPECT_TRUE(plays->chip(u"plays-side-O"_s)->isChecked());

    QTest::mouseClick(plays->clearButton(), Qt::LeftButton);
    testing_support::runUntilIdle();
    EXPECT_EQ(plays->summaryLabel()->toolTip(), u"3 plays"_s);
    EXPECT_FALSE(plays->chip(u"plays-side-O"_s)->isChecked());

    QTest::mouseClick(plays->chip(u"plays-down-3"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    const QRect row = plays->itemRect(u"plays-row-c2"_s);
    ASSERT_FALSE(row.isEmpty());
    // An empty rectangle means that the row is not listed, which shows that the filter took c1
    // out.
    EXPECT_TRUE(plays->itemRect(u"plays-row-c1"_s).isEmpty());
    QTest::mouseClick(plays->list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 80, row.center().y()));
    testing_support::waitUntil([this] { return topPage() != nullptr && topPage()->objectName() == u"PlaysPlayerScreen"_s; });
    ASSERT_EQ(topPage()->objectName(), u"PlaysPlayerScreen"_s);
    auto* player = qobject_cast<PlaysPlayerScreen*>(topPage());
    ASSERT_NE(player, nullptr);
    // The player is given the filtered list, so it holds one row and not the three cuts of the
    // team.
    ASSERT_EQ(player->rows().size(), 1);
    EXPECT_EQ(player->rows().at(0).cut.id, u"c2"_s);
}

TEST_F(FilmRoomScreenTest, ThePlaysTabsGamePickerFillsItsLineCutsLongTitlesAndNarrowsToTheChosenGame)
{
    const QString longName = u"Northside Regional Academy Fighting Thunderbirds Junior Varsity"_s;
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 1000);
    seedGame(u"g2"_s, u"flag"_s, longName, 2000);
    // Two cuts belong to g1 and one to g2, so choosing g2 takes the summary from three plays to
    // one.
    for (const auto& [id, game] : {std::pair{"c1", "g1"}, std::pair{"c2", "g1"}, std::pair{"c3", "g2"}}) {
        seed(u"filmCuts/"_s + QString::fromLatin1(id),
             {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, QString::fromLatin1(game)}, {u"videoId"_s, u"v1"_s},
              {u"startSec"_s, 1.0}, {u"endSec"_s, 5.0}, {u"tags"_s, QStringList()},
              {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    }
    FilmRoomScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    screen->tabs()->setCurrentIndex(1);
    auto* plays = screen->findChild<PlaysTab*>();
    ASSERT_NE(plays, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([plays] { return plays->page() == u"content"_s; }));
    ElidingComboBox* picker = plays->gamePicker();

    // "All games", then the games newest first, each by its title.
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i) {
        entries.append(picker->itemText(i));
    }
    // The game created at 2000 comes before the one created at 1000, after the fixed first entry.
    EXPECT_EQ(entries, (QStringList{u"All games"_s, u"vs "_s + longName, u"vs Eagles"_s}));
    EXPECT_EQ(picker->shownText(), u"All games"_s);
    EXPECT_EQ(plays->summaryLabel()->toolTip(), u"3 plays"_s);

    // Chosen from the open list as a user would: the long title is cut to the box on one line.
    root->resize(520, 700);
    testing_support::runUntilIdle();
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([picker] { return picker->view()->isVisible(); }));
    // The open list must not grow wider than the box to make room for the long title.
    EXPECT_LE(picker->view()->width(), picker->width());
    // "All games" is current at index 0, so one step down reaches index 1, the game with the long
    // title.
    QTest::keyClick(picker->view(), Qt::Key_Down);
    QTest::keyClick(picker->view(), Qt::Key_Return);
    // Only the beginning is compared, because the summary can name active filters after the count.
    ASSERT_TRUE(testing_support::waitUntil([plays] { return plays->summaryLabel()->toolTip().startsWith(u"1 play"_s); }));
    EXPECT_EQ(picker->currentText(), u"vs "_s + longName);
    // The box draws a shortened text ending in an ellipsis, while currentText above still gives
    // the full title.
    EXPECT_TRUE(picker->shownText().endsWith(QChar(0x2026))) << picker->shownText().toStdString() << " in " << picker->width();
    EXPECT_LT(picker->fontMetrics().horizontalAdvance(picker->shownText()), picker->width());
    EXPECT_FALSE(plays->itemRect(u"plays-row-c3"_s).isEmpty());
    EXPECT_TRUE(plays->itemRect(u"plays-row-c1"_s).isEmpty());

    // Back to every game through the picker.
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([picker] { return picker->view()->isVisible(); }));
    // Home goes to the first entry from wherever the list stands, which is "All games".
    QTest::keyClick(picker->view(), Qt::Key_Home);
    QTest::keyClick(picker->view(), Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntil([plays] { return plays->summaryLabel()->toolTip() == u"3 plays"_s; }));
    EXPECT_EQ(picker->shownText(), u"All games"_s);
}

// The grid's columns at a window width: as many as fit with each card at most 320 pixels wide,
// cards 12 pixels apart and 12 from the grid's edges, whether or not the scroll bar shows (at
// some widths, cells sized for the viewport without the bar wrapped into one column fewer, the
// bar then hid, and the grid resized itself for ever).
TEST_F(FilmRoomScreenTest, TheGamesGridFitsAsManyColumnsAsTheWidthHoldsWithCardsAtMost320Wide)
{
    // Twelve games are more than the widest case fits in one row, so a second row always exists to
    // end the first. The ids are padded to two digits, g00 to g11.
    for (int i = 0; i < 12; ++i) {
        seedGame(u"g%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"flag"_s, u"Team %1"_s.arg(i), 1000 + i);
    }
    FilmRoomScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    waitForGames(screen);
    ASSERT_EQ(screen->gamesPage(), u"grid"_s);
    struct Case {
        int windowWidth;
        int columns;
    };
    // Leaving the scroll bar aside, n cards share the width less n + 1 gaps of 12, and the
    // expected count is the smallest n that keeps a card within 320. At 1000, three cards get
    // (1000 - 48) / 3, about 317. At 1100 three would get about 350, so there are four of 260.
    for (const Case& c : {Case{1280, 4}, Case{1100, 4}, Case{1000, 3}, Case{800, 3}, Case{600, 2}, Case{330, 1}}) {
        // Adds the window width to the failure messages of this round.
        SCOPED_TRACE(c.windowWidth);
        root->resize(c.windowWidth, 900);
        testing_support::runUntilIdle();
        FilmGamesGrid* grid = screen->grid();
        // The grid spans the whole window, so the margins measured below are also those of the
        // window.
        ASSERT_EQ(grid->width(), c.windowWidth);
        // The cards of the first row, in grid coordinates.
        QList<QRect> firstRow;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            // A cell surrounds its card with 6 pixels on each side, so two neighbouring cells give
            // the gap of 12. The cell's position is relative to the viewport and is mapped to the
            // grid, whose edges the margins are measured from.
            const QRect card(grid->viewport()->mapTo(grid, cell.topLeft()) + QPoint(6, 6), cell.size() - QSize(12, 12));
            // The first card with a different top begins the second row, so collecting stops
            // there.
            if (!firstRow.isEmpty() && card.top() != firstRow.first().top()) {
                break;
            }
            firstRow.append(card);
        }
        ASSERT_EQ(firstRow.size(), c.columns);
        EXPECT_EQ(firstRow.first().left(), FilmGamesGrid::kGap);
        // QRect's right() is left + width - 1, so one is added to get the true edge.
        EXPECT_LE(firstRow.last().right() + 1, grid->width() - FilmGamesGrid::kGap);
        for (int i = 0; i < firstRow.size(); ++i) {
            EXPECT_LE(firstRow[i].width(), FilmGamesGrid::kMaxColumnWidth);
            // Cards are four to three. The tolerance allows for whole pixels: 305 by 229 gives
            // about 1.332 instead of 1.333.
            EXPECT_NEAR(double(firstRow[i].width()) / firstRow[i].height(), 4.0 / 3.0, 0.02);
            if (i > 0) {
                // The one is subtracted because right() is the last pixel inside the card: a card
                // at 12 that is 305 wide ends at 316, the next begins at 329, and 329 - 316 - 1 is
                // 12.
                EXPECT_EQ(firstRow[i].left() - firstRow[i - 1].right() - 1, FilmGamesGrid::kGap);
            }
        }
    }
}
