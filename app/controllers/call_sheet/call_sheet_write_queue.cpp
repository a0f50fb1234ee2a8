/*
 * Runs queued writes one at a time through a single drain coroutine, which enqueue() starts when
 * none is running. Two running counts, writes enqueued and writes ended, let settled() wait for a
 * fixed point in the queue.
 */
#include "call_sheet_write_queue.h"

#include <app/services/cloud_error_text.h>

#include <qcoro/qcorosignal.h>

#include <exception>

using namespace Qt::StringLiterals;

std::shared_ptr<CallSheetWriteQueue> CallSheetWriteQueue::create(OnFailure onFailure)
{
    return std::shared_ptr<CallSheetWriteQueue>(new CallSheetWriteQueue(std::move(onFailure)));
}

CallSheetWriteQueue::CallSheetWriteQueue(OnFailure onFailure) : m_onFailure(std::move(onFailure)) {}

void CallSheetWriteQueue::enqueue(Write write)
{
    m_pending.push_back(std::move(write));
    ++m_enqueued;
    if (!m_running) {
        // Set before drain() is called, because a QCoro task runs at once up to its first
        // suspension; a write enqueued during that stretch must join the queue, not start a second
        // drain.
        m_running = true;
        QCoro::Task<void> running = drain(shared_from_this());
        Q_UNUSED(running)
    }
}

QCoro::Task<void> CallSheetWriteQueue::drain(std::shared_ptr<CallSheetWriteQueue> queue)
{
    while (!queue->m_pending.empty()) {
        // Moved into the coroutine so that the callable and its captures outlive the wait on the
        // task it returns.
        Write write = std::move(queue->m_pending.front());
        queue->m_pending.pop_front();
        QString shown;
        QString logged;
        try {
            co_await write();
        } catch (const std::exception& error) {
            shown = cloud_error_text::messageOf(error);
            logged = cloud_error_text::loggable(error);
        } catch (...) {
            shown = u"unknown error"_s;
            logged = shown;
        }
        // Counted before the signal, since settled() compares this count when the signal wakes it.
        ++queue->m_ended;
        if (!shown.isEmpty() && queue->m_onFailure) {
            queue->m_onFailure(shown, logged);
        }
        emit queue->writeEnded();
    }
    queue->m_running = false;
}

QCoro::Task<void> CallSheetWriteQueue::settled(std::shared_ptr<CallSheetWriteQueue> queue)
{
    // With 5 enqueued and 3 ended the target is 5, so two more endings complete the wait; a sixth
    // write added meanwhile does not prolong it.
    const quint64 target = queue->m_enqueued;
    while (queue->m_ended < target) {
        co_await qCoro(queue.get(), &CallSheetWriteQueue::writeEnded);
    }
}
