// Game mode without widgets: the folders left out in the set-up, the models of plays, kept folders
// and tags row by row, folder, tag and search filters, opening a play for the game, the drawer and
// the commands. Game mode writes nothing, so it has no failed writes to show.

#include <app/controllers/command.h>
#include <app/controllers/playbook/game_mode_controller.h>
#include <app/controllers/playbook/game_mode_prompts.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_tags_model.h>

#include <tests/app/support/mode_playbook_fixture.h>

#include <QAction>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// Answers game mode's questions from a script and remembers what it was asked.
class GameScriptedPrompts : public GameModePrompts {
public:
    // The answer is copied to a local before co_return. Naming the member there could move its
    // value out, and the next question in the same test would find the script emptied.
    QCoro::Task<std::optional<QSet<QString>>> chooseFoldersLeftOut(QList<PlayGroup> groups) override
    {
        offeredFolders = groups;
        std::optional<QSet<QString>> answer = leftOut;
        co_return answer;
    }
    QCoro::Task<std::optional<GameModeDrawerChoice>> chooseInFolderDrawer(QList<PlayGroup> keptFolders,
                                                                           std::optional<QString> shownGroupId) override
    {
        drawerFolders = keptFolders;
        drawerShown = shownGroupId;
        std::optional<GameModeDrawerChoice> answer = drawerChoice;
        co_return answer;
    }

    // Left as nullopt, this answers the set-up as Cancel does; an empty set instead means "go on
    // and leave nothing out".
    std::optional<QSet<QString>> leftOut;
    // nullopt stands for a drawer dismissed without a choice.
    std::optional<GameModeDrawerChoice> drawerChoice;
    QList<PlayGroup> offeredFolders;
    QList<PlayGroup> drawerFolders;
    std::optional<QString> drawerShown;
};

// Seeds one flag book whose plays cover each kind of membership: no folder, one folder, two
// folders. The tests tell a hidden folder's own plays from shared ones by these ids.
class GameModeControllerTest : public ModePlaybookFixture {
public:
    // "loose" in no folder; "red1" only in Red Zone; "both" in Red Zone and Goal Line; "goal1" only in
    // Goal Line, which also lists a formation.
    GameModeControllerTest()
    {
        loose = saveItem(AppMode::flag, PlayType::play, u"Slant"_s, {PlayTag{.name = u"Quick"_s}});
        red1 = saveItem(AppMode::flag, PlayType::play, u"Fade"_s, {PlayTag{.name = u"Red only"_s}});
        both = saveItem(AppMode::flag, PlayType::play, u"Post Slant"_s,
                        {PlayTag{.name = u"Quick"_s}, PlayTag{.name = u"Deep"_s}});
        goal1 = saveItem(AppMode::flag, PlayType::play, u"Sneak"_s, {PlayTag{.name = u"Deep"_s}});
        const QString formation = saveItem(AppMode::flag, PlayType::formation, u"Trips"_s);
        // A play in the other book. It must not turn up in the lists expected below, which come
        // from the flag book.
        saveItem(AppMode::tackle, PlayType::play, u"Power"_s);
        red = makeFolder(AppMode::flag, u"Red Zone"_s, {red1, both});
        // Made after Red Zone, so with nothing left out Red Zone is folder row 0 and Goal Line row
        // 1. With Red Zone left out, Goal Line becomes row 0.
        goal = makeFolder(AppMode::flag, u"Goal Line"_s, {both, goal1, formation});
    }

    // Replaces the controller and then the spy, so a test can open game mode several times and
    // each opening starts with no recorded routes. The left-out folders are fixed at construction,
    // hence a new controller for each set.
    void open(QSet<QString> excluded)
    {
        controller = std::make_unique<GameModeController>(&library(), std::move(excluded));
        controller->setPrompts(&prompts);
        routes = std::make_unique<QSignalSpy>(controller.get(), &GameModeController::navigationRequested);
    }

    QStringList shownIds() const
    {
        QStringList ids;
        for (const Play& play : controller->shownPlays()) {
            ids.append(play.id);
        }
        return ids;
    }
    QStringList folderNames() const
    {
        QStringList names;
        for (const PlayGroup& group : controller->folders()->items()) {
            names.append(group.name);
        }
        return names;
    }
    // Runs the set-up on the book and answers what it chose.
    std::optional<QSet<QString>> setUp(ModePlaybook* book)
    {
        // Two optionals are nested here: the outer one says whether the task finished, the inner
        // one is the coach's answer, with nullopt for Cancel.
        const std::optional<std::optional<QSet<QString>>> answer =
            runTask(GameModeController::chooseFoldersLeftOut(book, &prompts));
        EXPECT_TRUE(answer.has_value()) << "the set-up finished";
        // Flattening makes an unfinished task look like Cancel, which is why the line above
        // reports that case separately.
        return answer.value_or(std::nullopt);
    }
    GameModeRoute lastRoute() const
    {
        // With nothing recorded a default route comes back, so the caller need not guard against
        // an empty spy. A test that must tell "no route" from a default one has to look at the spy
        // itself.
        return routes->isEmpty() ? GameModeRoute() : routes->last().at(0).value<GameModeRoute>();
    }

    QString loose, red1, both, goal1, red, goal;
    // Declared before the controller that is given its address, so it is destroyed after it.
    GameScriptedPrompts prompts;
    std::unique_ptr<GameModeController> controller;
    std::unique_ptr<QSignalSpy> routes;
};

} // namespace

// Three outcomes must stay apart: a set of folders, an empty set when there was nothing to ask,
// and nullopt when game mode is not to be entered.
TEST_F(GameModeControllerTest, TheSetUpAsksOnlyWhenThereAreFoldersAndCancelEntersNothing)
{
    prompts.leftOut = QSet<QString>{red};
    EXPECT_EQ(setUp(&library()), std::optional(QSet<QString>{red}));
    EXPECT_EQ(prompts.offeredFolders, library().groups()) << "every folder, in stored order";

    prompts.leftOut.reset();
    EXPECT_EQ(setUp(&library()), std::nullopt) << "Cancel";

    // The tackle book has no folders: nothing is asked and nothing is left out.
    prompts.offeredFolders.clear();
    // A trap answer: had the question been asked, this id would come back in the result instead of
    // the empty set.
    prompts.leftOut = QSet<QString>{u"never"_s};
    EXPECT_EQ(setUp(&library(AppMode::tackle)), std::optional(QSet<QString>()));
    EXPECT_TRUE(prompts.offeredFolders.isEmpty());
    // The script still holds an answer here, so nullopt can only come from the missing book.
    EXPECT_EQ(setUp(nullptr), std::nullopt) << "no library";
}

// A play is hidden when it is in folders and every one of them is left out. Leaving out Red Zone
// hides "red1" but not "both", which Goal Line still holds; leaving out the two of them hides
// everything but "loose", which is in no folder. Tags follow the plays: "Red only" goes with
// "red1", and "Deep" goes once "both" and "goal1" are hidden.
TEST_F(GameModeControllerTest, LeftOutFoldersHideTheirOwnPlaysFoldersAndTags)
{
    const struct {
        const char* name;
        QSet<QString> excluded;
        QStringList plays;
        QStringList folders;
        QStringList tags;
        QString count;
        QString emptyText;
    } cases[] = {
        {"every folder kept", {}, {loose, red1, both, goal1}, {u"Red Zone"_s, u"Goal Line"_s},
         {u"Deep"_s, u"Quick"_s, u"Red only"_s}, u"4 plays"_s, u"No plays in this folder"_s},
        {"red zone left out", {red}, {loose, both, goal1}, {u"Goal Line"_s}, {u"Deep"_s, u"Quick"_s}, u"3 plays"_s,
         u"No plays in this view"_s},
        {"both left out", {red, goal}, {loose}, {}, {u"Quick"_s}, u"1 play"_s, u"No plays in this view"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.excluded);
        EXPECT_EQ(controller->title(), u"All Plays"_s);
        EXPECT_EQ(shownIds(), c.plays);
        EXPECT_EQ(controller->allPlaysCount(), c.plays.size());
        EXPECT_EQ(folderNames(), c.folders);
        // Tags come by name, not by first use: "Quick" was saved first but is listed after "Deep".
        EXPECT_EQ(controller->availableTagNames(), c.tags);
        EXPECT_EQ(controller->countText(), c.count);
        // The text is worked out even while plays are shown. It speaks of the folder when nothing
        // was left out and of the view as soon as something was.
        EXPECT_EQ(controller->emptyStateText(), c.emptyText);
        EXPECT_FALSE(controller->showsEmptyState());
    }
}

TEST_F(GameModeControllerTest, FolderTagsAndSearchNarrowTheModelsRowByRow)
{
    open({red});
    // The spies are attached after the controller has filled its models, so they record only what
    // the filters below do.
    QSignalSpy resets(controller->plays(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(controller->plays(), &QAbstractItemModel::rowsRemoved);
    controller->showFolder(goal);
    EXPECT_EQ(controller->title(), u"Goal Line"_s);
    EXPECT_EQ(shownIds(), (QStringList{both, goal1})) << "the shared play shows, the formation does not";
    EXPECT_EQ(removed.count(), 1) << "the loose play's row went";
    // Red Zone was left out, so Goal Line is the first row.
    EXPECT_TRUE(controller->folders()->isShown(0));

    QSignalSpy tagRows(controller->tags(), &QAbstractItemModel::dataChanged);
    controller->toggleTag(u"Quick"_s);
    ASSERT_EQ(tagRows.count(), 1);
    // The third argument of dataChanged is the list of roles. Naming just the applied role lets a
    // view repaint the tick without reading the rest of the row again.
    EXPECT_EQ(tagRows.at(0).at(2).value<QList<int>>(), QList<int>{PlaybookTagsModel::AppliedRole});
    // Goal Line shows "both" and "goal1", but "goal1" is tagged Deep only, so Quick leaves one
    // play.
    EXPECT_EQ(shownIds(), QStringList{both});
    EXPECT_EQ(controller->countText(), u"1 play"_s);

    controller->command(u"openSearch"_s)->trigger();
    EXPECT_TRUE(controller->isSearchOpen());
    // An open search with no text has nothing to clear, so the command appears with the first
    // typed text and not with the search field.
    EXPECT_FALSE(controller->command(u"clearSearch"_s)->isVisible());
    controller->setSearchText(u"zzz"_s);
    EXPECT_TRUE(controller->showsEmptyState());
    EXPECT_TRUE(controller->command(u"clearSearch"_s)->isVisible());
    controller->command(u"clearSearch"_s)->trigger();
    EXPECT_EQ(shownIds(), QStringList{both});
    // Typed again so that closing the search has a text to empty; the clear command above already
    // removed the first one.
    controller->setSearchText(u"zzz"_s);
    controller->command(u"closeSearch"_s)->trigger();
    EXPECT_FALSE(controller->isSearchOpen());
    EXPECT_TRUE(controller->searchText().isEmpty()) << "closing the search empties it";

    controller->command(u"showAllPlays"_s)->trigger();
    EXPECT_EQ(controller->title(), u"All Plays"_s);
    EXPECT_EQ(controller->selectedTagNames(), QSet<QString>{u"Quick"_s}) << "choosing a folder keeps the tags";
    // Quick is still applied, so of the three plays not left out "goal1" stays hidden.
    EXPECT_EQ(shownIds(), (QStringList{loose, both}));
    // Covers every folder, tag and search change so far: each was made by moving rows, without
    // resetting the model.
    EXPECT_EQ(resets.count(), 0);

    // A play saved meanwhile comes in as one row.
    QSignalSpy inserted(controller->plays(), &QAbstractItemModel::rowsInserted);
    // The new play carries the Quick tag and is in no folder, so it passes the filter still in
    // force and comes last.
    saveItem(AppMode::flag, PlayType::play, u"Quick Out"_s, {PlayTag{.name = u"Quick"_s}});
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(controller->shownPlays().last().name, u"Quick Out"_s);
}

TEST_F(GameModeControllerTest, OpeningAPlayOpensItForTheGameFromTheFolderShown)
{
    // Saving a tackle play makes it the provider's current one, so the flag check below proves
    // that opening a play changes the mode back.
    saveItem(AppMode::tackle, PlayType::play, u"Counter"_s);
    open({});
    controller->showFolder(red);
    controller->openPlay(red1);
    EXPECT_EQ(provider->editorMode(), EditorMode::game);
    EXPECT_EQ(provider->currentPlay()->id, red1);
    EXPECT_FALSE(provider->isTackleMode()) << "a flag play opens on the flag field, whichever book was open";
    // The route carries the folder that was shown, not merely one that holds the play.
    EXPECT_EQ(lastRoute(), (GameModeRoute{.destination = GameModeRoute::Destination::play, .groupId = red}));

    // "goal1" is in the book but not in Red Zone, so no second route is recorded.
    controller->openPlay(goal1);
    EXPECT_EQ(routes->count(), 1) << "only the plays shown open";
}

// Each case starts from Red Zone, so a title of "Red Zone" at the end means the choice left the
// folder alone.
TEST_F(GameModeControllerTest, TheDrawerShowsWhatItIsToldAndExitLeaves)
{
    using Kind = GameModeDrawerChoice::Kind;
    const struct {
        const char* name;
        std::optional<GameModeDrawerChoice> choice;
        QString title;
        bool exits;
    } cases[] = {
        {"a folder", GameModeDrawerChoice{.kind = Kind::folder, .groupId = goal}, u"Goal Line"_s, false},
        {"all plays", GameModeDrawerChoice{.kind = Kind::allPlays}, u"All Plays"_s, false},
        {"exit", GameModeDrawerChoice{.kind = Kind::exit}, u"Red Zone"_s, true},
        {"dismissed", std::nullopt, u"Red Zone"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({});
        // 600 is the last narrow width; the check after the loop shows that 601 is already wide.
        controller->setWindowWidth(600);
        EXPECT_FALSE(controller->isWideLayout());
        ASSERT_TRUE(controller->command(u"showFolders"_s)->isVisible());
        controller->showFolder(red);
        prompts.drawerChoice = c.choice;
        controller->command(u"showFolders"_s)->trigger();
        // The drawer's answer comes back through a coroutine, so pending work has to run before
        // its effect can be read.
        runUntilIdle();
        EXPECT_EQ(prompts.drawerFolders, controller->folders()->items());
        EXPECT_EQ(prompts.drawerShown, std::optional<QString>(red));
        EXPECT_EQ(controller->title(), c.title);
        // The empty check comes first because lastRoute() gives a default route when nothing was
        // requested, and that must not be taken for an exit.
        EXPECT_EQ(!routes->isEmpty() && lastRoute().destination == GameModeRoute::Destination::exit, c.exits);
    }

    // Goes on with the controller of the last case, the dismissed drawer, which is still on the
    // narrow layout.
    controller->setWindowWidth(601);
    EXPECT_TRUE(controller->isWideLayout());
    EXPECT_FALSE(controller->command(u"showFolders"_s)->isVisible()) << "the wide layout has its sidebar";
    routes->clear();
    controller->command(u"exit"_s)->trigger();
    EXPECT_EQ(lastRoute().destination, GameModeRoute::Destination::exit);
    EXPECT_TRUE(isDestructiveCommand(controller->command(u"exit"_s)));
}
