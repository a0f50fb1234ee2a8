/*
 * Opens a game's clip list in the running app and checks its filters, its live updates, the way
 * into the player and the adding of clips to reels. Clips seeded before openAs are there when the
 * list first loads; those written later reach the open screen without a reload, so the tests wait
 * for them. What a reel holds is read back from the privileged store and not from the screen.
 */
#include <app/controllers/film/film_game_controller.h>
#include <app/screens/film/cloud_clip_player_screen.h>
#include <app/screens/film/film_game_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/film/add_to_reel_sheet.h>
#include <app/widgets/film/film_clip_row.h>
#include <app/widgets/transient_message_host.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/timestamp.h>
#include <tests/app/support/app_window_fixture.h>

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// There are no defaults, and the tests fill the fields by position, so a change of order here
// changes the meaning of each seeded clip.
struct ClipSpec {
    QString id;
    qint64 number;
    QString unit;
    QString status;
    QStringList tags;
};

// A game's clips as the backend keeps them (team T1, game g1), shown in the whole window.
class FilmGameScreenTest : public AppWindowFixture {
protected:
    void SetUp() override
    {
        // The name is the key for uid() and the first part of the address that openAs signs in
        // with.
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        cloud.signOut();
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        // Coach and player differ only in their role, and the role decides whether a row offers
        // the reel button.
        seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"coach"_s}});
        seed(u"teams/T1/members/"_s + uid("player"), {{u"uid"_s, uid("player")}, {u"role"_s, u"player"_s}});
    }

    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }

    void seed(const QString& path, const QVariantMap& data)
    {
        // The write has finished when this returns, so the next line of a test can count on the
        // document.
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }

    void seedClip(const ClipSpec& spec)
    {
        // All clips share one creation time, so the order Play 1, Play 2, Play 3 that a test
        // expects cannot come from it.
        QVariantMap data{{u"teamId"_s, u"T1"_s},       {u"gameId"_s, u"g1"_s},     {u"season"_s, u"2026"_s},
                         {u"opponent"_s, u"Eagles"_s}, {u"unit"_s, spec.unit},     {u"tags"_s, spec.tags},
                         {u"playNumber"_s, spec.number}, {u"status"_s, spec.status},
                         {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}};
        // The playback id comes with the ready status, so seeding a processing clip again as ready
        // also makes it playable.
        if (spec.status == u"ready"_s) {
            data.insert(u"muxPlaybackId"_s, QString(u"pb-"_s + spec.id));
        }
        seed(u"teams/T1/games/g1/clips/"_s + spec.id, data);
    }

    // Returns null if the screen never appears, so callers check the result before they use it.
    // Call it once in a test, since it also starts the app.
    FilmGameScreen* openAs(const char* who)
    {
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        startApp();
        Game game;
        // Must be the game that seedClip writes under. The game itself needs no document, because
        // the screen is handed this object.
        game.id = u"g1"_s;
        game.opponent = u"Eagles"_s;
        // The task of the push is let go, and the screen is found by its type instead.
        detachTask(navigator()->push(new FilmGameScreen(game, u"T1"_s)), nullptr, QString());
        FilmGameScreen* screen = waitFor<FilmGameScreen>();
        if (screen != nullptr) {
            // The outcome is not checked here; a list that never loads shows up in the test's own
            // page check.
            testing_support::waitUntil([screen] { return screen->page() != u"loading"_s; });
        }
        return screen;
    }

    // Keeps the order of the rows, so a comparison checks sorting as well as content.
    static QStringList titles(FilmGameScreen* screen)
    {
        QStringList out;
        for (FilmClipRow* row : screen->rows()) {
            out.append(row->titleLabel()->text());
        }
        return out;
    }

    QHash<QString, QString> m_uids;
};

} // namespace

TEST_F(FilmGameScreenTest, UnitFiltersNarrowTheListAndPlayAllStartsAtTheFirstReadyListedClip)
{
    // No clip has unit D, the first is not ready and the second is: this gives an empty filter
    // result and a play-all start that is not 0.
    seedClip({u"a"_s, 1, u"O"_s, u"processing"_s, {}});
    seedClip({u"b"_s, 2, u"O"_s, u"ready"_s, {u"Blitz"_s}});
    seedClip({u"c"_s, 3, u"ST"_s, u"processing"_s, {}});
    FilmGameScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->page(), u"list"_s);
    EXPECT_EQ(titles(screen), (QStringList{u"Play 1"_s, u"Play 2"_s, u"Play 3"_s}));
    // The tag follows the unit, each part set off by a dot.
    EXPECT_EQ(screen->rows().at(1)->subtitleLabel()->text(), u"vs Eagles · 2026 · O · Blitz"_s);
    ASSERT_NE(screen->rows().at(0)->statusLabel(), nullptr);
    EXPECT_EQ(screen->rows().at(0)->statusLabel()->text(), u"processing"_s);

    // The message differs from that of a game without clips, and with nothing listed there is
    // nothing to play.
    click(screen->unitChip(u"D"_s));
    EXPECT_EQ(screen->page(), u"empty"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"clips-empty"_s)->text(), u"No clips match these units."_s);
    EXPECT_FALSE(screen->playAllButton()->isVisible());

    // Chips add up: D stays chosen while O and ST join it.
    for (const char* unit : {"O", "ST"}) {
        click(screen->unitChip(QString::fromLatin1(unit)));
    }
    EXPECT_EQ(titles(screen).size(), 3) << "all three units list every clip";
    // A second click takes a chip off again. With none left the filter is off, and the list is not
    // empty.
    click(screen->unitChip(u"D"_s));
    click(screen->unitChip(u"O"_s));
    click(screen->unitChip(u"ST"_s));
    EXPECT_EQ(titles(screen).size(), 3) << "no unit lists every clip";

    ASSERT_TRUE(screen->playAllButton()->isVisible());
    click(screen->playAllButton());
    auto* player = waitFor<CloudClipPlayerScreen>();
    ASSERT_NE(player, nullptr);
    // Clip a at 0 is still processing, so playing starts at clip b, index 1 in the full list of
    // three.
    EXPECT_EQ(player->startIndex(), 1);
    EXPECT_EQ(player->clips().size(), 3) << "the processing clip before it stays in the list";
}

TEST_F(FilmGameScreenTest, ClipsTurningReadyShowUpLiveAndOnlyReadyRowsOpen)
{
    seedClip({u"a"_s, 1, u"D"_s, u"processing"_s, {}});
    FilmGameScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->playAllButton()->isVisible());
    // A click on a processing row must leave the list in front.
    click(screen->rows().at(0));
    EXPECT_EQ(current<CloudClipPlayerScreen>(), nullptr);

    // The same id overwrites the first document, so this is one clip changing and not a second
    // one.
    seedClip({u"a"_s, 1, u"D"_s, u"ready"_s, {}});
    // The rows are fetched afresh on each try, and the empty check comes first because at(0) needs
    // a row. A row without a status label is a ready one.
    ASSERT_TRUE(testing_support::waitUntil([screen] {
        return !screen->rows().isEmpty() && screen->rows().at(0)->statusLabel() == nullptr;
    }));
    EXPECT_TRUE(screen->playAllButton()->isVisible());
    click(screen->rows().at(0));
    EXPECT_NE(waitFor<CloudClipPlayerScreen>(), nullptr);
}

TEST_F(FilmGameScreenTest, AGameWithoutClipsSaysSoAndAPlayerSeesNoAddToReel)
{
    FilmGameScreen* screen = openAs("player");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->page(), u"empty"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"clips-empty"_s)->text(), u"No clips saved for this game yet."_s);

    // Written while the screen is open, so the row has to arrive by itself.
    seedClip({u"a"_s, 1, u"O"_s, u"ready"_s, {}});
    ASSERT_TRUE(testing_support::waitUntil([screen] { return screen->rows().size() == 1; }));
    // The button can come later than its row, so pending work is finished first; otherwise its
    // absence would prove nothing.
    testing_support::runUntilIdle();
    EXPECT_EQ(screen->rows().at(0)->addToReelButton(), nullptr);
}

TEST_F(FilmGameScreenTest, ACoachAddsAClipToANewReelAndAgainToTheSameReelWhichStaysUnchanged)
{
    seedClip({u"a"_s, 1, u"O"_s, u"processing"_s, {}});
    FilmGameScreen* screen = openAs("coach");
    ASSERT_NE(screen, nullptr);
    // The row may be there before its button is, so the wait is for the button.
    ASSERT_TRUE(testing_support::waitUntil([screen] {
        return !screen->rows().isEmpty() && screen->rows().at(0)->addToReelButton() != nullptr;
    }));
    click(screen->rows().at(0)->addToReelButton());
    auto* sheet = screen->window()->findChild<AddToReelSheet*>();
    // The assignment inside the condition keeps the sheet that ended the wait for the lines below.
    ASSERT_TRUE(testing_support::waitUntil([&] { return (sheet = screen->window()->findChild<AddToReelSheet*>()); }));
    // This label tells that the team has no reels yet, so the only way on is a new one.
    ASSERT_TRUE(testing_support::waitUntil([sheet] { return sheet->findChild<QLabel*>(u"add-to-reel-none"_s) != nullptr; }));
    click(sheet->findChild<AppButton*>(u"add-to-reel-new"_s));
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (dialog = screen->window()->findChild<AppDialog*>()); }));
    // The spaces around the name must be gone from the message, which reads "Added to Red zone".
    type(dialog->findChild<AppTextField*>(u"new-reel-name"_s)->lineEdit(), u"  Red zone  "_s);
    QTest::keyClick(dialog->findChild<AppTextField*>(u"new-reel-name"_s)->lineEdit(), Qt::Key_Return);
    TransientMessageHost* messages = TransientMessageHost::of(screen);
    ASSERT_TRUE(testing_support::waitUntil([&] { return messages->currentText() == u"Added to Red zone"_s; }));

    const auto reels = testing_support::runTask(cloud.app().privilegedFirestore().collection(u"teams/T1/playlists"_s).get());
    // The result is tested before its size, so a failed read ends the test here and is not
    // dereferenced.
    ASSERT_TRUE(reels && reels->size() == 1);
    const QString reelId = reels->at(0).id();
    EXPECT_EQ(reels->at(0).data().value(u"items"_s).toList().size(), 1);

    // Again, into the reel it is already in.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->window()->findChild<AddToReelSheet*>() == nullptr; }));
    // Both additions end in the same text. Without clearing it, the second wait would be met by
    // the first message.
    messages->clear();
    click(screen->rows().at(0)->addToReelButton());
    AppButton* reelRow = nullptr;
    // The row's object name ends in the reel's stored id, which is why the id was read from the
    // store above.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (reelRow = screen->window()->findChild<AppButton*>(u"add-to-reel-row-"_s + reelId)); }));
    click(reelRow);
    ASSERT_TRUE(testing_support::waitUntil([&] { return messages->currentText() == u"Added to Red zone"_s; }));
    const QVariantMap reel = testing_support::runTask(
                                 cloud.app().privilegedFirestore().doc(u"teams/T1/playlists/"_s + reelId).get())
                                 ->data();
    // The clip was already among the items, so adding it again reports success but must not list
    // it twice.
    EXPECT_EQ(reel.value(u"items"_s).toList().size(), 1) << "unchanged";
}
