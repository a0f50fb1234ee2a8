#pragma once

#include <app/controllers/command.h>

#include <QAction>
#include <QKeyCombination>
#include <QList>

namespace film_key_press {

// Presses a key on a screen's key commands as its shortcut scope does (the scope's own rules, the
// focus, sheets and held keys, are tested with it): the command the key belongs to runs while it
// is enabled. Answers the command that ran; null when none did.
inline QAction* press(const QList<QAction*>& commands, QKeyCombination key)
{
    QAction* command = commandForKey(commands, key);
    if (command == nullptr || !command->isEnabled()) {
        return nullptr;
    }
    command->trigger();
    return command;
}

// The name of the command the key runs now; empty when it runs none.
inline QString commandNameFor(const QList<QAction*>& commands, QKeyCombination key)
{
    QAction* command = commandForKey(commands, key);
    return command != nullptr && command->isEnabled() ? command->objectName() : QString();
}

} // namespace film_key_press
