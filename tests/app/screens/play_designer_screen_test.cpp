// The designer screen driven as a coach would: in a real, themed window over a playbook store (in
// memory, fake clock, sequential identifiers), with its providers found through a registry.

#include <app/controllers/designer/editor_toolbar_model.h>
#include <app/models/json_codec.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/render/play_render_style.h>
#include <app/render/thumbnail_painter.h>
#include <app/screens/play_designer_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/canvas/play_canvas.h>
#include <app/widgets/canvas/play_canvas_surface.h>
#include <app/widgets/designer/designer_play_list.h>
#include <app/widgets/designer/designer_text_button.h>
#include <app/widgets/designer/note_field.h>
#include <app/widgets/designer/play_notes_drawer.h>
#include <app/widgets/designer/tutorial_overlay.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/support/scroll_view_support.h>
#include <tests/app/widgets/designer/designer_test_fixture.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Puts the base fixture's play store and a settings provider over the same preferences into a
// registry attached to the window, where a pushed designer looks them up. Tests then act either
// through the screen's named controls or straight on the provider, and read the result from the
// provider's current play.
class DesignerScreenTest : public designer_test::WindowFixture {
protected:
    // The default size sits on the edge of the portrait layout: one pixel wider, 901 by 1000, is
    // already wide. Tests that need the sidebar or the play list resize to 1200 by 800.
    explicit DesignerScreenTest(Brightness brightness = Brightness::light, QSize size = {900, 1000})
        : WindowFixture(brightness, size), settings(preferences, nullptr)
    {
        registry.attachTo(window.window());
        registry.provide<PlayProvider>(&provider);
        registry.provide<SettingsProvider>(&settings);
    }

    // Sets the navigator's geometry by hand after the window's and handles the pending events, so
    // that the layout for the new size is in place when the call returns. It works before a
    // designer is opened as well as with one on screen.
    void resizeTo(QSize size)
    {
        window.window()->resize(size);
        window.navigator()->setGeometry(window.window()->rect());
        QApplication::processEvents();
    }

    // Pushes a new designer and returns once the event loop is idle, so a test can ask for its
    // layout and controls at once. A second call points `designer` at the newer screen, and the
    // helpers below then speak of that one alone.
    PlayDesignerScreen* openDesigner(bool startTutorial = false, bool gameMode = false,
                                     std::optional<QString> groupId = std::nullopt, AppMode mode = AppMode::flag)
    {
        auto* screen = new PlayDesignerScreen(startTutorial, gameMode, std::move(groupId), mode);
        designer = screen;
        // Kept in a member and not waited for: the test has to go on while the screen is open.
        pushed = window.navigator()->push(screen);
        testing_support::runUntilIdle();
        return screen;
    }

    // Stores the play in the flag playbook as the designer's save would.
    void store(const Play& play)
    {
        // Saving works on the current play, so the play is loaded first and stays the open one
        // afterwards. After storing Alpha and then Bravo, Bravo is open; a test that wants Alpha
        // loads it again before it opens the designer.
        provider.editor().loadPlay(play);
        ASSERT_TRUE(testing_support::runTask(provider.saveCurrentPlay()));
    }

    // The play has exactly one player, named after the play: id "a" gives player "a-p". Tests rely
    // on this when they expect a player count of 1 after edits were thrown away, or hang a route
    // on "a-p".
    static Play namedPlay(const QString& id, const QString& name, PlayType type = PlayType::play)
    {
        Play play = canvas_test::play(type);
        play.id = id;
        play.name = name;
        play.players = {canvas_test::player(id + u"-p"_s, {0.5, 0.6})};
        return play;
    }

    // A key press as the window system delivers it, to whatever has the focus.
    static void sendKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
    {
        // The event is built by hand so that it can carry the auto-repeat flag. It goes to the
        // focused widget, and Qt passes it on to the parents if that widget ignores it, so the
        // caller has to put the focus in the right place first.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
    }

    // Searches the whole stack of routes, so a designer covered by another page still counts as
    // shown. The null check comes first because `designer` empties itself when the screen is
    // destroyed.
    bool designerShown() const
    {
        const QList<Navigator::Route> routes = window.navigator()->routes();
        return designer != nullptr && std::any_of(routes.cbegin(), routes.cend(), [this](const Navigator::Route& route) {
                   return route.widget == designer;
               });
    }

    // Null stands for a missing control and for a destroyed designer alike, so a check that a
    // control is absent means something only while the designer is open.
    template <typename T>
    T* control(const QString& name) const
    {
        return designer ? designer->control<T>(name) : nullptr;
    }

    // Declared before the registry, which holds its address, so that the registry is destroyed
    // first.
    SettingsProvider settings;
    ProviderRegistry registry;
    // Turns null when the screen is destroyed, which lets a test wait for the end of the screen
    // and keeps the helpers from touching it afterwards.
    QPointer<PlayDesignerScreen> designer;
    std::optional<QCoro::Task<QVariant>> pushed;
};

// ---- Layouts ----

struct LayoutCase {
    QSize size;
    DesignerRules::Layout layout;
    // The object name of the widget that the layout is expected to build inside the designer.
    const char* bodyName;
};

class DesignerLayoutTest : public DesignerScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DesignerLayoutTest, WindowSizeChoosesTheLayout)
{
    // The size is set before the screen opens, so this checks the layout chosen at opening.
    // Changing it on an open screen is the next test's matter.
    resizeTo(GetParam().size);
    openDesigner();
    EXPECT_EQ(designer->layoutKind(), GetParam().layout);
    EXPECT_NE(designer->findChild<QWidget*>(QString::fromLatin1(GetParam().bodyName)), nullptr);
    // The rule is asked directly as well. If this fails too, the rule is at fault; if only the
    // checks above fail, it is the way the screen applies it.
    EXPECT_EQ(DesignerRules::layoutFor(GetParam().size), GetParam().layout);
}

// The first two sizes stand on both sides of the width limit at the same height. The third keeps
// the width of 900 and lowers the height to 600, which gives landscape, and the square window
// shows that equal sides count as portrait.
INSTANTIATE_TEST_SUITE_P(Sizes, DesignerLayoutTest,
                         ::testing::Values(LayoutCase{{900, 1000}, DesignerRules::Layout::portrait, "portraitLayout"},
                                           LayoutCase{{901, 1000}, DesignerRules::Layout::wide, "wideLayout"},
                                           LayoutCase{{900, 600}, DesignerRules::Layout::landscape, "landscapeLayout"},
                                           LayoutCase{{700, 700}, DesignerRules::Layout::portrait, "portraitLayout"}));

// Goes from portrait to wide to landscape on one open screen. The controls may be built anew for
// each layout, but the play's id has to stay the same: a resize must not load or start another
// play.
TEST_F(DesignerScreenTest, ResizingSwitchesTheLayoutAndKeepsThePlay)
{
    openDesigner();
    const QString id = provider.currentPlay()->id;
    resizeTo({1200, 800});
    EXPECT_EQ(designer->layoutKind(), DesignerRules::Layout::wide);
    EXPECT_NE(designer->playList(), nullptr);
    resizeTo({800, 500});
    EXPECT_EQ(designer->layoutKind(), DesignerRules::Layout::landscape);
    EXPECT_EQ(provider.currentPlay()->id, id);
}

TEST_F(DesignerScreenTest, TacklePlayInLandscapeAlwaysShowsItsNameAndHasNoSidebarWhenWide)
{
    resizeTo({900, 600});
    openDesigner(false, false, std::nullopt, AppMode::tackle);
    ASSERT_TRUE(provider.currentPlay()->isTackle);
    EXPECT_FALSE(provider.currentPlay()->showNameOnPlay);
    // The play itself says that its name is hidden, and landscape offers no switch to change that
    // for a tackle play, so the canvas is told to show the name regardless.
    EXPECT_TRUE(designer->canvas()->forceShowName());
    EXPECT_EQ(control<QWidget>(u"showNameSwitch"_s), nullptr);

    resizeTo({1200, 800});
    // The override belongs to the landscape layout and has to be taken back when the same screen
    // turns wide. A tackle play gets no sidebar there and reaches its field settings through a
    // button.
    EXPECT_FALSE(designer->canvas()->forceShowName());
    EXPECT_EQ(designer->sidebar(), nullptr);
    EXPECT_NE(control<QWidget>(u"fieldSettingsButton"_s), nullptr);
}

TEST_F(DesignerScreenTest, FlagPlayInWideLayoutHasTheSidebar)
{
    resizeTo({1200, 800});
    openDesigner();
    ASSERT_NE(designer->sidebar(), nullptr);
    for (const QString& entry : {u"menu_BACK"_s, u"menu_SAVE"_s, u"menu_NEW PLAY"_s, u"menu_DEFENSE"_s, u"menu_SETTINGS"_s}) {
        EXPECT_NE(control<QWidget>(entry), nullptr) << entry.toStdString();
    }
    EXPECT_EQ(control<QWidget>(u"deleteSelectionButton"_s), nullptr);
}

TEST_F(DesignerScreenTest, OpeningKeepsALoadedPlayAndStartsOneWhenNoneIsLoaded)
{
    canvas_test::StoreFixture::open(namedPlay(u"a"_s, u"Alpha"_s));
    openDesigner();
    EXPECT_EQ(provider.currentPlay()->id, u"a"_s);
    EXPECT_EQ(control<DesignerTextButton>(u"playName"_s)->text(), u"Alpha"_s);
}

// ---- Keyboard ----

TEST_F(DesignerScreenTest, HoldingControlZUndoesOnce)
{
    openDesigner();
    provider.addPlayer({0.2, 0.2});
    provider.addPlayer({0.3, 0.3});
    // Counted after both additions, so the checks below read as steps back from here. With n
    // players now, the held key leaves n - 1, Control+Shift+Z n - 2, Meta+Y still n - 2, and
    // Control+Y brings back n - 1.
    const qsizetype players = provider.currentPlay()->players.size();
    // The keys go to whatever has the focus, and a focused text field could take Control+Z for
    // itself.
    designer->setFocus();
    sendKey(Qt::Key_Z, Qt::ControlModifier, false);
    // Two repeats as a held key sends them. If they were not ignored, both additions would be gone
    // already.
    sendKey(Qt::Key_Z, Qt::ControlModifier, true);
    sendKey(Qt::Key_Z, Qt::ControlModifier, true);
    EXPECT_EQ(provider.currentPlay()->players.size(), players - 1);
    // Control, Shift and Z is undo too; Command (Meta) is no modifier here.
    sendKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false);
    EXPECT_EQ(provider.currentPlay()->players.size(), players - 2);
    sendKey(Qt::Key_Y, Qt::MetaModifier, false);
    EXPECT_EQ(provider.currentPlay()->players.size(), players - 2);
    sendKey(Qt::Key_Y, Qt::ControlModifier, false);
    EXPECT_EQ(provider.currentPlay()->players.size(), players - 1);
}

TEST_F(DesignerScreenTest, ControlZWithAnEmptyStackDoesNothing)
{
    openDesigner();
    const Play before = *provider.currentPlay();
    designer->setFocus();
    sendKey(Qt::Key_Z, Qt::ControlModifier, false);
    // Comparing the encoded plays covers whatever the encoding holds, not just the player count.
    // The unsaved flag is checked apart, since an undo that changes nothing must not mark the play
    // as edited either.
    EXPECT_EQ(encodeJson(*provider.currentPlay()), encodeJson(before));
    EXPECT_FALSE(provider.hasUnsavedChanges());
}

TEST_F(DesignerScreenTest, ControlZInTheNotesChangesNoElement)
{
    openDesigner();
    // Gives the designer's own undo a step it could take. Without it the last check would hold
    // even if the key press reached the designer.
    provider.addPlayer({0.2, 0.2});
    const qsizetype players = provider.currentPlay()->players.size();
    designer->notesDrawer()->setExpanded(true);
    NoteField* field = designer->notesDrawer()->field(PlayNotesDrawer::Field::generalNotes);
    testing_support::runUntilIdle();
    // A QPlainTextEdit takes its mouse events on the viewport, while the focus goes to the edit
    // itself, as the next check confirms.
    QTest::mouseClick(field->textEdit()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(QApplication::focusWidget(), field->textEdit());
    QTest::keyClicks(QApplication::focusWidget(), u"abc"_s);
    sendKey(Qt::Key_Z, Qt::ControlModifier, false);
    EXPECT_EQ(provider.currentPlay()->players.size(), players);
}

// Control+Z in a notes field takes back the last word typed, Control+Y (or Control+Shift+Z) puts
// it back, in the field and in the play; the designer's own undo, which has a step too, is left
// alone.
TEST_F(DesignerScreenTest, ControlZAndControlYInANotesFieldGoWordByWord)
{
    const struct {
        PlayNotesDrawer::Field field;
        // A pointer to the member of PlayNotes that the field edits, so one loop can compare the
        // text on screen with the matching note in the play.
        QString PlayNotes::*note;
        const char* name;
    } cases[] = {
        {PlayNotesDrawer::Field::formation, &PlayNotes::formation, "one line"},
        {PlayNotesDrawer::Field::generalNotes, &PlayNotes::generalNotes, "three lines"},
    };
    openDesigner();
    provider.addPlayer({0.2, 0.2});
    const qsizetype players = provider.currentPlay()->players.size();
    designer->notesDrawer()->setExpanded(true);
    testing_support::runUntilIdle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteField* field = designer->notesDrawer()->field(c.field);
        // The one-line note is a line edit that can be clicked directly, the longer one a text
        // edit that is clicked on its viewport. The field reports a null line edit for the second
        // kind.
        QWidget* clicked = field->lineEdit() != nullptr ? static_cast<QWidget*>(field->lineEdit()) : field->textEdit()->viewport();
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
        QWidget* editor = QApplication::focusWidget();
        ASSERT_EQ(editor, field->editor());
        QTest::keyClicks(editor, u"Run fast"_s);
        // Run after each key, so that the field, the stored note and the untouched player count
        // are compared together. A step that updated the field but not the play would show at
        // once.
        const auto shows = [&](const QString& text) {
            EXPECT_EQ(field->text(), text);
            // The member access binds tighter than `.*`, so this reads as the play's notes, then
            // the member that `c.note` points to.
            EXPECT_EQ((*provider.currentPlay()).notes.*c.note, text);
            EXPECT_EQ(provider.currentPlay()->players.size(), players);
        };
        shows(u"Run fast"_s);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        shows(u"Run "_s);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        shows(QString());
        // One undo more than there are words. It must leave the empty text alone and must not fall
        // through to the designer, which would remove the added player.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        shows(QString());
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
        shows(u"Run "_s);
        // In a notes field Control+Shift+Z is redo, whereas with the focus on the designer it
        // undoes.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        shows(u"Run fast"_s);
        // The cursor stands behind the restored word: "Run fast" has 8 characters.
        EXPECT_EQ(field->cursorPosition(), 8);
    }
}

// ---- Unsaved-changes guard ----

TEST_F(DesignerScreenTest, BackWithoutChangesLeavesAtOnce)
{
    openDesigner();
    click(control<QWidget>(u"backButton"_s));
    // Waits because the route may leave the stack only after the click has returned.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !designerShown(); }));
}

TEST_F(DesignerScreenTest, DismissingTheQuestionStays)
{
    openDesigner();
    provider.addPlayer({0.2, 0.2});
    click(control<QWidget>(u"backButton"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), u"Unsaved Changes"_s);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForOverlayGone<AppDialog>());
    // Whatever the answer sets off has to run before the check. Looking right after the dialog has
    // gone could find a designer that is only about to leave.
    testing_support::runUntilIdle();
    EXPECT_TRUE(designerShown());
    EXPECT_TRUE(provider.hasUnsavedChanges());
}

TEST_F(DesignerScreenTest, DiscardLeavesAndThePlayReopensAsStored)
{
    const Play stored = namedPlay(u"a"_s, u"Alpha"_s);
    store(stored);
    openDesigner();
    provider.addPlayer({0.2, 0.2});
    provider.setPlayName(u"Changed"_s);
    click(control<QWidget>(u"backButton"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog has three answers: the cancel button stays, the main action saves, and this extra
    // action discards.
    click(dialog->findChild<QWidget*>(u"dialogExtraAction"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !designerShown(); }));

    openDesigner();
    EXPECT_EQ(provider.currentPlay()->name, u"Alpha"_s);
    // The stored play has the one player from namedPlay, so a second one here would be the
    // discarded edit coming back.
    EXPECT_EQ(provider.currentPlay()->players.size(), 1);
    EXPECT_FALSE(provider.hasUnsavedChanges());
}

TEST_F(DesignerScreenTest, DiscardDropsANewPlayThatWasNeverStored)
{
    openDesigner();
    const QString fresh = provider.currentPlay()->id;
    provider.addPlayer({0.2, 0.2});
    click(control<QWidget>(u"backButton"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>(u"dialogExtraAction"_s));
    testing_support::runUntilIdle();
    // A play that was never stored has no saved state to return to, so discarding leaves no
    // current play at all. Code that reads the current play has to allow for this between the
    // answer and the next opening.
    EXPECT_FALSE(provider.currentPlay().has_value());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !designerShown(); }));
    openDesigner();
    // The next opening starts a play with an id of its own and does not revive the dropped one.
    EXPECT_NE(provider.currentPlay()->id, fresh);
}

TEST_F(DesignerScreenTest, AFailingSaveKeepsTheScreen)
{
    openDesigner();
    provider.addPlayer({0.2, 0.2});
    // Set after opening and editing, so that the save asked for by the dialog is the write that
    // fails.
    preferences.inner().setFailAllWrites(true);
    click(control<QWidget>(u"backButton"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    // The main action saves. As the write fails, the designer must stay open with the edits still
    // marked as unsaved, or the coach would lose them.
    click(dialog->actionButton());
    ASSERT_TRUE(waitForOverlayGone<AppDialog>());
    testing_support::runUntilIdle();
    EXPECT_TRUE(designerShown());
    EXPECT_TRUE(provider.hasUnsavedChanges());
}

TEST_F(DesignerScreenTest, GameModeNeverAsks)
{
    const Play stored = namedPlay(u"a"_s, u"Alpha"_s);
    store(stored);
    // Loaded after the store call, which had opened the same play for editing. From here on it is
    // the game's copy that gets changed.
    provider.loadPlayForGame(stored);
    openDesigner(false, true);
    EXPECT_EQ(control<QWidget>(u"saveButton"_s), nullptr);
    // Clears the routes and adds a player, so there is something the guard could ask about. The
    // wait at the end succeeds without an answer to a dialog, which is the point of the test.
    click(control<QWidget>(u"clearRoutesButton"_s));
    provider.addPlayer({0.3, 0.3});
    click(control<QWidget>(u"backButton"_s));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !designerShown(); }));
}

// ---- Formation menu ----

TEST_F(DesignerScreenTest, ReplacingAFormationIsTwoUndoSteps)
{
    Play formation = namedPlay(u"f"_s, u"Trips"_s, PlayType::formation);
    formation.players = {canvas_test::player(u"fp1"_s, {0.1, 0.5}), canvas_test::player(u"fp2"_s, {0.9, 0.5})};
    store(formation);
    Play play = namedPlay(u"a"_s, u"Alpha"_s);
    // The route hangs on "a-p", the player that namedPlay created. It is there so that the
    // replacement has to ask first and so that its removal can be seen as an undo step.
    play.routes = {canvas_test::route(u"r"_s, {{0.5, 0.6}, {0.5, 0.3}}, u"a-p"_s)};
    // Stored after the formation, which makes this play the open one.
    store(play);
    openDesigner();
    EXPECT_EQ(control<DesignerTextButton>(u"formationMenu"_s)->text(), u"Starting from: Blank"_s);

    click(control<QWidget>(u"formationMenu"_s));
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    // Blank comes first and the stored formation second, so index 1 is Trips here and index 0 is
    // Blank in the next test.
    ASSERT_EQ(menu->items().size(), 2);
    EXPECT_EQ(menu->items().at(1).text, u"Trips"_s);
    menu->choose(1);
    auto* question = waitForOverlay<AppDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->accessibleName(), u"Replace formation?"_s);
    click(question->actionButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->players.size() == 2; }));
    EXPECT_TRUE(provider.currentPlay()->routes.isEmpty());
    testing_support::runUntilIdle();
    EXPECT_EQ(control<DesignerTextButton>(u"formationMenu"_s)->text(), u"Starting from: Trips"_s);

    // Taking the replacement back shows the order of its steps. The first undo restores the single
    // player with the routes still gone, the second brings the route back, so the routes were
    // cleared before the players were exchanged.
    provider.undo();
    EXPECT_EQ(provider.currentPlay()->players.size(), 1);
    EXPECT_TRUE(provider.currentPlay()->routes.isEmpty());
    provider.undo();
    EXPECT_EQ(provider.currentPlay()->routes.size(), 1);
}

TEST_F(DesignerScreenTest, BlankWithoutRoutesClearsPlayersAndLabelsAtOnce)
{
    Play play = namedPlay(u"a"_s, u"Alpha"_s);
    play.textLabels = {canvas_test::label(u"t"_s, {0.2, 0.2})};
    store(play);
    openDesigner();
    click(control<QWidget>(u"formationMenu"_s));
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    // Index 0 is Blank. With no routes to lose, the players and the label go without a question,
    // and the last check makes sure that no dialog was opened on the way.
    menu->choose(0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->players.isEmpty(); }));
    EXPECT_TRUE(provider.currentPlay()->textLabels.isEmpty());
    EXPECT_EQ(window.navigator()->findChild<AppDialog*>(), nullptr);
}

// ---- Rename ----

TEST_F(DesignerScreenTest, RenameStoresTheNameAsTypedAndEmptyShowsThePlaceholder)
{
    resizeTo({1200, 800});
    openDesigner();
    click(control<QWidget>(u"playName"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    field->del();
    click(dialog->actionButton());
    // The empty name is kept as it is. The placeholder checked below is only what the button shows
    // for it and must not end up in the play.
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->name.isEmpty(); }));
    testing_support::runUntilIdle();
    EXPECT_EQ(control<DesignerTextButton>(u"playName"_s)->text(), u"NAME HERE (OPTIONAL)"_s);
    EXPECT_TRUE(provider.hasUnsavedChanges());
}

// The play's name opens selected, so that what the coach types replaces it.
TEST_F(DesignerScreenTest, RenameOpensWithTheNameSelected)
{
    resizeTo({1200, 800});
    openDesigner();
    provider.setPlayName(u"Slant"_s);
    testing_support::runUntilIdle();
    click(control<QWidget>(u"playName"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The selection is read only once the field has the focus, because opening the dialog and
    // focusing its field may take further turns of the event loop.
    ASSERT_TRUE(testing_support::waitUntil([field] { return field->hasFocus(); }));
    EXPECT_EQ(field->selectedText(), u"Slant"_s);
    QTest::keyClicks(field, u"Post"_s);
    // Return has to accept the dialog just as its main button does.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->name == u"Post"_s; }));
}

// ---- Sidebar list ----

TEST_F(DesignerScreenTest, ListFollowsTheFolderAndOpensAnotherPlayAfterTheGuard)
{
    store(namedPlay(u"a"_s, u"Alpha"_s));
    store(namedPlay(u"b"_s, u"Bravo"_s));
    store(namedPlay(u"c"_s, u"Charlie"_s));
    ASSERT_TRUE(testing_support::runTask(provider.library(AppMode::flag).createGroup(u"Red zone"_s)));
    const QString group = provider.library(AppMode::flag).groups().first().id;
    // Charlie is put into the folder before Alpha, yet the list is expected to show Alpha first.
    // So the list does not follow the order in which plays were added to the folder.
    ASSERT_TRUE(testing_support::runTask(provider.library(AppMode::flag).addToGroup(u"c"_s, group)));
    ASSERT_TRUE(testing_support::runTask(provider.library(AppMode::flag).addToGroup(u"a"_s, group)));
    // Storing left Charlie open, so Alpha is loaded again to be the open play at tile 0.
    provider.editor().loadPlay(provider.library(AppMode::flag).plays().first());
    resizeTo({1200, 800});
    openDesigner(false, false, group);
    DesignerPlayList* list = designer->playList();
    ASSERT_NE(list, nullptr);
    // Bravo is not in the folder, so two of the three stored plays remain.
    ASSERT_EQ(list->plays().size(), 2);
    EXPECT_EQ(list->plays().at(0).id, u"a"_s);
    EXPECT_EQ(list->plays().at(1).id, u"c"_s);

    // The tile of the open play does nothing, even with changes.
    provider.addPlayer({0.2, 0.2});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->tileRect(0).center());
    testing_support::runUntilIdle();
    EXPECT_EQ(window.navigator()->findChild<AppDialog*>(), nullptr);

    // Tile 1 is Charlie. The player added above is still unsaved, so this click has to bring up
    // the question before the play changes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->tileRect(1).center());
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>(u"dialogExtraAction"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->id == u"c"_s; }));
    EXPECT_EQ(list->currentPlayId(), u"c"_s);
    // The discarded edits of Alpha are gone from storage and memory alike.
    EXPECT_EQ(provider.library(AppMode::flag).plays().first().players.size(), 1);
}

TEST_F(DesignerScreenTest, DeletingTheOpenPlayFromTheListOpensTheNextOne)
{
    store(namedPlay(u"a"_s, u"Alpha"_s));
    store(namedPlay(u"b"_s, u"Bravo"_s));
    // Storing left Bravo open. The test deletes the open play, so Alpha has to be made current
    // first.
    provider.editor().loadPlay(provider.library(AppMode::flag).plays().first());
    resizeTo({1200, 800});
    openDesigner();
    DesignerPlayList* list = designer->playList();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->tileRect(0).center());
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    // The entry at index 1 duplicates the play and the one at index 2 deletes it; the tests choose
    // them by position, so a new entry above them would shift both.
    ASSERT_EQ(menu->items().size(), 3);
    EXPECT_TRUE(menu->items().at(2).destructive);
    menu->choose(2);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.library(AppMode::flag).plays().size() == 1; }));
    // The open play has to move on with the deletion. If Alpha stayed current, the next save would
    // write it back into the playbook.
    EXPECT_EQ(provider.currentPlay()->id, u"b"_s);

    // Saving now stores Bravo; Alpha stays in the trash.
    ASSERT_TRUE(testing_support::runTask(provider.saveCurrentPlay()));
    ASSERT_EQ(provider.library(AppMode::flag).plays().size(), 1);
    EXPECT_EQ(provider.library(AppMode::flag).plays().first().id, u"b"_s);
}

TEST_F(DesignerScreenTest, DeletingTheOnlyOpenPlayStartsANewOne)
{
    store(namedPlay(u"a"_s, u"Alpha"_s));
    resizeTo({1200, 800});
    openDesigner();
    DesignerPlayList* list = designer->playList();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->tileRect(0).center());
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    menu->choose(2);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.library(AppMode::flag).plays().isEmpty(); }));
    // With no neighbour left to open, the designer must not be left without a play: it starts a
    // fresh one under another id.
    ASSERT_TRUE(provider.currentPlay().has_value());
    EXPECT_NE(provider.currentPlay()->id, u"a"_s);
}

// ---- Defense stamp ----

TEST_F(DesignerScreenTest, DefenseSheetShowsTheEmptyTextWithoutDefenses)
{
    resizeTo({1200, 800});
    openDesigner();
    click(control<QWidget>(u"menu_DEFENSE"_s));
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>(u"noDefensesText"_s), nullptr);
    // No defense is stamped on the play, so there is nothing the sheet could offer to clear.
    EXPECT_EQ(sheet->findChild<QWidget*>(u"clearDefense"_s), nullptr);
}

TEST_F(DesignerScreenTest, StampingADefenseMarksItsRow)
{
    // Stored without a name, so that its row has to fall back on the placeholder text. The id "d"
    // gives the row the object name "defense_d".
    Play defense = namedPlay(u"d"_s, QString(), PlayType::defense);
    Player defender = canvas_test::player(u"dp"_s, {0.5, 0.3});
    defense.players = {defender};
    store(defense);
    // Stored last, so that the designer opens this play and not the defense itself.
    store(namedPlay(u"a"_s, u"Alpha"_s));
    resizeTo({1200, 800});
    openDesigner();
    click(control<QWidget>(u"menu_DEFENSE"_s));
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    auto* row = sheet->findChild<AppButton*>(u"defense_d"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), u"Untitled Defense"_s);
    click(row);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.currentPlay()->stampedDefenseId == u"d"_s; }));

    // The sheet is opened again and looked up again, since the check mark and the clear entry are
    // expected in a sheet opened after the stamp was set.
    click(control<QWidget>(u"menu_DEFENSE"_s));
    sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>(u"clearDefense"_s), nullptr);
    EXPECT_NE(sheet->findChild<AppButton*>(u"defense_d"_s)->findChild<QWidget*>(u"stampedCheck"_s), nullptr);
}

// ---- Field settings ----

TEST_F(DesignerScreenTest, FieldSettingsSheetChangesTheTacklePlayAndStaysOpen)
{
    resizeTo({1200, 800});
    openDesigner(false, false, std::nullopt, AppMode::tackle);
    click(control<QWidget>(u"fieldSettingsButton"_s));
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    auto* levels = sheet->findChild<SegmentedControl*>(u"fieldLevelControl"_s);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->segmentLabel(levels->currentIndex()), u"HS"_s);
    // Segment 2 is the NFL level. The play is checked directly afterwards, so the change has to
    // reach it without a confirming step.
    levels->setCurrentIndex(2);
    EXPECT_EQ(provider.currentPlay()->fieldLevel, FieldLevel::nfl);
    testing_support::runUntilIdle();
    // Rebuilt from the play: the new level is shown, and the sheet is still open.
    levels = sheet->findChild<SegmentedControl*>(u"fieldLevelControl"_s);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->segmentLabel(levels->currentIndex()), u"NFL"_s);
    // A second change, made in the rebuilt sheet, shows that its new controls are still connected
    // to the play.
    click(sheet->findChild<QWidget*>(u"endZoneSwitch"_s));
    EXPECT_TRUE(provider.currentPlay()->endZoneEnabled);
    EXPECT_FALSE(sheet->isLeaving());
}

// ---- Duplicate ----

TEST_F(DesignerScreenTest, DuplicateFromTheListSaysSo)
{
    // Gives the window a place for short messages; the test reads the text and the duration from
    // it.
    auto* messages = new TransientMessageHost(window.window());
    store(namedPlay(u"a"_s, u"Alpha"_s));
    resizeTo({1200, 800});
    openDesigner();
    DesignerPlayList* list = designer->playList();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->tileRect(0).center());
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    menu->choose(1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return provider.library(AppMode::flag).plays().size() == 2; }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Play duplicated"_s);
    EXPECT_EQ(messages->currentDurationMs(), 4000);
    // The open sidebar list has to take in the copy by itself, as nothing here reopens the
    // designer.
    EXPECT_EQ(list->plays().size(), 2);
}

// ---- Tutorial ----

TEST_F(DesignerScreenTest, SkippingTheTutorialStoresItsCompletion)
{
    provider.editor().loadPlay(namedPlay(u"a"_s, u"Alpha"_s));
    openDesigner(true);
    // Alpha was loaded before the opening, yet the tutorial runs on another play, so that its
    // exercises do not change the coach's own.
    EXPECT_NE(provider.currentPlay()->id, u"a"_s);
    ASSERT_TRUE(designer->isTutorialShown());
    ASSERT_NE(designer->tutorialOverlay(), nullptr);
    click(designer->tutorialOverlay()->findChild<QWidget*>(u"tutorialSkip"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !designer->isTutorialShown(); }));
    // Both the overlay and its anchors are gone after the tutorial, so code that uses them has to
    // check for null.
    EXPECT_EQ(designer->tutorialOverlay(), nullptr);
    EXPECT_EQ(designer->tutorialKeys(), nullptr);
    // Read from the store beneath the one the providers use. A failed read and a missing key both
    // come out as nullopt here, and neither equals true.
    EXPECT_EQ(testing_support::runTask(preferences.inner().getBool(u"tutorial_completed"_s)).value_or(std::nullopt),
              std::optional<bool>(true));
    // The one value the playbook asks before it opens the tutorial.
    EXPECT_EQ(testing_support::runTask(settings.tutorialCompleted()), std::optional<bool>(true));
}

TEST_F(DesignerScreenTest, TutorialCompletionIsStoredEvenWhenTheScreenClosesFirst)
{
    openDesigner(true);
    // From here on writes are held back. This keeps the write of the completion pending for as
    // long as the test needs to get rid of the screen.
    preferences.close();
    click(designer->tutorialOverlay()->findChild<QWidget*>(u"tutorialSkip"_s));
    ASSERT_TRUE(testing_support::waitUntil([&] { return preferences.held() > 0; }));
    window.navigator()->removeRoute(designer);
    testing_support::runUntilIdle();
    // The order matters: the write is seen to be held, the screen is removed and destroyed, and
    // only then are the writes let through. A save that depended on the living screen would be
    // lost in between.
    ASSERT_TRUE(testing_support::waitUntil([&] { return designer.isNull(); }));
    preferences.open();
    testing_support::runUntilIdle();
    EXPECT_EQ(testing_support::runTask(preferences.inner().getBool(u"tutorial_completed"_s)).value_or(std::nullopt),
              std::optional<bool>(true));
}

TEST_F(DesignerScreenTest, TutorialAnchorsTheDesignersControls)
{
    openDesigner(true);
    TutorialKeys* keys = designer->tutorialKeys();
    ASSERT_NE(keys, nullptr);
    // The tutorial points at the very widgets the coach uses, so save and canvas are compared by
    // identity. For player and undo it is enough that some widget is registered.
    EXPECT_EQ(keys->view(TutorialKeys::Anchor::save), control<QWidget>(u"saveButton"_s));
    EXPECT_EQ(keys->view(TutorialKeys::Anchor::canvas), designer->canvas());
    EXPECT_NE(keys->view(TutorialKeys::Anchor::player), nullptr);
    EXPECT_NE(keys->view(TutorialKeys::Anchor::undo), nullptr);
}

// ---- The tutorial and the toolbar at desktop window sizes ----

// The window's size at first start (the host's MainHostWindow).
constexpr QSize kFirstStartWindow{1280, 800};

// Walks through the tutorial at the window size given as the parameter. Its helpers wait for a
// step, check where the card lies, and click controls through the overlay as a real pointer would.
class DesignerTutorialWalkTest : public DesignerScreenTest, public ::testing::WithParamInterface<QSize> {
protected:
    // GetParam is static in GoogleTest, so it can be read here, before the base classes are built.
    DesignerTutorialWalkTest() : DesignerScreenTest(Brightness::light, GetParam()) {}

    // Asked for anew on each use, as the overlay is null before the tutorial starts and after it
    // ends.
    TutorialOverlay* overlay() const { return designer->tutorialOverlay(); }

    // Waits until the step is shown with its controls measured, then checks that its card lies
    // wholly inside the window.
    void expectStep(int step)
    {
        // The step may change only after the action that leads to it has returned, and the null
        // check covers a tutorial that is not up yet or has ended.
        ASSERT_TRUE(testing_support::waitUntil([&] { return overlay() != nullptr && overlay()->currentStep() == step; }))
            << "step " << step << " never came";
        const TutorialOverlay::Step& shown = overlay()->steps().at(step);
        // A step without a target passes at once. Otherwise its target must have been measured,
        // and each further control that the step lets through must have a rectangle of its own.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            return !shown.target || (overlay()->targetRect() && overlay()->passRects().size() == shown.alsoThrough.size());
        })) << "step " << step << " found none of its controls";
        testing_support::runUntilIdle();
        const QWidget* card = overlay()->card();
        // The card's corner is mapped into window coordinates, because its own geometry is
        // relative to its parent.
        const QRect onWindow(card->mapTo(window.window(), QPoint()), card->size());
        EXPECT_TRUE(window.window()->rect().contains(onWindow))
            << "step " << step << ": the card lies at " << onWindow.x() << "," << onWindow.y() << " " << onWindow.width()
            << "x" << onWindow.height();
    }

    // Clicks the named control where it shows, as the window system delivers a click: to whatever
    // lies under the pointer there, the tutorial's overlay and card included.
    void clickThrough(const QString& name)
    {
        QWidget* target = control<QWidget>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QWidget* top = window.window();
        const QPoint at = target->mapTo(top, target->rect().center());
        // Finds the widget that a pointer would meet at the control's centre. If the card or the
        // scrim covers the control, that widget is neither the control nor one of its children,
        // and the message names it.
        const QWidget* hit = top->childAt(at);
        ASSERT_TRUE(hit == target || target->isAncestorOf(hit))
            << name.toStdString() << " lies under " << (hit != nullptr ? hit->objectName().toStdString() : "nothing");
        // The click goes to the native window and not to the widget, so that Qt does its own
        // search for the receiver. Sent to the widget, it would arrive even through a covering
        // overlay.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        testing_support::runUntilIdle();
    }

    void next() { click(overlay()->card()->findChild<QWidget*>(u"tutorialNext"_s)); }
};

// Carries out what each step asks for, partly with real clicks and partly on the provider. Steps
// that wait for an action move on by themselves once it is done; the others are left with the Next
// button.
TEST_P(DesignerTutorialWalkTest, EveryCardStaysInTheWindowAndEveryStepLetsItsControlsThrough)
{
    openDesigner(true);
    const QList<QRgb>& palette = EditorToolbarModel::palette(EditorToolbarModel::Variant::vertical);
    expectStep(0);
    next();
    expectStep(1);
    clickThrough(u"tool_addPlayer"_s);
    expectStep(2);
    provider.addPlayer({0.5, 0.6});
    expectStep(3);
    // A copy, so that the position and id stay at hand for drawing the route later, whatever
    // happens to the play meanwhile.
    const Player placed = provider.currentPlay()->players.last();
    provider.selectPlayer(placed.id);
    // Edit Label, and the colours the step offers besides.
    expectStep(4);
    // The number in a swatch's name is its index in the vertical palette. The placed player is
    // selected at this point, so the click recolours it.
    clickThrough(u"swatch_3"_s);
    EXPECT_EQ(provider.currentPlay()->players.last().color.rgba(), palette.at(3));
    next();
    expectStep(5);
    clickThrough(u"tool_drawRoute"_s);
    // The route's modes, styles, tips and colours, as the step asks.
    expectStep(6);
    clickThrough(u"mode_straight"_s);
    EXPECT_EQ(provider.selectedDrawMode(), DrawMode::straight);
    clickThrough(u"style_dashed"_s);
    EXPECT_EQ(provider.selectedLineStyle(), LineStyle::dashed);
    clickThrough(u"tip_block"_s);
    EXPECT_EQ(provider.selectedLineTip(), LineTip::block);
    clickThrough(u"swatch_5"_s);
    EXPECT_EQ(provider.selectedColor().rgba(), palette.at(5));
    // Freehand is chosen again because the straight mode was only tried out, and the route below
    // is drawn point by point.
    clickThrough(u"mode_freehand"_s);
    // Starts at the player and ends with its id, so the stroke belongs to the player. Finishing it
    // is what brings up step 7.
    provider.startDrawing(placed.position);
    provider.addDrawingPoint(placed.position + QPointF(0.0, -0.1));
    provider.addDrawingPoint(placed.position + QPointF(0.1, -0.2));
    provider.endDrawing(placed.id);
    expectStep(7);
    next();
    expectStep(8);
    clickThrough(u"tool_addDefense"_s);
    // The shapes the step names.
    expectStep(9);
    clickThrough(u"shape_square"_s);
    EXPECT_EQ(provider.selectedShapeType(), ShapeType::square);
    provider.addDefenseShape({0.5, 0.3});
    expectStep(10);
    clickThrough(u"tool_addText"_s);
    expectStep(11);
    provider.addTextLabel({0.3, 0.3}, u"X"_s);
    // From step 12 on, Next is enough to go forward. The loop ends with the step numbered
    // kStepCount - 1, whose Next closes the tutorial.
    for (int step = 12; step < TutorialOverlay::kStepCount; ++step) {
        expectStep(step);
        next();
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return !designer->isTutorialShown(); }));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, DesignerTutorialWalkTest,
                         ::testing::Values(kFirstStartWindow, QSize(1440, 900), QSize(1280, 1024), QSize(1920, 1080),
                                           QSize(2560, 1440)),
                         [](const ::testing::TestParamInfo<QSize>& size) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, which is why the size is written as 1280x800.
                             return std::to_string(size.param.width()) + "x" + std::to_string(size.param.height());
                         });

class DesignerFirstStartSizeTest : public DesignerScreenTest, public ::testing::WithParamInterface<AppMode> {
protected:
    // The window size is fixed here and the playbook mode is the parameter, as both modes have to
    // fit at the size of the first start.
    DesignerFirstStartSizeTest() : DesignerScreenTest(Brightness::light, kFirstStartWindow) {}
};

TEST_P(DesignerFirstStartSizeTest, RouteModeShowsTheWholePaletteWithoutScrolling)
{
    openDesigner(false, false, std::nullopt, GetParam());
    click(control<QWidget>(u"tool_drawRoute"_s));
    testing_support::runUntilIdle();
    // Stops the test if the click did not change the tool. The missing swatches would otherwise
    // look like a fault of the palette.
    ASSERT_EQ(provider.currentTool(), EditorTool::drawRoute);
    const QList<QRgb>& palette = EditorToolbarModel::palette(EditorToolbarModel::Variant::vertical);
    // The swatches are found by their index, so a palette that grows is covered without a change
    // here, and a colour that no longer fits makes the test fail.
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const QString name = u"swatch_"_s + QString::number(i);
        const QWidget* swatch = control<QWidget>(name);
        ASSERT_NE(swatch, nullptr) << name.toStdString();
        // In the toolbar's scrolling column as it stands, unscrolled.
        EXPECT_TRUE(scroll_view_test::seenWholeWithoutScrolling(swatch));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DesignerFirstStartSizeTest, ::testing::Values(AppMode::flag, AppMode::tackle),
                         [](const ::testing::TestParamInfo<AppMode>& mode) {
                             return std::string(mode.param == AppMode::flag ? "Flag" : "Tackle");
                         });

} // namespace

namespace {

struct PictureCase {
    Brightness brightness;
    QSize size;
    // Serves both as the name of the test case and as the name of the picture in the gallery, so
    // it has to be unique among the cases.
    const char* name;
    bool tutorial;
};

class DesignerPictureTest : public DesignerScreenTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    DesignerPictureTest() : DesignerScreenTest(GetParam().brightness, GetParam().size) {}
};

// Each layout in both themes, written to the gallery to be looked at; the picture shows the theme
// and the open play's players where they stand.
TEST_P(DesignerPictureTest, LayoutPicture)
{

    // Fills the playbook with four plays whose first player stands further right each time. The
    // one with i = 1 is "Play 2", with players at x = 0.4 and x = 0.6.
    for (int i = 0; i < 4; ++i) {
        Play play = canvas_test::play();
        play.id = u"p"_s + QString::number(i);
        play.name = u"Play "_s + QString::number(i + 1);
        play.players = {canvas_test::player(play.id + u"a"_s, {0.3 + 0.1 * i, 0.6}),
                        canvas_test::player(play.id + u"b"_s, {0.6, 0.6})};
        play.routes = {canvas_test::route(play.id + u"r"_s, {{0.6, 0.6}, {0.6, 0.3}, {0.8, 0.25}}, play.id + u"b"_s)};
        store(play);
    }
    // Storing left the fourth play open; the second one is loaded in its place.
    provider.editor().loadPlay(provider.library(AppMode::flag).plays().at(1));
    openDesigner(GetParam().tutorial);
    testing_support::runUntilIdle();
    if (GetParam().tutorial) {
        TutorialOverlay* overlay = designer->tutorialOverlay();
        // Moves on to a step that has a target, then waits until the overlay is fully opaque. A
        // picture taken during the fade would show the scrim too light for the checks below.
        overlay->next();
        testing_support::waitUntil([&] { return overlay->targetRect().has_value() && overlay->opacity() >= 1.0; });
    }
    const QImage image = snapshot(QString::fromLatin1(GetParam().name));
    // The window's size is in logical pixels and the picture's in device pixels: at a ratio of 2,
    // a 700 by 1000 window gives a 1400 by 2000 picture.
    EXPECT_EQ(image.size(), GetParam().size * window.window()->devicePixelRatio());
    const qreal ratio = window.window()->devicePixelRatio();
    const int pixels = image.width() * image.height();
    // The screen is drawn in its theme: much of it in the theme's background, next to none in the
    // other theme's (the tutorial's scrim dims all of it but its hole).
    if (!GetParam().tutorial) {
        const bool dark = GetParam().brightness == Brightness::dark;
        const QRgb own = (dark ? AppTheme::dark() : AppTheme::light()).colors.background.rgba();
        const QRgb other = (dark ? AppTheme::light() : AppTheme::dark()).colors.background.rgba();
        // At least a tenth of the picture in the theme's own background and at most a thousandth
        // in the other's. At 1280 by 800 and a ratio of 1 that is at least 102400 pixels against
        // at most 1024.
        EXPECT_GE(10 * render_test::countColor(image, image.rect(), own, 2), pixels);
        EXPECT_LE(1000 * render_test::countColor(image, image.rect(), other, 2), pixels);
    }
    // The open play's players stand on the canvas where they are placed, in their colours; under
    // the tutorial's scrim (outside its hole) at most half as bright.
    const PlayCanvas* canvas = designer->findChild<PlayCanvas*>();
    ASSERT_NE(canvas, nullptr);
    const QWidget* surface = canvas->surface();
    std::optional<QRect> hole;
    if (GetParam().tutorial && designer->tutorialOverlay()->targetRect()) {
        const TutorialOverlay* overlay = designer->tutorialOverlay();
        // The target's rectangle is relative to the overlay and is mapped to the window here,
        // because the players' positions are compared in window coordinates.
        hole = QRect(overlay->mapTo(window.window(), overlay->targetRect()->topLeft()), overlay->targetRect()->size());
    }
    ASSERT_FALSE(provider.currentPlay()->players.isEmpty());
    for (const Player& player : provider.currentPlay()->players) {
        // Positions are stored as fractions of the field, so x = 0.4 on a surface 500 pixels wide
        // lies 200 pixels from its left edge, before the surface's own offset in the window is
        // added.
        const QPointF at = surface->mapTo(window.window(), QPointF(player.position.x() * surface->width(),
                                                                   player.position.y() * surface->height()));
        const QRgb seen = image.pixel((at * ratio).toPoint());
        // The canvas does not paint the stored colour as it is, so the expected colour goes
        // through the same mapping.
        const QRgb fill = remapPlayColor(player.color).rgba();
        if (GetParam().tutorial && !(hole && hole->contains(at.toPoint()))) {
            // Half of the full value, with 2 added as slack for rounding. A channel of 255 may
            // reach 255 / 2 + 2 = 129 under the scrim.
            const auto dimmed = [](int channel, int full) { return channel <= full / 2 + 2; };
            EXPECT_TRUE(dimmed(qRed(seen), qRed(fill)) && dimmed(qGreen(seen), qGreen(fill)) && dimmed(qBlue(seen), qBlue(fill)))
                << player.id.toString().toStdString() << std::hex << ": " << seen << " under the scrim, " << fill << " without";
        } else {
            EXPECT_TRUE(render_test::sameColor(seen, fill, 10)) << player.id.toString().toStdString() << std::hex << ": " << seen << ", not " << fill;
        }
    }
}

// Portrait, landscape and wide, each in light and dark, and one dark wide picture with the
// tutorial, the only case that takes the branch for the scrim.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DesignerPictureTest,
    ::testing::Values(PictureCase{Brightness::light, {700, 1000}, "portrait_light", false},
                      PictureCase{Brightness::dark, {700, 1000}, "portrait_dark", false},
                      PictureCase{Brightness::light, {900, 560}, "landscape_light", false},
                      PictureCase{Brightness::dark, {900, 560}, "landscape_dark", false},
                      PictureCase{Brightness::light, {1280, 800}, "wide_light", false},
                      PictureCase{Brightness::dark, {1280, 800}, "wide_dark", false},
                      PictureCase{Brightness::dark, {1280, 800}, "wide_tutorial", true}),
    [](const ::testing::TestParamInfo<PictureCase>& pictureCase) { return std::string(pictureCase.param.name); });

} // namespace

namespace {

// ---- Elements stand where they are stored, in every layout ----

struct PlacementCase {
    const char* name;
    QSize size;
    AppMode mode;
    // Checked when the play is opened, so that a change of the layout limits cannot quietly turn
    // two cases into the same one.
    DesignerRules::Layout layout;
};

// A play whose elements each have a colour of their own, so that each can be found in a picture.
constexpr QRgb kPlacedPlayer = 0xFFFF00FF;
// As stored, two of these colours differ by at least 127 in some channel, well beyond the
// tolerance of 24 used to find them. A new element needs a colour equally far from the others.
constexpr QRgb kPlacedLabel = 0xFF8000FF;
constexpr QRgb kPlacedCircle = 0xFFFF8000;
constexpr QRgb kPlacedTriangle = 0xFF00FFFF;
constexpr QRgb kPlacedX = 0xFF0060FF;

// Opens one play whose elements can be told apart by colour and compares where they appear with
// where they are stored. The first test measures pixels against the thumbnail, the second sends
// pointer events to the stored spots.
class DesignerPlacementTest : public DesignerScreenTest, public ::testing::WithParamInterface<PlacementCase> {
protected:
    DesignerPlacementTest() : DesignerScreenTest(Brightness::light, GetParam().size) {}

    // Gives the same play on each call, so a test can ask for it again to learn the original
    // positions after the open copy has been changed.
    static Play placedPlay(AppMode mode)
    {
        Play play = canvas_test::play();
        play.isTackle = mode == AppMode::tackle;
        Player player = canvas_test::player(u"pl"_s, {0.25, 0.7});
        player.color = QColor::fromRgba(kPlacedPlayer);
        play.players = {player};
        TextLabel label = canvas_test::label(u"tx"_s, {0.55, 0.15}, u"MM"_s);
        label.color = QColor::fromRgba(kPlacedLabel);
        play.textLabels = {label};
        const auto shape = [](const QString& id, QPointF position, ShapeType type, QRgb color) {
            DefenseShape placed = canvas_test::shape(id, position, type);
            placed.color = QColor::fromRgba(color);
            return placed;
        };
        play.defenseShapes = {shape(u"circle"_s, {0.7, 0.6}, ShapeType::circle, kPlacedCircle),
                              shape(u"triangle"_s, {0.4, 0.35}, ShapeType::triangle, kPlacedTriangle),
                              shape(u"x"_s, {0.85, 0.3}, ShapeType::x, kPlacedX)};
        return play;
    }

    void openPlaced()
    {
        const Play play = placedPlay(GetParam().mode);
        // Each mode has its own loader, and the designer is then opened in the same mode. The
        // checks at the end confirm that it kept this play, with its three shapes, and did not
        // start another.
        if (GetParam().mode == AppMode::tackle) {
            provider.editor().loadTacklePlay(play);
        } else {
            provider.editor().loadPlay(play);
        }
        openDesigner(false, false, std::nullopt, GetParam().mode);
        ASSERT_EQ(designer->layoutKind(), GetParam().layout);
        ASSERT_EQ(provider.currentPlay()->defenseShapes.size(), 3);
    }

    QWidget* surface() const { return designer->canvas()->surface(); }
    // Turns a stored position into the nearest whole pixel of the window, which is what the mouse
    // events need. Rounding can shift it by up to half a pixel in each direction.
    QPoint windowPoint(QPointF normalised) const
    {
        return surface()->mapTo(window.window(), QPointF(normalised.x() * surface()->width(), normalised.y() * surface()->height()))
            .toPoint();
    }

    // The centre of the pixels of `color` and how many there are.
    static std::pair<QPointF, int> inkOf(const QImage& image, QRgb color)
    {
        // Adds up the coordinates of the matching pixels and divides by their number: matches at x
        // = 10, 11 and 12 give a centre of 11.
        QPointF sum;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (render_test::sameColor(image.pixel(x, y), color, 24)) {
                    sum += QPointF(x, y);
                    ++count;
                }
            }
        }
        // Without a match the centre is a plain (0, 0), which avoids a division by zero. Callers
        // have to look at the count before they use the point.
        return {count > 0 ? sum / count : QPointF(), count};
    }
};

// The canvas and the playbook's thumbnail of the same play, at the same size, show each player,
// label and shape at the same spot.
TEST_P(DesignerPlacementTest, CanvasShowsElementsWhereTheThumbnailDoes)
{
    openPlaced();
    const qreal ratio = window.window()->devicePixelRatio();
    const QImage whole = snapshot(u"placement_"_s + QString::fromLatin1(GetParam().name));
    // The surface's place in the window, scaled to device pixels, because it is cut out of the
    // picture.
    const QRect area(surface()->mapTo(window.window(), QPoint(0, 0)) * ratio, surface()->size() * ratio);
    const QImage onCanvas = whole.copy(area);
    // Painted at the surface's logical size, so the thumbnail has the same proportions as the
    // canvas and its coordinates need no scaling.
    const QImage thumbnail = render_test::paintImage(surface()->size(), Qt::white, [&](QPainter& painter) {
        ThumbnailPainter{*provider.currentPlay(), FieldMode::defaultMode}.paint(painter, QSizeF(surface()->size()));
    });
    const struct {
        const char* element;
        QRgb color;
        // The largest allowed distance in logical pixels, checked separately for x and y.
        double tolerance;
    } elements[] = {{"player", kPlacedPlayer, 3}, {"label", kPlacedLabel, 8}, {"circle", kPlacedCircle, 3},
                    {"triangle", kPlacedTriangle, 4}, {"x", kPlacedX, 3}};
    for (const auto& element : elements) {
        // Both pictures are searched for the mapped colour, since neither the canvas nor the
        // thumbnail is expected to show the stored one.
        const auto [canvasInk, canvasCount] = inkOf(onCanvas, remapPlayColor(QColor::fromRgba(element.color)).rgba());
        const auto [thumbnailInk, thumbnailCount] = inkOf(thumbnail, remapPlayColor(QColor::fromRgba(element.color)).rgba());
        // A handful of stray pixels would give a meaningless centre, so the element must really be
        // visible before its place is compared.
        ASSERT_GT(canvasCount, 10) << element.element;
        ASSERT_GT(thumbnailCount, 10) << element.element;
        // Only the canvas picture is in device pixels, so only its centre is divided. A positive x
        // means that the canvas shows the element further right than the thumbnail does.
        const QPointF apart = canvasInk / ratio - thumbnailInk;
        EXPECT_LE(std::abs(apart.x()), element.tolerance) << element.element << " is " << apart.x() << " px right of the thumbnail's";
        EXPECT_LE(std::abs(apart.y()), element.tolerance) << element.element << " is " << apart.y() << " px below the thumbnail's";
    }
}

// A click on a shape's stored centre selects it, and dragging it moves it by the pointer's way.
TEST_P(DesignerPlacementTest, ShapesAreSelectedAndDraggedAtTheirStoredCentre)
{
    openPlaced();
    QWindow* handle = window.window()->windowHandle();
    // Loops over a fresh copy of the play. The open one changes with each drag, while
    // `shape.position` has to remain the starting point for the expected result.
    for (const DefenseShape& shape : placedPlay(GetParam().mode).defenseShapes) {
        const QPoint from = windowPoint(shape.position);
        QTest::mouseClick(handle, Qt::LeftButton, {}, from);
        testing_support::runUntilIdle();
        EXPECT_EQ(provider.editor().selectedDefenseId(), std::optional<QString>(shape.id)) << shape.id.toString().toStdString();

        const QPoint way(30, 20);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // The pointer travels in three moves. QPoint rounds after the division, so the offsets are
        // (10, 7), (20, 13) and (30, 20).
        for (int step = 1; step <= 3; ++step) {
            QTest::mouseMove(handle, from + way * step / 3);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + way);
        testing_support::runUntilIdle();
        // Looked up by id, so the test does not depend on the order in which the play keeps its
        // shapes after a move.
        const auto moved = std::find_if(provider.currentPlay()->defenseShapes.cbegin(), provider.currentPlay()->defenseShapes.cend(),
                                        [&](const DefenseShape& placed) { return placed.id == shape.id; });
        ASSERT_NE(moved, provider.currentPlay()->defenseShapes.cend());
        // The pointer's way is converted into a fraction of the surface, with 1.5 pixels of
        // tolerance. On a surface 600 pixels wide, 30 pixels are 0.05 and the tolerance is 0.0025.
        EXPECT_NEAR(moved->position.x(), shape.position.x() + double(way.x()) / surface()->width(), 1.5 / surface()->width())
            << shape.id.toString().toStdString();
        EXPECT_NEAR(moved->position.y(), shape.position.y() + double(way.y()) / surface()->height(), 1.5 / surface()->height())
            << shape.id.toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DesignerPlacementTest,
    ::testing::Values(PlacementCase{"wide_flag", {1280, 800}, AppMode::flag, DesignerRules::Layout::wide},
                      PlacementCase{"wide_tackle", {1280, 800}, AppMode::tackle, DesignerRules::Layout::wide},
                      PlacementCase{"landscape_flag", {900, 560}, AppMode::flag, DesignerRules::Layout::landscape},
                      PlacementCase{"portrait_flag", {700, 1000}, AppMode::flag, DesignerRules::Layout::portrait}),
    [](const ::testing::TestParamInfo<PlacementCase>& placement) { return std::string(placement.param.name); });

} // namespace

namespace {

// ---- Every way out of the designer asks the same question ----

class DesignerWayOutTest;

// One way of leaving the open play, given as two functions on the fixture. The fixture is declared
// ahead because the functions take it by reference.
struct WayOutCase {
    const char* name;
    QSize size;
    // Performs the gesture alone and does not wait for its effect. The test calls it several times
    // on the same screen, so it must work again after a cancelled question.
    std::function<void(DesignerWayOutTest&)> leave;
    // Whether the coach is off the open play: the designer closed, another play open, the account
    // screen over the designer, the window closed.
    std::function<bool(const DesignerWayOutTest&)> left;
};

// Runs each way once without and once with unsaved edits. Its helpers and the three inherited
// names are public because the functions in the case table are not members of the class.
class DesignerWayOutTest : public DesignerScreenTest, public ::testing::WithParamInterface<std::tuple<WayOutCase, bool>> {
public:
    DesignerWayOutTest() : DesignerScreenTest(Brightness::light, std::get<0>(GetParam()).size)
    {
        // Settings and the avatar open the account route, so it needs a page here. A plain one
        // with a known name is enough to recognise it.
        window.navigator()->setRoutes({{u"/account"_s, [](const RouteSettings&) { return KitTestWindow::page(u"accountPage"_s); }}});
        // The program's Quit command, as the host's window holds it.
        auto* quit = new QAction(window.window());
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setShortcutContext(Qt::ApplicationShortcut);
        // Quit only closes the window, so Control+Q passes through the same close request as the
        // window's own button and has to meet the same question.
        QObject::connect(quit, &QAction::triggered, window.window(), &QWidget::close);
        window.window()->addAction(quit);
    }

    using DesignerScreenTest::designerShown;
    using DesignerScreenTest::provider;
    using DesignerScreenTest::window;

    void clickControl(const QString& name) { click(control<QWidget>(name)); }
    void pressOnDesigner(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Puts the focus on the designer itself, so that the key is handled there and not by a
        // field that happens to have it.
        designer->setFocus();
        press(key, modifiers);
    }
    // Checks that there is a current play before it reads the id, since discarding a play can
    // leave none.
    bool onOpenPlay(const QString& id) const { return designerShown() && provider.currentPlay() && provider.currentPlay()->id == id; }
    bool accountShown() const
    {
        const QWidget* page = window.navigator()->currentPage();
        return page != nullptr && page->objectName() == u"accountPage"_s;
    }
    // A closed window is only hidden: the fixture still holds the object, so visibility is what
    // tells.
    bool windowClosed() const { return !window.window()->isVisible(); }
    DesignerPlayList* playList() const { return designer->playList(); }
    AppDialog* question() const
    {
        AppDialog* dialog = window.navigator()->findChild<AppDialog*>();
        // A dialog that is already on its way out does not count as a question, although it may
        // still be a child of the navigator.
        return dialog != nullptr && dialog->isVisible() && !dialog->isLeaving() ? dialog : nullptr;
    }
};

TEST_P(DesignerWayOutTest, AsksOnlyWithUnsavedEditsAndFollowsTheAnswer)
{
    const auto& [way, edited] = GetParam();
    store(namedPlay(u"a"_s, u"Alpha"_s));
    store(namedPlay(u"b"_s, u"Bravo"_s));
    // Storing left Bravo open. Alpha has to be the open play, so that Bravo at tile 1 is another
    // one to change to.
    provider.editor().loadPlay(provider.library(AppMode::flag).plays().first());
    openDesigner();
    ASSERT_TRUE(onOpenPlay(u"a"_s));
    if (!edited) {
        way.leave(*this);
        // Lets a question that comes late appear before the check that there is none.
        testing_support::runUntilIdle();
        EXPECT_EQ(question(), nullptr);
        EXPECT_TRUE(testing_support::waitUntil([&] { return way.left(*this); }));
        return;
    }

    provider.addPlayer({0.2, 0.2});
    // Cancel stays on the play with its edits.
    way.leave(*this);
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), u"Unsaved Changes"_s);
    // Asking again while the question is open asks nothing more.
    if (std::string(way.name) == "close_window" || std::string(way.name) == "control_q") {
        // The close request can be repeated while the dialog is up. It must neither close the
        // window nor stack a second dialog on the first.
        way.leave(*this);
        testing_support::runUntilIdle();
        EXPECT_EQ(window.navigator()->findChildren<AppDialog*>().size(), 1);
    }
    click(dialog->cancelButton());
    ASSERT_TRUE(waitForOverlayGone<AppDialog>());
    testing_support::runUntilIdle();
    // Asked after the event loop is idle, so a way out that went ahead in spite of the cancel
    // would have had time to show.
    EXPECT_FALSE(way.left(*this));
    EXPECT_TRUE(onOpenPlay(u"a"_s));
    EXPECT_TRUE(provider.hasUnsavedChanges());

    // Discard leaves, and the stored play keeps none of the edits.
    way.leave(*this);
    // The same way is taken again and opens a new dialog; the pointer from the first round must
    // not be used any more.
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>(u"dialogExtraAction"_s));
    EXPECT_TRUE(testing_support::waitUntil([&] { return way.left(*this); }));
    // Alpha is the library's first play and was stored with one player, so a count of 2 would mean
    // that the discarded player was saved.
    EXPECT_EQ(provider.library(AppMode::flag).plays().first().players.size(), 1);
}

const QSize kWayOutPortrait(900, 1000);
// Wide enough for the sidebar, whose menu entries and play list several of the ways click. The
// portrait size serves those that use the back button, the avatar or the keyboard.
const QSize kWayOutWide(1200, 800);

// Ten ways, each with and without edits, make twenty tests.
INSTANTIATE_TEST_SUITE_P(
    Ways, DesignerWayOutTest,
    ::testing::Combine(
        ::testing::Values(
            WayOutCase{"back_button", kWayOutPortrait, [](DesignerWayOutTest& way) { way.clickControl(u"backButton"_s); },
                       [](const DesignerWayOutTest& way) { return !way.designerShown(); }},
            WayOutCase{"escape", kWayOutPortrait, [](DesignerWayOutTest& way) { way.pressOnDesigner(Qt::Key_Escape); },
                       [](const DesignerWayOutTest& way) { return !way.designerShown(); }},
            WayOutCase{"alt_left", kWayOutPortrait, [](DesignerWayOutTest& way) { way.pressOnDesigner(Qt::Key_Left, Qt::AltModifier); },
                       [](const DesignerWayOutTest& way) { return !way.designerShown(); }},
            WayOutCase{"sidebar_back", kWayOutWide, [](DesignerWayOutTest& way) { way.clickControl(u"menu_BACK"_s); },
                       [](const DesignerWayOutTest& way) { return !way.designerShown(); }},
            WayOutCase{"new_play", kWayOutWide, [](DesignerWayOutTest& way) { way.clickControl(u"menu_NEW PLAY"_s); },
                       [](const DesignerWayOutTest& way) {
                           // The designer stays open for a new play, so leaving shows only in the
                           // id, which is no longer Alpha's.
                           return way.designerShown() && way.provider.currentPlay() && way.provider.currentPlay()->id != u"a"_s;
                       }},
            WayOutCase{"another_play", kWayOutWide,
                       [](DesignerWayOutTest& way) {
                           QTest::mouseClick(way.playList()->viewport(), Qt::LeftButton, {}, way.playList()->tileRect(1).center());
                       },
                       [](const DesignerWayOutTest& way) { return way.onOpenPlay(u"b"_s); }},
            WayOutCase{"settings", kWayOutWide, [](DesignerWayOutTest& way) { way.clickControl(u"menu_SETTINGS"_s); },
                       [](const DesignerWayOutTest& way) { return way.accountShown(); }},
            WayOutCase{"avatar", kWayOutPortrait, [](DesignerWayOutTest& way) { way.clickControl(u"accountAvatar"_s); },
                       [](const DesignerWayOutTest& way) { return way.accountShown(); }},
            WayOutCase{"close_window", kWayOutWide, [](DesignerWayOutTest& way) { way.window.window()->close(); },
                       [](const DesignerWayOutTest& way) { return way.windowClosed(); }},
            WayOutCase{"control_q", kWayOutWide, [](DesignerWayOutTest& way) { way.window.press(Qt::Key_Q, Qt::ControlModifier); },
                       [](const DesignerWayOutTest& way) { return way.windowClosed(); }}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<WayOutCase, bool>>& wayCase) {
        // Combines the way and the edits into one readable name, such as escape_with_edits.
        return std::string(std::get<0>(wayCase.param).name) + (std::get<1>(wayCase.param) ? "_with_edits" : "_without_edits");
    });

} // namespace
