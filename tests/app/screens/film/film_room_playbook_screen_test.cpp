/*
 * Opens the playbook screen for one mode and checks the clip count on each play's card, the
 * search, a failed set-up and the look of the badges. The plays come from the device and the clips
 * from the cloud, so the cards are there even when the clips cannot be read. open() and
 * openAgain() return once the set-up is no longer loading, whether it ended ready or failed.
 * badges() then turns the visible cards into lines of text that a test can compare in one go.
 */
#include <app/controllers/film/film_room_playbook_controller.h>
#include <app/screens/film/film_room_playbook_screen.h>
#include <app/screens/film/play_clips_screen.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/film/film_clip_row.h>
#include <app/widgets/linear_progress_indicator.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <platform/backend_error.h>
#include <platform/functions/function_dispatcher.h>
#include <tests/app/screens/film/clip_screens_fixture.h>
#include <tests/app/support/render_test_support.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// The co_return is never reached, but it makes this a coroutine: the error then travels through
// the task to whoever awaits it, and is not thrown at the call.
QCoro::Task<QVariantMap> filmPlaybookBackendStopped(QVariantMap, platform::Caller)
{
    throw platform::BackendError(u"aborted"_s, u"the backend stopped"_s);
    co_return QVariantMap();
}

// The coach's flag playbook: "Slant" (p1), "Post" (p2), "Screen Left" (p3), "Counter" (p4).
class FilmRoomPlaybookScreenTest : public ClipScreensFixture {
protected:
    // The base comes first, because keepFlagPlays builds its key from an id that exists only after
    // the sign-ups. Only the coach gets plays.
    void SetUp() override
    {
        ClipScreensFixture::SetUp();
        keepFlagPlays("coach", {namedPlay(u"p1"_s, u"Slant"_s), namedPlay(u"p2"_s, u"Post"_s),
                                namedPlay(u"p3"_s, u"Screen Left"_s), namedPlay(u"p4"_s, u"Counter"_s)});
    }

    // For the first opening in a test, since it also signs in and starts the app. Use openAgain
    // for later ones.
    FilmRoomPlaybookScreen* open(const char* who, const QString& mode = u"flag"_s)
    {
        signInAndStart(who);
        return openAgain(mode);
    }

    // Opens the screen for whoever is signed in.
    FilmRoomPlaybookScreen* openAgain(const QString& mode = u"flag"_s)
    {
        detachTask(navigator()->push(new FilmRoomPlaybookScreen(mode)), nullptr, QString());
        FilmRoomPlaybookScreen* screen = waitFor<FilmRoomPlaybookScreen>();
        if (screen != nullptr) {
            // The controller is tested for null before it is asked, as the screen can be found
            // before it has one.
            testing_support::waitUntil([screen] {
                return screen->controller() != nullptr
                    && screen->controller()->setup() != FilmRoomPlaybookController::Setup::loading;
            });
            // Lets the work that follows the set-up finish, so the badges are settled when a test
            // reads them.
            testing_support::runUntilIdle();
        }
        return screen;
    }

    void pictureOfTheGridWithBadges(const QString& theme);

    // A card without a badge gives its name with nothing after the colon, as in "Counter: ", and
    // never a zero.
    static QStringList badges(FilmRoomPlaybookScreen* screen)
    {
        QStringList out;
        for (PlaybookPlayCard* card : screen->grid()->visibleCards()) {
            out.append(card->play().name + u": "_s + FilmRoomPlaybookScreen::badgeOn(card));
        }
        return out;
    }
};

} // namespace

TEST_F(FilmRoomPlaybookScreenTest, BadgesCountEachPlaysClipsOfThisModesGamesOnly)
{
    seedGame(u"g1"_s, u"flag"_s);
    seedGame(u"g2"_s, u"flag"_s);
    seedGame(u"t1"_s, u"tackle"_s);
    seedClip({u"a"_s, u"g1"_s, 1, u"p1"_s});
    // One of these clips is in g1 and two are in g2, so a count of 3 for Post shows that games are
    // added together.
    for (int i = 0; i < 3; ++i) {
        seedClip({u"b%1"_s.arg(i), i == 0 ? u"g1"_s : u"g2"_s, 2 + i, u"p2"_s});
    }
    // The other mode's game and a game that is gone never count; nor does a clip naming no play.
    seedClip({u"c"_s, u"t1"_s, 1, u"p3"_s});
    seedClip({u"d"_s, u"gone"_s, 1, u"p3"_s});
    seedClip({u"e"_s, u"g1"_s, 9, QString()});
    // Were the mode ignored, Post would show 4 clips and not 3.
    seedClip({u"f"_s, u"t1"_s, 2, u"p2"_s});
    FilmRoomPlaybookScreen* screen = open("coach");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->controller()->setup(), FilmRoomPlaybookController::Setup::ready);
    EXPECT_FALSE(screen->progressLine()->isVisible());
    // One clip is written in the singular. Plays without counted clips have no badge at all.
    EXPECT_EQ(badges(screen), (QStringList{u"Slant: 1 clip"_s, u"Post: 3 clips"_s, u"Screen Left: "_s, u"Counter: "_s}));

    // A card opens its play's clips of this mode's games (the tackle game's clip stays out).
    click(screen->grid()->cardFor(u"p2"_s));
    PlayClipsScreen* clips = waitFor<PlayClipsScreen>();
    ASSERT_NE(clips, nullptr);
    testing_support::waitUntil([clips] { return clips->page() != u"loading"_s; });
    EXPECT_EQ(clips->title(), u"Post"_s);
    // The opened list has to agree with the badge on the card, so clip f is missing here as well.
    EXPECT_EQ(clips->rows().size(), 3);
    navigator()->pop();

    // A play without clips opens too, with the no-film message.
    ASSERT_TRUE(testing_support::waitUntil([&] { return current<FilmRoomPlaybookScreen>() == screen; }));
    // The same playbook screen is in front again by now, so the click lands on its grid.
    click(screen->grid()->cardFor(u"p4"_s));
    clips = waitFor<PlayClipsScreen>();
    ASSERT_NE(clips, nullptr);
    testing_support::waitUntil([clips] { return clips->page() != u"loading"_s; });
    EXPECT_EQ(clips->page(), u"empty"_s);
}

TEST_F(FilmRoomPlaybookScreenTest, BadgesShowClipsAddedDeletedAndRelinkedSinceTheLastOpening)
{
    seedGame(u"g1"_s, u"flag"_s);
    seedClip({u"a"_s, u"g1"_s, 1, u"p1"_s});
    seedClip({u"b"_s, u"g1"_s, 2, u"p2"_s});
    seedClip({u"c"_s, u"g1"_s, 3, u"p2"_s});
    FilmRoomPlaybookScreen* screen = open("coach");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(badges(screen), (QStringList{u"Slant: 1 clip"_s, u"Post: 2 clips"_s, u"Screen Left: "_s, u"Counter: "_s}));
    navigator()->pop();
    // The clips change only after the screen has gone, so the new numbers must come from the
    // second opening and not from a live update.
    ASSERT_TRUE(testing_support::waitUntil([this] { return current<FilmRoomPlaybookScreen>() == nullptr; }));

    // Clip a now shows Screen Left, b is gone, d is new for Counter.
    seedClip({u"a"_s, u"g1"_s, 1, u"p3"_s});
    ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/games/g1/clips/b"_s).remove()));
    seedClip({u"d"_s, u"g1"_s, 4, u"p4"_s});
    // The app keeps running, so counts remembered from the first opening would show up here as
    // wrong badges.
    screen = openAgain();
    ASSERT_NE(screen, nullptr);
    // Slant lost clip a to Screen Left, Post keeps only c after b was removed, and Counter gained
    // d.
    EXPECT_EQ(badges(screen),
              (QStringList{u"Slant: "_s, u"Post: 1 clip"_s, u"Screen Left: 1 clip"_s, u"Counter: 1 clip"_s}));
}

TEST_F(FilmRoomPlaybookScreenTest, TheSearchIsTrimmedAndCaseInsensitiveAndNoMatchSaysNoPlays)
{
    FilmRoomPlaybookScreen* screen = open("coach");
    ASSERT_NE(screen, nullptr);
    // A match may lie inside a word: "o" finds Post and Counter but neither Slant nor Screen Left.
    // The empty text lists all plays in their own order.
    const struct {
        QString typed;
        QStringList shown;
    } cases[] = {
        {u"  SCREEN "_s, {u"Screen Left"_s}},
        {u"screen"_s, {u"Screen Left"_s}},
        {u"o"_s, {u"Post"_s, u"Counter"_s}},
        {u""_s, {u"Slant"_s, u"Post"_s, u"Screen Left"_s, u"Counter"_s}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty field. The last one types nothing, so clearing alone has
        // to bring back the whole list.
        screen->searchField()->lineEdit()->clear();
        type(screen->searchField()->lineEdit(), c.typed);
        testing_support::runUntilIdle();
        QStringList shown;
        for (PlaybookPlayCard* card : screen->grid()->visibleCards()) {
            shown.append(card->play().name);
        }
        EXPECT_EQ(shown, c.shown) << c.typed.toStdString();
        EXPECT_FALSE(screen->noPlaysLabel()->isVisible());
    }
    // The field is still empty from the last case, so the search is exactly "zz".
    type(screen->searchField()->lineEdit(), u"zz"_s);
    testing_support::runUntilIdle();
    EXPECT_TRUE(screen->noPlaysLabel()->isVisible());
    EXPECT_EQ(screen->noPlaysLabel()->text(), u"No plays."_s);
}

TEST_F(FilmRoomPlaybookScreenTest, AFailedSetUpEndsTheProgressLineWithItsMessageAndCardsStillOpen)
{
    // The team cannot be found, so its clips cannot be read.
    seedGame(u"g1"_s, u"flag"_s);
    seedClip({u"a"_s, u"g1"_s, 1, u"p1"_s});
    // Registered before the screen opens, so that its set-up meets the error. The clip for p1 does
    // exist, which shows that the missing badge comes from the failure and not from a lack of
    // data.
    cloud.app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, filmPlaybookBackendStopped);
    FilmRoomPlaybookScreen* screen = open("coach");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->controller()->setup(), FilmRoomPlaybookController::Setup::failed);
    // The line must stop on failure too, or the screen would seem to load for ever.
    EXPECT_FALSE(screen->progressLine()->isVisible());
    EXPECT_TRUE(screen->setupMessage()->isVisible());
    EXPECT_EQ(screen->setupMessage()->text(), u"Couldn't load film clips."_s);
    EXPECT_EQ(badges(screen), (QStringList{u"Slant: "_s, u"Post: "_s, u"Screen Left: "_s, u"Counter: "_s}));
    click(screen->grid()->cardFor(u"p1"_s));
    PlayClipsScreen* clips = waitFor<PlayClipsScreen>();
    ASSERT_NE(clips, nullptr);
    testing_support::waitUntil([clips] { return clips->page() != u"loading"_s; });
    // The card leads to the ordinary empty page although a clip is stored for this play.
    EXPECT_EQ(clips->page(), u"empty"_s);
}

// The grid with its badges, in a window of `theme` ("dark" or "light"), saved for a look; the
// badge's light text must sit on a dark field whatever the card under it.
void FilmRoomPlaybookScreenTest::pictureOfTheGridWithBadges(const QString& theme)
{
    // Stored ahead of open(), which starts the window, so the window comes up in this theme.
    preferences.put(u"theme_mode"_s, theme);
    seedGame(u"g1"_s, u"flag"_s);
    seedClip({u"a"_s, u"g1"_s, 1, u"p1"_s});
    seedClip({u"b"_s, u"g1"_s, 2, u"p2"_s});
    seedClip({u"c"_s, u"g1"_s, 3, u"p2"_s});
    FilmRoomPlaybookScreen* screen = open("coach");
    ASSERT_NE(screen, nullptr);
    // A fixed size, with the layout settled before any geometry is read.
    root->resize(1000, 700);
    testing_support::runUntilIdle();
    // The badge sits 6 px inside the card's bottom-right corner, over the picture.
    PlaybookPlayCard* card = screen->grid()->cardFor(u"p2"_s);
    ASSERT_NE(card, nullptr);
    auto* badge = card->findChild<QWidget*>(u"clip-count-badge"_s);
    ASSERT_NE(badge, nullptr);
    // right() is the last pixel inside, one less than the width: in a card 100 wide, a gap of 6
    // puts it at 93.
    EXPECT_EQ(badge->geometry().right(), card->width() - 1 - 6);
    EXPECT_EQ(badge->geometry().bottom(), card->height() - 1 - 6);

    // The thumbnails are drawn off the GUI thread: the badge is read against the card's picture
    // once it shows its thumbnail.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        // Each try paints the window again, so the card can take up a thumbnail finished since the
        // last one. An empty queue alone is not enough; the card itself must have stopped waiting.
        root->grab();
        return screen->grid()->thumbnailRenderer()->pendingCount() == 0 && !card->isWaitingForThumbnail();
    }));
    const QImage picture = root->grab().toImage();
    // The theme is part of the name, so the two tests do not overwrite each other's picture.
    const QString path = render_test::galleryDir() + u"/film_room_playbook_"_s + theme + u".png"_s;
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    // Just inside the pill's left end, beside the text: the field the text is read against.
    const QPoint field = badge->mapTo(root.get(), QPoint(badge->height() / 2, badge->height() / 2));
    // The point is in logical pixels but the image is in device pixels: at a ratio of 2, (20, 30)
    // is read at (40, 60).
    const QColor behind = picture.pixelColor(field * picture.devicePixelRatio());
    // Lightness runs from 0 to 1, so the field must be in the darkest quarter in the light theme
    // as well.
    EXPECT_LT(behind.lightnessF(), 0.25) << theme.toStdString() << ": " << behind.name().toStdString();
}

TEST_F(FilmRoomPlaybookScreenTest, PictureOfTheGridWithBadges)
{
    pictureOfTheGridWithBadges(u"dark"_s);
}

// A test of its own, because the theme is set before the window starts and each test gets a fresh
// fixture and window.
TEST_F(FilmRoomPlaybookScreenTest, PictureOfTheGridWithBadgesInALightWindow)
{
    pictureOfTheGridWithBadges(u"light"_s);
}
