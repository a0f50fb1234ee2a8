#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

// Runs a screen's commands from their shortcuts. A key pressed anywhere in the screen runs the
// enabled, visible command whose shortcut it is, before the focused control sees it, but only
// while the screen takes keys (screenTakesKeys: nothing over it, no text field focused). A command
// fires once per press; a held key repeats only commands marked as repeating.
class CommandShortcutScope : public QObject {
    Q_OBJECT
public:
    // Watches the application's key events for the screen; it lives as long as the screen.
    CommandShortcutScope(QWidget* screen, QList<QAction*> commands);
    ~CommandShortcutScope() override;

    void setCommands(QList<QAction*> commands);
    // Runs the command of a key press; answers whether one ran or was held back as a repeat.
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* commandFor(const QKeyEvent& event) const;

    QPointer<QWidget> m_screen;
    QList<QPointer<QAction>> m_commands;
};
