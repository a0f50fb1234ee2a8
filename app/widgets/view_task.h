#pragma once

#include <app/controllers/detached_task.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QWidget;

// Starts a task of a view that nobody awaits (a page pushed, a sheet opened): its failure is logged
// and shown on the view's transient-message host as `failureText` followed by the error.
void showViewFailure(QWidget* view, const QString& message);

template <typename T>
void detachViewTask(QWidget* view, QCoro::Task<T> task, QString failureText)
{
    QPointer<QWidget> guard(view);
    detachTask(std::move(task), view, std::move(failureText), [guard](const QString& message) {
        if (guard) {
            showViewFailure(guard, message);
        }
    });
}
