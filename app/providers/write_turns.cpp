/*
 * Chains turns through futures: take() leaves its own future as the last one and waits for the one
 * it replaced.
 */
#include "write_turns.h"

#include <qcoro/qcorofuture.h>

#include <utility>

WriteTurns::Turn& WriteTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        end();
        m_done = std::move(other.m_done);
    }
    return *this;
}

void WriteTurns::Turn::end()
{
    if (m_done) {
        m_done->finish();
        m_done.reset();
    }
}

QCoro::Task<WriteTurns::Turn> WriteTurns::take()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Runs before the first wait, so the order of calls fixes the order of turns.
    const std::optional<QFuture<void>> before = std::exchange(m_last, done->future());
    Turn turn(std::move(done));
    if (before && !before->isFinished()) {
        QFuture<void> waited = *before;
        co_await waited;
    }
    co_return turn;
}
