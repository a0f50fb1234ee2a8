/*
 * Keeps a screen's commands as child QActions and carries its messages and failures to the screen
 * by signal. Commands made with addCommand() are indexed by name for command(), while detach()
 * starts a flow with a handler that ends in showMessage(). Flows may outlast the controller, so
 * that handler and runChosenCommand() hold it by QPointer.
 */
#include "screen_controller.h"

#include <app/controllers/command.h>

#include <QAction>
#include <QPointer>

ScreenController::ScreenController(QObject* parent) : QObject(parent) {}

ScreenController::~ScreenController() = default;

QList<QAction*> ScreenController::commands() const
{
    // Any QAction that is a direct child counts as a command, even one made without addCommand().
    return findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
}

QAction* ScreenController::command(const QString& objectName) const
{
    const auto known = m_commandsByName.constFind(objectName);
    if (known != m_commandsByName.cend()) {
        // Entries are not removed from the hash, so a hit is only a hint: deletion, a new parent
        // or a new name each send the lookup on to the children.
        QAction* command = known->data();
        if (command != nullptr && command->parent() == this && command->objectName() == objectName) {
            return command;
        }
    }
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void ScreenController::detach(QCoro::Task<void> task, QString failureText)
{
    detachTask(std::move(task), this, std::move(failureText), failureHandler());
}

void ScreenController::showMessage(const QString& text, int durationMs)
{
    emit messageRequested(ScreenMessage{text, durationMs});
}

QAction* ScreenController::addCommand(const QString& objectName, const QString& text, const QString& iconName)
{
    // A child of the same name made before keeps answering command(), as it would among the children.
    const bool first = command(objectName) == nullptr;
    // Made after the lookup above, which would otherwise find the new action itself and keep it
    // out of the hash.
    QAction* made = makeCommand(this, objectName, text, iconName);
    if (first) {
        m_commandsByName.insert(objectName, made);
    }
    return made;
}

QAction* ScreenController::addCommand(const QString& objectName, const QString& text, const QString& iconName,
                                      std::function<void()> run)
{
    QAction* command = addCommand(objectName, text, iconName);
    connect(command, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return command;
}

TaskFailureHandler ScreenController::failureHandler()
{
    QPointer<ScreenController> self(this);
    return [self](const QString& message) {
        if (self) {
            self->showMessage(message);
        }
    };
}

QCoro::Task<void> ScreenController::runChosenCommand(ScreenPrompts* prompts, CommandMenuPrompt prompt)
{
    if (prompts == nullptr) {
        co_return;
    }
    QPointer<ScreenController> self(this);
    QPointer<QAction> chosen = co_await prompts->chooseCommand(std::move(prompt));
    // The enabled state is read after the answer, since it may have changed while the menu was
    // open.
    if (self && chosen && chosen->isEnabled()) {
        chosen->trigger();
    }
}
