// The game film screen's editing flows on an embedded backend: every edit goes through the film
// services under the access rules and comes back through the cuts stream.

#include <app/controllers/film/game_cuts_model.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/controllers/film/plays_list_model.h>
#include <app/controllers/film/plays_tab_controller.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_games_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/share_service.h>
#include <tests/app/controllers/film/film_key_press.h>
#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/frame_export_doubles.h>

#include <platform/documents/query_snapshot.h>

#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;
using testing_support::waitUntil;

namespace {

// A cut as the list shows it: its range, side and tags without the derived down tags.
struct CutView {
    QString id;
    double start = 0.0;
    double end = 0.0;
    // An empty side is a value of its own: a play without a side takes part in the comparison and
    // prints as "-".
    std::optional<QString> side;
    QStringList tags;
    bool deleted = false;

    // Compares the times exactly, with no tolerance, which holds because the expected ranges in
    // the tests are whole seconds that a double stores exactly.
    friend bool operator==(const CutView&, const CutView&) = default;
};

// GoogleTest finds this overload through the namespace of CutView and uses it to print the plays
// of a QList when an expectation fails. Without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const CutView& cut)
{
    return out << cut.id.toStdString() << " [" << cut.start << ", " << cut.end << "] " << cut.side.value_or(u"-"_s).toStdString()
               << " " << cut.tags.join(u',').toStdString() << (cut.deleted ? " deleted" : "");
}

} // namespace

// Runs a GameFilmController against the embedded backend. A test seeds cuts through open(), acts
// on the controller, and then checks two views: stored() reads the database through the cuts
// service, while the controller's lists show what the stream has brought back. The two can differ
// for a moment after a write, so tests wait with settle() or waitUntil() before they compare.
class GameFilmEditingTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        seed(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Eagles"_s}, {u"mode"_s, u"flag"_s}});
        // The film the screen has to find for g1. Its 90 seconds match the duration open() gives
        // the fake player, so the end of the film is at the same place whichever source is asked.
        seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s},
                                       {u"gameIds"_s, QStringList{u"g1"_s}},
                                       {u"status"_s, u"ready"_s},
                                       {u"assetType"_s, u"game"_s},
                                       {u"muxPlaybackId"_s, u"pb-v1"_s},
                                       {u"durationSeconds"_s, 90}});
        signInAs("coach");
        FilmPlaybackService::Backend backend;
        // Answers the token request in process, so opening the film needs no deployed function.
        // The lambda captures nothing, so its coroutine frame refers to no closure that might be
        // gone when it runs.
        backend.callTokenFunction = [](QVariantMap) -> QCoro::Task<QVariantMap> { co_return QVariantMap{{u"token"_s, u"tok"_s}}; };
        backend.streamBase = [] { return u"http://127.0.0.1:9/stream/"_s; };
        backend.imageBase = [] { return u"http://127.0.0.1:9/image/"_s; };
        m_playback = std::make_shared<FilmPlaybackService>(std::move(backend), nullptr);
    }

    void TearDown() override
    {
        // Must come before the base teardown: the controller still holds services built on app(),
        // and its message handler writes into this fixture. A test that has already reset the
        // controller is fine, as a second reset does nothing.
        m_controller.reset();
        FilmTeamFixture::TearDown();
    }

    // The screen open on game g1 with its 90 s film loaded and the given cuts in the list.
    void open(const QList<QPair<QString, QVariantMap>>& cuts = {})
    {
        // The cuts are in the database before the controller exists, so the wait at the end can
        // count on them arriving.
        seedMany(cuts);
        GameFilmController::Dependencies deps;
        deps.game.id = u"g1"_s;
        deps.game.opponent = u"Eagles"_s;
        deps.teamId = u"T1"_s;
        deps.games = m_games;
        deps.cuts = m_cuts;
        deps.drawings = m_drawings;
        deps.playback = m_playback;
        deps.share = m_share;
        deps.network = m_network;
        // Stands in for the real frame drawing with fixed bytes, so no test depends on decoding or
        // painting an image.
        deps.compose = [](const QByteArray&, const QList<AnnotationStroke>&) { return AnnotatedFramePng{"png", {}}; };
        // Ownership of the player goes to the caller; m_players keeps plain pointers that are
        // valid just as long as the controller that owns the player. Capturing this is sound
        // because the fixture outlives the controller.
        deps.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(90.0);
            m_players.push_back(player.get());
            return player;
        };
        m_controller = std::make_unique<GameFilmController>(std::move(deps));
        // Connected before start(), so a message raised while the screen opens is recorded too.
        // The connection ends with the controller, and a later open() makes a new one for the new
        // controller.
        QObject::connect(m_controller.get(), &ScreenController::messageRequested,
                         [this](const ScreenMessage& message) { m_messages.append(message.text); });
        m_controller->memberLoaded(true);
        m_controller->start();
        // ASSERT_TRUE returns from the function it stands in, which is why this helper is void. A
        // failure here is reported but does not by itself leave the calling test.
        ASSERT_TRUE(waitUntil([&] { return m_controller->player() != nullptr; }));
        // Compares live cuts with live cuts, so a test may seed a deleted play without this wait
        // running out. It also expects an exact count: plays left over from an earlier case would
        // make it fail.
        ASSERT_TRUE(waitUntil([&] { return m_controller->liveCuts().size() == liveCount(cuts); }));
    }

    static qsizetype liveCount(const QList<QPair<QString, QVariantMap>>& cuts)
    {
        // A cut without a deleted field counts as live, because the missing value is an invalid
        // QVariant and converts to false.
        return std::count_if(cuts.cbegin(), cuts.cend(), [](const auto& cut) { return !cut.second.value(u"deleted"_s).toBool(); });
    }

    // Builds the path and data of one cut of g1 in the form open() seeds. Tags are written even
    // when empty, while a side is inserted just when one is given. The id can be had back as the
    // last part of the path: "filmCuts/c1" gives "c1".
    static QPair<QString, QVariantMap> cut(const QString& id, double start, double end, std::optional<QString> side = {},
                                           QStringList tags = {})
    {
        QVariantMap data = cutData(u"g1"_s, start, end);
        if (side) {
            data.insert(u"side"_s, *side);
        }
        data.insert(u"tags"_s, tags);
        return {u"filmCuts/"_s + id, data};
    }

    // The cast holds because makePlayer builds no other kind of player. Don't keep the pointer
    // past a reset of the controller.
    FakeVideoPlayer* player() const { return static_cast<FakeVideoPlayer*>(m_controller->player()); }

    // Moves the playhead as a click on the timeline does.
    void playheadAt(double seconds)
    {
        // The seek may not show in the controller's position at once, and the edits that follow
        // work at the playhead, so the helper waits for exactly this time.
        m_controller->seek(seconds);
        ASSERT_TRUE(waitUntil([&] { return m_controller->positionSec() == seconds; }));
    }

    // The game's cuts as stored, in start order.
    QList<CutView> stored()
    {
        QList<CutView> views;
        for (const FilmCut& c : run(m_cuts->cutsForGame(u"T1"_s, u"g1"_s))) {
            // Applying an empty set of derived tags strips the downs and keeps the rest, such as
            // "flag" or "red_zone". The split and undo tests can then compare lists without regard
            // to when the down sync lands.
            views.append({c.id, c.startSec, c.endSec, c.side, applyDerivedTags(c.tags, {}), c.deleted});
        }
        return views;
    }

    // Waits until the split or undo in flight is written and the list shows it.
    void settle()
    {
        // The order matters: the stored list is read once the write is over, so the count waited
        // for is final. A refused split passes straight through, as nothing is in flight and both
        // counts already agree. Only the number of plays is compared, so a test that needs a
        // changed field on the screen has to wait for that field itself.
        ASSERT_TRUE(waitUntil([&] { return !m_controller->isBusy(); }));
        const QList<CutView> now = stored();
        ASSERT_TRUE(waitUntil([&] { return m_controller->cuts().size() == now.size(); }));
    }

    // These initialisers run while the fixture is constructed, before SetUp() and its sign-in. The
    // base class is already built by then, so app() can be called.
    std::shared_ptr<FilmGamesService> m_games = std::make_shared<FilmGamesService>(app());
    std::shared_ptr<FilmCutsService> m_cuts = std::make_shared<FilmCutsService>(app());
    std::shared_ptr<FilmDrawingsService> m_drawings = std::make_shared<FilmDrawingsService>(app());
    std::shared_ptr<FilmPlaybackService> m_playback;
    std::shared_ptr<CountingShare> m_share = std::make_shared<CountingShare>();
    std::shared_ptr<QNetworkAccessManager> m_network = std::make_shared<QNetworkAccessManager>();
    // Shares ownership of the services with the fixture, since open() hands it copies of the
    // shared pointers. Resetting the fixture's own pointers therefore does not end a service while
    // the controller lives.
    std::unique_ptr<GameFilmController> m_controller;
    std::vector<FakeVideoPlayer*> m_players;
    // Texts of the messages shown so far, in order. open() does not clear them, so in a loop over
    // cases they add up unless the case clears them.
    QStringList m_messages;
};

// ---- Split ----

TEST_F(GameFilmEditingTest, SplitsFollowThePlanTheCurrentSideAndTheStickyTags)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QVariantMap>> cuts;
        std::optional<QString> currentSide;
        // Switches on the sticky tag for new plays, stored as "red_zone".
        bool redZone = false;
        double playhead = 0.0;
        // The stored list after the split, new cuts named by their start ("@n"); none: the
        // split is refused and only the message shows.
        std::optional<QList<CutView>> after;
        // The cut selected once the list shows the split.
        QString selected;
    };
    // The three refused splits lie under half a second from an edge: 10.3 is 0.3 s after c1
    // starts, 89.7 is 0.3 s before the film ends at 90, and 19.6 is 0.4 s before c1 ends at 20. At
    // 20, in the gap from 10 to 30, the split makes two plays and just the left one takes the
    // side. Inside a play the original id keeps the left piece and its tags; the right piece is
    // new, has no side, and gets the sticky tags.
    const QList<Case> cases{
        {"too close to a play's start", {cut(u"c1"_s, 10.0, 20.0)}, {}, false, 10.3, {}, {}},
        {"too close to the film's end", {}, {}, false, 89.7, {}, {}},
        {"too close to the last split", {cut(u"c1"_s, 10.0, 20.0)}, {}, false, 19.6, {}, {}},
        {"between plays fills the gap",
         {cut(u"c1"_s, 0.0, 10.0), cut(u"c2"_s, 30.0, 40.0)},
         u"D"_s,
         false,
         20.0,
         QList<CutView>{{u"c1"_s, 0.0, 10.0, {}, {}},
                        {u"@10"_s, 10.0, 20.0, u"D"_s, {}},
                        {u"@20"_s, 20.0, 30.0, {}, {}},
                        {u"c2"_s, 30.0, 40.0, {}, {}}},
         u"@10"_s},
        {"a side-less play takes the current side, the right piece the sticky tags only",
         {cut(u"c1"_s, 0.0, 20.0, {}, {u"flag"_s})},
         u"O"_s,
         true,
         8.0,
         QList<CutView>{{u"c1"_s, 0.0, 8.0, u"O"_s, {u"flag"_s}}, {u"@8"_s, 8.0, 20.0, {}, {u"red_zone"_s}}},
         u"c1"_s},
        {"a play with a side keeps it",
         {cut(u"c1"_s, 0.0, 20.0, u"ST"_s)},
         u"O"_s,
         false,
         12.0,
         QList<CutView>{{u"c1"_s, 0.0, 12.0, u"ST"_s, {}}, {u"@12"_s, 12.0, 20.0, {}, {}}},
         u"c1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a game without a side or tags for new plays.
        seed(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Eagles"_s}, {u"mode"_s, u"flag"_s}});
        open(c.cuts);
        // Also called with no side, so the split runs with exactly the side the case names.
        m_controller->setCurrentSide(c.currentSide);
        if (c.redZone) {
            // This is a toggle, so it relies on the freshly seeded game: with a "red_zone" left
            // from the case before, it would switch the tag off.
            m_controller->toggleSticky();
        }
        playheadAt(c.playhead);
        const QList<CutView> before = stored();
        // Drops what opening or an earlier case may have shown, so the checks below see the
        // split's messages alone.
        m_messages.clear();

        m_controller->splitHere();
        settle();

        if (!c.after) {
            EXPECT_EQ(m_messages, QStringList{QString::fromUtf16(GameFilmController::kNoSplit)});
            EXPECT_EQ(stored(), before);
            // A refused split must leave no undo record, or the next undo would try to take back
            // something that never happened.
            EXPECT_TRUE(m_controller->undoStack().isEmpty());
        } else {
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
            QList<CutView> after = stored();
            QString selected = c.selected;
            QStringList seeded;
            for (const auto& seededCut : c.cuts) {
                seeded.append(seededCut.first.section(u'/', -1));
            }
            // Turns the new ids into names the table can state. For the gap case the play starting
            // at 10 becomes "@10", and the expected selection "@10" becomes that play's real id.
            for (CutView& view : after) {
                // A new cut's id is made by the database and may start with any letter.
                if (!seeded.contains(view.id)) {
                    // Has to run before the id is overwritten on the next step, as the selected
                    // cut is compared by its real id. QString::number prints 10.0 as "10", so the
                    // names carry no decimals.
                    if (selected == u"@"_s + QString::number(view.start)) {
                        selected = view.id;
                    }
                    view.id = u"@"_s + QString::number(view.start);
                }
            }
            EXPECT_EQ(after, *c.after);
            // The selection follows the list and may come later than the stored result, hence the
            // wait before its id is read.
            ASSERT_TRUE(waitUntil([&] { return m_controller->selectedCut().has_value(); }));
            EXPECT_EQ(m_controller->selectedCut()->id, selected);
            // One split is one undo step, even when it filled a gap with two plays.
            EXPECT_EQ(m_controller->undoStack().size(), 1);
        }
        // The screen closes before its cuts are removed, so it does not react to the clean-up.
        // Reading the ids from the database catches the plays the split made as well, which would
        // otherwise raise the count the next open() waits for.
        m_controller.reset();
        for (const CutView& view : stored()) {
            ASSERT_TRUE(testing_support::runTask(backend().doc(u"filmCuts/"_s + view.id).remove()));
        }
    }
}

// ---- Undo ----

TEST_F(GameFilmEditingTest, UndoPutsTheListBackAndRefusesOnceAnotherCoachChangedTheSplit)
{
    open({cut(u"c1"_s, 0.0, 20.0), cut(u"c2"_s, 30.0, 40.0, u"D"_s)});
    m_controller->setCurrentSide(u"O"_s);
    // Taken before the split, with c1 still without a side. The undo has to give back this list in
    // full, not just the number of plays.
    const QList<CutView> snapshot = stored();

    // A split of the side-less play gives it the side; undo takes it away again.
    playheadAt(8.0);
    m_controller->splitHere();
    settle();
    // c1 is cut at 8 into 0 to 8 and 8 to 20, and c2 stays, which makes three.
    ASSERT_EQ(stored().size(), 3);
    EXPECT_EQ(stored().first().side, u"O"_s);
    EXPECT_TRUE(m_controller->command(u"undoCut"_s)->isEnabled());
    m_controller->undoCut();
    settle();
    EXPECT_EQ(stored(), snapshot);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    EXPECT_FALSE(m_controller->command(u"undoCut"_s)->isEnabled());

    // Another coach trims the new play before the undo: nothing changes, the record is dropped.
    playheadAt(25.0);
    m_controller->splitHere();
    settle();
    // Read after settle() and before the other coach acts, while the record of this split is still
    // on the stack.
    const QString created = m_controller->undoStack().last().createdIds.first();
    // Signing in changes the user of the shared app, so the other coach's write gets a cuts
    // service of its own, and the coach is signed in again before the screen acts.
    signInAs("owner");
    FilmCutsService other(app());
    FilmCutsService::CutUpdate trim;
    trim.startSec = 21.0;
    run(other.updateCut(created, trim));
    signInAs("coach");
    // The undo is tried once the screen's own list holds the new start. The refusal then does not
    // hang on how fast the stream delivers the change.
    ASSERT_TRUE(waitUntil([&] {
        const QList<FilmCut> cuts = m_controller->cuts();
        return std::any_of(cuts.cbegin(), cuts.cend(), [&](const FilmCut& c) { return c.id == created && c.startSec == 21.0; });
    }));
    const QList<CutView> changed = stored();
    m_controller->undoCut();
    settle();
    // The list was empty after the first undo and has not been cleared since, so this also shows
    // that the second split raised no message.
    EXPECT_EQ(m_messages, QStringList{QString::fromUtf16(GameFilmController::kUndoFailed) + u"a play of the split was trimmed"_s});
    EXPECT_EQ(stored(), changed);
    EXPECT_TRUE(m_controller->undoStack().isEmpty());
}

// ---- The downs after a split or its undo ----

TEST_F(GameFilmEditingTest, DownsAfterASplitOrItsUndoAreThoseAFreshReadOfTheGameGives)
{
    // Takes the cut by value and returns the changed copy, so the same helper call can sit inside
    // the table of cases.
    const auto pinned = [](QPair<QString, QVariantMap> cut, int down) {
        cut.second.insert(u"downPinned"_s, down);
        return cut;
    };
    // The tags of a first play after which the offence earned a new first down: the mark sits on
    // the play just before a pinned 1st down.
    const QStringList gained{u"down_1"_s, u"first_down_gained"_s};
    struct Case {
        const char* name;
        QList<QPair<QString, QVariantMap>> cuts;
        // The side set before the split. The left piece takes it if it has none, which is what
        // changes the chain in these cases.
        QString currentSide;
        double playhead = 0.0;
        bool undo = false;
        // A side another coach stores before the split without bringing the downs up to date.
        QString otherCoachCut;
        QString otherCoachSide;
        // Every play's tags once the screen has settled, new plays named by their start ("@n").
        QList<QPair<QString, QStringList>> tags;
    };
    // How the downs come out: in the first case c1 gains side O and becomes the 2nd down, the new
    // "@20" has no side and is passed over, so c2 moves from 2nd to 3rd. A special-teams play
    // between them sends c2 back to 1st. With c0 flagged on 1st down, c1 repeats the 1st and c2 is
    // 2nd. Once c2 belongs to D, it starts at 1st, and so does c3 when O has the ball again.
    const QList<Case> cases{
        {"the left piece's new side joins the drive",
         {cut(u"c0"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c1"_s, 10.0, 30.0), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_2"_s})},
         u"O"_s, 20.0, false, {}, {},
         {{u"c0"_s, {u"down_1"_s}}, {u"c1"_s, {u"down_2"_s}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_3"_s}}}},
        {"its undo takes the down away again",
         {cut(u"c0"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c1"_s, 10.0, 30.0), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_2"_s})},
         u"O"_s, 20.0, true, {}, {},
         {{u"c0"_s, {u"down_1"_s}}, {u"c1"_s, {}}, {u"c2"_s, {u"down_2"_s}}}},
        {"a filled gap counts as a play of the current side",
         {cut(u"c1"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_2"_s})},
         u"O"_s, 20.0, false, {}, {},
         {{u"c1"_s, {u"down_1"_s}}, {u"@10"_s, {u"down_2"_s}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_3"_s}}}},
        {"a special-teams gap restarts the count",
         {cut(u"c1"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_2"_s})},
         u"ST"_s, 20.0, false, {}, {},
         {{u"c1"_s, {u"down_1"_s}}, {u"@10"_s, {}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_1"_s}}}},
        {"the first down gained moves to the play before the pin",
         {cut(u"c0"_s, 0.0, 10.0, u"O"_s, gained), cut(u"c1"_s, 10.0, 30.0), pinned(cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_1"_s}), 1)},
         u"O"_s, 20.0, false, {}, {},
         {{u"c0"_s, {u"down_1"_s}}, {u"c1"_s, {u"down_2"_s, u"first_down_gained"_s}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_1"_s}}}},
        {"a flag before the left piece repeats its down",
         {cut(u"c0"_s, 0.0, 10.0, u"O"_s, {u"flag"_s, u"down_1"_s}), cut(u"c1"_s, 10.0, 30.0), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_1"_s})},
         u"O"_s, 20.0, false, {}, {},
         {{u"c0"_s, {u"flag"_s, u"down_1"_s}}, {u"c1"_s, {u"down_1"_s}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_2"_s}}}},
        {"another coach's side change counts too",
         {cut(u"c0"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c1"_s, 10.0, 30.0), cut(u"c2"_s, 30.0, 40.0, u"O"_s, {u"down_2"_s}),
          cut(u"c3"_s, 40.0, 50.0, u"O"_s, {u"down_3"_s})},
         u"O"_s, 20.0, false, u"c2"_s, u"D"_s,
         {{u"c0"_s, {u"down_1"_s}}, {u"c1"_s, {u"down_2"_s}}, {u"@20"_s, {}}, {u"c2"_s, {u"down_1"_s}}, {u"c3"_s, {u"down_1"_s}}}},
    };
    // "c1: down_2, first_down_gained; @20: ..." in start order, a new play named by its start.
    const auto describe = [](const QList<QPair<QString, QStringList>>& tags) {
        QStringList plays;
        for (const auto& [id, list] : tags) {
            plays.append(id + u": "_s + list.join(u", "_s));
        }
        return plays.join(u"; "_s).toStdString();
    };
    // Gives the actual list the same names the table uses: seeded plays keep their id, a new one
    // starting at 20 becomes "@20".
    const auto tagsOf = [&describe](const QList<FilmCut>& cuts, const QStringList& seeded) {
        QList<QPair<QString, QStringList>> tags;
        for (const FilmCut& c : cuts) {
            tags.append({seeded.contains(c.id) ? c.id : u"@"_s + QString::number(c.startSec), c.tags});
        }
        return describe(tags);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Eagles"_s}, {u"mode"_s, u"flag"_s}});
        open(c.cuts);
        QStringList seeded;
        for (const auto& seededCut : c.cuts) {
            seeded.append(seededCut.first.section(u'/', -1));
        }
        // Done while the screen is open and before its split. The update writes c2's side and
        // nothing calls for a sync of the downs, so c2 and c3 still carry their old ones when the
        // screen splits.
        if (!c.otherCoachCut.isEmpty()) {
            signInAs("owner");
            FilmCutsService other(app());
            FilmCutsService::CutUpdate side;
            side.side = c.otherCoachSide;
            run(other.updateCut(c.otherCoachCut, side));
            signInAs("coach");
            // No seeded play has side D, so the first one to show it is the other coach's change.
            ASSERT_TRUE(waitUntil([&] {
                const QList<FilmCut> cuts = m_controller->cuts();
                return std::any_of(cuts.cbegin(), cuts.cend(), [&](const FilmCut& cut) { return cut.side == c.otherCoachSide; });
            }));
        }
        m_controller->setCurrentSide(c.currentSide);
        playheadAt(c.playhead);
        m_controller->splitHere();
        settle();
        if (c.undo) {
            // An empty result means the list already carries the downs the split calls for.
            // Undoing earlier could mix the sync of the split with the sync of the undo.
            ASSERT_TRUE(waitUntil([&] { return downChainWrites(m_controller->cuts()).isEmpty(); }));
            m_controller->undoCut();
            settle();
        }

        // The screen's own sync lands, through the stream, where the fresh read's would.
        const std::string expected = describe(c.tags);
        // settle() waits for the number of plays alone; the downs are written afterwards and come
        // back through the stream, so they need this second wait.
        EXPECT_TRUE(waitUntil([&] { return tagsOf(m_controller->cuts(), seeded) == expected; }))
            << "shown: " << tagsOf(m_controller->cuts(), seeded);
        EXPECT_EQ(tagsOf(run(m_cuts->cutsForGame(u"T1"_s, u"g1"_s)), seeded), expected);
        // A full sync from a fresh read finds nothing left to write. This shows that the screen
        // stored the complete chain and did not merely display it.
        EXPECT_EQ(run(m_cuts->syncDownTags(u"T1"_s, u"g1"_s)), 0);
        // Not cleared between cases, so a message from an earlier case would show up here too.
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();

        m_controller.reset();
        for (const CutView& view : stored()) {
            ASSERT_TRUE(testing_support::runTask(backend().doc(u"filmCuts/"_s + view.id).remove()));
        }
    }
}

// ---- Closing while a write waits ----

// The screen closes (and with it the last holder of its services) while the downs sync started by
// its last edit still waits for the game's cuts: the sync keeps the services it runs on until it
// ends, then lets them go.
TEST_F(GameFilmEditingTest, ASyncStillWaitingWhenTheScreenClosesKeepsItsServicesUntilItEnds)
{
    open({cut(u"c1"_s, 0.0, 10.0, u"O"_s), cut(u"c2"_s, 10.0, 20.0)});
    // Watches the service without keeping it alive.
    const std::weak_ptr<FilmCutsService> cuts = m_cuts;
    // Starts the downs sync. No event loop runs between here and the check below, so the sync is
    // still waiting when the holders go.
    m_controller->trimSheetClosed();
    // The controller's copies of the pointers go with it, and the resets below drop the fixture's.
    // After that the waiting sync is the one thing left that can hold the cuts service.
    m_controller.reset();
    m_games.reset();
    m_cuts.reset();
    m_drawings.reset();
    m_playback.reset();

    EXPECT_FALSE(cuts.expired());
    // Waiting runs the event loop, which lets the sync finish and give up its hold. A service that
    // stayed alive here would mean a leaked reference.
    EXPECT_TRUE(waitUntil([&] { return cuts.expired(); }));
    // Lets work that is still queued run out before the fixture tears the backend down.
    testing_support::runUntilIdle();
}

// ---- Delete, restore, rename ----

TEST_F(GameFilmEditingTest, DeleteAsksNothingAndTheDeletedPlayRestores)
{
    open({cut(u"c1"_s, 0.0, 10.0), cut(u"c2"_s, 10.0, 20.0)});
    // Index 1 is c2. Playing it selects it for the delete key and sets a time to stop at, both of
    // which must be gone after the delete.
    m_controller->playCut(1);
    m_controller->deleteSelectedKey();
    // The cuts stream may bring the deleted play before the write's own answer, after which the
    // stop-at time goes.
    ASSERT_TRUE(waitUntil([&] { return m_controller->liveCuts().size() == 1 && !m_controller->stopAt().has_value(); }));
    EXPECT_FALSE(m_controller->selectedCut().has_value());
    // The label and the menu command have to agree. The number appears while there are deleted
    // plays and goes again when the last one is restored.
    EXPECT_EQ(m_controller->showDeletedText(), u"Show deleted (1)"_s);
    EXPECT_EQ(m_controller->command(u"showDeleted"_s)->text(), u"Show deleted (1)"_s);
    ASSERT_EQ(m_controller->deletedCuts().size(), 1);

    m_controller->restoreCut(m_controller->deletedCuts().first());
    ASSERT_TRUE(waitUntil([&] { return m_controller->liveCuts().size() == 2; }));
    EXPECT_EQ(m_controller->showDeletedText(), u"Show deleted"_s);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(GameFilmEditingTest, RenamingToTheDefaultNameStoresNoName)
{
    open({cut(u"c1"_s, 0.0, 10.0), cut(u"c2"_s, 10.0, 20.0)});
    // A copy taken while c2 has no name, used for both renames. The number 2 passed with it is the
    // position the default name is made from.
    const FilmCut second = m_controller->visibleCuts().at(1);
    // The order matters: the real name comes first, so the second round has something to clear.
    // Starting with "Play 2" would find an empty name already there and prove nothing. The blanks
    // around the first name are trimmed.
    for (const auto& [typed, kept] : QList<QPair<QString, QString>>{{u"  Sweep right "_s, u"Sweep right"_s}, {u"Play 2"_s, u""_s}}) {
        m_controller->renameCut(second, 2, typed);
        ASSERT_TRUE(waitUntil([&] { return read(u"filmCuts/c2"_s).value(u"name"_s).toString() == kept; }))
            << typed.toStdString();
    }
    // The database already has the empty name; this waits for the stream to bring it to the list,
    // where the default name then fills in.
    ASSERT_TRUE(waitUntil([&] { return m_controller->visibleCuts().at(1).name.isEmpty(); }));
    EXPECT_EQ(m_controller->visibleCuts().at(1).displayName(2), u"Play 2"_s);
}

// ---- Trim by keys ----

TEST_F(GameFilmEditingTest, TrimKeysWriteTheLatestRangeAndPreviewIt)
{
    // c1 leaves room to trim both ways, while c2 is exactly half a second long and cannot be made
    // shorter.
    open({cut(u"c1"_s, 12.0, 22.0), cut(u"c2"_s, 40.0, 40.5)});

    // Eight presses of Right faster than the stream: every press counts.
    m_controller->playCut(0);
    // No events are processed between the presses, so each has to build on the one before and not
    // on the list. Eight steps of 0.5 s take the end from 22 to 26; counted from the listed end,
    // they would stop at 22.5.
    for (int i = 0; i < 8; ++i) {
        film_key_press::press(m_controller->keyCommands(), Qt::Key_Right);
    }
    ASSERT_TRUE(waitUntil([&] { return read(u"filmCuts/c1"_s).value(u"endSec"_s).toDouble() == 26.0; }));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"startSec"_s).toDouble(), 12.0);
    // The end's last second plays and stops there.
    EXPECT_EQ(m_controller->stopAt(), 26.0);
    EXPECT_TRUE(player()->isPlaying());
    // The preview starts one second before the new end: 26 - 1 = 25.
    EXPECT_EQ(player()->position(), 25.0);

    // Shift+Right moves the start and pauses on it.
    film_key_press::press(m_controller->keyCommands(), Qt::SHIFT | Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return read(u"filmCuts/c1"_s).value(u"startSec"_s).toDouble() == 12.5; }));
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_FALSE(m_controller->stopAt().has_value());
    EXPECT_EQ(player()->position(), 12.5);

    // The 0.5 s minimum holds a press that would shorten the short play: nothing written, nothing moved.
    ASSERT_TRUE(waitUntil([&] { return m_controller->visibleCuts().first().startSec == 12.5; }));
    m_controller->playCut(1);
    // Pausing holds the position still, so any change seen later comes from the key presses and
    // not from playback.
    m_controller->pauseKey();
    const QVariantMap before = read(u"filmCuts/c2"_s);
    const double at = player()->position();
    // Left would bring the end to 40.0 and Shift+Right the start to 40.5. Either leaves a play of
    // no length, so both presses are held.
    film_key_press::press(m_controller->keyCommands(), Qt::Key_Left);
    film_key_press::press(m_controller->keyCommands(), Qt::SHIFT | Qt::Key_Right);
    // A write that must not happen gives no condition to wait for, so the test lets the event loop
    // run for a moment and then compares.
    QTest::qWait(50);
    EXPECT_EQ(read(u"filmCuts/c2"_s), before);
    EXPECT_EQ(player()->position(), at);
    EXPECT_FALSE(player()->isPlaying());
}

// ---- Flag, side and down, the side and tags of new plays ----

TEST_F(GameFilmEditingTest, FlagSideAndDownAreWrittenAndTheChainFollows)
{
    open({cut(u"c1"_s, 0.0, 10.0, u"O"_s, {u"down_1"_s}), cut(u"c2"_s, 10.0, 20.0, u"O"_s, {u"down_2"_s})});
    // Later checks build on c2 showing 2nd down, so the test starts from a list where the chain is
    // already visible.
    ASSERT_TRUE(waitUntil([&] { return downFromTags(m_controller->visibleCuts().at(1).tags) == 2; }));
    m_controller->playCut(1);
    EXPECT_EQ(m_controller->downChipText(), u"O · 2nd"_s);
    // The sheet is given the play's number along with the cut, and shows it in the title. Without
    // a pin its subtitle names the down that the chain gives.
    const GameFilmController::SideAndDownSheet sheet = m_controller->sideAndDownSheet(*m_controller->selectedCut(), 2);
    EXPECT_EQ(sheet.title, u"Side & down · Play 2"_s);
    EXPECT_EQ(sheet.autoSubtitle, u"Following the chain · 2nd"_s);
    EXPECT_EQ(sheet.side, u"O"_s);

    // The flag on the first play: the second repeats its down.
    m_controller->toggleFlag(m_controller->visibleCuts().at(0));
    ASSERT_TRUE(waitUntil([&] { return downFromTags(m_controller->visibleCuts().at(1).tags) == 1; }));

    // A pinned down is kept in its own field apart from the tags. Pinning 0 further down is how
    // the pin is taken off again.
    m_controller->pinDown(m_controller->visibleCuts().at(1), 4);
    ASSERT_TRUE(waitUntil([&] { return m_controller->visibleCuts().at(1).downPinned == 4; }));
    EXPECT_EQ(m_controller->sideAndDownSheet(m_controller->visibleCuts().at(1), 2).autoSubtitle,
              u"Unpin — follow the chain again"_s);
    m_controller->pinDown(m_controller->visibleCuts().at(1), 0);
    ASSERT_TRUE(waitUntil([&] { return !m_controller->visibleCuts().at(1).downPinned; }));

    m_controller->setSide(m_controller->visibleCuts().at(1), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !m_controller->visibleCuts().at(1).side; }));
    // Without a side the play has no down once the chain is brought up to date.
    ASSERT_TRUE(waitUntil([&] { return m_controller->downChipText() == u"—"_s; }));

    m_controller->setCurrentSide(u"ST"_s);
    m_controller->toggleSticky();
    // The controller has the new values at once; the wait below is for the same two to be stored
    // in the game document.
    EXPECT_EQ(m_controller->currentSide(), u"ST"_s);
    EXPECT_EQ(m_controller->stickyTags(), QStringList{u"red_zone"_s});
    ASSERT_TRUE(waitUntil([&] {
        const QVariantMap game = read(u"teams/T1/games/g1"_s);
        return game.value(u"currentSide"_s).toString() == u"ST"_s && game.value(u"stickyTags"_s).toStringList() == QStringList{u"red_zone"_s};
    }));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

// ---- Refusals ----

TEST_F(GameFilmEditingTest, WritesTheRulesRefuseShowTheirMessageAndLeaveTheListAsStored)
{
    open({cut(u"c1"_s, 0.0, 20.0)});
    // The screen was opened as the coach and goes on offering its edits, but the writes now run as
    // a player. That way it is the access rules that refuse them and not the screen.
    signInAs("player");
    const QList<CutView> before = stored();
    const QString denied = u"permission-denied: Missing or insufficient permissions."_s;
    struct Case {
        const char* name;
        std::function<void()> act;
        QString message;
    };
    // The actions are run one after another on the same open screen, so a refused edit that left
    // something behind would show in a later case.
    const QList<Case> cases{
        {"split", [&] { m_controller->splitHere(); }, u"Couldn't split: "_s + denied},
        {"trim", [&] { film_key_press::press(m_controller->keyCommands(), Qt::Key_Right); }, u"Couldn't trim: "_s + denied},
        {"flag", [&] { m_controller->toggleFlag(m_controller->visibleCuts().first()); }, u"Couldn't tag the flag: "_s + denied},
        {"side", [&] { m_controller->setSide(m_controller->visibleCuts().first(), u"D"_s); }, u"Couldn't set the side: "_s + denied},
        {"delete", [&] { m_controller->deleteSelectedKey(); }, u"Couldn't delete: "_s + denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each action starts from the same place inside c1. 8.0 is far from both edges, so the
        // split passes the plan and reaches the rules, and a play is selected for the trim and
        // delete keys, which act on the selection.
        playheadAt(8.0);
        ASSERT_TRUE(m_controller->selectedCut().has_value());
        m_messages.clear();
        c.act();
        ASSERT_TRUE(waitUntil([&] { return !m_messages.isEmpty(); }));
        // Exactly one message, so a refused write is reported once. The checks after it also need
        // the controller to be ready for the next edit.
        EXPECT_EQ(m_messages, QStringList{c.message});
        EXPECT_FALSE(m_controller->isBusy());
        EXPECT_EQ(stored(), before);
        // The screen must not keep the edit it could not store: still one play after the split and
        // the delete, and its end at 20 and not at the trimmed 20.5.
        EXPECT_EQ(m_controller->cuts().size(), 1);
        EXPECT_EQ(m_controller->cuts().first().endSec, 20.0);
    }
}

// ---- Drawing and export ----

namespace {

// The points are a flat list of x and y in turn, here two points: (x, 0.2) and (x + 0.1, 0.3).
AnnotationStroke penStroke(double x)
{
    AnnotationStroke stroke;
    stroke.tool = u"pen"_s;
    stroke.color = u"#FFEB3B"_s;
    stroke.width = 4.0;
    stroke.points = {x, 0.2, x + 0.1, 0.3};
    return stroke;
}

} // namespace

TEST_F(GameFilmEditingTest, DrawingsAreSavedWithTheirPlayAndAnEmptyOneWritesNothing)
{
    open({cut(u"c1"_s, 10.0, 20.0)});
    // Counts the stored documents, not the controller's list, so it shows whether something was
    // written.
    const auto annotations = [&] { return count(u"filmAnnotations"_s); };

    // An empty new drawing writes nothing.
    playheadAt(15.0);
    m_controller->startDrawing();
    m_controller->telestration()->save();
    EXPECT_FALSE(m_controller->isDrawing());
    EXPECT_EQ(annotations(), 0);

    // Inside a play it carries the play; between plays none. Tool, colour and width stay chosen.
    struct Case {
        double at;
        QVariant cutId;
    };
    // The order of the two cases is fixed by the count in the loop: the drawing with a play is the
    // first to be saved and expects 1, the one without expects 2.
    for (const Case& c : {Case{15.0, u"c1"_s}, Case{40.0, QVariant()}}) {
        playheadAt(c.at);
        m_controller->startDrawing();
        m_controller->telestration()->setTool(u"circle"_s);
        m_controller->telestration()->setColor(u"#F44336"_s);
        m_controller->telestration()->setWidth(8.0);
        m_controller->telestration()->addStroke(penStroke(0.1));
        m_controller->telestration()->save();
        ASSERT_TRUE(waitUntil([&] { return !m_controller->isDrawing(); }));
        ASSERT_TRUE(waitUntil([&] { return m_controller->annotations().size() == (c.cutId.isValid() ? 1 : 2); }));
    }
    // Reads the documents directly, as the check is about the stored cutId field itself.
    const std::optional<platform::QuerySnapshot> stored =
        testing_support::runTask(backend().collection(u"filmAnnotations"_s).get());
    ASSERT_TRUE(stored.has_value());
    QVariantList cutIds;
    for (const platform::DocumentSnapshot& doc : stored->documents()) {
        cutIds.append(doc.data().value(u"cutId"_s));
    }
    EXPECT_TRUE(cutIds.contains(QVariant(u"c1"_s)));
    // A field that is absent gives an invalid QVariant, so this counts the drawings stored without
    // a play: the one made at 40, outside c1.
    EXPECT_EQ(std::count_if(cutIds.cbegin(), cutIds.cend(), [](const QVariant& id) { return !id.isValid(); }), 1);
    EXPECT_EQ(m_controller->telestration()->drawing().tool, u"circle"_s);
    EXPECT_EQ(m_controller->telestration()->drawing().color, u"#F44336"_s);
    EXPECT_EQ(m_controller->telestration()->drawing().width, 8.0);

    // Editing seeks to the drawing's time; emptying it and saving deletes it.
    const FilmAnnotation first = m_controller->annotations().first();
    // Neither drawing is at 60, so the player reaching the drawing's time proves that opening it
    // moved the playhead.
    playheadAt(60.0);
    m_controller->startDrawing(first);
    ASSERT_TRUE(waitUntil([&] { return player()->position() == first.timeSec; }));
    EXPECT_EQ(m_controller->telestration()->drawing().timeSec, first.timeSec);
    // In drawing mode the keys hold the frame and Ctrl+Z takes back a stroke.
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_J), QKeyCombination(Qt::Key_L),
                                QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_S),
                                QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Delete)}) {
        EXPECT_TRUE(film_key_press::commandNameFor(m_controller->keyCommands(), key).isEmpty()) << key.toCombined();
    }
    // The drawing has a single stroke, so one undo empties it, which sets up the save that deletes
    // it.
    EXPECT_EQ(film_key_press::press(m_controller->keyCommands(), Qt::CTRL | Qt::Key_Z), m_controller->command(u"undoStroke"_s));
    EXPECT_TRUE(m_controller->telestration()->drawing().strokes.isEmpty());
    m_controller->telestration()->save();
    ASSERT_TRUE(waitUntil([&] { return m_controller->annotations().size() == 1; }));
    // The other drawing must remain: of the two saved, one is gone.
    EXPECT_EQ(annotations(), 1);
}

TEST_F(GameFilmEditingTest, AnExportWhoseFrameFailsWritesNothingAndASecondWhileOneRunsDoesNothing)
{
    open({cut(u"c1"_s, 10.0, 20.0)});
    // Built by hand and not saved, since the export takes the drawing it is given.
    FilmAnnotation drawing;
    drawing.id = u"a1"_s;
    drawing.timeSec = 83.4;
    drawing.strokes = {penStroke(0.2)};

    m_controller->telestration()->exportFrame(drawing);
    EXPECT_TRUE(m_controller->telestration()->isExporting());
    // Called while the first export is still running. Were it accepted, a second failure message
    // would follow and the count of one below would not hold.
    m_controller->telestration()->exportFrame(drawing);
    // Takes a longer limit of its own, as the export ends once the frame has failed and not
    // before.
    ASSERT_TRUE(waitUntil([&] { return !m_controller->telestration()->isExporting(); }, 35000));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(u"Couldn't export the frame: "_s)) << m_messages.first().toStdString();
    // Nothing may be handed on for sharing when there is no frame.
    EXPECT_TRUE(m_share->names.isEmpty());
}

TEST_F(GameFilmEditingTest, TheAddToTapeMessageCountsTheCutsOnlyWhenATapeWasChosen)
{
    open({cut(u"c1"_s, 10.0, 20.0)});
    // No tape id means that the choice was dismissed, so the count of 1 is ignored and no message
    // is shown. The two calls after it cover the singular and the plural.
    m_controller->addedToTape(1, std::nullopt);
    EXPECT_TRUE(m_messages.isEmpty());
    m_controller->addedToTape(1, u"t1"_s);
    m_controller->addedToTape(3, u"t1"_s);
    EXPECT_EQ(m_messages, (QStringList{u"Added 1 cut to the tape"_s, u"Added 3 cuts to the tape"_s}));
}

// ---- Downs wherever they show ----

// Plays cut before downs were stored (or seeded without them) carry no down tags: the game film
// screen and the film room's plays tab both show and filter the downs of the game's chain, the
// same for every play, without writing anything.
TEST_F(GameFilmEditingTest, ThePlaysTabShowsAndFiltersTheDownsThisScreenShowsForPlaysWithoutStoredDowns)
{
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s},
                                  {u"opponent"_s, u"Eagles"_s},
                                  {u"mode"_s, u"flag"_s},
                                  {u"createdAt"_s, timestampAt(1000)}});
    auto pinned = [](QPair<QString, QVariantMap> made, int down) {
        made.second.insert(u"downPinned"_s, down);
        return made;
    };
    open({cut(u"c1"_s, 0, 5, u"O"_s), cut(u"c2"_s, 5, 10, u"O"_s, {u"flag"_s}), cut(u"c3"_s, 10, 15, u"O"_s),
          pinned(cut(u"c4"_s, 15, 20, u"O"_s), 1), cut(u"c5"_s, 20, 25, u"ST"_s), cut(u"c6"_s, 25, 30, u"D"_s),
          pinned(cut(u"c7"_s, 30, 35), 3), cut(u"c8"_s, 35, 40, u"D"_s),
          // A down tag the chain no longer gives (the play has neither side nor pin).
          cut(u"c9"_s, 40, 45, std::nullopt, {u"down_4"_s})});

    PlaysTabController::Dependencies dependencies;
    // The tab gets plain pointers to the fixture's services. It is a local variable, so it is gone
    // before they are, and both screens read the same data.
    dependencies.teamId = u"T1"_s;
    dependencies.cuts = m_cuts.get();
    dependencies.games = m_games.get();
    dependencies.mode = u"flag"_s;
    PlaysTabController tab(std::move(dependencies));
    tab.start();
    ASSERT_TRUE(waitUntil([&tab] { return tab.view() == PlaysTabController::View::list; }));

    // Each play's down as the game film lists it ("+" for the gained mark), and as the plays tab does.
    const auto filmDown = [this](const QString& id) {
        const GameCutsModel& rows = *m_controller->cutsModel();
        QString shown;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row);
            if (index.data(GameCutsModel::IdRole).toString() != id) {
                continue;
            }
            for (const CutRowChip& chip : index.data(GameCutsModel::ChipsRole).value<QList<CutRowChip>>()) {
                if (chip.kind == CutRowChip::Kind::down) {
                    shown += chip.text;
                } else if (chip.kind == CutRowChip::Kind::gained) {
                    shown += u"+"_s;
                }
            }
        }
        return shown;
    };
    const auto tabDown = [&tab](const QString& id) -> QString {
        const PlaysListModel& rows = *tab.model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row);
            // Rows of this model are known by a prefixed key and not by the bare cut id.
            if (index.data(PlaysListModel::KeyRole).toString() == u"plays-row-"_s + id) {
                // The plays tab shows the gained mark as text among the tag chips, where the game
                // film has a chip kind for it.
                const bool gained = index.data(PlaysListModel::TagChipsRole).toStringList().contains(u"1st down gained"_s);
                return index.data(PlaysListModel::DownChipRole).toString() + (gained ? u"+"_s : QString());
            }
        }
        // Can't equal an expected down, so a row that is missing is told apart from a play without
        // a down, such as c5.
        return u"(no row)"_s;
    };
    // The chain behind these: c2 is flagged on 2nd, so c3 repeats the 2nd, and c3 has the gained
    // mark because c4 is pinned to 1st. c5 is special teams and shows no down. c6 starts D at 1st.
    // c7 has a pin but no side, so it shows its 3rd without joining D's count, and c8 goes on from
    // c6 to 2nd. c9 has neither side nor pin, so its stored "down_4" is not shown.
    const struct {
        const char* id;
        QString down;
    } plays[] = {{"c1", u"1st"_s}, {"c2", u"2nd"_s}, {"c3", u"2nd+"_s}, {"c4", u"1st"_s}, {"c5", u""_s},
                 {"c6", u"1st"_s}, {"c7", u"3rd"_s}, {"c8", u"2nd"_s}, {"c9", u""_s}};
    for (const auto& play : plays) {
        const QString id = QString::fromLatin1(play.id);
        EXPECT_EQ(filmDown(id), play.down) << play.id;
        EXPECT_EQ(tabDown(id), play.down) << play.id;
    }

    // The "1st" chip of the plays tab and the 1st-down filter chip of the game film find the same plays.
    tab.toggleDown(1);
    QStringList tabFirsts;
    for (const PlayRow& row : tab.visibleRows()) {
        tabFirsts.append(row.cut.id);
    }
    // No play has "down_1" stored, so this chip has to come from the downs worked out for the
    // list.
    EXPECT_TRUE(m_controller->tagChips().contains(u"down_1"_s));
    m_controller->toggleTag(u"down_1"_s);
    QStringList filmFirsts;
    for (const FilmCut& shown : m_controller->visibleCuts()) {
        filmFirsts.append(shown.id);
    }
    // Both filters find the plays shown as 1st: c1 opens the chain, c4 is pinned, and c6 is the
    // first for D.
    EXPECT_EQ(tabFirsts, (QStringList{u"c1"_s, u"c4"_s, u"c6"_s}));
    EXPECT_EQ(filmFirsts, tabFirsts);

    // Nothing was written to show them: the plays still carry no down tags (c9 its old one).
    for (const FilmCut& c : run(m_cuts->cutsForGame(u"T1"_s, u"g1"_s))) {
        EXPECT_EQ(downFromTags(c.tags), c.id == u"c9"_s ? std::optional<int>(4) : std::nullopt) << c.id.toStdString();
    }
}
