#include "detached_task.h"

#include <app/services/cloud_error_text.h>

#include <platform/log.h>

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

void reportDetachedFailure(const QPointer<QObject>& context, bool hadContext, const QString& failureText,
                           const QString& shown, const QString& logged, const TaskFailureHandler& onFailure)
{
    platform::logLine(failureText + logged);
    if (onFailure && (!hadContext || context)) {
        onFailure(failureText + shown);
    }
}

// The coroutine that owns the detached task; its own Task is dropped at once, which QCoro allows: the
// frame frees itself when it finishes.
QCoro::Task<void> runDetached(QCoro::Task<void> task, QPointer<QObject> context, bool hadContext, QString failureText,
                              TaskFailureHandler onFailure)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        reportDetachedFailure(context, hadContext, failureText, cloud_error_text::messageOf(error),
                              cloud_error_text::loggable(error), onFailure);
    } catch (...) {
        const QString unknown = u"unknown error"_s;
        reportDetachedFailure(context, hadContext, failureText, unknown, unknown, onFailure);
    }
}

} // namespace

void detachTask(QCoro::Task<void> task, QObject* context, QString failureText, TaskFailureHandler onFailure)
{
    // The lambda-free call keeps every argument in the coroutine's frame.
    QCoro::Task<void> running = runDetached(std::move(task), QPointer<QObject>(context), context != nullptr,
                                            std::move(failureText), std::move(onFailure));
    Q_UNUSED(running)
}
