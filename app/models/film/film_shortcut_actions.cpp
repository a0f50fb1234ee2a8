/*
 * Turns the callbacks a player supplies into a flat list of key bindings, then finds the binding
 * for a key press in that list. The caller builds the list once its slots are filled, passes each
 * key event to the matcher and runs the action of the binding it gets back. The help rows are
 * written by hand, apart from the bindings, so a changed key has to be changed in both places.
 */
#include "film_shortcut_actions.h"

using namespace Qt::StringLiterals;

namespace {

// Limits matching to these four modifiers, so an arrow key that arrives with the keypad flag still
// equals a binding without modifiers.
constexpr Qt::KeyboardModifiers kShortcutModifierMask =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

void bindKey(QList<FilmShortcutBinding>& bindings, Qt::Key key, Qt::KeyboardModifiers modifiers,
             std::function<void()> action, bool repeats = true)
{
    bindings.append(FilmShortcutBinding{FilmKeyCombo{key, modifiers}, std::move(action), repeats});
}

} // namespace

QList<FilmShortcutBinding> filmShortcutBindings(const FilmShortcutActions& actions)
{
    QList<FilmShortcutBinding> bindings;
    const Qt::KeyboardModifiers none;
    if (actions.togglePlay) {
        bindKey(bindings, Qt::Key_Space, none, actions.togglePlay);
    }
    if (actions.pause) {
        bindKey(bindings, Qt::Key_K, none, actions.pause);
    }
    if (actions.jumpBack) {
        // The slot is captured by value, so the binding stays usable after the actions struct is
        // gone.
        bindKey(bindings, Qt::Key_J, none, [jump = actions.jumpBack] { jump(5.0); });
    }
    if (actions.shuttle) {
        bindKey(bindings, Qt::Key_L, none, actions.shuttle);
    }
    if (actions.split) {
        bindKey(bindings, Qt::Key_S, none, actions.split, false);
    }
    if (actions.undo) {
        // Modifiers must match exactly, so each way to undo needs its own binding.
        bindKey(bindings, Qt::Key_Z, Qt::MetaModifier, actions.undo, false);
        bindKey(bindings, Qt::Key_Z, Qt::ControlModifier, actions.undo, false);
    }
    if (actions.remove) {
        bindKey(bindings, Qt::Key_Delete, none, actions.remove, false);
        bindKey(bindings, Qt::Key_Backspace, none, actions.remove, false);
    }
    if (actions.deselect) {
        bindKey(bindings, Qt::Key_Escape, none, actions.deselect);
    }
    if (actions.record) {
        bindKey(bindings, Qt::Key_R, none, actions.record, false);
    }
    // Left and Right have one meaning per list: without trimEnd they step plays and trimStart is
    // ignored; with it they trim, and stepping moves to Up and Down. Bindings must be rebuilt when
    // trimEnd is set or cleared.
    if (!actions.trimEnd) {
        if (actions.previous) {
            bindKey(bindings, Qt::Key_Left, none, actions.previous);
        }
        if (actions.next) {
            bindKey(bindings, Qt::Key_Right, none, actions.next);
        }
        return bindings;
    }
    bindKey(bindings, Qt::Key_Left, none, [trim = actions.trimEnd] { trim(-0.5); });
    bindKey(bindings, Qt::Key_Right, none, [trim = actions.trimEnd] { trim(0.5); });
    if (actions.trimStart) {
        bindKey(bindings, Qt::Key_Left, Qt::ShiftModifier, [trim = actions.trimStart] { trim(-0.5); });
        bindKey(bindings, Qt::Key_Right, Qt::ShiftModifier, [trim = actions.trimStart] { trim(0.5); });
    }
    if (actions.previous) {
        bindKey(bindings, Qt::Key_Up, none, actions.previous);
    }
    if (actions.next) {
        bindKey(bindings, Qt::Key_Down, none, actions.next);
    }
    return bindings;
}

const FilmShortcutBinding* matchFilmShortcut(const QList<FilmShortcutBinding>& bindings, int key,
                                             Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    const Qt::KeyboardModifiers held = modifiers & kShortcutModifierMask;
    for (const FilmShortcutBinding& binding : bindings) {
        if (binding.combo.key == key && binding.combo.modifiers == held) {
            // The search ends at the first matching combo even when it yields nothing, so holding
            // S splits once. The pointer refers into the caller's list and is valid only while
            // that list lives unchanged.
            return (isAutoRepeat && !binding.repeats) ? nullptr : &binding;
        }
    }
    return nullptr;
}

double nextShuttleSpeed(double current)
{
    // The margin keeps a speed that is a rounding error below a step from being given that step
    // again: 1.9999999999 goes to 4, not 2. From 1 the result is 2, from 2 it is 4, and 8 stays at
    // 8.
    for (double speed : {2.0, 4.0, 8.0}) {
        if (speed > current + 1e-9) {
            return speed;
        }
    }
    return 8.0;
}

QList<FilmShortcutHelpRow> filmShortcutHelp(bool canEdit)
{
    QList<FilmShortcutHelpRow> rows{
        {u"Space"_s, u"Play / pause"_s},
        {u"J"_s, u"Back 5 s"_s},
        {u"K"_s, u"Pause"_s},
        {u"L"_s, u"Play · again for 2× · 4× · 8×"_s},
    };
    if (canEdit) {
        rows.append({
            {u"← / →"_s, u"Previous / next play (with a play selected: trim its end −0.5 / +0.5 s)"_s},
            {u"⇧← / ⇧→"_s, u"Trim the selected play's start −0.5 / +0.5 s"_s},
            {u"↑ / ↓"_s, u"Previous / next play while one is selected"_s},
            {u"S"_s, u"Split at the playhead"_s},
            // Meta is the desktop's Super key, so the working undo is Control+Z.
            {u"Ctrl+Z"_s, u"Undo the last split"_s},
            {u"Delete"_s, u"Delete the selected play"_s},
            {u"Esc"_s, u"Clear the selection"_s},
        });
    } else {
        rows.append({u"← / →"_s, u"Previous / next play"_s});
    }
    return rows;
}
