/*
 * Maps each film key to its shortcuts, repeat rule and help line, and writes them onto the QAction
 * that runs it. The help line travels as a dynamic property of the action, so the shortcuts sheet
 * can be built later from the actions alone, without knowing which key was set on them. The same
 * help text also decides which neighbouring actions share a row of the sheet.
 */
#include "film_key_scheme.h"

#include <app/controllers/command.h>

#include <QAction>
#include <QHash>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kHelpProperty = "filmKeyHelp";

struct KeyScheme {
    QList<QKeySequence> shortcuts;
    bool repeats = true;
    QString help;
};

KeyScheme schemeOf(FilmKey key)
{
    // Both keys of a pair carry the identical string, because filmShortcutHelp joins two
    // neighbours only when their descriptions are equal; rewording one of them would split the
    // row.
    const QString playStep = u"Previous / next play"_s;
    const QString trimEnd = u"Previous / next play (with a play selected: trim its end −0.5 / +0.5 s)"_s;
    const QString trimStart = u"Trim the selected play's start −0.5 / +0.5 s"_s;
    const QString stepWhileTrimming = u"Previous / next play while one is selected"_s;
    switch (key) {
    case FilmKey::playPause:
        return {{QKeySequence(Qt::Key_Space)}, true, u"Play / pause"_s};
    case FilmKey::jumpBack:
        return {{QKeySequence(Qt::Key_J)}, true, u"Back 5 s"_s};
    case FilmKey::pause:
        return {{QKeySequence(Qt::Key_K)}, true, u"Pause"_s};
    case FilmKey::shuttle:
        return {{QKeySequence(Qt::Key_L)}, true, u"Play · again for 2× · 4× · 8×"_s};
    case FilmKey::trimEndBack:
        return {{QKeySequence(Qt::Key_Left)}, true, trimEnd};
    case FilmKey::trimEndForward:
        return {{QKeySequence(Qt::Key_Right)}, true, trimEnd};
    case FilmKey::trimStartBack:
        return {{QKeySequence(Qt::SHIFT | Qt::Key_Left)}, true, trimStart};
    case FilmKey::trimStartForward:
        return {{QKeySequence(Qt::SHIFT | Qt::Key_Right)}, true, trimStart};
    case FilmKey::previous:
        return {{QKeySequence(Qt::Key_Left)}, true, playStep};
    case FilmKey::next:
        return {{QKeySequence(Qt::Key_Right)}, true, playStep};
    case FilmKey::previousWhileTrimming:
        return {{QKeySequence(Qt::Key_Up)}, true, stepWhileTrimming};
    case FilmKey::nextWhileTrimming:
        return {{QKeySequence(Qt::Key_Down)}, true, stepWhileTrimming};
    case FilmKey::split:
        return {{QKeySequence(Qt::Key_S)}, false, u"Split at the playhead"_s};
    case FilmKey::undo:
        // Meta is the desktop's Super key, so the working undo, and the one listed, is Control+Z.
        return {{QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::META | Qt::Key_Z)}, false,
                u"Undo the last split"_s};
    case FilmKey::remove:
        return {{QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}, false, u"Delete the selected play"_s};
    case FilmKey::deselect:
        return {{QKeySequence(Qt::Key_Escape)}, true, u"Clear the selection"_s};
    case FilmKey::record:
        return {{QKeySequence(Qt::Key_R)}, false, u"Record"_s};
    }
    // Reached only by a value outside the enumerators: it has no shortcuts, so the command gets no
    // key and no row in the sheet.
    return {};
}

// A key as the sheet writes it: arrows as arrows, Shift as ⇧.
QString sheetKeyText(const QKeySequence& shortcut)
{
    static const QHash<int, QString> written{{Qt::Key_Left, u"←"_s},
                                             {Qt::Key_Right, u"→"_s},
                                             {Qt::Key_Up, u"↑"_s},
                                             {Qt::Key_Down, u"↓"_s},
                                             {Qt::Key_Delete, u"Delete"_s}};
    // Takes the first combination, so the sequence must not be empty. Shift+Left is found under
    // its bare key Left and becomes ⇧←, while Space is not in the table and keeps Qt's portable
    // text.
    const QKeyCombination combination = shortcut[0];
    const auto found = written.constFind(combination.key());
    if (found == written.constEnd()) {
        return shortcut.toString(QKeySequence::PortableText);
    }
    return combination.keyboardModifiers().testFlag(Qt::ShiftModifier) ? u"⇧"_s + *found : *found;
}

} // namespace

void setFilmKey(QAction* command, FilmKey key)
{
    const KeyScheme scheme = schemeOf(key);
    command->setShortcuts(scheme.shortcuts);
    setCommandRepeats(command, scheme.repeats);
    command->setProperty(kHelpProperty, scheme.help);
}

void clearFilmKey(QAction* command)
{
    command->setShortcuts({});
    // An invalid QVariant removes the dynamic property, so shortcuts given later by other means
    // are listed under the command's own text. The repeat setting stays as it was.
    command->setProperty(kHelpProperty, QVariant());
}

QList<FilmShortcutHelpRow> filmShortcutHelp(const QList<QAction*>& commands)
{
    QList<FilmShortcutHelpRow> rows;
    QStringList listed;
    // Whether the last row holds one command only, so that the next of the same line may join it.
    bool lastRowOpen = false;
    for (const QAction* command : commands) {
        if (command == nullptr || command->shortcuts().isEmpty()) {
            continue;
        }
        const QString keys = sheetKeyText(command->shortcuts().constFirst());
        // The first command to claim a key keeps it, so the order of the input decides which
        // meaning is listed when two commands share one.
        if (listed.contains(keys)) {
            continue;
        }
        listed.append(keys);
        const QVariant help = command->property(kHelpProperty);
        const QString description = help.isValid() ? help.toString() : command->text();
        // With "← " and "→" commands in a row and one common line, the second turns the keys into
        // "← / →". Closing the row then makes a third command with that line start a new one.
        if (lastRowOpen && rows.constLast().description == description) {
            rows.last().keys += u" / "_s + keys;
            lastRowOpen = false;
            continue;
        }
        rows.append(FilmShortcutHelpRow{keys, description});
        lastRowOpen = true;
    }
    return rows;
}
