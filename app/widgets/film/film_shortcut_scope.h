#pragma once

#include <app/models/film/film_shortcut_actions.h>

#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Gives a film screen its keyboard scheme (filmShortcutBindings). A key pressed anywhere in the
// screen while it has the focus runs its binding before the focused control sees it, but only while
// no sheet, dialog or menu lies over the screen and no text field has the focus (typing a name
// never pauses the film). Edits fire once per press; a held key repeats the others.
class FilmShortcutScope : public QObject {
    Q_OBJECT
public:
    // Watches the application's key events for the screen; it lives as long as the screen.
    FilmShortcutScope(QWidget* screen, FilmShortcutActions actions);
    ~FilmShortcutScope() override;

    void setActions(FilmShortcutActions actions);
    const QList<FilmShortcutBinding>& bindings() const { return m_bindings; }

    // Whether the screen takes keys now (the screen shown and focused, nothing over it, no text
    // field focused).
    bool isActive() const;
    // Runs the binding of a key press; answers whether one ran or was held back as a repeat.
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_screen;
    QList<FilmShortcutBinding> m_bindings;
};
