#pragma once

#include <platform/backend_error.h>

#include <tests/support/test_support.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace testing_support {

// What a backend call ended with: its value, or the code of the BackendError it threw
// ("timeout" when it never finished).
template <typename T>
struct BackendOutcome {
    std::optional<T> value;
    QString errorCode;
};

template <typename T>
QCoro::Task<BackendOutcome<T>> captureOutcome(QCoro::Task<T> task)
{
    try {
        // Awaiting inside a braced initializer miscompiles with GCC 12: await first.
        T value = co_await std::move(task);
        co_return BackendOutcome<T>{std::move(value), {}};
    } catch (const platform::BackendError& error) {
        co_return BackendOutcome<T>{std::nullopt, error.code()};
    }
}

inline QCoro::Task<BackendOutcome<bool>> captureOutcome(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
        co_return BackendOutcome<bool>{true, {}};
    } catch (const platform::BackendError& error) {
        co_return BackendOutcome<bool>{std::nullopt, error.code()};
    }
}

// Runs a backend call to its end on the event loop.
template <typename T>
auto outcomeOf(QCoro::Task<T> task)
{
    auto outcome = runTask(captureOutcome(std::move(task)));
    using Result = typename decltype(outcome)::value_type;
    return outcome ? *outcome : Result{std::nullopt, QStringLiteral("timeout")};
}

// The error code a backend call failed with, or empty when it succeeded.
template <typename T>
QString errorCodeOf(QCoro::Task<T> task)
{
    return outcomeOf(std::move(task)).errorCode;
}

} // namespace testing_support
