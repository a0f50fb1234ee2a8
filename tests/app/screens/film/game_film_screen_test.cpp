/*
 * Drives the game film screen inside a whole app window with scripted video players, and checks
 * what a coach, a player or the owner sees and what ends up stored. A test seeds its documents
 * first, then calls openAs, which signs in, builds the app, pushes the screen and waits for the
 * member to load. From there it acts through mouse and keys and polls with waitUntil, because
 * documents, players and menus arrive asynchronously. The fixture notes the players handed to the
 * app, so a test can move the playhead itself. A derived fixture repeats the opening under the
 * light theme and judges sheets and menus by the pixels they paint.
 */
#include <app/controllers/film/film_room_playbook_controller.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_provider.h>
#include <app/screens/film/film_room_playbook_screen.h>
#include <app/screens/film/play_clips_screen.h>
#include <app/providers/film_player_kit.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/recent_watch_sessions.h>
#include <app/utils/app_lifecycle.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/film/cut_edit_bars.h>
#include <app/widgets/film/cut_list_view.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/side_and_red_zone_controls.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/telestrator_toolbar.h>
#include <app/widgets/film/play_link_sheet.h>
#include <app/widgets/film/video_surface.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <platform/film/clip_maker.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>

#include <tests/app/support/app_window_fixture.h>
#include <tests/app/support/popup_menu_support.h>
#include <tests/support/doubles/fake_video_player.h>

#include <app/theme/app_theme.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/popup_menu.h>

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using popup_menu_test::itemTexts;

namespace {

// Ignores both the arguments and the caller, so each role gets the same token and no test depends
// on who asked for it.
QCoro::Task<QVariantMap> gameFilmToken(QVariantMap, platform::Caller)
{
    co_return QVariantMap{{u"token"_s, u"tok"_s}};
}

// Builds the fields of one cut of film v1 in game g1. The id travels in the map only for the
// caller's convenience: it is the document's name, so callers take it out before they seed the
// rest. The creation time is the same for each cut, so only the start and end tell their order in
// the film.
QVariantMap gameCutDoc(const QString& id, double start, double end, const QString& side, const QVariantList& tags = {},
                   bool deleted = false)
{
    // These three ids have to match the team and game that SetUp writes and the film that
    // seedVideo writes; change them together.
    return {{u"teamId"_s, u"T1"_s},   {u"gameId"_s, u"g1"_s},   {u"videoId"_s, u"v1"_s},
            {u"startSec"_s, start},   {u"endSec"_s, end},       {u"name"_s, QString()},
            {u"tags"_s, tags},        {u"createdBy"_s, u"x"_s}, {u"deleted"_s, deleted},
            {u"side"_s, side},        {u"id"_s, id},
            {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}};
}


// The WCAG contrast ratio of two colours.
double contrastRatio(QRgb first, QRgb second)
{
    // Gives 0 for black and 1 for white. Green weighs most and blue least, so pure blue counts as
    // a dark colour (0.0722) although its channel is full.
    const auto luminance = [](QRgb color) {
        // Undoes the screen's gamma before the channels are weighed. Channel values up to 10 (10 /
        // 255 = 0.0392) take the straight part of the curve, and 11 and above take the power.
        const auto channel = [](int value) {
            const double share = value / 255.0;
            return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
    };
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is never below 1. White and black give 1.05 / 0.05 = 21, two equal colours give 1. The 0.05
    // also keeps black from dividing by zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// What the window paints over an area (in the window's coordinates): its most common colour (the
// ground) and the colour that stands out most from it (the ink: a text's glyphs, an icon).
struct PaintedArea {
    QRgb ground = 0;
    QRgb ink = 0;
    // An area painted in a single colour has its ground as its ink, which gives 1 and so fails the
    // contrast checks of the tests below: a missing text cannot pass as a readable one.
    double contrast() const { return contrastRatio(ink, ground); }
    // The grey value runs from 0 to 255, so 100 leaves room for dark greys and tinted surfaces
    // while a white or pale sheet is clearly above it.
    bool groundIsDark() const { return qGray(ground) < 100; }
};

PaintedArea paintedArea(QWidget* window, const QRect& area)
{
    // Grabs from the window and not from the single widget, so that the surface behind a
    // transparent label is in the picture. The conversion drops the alpha channel, so equal
    // colours fall under one key in the count.
    const QImage image = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    // The loops follow the image's own size, which is larger than the area on a screen with a
    // device pixel ratio above 1.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    PaintedArea painted;
    // Starting at -1 lets the first colour win. The ground has to be settled completely before the
    // second pass, since the ink is measured against it.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            painted.ground = it.key();
        }
    }
    // A ratio is at least 1, so any non-empty area sets the ink. Smoothed glyph edges lie between
    // the text's colour and the ground; taking the greatest ratio picks the solid core of the
    // glyphs instead.
    double best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(it.key(), painted.ground);
        if (ratio > best) {
            best = ratio;
            painted.ink = it.key();
        }
    }
    return painted;
}

// Translates the widget's rectangle into the window's coordinates first. The widget has to be a
// descendant of the window, as mapTo requires.
PaintedArea paintedArea(QWidget* window, const QWidget* widget)
{
    return paintedArea(window, QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

// Matches the whole text and skips hidden labels, so a sheet that was closed but not yet deleted
// is not found again. Returns null when nothing matches, which lets callers poll with it.
QLabel* labelWithText(const QWidget* within, const QString& text)
{
    for (QLabel* label : within->findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisible()) {
            return label;
        }
    }
    return nullptr;
}

// The game film screen in the whole window on team T1 ("Hawks"), with scripted players.
class GameFilmScreenTest : public AppWindowFixture {
protected:
    void SetUp() override
    {
        // The accounts come first because the team and member documents below are keyed by the
        // uids they get.
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        // Leaves nobody signed in, so that openAs alone decides whose view a test sees.
        cloud.signOut();
        // The owner gets no member document below: the ownerId here is the only thing that marks
        // that account as part of the team.
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
        seed(u"teams/T1/members/"_s + uid("player"), {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}});
        seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s},
                                     {u"mode"_s, u"flag"_s},
                                     {u"opponent"_s, u"Eagles"_s},
                                     {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
        // Registered before a window exists, so no request for a playback token can come too
        // early.
        cloud.app().functionDispatcher().registerFunction(u"getFilmPlaybackToken"_s, gameFilmToken);
    }

    // An unknown name gives an empty string, so a typing error shows up as a document path with
    // its last part missing.
    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }

    void seed(const QString& path, const QVariantMap& data)
    {
        // Writes through the privileged handle, because seeding happens while nobody is signed in.
        // A failed ASSERT_TRUE leaves only this helper, not the test that called it; the path in
        // the message tells which document failed.
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }

    // The document is v1 on each call, so seeding again replaces the earlier film. The table of
    // film views relies on this to move from "processing" to "errored". The list of games is a
    // parameter because the dialog for removing a film counts the other games in it.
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

    // Three live plays of 10 s with gaps of 10 s between them, and c4 already deleted. The tests
    // build on these numbers: 3 rows, 2 of them on side O, 90 s of film left out of 100, and free
    // gaps at 10 to 20 and 30 to 40 for a new cut.
    void seedCuts()
    {
        const QVariantMap docs[] = {gameCutDoc(u"c1"_s, 0, 10, u"O"_s, {u"red_zone"_s}), gameCutDoc(u"c2"_s, 20, 30, u"D"_s),
                                    gameCutDoc(u"c3"_s, 40, 50, u"O"_s), gameCutDoc(u"c4"_s, 60, 70, u"O"_s, {}, true)};
        for (const QVariantMap& doc : docs) {
            QVariantMap data = doc;
            // Takes the id out of the map while reading it, so the stored document carries it only
            // as its name.
            const QString id = data.take(u"id"_s).toString();
            seed(u"filmCuts/"_s + id, data);
        }
    }

    // Signs in, starts the window with scripted players and opens the game's film.
    GameFilmScreen* openAs(const char* who, int width = 1400)
    {
        // Signs in before the app is built, so that the window starts with this user and reads
        // that user's playbook from the preferences.
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        GridwrightApp::Dependencies dependencies;
        // Only a pointer is handed over: the fixture keeps the preferences, and what a test puts
        // there before this call is what the app finds at its start.
        dependencies.preferences = &preferences;
        // Replaces the app's film players through its provider registry, so that the screen runs
        // its usual code on top of scripted ones.
        dependencies.configureProviders = [this](ProviderRegistry& registry) {
            registry.registerFactory<FilmPlayerKit>([this] {
                // The lifecycle has to exist before the kit, whose constructor takes it. Ownership
                // goes the other way: once the kit is built it becomes the parent, and deleting
                // the kit deletes the lifecycle too.
                auto* lifecycle = new AppLifecycle();
                this->lifecycle = lifecycle;
                auto* kit = new FilmPlayerKit(
                    [this]() -> std::unique_ptr<platform::VideoPlayer> {
                        auto player = std::make_unique<platform::FakeVideoPlayer>();
                        player->setDuration(100.0);
                        // Read at the moment a player is made, so a test has to set heldOpens
                        // before openAs. The duration above agrees with the 100 s that seedVideo
                        // stores.
                        player->setOpenHeld(heldOpens);
                        // The list keeps a plain pointer while the app owns the player. An entry
                        // is usable only as long as the app still holds that player.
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
        // Keys and focus need an active window, and a test run may have no window manager that
        // would activate it.
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowExposed(root.get());
        FilmPlayerKit* kit = root->providers().get<FilmPlayerKit>();
        // This local hides the fixture's list of the same name for the rest of the method. The
        // factory above still appends to the fixture's list, because it captured this before the
        // local existed.
        GameFilmScreen::Dependencies players;
        players.makePlayer = kit->makePlayer();
        players.lifecycle = kit->lifecycle();
        players.recentSessions = kit->recentSessions();
        Game game;
        game.id = u"g1"_s;
        game.opponent = u"Eagles"_s;
        // The push is left running and not awaited, so that this method can go on and wait for the
        // screen to appear.
        detachTask(navigator()->push(new GameFilmScreen(game, u"T1"_s, std::move(players))), nullptr, QString());
        GameFilmScreen* screen = waitFor<GameFilmScreen>();
        if (screen != nullptr) {
            // The result of the wait is not checked here: if the time runs out the screen is
            // returned as it is, and the test's own expectations on its page fail. Waiting for the
            // member matters because the coach's and the player's controls differ.
            testing_support::waitUntil([screen] {
                return screen->controller() != nullptr && screen->controller()->isMemberLoaded()
                    && screen->bodyPage() != u"waiting"_s;
            });
        }
        return screen;
    }

    // Returns the ids of the cuts in the order of the rows, not the titles painted on them.
    // Without a list it gives an empty list, so it can be called at any stage.
    static QStringList rowTitles(const GameFilmScreen* screen)
    {
        return screen->cutList() != nullptr ? screen->cutList()->cutIds() : QStringList();
    }

    // The rows the play list shows.
    static int rowCount(const GameFilmScreen* screen)
    {
        // A list that does not exist yet counts as 0 rows, which lets the tests poll for a row
        // count from the start.
        return screen->cutList() != nullptr ? screen->cutList()->model()->rowCount() : 0;
    }

    // A click on the row's title, as the coach taps a play.
    static void clickRow(GameFilmScreen* screen, int row)
    {
        // The row is an index into what the list shows now, so under a filter it differs from the
        // position among all plays. With side O chosen, row 1 is c3.
        CutListView* list = screen->cutList();
        ASSERT_NE(list, nullptr);
        const QString cutId = list->cutIds().value(row);
        // Scrolls first and asks for the layout afterwards, since the click goes to a point in the
        // viewport and a row further down has to be brought into it.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowLayout(cutId).title.center());
    }

    // The player made last, so after a test has closed and reopened the window it is the new
    // window's. Null until the app asks for its first one, which is why tests check it inside
    // their waits.
    platform::FakeVideoPlayer* player() const { return players.isEmpty() ? nullptr : players.last(); }

    // The flag playbook of `who` on this device, read when the window starts.
    void keepFlagPlays(const char* who, const QList<std::pair<QString, QString>>& idsAndNames)
    {
        // Has to run before openAs. The plays share one creation time; the tests that compare
        // badges expect the cards in the order given here.
        QList<Play> plays;
        for (const auto& [id, name] : idsAndNames) {
            Play play(id, LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
            play.name = name;
            plays.append(play);
        }
        // The key carries the uid, so the coach's plays are not seen by the player: each test
        // chooses who has which playbook.
        preferences.put(u"plays_"_s + uid(who), QString::fromUtf8(encodeJsonList(plays)));
    }

    // Opens a row's menu with its button, as the coach does; the menu's item texts.
    PopupMenu* openRowMenu(GameFilmScreen* screen, const QString& cutId)
    {
        // Returns the menu itself, or null when none became visible in time. A row without a menu
        // button has an empty rectangle: nothing is clicked and the wait runs out.
        if (CutListView* list = screen->cutList()) {
            const QRect button = list->rowLayout(cutId).menu;
            if (!button.isEmpty()) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
            }
        }
        PopupMenu* menu = nullptr;
        testing_support::waitUntil([&] {
            // Looks at each popup and takes a visible one, because the menu of an earlier call may
            // still be waiting for its deletion under the same name.
            for (PopupMenu* each : root->findChildren<PopupMenu*>(u"row-menu-popup"_s)) {
                if (each->isVisible()) {
                    menu = each;
                }
            }
            return menu != nullptr;
        });
        return menu;
    }

    // The text of the linked play's chip on a cut's row; empty without one.
    static QString playChip(GameFilmScreen* screen, const QString& cutId)
    {
        // An empty result stands both for a cut without a shown link and for a list that is not
        // there yet, so a test that expects an empty chip should first have waited for the rows.
        if (const CutListView* list = screen->cutList()) {
            for (const CutRowLayout::Chip& chip : list->rowLayout(cutId).chips) {
                if (chip.kind == CutRowChip::Kind::play) {
                    return chip.text;
                }
            }
        }
        return QString();
    }

    // The stored link of a cut (none when the key is gone or null).
    std::optional<QString> storedPlayId(const QString& cutId)
    {
        // Reads the document directly, past the screen and its controller, so it proves what was
        // stored and not merely what is shown.
        const auto stored = testing_support::runTask(cloud.app().privilegedFirestore().doc(u"filmCuts/"_s + cutId).get());
        const QVariant value = stored ? stored->data().value(u"playId"_s) : QVariant();
        // Only a string counts as a link. A missing key and a null both give no value, so a test
        // passes whichever way the unlink is written.
        return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    // Lets the backend's clip maker make the game's clips now, and waits until it is done.
    void makeClips()
    {
        // Moves the clip timers a minute ahead without sleeping, then lets the work they start run
        // to its end. The 30 seconds are only the limit of the real wait.
        clipTimers.advanceMs(60'000);
        ASSERT_TRUE(testing_support::waitUntil([&] { return cloud.app().clips().isIdle(); }, 30'000));
    }

    // The film-room playbook's badge on each card, opened from the top of the navigator.
    QStringList playbookBadges()
    {
        // Leaves the playbook on top of the navigator: filmClipsOf starts from it, and a caller
        // who wants the game film back has to pop it.
        detachTask(navigator()->push(new FilmRoomPlaybookScreen(u"flag"_s)), nullptr, QString());
        FilmRoomPlaybookScreen* screen = waitFor<FilmRoomPlaybookScreen>();
        if (screen == nullptr) {
            return {u"no screen"_s};
        }
        testing_support::waitUntil([screen] {
            return screen->controller() != nullptr
                && screen->controller()->setup() != FilmRoomPlaybookController::Setup::loading;
        });
        // The controller can be set up before the counts of clips have come in, so pending work is
        // run before the badges are read.
        testing_support::runUntilIdle();
        QStringList out;
        for (PlaybookPlayCard* card : screen->grid()->visibleCards()) {
            // Gives "Slant: 1 clip" for a play with film and "Post: " for one whose badge is
            // empty, so the name is compared in both cases.
            out.append(card->play().name + u": "_s + FilmRoomPlaybookScreen::badgeOn(card));
        }
        return out;
    }

    // From the film-room playbook on top: the play's "Film clips" (its rows, or the page shown
    // when there are none).
    QString filmClipsOf(const QString& playId)
    {
        // Needs the playbook on top, as playbookBadges leaves it. The texts for a missing screen
        // cannot be mistaken for a result, which is the page and the number of rows, such as "list
        // 1" or "empty 0".
        auto* playbook = current<FilmRoomPlaybookScreen>();
        if (playbook == nullptr) {
            return u"no playbook"_s;
        }
        click(playbook->grid()->cardFor(playId));
        PlayClipsScreen* clips = waitFor<PlayClipsScreen>();
        if (clips == nullptr) {
            return u"no clips screen"_s;
        }
        // The loading page has no final row count, so the answer is read only after it has gone.
        // The clips screen stays open, and two pops lead back to the game film.
        testing_support::waitUntil([clips] { return clips->page() != u"loading"_s; });
        return clips->page() + u" "_s + QString::number(clips->rows().size());
    }

    // Filled by SetUp under the short names "player", "coach" and "owner".
    QHash<QString, QString> m_uids;
    // Not the owner of the players; it grows by one with each player the app makes, across all
    // windows of a test.
    QList<platform::FakeVideoPlayer*> players;
    QPointer<AppLifecycle> lifecycle;
    // New players hold their opening until the test completes it.
    bool heldOpens = false;
};

TEST_F(GameFilmScreenTest, ACoachPlaysACutFromTheListFiltersBySideAndSeesTheTime)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"player"_s);
    // The player opens asynchronously, so a click made earlier could fall on a disabled button or
    // an empty surface.
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
    EXPECT_TRUE(screen->isDesktopLayout());
    EXPECT_NE(root->findChild<QWidget*>(u"game-desktop-layout"_s), nullptr);
    EXPECT_EQ(rowTitles(screen), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));
    EXPECT_EQ(screen->surface()->player(), player());
    // The deleted play takes no time: 100 s less its 10 s.
    EXPECT_EQ(screen->timeText()->text(), u"00:00 / 01:30"_s);
    EXPECT_TRUE(screen->topBar()->findChild<AppIconButton*>(u"who-watched"_s)->isVisible());

    // Row 1 is c2, which runs from 20 to 30 s: the click jumps to its start, plays and selects it.
    clickRow(screen, 1);
    EXPECT_EQ(player()->position(), 20.0);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(screen->controller()->selectedIndex(), 1);
    // The scripted player does not advance by itself; the test reports the frames. At 25 s the
    // deleted c4 (60 to 70 s) is still ahead, so nothing is taken off the position and the text
    // reads 00:25, while the total stays 01:30.
    player()->showFrameAt(25.0);
    EXPECT_EQ(screen->timeText()->text(), u"00:25 / 01:30"_s);
    EXPECT_EQ(screen->timeline()->positionSec(), 25.0);
    // 30 s is the end of c2, and a single play chosen from the list stops there instead of running
    // on into the gap.
    player()->showFrameAt(30.0);
    EXPECT_FALSE(player()->isPlaying());

    // The team's tags arrive (and relabel the chips) before the coach reaches for one.
    testing_support::runUntilIdle();
    auto* side = screen->findChild<AppChip*>(u"side-chip-O"_s);
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(side->isVisible());
    QTest::mouseClick(side, Qt::LeftButton);
    // Side O leaves c1 and c3. The deleted c4 is on side O as well but stays out, in the rows and
    // in the "2/3" of the button.
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 2; }));
    EXPECT_EQ(rowTitles(screen), (QStringList{u"c1"_s, u"c3"_s}));
    EXPECT_EQ(screen->playAllButton()->toolTip(), u"Play filtered cuts"_s);
    auto* clear = screen->findChild<AppButton*>(u"clear-filters"_s);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), u"Clear · 2/3"_s);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
}

// A season's game holds thousands of plays: the list costs the same few widgets whatever their
// number, when it opens and when a filter changes which plays it shows.
TEST_F(GameFilmScreenTest, ThePlayListMakesNoWidgetPerPlay)
{
    seedVideo(u"ready"_s);
    // Each play lasts 0.7 s and starts 0.8 s after the one before, so the last one runs from 95.2
    // to 95.9 s and all 120 fit into the film of 100 s.
    constexpr int kPlays = 120;
    for (int i = 0; i < kPlays; ++i) {
        // The number is padded to three digits (p007, p119), so the ids sort the same way as the
        // start times.
        QVariantMap data = gameCutDoc(u"p%1"_s.arg(i, 3, 10, QLatin1Char('0')), i * 0.8, i * 0.8 + 0.7,
                                      i % 2 == 0 ? u"O"_s : u"D"_s);
        data.remove(u"id"_s);
        seed(u"filmCuts/p%1"_s.arg(i, 3, 10, QLatin1Char('0')), data);
    }
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == kPlays; }));
    auto* pane = root->findChild<QWidget*>(u"game-film-list"_s);
    ASSERT_NE(pane, nullptr);
    // Counts all descendants, so a widget per row would show at any depth. The limit of 20 leaves
    // room for the filters around the list but not for 120 rows.
    const qsizetype widgets = pane->findChildren<QWidget*>().size();
    EXPECT_LT(widgets, 20);

    testing_support::runUntilIdle();
    auto* side = screen->findChild<AppChip*>(u"side-chip-O"_s);
    ASSERT_NE(side, nullptr);
    QTest::mouseClick(side, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == kPlays / 2; }));
    testing_support::runUntilIdle();
    // Equal and not merely small: filtering down to 60 rows may neither add widgets nor leave old
    // ones behind.
    EXPECT_EQ(pane->findChildren<QWidget*>().size(), widgets);
    // The last of the 60 filtered rows lies far below the first ones, so this also shows that a
    // row reached by scrolling takes clicks. The index selected is 59, counted within the filter
    // and not among all 120 plays.
    clickRow(screen, kPlays / 2 - 1);
    EXPECT_EQ(screen->controller()->selectedIndex(), kPlays / 2 - 1);
}

TEST_F(GameFilmScreenTest, APlayerGetsTheViewerButtonsAndTheNarrowLayout)
{
    // No cuts and no tapes are seeded, which is what gives the empty list's message and the
    // disabled teach tape button below.
    seedVideo(u"ready"_s);
    GameFilmScreen* screen = openAs("player", 800);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"player"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    // At 800 pixels the window falls below the desktop layout that the same screen has at 1400.
    EXPECT_FALSE(screen->isDesktopLayout());
    auto* raw = screen->findChild<AppButton*>(u"watch-raw-film"_s);
    auto* tape = screen->findChild<AppButton*>(u"watch-teach-tape"_s);
    ASSERT_TRUE(raw != nullptr && tape != nullptr);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_EQ(tape->text(), u"No teach tape yet"_s);
    EXPECT_FALSE(tape->isEnabled());
    EXPECT_FALSE(screen->topBar()->findChild<AppIconButton*>(u"who-watched"_s)->isVisible());
    EXPECT_EQ(screen->listMessage()->text(), u"No plays yet — your coaches haven't cut this game."_s);
    // With no play selected, the raw film starts from 0 and is not tied to a cut.
    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(player()->position(), 0.0);
}

// The rows without a status have to come first. They stand for a game without a film document, and
// once seedVideo has run the document stays for the rows after it.
TEST_F(GameFilmScreenTest, TheFilmViewsSpeakByRole)
{
    const struct {
        const char* who;
        const char* status;
        QString page;
        QString title;
        // Removing is offered to the coach only when processing has failed: neither while it still
        // runs nor to a player.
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
        // The window goes before the sign-out, so that the screen under test does not live through
        // the change of user. The next round builds a new app on the same cloud.
        root.reset();
        cloud.signOut();
    }
}

TEST_F(GameFilmScreenTest, RemovingTheFilmAsksNamingTheOtherGamesAndDropsThePlayer)
{
    // The film belongs to g1 and g2, so the question names 1 other game. Removing it from g1 must
    // not be presented as deleting the film.
    seedVideo(u"ready"_s, {u"g1"_s, u"g2"_s});
    GameFilmScreen* screen = openAs("owner");
    ASSERT_NE(screen, nullptr);
    // Waits for the controller's player, because the end of the test checks that this very player
    // is dropped.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->player() != nullptr; }));
    // The game menu's last item, chosen with the keyboard.
    QTest::mouseClick(screen->topBar()->findChild<AppIconButton*>(u"game-menu"_s), Qt::LeftButton);
    PopupMenu* menu = nullptr;
    // The lambda stores what it finds, so the menu is both looked up anew on each try and kept for
    // the lines after the wait.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (menu = root->findChild<PopupMenu*>(u"game-film-menu"_s)) != nullptr && menu->isVisible(); }));
    ASSERT_EQ(menu->items().size(), 2);
    EXPECT_EQ(menu->items().at(1).text, u"Remove film from this game"_s);
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_Return);
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (dialog = root->findChild<AppDialog*>()) != nullptr; }));
    // Collects the dialog's texts before comparing, so that a failure prints what the dialog said
    // instead.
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
    // Asks the controller and not the fixture's player(): the fixture's pointer may refer to a
    // deleted player once the film is gone.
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
    // Puts the playhead at a known place away from 0. If J reached the player behind the sheet,
    // the position would no longer be 30, and a leaked Space would set it playing.
    player()->showFrameAt(30.0);
    // Sends the key to whatever holds the focus, as a real keyboard does. With the sheet open that
    // should not be the screen; the screen is only the fallback when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen, Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : screen, Qt::Key_J);
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(player()->position(), 30.0);
}

// The keys pressed on the screen run the controller's commands: key → command, once per press; the
// key of a disabled command does nothing (and reaches no control under it).
TEST_F(GameFilmScreenTest, EachKeyRunsItsCommandAndADisabledCommandsKeyDoesNothing)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->splitButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
    GameFilmController* controller = screen->controller();
    // Undo has nothing to take back yet: Ctrl+Z does nothing.
    QAction* undo = controller->command(u"undoCut"_s);
    ASSERT_FALSE(undo->isEnabled());
    // Watches the action itself, so the check holds even if undoing an empty history would change
    // nothing visible.
    QSignalSpy undone(undo, &QAction::triggered);
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone.size(), 0);

    // Selects the middle play, so that there is one after it for Down and one before it for Up.
    // The pause makes the first Space start the film.
    controller->playCut(1);
    controller->pauseKey();
    // The order matters, since each key acts on the state the last one left. Space plays and
    // pauses again, L starts the shuttle that K then stops, Down goes from c2 to c3 and Up
    // returns. The trims need a selected play, and Esc comes last because it takes the selection
    // away.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString command;
    } cases[] = {
        {"Space", Qt::Key_Space, {}, u"playPause"_s},
        {"Space again", Qt::Key_Space, {}, u"playPause"_s},
        {"K", Qt::Key_K, {}, u"pause"_s},
        {"J", Qt::Key_J, {}, u"jumpBack"_s},
        {"L", Qt::Key_L, {}, u"shuttle"_s},
        {"K after L", Qt::Key_K, {}, u"pause"_s},
        {"Down", Qt::Key_Down, {}, u"nextCut"_s},
        {"Up", Qt::Key_Up, {}, u"previousCut"_s},
        {"Right", Qt::Key_Right, {}, u"trimEndForward"_s},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, u"trimStartBack"_s},
        {"Esc", Qt::Key_Escape, {}, u"deselect"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* command = controller->command(c.command);
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isEnabled());
        // A new spy for each key counts this press alone. Exactly 1 also catches a key that is
        // handled twice, once by a shortcut and once by the screen.
        QSignalSpy triggered(command, &QAction::triggered);
        screen->setFocus();
        QTest::keyClick(screen, c.key, c.modifiers);
        EXPECT_EQ(triggered.size(), 1);
    }
    EXPECT_EQ(controller->selectedIndex(), -1);
    // Nothing selected now: Esc and Delete are the keys of disabled commands, and leave the screen
    // as it is (Esc does not close it).
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Delete}) {
        QTest::keyClick(screen, key);
    }
    EXPECT_TRUE(screen->isVisible());
    // Three rows still there means that Delete without a selection removed nothing.
    EXPECT_EQ(rowCount(screen), 3);
}

TEST_F(GameFilmScreenTest, ACoachCutsWithSDeletesFromTheSelectionBarRestoresFromTheSheetAndUndoes)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->splitButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
    ASSERT_TRUE(screen->sideControls()->isVisible());
    EXPECT_TRUE(screen->undoButton()->isVisible());
    EXPECT_FALSE(screen->undoButton()->isEnabled());

    // The side for new plays, then S between the first two plays fills the gap.
    QTest::mouseClick(screen->sideControls()->findChild<QWidget*>(u"side-D"_s), Qt::LeftButton);
    EXPECT_EQ(screen->controller()->currentSide(), u"D"_s);
    // 15 s lies in the gap between c1 (ends at 10) and c2 (starts at 20).
    screen->controller()->seek(15.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player()->position() == 15.0; }));
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_S);
    // The gap becomes two plays, 10 to 15 and 15 to 20, so 3 rows become 5. The first of the two
    // is selected and is the second play of the game, hence "Play 2".
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 5; }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->editBars()->selectionBar()->isVisible(); }));
    EXPECT_EQ(screen->editBars()->selectionTitle()->text(), u"Play 2"_s);
    // Only the first letter is compared: it is the side chosen above, which the new play has taken
    // over.
    EXPECT_EQ(screen->editBars()->downChip()->text().left(1), u"D"_s);
    EXPECT_TRUE(screen->undoButton()->isEnabled());

    // "Delete" asks nothing.
    QTest::mouseClick(screen->editBars()->findChild<QWidget*>(u"sel-delete"_s), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 4; }));
    EXPECT_FALSE(screen->editBars()->selectionBar()->isVisible());

    // The game menu's "Show deleted (2)": restoring keeps the sheet open and takes the row away.
    QTest::mouseClick(screen->topBar()->findChild<AppIconButton*>(u"game-menu"_s), Qt::LeftButton);
    PopupMenu* gameMenu = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (gameMenu = root->findChild<PopupMenu*>(u"game-film-menu"_s)) != nullptr && gameMenu->isVisible(); }));
    ASSERT_EQ(gameMenu->items().size(), 2);
    // The two are c4, deleted from the start, and the half of the split that was deleted just now.
    EXPECT_EQ(gameMenu->items().at(0).text, u"Show deleted (2)"_s);
    EXPECT_TRUE(gameMenu->items().at(1).destructive);
    QTest::keyClick(gameMenu, Qt::Key_Home);
    QTest::keyClick(gameMenu, Qt::Key_Return);
    QWidget* restoreOld = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        restoreOld = root->findChild<QWidget*>(u"restore-c4"_s);
        return restoreOld != nullptr && restoreOld->isVisible();
    }));
    QTest::mouseClick(restoreOld, Qt::LeftButton);
    // Only the row of c4 goes. The list stays because the other deleted play is still in it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return root->findChild<QWidget*>(u"deleted-c4"_s) == nullptr; }));
    EXPECT_NE(root->findChild<QWidget*>(u"deleted-plays"_s), nullptr);
    // The 4 plays left after the deletion and the restored c4.
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 5; }));
    // Closing may delete the sheet, so it is held by a guarded pointer that turns null instead of
    // dangling in the wait below.
    QPointer<QWidget> sheet = root->findChild<QWidget*>(u"deleted-plays-sheet"_s);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));

    // Ctrl+Z undoes the split: of its two plays the one still there goes, and so does the one deleted.
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Z, Qt::ControlModifier);
    // An empty stack alone does not mean that the writes are done, so the controller also has to
    // be idle.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->undoStack().isEmpty() && !screen->controller()->isBusy(); }));
}

TEST_F(GameFilmScreenTest, DrawingHoldsTheFrameAndCtrlZTakesBackAStroke)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->drawButton()->isVisible(); }));
    // The drawing names the play under the playhead, once the plays are in.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->liveCuts().size() == 3; }));
    // 25 s is inside c2, which decides the cut that the saved drawing is stored with further down.
    screen->controller()->seek(25.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player()->position() == 25.0; }));

    QTest::mouseClick(screen->drawButton(), Qt::LeftButton);
    // From here on the screen swaps its controls: the canvas and its toolbar appear, and the draw
    // button and the side controls go.
    ASSERT_TRUE(screen->controller()->isDrawing());
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->canvas()->isVisible() && screen->toolbar()->isVisible(); }));
    EXPECT_FALSE(screen->drawButton()->isVisible());
    EXPECT_FALSE(screen->sideControls()->isVisible());
    EXPECT_EQ(screen->toolbar()->findChild<QWidget*>(u"tele-delete"_s), nullptr);

    // Space, J, the arrows and a click on the video leave the frame in place.
    screen->setFocus();
    // Outside of drawing these keys play, jump or trim. Here they may neither start the film nor
    // move it, since the strokes belong to this one frame.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_J, Qt::Key_L, Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(screen, key);
    }
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(player()->position(), 25.0);

    // Two strokes; Ctrl+Z takes back the last one, not a split.
    auto drag = [&](QPoint from, QPoint to) {
        // Moves through the midpoint before the end, so that a freehand stroke gets more than its
        // two end points. All points are in the canvas's own coordinates.
        QTest::mousePress(screen->canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(screen->canvas(), (from + to) / 2);
        QTest::mouseMove(screen->canvas(), to);
        QTest::mouseRelease(screen->canvas(), Qt::LeftButton, {}, to);
    };
    drag(QPoint(20, 20), QPoint(120, 80));
    // Changes the tool between the strokes, so the last stroke can be told from the first by its
    // name.
    QTest::mouseClick(screen->toolbar()->findChild<QWidget*>(u"tele-tool-arrow"_s), Qt::LeftButton);
    drag(QPoint(40, 100), QPoint(160, 40));
    ASSERT_EQ(screen->controller()->telestration()->drawing().strokes.size(), 2);
    EXPECT_EQ(screen->controller()->telestration()->drawing().strokes.last().tool, u"arrow"_s);
    EXPECT_EQ(player()->position(), 25.0);
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Z, Qt::ControlModifier);
    // Down from 2 strokes to 1, with drawing still on. The same keys undo a split when no drawing
    // is open.
    EXPECT_EQ(screen->controller()->telestration()->drawing().strokes.size(), 1);

    QTest::mouseClick(screen->toolbar()->findChild<QWidget*>(u"tele-save"_s), Qt::LeftButton);
    // Drawing mode ends separately from the arrival of the saved annotation, so each has its own
    // wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->controller()->isDrawing(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->annotations().size() == 1; }));
    const FilmAnnotation saved = screen->controller()->annotations().first();
    EXPECT_EQ(saved.timeSec, 25.0);
    const auto stored = testing_support::runTask(cloud.app().privilegedFirestore().doc(u"filmAnnotations/"_s + saved.id).get());
    ASSERT_TRUE(stored.has_value());
    // The time of 25 s falls between 20 and 30, so the drawing belongs to c2.
    EXPECT_EQ(stored->data().value(u"cutId"_s).toString(), u"c2"_s);
    // The arrow stays chosen for the next drawing.
    EXPECT_EQ(screen->controller()->telestration()->drawing().tool, u"arrow"_s);
}

TEST_F(GameFilmScreenTest, ACoachLinksACutToAPlayAndTheClipBadgeAndFilmClipsFollowTheLinkAndTheUnlink)
{
    seedVideo(u"ready"_s);
    seedCuts();
    keepFlagPlays("coach", {{u"p1"_s, u"Slant"_s}, {u"p2"_s, u"Post"_s}, {u"p3"_s, u"Screen Left"_s}});
    // The film room the coach is in is the team's.
    seed(u"users/"_s + uid("coach"), {{u"activeFilmTeamId"_s, u"T1"_s}});
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));

    // The row menu offers the link; nothing to unlink yet.
    PopupMenu* menu = openRowMenu(screen, u"c1"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu), (QStringList{u"Add to tape…"_s, u"Link to a play…"_s, u"Delete"_s}));
    // A letter moves the menu to the item that starts with it, here "Link to a play…", and Return
    // chooses it.
    QTest::keyClick(menu, Qt::Key_L);
    QTest::keyClick(menu, Qt::Key_Return);

    // The picker lists the playbook's plays, narrowed as the coach types.
    PlayLinkPicker* picker = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (picker = root->findChild<PlayLinkPicker*>()) != nullptr && picker->isVisible(); }));
    EXPECT_EQ(picker->list()->model()->rowCount(), 3);
    // The spaces in front and the mixed case are ignored. "sl" is found in "Slant" but not in
    // "Screen Left", which has both letters only apart from each other, so one row remains.
    QTest::keyClicks(picker->searchField()->lineEdit(), u"  sL"_s);
    ASSERT_EQ(picker->list()->model()->rowCount(), 1);
    const QModelIndex slant = picker->list()->model()->index(0, 0);
    EXPECT_EQ(slant.data().toString(), u"Slant"_s);
    // The rectangle of an item is in the viewport's coordinates, so the click goes to the viewport
    // and not to the list around it.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualRect(slant).center());

    // The link is stored on the cut and shows on its row.
    ASSERT_TRUE(testing_support::waitUntil([&] { return storedPlayId(u"c1"_s) == u"p1"_s; }));
    EXPECT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c1"_s) == u"Slant"_s; }));
    EXPECT_EQ(playChip(screen, u"c2"_s), QString());

    // The backend's clip of the cut names the play: the playbook counts it and "Film clips" lists it.
    makeClips();
    // The clip has the id of its cut, c1, and carries the cut's link on to the playbook, which
    // counts clips and not cuts.
    const auto clip = testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/games/g1/clips/c1"_s).get());
    ASSERT_TRUE(clip.has_value() && clip->exists());
    EXPECT_EQ(clip->data().value(u"playId"_s).toString(), u"p1"_s);
    EXPECT_EQ(playbookBadges(), (QStringList{u"Slant: 1 clip"_s, u"Post: "_s, u"Screen Left: "_s}));
    EXPECT_EQ(filmClipsOf(u"p1"_s), u"list 1"_s);
    // The clips screen lies on the playbook, which lies on the game film. The waits between the
    // pops make sure that the second one closes the playbook.
    navigator()->pop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return current<FilmRoomPlaybookScreen>() != nullptr; }));
    navigator()->pop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return current<GameFilmScreen>() == screen; }));

    // Unlinking takes the link away, and the badge and the play's film with it.
    menu = openRowMenu(screen, u"c1"_s);
    ASSERT_NE(menu, nullptr);
    // "Unlink" has joined the menu because the cut now has a link; it was missing when the menu
    // was first opened.
    EXPECT_EQ(itemTexts(menu), (QStringList{u"Add to tape…"_s, u"Link to a play…"_s, u"Unlink"_s, u"Delete"_s}));
    QTest::keyClick(menu, Qt::Key_U);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !storedPlayId(u"c1"_s).has_value(); }));
    EXPECT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c1"_s).isEmpty(); }));
    // The clip made earlier still names p1. Only after the clip maker has run again does the
    // unlink reach the badge and the play's list of clips.
    makeClips();
    EXPECT_EQ(playbookBadges(), (QStringList{u"Slant: "_s, u"Post: "_s, u"Screen Left: "_s}));
    EXPECT_EQ(filmClipsOf(u"p1"_s), u"empty 0"_s);
}

TEST_F(GameFilmScreenTest, ALinkToAPlayDeletedLaterStaysHarmlessAndCanBeUnlinked)
{
    seedVideo(u"ready"_s);
    seedCuts();
    keepFlagPlays("coach", {{u"p1"_s, u"Slant"_s}, {u"p2"_s, u"Post"_s}});
    seed(u"users/"_s + uid("coach"), {{u"activeFilmTeamId"_s, u"T1"_s}});
    // c2 shows Post, as linked before Post was deleted.
    seed(u"filmCuts/c2"_s, [] {
        QVariantMap doc = gameCutDoc(u"c2"_s, 20, 30, u"D"_s);
        doc.remove(u"id"_s);
        doc.insert(u"playId"_s, u"p2"_s);
        return doc;
    }());
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    // Proves that the name was known before the play is deleted, so the change to "Linked play"
    // below comes from the deletion.
    ASSERT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c2"_s) == u"Post"_s; }));

    ModePlaybook& playbook = root->providers().get<PlayProvider>()->library(AppMode::flag);
    ASSERT_TRUE(testing_support::runTask(playbook.deletePlay(u"p2"_s)));
    EXPECT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c2"_s) == u"Linked play"_s; }));

    // The picker no longer offers the play; the link can still be taken away.
    PopupMenu* menu = openRowMenu(screen, u"c2"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu), (QStringList{u"Add to tape…"_s, u"Link to a play…"_s, u"Unlink"_s, u"Delete"_s}));
    QTest::keyClick(menu, Qt::Key_L);
    QTest::keyClick(menu, Qt::Key_Return);
    PlayLinkPicker* picker = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (picker = root->findChild<PlayLinkPicker*>()) != nullptr && picker->isVisible(); }));
    // Only Slant is left to choose, though the cut still points to p2: the picker lists the
    // playbook and not the links in use.
    ASSERT_EQ(picker->list()->model()->rowCount(), 1);
    EXPECT_EQ(picker->list()->model()->index(0, 0).data().toString(), u"Slant"_s);
    QTest::keyClick(picker->searchField()->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return root->findChild<PlayLinkPicker*>() == nullptr; }));
    EXPECT_EQ(storedPlayId(u"c2"_s), u"p2"_s) << "dismissing the picker changes nothing";

    // Its clip still names the gone play, which counts nowhere.
    makeClips();
    // The gone play has no card at all, and its clip is not counted for Slant.
    EXPECT_EQ(playbookBadges(), (QStringList{u"Slant: "_s}));
    // A single pop is enough here, since only the playbook was pushed on the game film.
    navigator()->pop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return current<GameFilmScreen>() == screen; }));

    menu = openRowMenu(screen, u"c2"_s);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_U);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !storedPlayId(u"c2"_s).has_value(); }));
    EXPECT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c2"_s).isEmpty(); }));
}

TEST_F(GameFilmScreenTest, APlayerSeesTheLinksToPlaysOfHisPlaybookAndNoChipForOthers)
{
    seedVideo(u"ready"_s);
    seedCuts();
    keepFlagPlays("player", {{u"p1"_s, u"Slant"_s}});
    // p1 is in the player's own playbook and p9 is not. The two cuts differ in nothing else that
    // matters to the chip.
    for (const auto& [cutId, playId] : {std::pair{u"c1"_s, u"p1"_s}, std::pair{u"c2"_s, u"p9"_s}}) {
        seed(u"filmCuts/"_s + cutId, [cutId, playId] {
            QVariantMap doc = gameCutDoc(cutId, cutId == u"c1"_s ? 0 : 20, cutId == u"c1"_s ? 10 : 30, u"O"_s);
            doc.remove(u"id"_s);
            doc.insert(u"playId"_s, playId);
            return doc;
        }());
    }
    GameFilmScreen* screen = openAs("player");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
    // Waits for the chip of c1 first. Once that name is shown the playbook has been read, so the
    // empty chip of c2 below is not just one that has yet to arrive.
    EXPECT_TRUE(testing_support::waitUntil([&] { return playChip(screen, u"c1"_s) == u"Slant"_s; }));
    EXPECT_EQ(playChip(screen, u"c2"_s), QString()) << "a play the viewer cannot see is no chip";
    EXPECT_EQ(playChip(screen, u"c3"_s), QString());
}

} // namespace

namespace {

// With the app in its light theme, what the game film screen opens keeps the film look: every
// sheet and menu paints its texts light on a dark ground, as the screen does.
class GameFilmScreenLightThemeTest : public GameFilmScreenTest {
protected:
    // The theme is set after the base fixture is ready and before a window exists, as the app
    // reads its preferences from there.
    void SetUp() override
    {
        GameFilmScreenTest::SetUp();
        preferences.put(u"theme_mode"_s, platform::PreferenceValue(u"light"_s));
    }

    GameFilmScreen* openLight(const char* who)
    {
        GameFilmScreen* screen = openAs(who);
        // Checks the theme at the navigator, above the film screen. Without this a test would also
        // pass if the app had stayed dark and the film look had come from the app itself.
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return AppTheme::of(navigator()).brightness == Brightness::light; }))
            << "the window is in its light theme";
        return screen;
    }

    // Waits for the sheet's entry animation to end (however long a busy machine takes), so that
    // what is grabbed is what stays.
    void settle(QWidget* overlay)
    {
        testing_support::waitUntil([overlay] { return overlay->isVisible(); });
        // Looks only among the direct children, so that an animation of some button inside the
        // sheet is not taken for the sheet's own. An overlay without one has nothing to wait for.
        auto* entry = overlay->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(testing_support::waitUntil([entry] {
            // Stopped alone is not enough, since an animation that has not started yet is stopped
            // as well. The value of 1.0 tells that it has run to its end.
            return entry == nullptr || (entry->state() == QAbstractAnimation::Stopped && entry->currentValue() == 1.0);
        })) << "the sheet's entry animation ends";
        testing_support::runUntilIdle();
    }

    void expectFilmLook(const PaintedArea& painted, const char* what)
    {
        // Both checks are needed: dark text on a pale sheet has enough contrast too and would pass
        // the second one alone.
        EXPECT_TRUE(painted.groundIsDark()) << what << ": ground " << std::hex << painted.ground;
        // 4.5 is the WCAG minimum for normal text. The colours are printed in hexadecimal, so a
        // failure can be compared with the theme's colours.
        EXPECT_GE(painted.contrast(), 4.5) << what << ": " << std::hex << painted.ink << " on " << painted.ground;
    }

    void closeTop(QWidget* overlay)
    {
        // Escape may delete the overlay, so the wait accepts both a deleted and a hidden one.
        QPointer<QWidget> guard(overlay);
        QTest::keyClick(overlay, Qt::Key_Escape);
        testing_support::waitUntil([&] { return guard.isNull() || !guard->isVisible(); });
    }
};

TEST_F(GameFilmScreenLightThemeTest, APlayersTeachTapeChooserHasTheFilmLook)
{
    seedVideo(u"ready"_s);
    seedCuts();
    // Two published tapes give the button its "(2)" and make it open a chooser. Their cuts c1 and
    // c2 are live plays from seedCuts.
    for (const char* id : {"t1", "t2"}) {
        seed(u"filmTapes/"_s + QString::fromLatin1(id),
             {{u"teamId"_s, u"T1"_s},
              {u"title"_s, QString(u"Tape "_s + QString::fromLatin1(id))},
              {u"cutIds"_s, QVariantList{u"c1"_s, u"c2"_s}},
              {u"published"_s, true},
              {u"publishedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(2000))}});
    }
    GameFilmScreen* screen = openLight("player");
    ASSERT_NE(screen, nullptr);
    auto* watch = screen->findChild<AppButton*>(u"watch-teach-tape"_s);
    ASSERT_NE(watch, nullptr);
    // The button has another text and is disabled while no tape is known, so text and state are
    // awaited together before the click.
    ASSERT_TRUE(testing_support::waitUntil([&] { return watch->text() == u"Watch teach tape (2)"_s && watch->isEnabled(); }));
    QTest::mouseClick(watch, Qt::LeftButton);
    BottomSheet* chooser = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (chooser = root->findChild<BottomSheet*>(u"teach-tape-chooser"_s)) != nullptr; }));
    settle(chooser);
    QLabel* title = labelWithText(chooser, u"Tape t1"_s);
    ASSERT_NE(title, nullptr);
    expectFilmLook(paintedArea(root.get(), title), "a tape's title");
}

TEST_F(GameFilmScreenLightThemeTest, ACoachsSheetsAndMenusHaveTheFilmLook)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openLight("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->playButton()->isEnabled(); }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return rowCount(screen) == 3; }));
    // The tags and trim sheets are opened from the selection bar, which needs a selected play. Row
    // 0 is the "Play 1" in their titles.
    clickRow(screen, 0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->editBars()->selectionBar()->isVisible(); }));

    // The openers are stored as functions, so each button is looked up and clicked only when its
    // turn comes and the sheet before it has closed.
    const struct {
        const char* what;
        std::function<void()> open;
        QString text;
    } sheets[] = {
        {"the keyboard shortcuts",
         [&] { QTest::mouseClick(screen->topBar()->findChild<AppIconButton*>(u"shortcuts-help"_s), Qt::LeftButton); },
         u"Keyboard shortcuts"_s},
        {"the tags sheet", [&] { QTest::mouseClick(screen->editBars()->findChild<QWidget*>(u"sel-tags"_s), Qt::LeftButton); },
         u"Tags · Play 1"_s},
        {"the trim sheet", [&] { QTest::mouseClick(screen->editBars()->findChild<QWidget*>(u"sel-trim"_s), Qt::LeftButton); },
         u"Trim · Play 1"_s},
    };
    for (const auto& c : sheets) {
        c.open();
        QLabel* label = nullptr;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            // Searches each open sheet for its title. Sheets that are closing may still exist, but
            // their labels are hidden and so passed over.
            for (BottomSheet* sheet : root->findChildren<BottomSheet*>()) {
                if ((label = labelWithText(sheet, c.text)) != nullptr) {
                    return true;
                }
            }
            return false;
        })) << c.what;
        // The title may be nested deeper than the sheet's first level, so the loop climbs from the
        // label until it meets a BottomSheet. It does not run when the direct parent is one
        // already.
        auto* sheet = qobject_cast<BottomSheet*>(label->parentWidget());
        for (QWidget* w = label; sheet == nullptr && w != nullptr; w = w->parentWidget()) {
            sheet = qobject_cast<BottomSheet*>(w);
        }
        ASSERT_NE(sheet, nullptr) << c.what;
        // Measuring during the entry animation would catch colours on their way, so the sheet has
        // to come to rest first.
        settle(sheet);
        expectFilmLook(paintedArea(root.get(), label), c.what);
        // Closed before the next round, or the sheet would lie over the button that opens the next
        // one.
        closeTop(sheet);
    }

    // The game menu paints its items on the film's dark surface too.
    QTest::mouseClick(screen->topBar()->findChild<AppIconButton*>(u"game-menu"_s), Qt::LeftButton);
    PopupMenu* menu = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (menu = root->findChild<PopupMenu*>(u"game-film-menu"_s)) != nullptr && menu->isVisible(); }));
    settle(menu);
    const QRect item = menu->itemRect(0);
    // The item's rectangle is in the coordinates of the menu's panel, so it is mapped from the
    // panel and not from the menu around it.
    expectFilmLook(paintedArea(root.get(), QRect(menu->panel()->mapTo(root.get(), item.topLeft()), item.size())),
                   "the game menu's first item");
    closeTop(menu);
}

// The video's box is 16:9 of its width from the start: the film arriving moves nothing below it.
TEST_F(GameFilmScreenTest, ThePlayerAreaKeepsItsHeightWhileTheFilmLoads)
{
    // One case for each layout: 1400 pixels gives the desktop one and 800 the narrow one, which
    // allow the video a different share of the height.
    const struct {
        const char* who;
        int width;
    } cases[] = {{"coach", 1400}, {"player", 800}};
    for (const auto& c : cases) {
        seedVideo(u"ready"_s);
        // Set before openAs, so the new player stops in its loading phase until completeOpen.
        // Otherwise the film could be ready before the first measurement.
        heldOpens = true;
        GameFilmScreen* screen = openAs(c.who, c.width);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->bodyPage(), u"player"_s);
        ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr; }));
        testing_support::runUntilIdle();
        ASSERT_EQ(screen->controller()->playerPhase(), GameFilmController::PlayerPhase::loading) << c.who;
        const int width = screen->playerArea()->width();
        const int loading = screen->playerArea()->height();
        const QPoint timelineWhileLoading = screen->timeline()->mapTo(screen, QPoint(0, 0));
        // The share of the window's height that the layout grants the video; it has to match the
        // one the screen uses for the same layout.
        const double fraction = screen->isDesktopLayout() ? 0.62 : 0.45;
        const QRectF box = FilmVideoBox::childRect(0, width, root->width(), root->height(), fraction);
        EXPECT_EQ(loading, static_cast<int>(std::round(box.height()))) << c.who << " width " << width;
        // The comparison above would also hold for a box that had collapsed together with its
        // width; this makes sure there is a real video area.
        EXPECT_GT(loading, 300) << c.who;

        player()->completeOpen();
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return screen->controller()->playerPhase() == GameFilmController::PlayerPhase::ready; }));
        testing_support::runUntilIdle();
        EXPECT_EQ(screen->playerArea()->height(), loading) << c.who;
        // Checks the place of the timeline as well, since something new above or below the video
        // could push it down while the video's own height stays the same.
        EXPECT_EQ(screen->timeline()->mapTo(screen, QPoint(0, 0)), timelineWhileLoading) << c.who;
        root.reset();
        cloud.signOut();
        heldOpens = false;
    }
}

// The buttons over a shown drawing stand out from the film whatever the frame shows.
TEST_F(GameFilmScreenTest, TheDrawingsButtonsStayVisibleOnBrightAndDarkFilm)
{
    seedVideo(u"ready"_s);
    seedCuts();
    GameFilmScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player() != nullptr && screen->drawButton()->isVisible(); }));
    screen->controller()->seek(25.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player()->position() == 25.0; }));
    QTest::mouseClick(screen->drawButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->canvas()->isVisible(); }));
    // A stroke is needed first: the buttons under test belong to a saved drawing that is shown
    // again.
    QTest::mousePress(screen->canvas(), Qt::LeftButton, {}, QPoint(20, 120));
    QTest::mouseMove(screen->canvas(), QPoint(80, 160));
    QTest::mouseRelease(screen->canvas(), Qt::LeftButton, {}, QPoint(140, 200));
    QTest::mouseClick(screen->toolbar()->findChild<QWidget*>(u"tele-save"_s), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->annotations().size() == 1; }));

    // Goes to the time the drawing was saved at, 25 s, where it is shown together with its edit
    // and export buttons.
    screen->controller()->jumpToAnnotation(25.0);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return screen->editDrawingButton()->isVisible() && screen->exportFrameButton()->isVisible(); }));
    // White and black are the two extremes and yellow is a bright colour between them. A bare
    // white icon would have a contrast of 21 on black but only 1 on white, so one frame alone
    // would prove little.
    for (const QColor film : {QColor(Qt::white), QColor(250, 220, 60), QColor(Qt::black)}) {
        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(film);
        player()->setFrameImage(frame);
        testing_support::runUntilIdle();
        for (AppIconButton* button : {screen->editDrawingButton(), screen->exportFrameButton()}) {
            const PaintedArea painted = paintedArea(root.get(), button);
            // 3.0 is the WCAG minimum for icons and controls, lower than the 4.5 for text. The
            // area measured is the button's whole rectangle, so a backing painted behind the icon
            // can count as the ground.
            EXPECT_GE(painted.contrast(), 3.0) << button->toolTip().toStdString() << " on " << film.name().toStdString()
                                               << ": " << std::hex << painted.ink << " on " << painted.ground;
        }
    }
}

} // namespace
