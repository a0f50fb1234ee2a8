#pragma once

#include <platform/caller.h>

#include <QString>

#include <functional>

namespace platform {

// One file-storage call as the access rules see it.
struct StorageAccessRequest {
    enum class Operation { Read, Write, Delete };

    Caller caller;
    QString path;
    Operation operation = Operation::Read;
};

// Answers whether the call may go ahead; the storage fails it with "permission-denied" otherwise.
using StorageAccessRule = std::function<bool(const StorageAccessRequest& request)>;

} // namespace platform
