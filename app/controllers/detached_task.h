#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

// How a task that nobody awaits reports its failure: the whole text to show, the failure text
// followed by the error ("Couldn't delete: disk full").
using TaskFailureHandler = std::function<void(const QString& message)>;

// Starts a task whose result nobody awaits. The task runs to its end whatever happens to
// `context`. When it fails, the failure text followed by the error is written to the log (e-mail
// addresses masked) and, while `context` still exists, handed to `onFailure`, which shows it on
// the screen; a failure is never dropped. The one way in app/ to start a task and not await it.
void detachTask(QCoro::Task<void> task, QObject* context, QString failureText, TaskFailureHandler onFailure = {});

// The same for a task with a result, which is dropped.
template <typename T>
void detachTask(QCoro::Task<T> task, QObject* context, QString failureText, TaskFailureHandler onFailure = {})
{
    detachTask(
        [](QCoro::Task<T> inner) -> QCoro::Task<void> { co_await std::move(inner); }(std::move(task)), context,
        std::move(failureText), std::move(onFailure));
}
