/*
 * Checks which command a key runs in the film key scheme with and without trimming, which keys
 * repeat while held, and which command wins when two share a key. The scheme tests build a full
 * set of commands through SchemeCommands and look keys up in it; the shared-key test makes its two
 * commands by hand. The help test reads the rows from a real GameFilmController's key commands,
 * first as an editor and then as a viewer.
 */
#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/game_film_controller.h>

#include <tests/app/controllers/film/film_key_press.h>

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One command per key of the scheme, named after it.
struct SchemeCommands {
    // The names stay the same in both modes while the keys behind them change: "previous" sits on
    // Left without trimming and on Up with it. Tests can therefore compare plain names whichever
    // mode they build.
    explicit SchemeCommands(bool trimming)
    {
        const struct {
            const char16_t* name;
            FilmKey key;
        } all[] = {
            {u"playPause", FilmKey::playPause},
            {u"jumpBack", FilmKey::jumpBack},
            {u"pause", FilmKey::pause},
            {u"shuttle", FilmKey::shuttle},
            {u"trimEndBack", FilmKey::trimEndBack},
            {u"trimEndForward", FilmKey::trimEndForward},
            {u"trimStartBack", FilmKey::trimStartBack},
            {u"trimStartForward", FilmKey::trimStartForward},
            {u"previous", trimming ? FilmKey::previousWhileTrimming : FilmKey::previous},
            {u"next", trimming ? FilmKey::nextWhileTrimming : FilmKey::next},
            {u"split", FilmKey::split},
            {u"undo", FilmKey::undo},
            {u"delete", FilmKey::remove},
            {u"deselect", FilmKey::deselect},
            {u"record", FilmKey::record},
        };
        for (const auto& k : all) {
            // The name has to end up as the command's objectName, because that is what
            // commandNameFor() answers and the tests compare.
            QAction* command = makeCommand(&owner, QString::fromUtf16(k.name), QString::fromUtf16(k.name));
            setFilmKey(command, k.key);
            // Without trimming the trim commands stay in the list but lose their keys. Otherwise
            // trimEndBack and previous would both be enabled on Left, and the lookup would have to
            // choose between them.
            const bool trimKey = QString::fromUtf16(k.name).startsWith(u"trim"_s);
            if (trimKey && !trimming) {
                clearFilmKey(command);
            }
            commands.append(command);
        }
    }

    QString runs(QKeyCombination key) const { return film_key_press::commandNameFor(commands, key); }

    QObject owner;
    QList<QAction*> commands;
};

} // namespace

TEST(FilmKeyScheme, KeysOfTheSchemeWithoutTrimming)
{
    const SchemeCommands scheme(false);
    const struct {
        QKeyCombination key;
        QString runs;
    } cases[] = {
        {Qt::Key_Space, u"playPause"_s},
        {Qt::Key_K, u"pause"_s},
        {Qt::Key_J, u"jumpBack"_s},
        {Qt::Key_L, u"shuttle"_s},
        {Qt::Key_S, u"split"_s},
        {Qt::META | Qt::Key_Z, u"undo"_s},
        {Qt::CTRL | Qt::Key_Z, u"undo"_s},
        {Qt::Key_Delete, u"delete"_s},
        {Qt::Key_Backspace, u"delete"_s},
        {Qt::Key_Escape, u"deselect"_s},
        {Qt::Key_R, u"record"_s},
        {Qt::Key_Left, u"previous"_s},
        {Qt::Key_Right, u"next"_s},
        // The keypad flag counts for nothing, like Num Lock.
        {Qt::KeypadModifier | Qt::Key_Left, u"previous"_s},
        // Exactly the modifiers named: any other held modifier makes another combination.
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, QString()},
        {Qt::Key_Z, QString()},
        {Qt::ALT | Qt::Key_Space, QString()},
        {Qt::CTRL | Qt::Key_S, QString()},
        {Qt::Key_Up, QString()},
        {Qt::SHIFT | Qt::Key_Left, QString()},
    };
    // A failing case is named by the key's combined number, and EXPECT lets the remaining keys be
    // checked after a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(scheme.runs(c.key), c.runs) << c.key.toCombined();
    }
}

TEST(FilmKeyScheme, WithTrimmingTheArrowsTrimAndUpDownStep)
{
    // The plain arrows move the play's end and Shift with an arrow its start, so stepping between
    // plays moves to Up and Down. Without trimming, Up and Shift+Left run nothing.
    const SchemeCommands scheme(true);
    EXPECT_EQ(scheme.runs(Qt::Key_Left), u"trimEndBack"_s);
    EXPECT_EQ(scheme.runs(Qt::Key_Right), u"trimEndForward"_s);
    EXPECT_EQ(scheme.runs(Qt::SHIFT | Qt::Key_Left), u"trimStartBack"_s);
    EXPECT_EQ(scheme.runs(Qt::SHIFT | Qt::Key_Right), u"trimStartForward"_s);
    EXPECT_EQ(scheme.runs(Qt::Key_Up), u"previous"_s);
    EXPECT_EQ(scheme.runs(Qt::Key_Down), u"next"_s);
}

TEST(FilmKeyScheme, EditsFireOncePerPressOthersRepeat)
{
    // Built with trimming so that the arrows with and without Shift and the Down key all have a
    // command to look up. Undo and delete are checked on both of their keys.
    const SchemeCommands scheme(true);
    const struct {
        QKeyCombination key;
        bool repeats;
    } cases[] = {
        {Qt::Key_S, false},      {Qt::CTRL | Qt::Key_Z, false}, {Qt::META | Qt::Key_Z, false},
        {Qt::Key_Delete, false}, {Qt::Key_Backspace, false},    {Qt::Key_R, false},
        {Qt::Key_Space, true},   {Qt::Key_J, true},             {Qt::Key_Left, true},
        {Qt::SHIFT | Qt::Key_Right, true}, {Qt::Key_Down, true},
    };
    for (const auto& c : cases) {
        const QAction* command = commandForKey(scheme.commands, c.key);
        // ASSERT ends the test here, so commandRepeats() is not handed a null command.
        ASSERT_NE(command, nullptr) << c.key.toCombined();
        EXPECT_EQ(commandRepeats(command), c.repeats) << c.key.toCombined();
    }
}

// Of two visible commands with one key the enabled one runs; a hidden command has no key.
TEST(FilmKeyScheme, AKeyBelongsToAVisibleCommandTheEnabledOneFirst)
{
    QObject owner;
    QAction* undoSplit = makeCommand(&owner, u"undoSplit"_s, QString());
    QAction* undoStroke = makeCommand(&owner, u"undoStroke"_s, QString());
    setFilmKey(undoSplit, FilmKey::undo);
    setFilmKey(undoStroke, FilmKey::undo);
    const QList<QAction*> both{undoSplit, undoStroke};
    // undoSplit stands first in the list, so getting undoStroke shows that being enabled counts
    // for more than list order.
    undoSplit->setEnabled(false);
    EXPECT_EQ(commandForKey(both, Qt::CTRL | Qt::Key_Z), undoStroke);
    undoStroke->setEnabled(false);
    // With both disabled the first in the list is answered. A found command may thus be disabled,
    // which is why press() and commandNameFor() check isEnabled() themselves.
    EXPECT_EQ(commandForKey(both, Qt::CTRL | Qt::Key_Z), undoSplit) << "a disabled command still owns its key";
    undoSplit->setVisible(false);
    undoStroke->setVisible(false);
    EXPECT_EQ(commandForKey(both, Qt::CTRL | Qt::Key_Z), nullptr);
}

// The sheet is read from the game film's commands: their keys and lines, by role.
TEST(FilmShortcutHelp, EditorsSeeTheEditingKeysOthersThePlaySteps)
{
    GameFilmController::Dependencies dependencies;
    dependencies.game.id = u"g1"_s;
    GameFilmController controller(std::move(dependencies));
    // The argument decides whether the member edits. It is switched on the same controller further
    // down, so the key commands must follow a later change as well as the first load.
    controller.memberLoaded(true);
    const QList<FilmShortcutHelpRow> editor = filmShortcutHelp(controller.keyCommands());
    // Lists compare by position, so the order of the rows is checked along with their text.
    const QList<FilmShortcutHelpRow> expectedEditor{
        {u"Space"_s, u"Play / pause"_s},
        {u"J"_s, u"Back 5 s"_s},
        {u"K"_s, u"Pause"_s},
        {u"L"_s, u"Play · again for 2× · 4× · 8×"_s},
        {u"← / →"_s, u"Previous / next play (with a play selected: trim its end −0.5 / +0.5 s)"_s},
        {u"⇧← / ⇧→"_s, u"Trim the selected play's start −0.5 / +0.5 s"_s},
        {u"↑ / ↓"_s, u"Previous / next play while one is selected"_s},
        {u"S"_s, u"Split at the playhead"_s},
        {u"Ctrl+Z"_s, u"Undo the last split"_s},
        {u"Delete"_s, u"Delete the selected play"_s},
        {u"Esc"_s, u"Clear the selection"_s},
    };
    EXPECT_EQ(editor, expectedEditor);
    controller.memberLoaded(false);
    const QList<FilmShortcutHelpRow> viewer = filmShortcutHelp(controller.keyCommands());
    // The viewer's sheet has 6 rows against the editor's 11: trimming, the Up and Down steps,
    // split, undo and delete are gone, and the arrow row loses its note on trimming.
    const QList<FilmShortcutHelpRow> expectedViewer{
        {u"Space"_s, u"Play / pause"_s},
        {u"J"_s, u"Back 5 s"_s},
        {u"K"_s, u"Pause"_s},
        {u"L"_s, u"Play · again for 2× · 4× · 8×"_s},
        {u"← / →"_s, u"Previous / next play"_s},
        {u"Esc"_s, u"Clear the selection"_s},
    };
    EXPECT_EQ(viewer, expectedViewer);
}
