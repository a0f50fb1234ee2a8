#include <app/controllers/film/game_film_controller.h>
#include <app/providers/film_player_kit.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/recent_watch_sessions.h>
#include <app/utils/app_lifecycle.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/video_surface.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>

#include <tests/app/support/app_window_fixture.h>
#include <tests/support/doubles/fake_video_player.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<QVariantMap> gameFilmToken(QVariantMap, platform::Caller)
{
    co_return QVariantMap{{u"token"_s, u"tok"_s}};
}

QVariantMap gameCutDoc(const QString& id, double start, double end, const QString& side, const QVariantList& tags = {},
                   bool deleted = false)
{
    return {{u"teamId"_s, u"T1"_s},   {u"gameId"_s, u"g1"_s},   {u"videoId"_s, u"v1"_s},
            {u"startSec"_s, start},   {u"endSec"_s, end},       {u"name"_s, QString()},
            {u"tags"_s, tags},        {u"createdBy"_s, u"x"_s}, {u"deleted"_s, deleted},
            {u"side"_s, side},        {u"id"_s, id},
            {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}};
}

// The game film screen in the whole window on team T1 ("Hawks"), with scripted players.
class GameFilmScreenTest : public AppWindowFixture {
protected:
    void SetUp() override
    {
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        cloud.signOut();
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
        seed(u"teams/T1/members/"_s + uid("player"), {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}});
        seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s},
                                     {u"mode"_s, u"flag"_s},
                                     {u"opponent"_s, u"Eagles"_s},
                                     {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
        cloud.app().functionDispatcher().registerFunction(u"getFilmPlaybackToken"_s, gameFilmToken);
    }

    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }

    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }

    void seedVideo(const QString& status, const QVariantList& gameIds = {u"g1"_s})
    {
        seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s},
                                      {u"gameId"_s, u"g1"_s},
                                      {u"gameIds"_s, gameIds},
                                      {u"status"_s, status},
                                      {u"assetType"_s, u"game"_s},
                                      {u"muxPlaybackId"_s, u"pb-v1"_s},
                                      {u"durationSeconds"_s, 100},
                                      {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    }

    void seedCuts()
    {
        const QVariantMap docs[] = {gameCutDoc(u"c1"_s, 0, 10, u"O"_s, {u"red_zone"_s}), gameCutDoc(u"c2"_s, 20, 30, u"D"_s),
                                    gameCutDoc(u"c3"_s, 40, 50, u"O"_s), gameCutDoc(u"c4"_s, 60, 70, u"O"_s, {}, true)};
        for (const QVariantMap& doc : docs) {
            QVariantMap data = doc;
            const QString id = data.take(u"id"_s).toString();
            seed(u"filmCuts/"_s + id, data);
        }
    }

    // Signs in, starts the window with scripted players and opens the game's film.
    GameFilmScreen* openAs(const char* who, int width = 1400)
    {
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        GridwrightApp::Dependencies dependencies;
        dependencies.preferences = &preferences;
        dependencies.configureProviders = [this](ProviderRegistry& registry) {
            registry.registerFactory<FilmPlayerKit>([this] {
                auto* lifecycle = new AppLifecycle();
                this->lifecycle = lifecycle;
                auto* kit = new FilmPlayerKit(
                    [this]() -> std::unique_ptr<platform::VideoPlayer> {
                        auto player = std::make_unique<platform::FakeVideoPlayer>();
                        player->setDuration(100.0);
                        players.append(player.get());
                        return player;
                    },
                    lifecycle, std::make_shared<RecentWatchSessions>());
                lifecycle->setParent(kit);
                return kit;
            });
        };
        root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
        root->resize(width, 900);
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowExposed(root.get());
        FilmPlayerKit* kit = root->providers().get<FilmPlayerKit>();
        GameFilmScreen::Dependencies players;
        players.makePlayer = kit->makePlayer();
        players.lifecycle = kit->lifecycle();
        players.recentSessions = kit->recentSessions();
        Game game;
        game.id = u"g1"_s;
        game.opponent = u"Eagles"_s;
        detachTask(navigator()->push(new GameFilmScreen(game, u"T1"_s, std::move(players))), nullptr, QString());
        GameFilmScreen* screen = waitFor<GameFilmScreen>();
        if (screen != nullptr) {
            testing_support::waitUntil([screen] {
                return screen->controller() != nullptr && screen->controller()->isMemberLoaded()
                    && screen->bodyPage() != u"waiting"_s;
            });
        }
        return screen;
    }

    static QStringList rowTitles(const GameFilmScreen* screen)
    {
        QStringList titles;
        for (QWidget* row : screen->rows()) {
            titles.append(row->objectName());
        }
        return titles;
    }

    platform::FakeVideoPlayer* player() const { return players.isEmpty() ? nullptr : players.last(); }

    QHash<QString, QString> m_uids;
    QList<platform::FakeVideoPlayer*> players;
    QPointer<AppLifecycle> lifecycle;
};

TEST_F(GameFilmScreenTest, ACoachPlaysACutFromTheListFiltersBySideAndSeesTheTime)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"player"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->rows().size() == 3; }));
    EXPECT_TRUE(screen->isDesktopLayout());
    EXPECT_NE(root->findChild<QWidget*>(u"game-desktop-layout"_s), nullptr);
    EXPECT_EQ(rowTitles(screen), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));
    EXPECT_EQ(screen->surface()->player(), player());
    // The deleted play takes no time: 100 s less its 10 s.
    EXPECT_EQ(screen->timeText()->text(), u"00:00 / 01:30"_s);
    EXPECT_TRUE(screen->topBar()->findChild<AppIconButton*>(u"who-watched"_s)->isVisible());

    QTest::mouseClick(screen->rows().at(1), Qt::LeftButton);
    EXPECT_EQ(player()->position(), 20.0);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(screen->controller()->selectedIndex(), 1);
    player()->showFrameAt(25.0);
    EXPECT_EQ(screen->timeText()->text(), u"00:25 / 01:30"_s);
    EXPECT_EQ(screen->timeline()->positionSec(), 25.0);
    player()->showFrameAt(30.0);
    EXPECT_FALSE(player()->isPlaying());

    // The team's tags arrive (and relabel the chips) before the coach reaches for one.
    testing_support::runUntilIdle();
    auto* side = screen->findChild<AppChip*>(u"side-chip-O"_s);
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(side->isVisible());
    QTest::mouseClick(side, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->rows().size() == 2; }));
    EXPECT_EQ(rowTitles(screen), (QStringList{u"c1"_s, u"c3"_s}));
    EXPECT_EQ(screen->playAllButton()->toolTip(), u"Play filtered cuts"_s);
    auto* clear = screen->findChild<AppButton*>(u"clear-filters"_s);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), u"Clear · 2/3"_s);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil([&] { return screen->rows().size() == 3; }));
}

TEST_F(GameFilmScreenTest, APlayerGetsTheViewerButtonsAndTheNarrowLayout)
{
    seedVideo(u"ready"_s);
    GameFilmScreen* screen = openAs("player", 800);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"player"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    EXPECT_FALSE(screen->isDesktopLayout());
    auto* raw = screen->findChild<AppButton*>(u"watch-raw-film"_s);
    auto* tape = screen->findChild<AppButton*>(u"watch-teach-tape"_s);
    ASSERT_TRUE(raw != nullptr && tape != nullptr);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(tape->text(), u"No teach tape yet"_s);
    EXPECT_FALSE(tape->isEnabled());
    EXPECT_FALSE(screen->topBar()->findChild<AppIconButton*>(u"who-watched"_s)->isVisible());
    EXPECT_EQ(screen->listMessage()->text(), u"No plays yet — your coaches haven't cut this game."_s);
    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(player()->position(), 0.0);
}

TEST_F(GameFilmScreenTest, TheFilmViewsSpeakByRole)
{
    const struct {
        const char* who;
        const char* status;
        QString page;
        QString title;
        bool remove;
        bool upload;
    } cases[] = {
        {"coach", nullptr, u"upload"_s, u"No game film yet"_s, false, true},
        {"player", nullptr, u"upload"_s, u"No game film yet"_s, false, false},
        {"coach", "processing", u"processing"_s, u"Uploaded — the video service is processing the game."_s, false, false},
        {"coach", "errored", u"processing"_s, u"The video service couldn't process this file."_s, true, false},
        {"player", "errored", u"processing"_s, u"The video service couldn't process this file."_s, false, false},
    };
    for (const auto& c : cases) {
        if (c.status != nullptr) {
            seedVideo(QString::fromLatin1(c.status));
        }
        GameFilmScreen* screen = openAs(c.who);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->bodyPage(), c.page) << c.who;
        if (c.page == u"upload"_s) {
            EXPECT_EQ(screen->uploadTitle()->text(), c.title);
            EXPECT_EQ(screen->uploadButton()->isVisible(), c.upload) << c.who;
            EXPECT_EQ(screen->uploadLine()->text(),
                      c.upload ? u"Upload the full game once — every coach on the team can then cut and tag it together."_s
                               : u"Your coaches haven't uploaded this game yet."_s);
        } else {
            EXPECT_EQ(screen->processingTitle()->text(), c.title) << c.who << c.status;
            EXPECT_EQ(screen->processingRemove()->isVisible(), c.remove) << c.who << c.status;
        }
        root.reset();
        cloud.signOut();
    }
}

TEST_F(GameFilmScreenTest, RemovingTheFilmAsksNamingTheOtherGamesAndDropsThePlayer)
{
    seedVideo(u"ready"_s, {u"g1"_s, u"g2"_s});
    GameFilmScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->player() != nullptr; }));
    screen->controller()->confirmDeleteFilm();
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (dialog = root->findChild<AppDialog*>()) != nullptr; }));
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Remove film from this game?"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(
        u"This game's plays on it are deleted. The film itself stays in Cloud storage (and in the 1 other game using it) — delete it there to free storage."_s))
        << texts.join(u" | "_s).toStdString();
    AppButton* remove = nullptr;
    for (AppButton* button : dialog->findChildren<AppButton*>()) {
        if (button->text() == u"Remove"_s) {
            remove = button;
        }
    }
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return screen->bodyPage() == u"upload"_s && screen->controller()->player() == nullptr; }));
    EXPECT_EQ(screen->controller()->player(), nullptr);
    EXPECT_EQ(screen->controller()->playerPhase(), GameFilmController::PlayerPhase::none);
}

TEST_F(GameFilmScreenTest, KeysDriveThePlayerButNotBehindTheShortcutsSheet)
{
    seedVideo(u"ready"_s);
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Space);
    EXPECT_TRUE(player()->isPlaying());
    QTest::keyClick(screen, Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());

    QTest::mouseClick(screen->topBar()->findChild<AppIconButton*>(u"shortcuts-help"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    player()->showFrameAt(30.0);
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen, Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen, Qt::Key_J);
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(player()->position(), 30.0);
}

} // namespace
