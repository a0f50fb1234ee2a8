#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Waiting in benchmarks whose services answer through this thread's event loop.
namespace bench_event_loop {

// Runs the event loop (sleeping while there is nothing to do) until `done` holds, looking every
// `everyMs` milliseconds.
inline void spinUntil(const std::function<bool()>& done, int everyMs = 2)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(everyMs);
    if (!done()) {
        loop.exec();
    }
}

// Runs a task to its end on the event loop; nothing (and its message on standard error) when it
// threw.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task)
{
    auto result = std::make_shared<std::optional<T>>();
    auto finished = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        try {
            *out = co_await std::move(inner);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        *flag = true;
    };
    wrapper(std::move(task), result, finished);
    spinUntil([&] { return *finished; });
    return *result;
}

} // namespace bench_event_loop
