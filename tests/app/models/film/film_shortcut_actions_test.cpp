/*
 * Checks the keyboard scheme of the film view, from the slots a caller fills in to the action a
 * key press runs. ShortcutLog fills the slots with functions that note their name,
 * filmShortcutBindings() turns the slots into a list of bindings, and press() looks a key up with
 * matchFilmShortcut() and runs what it finds. The returned text is thus what the press really
 * called, and an empty text means that nothing was bound. The last tests cover the shuttle speeds
 * and the help rows.
 */
#include <app/models/film/film_shortcut_actions.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every slot set, each writing what it was called with into the log.
struct ShortcutLog {
    QStringList calls;

    // The trim end flag comes first, so actions(true, false) sets trimEnd alone.
    FilmShortcutActions actions(bool withTrimEnd, bool withTrimStart)
    {
        FilmShortcutActions a;
        // The functions keep a pointer to this log, so it must outlive the bindings made from
        // them. A copy of the log would not receive their calls.
        const auto note = [this](QString name) { return [this, name] { calls.append(name); }; };
        a.togglePlay = note(u"togglePlay"_s);
        a.pause = note(u"pause"_s);
        a.jumpBack = [this](double s) { calls.append(u"jumpBack "_s + QString::number(s)); };
        a.shuttle = note(u"shuttle"_s);
        a.previous = note(u"previous"_s);
        a.next = note(u"next"_s);
        a.split = note(u"split"_s);
        a.undo = note(u"undo"_s);
        a.remove = note(u"delete"_s);
        if (withTrimStart) {
            a.trimStart = [this](double d) { calls.append(u"trimStart "_s + QString::number(d)); };
        }
        if (withTrimEnd) {
            a.trimEnd = [this](double d) { calls.append(u"trimEnd "_s + QString::number(d)); };
        }
        a.deselect = note(u"deselect"_s);
        a.record = note(u"record"_s);
        return a;
    }

    // Presses the key on the bindings; answers what was called.
    QString press(const QList<FilmShortcutBinding>& bindings, int key, Qt::KeyboardModifiers modifiers = {},
                  bool repeat = false)
    {
        // Clearing first limits the answer to this one press, so a log can serve a whole table.
        calls.clear();
        // A null result means no binding fits the key, the modifiers and the repeat state; the
        // action is then skipped and the answer stays empty.
        if (const FilmShortcutBinding* binding = matchFilmShortcut(bindings, key, modifiers, repeat)) {
            binding->action();
        }
        return calls.join(u", "_s);
    }
};

} // namespace

TEST(FilmShortcutBindings, KeysOfTheSchemeWithoutTrimming)
{
    ShortcutLog log;
    const auto bindings = filmShortcutBindings(log.actions(false, false));
    // Without the trim slots the plain arrows step between plays and Up is free. Undo takes either
    // Ctrl or Meta, but Ctrl with Shift is refused, as modifiers must match exactly.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString called;
    } cases[] = {
        {Qt::Key_Space, {}, u"togglePlay"_s},
        {Qt::Key_K, {}, u"pause"_s},
        {Qt::Key_J, {}, u"jumpBack 5"_s},
        {Qt::Key_L, {}, u"shuttle"_s},
        {Qt::Key_S, {}, u"split"_s},
        {Qt::Key_Z, Qt::MetaModifier, u"undo"_s},
        {Qt::Key_Z, Qt::ControlModifier, u"undo"_s},
        {Qt::Key_Delete, {}, u"delete"_s},
        {Qt::Key_Backspace, {}, u"delete"_s},
        {Qt::Key_Escape, {}, u"deselect"_s},
        {Qt::Key_R, {}, u"record"_s},
        {Qt::Key_Left, {}, u"previous"_s},
        {Qt::Key_Right, {}, u"next"_s},
        // The keypad flag counts for nothing, like Num Lock.
        {Qt::Key_Left, Qt::KeypadModifier, u"previous"_s},
        // Exactly the modifiers named: any other held modifier makes another combination.
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, u""_s},
        {Qt::Key_Z, {}, u""_s},
        {Qt::Key_Space, Qt::AltModifier, u""_s},
        {Qt::Key_S, Qt::ControlModifier, u""_s},
        {Qt::Key_Up, {}, u""_s},
        {Qt::Key_Left, Qt::ShiftModifier, u""_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log.press(bindings, c.key, c.modifiers), c.called) << c.key;
    }
}

TEST(FilmShortcutBindings, WithTrimEndTheArrowsTrimAndUpDownStep)
{
    ShortcutLog log;
    // Once trimEnd is set, the arrows move the end by half a second and stepping goes to Up and
    // Down. Shift turns the same arrows to the start.
    const auto trimBoth = filmShortcutBindings(log.actions(true, true));
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Left), u"trimEnd -0.5"_s);
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Right), u"trimEnd 0.5"_s);
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Left, Qt::ShiftModifier), u"trimStart -0.5"_s);
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Right, Qt::ShiftModifier), u"trimStart 0.5"_s);
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Up), u"previous"_s);
    EXPECT_EQ(log.press(trimBoth, Qt::Key_Down), u"next"_s);

    const auto trimEndOnly = filmShortcutBindings(log.actions(true, false));
    EXPECT_EQ(log.press(trimEndOnly, Qt::Key_Left), u"trimEnd -0.5"_s);
    EXPECT_EQ(log.press(trimEndOnly, Qt::Key_Left, Qt::ShiftModifier), u""_s);
    // trimStart alone binds nothing.
    const auto trimStartOnly = filmShortcutBindings(log.actions(false, true));
    // Without trimEnd the Shift arrows stay unbound even though trimStart is set, and the plain
    // arrows go back to stepping.
    EXPECT_EQ(log.press(trimStartOnly, Qt::Key_Left, Qt::ShiftModifier), u""_s);
    EXPECT_EQ(log.press(trimStartOnly, Qt::Key_Left), u"previous"_s);
}

TEST(FilmShortcutBindings, OnlySetSlotsAreBoundInTheSchemeOrder)
{
    // Slots left unset are empty functions and must not yield a binding, since calling an empty
    // std::function throws.
    FilmShortcutActions actions;
    actions.togglePlay = [] {};
    actions.record = [] {};
    const auto bindings = filmShortcutBindings(actions);
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_EQ(bindings.at(0).combo, (FilmKeyCombo{Qt::Key_Space, {}}));
    EXPECT_EQ(bindings.at(1).combo, (FilmKeyCombo{Qt::Key_R, {}}));
}

TEST(FilmShortcutBindings, EditsFireOncePerPressOthersRepeat)
{
    ShortcutLog log;
    const auto bindings = filmShortcutBindings(log.actions(true, true));
    // A held key sends repeats, which would split, undo, delete or record again and again.
    // Trimming is left to repeat, so holding an arrow keeps moving the edge in half-second steps.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString onRepeat;
    } cases[] = {
        {Qt::Key_S, {}, u""_s},
        {Qt::Key_Z, Qt::ControlModifier, u""_s},
        {Qt::Key_Z, Qt::MetaModifier, u""_s},
        {Qt::Key_Delete, {}, u""_s},
        {Qt::Key_Backspace, {}, u""_s},
        {Qt::Key_R, {}, u""_s},
        {Qt::Key_Space, {}, u"togglePlay"_s},
        {Qt::Key_J, {}, u"jumpBack 5"_s},
        {Qt::Key_Left, {}, u"trimEnd -0.5"_s},
        {Qt::Key_Right, Qt::ShiftModifier, u"trimStart 0.5"_s},
        {Qt::Key_Down, {}, u"next"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log.press(bindings, c.key, c.modifiers, true), c.onRepeat) << c.key;
    }
}

TEST(NextShuttleSpeed, FirstOfTwoFourEightAboveTheCurrent)
{
    const struct {
        double current;
        double next;
    } cases[] = {{0, 2}, {0.5, 2}, {1, 2}, {1.99, 2}, {1.9999999995, 4}, {2, 4}, {4, 8}, {8, 8}, {12, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(nextShuttleSpeed(c.current), c.next) << c.current;
    }
}

TEST(FilmShortcutHelp, EditorsSeeTheEditingKeysOthersThePlaySteps)
{
    // Rows are compared by position, so adding or moving a help row means changing the indexes and
    // counts here.
    const QList<FilmShortcutHelpRow> editor = filmShortcutHelp(true);
    ASSERT_EQ(editor.size(), 11);
    EXPECT_EQ(editor.first(), (FilmShortcutHelpRow{u"Space"_s, u"Play / pause"_s}));
    EXPECT_EQ(editor.at(3), (FilmShortcutHelpRow{u"L"_s, u"Play · again for 2× · 4× · 8×"_s}));
    EXPECT_EQ(editor.at(8), (FilmShortcutHelpRow{u"Ctrl+Z"_s, u"Undo the last split"_s}));
    EXPECT_EQ(editor.last(), (FilmShortcutHelpRow{u"Esc"_s, u"Clear the selection"_s}));
    const QList<FilmShortcutHelpRow> viewer = filmShortcutHelp(false);
    ASSERT_EQ(viewer.size(), 5);
    EXPECT_EQ(viewer.last(), (FilmShortcutHelpRow{u"← / →"_s, u"Previous / next play"_s}));
}
