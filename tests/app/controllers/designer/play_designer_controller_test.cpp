// The play designer without widgets: the controller's commands and what they show, the
// unsaved-changes question before leaving the play, the save dialog's answers, the list's play
// menu, the formation menu, the sheets and the tutorial's end, driven through its commands and a
// scripted set of prompts; and failed writes, each telling the coach why.

#include <app/controllers/command.h>
#include <app/controllers/designer/designer_play_list_model.h>
#include <app/controllers/designer/play_designer_controller.h>
#include <app/controllers/designer/play_designer_prompts.h>
#include <app/controllers/designer/save_play_controller.h>
#include <app/models/json_codec.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_editor.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>

#include <platform/uuid_source.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// Answers the controller's questions from a script and remembers what it was asked.
class ScriptedDesignerPrompts : public PlayDesignerPrompts {
public:
    // Keeps the title alone; the tests tell the questions apart by it.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirmations.append(prompt.title);
        co_return confirmAnswer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        // The whole prompt is kept, with its pointers to the controller's actions and not copies
        // of them. Its commands may be read only while those actions exist.
        menus.append(prompt);
        for (QAction* command : prompt.commands) {
            // Matches by menu id, which for a formation is the id of the stored play. An id not on
            // offer answers nullptr, as if the menu had been closed.
            if (commandMenuId(command) == menuChoice) {
                co_return command;
            }
        }
        co_return nullptr;
    }
    QCoro::Task<UnsavedChangesAnswer> askUnsavedChanges() override
    {
        ++unsavedQuestions;
        co_return unsavedAnswer;
    }
    QCoro::Task<std::optional<QString>> askPlayName(QString currentName) override
    {
        offeredNames.append(currentName);
        // Copies: GCC 12 moves a member named in co_return.
        std::optional<QString> answer = nameAnswer;
        co_return answer;
    }
    QCoro::Task<void> showSaveDialog(SavePlayController* save) override
    {
        // The title and name are noted before the test's callback runs, so they show the dialog as
        // it opened and not after the callback's choices.
        saveDialogs.append(save->title() + u" | "_s + save->nameLine());
        if (inSaveDialog) {
            inSaveDialog(*save);
        }
        // Without pressSave the dialog closes as if cancelled and leaves saved and saveError as
        // they were. The error is copied here because the save controller goes away once the
        // dialog has closed.
        if (pressSave) {
            saved = co_await save->save();
            saveError = save->error();
        }
    }
    QCoro::Task<void> showFieldSettings() override
    {
        ++fieldSettingsSheets;
        // The callback stands for what the coach does while the sheet is open, so it runs before
        // the task ends.
        if (inFieldSettings) {
            inFieldSettings();
        }
        co_return;
    }
    QCoro::Task<std::optional<DefenseStampChoice>> chooseDefenseStamp(DefenseStampPrompt prompt) override
    {
        defensePrompts.append(prompt);
        // Copied to a local first, for the same reason as the name in askPlayName.
        std::optional<DefenseStampChoice> answer = defenseChoice;
        co_return answer;
    }

    // The script. It is read when a question comes, so a test sets it before the command that
    // asks.
    bool confirmAnswer = true;
    QString menuChoice;
    UnsavedChangesAnswer unsavedAnswer = UnsavedChangesAnswer::cancel;
    std::optional<QString> nameAnswer;
    std::function<void(SavePlayController&)> inSaveDialog;
    bool pressSave = true;
    std::function<void()> inFieldSettings;
    std::optional<DefenseStampChoice> defenseChoice;

    // The record of what was asked. It adds up over the cases of a test unless the test resets it,
    // so counts are checked against a known start.
    QStringList confirmations;
    QList<CommandMenuPrompt> menus;
    int unsavedQuestions = 0;
    QStringList offeredNames;
    QStringList saveDialogs;
    // Empty until Save has been pressed; false means that it was pressed and the write failed.
    std::optional<bool> saved;
    std::optional<QString> saveError;
    int fieldSettingsSheets = 0;
    QList<DefenseStampPrompt> defensePrompts;
};

// The provider owns the editor and the libraries, and the controller borrows them, so a test can
// edit behind the controller's back and see its commands follow. Members are public because the
// case tables hold lambdas that take the fixture by its base type, through which a TEST_F body
// could not reach protected members.
class PlayDesignerControllerTest : public ::testing::Test {
public:
    PlayDesignerControllerTest()
        : provider(std::make_unique<PlayProvider>(preferences, clock, uuids)),
          settings(std::make_unique<SettingsProvider>(preferences, nullptr))
    {
        // The signed-in user gives the plays their key in the store, "plays_coach", which the
        // failure tests name. EXPECT is used because ASSERT returns a value-less return, which a
        // constructor cannot contain within its macro.
        EXPECT_TRUE(runTask(provider->setSignedInUser(u"coach"_s)));
    }

    // Builds a new controller over whatever the editor holds, so a test prepares the open play
    // first. It may be called again; the spies are replaced with the controller, so messages and
    // routes count from the latest call.
    void open(PlayDesignerOptions options = {})
    {
        PlayDesignerController::Dependencies dependencies;
        dependencies.editor = &provider->editor();
        dependencies.library = &provider->library(options.mode);
        dependencies.settings = settings.get();
        controller = std::make_unique<PlayDesignerController>(options, std::move(dependencies));
        // Prompts and spies are connected before the controller opens, so that a question or
        // signal during opening is not lost.
        controller->setPrompts(&prompts);
        messages = std::make_unique<QSignalSpy>(controller.get(), &ScreenController::messageRequested);
        routes = std::make_unique<QSignalSpy>(controller.get(), &PlayDesignerController::navigationRequested);
        controller->open();
    }

    PlayEditor& editor() const { return provider->editor(); }
    // Goes through the controller and so needs open() first. Before that, tests ask the provider
    // for the library of a mode.
    ModePlaybook& library() const { return *controller->library(); }

    // Stores a flag play of that name (the default line-up and one player more) and answers its
    // identifier.
    QString storePlay(const QString& name, PlayType type = PlayType::play)
    {
        // Works on the provider alone and so can run before open(). The stored play stays open in
        // the editor, which is why tests that want another one load it afterwards.
        type == PlayType::formation ? provider->editor().createNewFormation() : provider->editor().createNewPlay();
        provider->setPlayName(name);
        provider->addPlayer({0.5, 0.6});
        const QString id = provider->currentPlay()->id;
        EXPECT_TRUE(runTask(provider->saveCurrentPlay()));
        return id;
    }

    std::optional<Play> findStored(const QString& id) const
    {
        // Looks in the flag library only and answers a copy, so later edits do not change what a
        // test holds.
        for (const Play& play : provider->library(AppMode::flag).items()) {
            if (play.id == id) {
                return play;
            }
        }
        return std::nullopt;
    }

    // For plays that must exist. A missing one is recorded as a failure and an empty play is
    // returned, so the test reports it instead of dereferencing nothing.
    Play storedPlay(const QString& id) const
    {
        const std::optional<Play> play = findStored(id);
        if (!play) {
            ADD_FAILURE() << "no stored play " << id.toStdString();
            return Play();
        }
        return *play;
    }

    QAction* command(const QString& name) const
    {
        QAction* found = controller->command(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    void trigger(const QString& name)
    {
        QAction* found = command(name);
        ASSERT_NE(found, nullptr);
        // A disabled action ignores trigger() silently, so that is checked first. A failed ASSERT
        // leaves this helper but not the calling test.
        ASSERT_TRUE(found->isEnabled()) << name.toStdString();
        found->trigger();
        // Commands may start coroutines that ask a prompt or write to the store; they are finished
        // when this helper returns.
        runUntilIdle();
    }

    QString lastMessage() const
    {
        return messages->isEmpty() ? QString() : messages->last().at(0).value<ScreenMessage>().text;
    }

    QList<PlayDesignerRoute::Destination> destinations() const
    {
        QList<PlayDesignerRoute::Destination> list;
        // One entry for each route since the last open(), in order, so comparing the whole list
        // also catches a second navigation.
        for (const QList<QVariant>& signal : *routes) {
            list.append(signal.at(0).value<PlayDesignerRoute>().destination);
        }
        return list;
    }

    // The library and the stored keys as text, so that a difference reads in a failure message.
    std::string librarySnapshot() const
    {
        QByteArray text = encodeJsonList(library().items()) + "\n" + encodeJsonList(library().groups()) + "\n" +
                          encodeJsonList(library().trash()) + "\n" + encodeJsonList(library().tagOrder());
        // Only the names of the keys are added, not their values. Whether stored values stayed the
        // same must be checked by loading them again.
        for (auto it = preferences.contents().cbegin(); it != preferences.contents().cend(); ++it) {
            text += "\n" + it.key().toUtf8();
        }
        return text.toStdString();
    }

    // The order matters for the end of a test: members are destroyed from the last to the first,
    // so spies and controller go before the provider and settings they use, and the store, clock
    // and id source go last.
    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
    std::unique_ptr<SettingsProvider> settings;
    ScriptedDesignerPrompts prompts;
    std::unique_ptr<PlayDesignerController> controller;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> routes;
};

} // namespace

// ---- Opening and the commands' state ----

TEST_F(PlayDesignerControllerTest, OpeningKeepsTheOpenPlayOrStartsOneOfTheDesignersKind)
{
    // storePlay leaves Alpha open in the editor, and opening the designer must keep it.
    const QString alpha = storePlay(u"Alpha"_s);
    open();
    EXPECT_EQ(controller->currentPlay()->id, alpha);

    // Discarding and resetting leave the editor without a play, so the designer has to start one
    // itself. The settings are gone too and the controller gets a null pointer; the tackle play
    // then has the high school field.
    provider->editor().discardChanges();
    provider->editor().reset();
    settings.reset();
    open(PlayDesignerOptions{.mode = AppMode::tackle});
    ASSERT_TRUE(controller->currentPlay().has_value());
    EXPECT_TRUE(controller->currentPlay()->isTackle);
    EXPECT_EQ(controller->currentPlay()->fieldLevel, FieldLevel::highSchool);
}

TEST_F(PlayDesignerControllerTest, CommandsShowWhatTheOpenPlayAllows)
{
    // One row for each kind of play. Save is hidden only in game mode and clearing routes is
    // offered only there. A formation keeps the defense command but has neither field settings nor
    // a formation menu, and a defense has none of the three.
    const struct {
        const char* name;
        PlayDesignerOptions options;
        std::function<void(PlayDesignerControllerTest&)> openPlay;
        bool save;
        bool clear;
        bool newPlay;
        bool defense;
        bool fieldSettings;
        bool formationMenu;
    } cases[] = {
        {"a play", {}, [](PlayDesignerControllerTest& t) { t.provider->editor().createNewPlay(); }, true, false, true, true, true, true},
        {"game mode", {.gameMode = true},
         [](PlayDesignerControllerTest& t) {
             // Game mode needs a play to load, so one is created and handed back as the game's
             // play.
             t.provider->editor().createNewPlay();
             t.provider->loadPlayForGame(*t.provider->currentPlay());
         },
         false, true, false, true, true, true},
        {"a formation", {}, [](PlayDesignerControllerTest& t) { t.provider->editor().createNewFormation(); }, true, false, false, true, false,
         false},
        {"a defense", {}, [](PlayDesignerControllerTest& t) { t.provider->editor().createNewDefense(); }, true, false, false, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The play is opened before the controller, which keeps the open play and takes its
        // commands from it.
        c.openPlay(*this);
        open(c.options);
        EXPECT_EQ(command(u"save"_s)->isVisible(), c.save);
        EXPECT_EQ(command(u"clearRoutes"_s)->isVisible(), c.clear);
        EXPECT_EQ(command(u"newPlay"_s)->isVisible(), c.newPlay);
        EXPECT_EQ(command(u"defense"_s)->isVisible(), c.defense);
        EXPECT_EQ(command(u"fieldSettings"_s)->isVisible(), c.fieldSettings);
        EXPECT_EQ(command(u"formationMenu"_s)->isVisible(), c.formationMenu);
        EXPECT_TRUE(command(u"flip"_s)->isEnabled());
        // A hidden action is disabled too.
        EXPECT_EQ(command(u"save"_s)->isEnabled(), c.save);
    }

    // Delete Selected shows while one element is selected; Show name follows the play.
    provider->editor().createNewPlay();
    // These steps reuse the controller of the last case, whose commands follow the editor to the
    // new play. Adding a player does not select it, so Delete Selected stays hidden until
    // selectPlayer.
    provider->addPlayer({0.3, 0.3});
    EXPECT_FALSE(command(u"deleteSelection"_s)->isVisible());
    editor().selectPlayer(editor().currentPlay()->players.last().id);
    EXPECT_TRUE(command(u"deleteSelection"_s)->isVisible());
    trigger(u"deleteSelection"_s);
    EXPECT_FALSE(command(u"deleteSelection"_s)->isVisible());
    trigger(u"showName"_s);
    EXPECT_TRUE(controller->currentPlay()->showNameOnPlay);
    EXPECT_TRUE(command(u"showName"_s)->isChecked());
}

TEST_F(PlayDesignerControllerTest, UndoAndRedoAreEnabledWhileTheirStacksHoldSomething)
{
    open();
    QAction* undo = command(u"undo"_s);
    QAction* redo = command(u"redo"_s);
    // Ctrl+Shift+Z is a second undo here, not a redo: each letter keeps its meaning with and
    // without Shift.
    EXPECT_EQ(undo->shortcuts(), (QList<QKeySequence>{QKeySequence(u"Ctrl+Z"_s), QKeySequence(u"Ctrl+Shift+Z"_s)}));
    EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(u"Ctrl+Y"_s), QKeySequence(u"Ctrl+Shift+Y"_s)}));
    EXPECT_FALSE(commandRepeats(undo));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Copies taken before and after the edit. Comparing them as JSON covers every encoded field,
    // not just the number of players.
    const Play before = *controller->currentPlay();
    provider->addPlayer({0.2, 0.2});
    const Play after = *controller->currentPlay();
    EXPECT_TRUE(undo->isEnabled());
    trigger(u"undo"_s);
    EXPECT_EQ(encodeJson(*controller->currentPlay()), encodeJson(before));
    // There was a single edit, so one undo empties its stack and moves the step to redo.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    trigger(u"redo"_s);
    EXPECT_EQ(encodeJson(*controller->currentPlay()), encodeJson(after));
    EXPECT_FALSE(redo->isEnabled());
}

TEST_F(PlayDesignerControllerTest, ToolbarCommandsRunTheEditorAndShowItsChoices)
{
    open();
    QSignalSpy editing(controller.get(), &PlayDesignerController::editingChanged);
    trigger(u"tool_drawRoute"_s);
    EXPECT_EQ(editor().currentTool(), EditorTool::drawRoute);
    EXPECT_TRUE(command(u"tool_drawRoute"_s)->isChecked());
    EXPECT_FALSE(command(u"tool_select"_s)->isChecked());
    // At least one signal is asked for, because a tool change may announce itself more than once.
    EXPECT_GE(editing.count(), 1);
    // Pressing the chosen option again keeps it chosen.
    trigger(u"style_dashed"_s);
    trigger(u"style_dashed"_s);
    EXPECT_EQ(editor().selectedLineStyle(), LineStyle::dashed);
    EXPECT_TRUE(command(u"style_dashed"_s)->isChecked());
    // Each pair joins a command with the editor value it must set. The lambdas are wrapped in
    // std::function because their own types differ and a braced list needs one element type.
    for (const auto& [name, check] : {std::pair{u"mode_straight"_s, std::function<bool()>([this] {
                                          return editor().selectedDrawMode() == DrawMode::straight;
                                      })},
                                      std::pair{u"tip_block"_s, std::function<bool()>([this] {
                                          return editor().selectedLineTip() == LineTip::block;
                                      })},
                                      std::pair{u"shape_zone"_s, std::function<bool()>([this] {
                                          return editor().selectedShapeType() == ShapeType::zone;
                                      })}}) {
        trigger(name);
        EXPECT_TRUE(check()) << name.toStdString();
        EXPECT_TRUE(command(name)->isChecked()) << name.toStdString();
    }
    // A zone grows by one step.
    provider->addDefenseShape({0.5, 0.3});
    const QString zone = editor().currentPlay()->defenseShapes.last().id;
    editor().selectDefense(zone);
    trigger(u"zoneWidthPlus"_s);
    EXPECT_EQ(editor().currentPlay()->defenseShapes.last().zoneWidth, std::optional<double>(110.0));
    EXPECT_EQ(command(u"zoneWidthPlus"_s)->toolTip(), u"Increase width"_s);
}

// ---- The unsaved-changes question ----

TEST_F(PlayDesignerControllerTest, LeavingAsksOnlyWithUnsavedEditsAndFollowsTheAnswer)
{
    using Destination = PlayDesignerRoute::Destination;
    // storedWithEdit tells whether the added player reaches the library, and unsavedAfter whether
    // the editor still holds it as unsaved. Only "cancel" stays on the play, with the edit kept;
    // "save" and "discard" both leave nothing unsaved.
    const struct {
        const char* name;
        bool edited;
        UnsavedChangesAnswer answer;
        int questions;
        bool leaves;
        bool storedWithEdit;
        bool unsavedAfter;
    } cases[] = {
        {"no edits", false, UnsavedChangesAnswer::cancel, 0, true, false, false},
        {"save", true, UnsavedChangesAnswer::save, 1, true, true, false},
        {"discard", true, UnsavedChangesAnswer::discard, 1, true, false, false},
        {"cancel", true, UnsavedChangesAnswer::cancel, 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = storePlay(u"Alpha"_s);
        // Counted before the edit, so that the stored play can be expected to have exactly one
        // player more, or the same number.
        const qsizetype storedPlayers = storedPlay(id).players.size();
        prompts.unsavedQuestions = 0;
        prompts.unsavedAnswer = c.answer;
        open();
        if (c.edited) {
            provider->addPlayer({0.2, 0.2});
        }
        trigger(u"back"_s);
        EXPECT_EQ(prompts.unsavedQuestions, c.questions);
        EXPECT_EQ(destinations(), c.leaves ? QList<Destination>{Destination::back} : QList<Destination>{});
        EXPECT_EQ(storedPlay(id).players.size(), storedPlayers + (c.storedWithEdit ? 1 : 0));
        EXPECT_EQ(editor().hasUnsavedChanges(), c.unsavedAfter);
    }
}

TEST_F(PlayDesignerControllerTest, EveryWayOffThePlayAsksFirst)
{
    using Destination = PlayDesignerRoute::Destination;
    const QString alpha = storePlay(u"Alpha"_s);
    const QString bravo = storePlay(u"Bravo"_s);
    const qsizetype bravoPlayers = storedPlay(bravo).players.size();
    // Each row starts from Bravo with one unsaved player. leave tries a way off the play, and
    // check looks at what is open and what is stored afterwards.
    const struct {
        const char* name;
        std::function<void(PlayDesignerControllerTest&)> leave;
        UnsavedChangesAnswer answer;
        std::function<void(PlayDesignerControllerTest&)> check;
    } cases[] = {
        {"New Play, cancelled", [](PlayDesignerControllerTest& t) { t.trigger(u"newPlay"_s); }, UnsavedChangesAnswer::cancel,
         [&](PlayDesignerControllerTest& t) { EXPECT_EQ(t.controller->currentPlay()->id, bravo); }},
        {"New Play, discarded", [](PlayDesignerControllerTest& t) { t.trigger(u"newPlay"_s); }, UnsavedChangesAnswer::discard,
         [&](PlayDesignerControllerTest& t) {
             EXPECT_NE(t.controller->currentPlay()->id, bravo);
             EXPECT_EQ(t.storedPlay(bravo).players.size(), bravoPlayers);
         }},
        {"Settings, discarded", [](PlayDesignerControllerTest& t) { t.trigger(u"settings"_s); }, UnsavedChangesAnswer::discard,
         [](PlayDesignerControllerTest& t) {
             EXPECT_EQ(t.destinations(), QList<Destination>{Destination::account});
         }},
        {"another play of the list, saved",
         [&](PlayDesignerControllerTest& t) { EXPECT_TRUE(runTask(t.controller->openListedPlay(alpha))); },
         UnsavedChangesAnswer::save,
         [&](PlayDesignerControllerTest& t) {
             EXPECT_EQ(t.controller->currentPlay()->id, alpha);
             EXPECT_EQ(t.storedPlay(bravo).players.size(), bravoPlayers + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again from the library, so that an edit left by a cancelled case does not reach
        // the next one.
        provider->editor().loadPlay(storedPlay(bravo));
        open();
        provider->addPlayer({0.2, 0.2});
        prompts.unsavedQuestions = 0;
        prompts.unsavedAnswer = c.answer;
        c.leave(*this);
        // Exactly one question, also where leaving and opening another play are two steps of the
        // same command.
        EXPECT_EQ(prompts.unsavedQuestions, 1);
        c.check(*this);
        if (c.answer == UnsavedChangesAnswer::save) {
            // Back to one player for the next case.
            provider->editor().loadPlay(storedPlay(bravo));
            // The added player is the last one, so deleting it takes the stored Bravo back to
            // bravoPlayers. Without this, a later row would compare with a count that no longer
            // holds.
            provider->editor().selectPlayer(provider->currentPlay()->players.last().id);
            provider->deleteSelected();
            ASSERT_TRUE(runTask(provider->saveCurrentPlay()));
        }
    }

    // A never-stored play that is discarded on the way to Settings gives way to a fresh one.
    provider->editor().createNewPlay();
    open();
    const QString fresh = controller->currentPlay()->id;
    provider->addPlayer({0.2, 0.2});
    prompts.unsavedAnswer = UnsavedChangesAnswer::discard;
    trigger(u"settings"_s);
    ASSERT_TRUE(controller->currentPlay().has_value());
    // No stored version exists to go back to, so discarding cannot bring the same play back; a
    // different id shows that it was replaced.
    EXPECT_NE(controller->currentPlay()->id, fresh);
    EXPECT_EQ(destinations(), QList<Destination>{Destination::account});
}

TEST_F(PlayDesignerControllerTest, GameModeNeverAsks)
{
    const QString alpha = storePlay(u"Alpha"_s);
    // The play is loaded for the game before the designer opens in game mode, as the designer
    // keeps what is open.
    provider->loadPlayForGame(storedPlay(alpha));
    open(PlayDesignerOptions{.gameMode = true});
    // Two real edits, which outside game mode would bring up the question.
    trigger(u"clearRoutes"_s);
    provider->addPlayer({0.3, 0.3});
    trigger(u"back"_s);
    EXPECT_EQ(prompts.unsavedQuestions, 0);
    EXPECT_EQ(destinations(), QList<PlayDesignerRoute::Destination>{PlayDesignerRoute::Destination::back});
}

// Closing the window (Control+Q, its close button) asks like every other way off the play; the
// window closes at once only when nothing would be lost.
TEST_F(PlayDesignerControllerTest, ClosingTheWindowAsksOnlyWithUnsavedEdits)
{
    using Destination = PlayDesignerRoute::Destination;
    // closesAtOnce is the direct answer of requestWindowClose. closesAfterQuestion means that it
    // answered false first and a closeWindow route followed.
    const struct {
        const char* name;
        bool edited;
        bool gameMode;
        UnsavedChangesAnswer answer;
        int questions;
        bool closesAtOnce;
        bool closesAfterQuestion;
    } cases[] = {
        {"no edits", false, false, UnsavedChangesAnswer::cancel, 0, true, false},
        {"game mode", true, true, UnsavedChangesAnswer::cancel, 0, true, false},
        {"save", true, false, UnsavedChangesAnswer::save, 1, false, true},
        {"discard", true, false, UnsavedChangesAnswer::discard, 1, false, true},
        {"cancel", true, false, UnsavedChangesAnswer::cancel, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = storePlay(u"Alpha"_s);
        if (c.gameMode) {
            provider->loadPlayForGame(storedPlay(id));
        }
        open(PlayDesignerOptions{.gameMode = c.gameMode});
        if (c.edited) {
            provider->addPlayer({0.2, 0.2});
        }
        prompts.unsavedQuestions = 0;
        prompts.unsavedAnswer = c.answer;
        // The call cannot wait for the coach, so with unsaved edits it answers false and lets the
        // question run on its own. The outcome then arrives as a navigation, seen once the pending
        // work has run.
        EXPECT_EQ(controller->requestWindowClose(), c.closesAtOnce);
        runUntilIdle();
        EXPECT_EQ(prompts.unsavedQuestions, c.questions);
        EXPECT_EQ(destinations(), c.closesAfterQuestion ? QList<Destination>{Destination::closeWindow} : QList<Destination>{});
        if (c.closesAfterQuestion) {
            // Asked again, the window closes now.
            EXPECT_TRUE(controller->requestWindowClose());
            EXPECT_EQ(prompts.unsavedQuestions, 1);
        }
    }
}

// Undo and redo write a stored play through to the library; "Discard" takes the library back to
// the play as it was last saved, or as it was opened, and writes that.
TEST_F(PlayDesignerControllerTest, DiscardGoesBackToThePlayAsLastSavedAndWritesIt)
{
    // Plays are compared as text, and a missing play becomes "none", so that a failure shows both
    // sides.
    const auto jsonOf = [](const std::optional<Play>& play) { return play ? play->toJsonText().toStdString() : std::string("none"); };
    const struct {
        const char* name;
        // Edits the open play; answers the play it was last saved as (none: as it was opened).
        std::function<std::optional<Play>(PlayDesignerControllerTest&, const QString&)> edit;
    } cases[] = {
        {"add, add, undo",
         [](PlayDesignerControllerTest& t, const QString&) {
             // With n players when opened, the undo writes n + 1 to the library although nobody
             // saved. Discard has to take the library back to n.
             t.provider->addPlayer({0.2, 0.2});
             t.provider->addPlayer({0.3, 0.3});
             t.trigger(u"undo"_s);
             return std::optional<Play>();
         }},
        {"add, save, add, undo, undo",
         [](PlayDesignerControllerTest& t, const QString& id) {
             // The second undo goes back past the save: n players when opened, n + 1 saved, n + 2
             // after the next edit and n in the library after both undos. Discard must return to
             // the saved n + 1 and not to the opened play.
             t.provider->addPlayer({0.2, 0.2});
             EXPECT_TRUE(runTask(t.provider->saveCurrentPlay()));
             const std::optional<Play> saved = t.findStored(id);
             t.provider->addPlayer({0.3, 0.3});
             t.trigger(u"undo"_s);
             t.trigger(u"undo"_s);
             return saved;
         }},
        {"add, undo, redo",
         [](PlayDesignerControllerTest& t, const QString&) {
             // Redo writes through as well, so the library holds the added player until Discard
             // removes it.
             t.provider->addPlayer({0.2, 0.2});
             t.trigger(u"undo"_s);
             t.trigger(u"redo"_s);
             return std::optional<Play>();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = storePlay(u"Alpha"_s);
        const std::optional<Play> opened = findStored(id);
        provider->editor().loadPlay(*opened);
        open();
        const std::optional<Play> saved = c.edit(*this, id);
        const std::optional<Play> expected = saved ? saved : opened;
        // A guard for the test itself: if the library still matched the expected play, Discard
        // would have nothing to restore and the checks below would prove nothing.
        ASSERT_NE(jsonOf(findStored(id)), jsonOf(expected)) << "the edits wrote nothing through";
        prompts.unsavedAnswer = UnsavedChangesAnswer::discard;
        trigger(u"back"_s);
        runUntilIdle();
        EXPECT_EQ(destinations(), QList<PlayDesignerRoute::Destination>{PlayDesignerRoute::Destination::back});
        EXPECT_EQ(jsonOf(findStored(id)), jsonOf(expected));
        EXPECT_EQ(jsonOf(controller->currentPlay()), jsonOf(expected));
        EXPECT_FALSE(editor().hasUnsavedChanges());

        // What is written is the same play.
        PlayProvider reread(preferences, clock, uuids);
        ASSERT_TRUE(runTask(reread.setSignedInUser(u"coach"_s)));
        const QList<Play> written = reread.library(AppMode::flag).items();
        const auto found = std::find_if(written.cbegin(), written.cend(), [&](const Play& play) { return play.id == id; });
        ASSERT_NE(found, written.cend());
        EXPECT_EQ(jsonOf(*found), jsonOf(expected));
    }
}

TEST_F(PlayDesignerControllerTest, AFailedSaveBeforeLeavingStaysAndSaysWhy)
{
    open();
    provider->addPlayer({0.2, 0.2});
    prompts.unsavedAnswer = UnsavedChangesAnswer::save;
    // Writes fail from here on, after opening and editing have gone through. The failed save must
    // count as not leaving: no route, the edit still unsaved, and a message.
    preferences.setFailAllWrites(true);
    trigger(u"back"_s);
    EXPECT_TRUE(destinations().isEmpty());
    EXPECT_TRUE(editor().hasUnsavedChanges());
    EXPECT_TRUE(lastMessage().startsWith(u"Couldn't save: "_s)) << lastMessage().toStdString();
}

// ---- The save dialog ----

TEST_F(PlayDesignerControllerTest, TheSaveDialogsAnswers)
{
    // choose acts on the dialog before Save. Choosing the same folder twice takes the choice back,
    // so the second row is saved but not filed. The cancelled row toggles a tag that must reach
    // neither the open play nor the library.
    const struct {
        const char* name;
        std::function<void(SavePlayController&)> choose;
        bool pressSave;
        QStringList storedTags;
        bool filed;
    } cases[] = {
        {"a tag and a folder",
         [](SavePlayController& s) {
             s.toggleTag(0);
             s.chooseFolder(s.groups().first().id);
         },
         true, {u"Run"_s}, true},
        {"a new tag, the folder chosen twice",
         [](SavePlayController& s) {
             s.addTag(PlayTag{u"Blitz"_s, TagColor::purple});
             s.chooseFolder(s.groups().first().id);
             s.chooseFolder(s.groups().first().id);
         },
         true, {u"Blitz"_s}, false},
        {"cancelled", [](SavePlayController& s) { s.toggleTag(0); }, false, {}, false},
    };
    open();
    // The tag and the folder have to exist before the dialog opens: the rows take tag 0 and the
    // first group.
    ASSERT_TRUE(runTask(library().appendToTagOrder(PlayTag{u"Run"_s, TagColor::red})));
    ASSERT_TRUE(runTask(library().createGroup(u"Red Zone"_s)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trigger(u"newPlay"_s);
        provider->setPlayName(u"Slant"_s);
        const QString id = controller->currentPlay()->id;
        prompts.inSaveDialog = c.choose;
        prompts.pressSave = c.pressSave;
        // A cancelled dialog does not touch saved, so the result of the row before is cleared.
        prompts.saved.reset();
        prompts.unsavedAnswer = UnsavedChangesAnswer::discard;
        trigger(u"save"_s);
        EXPECT_EQ(prompts.saveDialogs.last(), u"Save Play | Play: Slant"_s);
        const std::optional<Play> stored = findStored(id);
        ASSERT_EQ(stored.has_value(), c.pressSave);
        if (stored) {
            QStringList tags;
            for (const PlayTag& tag : stored->tags) {
                tags.append(tag.name);
            }
            EXPECT_EQ(tags, c.storedTags);
            EXPECT_EQ(prompts.saved, std::optional<bool>(true));
            EXPECT_FALSE(editor().hasUnsavedChanges());
        } else {
            EXPECT_TRUE(controller->currentPlay()->tags.isEmpty()) << "nothing is applied before Save";
        }
        EXPECT_EQ(library().groups().first().playIds.contains(id), c.filed);
        // The dialog's controller goes once the dialog closed.
        runUntilIdle();
        // The dialog's controller is a child of the designer's. One left behind after each save
        // would pile up until the designer closes.
        EXPECT_TRUE(controller->findChildren<SavePlayController*>().isEmpty());
    }
    EXPECT_EQ(library().tagOrder().size(), 2) << "the new tag joined the tag order";
}

TEST_F(PlayDesignerControllerTest, AFailedSaveKeepsTheDialogOpenWithTheReason)
{
    open();
    ASSERT_TRUE(runTask(library().createGroup(u"Red Zone"_s)));
    prompts.inSaveDialog = [](SavePlayController& s) { s.chooseFolder(s.groups().first().id); };
    // Only the key of the plays fails here, which is enough to stop the filing in the folder that
    // was chosen.
    preferences.setFailWrites(u"plays_coach"_s, true);
    trigger(u"save"_s);
    // False, not empty: Save was pressed and ended without success.
    EXPECT_EQ(prompts.saved, std::optional<bool>(false));
    // The dialog shows it as "Couldn't save: " and the reason.
    EXPECT_EQ(prompts.saveError, std::optional<QString>(u"Simulated write failure of \"plays_coach\""_s));
    EXPECT_TRUE(editor().hasUnsavedChanges());
    EXPECT_TRUE(library().groups().first().playIds.isEmpty()) << "a play not written is not filed";
}

TEST_F(PlayDesignerControllerTest, TheSaveDialogsOwnWritesShowTheirFailures)
{
    open();
    // The folder is created by its own write, without pressing Save. Its failure therefore shows
    // as a message on the screen, where the play's own save reports through the dialog's error.
    prompts.pressSave = false;
    prompts.inSaveDialog = [](SavePlayController& s) { s.createFolder(u"Goal Line"_s); };
    preferences.setFailAllWrites(true);
    trigger(u"save"_s);
    runUntilIdle();
    EXPECT_TRUE(lastMessage().startsWith(u"Couldn't save: "_s)) << lastMessage().toStdString();
}

// ---- The list of plays ----

TEST_F(PlayDesignerControllerTest, ThePlayListFollowsTheFolderAndTheOpenPlayRowByRow)
{
    const QString alpha = storePlay(u"Alpha"_s);
    const QString bravo = storePlay(u"Bravo"_s);
    ASSERT_TRUE(runTask(provider->library(AppMode::flag).createGroup(u"Red Zone"_s)));
    const QString group = provider->library(AppMode::flag).groups().first().id;
    ASSERT_TRUE(runTask(provider->library(AppMode::flag).addToGroup(bravo, group)));
    provider->editor().loadPlay(storedPlay(bravo));
    // The folder holds only Bravo at first, so Alpha is stored but not listed.
    open(PlayDesignerOptions{.groupId = group});
    DesignerPlayListModel* list = controller->playList();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->at(0).id, bravo);
    EXPECT_TRUE(list->data(list->index(0), DesignerPlayListModel::CurrentRole).toBool());

    // A play joining the folder must arrive as one inserted row. A model reset would make a view
    // drop its scroll position and selection.
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(runTask(provider->library(AppMode::flag).addToGroup(alpha, group)));
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(runTask(controller->openListedPlay(alpha)));
    EXPECT_EQ(controller->currentPlay()->id, alpha);
    EXPECT_EQ(list->currentId(), std::optional<QString>(alpha));
    // Bravo's row loses the mark and Alpha's gains it, one signal each. Only the current role is
    // named, so nothing else in a tile needs to be drawn again.
    ASSERT_EQ(changed.count(), 2) << "the rows of the two plays only";
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{DesignerPlayListModel::CurrentRole});
    // The open play's own tile asks nothing and opens nothing.
    provider->addPlayer({0.2, 0.2});
    EXPECT_TRUE(runTask(controller->openListedPlay(alpha)));
    EXPECT_EQ(prompts.unsavedQuestions, 0);
}

TEST_F(PlayDesignerControllerTest, TheListsPlayMenuEditsDuplicatesAndDeletes)
{
    const QString alpha = storePlay(u"Alpha"_s);
    const QString bravo = storePlay(u"Bravo"_s);
    const QString charlie = storePlay(u"Charlie"_s);
    // Storing left Charlie open; with Alpha loaded, the menu on Bravo concerns a play that is not
    // open.
    provider->editor().loadPlay(storedPlay(alpha));
    open();

    prompts.menuChoice = u"duplicate"_s;
    controller->openListedPlayMenu(bravo, QPoint(40, 50));
    runUntilIdle();
    ASSERT_EQ(prompts.menus.size(), 1);
    // Refers into the recorded menus. The next menu appends to that list, so this reference is not
    // to be used after that.
    const CommandMenuPrompt& menu = prompts.menus.last();
    EXPECT_EQ(menu.kind, QString::fromLatin1(PlayDesignerPrompts::kPlayContextMenu));
    EXPECT_EQ(menu.at, std::optional<QPoint>(QPoint(40, 50)));
    QStringList ids;
    for (const QAction* each : menu.commands) {
        ids.append(commandMenuId(each));
    }
    EXPECT_EQ(ids, (QStringList{u"edit"_s, u"duplicate"_s, u"delete"_s}));
    EXPECT_TRUE(isDestructiveCommand(menu.commands.last()));
    // Three stored plays and the copy, which joins at the end of the list.
    EXPECT_EQ(library().plays().size(), 4);
    EXPECT_EQ(library().plays().last().name, u"Bravo (Copy)"_s);
    EXPECT_EQ(lastMessage(), u"Play duplicated"_s);
    EXPECT_EQ(messages->last().at(0).value<ScreenMessage>().durationMs, 4000);

    prompts.menuChoice = u"edit"_s;
    controller->openListedPlayMenu(charlie, QPoint(40, 50));
    runUntilIdle();
    EXPECT_EQ(controller->currentPlay()->id, charlie);

    // Deleting the open play opens the next one of the list, else the one before, else a new play.
    const struct {
        QString deleted;
        std::optional<QString> next;
    } deletions[] = {{charlie, library().plays().last().id}, {library().plays().last().id, bravo}};
    for (const auto& d : deletions) {
        provider->editor().loadPlay(storedPlay(d.deleted));
        prompts.menuChoice = u"delete"_s;
        controller->openListedPlayMenu(d.deleted, QPoint(1, 1));
        runUntilIdle();
        EXPECT_FALSE(findStored(d.deleted).has_value());
        EXPECT_EQ(controller->currentPlay()->id, *d.next);
    }
    // menuChoice is still "delete". Alpha goes while Bravo is open, then Bravo goes as the last
    // play and leaves no neighbour to open.
    for (const QString& id : {alpha, bravo}) {
        controller->openListedPlayMenu(id, QPoint(1, 1));
        runUntilIdle();
    }
    EXPECT_TRUE(library().plays().isEmpty());
    ASSERT_TRUE(controller->currentPlay().has_value());
    EXPECT_FALSE(findStored(controller->currentPlay()->id).has_value()) << "a new play";
    // All four deleted plays, the copy included, are in the trash.
    EXPECT_EQ(library().trash().size(), 4);
}

// The store writes each library change all or nothing: a failed save, duplicate or delete leaves
// the library and the store as they were.
TEST_F(PlayDesignerControllerTest, AFailedWriteChangesNothing)
{
    const QString alpha = storePlay(u"Alpha"_s);
    const QString bravo = storePlay(u"Bravo"_s);
    provider->editor().loadPlay(storedPlay(alpha));
    open();
    ASSERT_TRUE(runTask(library().createGroup(u"Red Zone"_s)));
    const auto fromMenu = [&](const QString& choice) {
        // choice is captured by value because the returned function runs after fromMenu has ended;
        // bravo belongs to the test body and outlives the table.
        return [&, choice](PlayDesignerControllerTest& t) -> QString {
            t.prompts.menuChoice = choice;
            t.controller->openListedPlayMenu(bravo, QPoint(1, 1));
            runUntilIdle();
            return t.lastMessage();
        };
    };
    // Each answers what the coach is told: the save dialog's line, or the screen's message.
    const struct {
        const char* name;
        std::function<QString(PlayDesignerControllerTest&)> write;
        QString failure;
    } cases[] = {
        {"save",
         [](PlayDesignerControllerTest& t) -> QString {
             t.provider->addPlayer({0.2, 0.2});
             t.prompts.inSaveDialog = [](SavePlayController& s) { s.chooseFolder(s.groups().first().id); };
             t.trigger(u"save"_s);
             // The dialog's error is the bare reason, so the prefix is added here to compare it
             // like the screen's messages.
             return u"Couldn't save: "_s + t.prompts.saveError.value_or(QString());
         },
         u"Couldn't save: "_s},
        {"duplicate", fromMenu(u"duplicate"_s), u"Couldn't duplicate: "_s},
        {"delete", fromMenu(u"delete"_s), u"Couldn't delete: "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the writes fail. The player added in the "save" case stays in the editor
        // only, so it may not show in the library afterwards.
        const std::string before = librarySnapshot();
        preferences.setFailAllWrites(true);
        const QString told = c.write(*this);
        preferences.setFailAllWrites(false);
        EXPECT_EQ(told, QString(c.failure + u"Simulated write failure of \"plays_coach\""_s));
        EXPECT_EQ(librarySnapshot(), before);
        // The snapshot covers memory and key names. Loading the store into a second provider also
        // shows that the stored plays still match the library.
        auto reloaded = std::make_unique<PlayProvider>(preferences, clock, uuids);
        ASSERT_TRUE(runTask(reloaded->setSignedInUser(u"coach"_s)));
        EXPECT_EQ(encodeJsonList(reloaded->library(AppMode::flag).items()), encodeJsonList(library().items()));
    }
}

// ---- Menus, sheets and dialogs ----

TEST_F(PlayDesignerControllerTest, TheFormationMenuOffersTheFormationsAndAsksBeforeErasingRoutes)
{
    const QString trips = storePlay(u"Trips"_s, PlayType::formation);
    // Storing the formation left it open, and a formation has no formation menu, so an ordinary
    // play is opened instead.
    provider->editor().createNewPlay();
    open();
    EXPECT_EQ(command(u"formationMenu"_s)->text(), u"Starting from: Blank"_s);
    provider->addPlayer({0.5, 0.6});
    // The drawing starts where the player was just placed and gives the play one route, which is
    // what makes the menu ask before replacing.
    provider->startDrawing({0.5, 0.6});
    provider->addDrawingPoint({0.5, 0.4});
    provider->endDrawing();
    ASSERT_EQ(controller->currentPlay()->routes.size(), 1);

    prompts.menuChoice = trips;
    prompts.confirmAnswer = false;
    trigger(u"formationMenu"_s);
    ASSERT_EQ(prompts.menus.size(), 1);
    EXPECT_EQ(prompts.menus.last().kind, QString::fromLatin1(PlayDesignerPrompts::kFormationMenu));
    EXPECT_EQ(prompts.menus.last().anchorId, u"formationMenu"_s);
    QStringList entries;
    for (const QAction* each : prompts.menus.last().commands) {
        entries.append(commandMenuId(each) + u":"_s + each->text());
    }
    EXPECT_EQ(entries, (QStringList{u"__blank__:Blank"_s, trips + u":Trips"_s}));
    EXPECT_EQ(prompts.confirmations, QStringList{u"Replace formation?"_s});
    EXPECT_EQ(controller->currentPlay()->routes.size(), 1) << "Cancel keeps the routes";

    prompts.confirmAnswer = true;
    trigger(u"formationMenu"_s);
    EXPECT_TRUE(controller->currentPlay()->routes.isEmpty());
    // The play remembers the formation by its id, and the command's text follows it by name.
    EXPECT_EQ(controller->currentPlay()->formationId, std::optional<QString>(trips));
    EXPECT_EQ(command(u"formationMenu"_s)->text(), u"Starting from: Trips"_s);
    // Without routes, Blank applies at once.
    prompts.menuChoice = u"__blank__"_s;
    trigger(u"formationMenu"_s);
    // Still the two questions from above, one refused and one accepted. Trips had left no routes,
    // so there was nothing to ask about, and Blank removed its players.
    EXPECT_EQ(prompts.confirmations.size(), 2);
    EXPECT_TRUE(controller->currentPlay()->players.isEmpty());
}

TEST_F(PlayDesignerControllerTest, TheDefenseSheetStampsAndClears)
{
    provider->editor().createNewDefense();
    provider->setPlayName(u"Cover 2"_s);
    const QString cover = provider->currentPlay()->id;
    // The defense is stored before the next play takes its place in the editor, because the sheet
    // offers defenses from the library.
    ASSERT_TRUE(runTask(provider->saveCurrentPlay()));
    provider->editor().createNewPlay();
    open();
    prompts.defenseChoice = DefenseStampChoice{.defenseId = cover};
    trigger(u"defense"_s);
    ASSERT_EQ(prompts.defensePrompts.size(), 1);
    EXPECT_EQ(prompts.defensePrompts.last().defenses.size(), 1);
    // The prompt is recorded before its answer is applied, so the first one reports no defenders.
    EXPECT_FALSE(prompts.defensePrompts.last().hasDefenders);
    EXPECT_EQ(controller->currentPlay()->stampedDefenseId, std::optional<QString>(cover));

    prompts.defenseChoice = DefenseStampChoice{.clear = true};
    trigger(u"defense"_s);
    // For the same reason the second prompt still names the stamped defense although its answer
    // clears it.
    EXPECT_EQ(prompts.defensePrompts.last().stampedId, std::optional<QString>(cover));
    EXPECT_TRUE(std::none_of(controller->currentPlay()->players.cbegin(), controller->currentPlay()->players.cend(),
                             [](const Player& player) { return player.isDefender; }));
}

TEST_F(PlayDesignerControllerTest, RenameKeepsTheNameAsTypedAndTheFieldSheetChangesThePlay)
{
    open(PlayDesignerOptions{.mode = AppMode::tackle});
    // Two blanks are kept as typed, neither trimmed nor refused.
    prompts.nameAnswer = u"  "_s;
    trigger(u"rename"_s);
    EXPECT_EQ(controller->currentPlay()->name, u"  "_s);
    // An empty answer means Cancel. The dialog was still offered the current name, blanks
    // included.
    prompts.nameAnswer.reset();
    trigger(u"rename"_s);
    EXPECT_EQ(prompts.offeredNames.last(), u"  "_s);
    EXPECT_EQ(controller->currentPlay()->name, u"  "_s) << "Cancel renames nothing";
    // A name made of blanks counts as a name, so no placeholder stands in for it.
    EXPECT_TRUE(controller->showsNamePlaceholder() == false);

    // The sheet returns no answer: its changes go straight to the play through the controller
    // while it is open.
    prompts.inFieldSettings = [this] {
        controller->setFieldLevel(FieldLevel::nfl);
        controller->setEndZoneEnabled(true);
    };
    trigger(u"fieldSettings"_s);
    EXPECT_EQ(prompts.fieldSettingsSheets, 1);
    EXPECT_EQ(controller->currentPlay()->fieldLevel, FieldLevel::nfl);
    EXPECT_TRUE(controller->currentPlay()->endZoneEnabled);
}

// ---- The tutorial ----

TEST_F(PlayDesignerControllerTest, TheTutorialRunsOverANewPlayAndItsEndIsStored)
{
    const QString alpha = storePlay(u"Alpha"_s);
    open(PlayDesignerOptions{.startTutorial = true});
    EXPECT_TRUE(controller->isTutorialShown());
    // Alpha is open when the designer starts, yet the tutorial gets a play of its own and does not
    // draw on the coach's.
    EXPECT_NE(controller->currentPlay()->id, alpha);
    QSignalSpy state(controller.get(), &PlayDesignerController::stateChanged);
    EXPECT_TRUE(runTask(controller->completeTutorial()));
    EXPECT_FALSE(controller->isTutorialShown());
    EXPECT_GE(state.count(), 1);
    // Checked twice: read back through the settings, and as a key in the store, so a value kept
    // only in memory would not pass.
    EXPECT_EQ(runTask(settings->tutorialCompleted()), std::optional<bool>(true));
    EXPECT_TRUE(preferences.contents().contains(u"tutorial_completed"_s));
}

TEST_F(PlayDesignerControllerTest, ATutorialEndThatCannotBeStoredSaysWhyAndStillEnds)
{
    open(PlayDesignerOptions{.startTutorial = true});
    preferences.setFailAllWrites(true);
    // The task answers true although the write failed: the tutorial ends on screen either way, and
    // the message alone tells that its end was not stored.
    EXPECT_TRUE(runTask(controller->completeTutorial()));
    EXPECT_FALSE(controller->isTutorialShown());
    EXPECT_TRUE(lastMessage().startsWith(u"Couldn't save: "_s)) << lastMessage().toStdString();
}
