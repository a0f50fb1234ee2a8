#include "command_shortcut_scope.h"

#include <app/controllers/command.h>
#include <app/widgets/screen_key_rules.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

CommandShortcutScope::CommandShortcutScope(QWidget* screen, QList<QAction*> commands, DisabledKeys disabled)
    : QObject(screen), m_screen(screen), m_disabled(disabled)
{
    setCommands(std::move(commands));
    qApp->installEventFilter(this);
}

CommandShortcutScope::~CommandShortcutScope()
{
    qApp->removeEventFilter(this);
}

void CommandShortcutScope::setCommands(QList<QAction*> commands)
{
    m_commands.clear();
    for (QAction* command : commands) {
        m_commands.append(command);
    }
}

QAction* CommandShortcutScope::commandFor(const QKeyEvent& event) const
{
    QList<QAction*> commands;
    commands.reserve(m_commands.size());
    for (const QPointer<QAction>& command : m_commands) {
        if (!command.isNull()) {
            commands.append(command.data());
        }
    }
    QAction* command = commandForKey(commands, QKeyCombination(event.modifiers(), Qt::Key(event.key())));
    if (command != nullptr && !command->isEnabled() && m_disabled == DisabledKeys::passOn) {
        return nullptr;
    }
    return command;
}

bool CommandShortcutScope::handleKeyPress(const QKeyEvent& event)
{
    if (!screenTakesKeys(m_screen)) {
        return false;
    }
    QAction* command = commandFor(event);
    if (command == nullptr) {
        return false;
    }
    // A held-back repeat is still taken, so that it reaches no other control; so is a disabled
    // command's key under DisabledKeys::take.
    if (command->isEnabled() && (!event.isAutoRepeat() || commandRepeats(command))) {
        command->trigger();
    }
    return true;
}

bool CommandShortcutScope::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    // An event that nobody takes travels up the parents; it counts once, at the focused widget
    // (or at the window when nothing has the focus).
    const QWidget* target = qobject_cast<QWidget*>(watched);
    const QWidget* focused = QApplication::focusWidget();
    if (target == nullptr || (focused != nullptr ? target != focused : !target->isWindow())) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so that no application shortcut takes it first; the press follows.
        if (screenTakesKeys(m_screen) && commandFor(*key) != nullptr) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (handleKeyPress(*key)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}
