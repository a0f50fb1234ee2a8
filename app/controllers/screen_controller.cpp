#include "screen_controller.h"

#include <app/controllers/command.h>

#include <QAction>
#include <QPointer>

ScreenController::ScreenController(QObject* parent) : QObject(parent) {}

ScreenController::~ScreenController() = default;

QList<QAction*> ScreenController::commands() const
{
    return findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
}

QAction* ScreenController::command(const QString& objectName) const
{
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
    return makeCommand(this, objectName, text, iconName);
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
