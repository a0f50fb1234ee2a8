#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Lets the playbook's writers go one at a time, in the order they asked. A library operation takes
// a turn before it reads the lists it is going to write and ends it once it has written them and
// changed memory, so that no two operations start from the same lists and the later write never
// drops what the earlier one added; a whole-list write takes one so that it stores memory as it is
// once the writes before it are done. A turn taken while none is held begins at once, without a
// trip through the event loop.
class WriteTurns {
public:
    // A turn held; it ends when end() is called or when it is destroyed (also when the coroutine
    // holding it is destroyed or throws).
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<QPromise<void>> done) : m_done(std::move(done)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { end(); }

        // Lets the next turn begin.
        void end();

    private:
        std::shared_ptr<QPromise<void>> m_done;
    };

    // Answers once every turn taken before has ended. Needs nothing of this object once it has
    // been called, so the answer also arrives after the object is gone (check your own object then).
    QCoro::Task<Turn> take();

private:
    // Ends when the last turn taken ends; nothing before the first turn.
    std::optional<QFuture<void>> m_last;
};
