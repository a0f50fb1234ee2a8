#pragma once

#include <QList>
#include <QString>

class QAction;

// The film players' keyboard. Every key is a shortcut of the command (QAction) it runs, of the
// screen's controller or of its playback session, so that a key, the button bound to the same
// command and the shortcuts sheet follow one enabling rule; a screen hands its key commands to a
// CommandShortcutScope that takes a disabled command's key and does nothing with it.
//
// The scheme: Space play / pause, J back 5 s, K pause, L play faster (2×, 4×, 8×), ← / → the
// previous / next play, S split, Ctrl+Z (and Meta+Z, the desktop's Super key) undo, Delete (and
// Backspace) delete the selected play, Esc clear the selection, R record. Where plays are trimmed
// by keys, ← / → trim the selected play's end by 0.5 s, ⇧← / ⇧→ its start, and ↑ / ↓ step plays.
// Edits (split, undo, delete, record) fire once per press; a held key repeats the others.
enum class FilmKey {
    playPause,
    jumpBack,
    pause,
    shuttle,
    trimEndBack,
    trimEndForward,
    trimStartBack,
    trimStartForward,
    previous,
    next,
    // The previous / next play where the arrows trim (↑ / ↓).
    previousWhileTrimming,
    nextWhileTrimming,
    split,
    undo,
    remove,
    deselect,
    record,
};

// Gives the command the key's shortcuts, whether a held key repeats it, and its line in the
// shortcuts sheet.
void setFilmKey(QAction* command, FilmKey key);
// Takes the command's keys away (a role without them); the command itself stays.
void clearFilmKey(QAction* command);

struct FilmShortcutHelpRow {
    QString keys;
    QString description;

    friend bool operator==(const FilmShortcutHelpRow&, const FilmShortcutHelpRow&) = default;
};

// The shortcuts sheet's rows for these commands, in their order: one per command with a shortcut,
// its first shortcut written as the sheet writes keys ("Space", "Ctrl+Z", "⇧←", "Esc") beside its
// help line (the text when it has none). Two commands in a row with the same line share one row
// ("← / →"); a key already listed is not listed again.
QList<FilmShortcutHelpRow> filmShortcutHelp(const QList<QAction*>& commands);
