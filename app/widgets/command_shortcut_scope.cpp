#include "command_shortcut_scope.h"

#include <app/controllers/command.h>
#include <app/widgets/screen_key_rules.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

CommandShortcutScope::CommandShortcutScope(QWidget* screen, QList<QAction*> commands) : QObject(screen), m_screen(screen)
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
    if (event.key() == 0 || event.key() == Qt::Key_unknown) {
        return nullptr;
    }
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    for (const QPointer<QAction>& command : m_commands) {
        if (command.isNull() || !command->isEnabled() || !command->isVisible()) {
            continue;
        }
        for (const QKeySequence& shortcut : command->shortcuts()) {
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                return command;
            }
        }
    }
    return nullptr;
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
    // A held-back repeat is still taken, so that it reaches no other control.
    if (!event.isAutoRepeat() || commandRepeats(command)) {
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
