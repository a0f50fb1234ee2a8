#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <functional>

// The keyboard scheme shared by the film players. A screen fills only the slots it supports; each
// binding exists only when its slot is set, and each screen decides what a key does to its player.
struct FilmShortcutActions {
    std::function<void()> togglePlay;
    std::function<void()> pause;
    std::function<void(double seconds)> jumpBack;
    std::function<void()> shuttle;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> split;
    std::function<void()> undo;
    std::function<void()> remove; // "delete"
    std::function<void(double delta)> trimStart;
    std::function<void(double delta)> trimEnd;
    std::function<void()> deselect;
    std::function<void()> record;
};

// A key with exactly these modifiers (of Control, Shift, Alt and Meta; the keypad flag does not
// count). Meta is the Super key of the desktop.
struct FilmKeyCombo {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    friend bool operator==(const FilmKeyCombo&, const FilmKeyCombo&) = default;
};

struct FilmShortcutBinding {
    FilmKeyCombo combo;
    std::function<void()> action;
    // False for the edits that must happen once per press (split, undo, delete, record): a held
    // key's repeats do nothing for them.
    bool repeats = true;
};

// The bindings of the set slots, in the scheme's order: Space, K, J (back 5 s), L, S, Meta+Z and
// Control+Z, Delete and Backspace, Escape, R; Left and Right step plays, unless trimEnd is set:
// then they trim the end by ∓0.5 s, Shift+Left/Right trim the start (when trimStart is set too),
// and Up and Down step plays.
QList<FilmShortcutBinding> filmShortcutBindings(const FilmShortcutActions& actions);

// The binding a key press fires: the first whose key and modifiers match exactly; nothing for a
// repeat of a key whose binding does not repeat.
const FilmShortcutBinding* matchFilmShortcut(const QList<FilmShortcutBinding>& bindings, int key,
                                             Qt::KeyboardModifiers modifiers, bool isAutoRepeat);

// The next shuttle speed after `current`: the first of 2, 4, 8 above current + 1e-9, else 8.
double nextShuttleSpeed(double current);

struct FilmShortcutHelpRow {
    QString keys;
    QString description;

    friend bool operator==(const FilmShortcutHelpRow&, const FilmShortcutHelpRow&) = default;
};

// The rows of the shortcut help; editors see the editing keys, others the play steps.
QList<FilmShortcutHelpRow> filmShortcutHelp(bool canEdit);
