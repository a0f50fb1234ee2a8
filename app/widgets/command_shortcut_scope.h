#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

// Runs a screen's commands from their shortcuts. A key pressed anywhere in the screen runs the
// enabled, visible command whose shortcut it is (commandForKey), before the focused control sees
// it, but only while the screen takes keys (screenTakesKeys: nothing over it, no text field
// focused). A command fires once per press; a held key repeats only commands marked as repeating.
//
// The key of a visible but disabled command goes on to the focused control, or, with
// DisabledKeys::take (the film players, whose keys never reach the controls under them), is taken
// and does nothing. A hidden command's key always goes on.
class CommandShortcutScope : public QObject {
    Q_OBJECT
public:
    enum class DisabledKeys { passOn, take };

    // Watches the application's key events for the screen; it lives as long as the screen.
    CommandShortcutScope(QWidget* screen, QList<QAction*> commands, DisabledKeys disabled = DisabledKeys::passOn);
    ~CommandShortcutScope() override;

    void setCommands(QList<QAction*> commands);
    // Runs the command of a key press; answers whether one ran or the key was taken (a held-back
    // repeat, or a disabled command's key under DisabledKeys::take).
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The command the key belongs to and takes; null when the key goes on.
    QAction* commandFor(const QKeyEvent& event) const;

    QPointer<QWidget> m_screen;
    QList<QPointer<QAction>> m_commands;
    DisabledKeys m_disabled;
};
