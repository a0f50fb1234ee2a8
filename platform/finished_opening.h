#pragma once

#include <QString>

#include <memory>

namespace platform {

// The second step of a store's opening in two steps (startOpening(), then finishOpening()): waits
// for `started` to finish opening and answers it, or nothing and the reason in `error` (when given)
// when it was not started or could not be opened.
template <typename Service>
std::unique_ptr<Service> finishedOpening(std::unique_ptr<Service> started, QString* error)
{
    if (!started) {
        return nullptr;
    }
    if (const QString failure = started->finishOpening(); !failure.isEmpty()) {
        if (error != nullptr) {
            *error = failure;
        }
        return nullptr;
    }
    return started;
}

} // namespace platform
