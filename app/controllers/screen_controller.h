#pragma once

#include <app/controllers/detached_task.h>
#include <app/controllers/screen_prompts.h>

#include <QAction>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

// A short message a controller asks its screen to show (the screen's transient-message host).
struct ScreenMessage {
    static constexpr int kDefaultDurationMs = 4000;
    static constexpr int kShortDurationMs = 2000;
    static constexpr int kLongDurationMs = 8000;

    QString text;
    int durationMs = kDefaultDurationMs;

    bool operator==(const ScreenMessage&) const = default;
};
Q_DECLARE_METATYPE(ScreenMessage)

// What every screen's controller shares. A controller owns the screen's state, its commands (one
// QAction per user command, which every button, menu item and shortcut running it binds to), its
// lists (item models) and its asynchronous flows; the screen only lays out, binds and paints. A
// controller uses Qt Core and Qt Gui only, so that tests drive it without building a widget.
//
// Messages and failures reach the screen through messageRequested(); a flow that nobody awaits is
// started with detach(), whose failure is logged and shown, never dropped.
class ScreenController : public QObject {
    Q_OBJECT
public:
    explicit ScreenController(QObject* parent = nullptr);
    ~ScreenController() override;

    // Every command of the screen, in the order the controller made them (shortcuts are looked
    // up here).
    QList<QAction*> commands() const;
    // The command of that object name; null when there is none.
    QAction* command(const QString& objectName) const;

    // Starts a flow that nobody awaits. A failure is written to the log and shown on the screen as
    // `failureText` followed by the error ("Couldn't delete: " + "disk full").
    void detach(QCoro::Task<void> task, QString failureText);
    template <typename T>
    void detach(QCoro::Task<T> task, QString failureText)
    {
        detachTask(std::move(task), this, std::move(failureText), failureHandler());
    }

    // Asks the screen to show a message.
    void showMessage(const QString& text, int durationMs = ScreenMessage::kDefaultDurationMs);

signals:
    void messageRequested(const ScreenMessage& message);

protected:
    // Makes a command owned by this controller (see command.h).
    QAction* addCommand(const QString& objectName, const QString& text, const QString& iconName = {});
    // The same, running `run` whenever the command is triggered.
    QAction* addCommand(const QString& objectName, const QString& text, const QString& iconName,
                        std::function<void()> run);
    // Where detach() reports a failure.
    TaskFailureHandler failureHandler();
    // Asks `prompts` (none: nothing happens) for one of the prompt's commands and triggers the
    // chosen one while it is enabled; nothing when the menu is dismissed or this controller is gone
    // by then.
    QCoro::Task<void> runChosenCommand(ScreenPrompts* prompts, CommandMenuPrompt prompt);

private:
    // The commands made by addCommand, by object name: screens ask for their commands on every
    // change of state, and a search among all the controller's children costs many times more.
    // A command gone, renamed or handed to another parent is looked for among the children again.
    QHash<QString, QPointer<QAction>> m_commandsByName;
};
