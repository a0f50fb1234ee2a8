/*
 * Checks the screen that lists a play's film clips: which clips it shows, what a row opens, who
 * may add to a reel, and what it says when there is nothing to list. Tests seed games and clips
 * first, then start the app, signed in or not, and push the screen through the fixture's
 * navigator. The last test arrives from the playbook instead, by way of a card's long-press menu.
 * Pages load over time, so checks come after a wait for the loading page to go.
 */
#include <app/controllers/film/play_clips_controller.h>
#include <app/screens/film/cloud_clip_player_screen.h>
#include <app/screens/film/play_clips_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/film/film_clip_row.h>
#include <app/widgets/play_thumbnail.h>
#include <tests/app/screens/film/clip_screens_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

class PlayClipsScreenTest : public ClipScreensFixture {
protected:
    // Without clips the screen has to read them itself; a given list, even an empty one, is used
    // as it is. Returns null if the screen never appears, so callers assert on it first. The
    // result of the loading wait is dropped, so a screen stuck there shows up in the caller's own
    // checks.
    PlayClipsScreen* open(Play play, std::optional<QList<CloudClip>> clips = std::nullopt)
    {
        detachTask(navigator()->push(new PlayClipsScreen(std::move(play), std::move(clips), u"flag"_s)), nullptr,
                   QString());
        PlayClipsScreen* screen = waitFor<PlayClipsScreen>();
        if (screen != nullptr) {
            testing_support::waitUntil([screen] { return screen->page() != u"loading"_s; });
            testing_support::runUntilIdle();
        }
        return screen;
    }

    static QStringList titles(PlayClipsScreen* screen)
    {
        QStringList out;
        for (FilmClipRow* row : screen->rows()) {
            out.append(row->titleLabel()->text());
        }
        return out;
    }
};

} // namespace

TEST_F(PlayClipsScreenTest, ALinkedPlayListsTheTeamsClipsThatNameItByPlayNumber)
{
    seedGame(u"g1"_s, u"flag"_s);
    // Seeded out of order on purpose of the check below: c3 comes before c1, yet the rows must
    // read Play 1, Play 3. c2 names another play and c4 names none, so both stay out.
    seedClip({u"c3"_s, u"g1"_s, 3, u"p1"_s});
    seedClip({u"c1"_s, u"g1"_s, 1, u"p1"_s, u"processing"_s});
    seedClip({u"c2"_s, u"g1"_s, 2, u"p2"_s});
    seedClip({u"c4"_s, u"g1"_s, 4, QString()});
    signInAndStart("coach");
    PlayClipsScreen* screen = open(namedPlay(u"p1"_s, u"Slant Left"_s));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), u"Slant Left"_s);
    ASSERT_EQ(screen->page(), u"list"_s);
    EXPECT_EQ(titles(screen), (QStringList{u"Play 1"_s, u"Play 3"_s}));
    EXPECT_EQ(screen->diagram()->height(), PlayClipsScreen::kDiagramHeight);
    EXPECT_EQ(screen->diagram()->play().id, u"p1"_s);

    // A processing clip does not open; the ready one opens the player on the list at its row.
    click(screen->rows().at(0));
    EXPECT_EQ(current<CloudClipPlayerScreen>(), nullptr);
    click(screen->rows().at(1));
    auto* player = waitFor<CloudClipPlayerScreen>();
    ASSERT_NE(player, nullptr);
    // The index counts every listed row, including the processing one: c1 is 0 and c3 is 1, in a
    // list of 2.
    EXPECT_EQ(player->startIndex(), 1);
    EXPECT_EQ(player->clips().size(), 2);
}

TEST_F(PlayClipsScreenTest, AddToReelIsOfferedToEditorsOfTheClipsTeamOnly)
{
    seedGame(u"g1"_s, u"flag"_s);
    seedClip({u"c1"_s, u"g1"_s, 1, u"p1"_s});
    const struct {
        const char* who;
        bool offered;
    } cases[] = {{"coach", true}, {"player", false}};
    for (const auto& c : cases) {
        signInAndStart(c.who);
        PlayClipsScreen* screen = open(namedPlay(u"p1"_s, u"Slant"_s));
        ASSERT_NE(screen, nullptr) << c.who;
        ASSERT_EQ(screen->rows().size(), 1) << c.who;
        if (c.offered) {
            // The button can arrive after the row does, so an editor's pass waits for it.
            ASSERT_TRUE(testing_support::waitUntil([screen] { return screen->rows().at(0)->addToReelButton() != nullptr; }));
        }
        // For the player the expected result is no button, so pending work is run first; otherwise
        // a button that was merely late would pass as absent.
        testing_support::runUntilIdle();
        EXPECT_EQ(screen->rows().at(0)->addToReelButton() != nullptr, c.offered) << c.who;
        // Drops the app and signs out, so the next role does not start on the screens or session
        // of the one before.
        root.reset();
        cloud.signOut();
    }
}

TEST_F(PlayClipsScreenTest, EmptyFailedAndUnnamedStatesSayWhatTheyMean)
{
    // Given an empty list, nothing is read: nobody is signed in, so a read would fail.
    startApp();
    // The play has no name, so the title falls back to a general one.
    PlayClipsScreen* given = open(namedPlay(u"p1"_s, QString()), QList<CloudClip>());
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->title(), u"Film clips"_s);
    EXPECT_EQ(given->page(), u"empty"_s);
    // The second line says how a play gets film.
    EXPECT_EQ(given->messageLabel()->text(),
              u"No film linked to this play yet.\nLink a play to a clip in the editor, then Save to Cloud."_s);
    // The helper finds a screen by type, so the first one is taken off before another of the same
    // type is pushed.
    navigator()->pop();

    // Nothing given and no team to read from.
    PlayClipsScreen* failed = open(namedPlay(u"p1"_s, u"Slant"_s));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->page(), u"failed"_s);
    EXPECT_EQ(failed->messageLabel()->text(), u"Couldn't load film for this play."_s);
}

TEST_F(PlayClipsScreenTest, APlaysFilmClipsEntryInThePlaybookOpensItsClips)
{
    seedGame(u"g1"_s, u"flag"_s);
    seedClip({u"c1"_s, u"g1"_s, 1, u"p1"_s});
    // Two plays are kept, so the card has to be found by its id and the clips must belong to p1,
    // not p2.
    keepFlagPlays("coach", {namedPlay(u"p1"_s, u"Slant"_s), namedPlay(u"p2"_s, u"Post"_s)});
    preferences.put(u"tutorial_completed"_s, true);
    signInAndStart("coach");
    detachTask(navigator()->push(new PlaybookScreen()), nullptr, QString());
    PlaybookScreen* playbook = waitFor<PlaybookScreen>();
    ASSERT_NE(playbook, nullptr);
    PlaybookPlayCard* card = nullptr;
    // The grid fills in after the screen appears. The lambda stores each lookup in card, so the
    // pointer is set once the wait succeeds.
    ASSERT_TRUE(testing_support::waitUntil([&] { return (card = playbook->grid()->cardFor(u"p1"_s)) != nullptr; }));
    card->onLongPress();
    PlaybookListTile* entry = nullptr;
    // The search starts at the window because the menu entry need not be a child of the playbook
    // screen.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (entry = playbook->window()->findChild<PlaybookListTile*>(u"option_clips"_s)) != nullptr; }));
    click(entry);
    PlayClipsScreen* screen = waitFor<PlayClipsScreen>();
    ASSERT_NE(screen, nullptr);
    // This path does not go through open(), so the loading wait is repeated here before the rows
    // are read.
    testing_support::waitUntil([screen] { return screen->page() != u"loading"_s; });
    EXPECT_EQ(screen->title(), u"Slant"_s);
    EXPECT_EQ(titles(screen), QStringList{u"Play 1"_s});
}
