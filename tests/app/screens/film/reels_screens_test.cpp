// The reels list, a reel and the reel player in the whole window, driven as a coach and a player
// would: clicks, typing, a held drag, what is shown.

#include <app/controllers/film/playlist_detail_controller.h>
#include <app/controllers/film/playlist_player_controller.h>
#include <app/controllers/film/playlists_controller.h>
#include <app/providers/film_player_kit.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/playlist_detail_screen.h>
#include <app/screens/film/playlist_player_screen.h>
#include <app/screens/film/playlists_screen.h>
#include <app/services/recent_watch_sessions.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/hold_reorder_listener.h>
#include <app/widgets/transient_message_host.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>

#include <tests/app/support/app_window_fixture.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// The token carries the clip's id, so the player test can tell from the opened address which clip
// it was requested for: c2 gives "tok-c2".
QCoro::Task<QVariantMap> clipToken(QVariantMap request, platform::Caller)
{
    co_return QVariantMap{{u"token"_s, QString(u"tok-"_s + request.value(u"clipId"_s).toString())}};
}

// Small values are enough, as in at(3) and at(7): they give the seeded documents distinct, ordered
// creation times.
QVariant at(qint64 ms)
{
    return QVariant::fromValue(platform::Timestamp::fromMSecs(ms));
}

} // namespace

// Runs the whole app window over an in-process backend seeded with one team, two clips and one
// reel. SetUp() writes the data while signed out, and openReelsAs() then signs in and builds the
// window, so a test that needs different data changes it before that call. UI checks go through
// reelRows() and itemRows(), while storedClipIds() reads the saved reel, which shows whether an
// edit really reached the store.
class ReelsScreensTest : public AppWindowFixture {
protected:
    void SetUp() override
    {
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name), cloud.signUp(QString::fromLatin1(name) + u"@example.com"_s));
        }
        // The accounts are needed for their uids only. Signing out leaves it to openReelsAs() to
        // choose who uses the window.
        cloud.signOut();
        seed(u"teams/T1"_s, {{u"ownerId"_s, uid("owner")}, {u"name"_s, u"Hawks"_s}});
        // The owner is named on the team document but gets no member document here. Both members
        // have T1 as their active film team.
        for (const char* name : {"coach", "player"}) {
            seed(u"teams/T1/members/"_s + uid(name), {{u"uid"_s, uid(name)}, {u"role"_s, QString::fromLatin1(name)}});
            seed(u"users/"_s + uid(name), {{u"activeFilmTeamId"_s, u"T1"_s}});
        }
        clip(u"c1"_s, 3, u"O"_s, {u"Blitz"_s});
        clip(u"c2"_s, 7, u"D"_s, {});
        // The middle item points to a clip that has no document, so the reel counts three items
        // with only two that can be played.
        seed(u"teams/T1/playlists/r1"_s, {{u"name"_s, u"Red zone"_s},
                                          {u"items"_s, QVariantList{item(u"c1"_s), item(u"gone"_s), item(u"c2"_s)}},
                                          {u"mode"_s, u"flag"_s},
                                          {u"createdAt"_s, at(1000)}});
        // The players' tokens come from this function, so it has to be registered before a reel is
        // played.
        cloud.app().functionDispatcher().registerFunction(u"getFilmPlaybackToken"_s, clipToken);
    }

    static QVariantMap item(const QString& clipId) { return {{u"gameId"_s, u"g1"_s}, {u"clipId"_s, clipId}}; }
    // The play number doubles as the creation time in milliseconds, and the playback id is "pb-"
    // plus the clip id, so c2 opens as "pb-c2".
    void clip(const QString& id, int number, const QString& unit, const QStringList& tags)
    {
        seed(u"teams/T1/games/g1/clips/"_s + id, {{u"teamId"_s, u"T1"_s},
                                                  {u"gameId"_s, u"g1"_s},
                                                  {u"playNumber"_s, number},
                                                  {u"unit"_s, unit},
                                                  {u"tags"_s, QVariant(tags)},
                                                  {u"status"_s, u"ready"_s},
                                                  {u"muxPlaybackId"_s, QString(u"pb-"_s + id)},
                                                  {u"createdAt"_s, at(number)}});
    }
    // An unknown name gives an empty string, not an error.
    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }
    // The fatal assertion needs a void function, and it leaves only seed(): the caller carries on,
    // though the test is marked as failed. The write goes through the privileged handle and so
    // doesn't depend on who is signed in.
    void seed(const QString& path, const QVariantMap& data)
    {
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }
    // Reads the reel's document rather than the screen. A failed read is replaced by a default
    // snapshot, so it isn't reported here but shows up as ids that don't match.
    QStringList storedClipIds(const QString& reelId)
    {
        QStringList ids;
        const QVariantMap data = testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/playlists/"_s + reelId).get())
                                     .value_or(platform::DocumentSnapshot())
                                     .data();
        for (const QVariant& entry : data.value(u"items"_s).toList()) {
            ids.append(entry.toMap().value(u"clipId"_s).toString());
        }
        return ids;
    }

    // Signs in, starts the window with scripted players and opens the reels list.
    PlaylistsScreen* openReelsAs(const char* who)
    {
        // The sign-in comes before the window is built, so the app starts with this user already
        // present.
        cloud.signIn(QString::fromLatin1(who) + u"@example.com"_s);
        GridwrightApp::Dependencies dependencies;
        dependencies.preferences = &preferences;
        dependencies.configureProviders = [this](ProviderRegistry& registry) {
            // Registers a factory for the player kit, so the films in this window are fakes.
            registry.registerFactory<FilmPlayerKit>([this] {
                // The kit's constructor needs the lifecycle object, so it can't be created as the
                // kit's child. It is parented to the kit below and is deleted together with it.
                auto* lifecycle = new AppLifecycle();
                auto* kit = new FilmPlayerKit(
                    [this]() -> std::unique_ptr<platform::VideoPlayer> {
                        auto player = std::make_unique<platform::FakeVideoPlayer>();
                        // Each clip is 8 s long, which is where the "00:08" in the player's time
                        // label comes from.
                        player->setDuration(8.0);
                        // Not owned: the player goes to its caller with the return. Tests use
                        // last(), the most recently created one.
                        players.append(player.get());
                        return player;
                    },
                    lifecycle, std::make_shared<RecentWatchSessions>());
                lifecycle->setParent(kit);
                return kit;
            });
        };
        root = std::make_unique<GridwrightApp>(&bridge, cloud.app(), std::move(dependencies));
        root->resize(1000, 800);
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowExposed(root.get());
        // The push is detached because its task finishes when the screen is closed, and the test
        // goes on with the screen open. The "flag" mode matches the mode of the seeded reel r1.
        detachTask(navigator()->push(new PlaylistsScreen(u"flag"_s)), nullptr, QString());
        PlaylistsScreen* screen = waitFor<PlaylistsScreen>();
        // Null means the screen never came up, which the caller asserts on. The result of the wait
        // below is not checked here, so a list stuck on loading shows up in the caller's own
        // expectations.
        if (screen != nullptr) {
            waitUntil([screen] { return screen->bodyPage() != u"loading"_s; });
        }
        return screen;
    }
    // "name | count" of every reel row shown.
    static QStringList reelRows(QWidget* screen)
    {
        // Rows are found by the prefix of their object name, as their ids differ per reel.
        // isVisibleTo() asks about the row relative to the screen, so it doesn't depend on the
        // window itself being shown.
        QStringList rows;
        for (QWidget* row : screen->findChildren<QWidget*>()) {
            if (row->objectName().startsWith(u"reel-row-"_s) && row->isVisibleTo(screen)) {
                rows.append(row->findChild<QLabel*>(u"reel-name"_s)->text() + u" | "_s +
                            row->findChild<QLabel*>(u"reel-count"_s)->text());
            }
        }
        return rows;
    }
    // "title | subtitle" of the reel's rows in their order.
    static QStringList itemRows(PlaylistDetailScreen* screen)
    {
        QStringList rows;
        // Takes the order from the list widget, not from findChildren(), because the order is what
        // the reorder check is about. A row without a subtitle label ends in " | ", just like one
        // with empty text.
        for (QWidget* row : screen->list()->items()) {
            auto* subtitle = row->findChild<QLabel*>(u"reel-item-subtitle"_s);
            rows.append(row->findChild<QLabel*>(u"reel-item-title"_s)->text() + u" | "_s +
                        (subtitle != nullptr ? subtitle->text() : QString()));
        }
        return rows;
    }
    // Null when no dialog is open, which the tests use to wait for one to appear and to go away.
    AppDialog* dialog() const { return root->findChild<AppDialog*>(); }
    // Empty both when the window has no message host and when the host has no text.
    QString message() const
    {
        auto* host = root->findChild<TransientMessageHost*>();
        return host != nullptr ? host->currentText() : QString();
    }
    // The point is given in global coordinates and mapped to the target for each event, so the
    // pointer stays in place even if the row moves under it. A move is caused by no button, and
    // after a release none is held any more.
    static void send(QWidget* target, QEvent::Type type, QPoint global)
    {
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Filled in SetUp(), from the short name to the uid the backend gave at sign-up.
    QHash<QString, QString> m_uids;
    QList<platform::FakeVideoPlayer*> players;
};

TEST_F(ReelsScreensTest, ACoachMakesDeletesReordersAndPlaysAReel)
{
    PlaylistsScreen* screen = openReelsAs("coach");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bodyPage(), u"list"_s);
    // The count is taken from the reel's items, so the missing clip is included.
    EXPECT_EQ(reelRows(screen), QStringList{u"Red zone | 3 clips"_s});

    // New reel: the name is capitalised as it is typed.
    auto* newReel = screen->findChild<AppButton*>(u"reels-new"_s);
    ASSERT_TRUE(newReel->isVisible());
    click(newReel);
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    auto* field = dialog()->findChild<AppTextField*>(u"new-reel-name"_s);
    // Typed in lower case through the inner line edit, so that the capitals below come from the
    // field and not from the test.
    QTest::keyClicks(field->lineEdit(), u"goal line"_s);
    EXPECT_EQ(field->text(), u"Goal Line"_s);
    click(dialog()->actionButton());
    // The dialog closes separately from the list's update, so both are waited for before the rows
    // are compared.
    ASSERT_TRUE(waitUntil([screen] { return reelRows(screen).size() == 2; }));
    ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_EQ(reelRows(screen), (QStringList{u"Goal Line | 0 clips"_s, u"Red zone | 3 clips"_s}));

    // Deleting asks first.
    const QString newId = screen->controller()->reels().first().id;
    // The new reel's id is made up at run time, so the button's name is put together from the
    // first reel, which the rows above show to be Goal Line.
    click(screen->findChild<QAbstractButton*>(u"reel-delete-"_s + newId));
    // The earlier dialog was already gone, so this one belongs to the delete button. The wait also
    // covers its becoming visible before it is clicked.
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr && dialog()->isVisible(); }));
    EXPECT_EQ(dialog()->actionButton()->text(), u"Delete"_s);
    EXPECT_TRUE(dialog()->actionButton()->isDestructive());
    click(dialog()->actionButton());
    ASSERT_TRUE(waitUntil([screen] { return reelRows(screen).size() == 1; }));

    // The reel: a missing clip stays as its row.
    click(screen->findChild<QWidget*>(u"reel-row-r1"_s));
    PlaylistDetailScreen* reel = waitFor<PlaylistDetailScreen>();
    ASSERT_NE(reel, nullptr);
    ASSERT_TRUE(waitUntil([reel] { return reel->bodyPage() == u"list"_s; }));
    // The missing clip keeps its place between the others. Play 7 has no tags, so its subtitle is
    // empty.
    EXPECT_EQ(itemRows(reel), (QStringList{u"Play 3 · O | Blitz"_s, u"Missing clip | Clip no longer available"_s,
                                           u"Play 7 · D | "_s}));

    // Held a second, then dragged below the last row.
    auto manual = std::make_unique<ManualTimerSource>();
    // Kept as a raw pointer because the list takes ownership in the next statement. It has to be
    // in place before the first press, or the hold would run on real time.
    ManualTimerSource* timer = manual.get();
    reel->list()->setTimerSource(std::move(manual));
    QWidget* first = reel->list()->items().at(0);
    const QPoint start = first->mapToGlobal(first->rect().center());
    QWidget* last = reel->list()->items().at(2);
    // Two pixels above the bottom edge of the last row, so the dragged row ends up behind it.
    const QPoint end = last->mapToGlobal(QPoint(last->width() / 2, last->height() - 2));
    send(first, QEvent::MouseButtonPress, start);
    // One millisecond short of the hold. The 20 px move must therefore not pick up the row, and
    // the release ends this attempt so that the next press starts a new count.
    timer->advanceMs(999);
    send(first, QEvent::MouseMove, start + QPoint(0, 20));
    EXPECT_EQ(reel->list()->draggedIndex(), -1) << "not before a full second";
    send(first, QEvent::MouseButtonRelease, start + QPoint(0, 20));
    send(first, QEvent::MouseButtonPress, start);
    // Now the full second passes before anything moves, so the same 20 px move belongs to a drag.
    timer->advanceMs(1000);
    send(first, QEvent::MouseMove, start + QPoint(0, 20));
    send(first, QEvent::MouseMove, end);
    send(first, QEvent::MouseButtonRelease, end);
    // c1 is taken from the front and put at the end: c1, gone, c2 becomes gone, c2, c1. Saving is
    // asynchronous, so the stored order is waited for.
    ASSERT_TRUE(waitUntil([this] { return storedClipIds(u"r1"_s).first() == u"gone"_s; }));
    EXPECT_EQ(storedClipIds(u"r1"_s), (QStringList{u"gone"_s, u"c2"_s, u"c1"_s}));
    // The next click edits the same reel, so the save in progress has to finish first.
    ASSERT_TRUE(waitUntil([reel] { return !reel->controller()->isSaving(); }));
    EXPECT_EQ(itemRows(reel).first(), u"Missing clip | Clip no longer available"_s);

    // The missing row goes with its remove button.
    click(reel->list()->items().at(0)->findChild<QAbstractButton*>(u"reel-item-remove"_s));
    // Removing works without a clip document behind the row, since just the reel's own item goes.
    ASSERT_TRUE(waitUntil([this] { return storedClipIds(u"r1"_s) == QStringList{u"c2"_s, u"c1"_s}; }));

    // Play all: the clips in the reel's order, one after the other.
    auto* playAll = reel->findChild<AppButton*>(u"reel-play-all"_s);
    ASSERT_TRUE(waitUntil([playAll] { return playAll->isVisible(); }));
    click(playAll);
    PlaylistPlayerScreen* player = waitFor<PlaylistPlayerScreen>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([player] { return player->controller()->player() != nullptr; }));
    // After the reorder and the removal c2 is first of two. It has no tags, so the caption stops
    // at its unit.
    EXPECT_EQ(player->findChild<QLabel*>(u"reel-player-caption"_s)->text(), u"Clip 1 of 2 · D"_s);
    // Together the two checks tie the address to the clip: the file name comes from its seeded
    // playback id and the token from clipToken().
    EXPECT_EQ(players.last()->openedAddress().fileName(), u"pb-c2.m3u8"_s);
    EXPECT_EQ(players.last()->openedAddress().query(), u"token=tok-c2"_s);
    players.last()->showFrameAt(2.0);
    EXPECT_EQ(player->findChild<QLabel*>(u"reel-player-time"_s)->text(), u"00:02 / 00:08"_s);
    click(player->findChild<QAbstractButton*>(u"reel-player-play"_s));
    EXPECT_FALSE(players.last()->isPlaying());
    click(player->findChild<QAbstractButton*>(u"reel-player-next"_s));
    // The index may change before the next clip's player exists, so both are part of the
    // condition.
    ASSERT_TRUE(waitUntil([player] { return player->controller()->index() == 1 && player->controller()->player(); }));
    EXPECT_EQ(player->findChild<QLabel*>(u"reel-player-caption"_s)->text(), u"Clip 2 of 2 · O · Blitz"_s);
    EXPECT_FALSE(player->findChild<QAbstractButton*>(u"reel-player-next"_s)->isEnabled());
    // The whole run, with its edits and playback, must have left no message on screen.
    EXPECT_TRUE(message().isEmpty());
}

// The player opens the same seeded reel as the coach test, so the differences seen here come from
// the role.
TEST_F(ReelsScreensTest, APlayerPlaysAReelButSeesNoEditControl)
{
    PlaylistsScreen* screen = openReelsAs("player");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(reelRows(screen), QStringList{u"Red zone | 3 clips"_s});
    // The New button exists but is hidden, whereas the delete button below isn't created at all;
    // hence the two kinds of check.
    EXPECT_FALSE(screen->findChild<AppButton*>(u"reels-new"_s)->isVisible());
    EXPECT_EQ(screen->findChild<QAbstractButton*>(u"reel-delete-r1"_s), nullptr);

    click(screen->findChild<QWidget*>(u"reel-row-r1"_s));
    PlaylistDetailScreen* reel = waitFor<PlaylistDetailScreen>();
    ASSERT_NE(reel, nullptr);
    ASSERT_TRUE(waitUntil([reel] { return reel->bodyPage() == u"list"_s; }));
    EXPECT_EQ(itemRows(reel).size(), 3);
    EXPECT_TRUE(reel->findChildren<QAbstractButton*>(u"reel-item-remove"_s).isEmpty());
    EXPECT_TRUE(reel->findChildren<QLabel*>(u"reel-item-handle"_s).isEmpty());
    // Hiding the handles would not be enough, because a held press on the row itself can start a
    // drag.
    EXPECT_FALSE(reel->list()->isReorderEnabled());
    auto* playAll = reel->findChild<AppButton*>(u"reel-play-all"_s);
    ASSERT_TRUE(playAll->isVisible());
    click(playAll);
    PlaylistPlayerScreen* player = waitFor<PlaylistPlayerScreen>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitUntil([player] { return player->controller()->player() != nullptr; }));
    // The reel shows three rows but plays two clips: the missing one is skipped, not counted.
    EXPECT_EQ(player->findChild<QLabel*>(u"reel-player-caption"_s)->text(), u"Clip 1 of 2 · O · Blitz"_s);
    // Opening and playing the reel must not tidy up the missing item in the store.
    EXPECT_EQ(storedClipIds(u"r1"_s), (QStringList{u"c1"_s, u"gone"_s, u"c2"_s}));
}

TEST_F(ReelsScreensTest, EmptyAndUnreadableListsShowTheirTexts)
{
    // Removes the only reel before the window starts, so the list is empty from its first load.
    ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/playlists/r1"_s).remove()));
    PlaylistsScreen* screen = openReelsAs("player");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyPage(), u"message"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"reels-message"_s)->text(), u"No reels yet."_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"reels-message-detail"_s)->text(), u"Your coaches' reels show up here."_s);
    // Removed from the team while the list is open.
    ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/members/"_s + uid("player")).remove()));
    // Nothing is clicked after the removal, so the open screen has to notice the lost access by
    // itself and replace the text for an empty list with the one for a failed load.
    ASSERT_TRUE(waitUntil([screen] {
        return screen->findChild<QLabel*>(u"reels-message"_s)->text() == u"Couldn't load your reels."_s;
    }));
}
