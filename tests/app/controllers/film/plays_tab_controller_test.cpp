/*
 * Feeds cuts and games into the plays tab controller, presses its filters and compares the rows,
 * labels, messages and player requests that come out. PlaysData holds the shared rows, and their
 * expected order and numbers follow from it. The PlaysTabControllerTest cases push data by hand:
 * make() builds the controller and has to run before load(), which hands over cuts and then games.
 * The tape sheet is replaced by a coroutine that records the ids and returns a scripted answer.
 * The last suite leaves the pushing to FilmService streams over seeded documents.
 */
#include <app/controllers/film/plays_list_model.h>
#include <app/controllers/film/plays_tab_controller.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_service.h>
#include <tests/app/controllers/film/film_room_fixture.h>
#include <tests/app/models/film/film_test_data.h>
#include <tests/app/support/controller_test_support.h>

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using controller_test::messageTexts;
using film_test::cut;

namespace {

Game gameOf(const QString& id, const QString& opponent, const QString& week = {})
{
    Game game;
    game.id = id;
    game.teamId = u"T1"_s;
    game.opponent = opponent;
    game.week = week;
    return game;
}

// Each play lasts five seconds, so one starting at 10 ends at 15 and shows as "0:10 – 0:15". The
// game id is set afterwards because film_test::cut is not given one here.
FilmCut cutIn(const QString& gameId, const QString& id, double start, std::optional<QString> side = std::nullopt,
              QStringList tags = {})
{
    FilmCut c = cut(id, start, start + 5, std::move(side), std::move(tags));
    c.gameId = gameId;
    return c;
}

// What the list shows, one line per entry: "# header" or "name".
QStringList shown(const PlaysListModel& model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        // The "# " mark keeps a header apart from a play in the compared text. index.data()
        // without a role reads the display text.
        const bool header = index.data(PlaysListModel::KindRole).toString() == u"header"_s;
        lines.append((header ? u"# "_s : QString()) + index.data().toString());
    }
    return lines;
}

// Seven plays in g1 (the seventh unnamed, the fifth named "Sweep") and two in g2, with sides,
// downs and tags; a play of a game that is gone. The down tags are those of each game's chain (the
// later downs pinned), as the game film screen shows them.
struct PlaysData {
    QList<Game> games{gameOf(u"g1"_s, u"Eagles"_s, u"3"_s), gameOf(u"g2"_s, u"Hawks"_s, u"Bye"_s)};
    QList<FilmCut> cuts;
    PlaysData()
    {
        // z1 belongs to a game that is not in games, so the tests expect nine plays from these ten
        // cuts. Changing a side or tag here shifts the expected lists of several tests at once.
        cuts = {
            cutIn(u"g1"_s, u"a1"_s, 10, u"O"_s, {u"down_1"_s, u"blitz"_s}),
            cutIn(u"g1"_s, u"a2"_s, 20, u"D"_s, {u"down_2"_s}),
            cutIn(u"g1"_s, u"a3"_s, 30, u"O"_s, {u"down_3"_s, u"red_zone"_s, u"blitz"_s}),
            cutIn(u"g1"_s, u"a4"_s, 40, std::nullopt, {}),
            cutIn(u"g1"_s, u"a5"_s, 50, u"ST"_s, {u"flag"_s}),
            cutIn(u"g1"_s, u"a6"_s, 60, u"D"_s, {u"down_3"_s}),
            cutIn(u"g1"_s, u"a7"_s, 70, u"O"_s, {u"down_3"_s, u"red_zone"_s}),
            cutIn(u"g2"_s, u"b1"_s, 5, u"O"_s, {u"down_1"_s}),
            cutIn(u"g2"_s, u"b2"_s, 15, u"X"_s, {u"blitz"_s}),
            cutIn(u"gone"_s, u"z1"_s, 1, u"O"_s, {u"blitz"_s}),
        };
        // Index 4 is a5. The name replaces its "Play 5" text but does not take it out of the
        // numbering.
        cuts[4].name = u"Sweep"_s;
        // Indexes 1, 2, 5 and 6 are a2, a3, a6 and a7, the plays tagged down_2 or down_3. Each pin
        // is computed from the play's own tag, so the two cannot disagree. Inserting a cut above
        // them would pin the wrong plays.
        for (const int pinned : {1, 2, 5, 6}) {
            cuts[pinned].downPinned = downFromTags(cuts.at(pinned).tags);
        }
    }
};

} // namespace

class PlaysTabControllerTest : public ::testing::Test {
protected:
    // Replaces the controller of an earlier call, so a reference that call returned is dead
    // afterwards. The message spy is replaced as well and counts from zero for the new controller.
    PlaysTabController& make(PlaysTabController::OnAdd onAdd = {}, bool canEdit = true)
    {
        PlaysTabController::Dependencies dependencies;
        dependencies.teamId = u"T1"_s;
        dependencies.canEdit = canEdit;
        dependencies.onAdd = std::move(onAdd);
        // The coroutine is a static function that takes the fixture as a parameter. Parameters are
        // copied into the coroutine frame, while the captures of a coroutine lambda stay in the
        // lambda object.
        dependencies.addToTapeSheet = [this](QStringList cutIds) { return answerSheet(this, std::move(cutIds)); };
        m_tab = std::make_unique<PlaysTabController>(std::move(dependencies));
        m_messages = std::make_unique<QSignalSpy>(m_tab.get(), &PlaysTabController::messageRequested);
        return *m_tab;
    }
    // Needs a controller from make(). The view stays on loading before this and turns to the list
    // once cuts and games are both in.
    void load()
    {
        const PlaysData data;
        m_tab->applyCuts(data.cuts);
        m_tab->applyGames(data.games);
    }
    // The game id goes in front because numbers restart in each game: "g1:Play 1" and "g2:Play 1"
    // are different plays.
    QStringList visibleNames() const
    {
        QStringList names;
        for (const PlayRow& row : m_tab->visibleRows()) {
            names.append(row.game.id + u':' + row.name());
        }
        return names;
    }
    static void run(QCoro::Task<void> task) { EXPECT_TRUE(testing_support::runTask(std::move(task))); }
    static QCoro::Task<std::optional<QString>> answerSheet(PlaysTabControllerTest* test, QStringList cutIds)
    {
        // Recorded before answering, so a sheet closed without a choice is counted too.
        test->m_sheetCalls.append(cutIds);
        co_return test->m_sheetAnswer;
    }

    std::unique_ptr<PlaysTabController> m_tab;
    std::unique_ptr<QSignalSpy> m_messages;
    QList<QStringList> m_sheetCalls;
    // An id means a tape was chosen and leads to an "Added" message; nullopt means none was chosen
    // and leads to no message.
    std::optional<QString> m_sheetAnswer = u"tape1"_s;
};

TEST_F(PlaysTabControllerTest, PlaysAreGroupedByGameAndNumberedBeforeFiltering)
{
    PlaysTabController& tab = make();
    EXPECT_EQ(tab.view(), PlaysTabController::View::loading);
    load();
    EXPECT_EQ(tab.view(), PlaysTabController::View::list);
    // The number is the place within the game. a5 shows as "Sweep" and still uses up number 5, so
    // a6 is "Play 6", and b1 starts again at 1. The play z1 has no game and gets neither a row nor
    // a header.
    EXPECT_EQ(shown(*tab.model()),
              (QStringList{u"# vs Eagles · Week 3"_s, u"Play 1"_s, u"Play 2"_s, u"Play 3"_s, u"Play 4"_s, u"Sweep"_s,
                           u"Play 6"_s, u"Play 7"_s, u"# vs Hawks · Bye"_s, u"Play 1"_s, u"Play 2"_s}));

    using Step = std::function<void(PlaysTabController&)>;
    // Values of one kind widen the result and different kinds narrow it. Sides ST and D together
    // give a2, a5 and a6, while down 3 gives a3, a6 and a7 and adding side O drops a6, which is a
    // D play. Tags widen too unless the match is set to all: red_zone and blitz then leave a3
    // alone.
    const struct {
        const char* name;
        Step step;
        QStringList visible;
    } cases[] = {
        {"a game", [](PlaysTabController& t) { t.chooseGame(u"g2"_s); }, {u"g2:Play 1"_s, u"g2:Play 2"_s}},
        {"a side", [](PlaysTabController& t) { t.toggleSide(u"ST"_s); }, {u"g1:Sweep"_s}},
        {"two sides", [](PlaysTabController& t) { t.toggleSide(u"ST"_s); t.toggleSide(u"D"_s); },
         {u"g1:Play 2"_s, u"g1:Sweep"_s, u"g1:Play 6"_s}},
        {"a down", [](PlaysTabController& t) { t.toggleDown(3); }, {u"g1:Play 3"_s, u"g1:Play 6"_s, u"g1:Play 7"_s}},
        {"a tag, any", [](PlaysTabController& t) { t.toggleTag(u"red_zone"_s); }, {u"g1:Play 3"_s, u"g1:Play 7"_s}},
        {"two tags, any",
         [](PlaysTabController& t) { t.toggleTag(u"red_zone"_s); t.toggleTag(u"blitz"_s); },
         {u"g1:Play 1"_s, u"g1:Play 3"_s, u"g1:Play 7"_s, u"g2:Play 2"_s}},
        {"two tags, all",
         [](PlaysTabController& t) { t.toggleTag(u"red_zone"_s); t.toggleTag(u"blitz"_s); t.setTagMatch(TagMatch::all); },
         {u"g1:Play 3"_s}},
        {"a down and a side", [](PlaysTabController& t) { t.toggleDown(3); t.toggleSide(u"O"_s); },
         {u"g1:Play 3"_s, u"g1:Play 7"_s}},
        {"a chip toggled twice", [](PlaysTabController& t) { t.toggleDown(3); t.toggleDown(3); },
         {u"g1:Play 1"_s, u"g1:Play 2"_s, u"g1:Play 3"_s, u"g1:Play 4"_s, u"g1:Sweep"_s, u"g1:Play 6"_s,
          u"g1:Play 7"_s, u"g2:Play 1"_s, u"g2:Play 2"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset a case would filter on top of the one before it.
        tab.clear();
        c.step(tab);
        EXPECT_EQ(visibleNames(), c.visible);
    }
    // A filtered list keeps the numbers and never shows a play under another game's header.
    tab.clear();
    tab.toggleDown(3);
    EXPECT_EQ(shown(*tab.model()), (QStringList{u"# vs Eagles · Week 3"_s, u"Play 3"_s, u"Play 6"_s, u"Play 7"_s}));
    // X is added while down 3 is still on; then the down goes off and O is added. What remains is
    // side X or O, which gives a1, a3, a7, b1 and b2, and nothing of the earlier down filter
    // lingers.
    tab.toggleSide(u"X"_s);
    tab.toggleDown(3);
    tab.toggleSide(u"O"_s);
    EXPECT_EQ(visibleNames(), (QStringList{u"g1:Play 1"_s, u"g1:Play 3"_s, u"g1:Play 7"_s, u"g2:Play 1"_s, u"g2:Play 2"_s}));
}

TEST_F(PlaysTabControllerTest, RowsShowTheirChipsAndTagsTheirLabels)
{
    PlaysTabController& tab = make();
    load();
    tab.applyTags({FilmTag{u"blitz"_s, u"Blitz!"_s}});
    // blitz sits on three listed plays and appears once. The down tags get no tag chip because
    // downs have a filter of their own.
    EXPECT_EQ(tab.tagChipIds(), (QStringList{u"blitz"_s, u"red_zone"_s, u"flag"_s}));
    // Only blitz has an applied label. The others show the fallbacks: a readable text for
    // red_zone, flag and first_down_gained, and the bare id for trips.
    const struct {
        QString id;
        QString label;
    } labels[] = {{u"blitz"_s, u"Blitz!"_s}, {u"red_zone"_s, u"Red Zone"_s}, {u"flag"_s, u"Flag"_s},
                  {u"first_down_gained"_s, u"1st down gained"_s}, {u"trips"_s, u"trips"_s}};
    for (const auto& c : labels) {
        EXPECT_EQ(tab.tagLabel(c.id), c.label);
    }
    const PlaysListModel& model = *tab.model();
    // Row 0 is the header of g1, so row 1 is a1.
    const QModelIndex first = model.index(1);
    EXPECT_EQ(first.data(PlaysListModel::KeyRole).toString(), u"plays-row-a1"_s);
    EXPECT_EQ(first.data(PlaysListModel::SideChipRole).toString(), u"O"_s);
    EXPECT_EQ(first.data(PlaysListModel::DownChipRole).toString(), u"1st"_s);
    // down_1 is already shown as the down chip and is left out here.
    EXPECT_EQ(first.data(PlaysListModel::TagChipsRole).toStringList(), QStringList{u"Blitz!"_s});
    EXPECT_EQ(first.data(PlaysListModel::TimeRole).toString(), u"0:10 – 0:15"_s);
    // Row 10 is b2: a header, seven plays, a second header, b1, then b2. Its side X is shown as a
    // dash.
    const QModelIndex odd = model.index(10);
    EXPECT_EQ(odd.data(PlaysListModel::SideChipRole).toString(), u"—"_s);
    EXPECT_EQ(model.index(0).data(PlaysListModel::KeyRole).toString(), u"plays-game-header-g1"_s);
}

TEST_F(PlaysTabControllerTest, AnyAllShowsForTwoTagsAndIsRememberedClearEmptiesTheFilter)
{
    PlaysTabController& tab = make();
    load();
    EXPECT_FALSE(tab.showsTagMatch());
    EXPECT_FALSE(tab.showsClear());
    tab.toggleTag(u"blitz"_s);
    EXPECT_FALSE(tab.showsTagMatch());
    tab.toggleTag(u"red_zone"_s);
    EXPECT_TRUE(tab.showsTagMatch());
    // The choice has to outlive the moment when one tag is left and the any/all switch is hidden.
    // It is read back below once the second tag returns.
    tab.setTagMatch(TagMatch::all);
    tab.toggleTag(u"red_zone"_s);
    EXPECT_FALSE(tab.showsTagMatch());
    tab.toggleTag(u"red_zone"_s);
    EXPECT_TRUE(tab.showsTagMatch());
    EXPECT_EQ(tab.filter().tagMatch, TagMatch::all);
    EXPECT_TRUE(tab.showsClear());
    // a3 is the one play that carries both blitz and red_zone.
    EXPECT_EQ(tab.summary(), u"1 play · 2 tags (all)"_s);
    tab.clear();
    // Equality with a default filter means clear() resets the tag match as well as the chips.
    EXPECT_EQ(tab.filter(), PlaysFilter());
    EXPECT_EQ(tab.summary(), u"9 plays"_s);

    // A chosen tag no play carries any longer empties an "all" list until cleared.
    tab.toggleTag(u"trips"_s);
    // One chosen tag without plays is enough for noMatches. noPlays is a different view, for a tab
    // that has no plays at all.
    EXPECT_EQ(tab.view(), PlaysTabController::View::noMatches);
}

TEST_F(PlaysTabControllerTest, TheAddAllLabelFollowsTheTargetAndTheFilter)
{
    // A callback decides the wording before the filter does, so the two section rows read the
    // same. Without a callback the filter changes the label for all plays but not the one for a
    // single play.
    const struct {
        bool withOnAdd;
        bool filtered;
        QString label;
        QString one;
    } cases[] = {
        {true, false, u"Add all to section"_s, u"Add to section"_s},
        {true, true, u"Add all to section"_s, u"Add to section"_s},
        {false, false, u"Add all to tape"_s, u"Add to tape…"_s},
        {false, true, u"Add all filtered"_s, u"Add to tape…"_s},
    };
    for (const auto& c : cases) {
        PlaysTabController::OnAdd onAdd;
        if (c.withOnAdd) {
            onAdd = [](QStringList) -> QCoro::Task<void> { co_return; };
        }
        PlaysTabController& tab = make(onAdd);
        load();
        if (c.filtered) {
            tab.toggleSide(u"O"_s);
        }
        EXPECT_EQ(tab.addAllLabel(), c.label);
        EXPECT_EQ(tab.addOneLabel(), c.one);
    }
}

TEST_F(PlaysTabControllerTest, AddingGoesThroughTheSheetOrTheCallback)
{
    PlaysTabController& tab = make();
    load();
    tab.toggleDown(3);
    // Sends the visible rows, not the whole list: down 3 leaves a3, a6 and a7, in list order.
    run(tab.addAll());
    ASSERT_EQ(m_sheetCalls.size(), 1);
    EXPECT_EQ(m_sheetCalls.first(), (QStringList{u"a3"_s, u"a6"_s, u"a7"_s}));
    EXPECT_EQ(messageTexts(*m_messages), QStringList{u"Added 3 plays to the tape"_s});

    // No tape is chosen this time: the sheet is asked again, but the message count stays at one.
    m_sheetAnswer = std::nullopt;
    run(tab.addOne(u"a3"_s));
    EXPECT_EQ(m_sheetCalls.size(), 2);
    EXPECT_EQ(m_messages->size(), 1);

    m_sheetAnswer = u"tape1"_s;
    run(tab.addOne(u"a3"_s));
    EXPECT_EQ(messageTexts(*m_messages).last(), u"Added 1 play to the tape"_s);

    auto added = std::make_shared<QList<QStringList>>();
    // From here on tab refers to a destroyed controller, so the rest goes through section. The spy
    // is new too, which is why zero messages are expected further down.
    PlaysTabController& section = make([added](QStringList ids) -> QCoro::Task<void> {
        added->append(ids);
        co_return;
    });
    load();
    section.chooseGame(u"g2"_s);
    run(section.addAll());
    EXPECT_EQ(*added, QList<QStringList>{(QStringList{u"b1"_s, u"b2"_s})});
    EXPECT_EQ(m_messages->size(), 0);

    section.toggleTag(u"nothing"_s);
    // Nothing is visible under this tag, so the callback is not called with an empty list and its
    // count stays at one.
    run(section.addAll());
    EXPECT_EQ(added->size(), 1);
}

TEST_F(PlaysTabControllerTest, ThePlayerOpensOnTheVisibleRows)
{
    PlaysTabController& tab = make();
    QSignalSpy player(&tab, &PlaysTabController::playerRequested);
    load();
    tab.toggleSide(u"D"_s);
    // Side D leaves a2 and a6. The index counts plays and not headers, so 1 is a6, and the player
    // gets both rows along with that index.
    tab.openRow(1);
    tab.playAll();
    ASSERT_EQ(player.size(), 2);
    EXPECT_EQ(player.at(0).at(0).value<QList<PlayRow>>().size(), 2);
    EXPECT_EQ(player.at(0).at(1).toInt(), 1);
    EXPECT_EQ(player.at(1).at(1).toInt(), 0);
    tab.toggleTag(u"nothing"_s);
    // With no visible row neither call may ask for a player, so the count stays at two.
    tab.playAll();
    tab.openRow(0);
    EXPECT_EQ(player.size(), 2);
}

TEST_F(PlaysTabControllerTest, StreamErrorsStayAndEmptyListsSayWhy)
{
    PlaysTabController& tab = make();
    tab.applyCuts({});
    tab.applyGames({});
    EXPECT_EQ(tab.view(), PlaysTabController::View::noPlays);
    // The error outlasts good data: the load() that follows does not bring the list back.
    tab.applyGamesError();
    EXPECT_EQ(tab.errorText(), u"Couldn't load the games."_s);
    load();
    EXPECT_EQ(tab.view(), PlaysTabController::View::error);

    PlaysTabController& other = make();
    other.applyCutsError();
    load();
    EXPECT_EQ(other.view(), PlaysTabController::View::error);
    EXPECT_EQ(other.errorText(), u"Couldn't load the plays."_s);
}

TEST_F(PlaysTabControllerTest, DerivedListsAreComputedOnlyWhenTheirInputsChange)
{
    PlaysTabController& tab = make();
    load();
    const int before = tab.recomputeCount();
    // Tags change labels and not rows, and clear() on an empty filter changes nothing, so neither
    // may cost a recompute. A real filter change costs exactly one.
    tab.applyTags({FilmTag{u"blitz"_s, u"Blitz"_s}});
    tab.clear();
    EXPECT_EQ(tab.recomputeCount(), before);
    tab.toggleSide(u"O"_s);
    EXPECT_EQ(tab.recomputeCount(), before + 1);
}

class PlaysTabStreamsTest : public FilmRoomFixture {};

TEST_F(PlaysTabStreamsTest, TheFilmRoomListsItsModeAndATapeEditorEveryMode)
{
    // One play in a flag game and one in a tackle game: mode flag has to give one row and no mode
    // both.
    seedGame(u"g1"_s, u"flag"_s, u"Eagles"_s, 2000);
    seedGame(u"g2"_s, u"tackle"_s, u"Hawks"_s, 1000);
    for (const char* id : {"c1", "c2"}) {
        const QString gameId = QString::fromLatin1(id) == u"c1"_s ? u"g1"_s : u"g2"_s;
        seed(u"filmCuts/"_s + QString::fromLatin1(id),
             {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, gameId}, {u"videoId"_s, u"v1"_s}, {u"startSec"_s, 1.0},
              {u"endSec"_s, 2.0}, {u"createdAt"_s, timestampAt(1000)}});
    }
    signInAs("player");
    // Declared before the controllers because their dependencies point into it.
    FilmService films(app());
    const struct {
        std::optional<QString> mode;
        int rows;
    } cases[] = {{u"flag"_s, 1}, {std::nullopt, 2}};
    for (const auto& c : cases) {
        PlaysTabController::Dependencies dependencies;
        dependencies.teamId = u"T1"_s;
        dependencies.cuts = &films.cuts();
        dependencies.games = &films.games();
        dependencies.mode = c.mode;
        PlaysTabController tab(std::move(dependencies));
        tab.start();
        // The streams deliver later, so the rows are counted only after the list has appeared.
        ASSERT_TRUE(testing_support::waitUntil([&tab] { return tab.view() == PlaysTabController::View::list; }));
        EXPECT_EQ(tab.allRows().size(), c.rows);
    }
}
