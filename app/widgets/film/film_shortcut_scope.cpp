#include "film_shortcut_scope.h"

#include <app/widgets/screen_key_rules.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

FilmShortcutScope::FilmShortcutScope(QWidget* screen, FilmShortcutActions actions)
    : QObject(screen)
    , m_screen(screen)
    , m_bindings(filmShortcutBindings(actions))
{
    qApp->installEventFilter(this);
}

FilmShortcutScope::~FilmShortcutScope()
{
    qApp->removeEventFilter(this);
}

void FilmShortcutScope::setActions(FilmShortcutActions actions)
{
    m_bindings = filmShortcutBindings(actions);
}

bool FilmShortcutScope::isActive() const
{
    return screenTakesKeys(m_screen);
}

bool FilmShortcutScope::handleKeyPress(const QKeyEvent& event)
{
    if (!isActive()) {
        return false;
    }
    const FilmShortcutBinding* binding = matchFilmShortcut(m_bindings, event.key(), event.modifiers(), false);
    if (binding == nullptr) {
        return false;
    }
    // A held-back repeat is still taken, so that it reaches no other control.
    if (!event.isAutoRepeat() || binding->repeats) {
        binding->action();
    }
    return true;
}

bool FilmShortcutScope::eventFilter(QObject* watched, QEvent* event)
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
        if (isActive() && matchFilmShortcut(m_bindings, key->key(), key->modifiers(), false) != nullptr) {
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
