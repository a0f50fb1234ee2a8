/*
 * Builds the app's commands on plain QAction objects and keeps what QAction has no field for (icon
 * name, repeat, destructive, group, menu id) in dynamic properties, so no subclass is needed. The
 * icon and destructive setters emit changed() themselves, since Qt doesn't emit it for a dynamic
 * property; the other setters store silently, so views see their values only when they next read
 * them. commandForKey goes the other way, from a key press to the command that owns it.
 */
#include "command.h"

#include <QAction>
#include <QVariant>

namespace {

constexpr const char* kIconNameProperty = "iconName";
constexpr const char* kRepeatsProperty = "repeats";
constexpr const char* kDestructiveProperty = "destructive";
constexpr const char* kStartsGroupProperty = "startsGroup";
constexpr const char* kMenuIdProperty = "menuId";

} // namespace

QAction* makeCommand(QObject* owner, const QString& objectName, const QString& text, const QString& iconName,
                     const QKeySequence& shortcut)
{
    auto* command = new QAction(text, owner);
    command->setObjectName(objectName);
    command->setShortcutContext(Qt::WidgetShortcut);
    if (!shortcut.isEmpty()) {
        command->setShortcut(shortcut);
    }
    setCommandIconName(command, iconName);
    return command;
}

QString commandIconName(const QAction* command)
{
    return command->property(kIconNameProperty).toString();
}

void setCommandIconName(QAction* command, const QString& iconName)
{
    // An unset property also reads as an empty string, so the validity test lets the first call
    // store and announce even an empty name.
    if (commandIconName(command) == iconName && command->property(kIconNameProperty).isValid()) {
        return;
    }
    command->setProperty(kIconNameProperty, iconName);
    // QAction::changed() is what bound buttons and menus listen to.
    emit command->changed();
}

bool commandRepeats(const QAction* command)
{
    return command->property(kRepeatsProperty).toBool();
}

void setCommandRepeats(QAction* command, bool repeats)
{
    command->setProperty(kRepeatsProperty, repeats);
}

bool isDestructiveCommand(const QAction* command)
{
    return command->property(kDestructiveProperty).toBool();
}

void setDestructiveCommand(QAction* command, bool destructive)
{
    // An unset property reads as false, so clearing the flag on a fresh command returns here
    // without a signal.
    if (isDestructiveCommand(command) == destructive) {
        return;
    }
    command->setProperty(kDestructiveProperty, destructive);
    emit command->changed();
}

bool commandStartsGroup(const QAction* command)
{
    return command->property(kStartsGroupProperty).toBool();
}

void setCommandStartsGroup(QAction* command, bool startsGroup)
{
    command->setProperty(kStartsGroupProperty, startsGroup);
}

QString commandMenuId(const QAction* command)
{
    const QVariant menuId = command->property(kMenuIdProperty);
    // Being set decides, not being non-empty: an id set to an empty string is returned as it is.
    return menuId.isValid() ? menuId.toString() : command->objectName();
}

void setCommandMenuId(QAction* command, const QString& menuId)
{
    command->setProperty(kMenuIdProperty, menuId);
}

QAction* commandForKey(const QList<QAction*>& commands, QKeyCombination pressed)
{
    if (pressed.key() == 0 || pressed.key() == Qt::Key_unknown) {
        return nullptr;
    }
    // Dropping the keypad flag makes Ctrl with the keypad's plus compare equal to Ctrl+Plus.
    const QKeySequence sequence(QKeyCombination(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key()));
    QAction* disabled = nullptr;
    for (QAction* command : commands) {
        if (command == nullptr || !command->isVisible()) {
            continue;
        }
        for (const QKeySequence& shortcut : command->shortcuts()) {
            // One press makes a one-key sequence, so a shortcut of several strokes can't match
            // exactly.
            if (shortcut.matches(sequence) != QKeySequence::ExactMatch) {
                continue;
            }
            if (command->isEnabled()) {
                return command;
            }
            // The first disabled match is only remembered and the search goes on: with a disabled
            // A and then an enabled B on the same key, B is returned.
            if (disabled == nullptr) {
                disabled = command;
            }
        }
    }
    return disabled;
}
